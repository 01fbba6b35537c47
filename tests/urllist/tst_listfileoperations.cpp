// Open List, Save List and Save List As against real files, with the dialogs answered through the
// dialog seam, and once through the real Qt dialogs.

#include "Dialogs.h"
#include "ListFileHost.h"
#include "ListFileOperations.h"
#include "SharedState.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// Registers ListFile::Step with the meta-type system so that failedSaveKeepsOldFile_data can use
// it as a QTest data column and QFETCH can read it back.
Q_DECLARE_METATYPE(ListFile::Step)

namespace
{

// Stands in for the main window: each setter only records its argument in a public field, and the
// tests read and preset those fields directly to see what ListFileOperations did to the list, the
// file label, the count caption and the buttons.
class FakeHost : public ListFileHost
{
public:
    QStringList entries;
    QString linkFile;
    QString countCaption;
    bool buttonsShown = false;
    // Never shown here; it only serves as the parent that dialogParent hands out for dialogs.
    QWidget window;

    QStringList mainListEntries() const override { return entries; }
    void setMainListEntries(const QStringList &newEntries) override { entries = newEntries; }
    QString linkFileText() const override { return linkFile; }
    void setLinkFileText(const QString &text) override { linkFile = text; }
    void setCountCaption(const QString &caption) override { countCaption = caption; }
    void showListButtons() override { buttonsShown = true; }
    QWidget *dialogParent() override { return &window; }
};

// Returns the marker "<missing>" when the file cannot be opened, so a check such as
// saveEmptyList's comparison with "" fails for a missing file instead of matching it.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Fails on an open error or on a short write; callers wrap it in QVERIFY so a setup failure stops
// the test before the operation runs.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// The text the tests expect in the link-file label after an open or save is refused, cancelled or
// fails.
const QString Prompt = u"Please Select A Txt Filename"_s;
const QByteArray OldContent = "http://old.example.com/\r\n";
const QStringList Entries { u"http://a.example.com/"_s, u"http://b\u00fccher.example/\u4e2d"_s };
// The exact bytes a save of Entries must produce: each entry UTF-8 encoded and followed by CRLF,
// including the last one.
const QByteArray EntriesBytes
    = "http://a.example.com/\r\nhttp://b\xc3\xbc\x63her.example/\xe4\xb8\xad\r\n";

// Answers the real file dialog with `objectName` once it shows: types `name` and presses Enter.
void typeIntoFileDialog(const QString &objectName, const QString &name)
{
    // The dialog is modal and the call that opens it blocks in its own event loop, so the answer
    // must be armed beforehand; the timer polls every 20 ms from inside that loop until the dialog
    // appears.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, objectName, name] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            // Skips other top-level widgets, file dialogs with another object name, and a matching
            // dialog that is not yet visible, so only the intended dialog is answered, once it can
            // take input.
            if (!dialog || dialog->objectName() != objectName || !dialog->isVisible())
                continue;
            // deleteLater plus stop makes the answer happen once: the timer cannot fire again
            // before it is deleted.
            timer->deleteLater();
            timer->stop();
            auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            // QVERIFY inside the lambda returns from the lambda and records the failure for the
            // running test.
            QVERIFY(edit);
            edit->setText(name);
            // Enter accepts the dialog with the typed name, just as a user would.
            QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
    });
    timer->start();
}

// Answers the next real message box with `button`, keeping its text in `shownText`.
void clickInMessageBox(QMessageBox::StandardButton button, QString *shownText)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, shownText] {
        // The message box runs modally, so it is found as the active modal widget; until it is
        // visible the tick does nothing and the next one tries again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->deleteLater();
        timer->stop();
        *shownText = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
    timer->start();
}

} // namespace

class TestListFileOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openListFillsList_data();
    void openListFillsList();
    void openListRefusesQuietly_data();
    void openListRefusesQuietly();
    void openListFailureKeepsList_data();
    void openListFailureKeepsList();
    void openListAsksAboutUnsavedList();
    void cancelledOpenForgetsFile();

    void saveListAddsTxt_data();
    void saveListAddsTxt();
    void saveEmptyList();
    void saveListWithKnownFileAsksNothing();
    void saveListAsReplaceQuestion_data();
    void saveListAsReplaceQuestion();
    void cancelledSaveWritesNothing();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();

    void windowsStayOpenDuringFileWork();
    void roundTripKeepsNonAsciiText();
    void opensWindows1252List();
    void realDialogs();

private:
    // Builds a path inside this test's temporary folder, e.g. file("list.txt") gives "<temp
    // dir>/list.txt".
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // takeShownMessages drains the recorded messages, so this both checks that none were shown and
    // leaves the record empty.
    void checkNoMessages() { QCOMPARE(Dialogs::takeShownMessages().size(), 0); }

    // Recreated in init and deleted in cleanup, so each test function and data row starts with an
    // empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    SharedState m_state;
    std::unique_ptr<FakeHost> m_host;
    // Built from m_state, *m_host and the temporary folder path; the file requests later report
    // that path as their initialDir.
    std::unique_ptr<ListFileOperations> m_ops;
};

void TestListFileOperations::initTestCase()
{
    // The message boxes are expected to carry this display name as their title.
    QApplication::setApplicationDisplayName(u"Web Tavrin"_s);
}

void TestListFileOperations::init()
{
    // Every real dialog shown by the offscreen platform says this; anything else is a fault.
    QTest::failOnWarning(
        QRegularExpression(u"^(?!This plugin does not support propagateSizeHints\\(\\)$)"_s));
    // Clears queued answers and recorded requests and messages left by the previous test.
    Dialogs::reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_state = SharedState();
    m_state.applyStartValues();
    m_host = std::make_unique<FakeHost>();
    m_ops = std::make_unique<ListFileOperations>(m_state, *m_host, m_dir->path());
}

void TestListFileOperations::cleanup()
{
    // An answer still queued means a dialog the test expected was never shown, so the test fails
    // even if its other checks passed.
    QVERIFY2(!Dialogs::hasPendingAnswers(), "an answer was queued that no dialog took");
    Dialogs::reset();
    // Reset in reverse order of creation, so m_ops, built from *m_host, goes before the host and
    // the folder.
    m_ops.reset();
    m_host.reset();
    m_dir.reset();
}

void TestListFileOperations::openListFillsList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    // A blank middle line stays as an empty entry and the spaces around the last entry are
    // trimmed; the last line needs no line end to count.
    QTest::newRow("three lines") << QByteArray("http://a/\r\n\r\n  http://b/  ")
                                 << QStringList { u"http://a/"_s, QString(), u"http://b/"_s };
    // A final line end does not add an empty entry.
    QTest::newRow("final line end")
        << QByteArray("http://a/\r\n") << QStringList { u"http://a/"_s };
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QStringList many;
    // 40000 is more than 32767, the largest signed 16-bit value, so a 16-bit line count would
    // overflow; the entries are joined with bare LF, which must be read as line ends too.
    for (int i = 0; i < 40000; ++i)
        many.append(u"http://example.com/%1"_s.arg(i));
    QTest::newRow("more lines than 16 bits count") << (many.join(u'\n') + u'\n').toUtf8() << many;
}

void TestListFileOperations::openListFillsList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    const QString path = file(u"list.txt"_s);
    QVERIFY(writeFile(path, bytes));
    // A stale entry that must be replaced, not appended to.
    m_host->entries = { u"previous"_s };

    Dialogs::setNextFileName(path);
    m_ops->OpenList();

    QCOMPARE(m_host->entries, entries);
    // The caption is the decimal entry count, e.g. "3" for the first row and "0" for the empty
    // file.
    QCOMPARE(m_host->countCaption, QString::number(entries.size()));
    QCOMPARE(m_host->linkFile, path);
    QVERIFY(m_host->buttonsShown);
    QVERIFY(m_state.ListFileKnown);
    // The base path is the chosen path without ".txt".
    QCOMPARE(m_state.ListBasePath, file(u"list"_s));
    QVERIFY(m_state.ListSaved);
    checkNoMessages();

    const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].title, u"What File Has An Existing List Of URLs?"_s);
    QCOMPARE(requests[0].filter, u"*.txt"_s);
    QCOMPARE(requests[0].initialName, u"*.txt"_s);
    QCOMPARE(requests[0].initialDir, m_dir->path());
}

void TestListFileOperations::openListRefusesQuietly_data()
{
    QTest::addColumn<QString>("chosen");
    // The extension check is case-sensitive, so "LIST.TXT" is refused like a name without
    // extension, and no message is shown for either.
    QTest::newRow("capital .TXT") << u"LIST.TXT"_s;
    QTest::newRow("no extension") << u"list"_s;
    QTest::newRow("dialog cancelled") << QString();
}

void TestListFileOperations::openListRefusesQuietly()
{
    QFETCH(QString, chosen);
    // An empty file name answers the file dialog as cancelled, so no file is written for that row.
    const QString path = chosen.isEmpty() ? QString() : file(chosen);
    if (!path.isEmpty())
        QVERIFY(writeFile(path, "http://in.file/\r\n"));
    m_host->entries = { u"kept"_s };
    m_host->countCaption = u"1"_s;
    m_state.ListFileKnown = true;
    m_state.ListBasePath = u"/earlier/list"_s;

    Dialogs::setNextFileName(path);
    m_ops->OpenList();

    QCOMPARE(m_host->entries, QStringList { u"kept"_s });
    QCOMPARE(m_host->countCaption, u"1"_s);
    // Even a refused open forgets the known file: the label falls back to Prompt and ListFileKnown
    // is cleared, while ListBasePath keeps its old value.
    QCOMPARE(m_host->linkFile, Prompt);
    QVERIFY(!m_host->buttonsShown);
    QVERIFY(!m_state.ListFileKnown);
    QCOMPARE(m_state.ListBasePath, u"/earlier/list"_s);
    QVERIFY(m_state.ListSaved);
    checkNoMessages();
}

void TestListFileOperations::openListFailureKeepsList_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("missing file") << false;
    QTest::newRow("a folder named .txt") << true;
}

void TestListFileOperations::openListFailureKeepsList()
{
    QFETCH(bool, folder);
    const QString path = file(u"list.txt"_s);
    // A folder named list.txt passes the name check but cannot be read as a file.
    if (folder)
        QVERIFY(QDir().mkdir(path));
    m_host->entries = { u"kept"_s };
    m_state.ListFileKnown = true;
    m_state.ListSaved = true;

    Dialogs::setNextFileName(path);
    // Consumed by the error message box that the failed read shows.
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    m_ops->OpenList();

    QCOMPARE(m_host->entries, QStringList { u"kept"_s });
    QCOMPARE(m_host->linkFile, Prompt);
    QVERIFY(!m_state.ListFileKnown);
    QVERIFY(!m_host->buttonsShown);
    const QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].prompt.contains(path), qPrintable(messages[0].prompt));
    QCOMPARE(messages[0].buttons, Dialogs::Buttons::Ok);
    QCOMPARE(messages[0].title, u"Web Tavrin"_s);
}

void TestListFileOperations::openListAsksAboutUnsavedList()
{
    const QString path = file(u"list.txt"_s);
    QVERIFY(writeFile(path, EntriesBytes));
    m_host->entries = { u"unsaved"_s };
    m_host->linkFile = u"/earlier/list.txt"_s;
    m_state.ListSaved = false;
    m_state.ListFileKnown = true;

    // No answers the unsaved-list question, so no file dialog is shown and both list and state
    // stay unchanged.
    Dialogs::setNextAnswer(Dialogs::AnswerNo);
    m_ops->OpenList();
    QVERIFY(Dialogs::takeFileRequests().isEmpty());
    QCOMPARE(m_host->entries, QStringList { u"unsaved"_s });
    QCOMPARE(m_host->linkFile, u"/earlier/list.txt"_s);
    QVERIFY(m_state.ListFileKnown);
    QVERIFY(!m_state.ListSaved);

    // Yes goes on to the file dialog and replaces the unsaved entries.
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    Dialogs::setNextFileName(path);
    m_ops->OpenList();
    QCOMPARE(m_host->entries, Entries);
    QVERIFY(m_state.ListSaved);

    const QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    // One question per OpenList call, both with the same wording and buttons.
    QCOMPARE(messages.size(), 2);
    for (const Dialogs::ShownMessage &message : messages) {
        QCOMPARE(message.prompt, u"List not saved. Open another list anyways?"_s);
        QCOMPARE(message.title, u"Unsaved Data"_s);
        QCOMPARE(message.buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(message.icon, Dialogs::Icon::None);
    }
}

void TestListFileOperations::cancelledOpenForgetsFile()
{
    m_state.ListFileKnown = true;
    m_state.ListBasePath = file(u"list"_s);
    m_host->entries = Entries;

    Dialogs::setNextFileName(QString());
    m_ops->OpenList();
    QVERIFY(!m_state.ListFileKnown);
    QCOMPARE(m_host->entries, Entries);

    // The next Save List asks for a name again.
    Dialogs::takeFileRequests();
    Dialogs::setNextFileName(QString());
    m_ops->SaveList();
    QCOMPARE(Dialogs::takeFileRequests().size(), 1);
    // The cancelled save writes no file under the forgotten name.
    QVERIFY(!QFile::exists(file(u"list.txt"_s)));
}

void TestListFileOperations::saveListAddsTxt_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << u"name"_s << u"name.txt"_s;
    // Because the check is case-sensitive, ".TXT" does not count and ".txt" is appended, giving
    // "name.TXT.txt".
    QTest::newRow("capital .TXT gets .txt added") << u"name.TXT"_s << u"name.TXT.txt"_s;
    QTest::newRow(".txt") << u"name.txt"_s << u"name.txt"_s;
}

void TestListFileOperations::saveListAddsTxt()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    m_host->entries = Entries;
    m_state.ListSaved = false;

    Dialogs::setNextFileName(file(chosen));
    m_ops->SaveList();

    const QString path = file(written);
    QCOMPARE(contentOf(path), EntriesBytes);
    QCOMPARE(m_host->linkFile, path);
    QVERIFY(m_state.ListFileKnown);
    // chopped(4) removes ".txt", e.g. "<temp dir>/name.txt" gives "<temp dir>/name".
    QCOMPARE(m_state.ListBasePath, path.chopped(4));
    QVERIFY(m_state.ListSaved);
    // Exactly one file in the folder: no temporary file is left beside the written one.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { written });
    checkNoMessages();

    const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].title, u"Where To Save the File?"_s);
    QCOMPARE(requests[0].filter, u"*.txt"_s);
    QCOMPARE(requests[0].initialName, u"*.txt"_s);
    QCOMPARE(requests[0].initialDir, m_dir->path());
}

void TestListFileOperations::saveEmptyList()
{
    m_state.ListSaved = false;
    Dialogs::setNextFileName(file(u"empty.txt"_s));
    m_ops->SaveList();
    // An empty list writes zero bytes, not a lone CRLF.
    QCOMPARE(contentOf(file(u"empty.txt"_s)), QByteArray(""));
    QVERIFY(m_state.ListSaved);
}

void TestListFileOperations::saveListWithKnownFileAsksNothing()
{
    const QString path = file(u"list.txt"_s);
    QVERIFY(writeFile(path, OldContent));
    m_state.ListFileKnown = true;
    m_state.ListBasePath = file(u"list"_s);
    m_state.ListSaved = false;
    m_host->linkFile = u"as shown before"_s;
    m_host->entries = Entries;

    // With a known file, SaveList writes to the base path plus ".txt" without a file dialog and
    // leaves the label as it was.
    m_ops->SaveList();

    QCOMPARE(contentOf(path), EntriesBytes);
    QVERIFY(Dialogs::takeFileRequests().isEmpty());
    checkNoMessages();
    QCOMPARE(m_host->linkFile, u"as shown before"_s);
    QVERIFY(m_state.ListSaved);
    QVERIFY(m_state.ListFileKnown);
}

void TestListFileOperations::saveListAsReplaceQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << Dialogs::AnswerNo;
    QTest::newRow("Yes") << Dialogs::AnswerYes;
}

void TestListFileOperations::saveListAsReplaceQuestion()
{
    QFETCH(int, answer);
    const QString path = file(u"list.txt"_s);
    QVERIFY(writeFile(path, OldContent));
    m_state.ListFileKnown = true;
    // A base path other than the chosen one, so a Yes visibly switches it to "<temp dir>/list".
    m_state.ListBasePath = file(u"other"_s);
    m_state.ListSaved = false;
    m_host->entries = Entries;

    Dialogs::setNextFileName(path);
    Dialogs::setNextAnswer(answer);
    m_ops->SaveListAs();

    const QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    QCOMPARE(messages.size(), 1);
    // The question text is "Do you want to replace the existing ", CRLF, the full path and "?".
    QCOMPARE(messages[0].prompt, u"Do you want to replace the existing \r\n"_s + path + u"?"_s);
    QCOMPARE(messages[0].buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(messages[0].icon, Dialogs::Icon::Exclamation);
    QCOMPARE(messages[0].title, u"Web Tavrin"_s);
    // The label shows the chosen path whatever the answer.
    QCOMPARE(m_host->linkFile, path);

    if (answer == Dialogs::AnswerNo) {
        QCOMPARE(contentOf(path), OldContent);
        QVERIFY(!m_state.ListFileKnown); // the list file known before is forgotten
        QCOMPARE(m_state.ListBasePath, file(u"other"_s));
        QVERIFY(!m_state.ListSaved);
    } else {
        QCOMPARE(contentOf(path), EntriesBytes);
        QVERIFY(m_state.ListFileKnown);
        QCOMPARE(m_state.ListBasePath, file(u"list"_s));
        QVERIFY(m_state.ListSaved);
    }
}

void TestListFileOperations::cancelledSaveWritesNothing()
{
    m_state.ListSaved = false;
    m_host->entries = Entries;
    m_host->linkFile = u"as shown before"_s;
    Dialogs::setNextFileName(QString());
    m_ops->SaveListAs();
    QCOMPARE(m_host->linkFile, Prompt);
    QVERIFY(!m_state.ListFileKnown);
    QVERIFY(!m_state.ListSaved);
    QVERIFY(QDir(m_dir->path()).isEmpty());
    checkNoMessages();
}

void TestListFileOperations::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<ListFile::Step>("step");
    QTest::addColumn<bool>("throughDialog");
    QTest::addColumn<QString>("heading");
    // Each row injects a failure at one step of writing the list file; throughDialog picks between
    // saving to a known file and choosing the name in the dialog, and heading is the first line
    // the error message must start with.
    QTest::newRow("create, known file")
        << ListFile::Step::Open << false << u"Error opening output file"_s;
    QTest::newRow("create, after the dialog")
        << ListFile::Step::Open << true << u"Error opening output file"_s;
    QTest::newRow("write") << ListFile::Step::Write << false << u"Write error"_s;
    QTest::newRow("flush") << ListFile::Step::Flush << true << u"Write error"_s;
    QTest::newRow("rename") << ListFile::Step::Rename << false << u"Write error"_s;
}

void TestListFileOperations::failedSaveKeepsOldFile()
{
    QFETCH(ListFile::Step, step);
    QFETCH(bool, throughDialog);
    QFETCH(QString, heading);
    const QString path = file(u"list.txt"_s);
    QVERIFY(writeFile(path, OldContent));
    m_host->entries = Entries;
    m_state.ListSaved = false;
    // list.txt already exists, so the dialog route also needs Yes for the replace question.
    if (throughDialog) {
        Dialogs::setNextFileName(path);
        Dialogs::setNextAnswer(Dialogs::AnswerYes);
    } else {
        m_state.ListFileKnown = true;
        m_state.ListBasePath = file(u"list"_s);
    }
    // Queued last because the error message comes after any replace question.
    Dialogs::setNextAnswer(Dialogs::AnswerOk);

    // Makes the list file fail at the chosen step of the next save.
    m_ops->listFile().setInjectedFailure(step);
    m_ops->SaveList();

    QCOMPARE(contentOf(path), OldContent);
    // The failure leaves no temporary or partial file beside the old one.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { u"list.txt"_s });
    QVERIFY(!m_state.ListSaved);
    // A failed save forgets the file but keeps the base path, here "<temp dir>/list".
    QVERIFY(!m_state.ListFileKnown);
    QCOMPARE(m_state.ListBasePath, file(u"list"_s));
    QCOMPARE(m_host->linkFile, Prompt);

    QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    if (throughDialog)
        messages.removeFirst(); // the replace question
    QCOMPARE(messages.size(), 1);
    // The prompt is the heading, CRLF, then details that include the path.
    QVERIFY2(messages[0].prompt.startsWith(heading + u"\r\n"_s), qPrintable(messages[0].prompt));
    QVERIFY2(messages[0].prompt.contains(path), qPrintable(messages[0].prompt));
    QCOMPARE(messages[0].buttons, Dialogs::Buttons::Ok);
    QCOMPARE(messages[0].icon, Dialogs::Icon::None);
    QCOMPARE(messages[0].title, u"Web Tavrin"_s);

    // Once the disk works again, the same Save List goes through.
    m_ops->listFile().setInjectedFailure(ListFile::Step::None);
    // ListFileKnown was cleared by the failure, so SaveList asks for a name again, and the replace
    // question comes up because the file still exists.
    Dialogs::setNextFileName(path);
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    m_ops->SaveList();
    QCOMPARE(contentOf(path), EntriesBytes);
    QVERIFY(m_state.ListSaved);
}

void TestListFileOperations::windowsStayOpenDuringFileWork()
{
    // With WA_DeleteOnClose an accepted close destroys the window, and the QPointer guard becomes
    // null when that happens.
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QPointer<QWidget> guard(window);

    // The window system asks to close the window while the save runs: refused.
    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
    m_host->entries = Entries;
    Dialogs::setNextFileName(file(u"list.txt"_s));
    m_ops->SaveList();
    QVERIFY(m_state.ListSaved);
    QVERIFY(guard);
    QVERIFY(guard->isVisible());

    // Afterwards it closes as usual.
    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
    // QTRY_VERIFY runs the event loop until the guard is null or its timeout expires.
    QTRY_VERIFY(!guard);
}

void TestListFileOperations::roundTripKeepsNonAsciiText()
{
    // Characters from several scripts, one outside the Basic Multilingual Plane, plus an entry
    // padded with spaces.
    const QStringList entries { u"http://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/"_s,
        u"http://example.com/\u00e9\u00e8 \u201cq\u201d \U0001F600"_s, u"  http://trimmed/  "_s };
    m_host->entries = entries;
    // The file name itself is not ASCII either, so the path must also survive the round trip.
    const QString path = file(u"li\u00dfte \u4e2d.txt"_s);
    Dialogs::setNextFileName(path);
    m_ops->SaveListAs();
    QVERIFY(m_state.ListSaved);

    m_host->entries.clear();
    Dialogs::setNextFileName(path);
    m_ops->OpenList();
    // The padded entry comes back trimmed; the others come back unchanged.
    QCOMPARE(m_host->entries, (QStringList { entries[0], entries[1], u"http://trimmed/"_s }));
    QCOMPARE(m_host->countCaption, u"3"_s);
    checkNoMessages();
}

void TestListFileOperations::opensWindows1252List()
{
    // TEST_DATA_DIR comes from the build; the shown checks require the stored bytes to decode to
    // these characters.
    Dialogs::setNextFileName(QStringLiteral(TEST_DATA_DIR "/cp1252.txt"));
    m_ops->OpenList();
    QCOMPARE(m_host->entries.size(), 3);
    QCOMPARE(m_host->entries[0], u"http://www.example.com/caf\u00e9"_s);
    QCOMPARE(m_host->entries[1], u"http://example.org/\u20acuro \u201cquoted\u201d"_s);
    QCOMPARE(m_host->entries[2], u"http://example.net/na\u00efve"_s);
}

void TestListFileOperations::realDialogs()
{
    m_host->entries = Entries;
    m_state.ListSaved = false;

    // Save under a new name, typed without its extension.
    typeIntoFileDialog(u"saveFileDialog"_s, file(u"real"_s));
    m_ops->SaveListAs();
    const QString path = file(u"real.txt"_s);
    QCOMPARE(m_host->linkFile, path);
    QCOMPARE(contentOf(path), EntriesBytes);
    QVERIFY(m_state.ListSaved);

    // Save under the same name again: the real replace question, answered Yes.
    m_host->entries.append(u"http://third/"_s);
    QString question;
    typeIntoFileDialog(u"saveFileDialog"_s, path);
    // Both helpers are armed before the call: the file dialog is answered first, then the replace
    // question.
    clickInMessageBox(QMessageBox::Yes, &question);
    m_ops->SaveListAs();
    QCOMPARE(question, u"Do you want to replace the existing \r\n"_s + path + u"?"_s);
    QCOMPARE(contentOf(path), EntriesBytes + "http://third/\r\n");

    // Open it again.
    m_host->entries.clear();
    typeIntoFileDialog(u"openFileDialog"_s, path);
    m_ops->OpenList();
    // Reopening gives back all three entries, including the one added after the first save.
    QCOMPARE(m_host->entries, Entries + QStringList { u"http://third/"_s });
    QCOMPARE(m_host->countCaption, u"3"_s);
}

QTEST_MAIN(TestListFileOperations)
#include "tst_listfileoperations.moc"
