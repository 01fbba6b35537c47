// Recovery of the main list through the real program: the question at start-up after a run that
// did not end normally, both answers, a damaged journal, a second program running, the journal's
// end at Save and Exit, and a data folder that refuses the journal.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "JournalFormat.h"
#include "JournalTestSupport.h"
#include "ListEditing.h"
#include "MountedFolder.h"
#include "RecoveryFolder.h"
#include "RecoveryJournal.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "WebBrowser.h"
#include "frmTavrin.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

using namespace Qt::StringLiterals;
using JournalFormat::RecordType;

namespace
{

// A journal as a run leaves it that ends abnormally: the list of its last change, unsaved.
class LeftJournal
{
public:
    explicit LeftJournal(const QStringList &entries)
    {
        m_bytes = JournalFormat::fileHeader();
        add(RecordType::Snapshot, JournalFormat::snapshotPayload(PackedList::fromStrings(entries)));
        add(RecordType::Saved, JournalFormat::savedPayload(false));
    }
    LeftJournal &append(const QStringList &entries)
    {
        add(RecordType::Append, JournalFormat::appendPayload(entries));
        return *this;
    }
    LeftJournal &listFile(const QString &basePath)
    {
        add(RecordType::ListFile, JournalFormat::listFilePayload(true, basePath));
        return *this;
    }
    // The last record cut short, as a power cut leaves it.
    LeftJournal &torn(qsizetype cut)
    {
        m_bytes.chop(cut);
        return *this;
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    void add(RecordType type, const QByteArray &payload)
    {
        JournalFormat::appendRecord(m_bytes, type, ++m_sequence, payload);
    }

    QByteArray m_bytes;
    quint32 m_sequence = 0;
};

} // namespace

class TestRecoveryStartUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void yesRestoresTheListAsItWas();
    void noKeepsACopyAndStartsEmpty();
    void realQuestionBox_data();
    void realQuestionBox();
    void damagedTailRestoresWhatCameBefore();
    void unreadableJournalIsToldAndKept();
    void secondProgramLeavesTheRunningOnesJournal();
    void saveAndExitClearTheJournal();
    void dataFolderThatCannotBeWritten();
    void fullDiskSaysSoOnceAndGoesOn();

private:
    QString recoveryFolder() const;
    // Writes a journal that a run which did not end normally left.
    QString leave(const QByteArray &journal, const QString &run = u"20240101-120000-000-4242"_s);
    std::unique_ptr<StartUp> start();
    frmTavrin *main() const { return m_startUp->mainWindow(); }
    template <typename T> T *child(const char *name) const
    {
        T *found = main()->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    std::optional<QTemporaryDir> m_data;
    QTemporaryDir m_files;
    std::unique_ptr<StartUp> m_startUp;
};

void TestRecoveryStartUp::initTestCase()
{
    QVERIFY(m_files.isValid());
    // The name start-up gives the program, under which its data folder lies.
    QCoreApplication::setApplicationName(u"Web Tavrin"_s);
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(QUrl(u"about:blank"_s), 30000), WebBrowser::LoadResult::Loaded);
}

void TestRecoveryStartUp::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    // A data folder of each test's own: no journal of another test is ever met.
    m_data.emplace();
    QVERIFY(m_data->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
}

void TestRecoveryStartUp::cleanup()
{
    m_startUp.reset();
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

QString TestRecoveryStartUp::recoveryFolder() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(u"recovery"_s);
}

QString TestRecoveryStartUp::leave(const QByteArray &journal, const QString &run)
{
    QDir().mkpath(recoveryFolder());
    const QString path = QDir(recoveryFolder()).filePath(run + u".journal"_s);
    if (!writeFile(path, journal))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

std::unique_ptr<StartUp> TestRecoveryStartUp::start()
{
    auto startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    if (!startUp->Main())
        qFatal("start-up failed");
    return startUp;
}

void TestRecoveryStartUp::yesRestoresTheListAsItWas()
{
    const QStringList entries
        = { u"http://a.example/"_s, u"http://b.example/Grüße"_s, u"http://c.example/"_s };
    const QString listBase = m_files.filePath(u"collected"_s);
    const QString left
        = leave(LeftJournal(entries.first(2)).listFile(listBase).append({ entries.at(2) }).bytes());

    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    m_startUp = start();
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, u"Web Tavrin"_s);
    QCOMPARE(shown.at(0).prompt,
        u"Web Tavrin did not end normally. Restore the main list it held (3 entries, not saved)?"_s);
    QCOMPARE(shown.at(0).buttons, Dialogs::Buttons::YesNo);

    // The list as after its last change, not saved, with its file, and a history of its own.
    QCOMPARE(main()->mainListEntries(), entries);
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListSaved, false);
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListFileKnown, true);
    QCOMPARE(
        child<QLineEdit>("txtLinkFile")->text(), QDir::toNativeSeparators(listBase + u".txt"_s));
    QCOMPARE(child<QLabel>("lblCount")->text(), u"3"_s);
    QVERIFY(child<QPushButton>("btnSave")->isVisibleTo(main()));
    QCOMPARE(main()->mainListEditor()->undoStack()->count(), 0);

    // This run's journal holds the list; the old one is gone.
    QVERIFY(!QFile::exists(left));
    QCOMPARE(readJournal(m_startUp->recoveryJournal()->path()).entries.toStrings(), entries);

    // An undo of a change after it still leaves it unsaved: no step of the history is its file.
    main()->appendToMainList({ u"http://d.example/"_s });
    main()->mainListEditor()->undoStack()->undo();
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListSaved, false);

    // Save List writes its file, without asking where.
    child<QPushButton>("btnSave")->click();
    QVERIFY(Dialogs::takeFileRequests().isEmpty());
    QCOMPARE(contentOf(listBase + u".txt"_s),
        QByteArray("http://a.example/\r\nhttp://b.example/Grüße\r\nhttp://c.example/\r\n"));
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListSaved, true);
}

void TestRecoveryStartUp::noKeepsACopyAndStartsEmpty()
{
    const QString left = leave(LeftJournal({ u"http://kept.example/"_s }).bytes());
    Dialogs::setNextAnswer(Dialogs::AnswerNo);
    m_startUp = start();
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);
    QVERIFY(main()->mainListEntries().isEmpty());
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListSaved, true);
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListFileKnown, false);

    // The journal is kept beside the others, whole, and no longer offered.
    QVERIFY(!QFile::exists(left));
    const QStringList copies = m_startUp->recoveryFolder()->discardedCopies();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(
        readJournal(copies.at(0)).entries.toStrings(), QStringList { u"http://kept.example/"_s });
    m_startUp.reset();
    m_startUp = start();
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
}

void TestRecoveryStartUp::realQuestionBox_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("Yes") << QMessageBox::Yes;
    QTest::newRow("No") << QMessageBox::No;
}

void TestRecoveryStartUp::realQuestionBox()
{
    QFETCH(QMessageBox::StandardButton, answer);
    leave(LeftJournal({ u"http://a/"_s, u"http://b/"_s }).bytes());

    QString title;
    QString text;
    bool yesIsDefault = false;
    bool mainWindowShown = true;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        text = box->text();
        yesIsDefault
            = static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::Yes);
        // Asked before the main window can be used.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == u"frmTavrin"_s)
                mainWindowShown = window->isVisible();
        }
        box->button(answer)->click();
    });
    m_startUp = start();
    QCOMPARE(title, u"Web Tavrin"_s);
    QCOMPARE(text,
        u"Web Tavrin did not end normally. Restore the main list it held (2 entries, not saved)?"_s);
    QVERIFY(yesIsDefault);
    QVERIFY(!mainWindowShown);
    QVERIFY(main()->isVisible());
    const QStringList expected = answer == QMessageBox::Yes
        ? QStringList { u"http://a/"_s, u"http://b/"_s }
        : QStringList {};
    QCOMPARE(main()->mainListEntries(), expected);
}

void TestRecoveryStartUp::damagedTailRestoresWhatCameBefore()
{
    // A power cut in the middle of the last append.
    leave(LeftJournal({ u"http://a/"_s })
              .append({ u"http://b/"_s })
              .append({ u"http://c/"_s })
              .torn(3)
              .bytes());
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    m_startUp = start();
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.at(0).prompt.contains(u"(2 entries, not saved)"_s));
    QCOMPARE(shown.at(1).title, u"Web Tavrin"_s);
    QVERIFY2(
        shown.at(1).prompt.contains(u"before its last 1 change"_s), qPrintable(shown.at(1).prompt));
    QCOMPARE(main()->mainListEntries(), QStringList({ u"http://a/"_s, u"http://b/"_s }));
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListSaved, false);
}

void TestRecoveryStartUp::unreadableJournalIsToldAndKept()
{
    QByteArray garbage = LeftJournal({ u"http://a/"_s }).append({ u"http://b/"_s }).bytes();
    garbage[3] = '!';
    leave(garbage);
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    m_startUp = start();
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).buttons, Dialogs::Buttons::Ok);
    QVERIFY2(shown.at(0).prompt.contains(u"2 changes to the main list could not be restored"_s),
        qPrintable(shown.at(0).prompt));
    QVERIFY(main()->mainListEntries().isEmpty());
    QCOMPARE(m_startUp->recoveryFolder()->discardedCopies().size(), 1);
}

void TestRecoveryStartUp::secondProgramLeavesTheRunningOnesJournal()
{
    // The first program runs with an unsaved list.
    m_startUp = start();
    main()->appendToMainList({ u"http://first.example/"_s });
    m_startUp->recoveryJournal()->flush();

    // A second one starting meanwhile asks nothing and keeps a journal of its own.
    {
        const std::unique_ptr<StartUp> second = start();
        QVERIFY(Dialogs::takeShownMessages().isEmpty());
        QVERIFY(second->mainWindow()->mainListEntries().isEmpty());
        QVERIFY(second->recoveryJournal()->path() != m_startUp->recoveryJournal()->path());
        second->mainWindow()->appendToMainList({ u"http://second.example/"_s });
        second->recoveryJournal()->flush();
    }

    // The first one ends abnormally: the next program offers its list.
    m_startUp->abandonRecovery();
    m_startUp.reset();
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    m_startUp = start();
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);
    QCOMPARE(main()->mainListEntries(), QStringList { u"http://first.example/"_s });
}

void TestRecoveryStartUp::saveAndExitClearTheJournal()
{
    m_startUp = start();
    const QString journal = m_startUp->recoveryJournal()->path();
    main()->appendToMainList({ u"http://a/"_s, u"http://b/"_s });
    m_startUp->recoveryJournal()->flush();
    QCOMPARE(readJournal(journal).entries.size(), 2);

    // Save List As: the list is its file's, nothing to restore.
    Dialogs::setNextFileName(m_files.filePath(u"saved.txt"_s));
    main()->findChild<QAction *>(u"mnuFileSaveListAs"_s)->trigger();
    m_startUp->recoveryJournal()->flush();
    QCOMPARE(QFileInfo(journal).size(), JournalFormat::FileHeaderSize);

    // A change after it: the whole list again, with the file it belongs to.
    main()->appendToMainList({ u"http://c/"_s });
    m_startUp->recoveryJournal()->flush();
    const JournalFormat::Content content = readJournal(journal);
    QCOMPARE(content.entries.size(), 3);
    QCOMPARE(content.listBasePath, m_files.filePath(u"saved"_s));

    // Exit, confirmed: the run ends normally, and its journal and lock go.
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    main()->findChild<QAction *>(u"mnuFileExit"_s)->trigger();
    QTRY_VERIFY(!m_startUp->mainWindow());
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(QDir(recoveryFolder()).entryList(QDir::Files), QStringList());
}

void TestRecoveryStartUp::dataFolderThatCannotBeWritten()
{
    // A plain file where the data folder should be: no user, root neither, can make the folder.
    QVERIFY(writeFile(m_data->filePath(u"Web Tavrin"_s), "not a folder"));
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    m_startUp = start();
    QVERIFY(!m_startUp->recoveryJournal());
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, u"Web Tavrin"_s);
    QVERIFY2(shown.at(0).prompt.startsWith(u"Recovery is off: "_s), qPrintable(shown.at(0).prompt));
    QVERIFY2(shown.at(0).prompt.contains(QDir::toNativeSeparators(recoveryFolder())),
        qPrintable(shown.at(0).prompt));
    QCOMPARE(child<QLabel>("lblStatus")->text(), u"Recovery off"_s);

    // The program works on, and says it once.
    main()->appendToMainList({ u"http://a/"_s });
    QCOMPARE(main()->mainListEntries(), QStringList { u"http://a/"_s });
    QTest::qWait(300);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
}

void TestRecoveryStartUp::fullDiskSaysSoOnceAndGoesOn()
{
#ifndef Q_OS_LINUX
    QSKIP("The small disk is a Linux tmpfs");
#else
    const QByteArray point = QFile::encodeName(m_data->path());
    if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=128k") != 0)
        QSKIP("Cannot mount a small tmpfs here (needs the right to mount)");
    const Mounted mounted(point);
    // The program ends before its disk goes.
    const auto ending = qScopeGuard([this] { m_startUp.reset(); });

    m_startUp = start();
    QVERIFY(m_startUp->recoveryJournal());
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
    QStringList many;
    for (int i = 0; i < 10000; ++i)
        many.append(u"http://www.example.com/a/rather/long/address/%1"_s.arg(i));
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    main()->appendToMainList(many);
    QList<Dialogs::ShownMessage> shown;
    QVERIFY(QTest::qWaitFor(
        [&] {
            shown += Dialogs::takeShownMessages();
            return !shown.isEmpty();
        },
        10000));
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.at(0).prompt.startsWith(u"Recovery is off: "_s), qPrintable(shown.at(0).prompt));
    QCOMPARE(child<QLabel>("lblStatus")->text(), u"Recovery off"_s);
    QVERIFY2(child<QLabel>("lblStatus")->toolTip().contains(qt_error_string(ENOSPC)),
        qPrintable(child<QLabel>("lblStatus")->toolTip()));

    // The list has all of it and takes more; nothing more is said.
    main()->appendToMainList({ u"http://after.example/"_s });
    QCOMPARE(main()->mainListCount(), 10001);
    QTest::qWait(300);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
#endif
}

TAVRIN_BROWSER_TEST_MAIN(TestRecoveryStartUp)
#include "tst_recoverystartup.moc"
