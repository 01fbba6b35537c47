/*
 * Keeps a journal of the changes made to a list so that a later run can rebuild it. The first
 * change after setSource or clear writes the whole list, its file state and its saved flag. Each
 * later change adds one record. Once the file has grown well past the list's size, the writer is
 * told to rewrite it from the whole list instead. A wholesale replacement is written later, as a
 * queued call, and the changes that arrive before that call runs are dropped. Failures from the
 * writer come back as queued calls and are reported once through failed().
 */
#include "RecoveryJournal.h"

#include <QMetaObject>

using namespace JournalFormat;

namespace
{

// Below this the journal is not rewritten, however short the list: rewriting a few kilobytes
// to save a few kilobytes is not worth a sync.
constexpr qint64 MinimumCompactedBytes = 256 * 1024;

} // namespace

RecoveryJournal::RecoveryJournal(QString path, QObject *parent)
    : QObject(parent)
    , m_writer(std::move(path))
{
    m_writer.setFailureHandler([this](const QString &reason) {
        // Queued, so handleFailure runs later in this object's thread, never inside the writer's
        // call; the reason is captured by value.
        QMetaObject::invokeMethod(
            this, [this, reason] { handleFailure(reason); }, Qt::QueuedConnection);
    });
}

RecoveryJournal::~RecoveryJournal()
{
    // Destruction stops the writer as abandon does, with false where finish passes true.
    m_writer.stop(false);
}

bool RecoveryJournal::start(QString *error)
{
    m_recording = m_writer.start(error);
    return m_recording;
}

void RecoveryJournal::setSource(Source source)
{
    m_source = std::move(source);
    // The next change writes the whole new list rather than a single record.
    m_empty = true;
}

QString RecoveryJournal::path() const
{
    return m_writer.path();
}

bool RecoveryJournal::isRecording() const
{
    // Turns false as soon as the writer has failed, before the queued handleFailure clears
    // m_recording.
    return m_recording && !m_writer.hasFailed();
}

qint64 RecoveryJournal::fileBytes() const
{
    return m_writer.fileBytes();
}

quint64 RecoveryJournal::rewrites() const
{
    return m_writer.rebasesDone();
}

std::vector<RecoveryJournal::Record> RecoveryJournal::wholeListRecords()
{
    // Remembered as written, so savedChanged and listFileChanged append only real differences.
    m_listFile = m_source.listFile();
    m_saved = m_source.saved();
    // The list is shared with the thread, not copied: the next change to it copies it only if the
    // thread still holds it then.
    return {
        Record(m_source.list()),
        { RecordType::ListFile,
            [file = m_listFile](
                QByteArray &out) { writeListFile(out, file.known, file.basePath); } },
        { RecordType::Saved, [saved = m_saved](QByteArray &out) { writeSaved(out, saved); } },
    };
}

bool RecoveryJournal::shouldCompact() const
{
    // A rewrite still on its way has not shrunk the file yet.
    if (m_writer.rebasesDone() < m_rebasesAsked)
        return false;
    const qint64 list = m_source.list().lines().size();
    // A list of 1,000,000 bytes is compacted once the file passes 2,000,000 + 262,144 = 2,262,144
    // bytes.
    return m_writer.fileBytes() > 2 * list + MinimumCompactedBytes;
}

void RecoveryJournal::record(Record change)
{
    // While a replacement is pending, the queued whole list will already hold this change.
    if (!isRecording() || !m_source.list || m_replacedPending)
        return;
    if (m_empty) {
        // The first change since the list was its file's: the whole list, this change included.
        m_empty = false;
        m_writer.append(wholeListRecords());
        return;
    }
    // The change itself is not appended: the rewrite takes the current list, which already holds
    // it.
    if (shouldCompact()) {
        ++m_rebasesAsked;
        m_writer.rebase(wholeListRecords());
        return;
    }
    std::vector<Record> records;
    records.push_back(std::move(change));
    m_writer.append(std::move(records));
}

void RecoveryJournal::recordChange(const ListChange &change)
{
    switch (change.kind) {
    case ListChange::Kind::Appended:
        appended(change.entries);
        break;
    case ListChange::Kind::Truncated:
        truncated(change.count);
        break;
    case ListChange::Kind::Removed:
        removedRows(change.rows);
        break;
    case ListChange::Kind::Inserted:
        // Without entries of their own, the inserted rows' text is taken from change.list.
        if (change.entries.isEmpty())
            insertedRows(change.rows, change.list);
        else
            insertedRows(change.rows, change.entries);
        break;
    case ListChange::Kind::Replaced:
        replaced();
        break;
    }
}

void RecoveryJournal::appended(const QStringList &entries)
{
    record({ RecordType::Append, [entries](QByteArray &out) { writeEntries(out, entries); } });
}

void RecoveryJournal::truncated(qsizetype count)
{
    record({ RecordType::Truncate, [count](QByteArray &out) { writeTruncate(out, count); } });
}

void RecoveryJournal::removedRows(const QList<qsizetype> &rows)
{
    record({ RecordType::RemoveRows, [rows](QByteArray &out) { writeRemoveRows(out, rows); } });
}

void RecoveryJournal::insertedRows(const QList<qsizetype> &rows, const QStringList &entries)
{
    record({ RecordType::InsertRows,
        [rows, entries](QByteArray &out) { writeInsertRows(out, rows, entries); } });
}

void RecoveryJournal::insertedRows(const QList<qsizetype> &rows, const PackedList &source)
{
    record({ RecordType::InsertRows,
        [rows, source](QByteArray &out) { writeInsertRows(out, rows, source); } });
}

void RecoveryJournal::replaced()
{
    if (!isRecording() || !m_source.list || m_replacedPending)
        return;
    m_replacedPending = true;
    // Queued so that several replacements in one turn of the event loop write the list once.
    QMetaObject::invokeMethod(this, &RecoveryJournal::writeReplacedList, Qt::QueuedConnection);
}

void RecoveryJournal::writeReplacedList()
{
    // clear or an earlier recordWholeList may have reset the flag before this queued call runs;
    // nothing is written then.
    if (m_replacedPending)
        recordWholeList();
}

void RecoveryJournal::savedChanged(bool saved)
{
    // While the journal is empty the next change writes the state with the list.
    if (!isRecording() || m_empty || saved == m_saved)
        return;
    m_saved = saved;
    m_writer.append(
        { { RecordType::Saved, [saved](QByteArray &out) { writeSaved(out, saved); } } });
}

void RecoveryJournal::listFileChanged()
{
    if (!isRecording() || m_empty || !m_source.listFile)
        return;
    const ListFileState now = m_source.listFile();
    // Nothing is written when the state equals the one last written.
    if (now == m_listFile)
        return;
    m_listFile = now;
    m_writer.append({ { RecordType::ListFile,
        [now](QByteArray &out) { writeListFile(out, now.known, now.basePath); } } });
}

void RecoveryJournal::clear()
{
    // Reset even when not recording, so a queued writeReplacedList written after clear does
    // nothing.
    m_replacedPending = false;
    if (!isRecording() || m_empty)
        return;
    m_empty = true;
    m_writer.clear();
}

void RecoveryJournal::recordWholeList()
{
    m_replacedPending = false;
    if (!isRecording() || !m_source.list)
        return;
    if (m_empty) {
        m_empty = false;
        m_writer.append(wholeListRecords());
        return;
    }
    // Counted so that shouldCompact asks for no second rewrite before this one is done.
    ++m_rebasesAsked;
    m_writer.rebase(wholeListRecords());
}

void RecoveryJournal::flush()
{
    // A pending replacement is written first, so that flush covers it too.
    writeReplacedList();
    m_writer.flush();
}

void RecoveryJournal::finish()
{
    m_recording = false;
    m_writer.stop(true);
}

void RecoveryJournal::abandon()
{
    m_recording = false;
    m_writer.stop(false);
}

void RecoveryJournal::handleFailure(const QString &reason)
{
    // Only the first failure is reported; failures queued after finish or abandon are ignored.
    if (!m_recording)
        return;
    m_recording = false;
    Q_EMIT failed(reason);
}
