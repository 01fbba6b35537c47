// Open List, Save List and Save List As against real files, with the dialogs answered through the
// dialog seam, and once through the real Qt dialogs.

#include "Dialogs.h"
#include "ListFileHost.h"
#include "ListFileOperations.h"
#include "ListFileStatus.h"
#include "TestSupport.h"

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
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// Drives ListFileOperations' Open List, Save List and Save List As against files in a fresh
// temporary folder for each test. A FakeHost stands in for the main window, and the Dialogs seam
// supplies queued file names and answers while it records every file request and message shown.
// Each test presets host fields and ListFileStatus flags, queues answers and calls one operation.
// It then checks the host, the status, the bytes on disk and what Dialogs recorded. realDialogs
// instead answers the real QFileDialog and QMessageBox through polling timers, and
// Q_DECLARE_METATYPE lets ListFile::Step serve as a data column.
Q_DECLARE_METATYPE(ListFile::Step)

namespace
{

// Each override only reads or writes a public field, so a test can preset the list, link text and
// last folder, and afterwards check what the operations set.
class FakeHost : public ListFileHost
{
public:
    QStringList entries;
    QString linkFile;
    QString countCaption;
    bool buttonsShown = false;
    QString lastFolder;
    // Parent handed to the dialogs through dialogParent; nothing here shows it, and it lives
    // exactly as long as the host.
    QWidget window;

    QStringList mainListEntries() const override { return entries; }
    void setMainListEntries(const QStringList &newEntries) override { entries = newEntries; }
    QString linkFileText() const override { return linkFile; }
    void setLinkFileText(const QString &text) override { linkFile = text; }
    void setCountCaption(const QString &caption) override { countCaption = caption; }
    void showListButtons() override { buttonsShown = true; }
    QString lastListFolder() const override { return lastFolder; }
    void rememberListFolder(const QString &folder) override { lastFolder = folder; }
    QWidget *dialogParent() override { return &window; }
};

// Link text the host is expected to show when no list file is in use after a refused, failed or
// cancelled operation.
const QString Prompt = u"Please Select A Txt Filename"_s;
// A file's bytes before a save, so a check can tell whether the save replaced them.
const QByteArray OldContent = "http://old.example.com/\r\n";
const QStringList Entries { u"http://a.example.com/"_s, u"http://b\u00fccher.example/\u4e2d"_s };
// What a save of Entries must put on disk and what Open List must read back as Entries: UTF-8,
// with every line ended by CR LF, the last one too. The c after the ü is written as \x63 because a
// following hex digit would otherwise be read into the \xbc escape.
const QByteArray EntriesBytes
    = "http://a.example.com/\r\nhttp://b\xc3\xbc\x63her.example/\xe4\xb8\xad\r\n";

// Answers the real file dialog with `objectName` once it shows: types `name` and presses Enter.
// The folder the dialog showed first goes to `startFolder`.
void typeIntoFileDialog(
    const QString &objectName, const QString &name, QString *startFolder = nullptr)
{
    auto *timer = new QTimer;
    // Polling is needed because the dialog is modal: the operation that shows it does not return
    // until it is answered, so the answer has to come from the event loop the dialog runs.
    timer->setInterval(20);
    // The lambda runs in the timer's context, so it stops being called once the timer is deleted.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, objectName, name, startFolder] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            // The object name tells the open dialog from the save dialog; one that is not visible
            // yet is tried again on the next tick.
            if (!dialog || dialog->objectName() != objectName || !dialog->isVisible())
                continue;
            // deleteLater only takes effect once control returns to the event loop, so the
            // captures stay valid to the end of this call; stop keeps a later tick from answering
            // another dialog.
            timer->deleteLater();
            timer->stop();
            // Read before typing, while the dialog still shows the folder it opened in.
            if (startFolder)
                *startFolder = dialog->directory().absolutePath();
            // The dialog's file name field, looked up by object name; if it is absent, QVERIFY
            // leaves the lambda and the running test fails.
            auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            QVERIFY(edit);
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
    });
    timer->start();
}

// Answers the next real message box with `button`, keeping its text in `shownText`; with
// QMessageBox::NoButton, presses Enter, which answers with the default button, kept in
// `defaultButton`.
void clickInMessageBox(QMessageBox::StandardButton button, QString *shownText,
    QMessageBox::StandardButton *defaultButton = nullptr)
{
    // Same polling scheme as typeIntoFileDialog, since the message box blocks the operation that
    // shows it.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, shownText, defaultButton] {
        // activeModalWidget finds the box without an object name; anything else modal, or a box
        // not shown yet, waits for the next tick.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->deleteLater();
        timer->stop();
        *shownText = box->text();
        // Read before answering, since the box closes once a button is chosen.
        if (defaultButton)
            *defaultButton = box->standardButton(box->defaultButton());
        // NoButton means no click: Return triggers whatever the default button is, which is how a
        // caller learns which button that is.
        if (button == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
    timer->start();
}

} // namespace

// Each private slot is a test that QTest runs with init before and cleanup after it; a slot ending
// in _data supplies the rows for the slot of the same name.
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
    void notTextAsksFirst_data();
    void notTextAsksFirst();

    void saveListAddsTxt_data();
    void saveListAddsTxt();
    void saveEmptyList();
    void saveListWithKnownFileAsksNothing();
    void saveListAsReplaceQuestion_data();
    void saveListAsReplaceQuestion();
    void cancelledSaveWritesNothing();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void dialogsStartFolder_data();
    void dialogsStartFolder();
    void dialogsRememberTheirFolder();

    void windowsStayOpenDuringFileWork();
    void roundTripKeepsNonAsciiText();
    void opensWindows1252List();
    void realDialogs();

private:
    // Path inside this test's own temporary folder; the file need not exist.
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // Fails the test if any operation showed a message through the seam.
    void checkNoMessages() { QCOMPARE(Dialogs::takeShownMessages().size(), 0); }

    // The user's folders: the documents folder that the dialogs fall back on lies in here.
    QTemporaryDir m_home;
    // Documents folder that initTestCase creates inside m_home and points the XDG settings at; it
    // is the dialogs' fallback start folder.
    QString m_documents;
    // Held by pointer so init can replace it, giving every test an empty folder of its own.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reassigned in init; the operations read and change it, and the tests set and check its flags
    // directly.
    ListFileStatus m_status;
    std::unique_ptr<FakeHost> m_host;
    // Declared after m_host and reset before it in cleanup, so it never outlives the host it was
    // handed.
    std::unique_ptr<ListFileOperations> m_ops;
};

void TestListFileOperations::initTestCase()
{
    // The message titles checked below are expected to equal this display name.
    QApplication::setApplicationDisplayName(u"Web Tavrin"_s);
    // The documents folder as the desktop names it, in a folder of the test's own.
    QVERIFY(m_home.isValid());
    m_documents = m_home.filePath(u"My Documents"_s);
    QVERIFY(QDir().mkpath(m_documents));
    QVERIFY(QDir().mkpath(m_home.filePath(u"config"_s)));
    // XDG_DOCUMENTS_DIR in user-dirs.dirs names the documents folder for QStandardPaths on XDG
    // desktops; pointing XDG_CONFIG_HOME at this config folder makes it read this file instead of
    // the user's.
    QVERIFY(writeFile(m_home.filePath(u"config/user-dirs.dirs"_s),
        "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(m_documents) + "\"\n"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
    // Proves the redirection took hold before any test relies on the documents folder.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), m_documents);
}

void TestListFileOperations::init()
{
    // Every real dialog shown by the offscreen platform says this; anything else is a fault.
    QTest::failOnWarning(
        QRegularExpression(u"^(?!This plugin does not support propagateSizeHints\\(\\)$)"_s));
    // cleanup returns at its QVERIFY2 before its own reset when an answer is left over, so without
    // this the next test would inherit that answer.
    Dialogs::reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Back to a default status, so no flag carries over from the previous test.
    m_status = ListFileStatus();
    m_host = std::make_unique<FakeHost>();
    // Built last, from the status and host made just above.
    m_ops = std::make_unique<ListFileOperations>(m_status, *m_host);
}

void TestListFileOperations::cleanup()
{
    // An unused answer means a dialog the test expected was never shown.
    QVERIFY2(!Dialogs::hasPendingAnswers(), "an answer was queued that no dialog took");
    Dialogs::reset();
    // Destroyed before the host and the folder it works on.
    m_ops.reset();
    m_host.reset();
    m_dir.reset();
}

void TestListFileOperations::openListFillsList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    // Outer spaces are trimmed, an empty line stays as an empty entry, and a last line without a
    // line end still counts.
    QTest::newRow("three lines") << QByteArray("http://a/\r\n\r\n  http://b/  ")
                                 << QStringList { u"http://a/"_s, QString(), u"http://b/"_s };
    // A final line end adds no empty entry.
    QTest::newRow("final line end")
        << QByteArray("http://a/\r\n") << QStringList { u"http://a/"_s };
    // An empty file gives an empty list and a caption of 0.
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QStringList many;
    // 40000 lines go past the 32767 a signed 16-bit count can hold, so every entry beyond that
    // point must survive.
    for (int i = 0; i < 40000; ++i)
        many.append(u"http://example.com/%1"_s.arg(i));
    // Lines end in LF alone here, so LF must split lines as CR LF does.
    QTest::newRow("more lines than 16 bits count") << (many.join(u'\n') + u'\n').toUtf8() << many;
}

void TestListFileOperations::openListFillsList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    const QString path = file(u"list.txt"_s);
    QVERIFY(writeFile(path, bytes));
    // A previous entry shows that an open replaces the list instead of appending to it.
    m_host->entries = { u"previous"_s };

    Dialogs::setNextFileName(path);
    m_ops->OpenList();

    QCOMPARE(m_host->entries, entries);
    // The caption is the entry count as text: three lines give "3".
    QCOMPARE(m_host->countCaption, QString::number(entries.size()));
    QCOMPARE(m_host->linkFile, path);
    QVERIFY(m_host->buttonsShown);
    QVERIFY(m_status.ListFileKnown);
    // The base path is the chosen path without its .txt: list.txt gives list.
    QCOMPARE(m_status.ListBasePath, file(u"list"_s));
    QVERIFY(m_status.ListSaved);
    checkNoMessages();

    // The seam recorded what the dialog was asked for: title, filter, initial name and folder.
    const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].title, u"What File Has An Existing List Of URLs?"_s);
    QCOMPARE(requests[0].filter, u"*.txt"_s);
    QCOMPARE(requests[0].initialName, u"*.txt"_s);
    // Nothing chosen before: the user's documents, never the program's folder.
    QCOMPARE(requests[0].initialDir, m_documents);
    // The folder of the chosen file becomes the remembered last folder.
    QCOMPARE(m_host->lastFolder, m_dir->path());
}

void TestListFileOperations::openListRefusesQuietly_data()
{
    QTest::addColumn<QString>("chosen");
    // Only a lowercase .txt ending is accepted; LIST.TXT is refused like a name without one,
    // although the file exists.
    QTest::newRow("capital .TXT") << u"LIST.TXT"_s;
    QTest::newRow("no extension") << u"list"_s;
    // An empty name is how the seam reports a cancelled dialog.
    QTest::newRow("dialog cancelled") << QString();
}

void TestListFileOperations::openListRefusesQuietly()
{
    QFETCH(QString, chosen);
    const QString path = chosen.isEmpty() ? QString() : file(chosen);
    // The named files really exist, so a refusal can only come from the name.
    if (!path.isEmpty())
        QVERIFY(writeFile(path, "http://in.file/\r\n"));
    m_host->entries = { u"kept"_s };
    m_host->countCaption = u"1"_s;
    // A list file in use beforehand: refusal forgets it (ListFileKnown false) but leaves its base
    // path as it was.
    m_status.ListFileKnown = true;
    m_status.ListBasePath = u"/earlier/list"_s;

    Dialogs::setNextFileName(path);
    m_ops->OpenList();

    QCOMPARE(m_host->entries, QStringList { u"kept"_s });
    QCOMPARE(m_host->countCaption, u"1"_s);
    QCOMPARE(m_host->linkFile, Prompt);
    QVERIFY(!m_host->buttonsShown);
    QVERIFY(!m_status.ListFileKnown);
    QCOMPARE(m_status.ListBasePath, u"/earlier/list"_s);
    QVERIFY(m_status.ListSaved);
    checkNoMessages();
}

void TestListFileOperations::openListFailureKeepsList_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("missing file") << false;
    // A folder named list.txt exists but cannot be read as a file, and must fail the same way a
    // missing file does.
    QTest::newRow("a folder named .txt") << true;
}

void TestListFileOperations::openListFailureKeepsList()
{
    QFETCH(bool, folder);
    const QString path = file(u"list.txt"_s);
    if (folder)
        QVERIFY(QDir().mkdir(path));
    m_host->entries = { u"kept"_s };
    m_status.ListFileKnown = true;
    m_status.ListSaved = true;

    Dialogs::setNextFileName(path);
    // Answers the error message's single OK button.
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    m_ops->OpenList();

    QCOMPARE(m_host->entries, QStringList { u"kept"_s });
    QCOMPARE(m_host->linkFile, Prompt);
    QVERIFY(!m_status.ListFileKnown);
    QVERIFY(!m_host->buttonsShown);
    const QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    QCOMPARE(messages.size(), 1);
    // The error text names the path that could not be read.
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
    m_status.ListSaved = false;
    m_status.ListFileKnown = true;

    // No to the unsaved-list question stops before any file dialog, which is why no file name is
    // queued for this call.
    Dialogs::setNextAnswer(Dialogs::AnswerNo);
    m_ops->OpenList();
    QVERIFY(Dialogs::takeFileRequests().isEmpty());
    QCOMPARE(m_host->entries, QStringList { u"unsaved"_s });
    QCOMPARE(m_host->linkFile, u"/earlier/list.txt"_s);
    QVERIFY(m_status.ListFileKnown);
    QVERIFY(!m_status.ListSaved);

    // Yes goes on to the file dialog, and the list read from the file replaces the unsaved one.
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    Dialogs::setNextFileName(path);
    m_ops->OpenList();
    QCOMPARE(m_host->entries, Entries);
    QVERIFY(m_status.ListSaved);

    const QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    // The question comes both times because the list is still unsaved when the second open starts.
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
    m_status.ListFileKnown = true;
    m_status.ListBasePath = file(u"list"_s);
    m_host->entries = Entries;

    // Cancelling the open dialog forgets the list file, yet the entries stay.
    Dialogs::setNextFileName(QString());
    m_ops->OpenList();
    QVERIFY(!m_status.ListFileKnown);
    QCOMPARE(m_host->entries, Entries);

    // The next Save List asks for a name again.
    Dialogs::takeFileRequests();
    // This save is cancelled too, so nothing may be written at the forgotten list.txt.
    Dialogs::setNextFileName(QString());
    m_ops->SaveList();
    // One request proves SaveList asked for a name instead of writing to the old base path.
    QCOMPARE(Dialogs::takeFileRequests().size(), 1);
    QVERIFY(!QFile::exists(file(u"list.txt"_s)));
}

void TestListFileOperations::notTextAsksFirst_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<int>("answer");
    // What the list holds afterwards, when it is not kept.
    QTest::addColumn<QStringList>("opened");

    // Every one of these four lines holds a control character, unlike the not-asked row where
    // three of four lines do.
    const QByteArray fourControlLines = "a\x01\nb\x02\nc\x1b\nd\x7f\n";
    // The explicit length of 23 keeps the embedded NUL, where a plain C string would end.
    QTest::newRow("NUL byte") << QByteArray("http://a/\r\nhttp://b/\0\r\n", 23) << true
                              << Dialogs::AnswerNo << QStringList();
    // The length of 14 likewise keeps the zero bytes of the UTF-16 text.
    QTest::newRow("UTF-16 with its byte order mark") << QByteArray("\xff\xfeh\0t\0t\0p\0\r\0\n\0",
        14) << true << Dialogs::AnswerNo << QStringList();
    QTest::newRow("four lines with control characters")
        << fourControlLines << true << Dialogs::AnswerNo << QStringList();
    QTest::newRow("four lines with control characters, opened anyway")
        << fourControlLines << true << Dialogs::AnswerYes
        << QStringList { u"a\x01"_s, u"b\x02"_s, u"c\x1b"_s, u"d\x7f"_s };
    // Bytes that, as the row name says, have no character in Windows-1252, so the file cannot be
    // read in that encoding either.
    QTest::newRow("bytes Windows-1252 leaves unassigned, on four lines")
        << QByteArray("a\x81\r\nb\x8d\r\nc\x8f\r\nd\x90\x9d\r\n") << true << Dialogs::AnswerNo
        << QStringList();
    QTest::newRow("C1 control characters in UTF-8, on four lines")
        << QByteArray("a\xc2\x80\nb\xc2\x85\nc\xc2\x9f\nd\xc2\x90\n") << true << Dialogs::AnswerNo
        << QStringList();
    // Not asked:
    QTest::newRow("three lines with control characters")
        << QByteArray("a\x01\nb\x02\nhttp://c/\nd\x1f\n") << false << 0
        << QStringList { u"a\x01"_s, u"b\x02"_s, u"http://c/"_s, u"d\x1f"_s };
    // Tabs count as text: they neither trigger the question nor get trimmed, unlike the outer
    // spaces in openListFillsList.
    QTest::newRow("tabs") << QByteArray("http://a/\tone\nhttp://b/\ttwo\nc\t\nd\t\ne\t\n") << false
                          << 0
                          << QStringList { u"http://a/\tone"_s, u"http://b/\ttwo"_s, u"c"_s + u'\t',
                                 u"d"_s + u'\t', u"e"_s + u'\t' };
    // Bytes that are not valid UTF-8 are read as Windows-1252 without any question.
    QTest::newRow("Windows-1252 text")
        << QByteArray("caf\xe9\n\x80uro\n\x93q\x94\nna\xefve\n") << false << 0
        << QStringList { u"caf\u00e9"_s, u"\u20acuro"_s, u"\u201cq\u201d"_s, u"na\u00efve"_s };
    // Valid UTF-8 opens without a question.
    QTest::newRow("UTF-8 text") << EntriesBytes << false << 0 << Entries;
}

void TestListFileOperations::notTextAsksFirst()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asks);
    QFETCH(int, answer);
    QFETCH(QStringList, opened);
    // The question must name the file by its name alone, not its full path.
    const QString path = file(u"picture.txt"_s);
    QVERIFY(writeFile(path, bytes));
    m_host->entries = { u"kept"_s };
    m_host->countCaption = u"1"_s;
    m_status.ListFileKnown = true;
    m_status.ListBasePath = file(u"earlier"_s);

    // An answer is queued only when a question is expected, since cleanup fails on an unused one.
    if (asks)
        Dialogs::setNextAnswer(answer);
    Dialogs::setNextFileName(path);
    m_ops->OpenList();

    const QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    QCOMPARE(messages.size(), asks ? 1 : 0);
    if (asks) {
        // The file's name as the user chose it; Enter answers No.
        QCOMPARE(messages[0].prompt,
            u"picture.txt does not look like a list of addresses. Open it anyway?"_s);
        QCOMPARE(messages[0].buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(messages[0].defaultButton, Dialogs::DefaultButton::No);
        QCOMPARE(messages[0].title, u"Web Tavrin"_s);
    }
    if (asks && answer == Dialogs::AnswerNo) {
        // As a cancelled Open List: the list as it was, no list file.
        QCOMPARE(m_host->entries, QStringList { u"kept"_s });
        QCOMPARE(m_host->countCaption, u"1"_s);
        QCOMPARE(m_host->linkFile, Prompt);
        QVERIFY(!m_status.ListFileKnown);
        QCOMPARE(m_status.ListBasePath, file(u"earlier"_s));
        QVERIFY(!m_host->buttonsShown);
    } else {
        QCOMPARE(m_host->entries, opened);
        QCOMPARE(m_host->countCaption, QString::number(opened.size()));
        QCOMPARE(m_host->linkFile, path);
        QVERIFY(m_status.ListFileKnown);
        // Opening anyway makes the chosen file the list file, as any successful open does.
        QCOMPARE(m_status.ListBasePath, file(u"picture"_s));
    }
}

void TestListFileOperations::saveListAddsTxt_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << u"name"_s << u"name.txt"_s;
    // The extension check is case-sensitive here too: .TXT is not .txt, so .txt is appended.
    QTest::newRow("capital .TXT gets .txt added") << u"name.TXT"_s << u"name.TXT.txt"_s;
    QTest::newRow(".txt") << u"name.txt"_s << u"name.txt"_s;
}

void TestListFileOperations::saveListAddsTxt()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    m_host->entries = Entries;
    m_status.ListSaved = false;

    Dialogs::setNextFileName(file(chosen));
    m_ops->SaveList();

    const QString path = file(written);
    QCOMPARE(contentOf(path), EntriesBytes);
    QCOMPARE(m_host->linkFile, path);
    QVERIFY(m_status.ListFileKnown);
    // chopped(4) drops the .txt: name.TXT.txt gives name.TXT.
    QCOMPARE(m_status.ListBasePath, path.chopped(4));
    QVERIFY(m_status.ListSaved);
    // Only the final file is left in the folder, with nothing written beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { written });
    checkNoMessages();

    const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].title, u"Where To Save the File?"_s);
    QCOMPARE(requests[0].filter, u"*.txt"_s);
    QCOMPARE(requests[0].initialName, u"*.txt"_s);
    QCOMPARE(requests[0].initialDir, m_documents);
    QCOMPARE(m_host->lastFolder, m_dir->path());
}

void TestListFileOperations::saveEmptyList()
{
    m_status.ListSaved = false;
    Dialogs::setNextFileName(file(u"empty.txt"_s));
    m_ops->SaveList();
    // An empty list writes an empty file, not a lone line end.
    QCOMPARE(contentOf(file(u"empty.txt"_s)), QByteArray(""));
    QVERIFY(m_status.ListSaved);
}

void TestListFileOperations::saveListWithKnownFileAsksNothing()
{
    const QString path = file(u"list.txt"_s);
    QVERIFY(writeFile(path, OldContent));
    m_status.ListFileKnown = true;
    m_status.ListBasePath = file(u"list"_s);
    m_status.ListSaved = false;
    // A save to the known file leaves the link text untouched.
    m_host->linkFile = u"as shown before"_s;
    m_host->entries = Entries;

    // No file name is queued: with a list file known, SaveList writes straight to the base path
    // plus .txt.
    m_ops->SaveList();

    QCOMPARE(contentOf(path), EntriesBytes);
    QVERIFY(Dialogs::takeFileRequests().isEmpty());
    checkNoMessages();
    QCOMPARE(m_host->linkFile, u"as shown before"_s);
    QVERIFY(m_status.ListSaved);
    QVERIFY(m_status.ListFileKnown);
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
    m_status.ListFileKnown = true;
    // A different list file was in use, so the question concerns list.txt, not the file in use.
    m_status.ListBasePath = file(u"other"_s);
    m_status.ListSaved = false;
    m_host->entries = Entries;

    Dialogs::setNextFileName(path);
    Dialogs::setNextAnswer(answer);
    m_ops->SaveListAs();

    const QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    QCOMPARE(messages.size(), 1);
    // The question breaks the line with CR LF before the path.
    QCOMPARE(messages[0].prompt, u"Do you want to replace the existing \r\n"_s + path + u"?"_s);
    QCOMPARE(messages[0].buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(messages[0].icon, Dialogs::Icon::Exclamation);
    QCOMPARE(messages[0].title, u"Web Tavrin"_s);
    // The link text shows the chosen path whichever answer is given.
    QCOMPARE(m_host->linkFile, path);

    if (answer == Dialogs::AnswerNo) {
        QCOMPARE(contentOf(path), OldContent);
        QVERIFY(!m_status.ListFileKnown); // the list file known before is forgotten
        QCOMPARE(m_status.ListBasePath, file(u"other"_s));
        QVERIFY(!m_status.ListSaved);
    } else {
        QCOMPARE(contentOf(path), EntriesBytes);
        QVERIFY(m_status.ListFileKnown);
        QCOMPARE(m_status.ListBasePath, file(u"list"_s));
        QVERIFY(m_status.ListSaved);
    }
}

void TestListFileOperations::cancelledSaveWritesNothing()
{
    m_status.ListSaved = false;
    m_host->entries = Entries;
    m_host->linkFile = u"as shown before"_s;
    Dialogs::setNextFileName(QString());
    m_ops->SaveListAs();
    // A cancelled Save List As still drops the old list file, so the link text returns to the
    // prompt.
    QCOMPARE(m_host->linkFile, Prompt);
    QVERIFY(!m_status.ListFileKnown);
    QVERIFY(!m_status.ListSaved);
    // Nothing at all is written into the folder.
    QVERIFY(QDir(m_dir->path()).isEmpty());
    checkNoMessages();
}

void TestListFileOperations::failedSaveKeepsOldFile_data()
{
    // Relies on the metatype declared at the top of the file.
    QTest::addColumn<ListFile::Step>("step");
    QTest::addColumn<bool>("throughDialog");
    QTest::addColumn<QString>("heading");
    // Each row fails one step of the save; a failure to open the output has its own heading, and
    // the later steps share "Write error".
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
    m_status.ListSaved = false;
    // Through the dialog the file already exists, so the replace question gets Yes before the
    // failure hits.
    if (throughDialog) {
        Dialogs::setNextFileName(path);
        Dialogs::setNextAnswer(Dialogs::AnswerYes);
    } else {
        m_status.ListFileKnown = true;
        m_status.ListBasePath = file(u"list"_s);
    }
    // The OK for the error message, queued after the Yes that the replace question takes first.
    Dialogs::setNextAnswer(Dialogs::AnswerOk);

    // The failure stays set for this save and is set back to None further down.
    m_ops->listFile().setInjectedFailure(step);
    m_ops->SaveList();

    QCOMPARE(contentOf(path), OldContent);
    // Whichever step failed, only list.txt remains, with its old bytes.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { u"list.txt"_s });
    QVERIFY(!m_status.ListSaved);
    // A failed save forgets the list file but keeps the base path it was saving to.
    QVERIFY(!m_status.ListFileKnown);
    QCOMPARE(m_status.ListBasePath, file(u"list"_s));
    QCOMPARE(m_host->linkFile, Prompt);

    QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    if (throughDialog)
        messages.removeFirst(); // the replace question
    QCOMPARE(messages.size(), 1);
    // The heading comes first, then CR LF, then details that include the path.
    QVERIFY2(messages[0].prompt.startsWith(heading + u"\r\n"_s), qPrintable(messages[0].prompt));
    QVERIFY2(messages[0].prompt.contains(path), qPrintable(messages[0].prompt));
    QCOMPARE(messages[0].buttons, Dialogs::Buttons::Ok);
    QCOMPARE(messages[0].icon, Dialogs::Icon::None);
    QCOMPARE(messages[0].title, u"Web Tavrin"_s);

    // Once the disk works again, the same Save List goes through.
    m_ops->listFile().setInjectedFailure(ListFile::Step::None);
    // ListFileKnown is false after the failure, so this SaveList asks for a name and then the
    // replace question.
    Dialogs::setNextFileName(path);
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    m_ops->SaveList();
    QCOMPARE(contentOf(path), EntriesBytes);
    QVERIFY(m_status.ListSaved);
}

void TestListFileOperations::dialogsStartFolder_data()
{
    QTest::addColumn<bool>("listFileInUse");
    QTest::addColumn<bool>("listFolderGone");
    QTest::addColumn<bool>("lastFolderKnown");
    QTest::addColumn<bool>("lastFolderGone");
    QTest::addColumn<bool>("documentsGone");
    QTest::addColumn<QString>("startsIn");

    // Preference order: the list file's folder when one is in use, then the last folder, then
    // documents, then home; each later row takes one away so the next one applies.
    QTest::newRow("the list file's folder") << true << false << true << false << false << u"list"_s;
    QTest::newRow("the list file's folder gone: the last folder")
        << true << true << true << false << false << u"last"_s;
    QTest::newRow("no list file: the last folder")
        << false << false << true << false << false << u"last"_s;
    QTest::newRow("the last folder gone: the documents")
        << false << false << true << true << false << u"documents"_s;
    QTest::newRow("nothing known: the documents")
        << false << false << false << false << false << u"documents"_s;
    QTest::newRow("no documents folder: the home folder")
        << false << false << false << false << true << u"home"_s;
}

void TestListFileOperations::dialogsStartFolder()
{
    QFETCH(bool, listFileInUse);
    QFETCH(bool, listFolderGone);
    QFETCH(bool, lastFolderKnown);
    QFETCH(bool, lastFolderGone);
    QFETCH(bool, documentsGone);
    QFETCH(QString, startsIn);

    const QString listFolder = file(u"lists"_s);
    const QString lastFolder = file(u"last"_s);
    QVERIFY(QDir().mkpath(listFolder));
    QVERIFY(QDir().mkpath(lastFolder));
    // The base path is set even when no list file is in use, so those rows prove it is then
    // ignored.
    m_status.ListFileKnown = listFileInUse;
    m_status.ListBasePath = listFolder + u"/list"_s;
    if (lastFolderKnown)
        m_host->lastFolder = lastFolder;
    if (listFolderGone)
        QVERIFY(QDir(listFolder).removeRecursively());
    if (lastFolderGone)
        QVERIFY(QDir(lastFolder).removeRecursively());
    const QString documents = m_documents;
    if (documentsGone)
        QVERIFY(QDir(documents).removeRecursively());
    // Recreates the documents folder even when a check fails, as later tests need it as the
    // fallback.
    const auto restoreDocuments = qScopeGuard([&] { QDir().mkpath(documents); });

    const QHash<QString, QString> folders { { u"list"_s, listFolder }, { u"last"_s, lastFolder },
        { u"documents"_s, documents }, { u"home"_s, QDir::homePath() } };
    QCOMPARE(m_ops->startFolder(), folders.value(startsIn));

    // The three dialogs start there, Save List As too although it leaves the list file; a
    // cancelled dialog changes nothing of it.
    const bool known = m_status.ListFileKnown;
    // Dialog 0 is Open List, 1 is Save List As, 2 is Save List; each one is cancelled.
    for (int dialog = 0; dialog < 3; ++dialog) {
        // Save List with a list file in use shows no dialog.
        if (dialog == 2 && known)
            break;
        // Each cancelled dialog clears ListFileKnown, so it is set back to give every dialog the
        // same starting state.
        m_status.ListFileKnown = known;
        Dialogs::setNextFileName(QString());
        if (dialog == 0)
            m_ops->OpenList();
        else if (dialog == 1)
            m_ops->SaveListAs();
        else
            m_ops->SaveList();
    }
    const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
    // Two requests when the loop stopped before Save List.
    QCOMPARE(requests.size(), known ? 2 : 3);
    for (const Dialogs::FileRequest &request : requests)
        QCOMPARE(request.initialDir, folders.value(startsIn));
    // Cancelled dialogs leave the last folder as it was, empty when none was set.
    QCOMPARE(m_host->lastFolder, lastFolderKnown ? lastFolder : QString());
}

void TestListFileOperations::dialogsRememberTheirFolder()
{
    const QString first = file(u"first"_s);
    const QString second = file(u"second"_s);
    QVERIFY(QDir().mkpath(first));
    QVERIFY(QDir().mkpath(second));
    m_host->entries = Entries;

    // A list refused by its name still leaves its folder as the last one.
    Dialogs::setNextFileName(first + u"/list.TXT"_s);
    m_ops->OpenList();
    QVERIFY(!m_status.ListFileKnown);
    QCOMPARE(m_ops->startFolder(), first);

    // A save elsewhere: the list file's folder, and the last folder, are that one.
    Dialogs::setNextFileName(second + u"/saved"_s);
    // saved gets .txt appended, making second/saved.txt the list file.
    m_ops->SaveListAs();
    QVERIFY(m_status.ListFileKnown);
    QCOMPARE(m_host->lastFolder, second);
    QCOMPARE(m_ops->startFolder(), second);
    // The Save List As dialog itself started in first, the folder remembered from the refused
    // open.
    QCOMPARE(Dialogs::takeFileRequests().constLast().initialDir, first);
}

void TestListFileOperations::windowsStayOpenDuringFileWork()
{
    // WA_DeleteOnClose makes the QPointer go null once the window really closes, which the checks
    // below rely on.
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
    QVERIFY(m_status.ListSaved);
    QVERIFY(guard);
    QVERIFY(guard->isVisible());

    // Afterwards it closes as usual.
    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
    // QTRY_VERIFY keeps the event loop running until the second close is delivered and the window
    // is deleted.
    QTRY_VERIFY(!guard);
}

void TestListFileOperations::roundTripKeepsNonAsciiText()
{
    // Non-ASCII text, including a character written with \U beyond 16 bits, and an entry with
    // outer spaces.
    const QStringList entries { u"http://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/"_s,
        u"http://example.com/\u00e9\u00e8 \u201cq\u201d \U0001F600"_s, u"  http://trimmed/  "_s };
    m_host->entries = entries;
    // The file name itself is non-ASCII too.
    const QString path = file(u"li\u00dfte \u4e2d.txt"_s);
    Dialogs::setNextFileName(path);
    m_ops->SaveListAs();
    QVERIFY(m_status.ListSaved);

    m_host->entries.clear();
    Dialogs::setNextFileName(path);
    m_ops->OpenList();
    // Only the trimming of outer spaces changes the entries on the way back.
    QCOMPARE(m_host->entries, (QStringList { entries[0], entries[1], u"http://trimmed/"_s }));
    QCOMPARE(m_host->countCaption, u"3"_s);
    checkNoMessages();
}

void TestListFileOperations::opensWindows1252List()
{
    // TEST_DATA_DIR is a string literal macro joined to the file name at compile time.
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
    m_status.ListSaved = false;

    // Save under a new name, typed without its extension. The dialog starts in the documents.
    QString startFolder;
    // The answer is set up before the call, because SaveListAs blocks inside the dialog and the
    // timer answers it from there.
    typeIntoFileDialog(u"saveFileDialog"_s, file(u"real"_s), &startFolder);
    m_ops->SaveListAs();
    // Nothing was chosen before, so the dialog starts in the documents folder.
    QCOMPARE(startFolder, m_documents);
    const QString path = file(u"real.txt"_s);
    QCOMPARE(m_host->linkFile, path);
    QCOMPARE(contentOf(path), EntriesBytes);
    QVERIFY(m_status.ListSaved);

    // Save under the same name again: the real replace question, answered Yes.
    m_host->entries.append(u"http://third/"_s);
    QString question;
    // Both timers poll on their own: the file dialog is answered first, then the message box once
    // it becomes the active modal widget.
    typeIntoFileDialog(u"saveFileDialog"_s, path);
    clickInMessageBox(QMessageBox::Yes, &question);
    m_ops->SaveListAs();
    QCOMPARE(question, u"Do you want to replace the existing \r\n"_s + path + u"?"_s);
    // Appending "\r\n" to the QByteArray gives the new last line its CR LF.
    QCOMPARE(contentOf(path), EntriesBytes + "http://third/\r\n");

    // Open it again; the dialog starts beside it.
    m_host->entries.clear();
    typeIntoFileDialog(u"openFileDialog"_s, path, &startFolder);
    m_ops->OpenList();
    // After a save, the open dialog starts in the list file's folder.
    QCOMPARE(startFolder, m_dir->path());
    QCOMPARE(m_host->entries, Entries + QStringList { u"http://third/"_s });
    QCOMPARE(m_host->countCaption, u"3"_s);

    // A file that is no list: the real question, whose default button No keeps the list.
    const QString binary = file(u"binary.txt"_s);
    // The explicit length of 16 keeps the embedded zero bytes.
    QVERIFY(writeFile(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    typeIntoFileDialog(u"openFileDialog"_s, binary);
    // With NoButton the box is answered by Return, so its default button decides, and that button
    // must be No.
    clickInMessageBox(QMessageBox::NoButton, &question, &defaultButton);
    m_ops->OpenList();
    QCOMPARE(question, u"binary.txt does not look like a list of addresses. Open it anyway?"_s);
    QCOMPARE(defaultButton, QMessageBox::No);
    QCOMPARE(m_host->entries, Entries + QStringList { u"http://third/"_s });
    // As with No in notTextAsksFirst, the refusal leaves no list file in use.
    QVERIFY(!m_status.ListFileKnown);
}

// QTEST_MAIN creates the QApplication that the widgets and dialogs need, then runs every test
// slot.
QTEST_MAIN(TestListFileOperations)
#include "tst_listfileoperations.moc"
