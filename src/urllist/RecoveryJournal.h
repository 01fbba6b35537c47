#pragma once

#include "JournalWriter.h"
#include "ListChange.h"
#include "PackedList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The main list's recovery journal for one run: each change to the list, as the list tells it
// (see ListChange), goes to the journal file (see JournalFormat), so that a run that ends
// abnormally can be followed by one that rebuilds the list. The list's operations only hand over
// what they changed, sharing it rather than copying it; a thread of the journal's own writes it
// (see JournalWriter), at most a fraction of a second later.
//
// The journal holds nothing while the list is what its file holds (after Open List, after a
// successful Save List). The first change after that writes the whole list; the changes after it
// write only themselves. When the journal has grown past twice the list, the whole list is written
// again in its place, so it stays within three times the list file's size.
//
// When the journal cannot be written (a full disk, a folder that refuses it) the journal is
// removed, failed() says why, and nothing more is recorded in this run: the list goes on working.
class RecoveryJournal : public QObject
{
    Q_OBJECT

public:
    struct ListFileState {
        bool known = false;
        QString basePath;
        bool operator==(const ListFileState &) const = default;
    };

    // Where the journal reads the list as it is now: for the whole list, and for what is known
    // about it.
    struct Source {
        std::function<PackedList()> list;
        std::function<ListFileState()> listFile;
        std::function<bool()> saved;
    };

    explicit RecoveryJournal(QString path, QObject *parent = nullptr);
    // Leaves the file as it is: a run that is not finished has not ended normally.
    ~RecoveryJournal() override;

    // Makes the journal file. False, with the reason, when it cannot be made.
    [[nodiscard]] bool start(QString *error);
    void setSource(Source source);

    QString path() const;
    // Started, not failed and not finished.
    bool isRecording() const;

    // A change to the list, as the list tells it once it is made.
    void recordChange(const ListChange &change);

    // The changes to the list, each told after the list made it. Rows are ascending; inserted rows
    // are rows of the list after the change.
    void appended(const QStringList &entries);
    void truncated(qsizetype count);
    void removedRows(const QList<qsizetype> &rows);
    void insertedRows(const QList<qsizetype> &rows, const QStringList &entries);
    // The entries put back are those of `source` at the same rows.
    void insertedRows(const QList<qsizetype> &rows, const PackedList &source);
    // The list was replaced as a whole: it is written whole, unless the journal is cleared before
    // the list's thread next handles its events (Open List replaces the list, then clears).
    void replaced();
    // The list came back to what its file holds, or left it, through its history.
    void savedChanged(bool saved);
    // The list file may have changed (Open List, Save List As, a forgotten file).
    void listFileChanged();
    // The list is what its file holds (opened from it, saved to it): nothing to restore.
    void clear();
    // Writes the whole list as it is now, in place of what the journal held (after a restore).
    void recordWholeList();

    // Waits until every change told so far is on the disk (or the journal has failed).
    void flush();
    // The run ends normally: the journal is removed and nothing more is recorded.
    void finish();
    // Stops recording and leaves the file as it stands, as an abnormal end would.
    void abandon();

    // The size of the journal file as last written, and how often it was written anew.
    qint64 fileBytes() const;
    quint64 rewrites() const;

Q_SIGNALS:
    // Once, on the thread of the list, when the journal could not be written and is gone.
    void failed(const QString &reason);

private:
    using Record = JournalWriter::Record;

    void record(Record record);
    std::vector<Record> wholeListRecords();
    bool shouldCompact() const;
    void handleFailure(const QString &reason);
    void writeReplacedList();

    JournalWriter m_writer;
    Source m_source;
    bool m_recording = false;
    // Nothing is in the journal yet: the next change writes the whole list.
    bool m_empty = true;
    // What the journal last said about the list.
    bool m_saved = true;
    ListFileState m_listFile;
    quint64 m_rebasesAsked = 0;
    // The list was replaced and is to be written whole: the changes until then are in it.
    bool m_replacedPending = false;
};
