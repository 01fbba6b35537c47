#pragma once

#include "JournalFormat.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLockFile;

// A journal that a run which did not end normally left behind, and what it holds.
struct RecoveryOrphan {
    QString journalPath;
    JournalFormat::Content content;
};

// The folder of the recovery journals, in the program's data folder. Each run keeps a journal of
// its own, "<run>.journal", and holds the lock "<run>.lock" beside it for as long as it runs: two
// programs running at once never share a journal, and a journal whose lock nobody holds (its run
// was killed, crashed or lost its power) is an orphan that a later run may restore. Journals that
// the user chose not to restore are kept as "<time>-<run>.discarded", the last three of them.
class RecoveryFolder
{
public:
    // How many discarded journals are kept.
    static constexpr int KeptCopies = 3;

    explicit RecoveryFolder(QString path);
    // Releases the run's lock and the lock of an orphan still held.
    ~RecoveryFolder();
    RecoveryFolder(const RecoveryFolder &) = delete;
    RecoveryFolder &operator=(const RecoveryFolder &) = delete;

    QString path() const { return m_path; }

    // Makes the folder and takes this run's lock. False, with the reason, when the folder cannot
    // be made or written.
    [[nodiscard]] bool startRun(QString *error);
    // This run's journal (after startRun).
    QString runJournalPath() const;
    // The run ended normally and its journal is gone: the lock goes too.
    void endRun();

    // The newest journal that a run which did not end normally left with something to restore,
    // locked for this run until it is discarded or removed. Orphans with nothing to restore (no
    // change, or a list that its file holds) are removed on the way; older orphans stay for the
    // next start.
    std::optional<RecoveryOrphan> takeOrphan();
    // Keeps the orphan as a discarded copy (dropping the oldest copies beyond KeptCopies) and
    // releases it. False when it could not be renamed; it is then left in place.
    bool discardOrphan(const RecoveryOrphan &orphan);
    // Removes the orphan (after its list was restored and this run's journal holds it).
    void removeOrphan(const RecoveryOrphan &orphan);
    // Releases the orphan and leaves it where it is, for a later run.
    void leaveOrphan(const RecoveryOrphan &orphan);

    // The discarded copies, oldest first.
    QStringList discardedCopies() const;

    static QString journalSuffix();

private:
    QString lockPathOf(const QString &journalPath) const;
    void releaseOrphan(const QString &journalPath);

    QString m_path;
    QString m_run;
    std::unique_ptr<QLockFile> m_runLock;
    std::unique_ptr<QLockFile> m_orphanLock;
};
