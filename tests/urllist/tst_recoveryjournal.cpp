// The recovery journal on the disk: its writer, its size, a full disk, and the folder of the runs'
// journals with their locks and discarded copies.

#include "JournalFormat.h"
#include "JournalTestSupport.h"
#include "MountedFolder.h"
#include "RecoveryFolder.h"
#include "RecoveryJournal.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

using namespace Qt::StringLiterals;

namespace
{

// The list that the journal follows, changed as the list's editing changes it and then told.
struct List {
    PackedList packed;
    bool saved = true;
    RecoveryJournal::ListFileState file;

    RecoveryJournal::Source source()
    {
        return { [this] { return packed; }, [this] { return file; }, [this] { return saved; } };
    }
    QStringList entries() const { return packed.toStrings(); }
};

QStringList addresses(int from, int count)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list.append(u"http://www.example-%1.com/page/%2.html"_s.arg(i % 97).arg(i));
    return list;
}

} // namespace

class TestRecoveryJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void changesReachTheDiskWithoutBeingAsked();
    void thousandChangesStayWithinThreeTimesTheList();
    void emptyUntilTheFirstChangeAfterAClear();
    void fullDiskTurnsRecordingOffOnce();
    void deviceWithoutSpaceRefusesTheStart();
    void folderThatCannotBeMadeRefusesTheRun();
    void orphansAreThoseOfRunsThatAreGone();
    void orphansWithNothingToRestoreGoQuietly();
    void discardedCopiesKeepTheLastThree();

private:
    std::optional<QTemporaryDir> m_dir;
};

void TestRecoveryJournal::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestRecoveryJournal::changesReachTheDiskWithoutBeingAsked()
{
    List list;
    RecoveryJournal journal(m_dir->filePath(u"run.journal"_s));
    QVERIFY(journal.start(nullptr));
    journal.setSource(list.source());

    list.packed.append(addresses(0, 3));
    list.saved = false;
    journal.appended(addresses(0, 3));
    journal.savedChanged(false);
    // No flush: the writer's own thread puts it on the disk within a moment.
    QTRY_COMPARE_WITH_TIMEOUT(
        readJournal(journal.path()).entries.toStrings(), list.entries(), 5000);

    list.packed.removeAt(1);
    journal.removedRows({ 1 });
    QTRY_COMPARE_WITH_TIMEOUT(
        readJournal(journal.path()).entries.toStrings(), list.entries(), 5000);
    const JournalFormat::Content content = readJournal(journal.path());
    QVERIFY(!content.saved);
    QVERIFY(!content.damaged);
}

void TestRecoveryJournal::thousandChangesStayWithinThreeTimesTheList()
{
    // The list of 20,000 addresses with a thousand changes of every kind: the journal is written
    // anew whenever it grows past twice the list, and always reads back as the list.
    List list;
    list.packed = PackedList::fromStrings(addresses(0, 20000));
    RecoveryJournal journal(m_dir->filePath(u"run.journal"_s));
    QVERIFY(journal.start(nullptr));
    journal.setSource(list.source());
    list.saved = false;

    QRandomGenerator random(7);
    int next = 20000;
    for (int change = 0; change < 1000; ++change) {
        const qsizetype size = list.packed.size();
        switch (random.bounded(4)) {
        case 0: {
            const QStringList added = addresses(next, random.bounded(1, 400));
            next += int(added.size());
            list.packed.append(added);
            journal.appended(added);
            break;
        }
        case 1: {
            const qsizetype row = random.bounded(size);
            list.packed.removeAt(row);
            journal.removedRows({ row });
            break;
        }
        case 2: {
            const qsizetype row = random.bounded(size + 1);
            const QString text = u"http://inserted.example/%1"_s.arg(change);
            list.packed.insert(row, text);
            journal.insertedRows({ row }, QStringList { text });
            break;
        }
        default: {
            const qsizetype count = size - random.bounded(qsizetype(400));
            list.packed.truncate(count);
            journal.truncated(count);
            break;
        }
        }
        if (change % 50 == 49) {
            journal.flush();
            QVERIFY2(journal.fileBytes() < 3 * list.packed.lines().size(),
                qPrintable(
                    u"after %1 changes the journal holds %2 bytes, the list %3"_s.arg(change + 1)
                        .arg(journal.fileBytes())
                        .arg(list.packed.lines().size())));
        }
    }
    journal.flush();
    QVERIFY2(journal.rewrites() > 0, "the journal was never written anew: no test");
    QCOMPARE(readJournal(journal.path()).entries.toStrings(), list.entries());
}

void TestRecoveryJournal::emptyUntilTheFirstChangeAfterAClear()
{
    List list;
    list.packed = PackedList::fromStrings(addresses(0, 10));
    list.file = { true, u"/home/u/list"_s };
    RecoveryJournal journal(m_dir->filePath(u"run.journal"_s));
    QVERIFY(journal.start(nullptr));
    journal.setSource(list.source());

    // Saved: nothing to restore, and the journal holds its header alone.
    journal.clear();
    journal.flush();
    QCOMPARE(QFileInfo(journal.path()).size(), JournalFormat::FileHeaderSize);

    // The first change writes the whole list, with its file; later ones only themselves.
    list.packed.removeAt(0);
    journal.removedRows({ 0 });
    list.saved = false;
    journal.savedChanged(false);
    journal.flush();
    JournalFormat::Content content = readJournal(journal.path());
    QCOMPARE(content.entries.toStrings(), list.entries());
    QVERIFY(content.listFileKnown);
    QCOMPARE(content.listBasePath, u"/home/u/list"_s);
    QVERIFY(!content.saved);

    // Save As elsewhere: the list's file changes with the list unsaved.
    list.file = { true, u"/home/u/other"_s };
    journal.listFileChanged();
    journal.flush();
    QCOMPARE(readJournal(journal.path()).listBasePath, u"/home/u/other"_s);

    // An undo back to the file's state: saved again, nothing to ask about.
    list.saved = true;
    journal.savedChanged(true);
    journal.flush();
    QVERIFY(readJournal(journal.path()).saved);

    journal.clear();
    journal.flush();
    QCOMPARE(QFileInfo(journal.path()).size(), JournalFormat::FileHeaderSize);
    content = readJournal(journal.path());
    QVERIFY(!content.hasList);
    QVERIFY(!content.damaged);

    journal.finish();
    QVERIFY(!QFile::exists(journal.path()));
}

void TestRecoveryJournal::fullDiskTurnsRecordingOffOnce()
{
#ifndef Q_OS_LINUX
    QSKIP("The small disk is a Linux tmpfs");
#else
    const QByteArray point = QFile::encodeName(m_dir->path());
    if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("Cannot mount a small tmpfs here (needs the right to mount)");
    const Mounted mounted(point);

    List list;
    RecoveryJournal journal(m_dir->filePath(u"run.journal"_s));
    QVERIFY(journal.start(nullptr));
    journal.setSource(list.source());
    QSignalSpy failed(&journal, &RecoveryJournal::failed);

    list.packed.append(addresses(0, 10));
    journal.appended(addresses(0, 10));
    journal.flush();
    QVERIFY(journal.isRecording());
    // About 200 kB: more than the disk holds.
    for (int batch = 0; batch < 4; ++batch) {
        const QStringList added = addresses(10 + batch * 1000, 1000);
        list.packed.append(added);
        journal.appended(added);
    }
    journal.flush();
    QVERIFY(!journal.isRecording());
    QTRY_COMPARE(failed.size(), 1);
    const QString reason = failed.at(0).at(0).toString();
    QVERIFY2(reason.contains(qt_error_string(ENOSPC)), qPrintable(reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(journal.path())), qPrintable(reason));
    // A journal that no longer follows the list is gone, and its space with it.
    QVERIFY(!QFile::exists(journal.path()));

    // The list goes on; the journal says nothing more.
    journal.appended(addresses(9000, 10));
    journal.removedRows({ 0 });
    journal.flush();
    QTest::qWait(3 * JournalWriter::GatherMs);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!QFile::exists(journal.path()));
#endif
}

void TestRecoveryJournal::deviceWithoutSpaceRefusesTheStart()
{
    // A device that is always full, in the journal's place.
    const QString path = m_dir->filePath(u"run.journal"_s);
    if (!QFile::link(u"/dev/full"_s, path))
        QSKIP("Cannot link to /dev/full");
    RecoveryJournal journal(path);
    QString reason;
    QVERIFY(!journal.start(&reason));
    QVERIFY2(reason.contains(qt_error_string(ENOSPC)), qPrintable(reason));
    QVERIFY(!journal.isRecording());
    QVERIFY(QFile::exists(u"/dev/full"_s));
}

void TestRecoveryJournal::folderThatCannotBeMadeRefusesTheRun()
{
    // A plain file where the data folder should be: no user, root neither, can make it.
    const QString file = m_dir->filePath(u"data"_s);
    QVERIFY(writeFile(file, "not a folder"));
    RecoveryFolder folder(file + u"/recovery"_s);
    QString reason;
    QVERIFY(!folder.startRun(&reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(file + u"/recovery"_s)), qPrintable(reason));
}

void TestRecoveryJournal::orphansAreThoseOfRunsThatAreGone()
{
    const QString path = m_dir->filePath(u"recovery"_s);
    auto first = std::make_unique<RecoveryFolder>(path);
    QVERIFY(first->startRun(nullptr));
    List list;
    list.packed = PackedList::fromStrings(addresses(0, 5));
    list.saved = false;
    RecoveryJournal journal(first->runJournalPath());
    QVERIFY(journal.start(nullptr));
    journal.setSource(list.source());
    journal.recordWholeList();
    journal.flush();

    // A second run while the first runs: the first one's journal is not for it.
    RecoveryFolder second(path);
    QVERIFY(second.startRun(nullptr));
    QVERIFY(second.runJournalPath() != first->runJournalPath());
    QVERIFY(!second.takeOrphan());

    // The first run goes without ending normally: its journal stays, its lock goes.
    journal.abandon();
    first.reset();
    const std::optional<RecoveryOrphan> orphan = second.takeOrphan();
    QVERIFY(orphan);
    QCOMPARE(orphan->journalPath, journal.path());
    QCOMPARE(orphan->content.entries.toStrings(), list.entries());

    // Held by the second run while it asks: a third run does not ask about it too.
    RecoveryFolder third(path);
    QVERIFY(third.startRun(nullptr));
    QVERIFY(!third.takeOrphan());

    // Left for a later run, the third takes it.
    second.leaveOrphan(*orphan);
    QVERIFY(third.takeOrphan());
}

void TestRecoveryJournal::orphansWithNothingToRestoreGoQuietly()
{
    const QString path = m_dir->filePath(u"recovery"_s);
    QVERIFY(QDir().mkpath(path));
    // A run that changed nothing, and one whose list was saved at its end.
    const QString empty = path + u"/20200101-000000-000-1.journal"_s;
    QVERIFY(writeFile(empty, JournalFormat::fileHeader()));
    QByteArray savedJournal = JournalFormat::fileHeader();
    JournalFormat::appendRecord(savedJournal, JournalFormat::RecordType::Snapshot, 1,
        JournalFormat::snapshotPayload(PackedList::fromStrings({ u"a"_s })));
    JournalFormat::appendRecord(
        savedJournal, JournalFormat::RecordType::Saved, 2, JournalFormat::savedPayload(true));
    const QString saved = path + u"/20200101-000000-000-2.journal"_s;
    QVERIFY(writeFile(saved, savedJournal));
    // A compaction its run did not finish.
    QVERIFY(writeFile(saved + u".new"_s, "half"));

    RecoveryFolder folder(path);
    QVERIFY(folder.startRun(nullptr));
    QVERIFY(!folder.takeOrphan());
    QVERIFY(!QFile::exists(empty));
    QVERIFY(!QFile::exists(saved));
    QVERIFY(!QFile::exists(saved + u".new"_s));
    QVERIFY(folder.discardedCopies().isEmpty());
}

void TestRecoveryJournal::discardedCopiesKeepTheLastThree()
{
    const QString path = m_dir->filePath(u"recovery"_s);
    QStringList lists;
    for (int run = 0; run < 5; ++run) {
        QVERIFY(QDir().mkpath(path));
        QByteArray bytes = JournalFormat::fileHeader();
        const QString entry = u"http://run-%1/"_s.arg(run);
        JournalFormat::appendRecord(bytes, JournalFormat::RecordType::Snapshot, 1,
            JournalFormat::snapshotPayload(PackedList::fromStrings({ entry })));
        QVERIFY(writeFile(path + u"/run-%1.journal"_s.arg(run), bytes));
        lists.append(entry);

        RecoveryFolder folder(path);
        QVERIFY(folder.startRun(nullptr));
        const std::optional<RecoveryOrphan> orphan = folder.takeOrphan();
        QVERIFY(orphan);
        QCOMPARE(orphan->content.entries.toStrings(), QStringList { entry });
        QVERIFY(folder.discardOrphan(*orphan));
        QVERIFY(!QFile::exists(orphan->journalPath));
        // Copies named by the time they were discarded: a millisecond apart at least.
        QTest::qWait(2);
    }
    RecoveryFolder folder(path);
    const QStringList copies = folder.discardedCopies();
    QCOMPARE(copies.size(), RecoveryFolder::KeptCopies);
    // The newest three, oldest first, each still a whole journal.
    for (int i = 0; i < RecoveryFolder::KeptCopies; ++i)
        QCOMPARE(readJournal(copies.at(i)).entries.toStrings(), QStringList { lists.at(2 + i) });
}

QTEST_GUILESS_MAIN(TestRecoveryJournal)
#include "tst_recoveryjournal.moc"
