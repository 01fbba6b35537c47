// The list file operations from the main window's own buttons and File menu.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "TestSupport.h"
#include "WebBrowser.h"
#include "frmTavrin.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

class TestMainWindowList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void saveAndOpenFromButtonsAndMenu();
    void dialogsStartFolderAcrossRestart();

private:
    template <typename T> T *control(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QStringList listEntries() const
    {
        QStringList entries;
        const QAbstractItemModel *model = control<QListView>("lstURL")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            entries.append(model->index(row, 0).data().toString());
        return entries;
    }

    QTemporaryDir m_folder;
    QString m_documents;
    QPointer<frmTavrin> m_window;
};

void TestMainWindowList::initTestCase()
{
    QVERIFY(m_folder.isValid());
    const QUrl instructions = writeInstructionsPage(m_folder.path());
    QVERIFY(!instructions.isEmpty());
    // The user's documents folder, in the test's own settings folder's care.
    m_documents = m_folder.filePath(u"Documents"_s);
    QVERIFY(QDir().mkpath(m_documents));
    QFile dirs(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u"user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(m_documents) + "\"\n");
    dirs.close();
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(instructions, 20000), WebBrowser::LoadResult::Loaded);
}

void TestMainWindowList::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    // No folder remembered from an earlier test.
    frmTavrin::programSettings()->remove(u"Files"_s);
    m_window = new frmTavrin(m_folder.path());
    m_window->show();
}

void TestMainWindowList::cleanup()
{
    delete m_window;
    QVERIFY(!Dialogs::hasPendingAnswers());
}

void TestMainWindowList::saveAndOpenFromButtonsAndMenu()
{
    // Links appended as the View Links window does; the Save button appears.
    m_window->appendToMainList({ u"http://a.example.com/"_s, u"http://b\u00fccher.example/"_s });
    m_window->listFileStatus().ListSaved = false;
    auto *btnSave = control<QPushButton>("btnSave");
    QVERIFY(btnSave->isVisible());

    // Save button: asks for a name, adds ".txt".
    const QString path = m_folder.filePath(u"list.txt"_s);
    Dialogs::setNextFileName(m_folder.filePath(u"list"_s));
    btnSave->click();
    QCOMPARE(contentOf(path),
        QByteArray("http://a.example.com/\r\nhttp://b\xc3\xbc"
                   "cher.example/\r\n"));
    QCOMPARE(control<QLineEdit>("txtLinkFile")->text(), path);
    QVERIFY(m_window->listFileStatus().ListSaved);

    // File > Open List of another file: the list, the count and the buttons follow the file.
    const QString other = m_folder.filePath(u"other.txt"_s);
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("http://one/\r\n\r\n  http://two/  ");
    }
    Dialogs::setNextFileName(other);
    control<QAction>("mnuFileOpenList")->trigger();
    QCOMPARE(listEntries(), (QStringList { u"http://one/"_s, QString(), u"http://two/"_s }));
    QCOMPARE(control<QLabel>("lblCount")->text(), u"3"_s);
    QCOMPARE(control<QLineEdit>("txtLinkFile")->text(), other);
    for (const char *name : { "btnFind", "btnSave", "lblFind", "lblSave" })
        QVERIFY2(control<QWidget>(name)->isVisible(), name);

    // File > Save List writes the opened file without a dialog.
    m_window->appendToMainList({ u"http://three/"_s });
    m_window->listFileStatus().ListSaved = false;
    control<QAction>("mnuFileSaveList")->trigger();
    QCOMPARE(contentOf(other), QByteArray("http://one/\r\n\r\nhttp://two/\r\nhttp://three/\r\n"));
    QVERIFY(Dialogs::takeFileRequests().size() == 2); // the two above, none for this save

    // The Open List button with unsaved changes asks first; No keeps everything.
    m_window->appendToMainList({ u"http://four/"_s });
    m_window->listFileStatus().ListSaved = false;
    Dialogs::setNextAnswer(Dialogs::AnswerNo);
    control<QPushButton>("btnStart")->click();
    QCOMPARE(listEntries().size(), 5);
    QVERIFY(Dialogs::takeFileRequests().isEmpty());

    // File > Save List As always asks; the existing file brings the replace question.
    Dialogs::setNextFileName(path);
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    control<QAction>("mnuFileSaveListAs")->trigger();
    QCOMPARE(contentOf(path),
        QByteArray("http://one/\r\n\r\nhttp://two/\r\nhttp://three/\r\nhttp://four/\r\n"));
    QVERIFY(m_window->listFileStatus().ListSaved);
    const QList<Dialogs::ShownMessage> messages = Dialogs::takeShownMessages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].title, u"Unsaved Data"_s);
    QCOMPARE(messages[1].prompt, u"Do you want to replace the existing \r\n"_s + path + u"?"_s);
}

void TestMainWindowList::dialogsStartFolderAcrossRestart()
{
    const auto startFolder = [this](const char *item) {
        Dialogs::setNextFileName(QString()); // cancelled
        control<QAction>(item)->trigger();
        const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
        return requests.size() == 1 ? requests.constFirst().initialDir : u"(no dialog)"_s;
    };

    // The first run: the documents folder, not the program's folder.
    QCOMPARE(startFolder("mnuFileOpenList"), m_documents);

    // A list opened from a folder of its own: the dialogs start beside it.
    const QString lists = m_folder.filePath(u"lists"_s);
    QVERIFY(QDir().mkpath(lists));
    QFile file(lists + u"/collected.txt"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("http://one/\r\n");
    file.close();
    Dialogs::setNextFileName(file.fileName());
    control<QAction>("mnuFileOpenList")->trigger();
    QCOMPARE(listEntries(), QStringList { u"http://one/"_s });
    QCOMPARE(Dialogs::takeFileRequests().size(), 1);
    QCOMPARE(startFolder("mnuFileSaveListAs"), lists);

    // The next run has no list file, and starts where the last one left off.
    delete m_window;
    m_window = new frmTavrin(m_folder.path());
    m_window->show();
    QCOMPARE(startFolder("mnuFileSaveList"), lists);
    QCOMPARE(startFolder("mnuFileOpenList"), lists);
}

TAVRIN_BROWSER_TEST_MAIN(TestMainWindowList)
#include "tst_mainwindowlist.moc"
