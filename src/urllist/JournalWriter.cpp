/*
 * Runs the recovery journal's writer: start makes the file with its header synced, then a thread
 * of its own (run) drains the queue that append, clear, rebase, flush and stop fill. Each batch
 * goes through process, which skips what the batch's last clear or rebase makes void. Small
 * records are built in m_buffer, while snapshots go straight to the file. The batch ends with one
 * write and one sync. flush waits on a numbered barrier that the thread marks passed once its
 * batch is done, and stop queues a Stop job and joins the thread. Once the thread runs, a failed
 * write goes through fail, which removes the journal, so later batches write nothing.
 */
#include "JournalWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Buffered records are written out once they reach this size.
constexpr qsizetype WriteChunk = 8 << 20;

QString systemError(int error)
{
    return qt_error_string(error);
}

// Syncs the folder that holds `path`, so that a file made or renamed in it stays after a power
// cut.
int syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Returns the errno of the first call that fails, or 0, so that callers use it as their
    // problem code.
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

JournalWriter::JournalWriter(QString path)
    : m_path(std::move(path))
{
}

JournalWriter::~JournalWriter()
{
    stop(false);
}

void JournalWriter::setFailureHandler(std::function<void(const QString &)> handler)
{
    m_failureHandler = std::move(handler);
}

bool JournalWriter::start(QString *error)
{
    const QByteArray name = QFile::encodeName(m_path);
    // O_TRUNC empties any journal already at the path, and 0600 keeps the file to its owner.
    m_file
        = { ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 0, m_path };
    int problem = m_file.fd < 0 ? errno : 0;
    const QByteArray header = JournalFormat::fileHeader();
    if (!problem) {
        qsizetype written = 0;
        while (written < header.size()) {
            // pwrite at an explicit offset, resumed after a partial write and retried on EINTR; a
            // write of zero bytes counts as ENOSPC so that the loop cannot spin.
            const ssize_t n = ::pwrite(m_file.fd, header.constData() + written,
                std::size_t(header.size() - written), off_t(written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                problem = n < 0 ? errno : ENOSPC;
                break;
            }
            written += n;
        }
    }
    // The header's data and the folder's new entry are both synced before any record is written
    // after them.
    if (!problem && ::fdatasync(m_file.fd) != 0)
        problem = errno;
    if (!problem)
        problem = syncFolderOf(m_path);
    // The file is closed and removed, and m_failed is set; m_running stays false, so later
    // enqueues and flushes return at once.
    if (problem) {
        if (error)
            *error = u"%1 cannot be written (%2)"_s.arg(
                QDir::toNativeSeparators(m_path), systemError(problem));
        closeFile();
        ::unlink(name.constData());
        m_failed = true;
        return false;
    }
    // Records start right after the 16-byte header.
    m_file.offset = header.size();
    m_fileBytes = m_file.offset;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void JournalWriter::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        // Jobs handed over before start, after stop or after a failed start are dropped.
        if (!m_running)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void JournalWriter::append(std::vector<Record> records)
{
    enqueue({ Job::Kind::Append, std::move(records) });
}

void JournalWriter::clear()
{
    enqueue({ Job::Kind::Clear, {} });
}

void JournalWriter::rebase(std::vector<Record> records)
{
    enqueue({ Job::Kind::Rebase, std::move(records) });
}

void JournalWriter::flush()
{
    std::unique_lock lock(m_mutex);
    if (!m_running)
        return;
    // Each flush takes the next barrier number and waits until m_barriersDone reaches it. If
    // flushes 1 and 2 land in one batch, the thread sets m_barriersDone to 2 and both wake.
    const quint64 barrier = ++m_barriersAsked;
    m_jobs.push_back({ Job::Kind::Barrier, {}, barrier });
    m_wake.notify_one();
    m_barrierPassed.wait(lock, [&] { return m_barriersDone >= barrier; });
}

void JournalWriter::stop(bool removeFile)
{
    {
        std::lock_guard lock(m_mutex);
        // With no thread to send a Stop to, the file is removed here when asked.
        if (!m_running) {
            if (removeFile && !m_thread.joinable())
                ::unlink(QFile::encodeName(m_path).constData());
            return;
        }
        m_jobs.push_back({ Job::Kind::Stop, {}, 0, removeFile });
        // The Stop is the last job: any later enqueue or flush sees m_running false and returns.
        m_running = false;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void JournalWriter::run()
{
    for (;;) {
        std::vector<Job> jobs;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return !m_jobs.empty(); });
            // Waiting for more only when nobody waits for this.
            const auto urgent = [&] {
                for (const Job &job : m_jobs) {
                    if (job.kind == Job::Kind::Barrier || job.kind == Job::Kind::Stop)
                        return true;
                }
                return false;
            };
            // The predicate ends the wait early only when a Barrier or Stop arrives; other jobs
            // coming in leave it waiting out the full GatherMs.
            if (!urgent())
                m_wake.wait_for(lock, std::chrono::milliseconds(GatherMs), urgent);
            // All queued jobs are taken under the lock, so callers can queue more while this batch
            // is written.
            jobs.assign(
                std::make_move_iterator(m_jobs.begin()), std::make_move_iterator(m_jobs.end()));
            m_jobs.clear();
        }
        bool stopped = false;
        process(jobs, stopped);
        quint64 passed = 0;
        // Barriers count as passed only after process has written and synced the batch, or after
        // it failed, as flush promises.
        for (const Job &job : jobs) {
            if (job.kind == Job::Kind::Barrier)
                passed = std::max(passed, job.barrier);
        }
        if (passed) {
            {
                std::lock_guard lock(m_mutex);
                // max keeps m_barriersDone from going back.
                m_barriersDone = std::max(m_barriersDone, passed);
            }
            m_barrierPassed.notify_all();
        }
        if (stopped)
            return;
    }
}

void JournalWriter::process(std::vector<Job> &jobs, bool &stopped)
{
    // What comes before a clear or a rebase would be overwritten at once: it is not written.
    std::size_t first = 0;
    // first is the index of the last Clear or Rebase. For Append, Append, Rebase, Append it is 2:
    // both appends are skipped, and the last one goes into the rebased file.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].kind == Job::Kind::Clear || jobs[i].kind == Job::Kind::Rebase)
            first = i;
    }
    // After a failure nothing is written, but Barrier and Stop jobs are still handled so that
    // waiters and stop return.
    bool ok = !m_failed;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Job &job = jobs[i];
        const bool wanted = ok && i >= first;
        switch (job.kind) {
        case Job::Kind::Append:
            if (wanted)
                ok = writeRecords(m_file, job.records, m_sequence);
            break;
        case Job::Kind::Clear:
            if (wanted)
                ok = doClear();
            break;
        case Job::Kind::Rebase:
            if (wanted)
                ok = doRebase(job.records);
            else
                ++m_rebasesDone; // done with, as far as anyone waiting for it can tell
            break;
        case Job::Kind::Barrier:
            break;
        case Job::Kind::Stop:
            stopped = true;
            break;
        }
        // Records hold data shared with the list: let it go at once.
        job.records.clear();
    }
    // One write of what is still buffered and one fdatasync per batch, the sync only if something
    // was written since the last one.
    if (ok && writeBuffer(m_file) && m_unsynced && sync(m_file))
        m_unsynced = false;
    // A buffer grown for one large record gives its room back.
    if (m_buffer.capacity() > 2 * WriteChunk)
        m_buffer = QByteArray();
    if (stopped) {
        closeFile();
        const bool remove = std::any_of(jobs.begin(), jobs.end(),
            [](const Job &job) { return job.kind == Job::Kind::Stop && job.removeFile; });
        if (remove)
            ::unlink(QFile::encodeName(m_path).constData());
    }
}

bool JournalWriter::writeRecords(Target &target, std::vector<Record> &records, quint32 &sequence)
{
    for (Record &record : records) {
        // sequence is 0 after start, a clear or a rebase's fresh count, so the first record
        // written is numbered 1.
        ++sequence;
        if (record.type == JournalFormat::RecordType::Snapshot) {
            // Whatever is buffered comes first.
            if (!writeBuffer(target) || !writeSnapshot(target, record.snapshot, sequence))
                return false;
            record.snapshot = {};
            continue;
        }
        // The header's place first; the payload written after it, in the buffer itself.
        const qsizetype at = m_buffer.size();
        // The payload is built directly behind a gap for its header, and the header is filled in
        // once the payload's size and CRC are known, so the payload is never copied.
        m_buffer.resize(at + JournalFormat::RecordHeaderSize);
        record.write(m_buffer);
        record.write = nullptr;
        const qsizetype payloadSize = m_buffer.size() - at - JournalFormat::RecordHeaderSize;
        if (quint64(payloadSize) > JournalFormat::MaxPayload) {
            // The partial record is cut off the buffer before the journal is failed.
            m_buffer.resize(at);
            fail(u"a change to the main list is too long for the recovery journal"_s);
            return false;
        }
        const QByteArrayView payload(
            m_buffer.constData() + at + JournalFormat::RecordHeaderSize, payloadSize);
        const QByteArray header = JournalFormat::recordHeader(
            record.type, sequence, quint64(payloadSize), JournalFormat::checksum(payload));
        std::memcpy(m_buffer.data() + at, header.constData(), std::size_t(header.size()));
        // Past 8 MiB the buffer goes out mid-batch, so one batch may take several writes.
        if (m_buffer.size() >= WriteChunk && !writeBuffer(target))
            return false;
    }
    return true;
}

bool JournalWriter::writeSnapshot(Target &target, const PackedList &list, quint32 sequence)
{
    const QByteArray head = JournalFormat::snapshotHead(list);
    const QByteArrayView lines = list.lines();
    // Summed in 64 bits so that two large sizes cannot wrap before the check against MaxPayload.
    const quint64 size = quint64(head.size()) + quint64(lines.size());
    if (size > JournalFormat::MaxPayload) {
        fail(u"the main list is too long for the recovery journal"_s);
        return false;
    }
    // The CRC of the lines continues from that of the head, which gives the CRC of the whole
    // payload.
    const quint32 crc = JournalFormat::checksum(lines, JournalFormat::checksum(head));
    const QByteArray header
        = JournalFormat::recordHeader(JournalFormat::RecordType::Snapshot, sequence, size, crc);
    return writeAt(target, { header, head, lines });
}

bool JournalWriter::writeAt(Target &target, const std::vector<QByteArrayView> &pieces)
{
    for (QByteArrayView piece : pieces) {
        qsizetype written = 0;
        while (written < piece.size()) {
            // Each piece is written at target.offset, which advances with every write, so the
            // pieces lie back to back.
            const ssize_t n = ::pwrite(target.fd, piece.data() + written,
                std::size_t(piece.size() - written), off_t(target.offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail(u"%1 cannot be written (%2)"_s.arg(
                    QDir::toNativeSeparators(target.path), systemError(n < 0 ? errno : ENOSPC)));
                return false;
            }
            written += n;
            target.offset += n;
        }
    }
    // Only writes to the journal itself move fileBytes; a rebase's new file sets it once it is
    // renamed into place.
    if (target.fd == m_file.fd)
        m_fileBytes = target.offset;
    m_unsynced = true;
    return true;
}

bool JournalWriter::writeBuffer(Target &target)
{
    if (m_buffer.isEmpty())
        return true;
    const bool ok = writeAt(target, { m_buffer });
    // The buffer is emptied even on failure, keeping its capacity for the next batch.
    m_buffer.resize(0);
    return ok;
}

bool JournalWriter::sync(const Target &target)
{
    if (::fdatasync(target.fd) != 0) {
        fail(u"%1 cannot be written to the disk (%2)"_s.arg(
            QDir::toNativeSeparators(target.path), systemError(errno)));
        return false;
    }
    return true;
}

bool JournalWriter::doClear()
{
    m_buffer.resize(0);
    // The file is cut back to its header, and the next record is written at byte 16 with sequence
    // 1.
    if (::ftruncate(m_file.fd, off_t(JournalFormat::FileHeaderSize)) != 0) {
        fail(u"%1 cannot be emptied (%2)"_s.arg(
            QDir::toNativeSeparators(m_path), systemError(errno)));
        return false;
    }
    m_file.offset = JournalFormat::FileHeaderSize;
    m_fileBytes = m_file.offset;
    m_sequence = 0;
    m_unsynced = true;
    return true;
}

bool JournalWriter::doRebase(std::vector<Record> &records)
{
    // Whatever was buffered came before the rebase: the new file replaces it.
    m_buffer.resize(0);
    const QString temporary = m_path + u".new"_s;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    Target fresh { ::open(
                       temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
        0, temporary };
    if (fresh.fd < 0) {
        fail(u"%1 cannot be made (%2)"_s.arg(
            QDir::toNativeSeparators(temporary), systemError(errno)));
        return false;
    }
    quint32 sequence = 0;
    // The new file gets its own header and its own numbering from 1. The journal's m_file stays
    // open as it is until the rename succeeds.
    bool ok = writeAt(fresh, { JournalFormat::fileHeader() })
        && writeRecords(fresh, records, sequence) && writeBuffer(fresh) && sync(fresh);
    if (ok && ::rename(temporaryName.constData(), QFile::encodeName(m_path).constData()) != 0) {
        fail(u"%1 cannot be renamed (%2)"_s.arg(
            QDir::toNativeSeparators(temporary), systemError(errno)));
        ok = false;
    }
    if (!ok) {
        ::close(fresh.fd);
        ::unlink(temporaryName.constData());
        return false;
    }
    // The folder is synced so that the rename survives a power cut.
    if (const int problem = syncFolderOf(m_path)) {
        ::close(fresh.fd);
        fail(u"the folder of %1 cannot be written to the disk (%2)"_s.arg(
            QDir::toNativeSeparators(m_path), systemError(problem)));
        return false;
    }
    ::close(m_file.fd);
    m_file = { fresh.fd, fresh.offset, m_path };
    m_fileBytes = m_file.offset;
    m_sequence = sequence;
    // The fresh file was synced before the rename, so nothing is pending.
    m_unsynced = false;
    ++m_rebasesDone;
    return true;
}

void JournalWriter::fail(const QString &reason)
{
    // exchange lets only the first failure act, so the handler runs once.
    if (m_failed.exchange(true))
        return;
    m_buffer = QByteArray();
    // A journal that no longer follows the list would restore a list the user never had last.
    closeFile();
    ::unlink(QFile::encodeName(m_path).constData());
    ::unlink(QFile::encodeName(m_path + u".new"_s).constData());
    if (m_failureHandler)
        m_failureHandler(reason);
}

void JournalWriter::closeFile()
{
    if (m_file.fd >= 0)
        ::close(m_file.fd);
    // fd is set to -1 so that a later closeFile does not close it a second time.
    m_file.fd = -1;
}
