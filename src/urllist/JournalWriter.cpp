#include "JournalWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>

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
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int problem = m_fd < 0 ? errno : 0;
    const QByteArray header = JournalFormat::fileHeader();
    if (!problem) {
        qsizetype written = 0;
        while (written < header.size()) {
            const ssize_t n = ::pwrite(m_fd, header.constData() + written,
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
    if (!problem && ::fdatasync(m_fd) != 0)
        problem = errno;
    if (!problem)
        problem = syncFolderOf(m_path);
    if (problem) {
        if (error)
            *error = u"%1 cannot be written (%2)"_s.arg(
                QDir::toNativeSeparators(m_path), systemError(problem));
        closeFile();
        ::unlink(name.constData());
        m_failed = true;
        return false;
    }
    m_offset = header.size();
    m_fileBytes = m_offset;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void JournalWriter::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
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
    const quint64 barrier = ++m_barriersAsked;
    m_jobs.push_back({ Job::Kind::Barrier, {}, barrier });
    m_wake.notify_one();
    m_barrierPassed.wait(lock, [&] { return m_barriersDone >= barrier; });
}

void JournalWriter::stop(bool removeFile)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) {
            if (removeFile && !m_thread.joinable())
                ::unlink(QFile::encodeName(m_path).constData());
            return;
        }
        m_jobs.push_back({ Job::Kind::Stop, {}, 0, removeFile });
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
            if (!urgent())
                m_wake.wait_for(lock, std::chrono::milliseconds(GatherMs), urgent);
            jobs.assign(std::make_move_iterator(m_jobs.begin()),
                std::make_move_iterator(m_jobs.end()));
            m_jobs.clear();
        }
        bool stopped = false;
        process(jobs, stopped);
        quint64 passed = 0;
        for (const Job &job : jobs) {
            if (job.kind == Job::Kind::Barrier)
                passed = std::max(passed, job.barrier);
        }
        if (passed) {
            {
                std::lock_guard lock(m_mutex);
                m_barriersDone = std::max(m_barriersDone, passed);
            }
            m_barrierPassed.notify_all();
        }
        if (stopped)
            return;
    }
}

bool JournalWriter::process(std::vector<Job> &jobs, bool &stopped)
{
    // What comes before a clear or a rebase would be overwritten at once: it is not written.
    std::size_t first = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].kind == Job::Kind::Clear || jobs[i].kind == Job::Kind::Rebase)
            first = i;
    }
    bool ok = !m_failed;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Job &job = jobs[i];
        switch (job.kind) {
        case Job::Kind::Append:
            if (ok && i >= first) {
                ok = encode(job.records, m_buffer, m_sequence);
                if (ok && m_buffer.size() >= WriteChunk)
                    ok = writeBuffer();
            }
            break;
        case Job::Kind::Clear:
            if (ok && i >= first)
                ok = doClear();
            break;
        case Job::Kind::Rebase:
            if (ok && i >= first)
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
        // Records made on this thread hold data shared with the list: let it go at once.
        job.records.clear();
    }
    if (ok)
        ok = writeBuffer() && sync();
    if (stopped) {
        closeFile();
        const bool remove = std::any_of(jobs.begin(), jobs.end(),
            [](const Job &job) { return job.kind == Job::Kind::Stop && job.removeFile; });
        if (remove)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    return ok;
}

bool JournalWriter::encode(std::vector<Record> &records, QByteArray &out, quint32 &sequence)
{
    for (Record &record : records) {
        const QByteArray payload = record.payload();
        record.payload = nullptr;
        if (payload.isNull()) {
            fail(u"the main list is too long for a record of the recovery journal"_s);
            return false;
        }
        JournalFormat::appendRecord(out, record.type, ++sequence, payload);
    }
    return true;
}

bool JournalWriter::writeAll(int fd, qint64 offset, const QByteArray &bytes, const QString &what)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + written,
            std::size_t(bytes.size() - written), off_t(offset + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(u"%1 cannot be written (%2)"_s.arg(
                QDir::toNativeSeparators(what), systemError(n < 0 ? errno : ENOSPC)));
            return false;
        }
        written += n;
    }
    return true;
}

bool JournalWriter::writeBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    if (!writeAll(m_fd, m_offset, m_buffer, m_path))
        return false;
    m_offset += m_buffer.size();
    m_fileBytes = m_offset;
    m_buffer.clear();
    m_unsynced = true;
    return true;
}

bool JournalWriter::sync()
{
    if (!m_unsynced)
        return true;
    if (::fdatasync(m_fd) != 0) {
        fail(u"%1 cannot be written to the disk (%2)"_s.arg(
            QDir::toNativeSeparators(m_path), systemError(errno)));
        return false;
    }
    m_unsynced = false;
    return true;
}

bool JournalWriter::doClear()
{
    m_buffer.clear();
    if (::ftruncate(m_fd, off_t(JournalFormat::FileHeaderSize)) != 0) {
        fail(u"%1 cannot be emptied (%2)"_s.arg(
            QDir::toNativeSeparators(m_path), systemError(errno)));
        return false;
    }
    m_offset = JournalFormat::FileHeaderSize;
    m_fileBytes = m_offset;
    m_sequence = 0;
    m_unsynced = true;
    return true;
}

bool JournalWriter::doRebase(std::vector<Record> &records)
{
    // Whatever was buffered came before the rebase: the new file replaces it.
    m_buffer.clear();
    const QString temporary = m_path + u".new"_s;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(u"%1 cannot be made (%2)"_s.arg(
            QDir::toNativeSeparators(temporary), systemError(errno)));
        return false;
    }
    QByteArray bytes = JournalFormat::fileHeader();
    quint32 sequence = 0;
    bool ok = encode(records, bytes, sequence) && writeAll(fd, 0, bytes, temporary);
    if (ok && ::fdatasync(fd) != 0) {
        fail(u"%1 cannot be written to the disk (%2)"_s.arg(
            QDir::toNativeSeparators(temporary), systemError(errno)));
        ok = false;
    }
    if (ok && ::rename(temporaryName.constData(), QFile::encodeName(m_path).constData()) != 0) {
        fail(u"%1 cannot be renamed (%2)"_s.arg(
            QDir::toNativeSeparators(temporary), systemError(errno)));
        ok = false;
    }
    if (!ok) {
        ::close(fd);
        ::unlink(temporaryName.constData());
        return false;
    }
    if (const int problem = syncFolderOf(m_path)) {
        ::close(fd);
        fail(u"the folder of %1 cannot be written to the disk (%2)"_s.arg(
            QDir::toNativeSeparators(m_path), systemError(problem)));
        return false;
    }
    ::close(m_fd);
    m_fd = fd;
    m_offset = bytes.size();
    m_fileBytes = m_offset;
    m_sequence = sequence;
    m_unsynced = false;
    ++m_rebasesDone;
    return true;
}

void JournalWriter::fail(const QString &reason)
{
    if (m_failed.exchange(true))
        return;
    m_buffer.clear();
    // A journal that no longer follows the list would restore a list the user never had last.
    closeFile();
    ::unlink(QFile::encodeName(m_path).constData());
    ::unlink(QFile::encodeName(m_path + u".new"_s).constData());
    if (m_failureHandler)
        m_failureHandler(reason);
}

void JournalWriter::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
