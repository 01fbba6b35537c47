// The whole program as a user runs it: the real windows under an X server (Xvfb), the real
// browser on pages served on loopback, the real message boxes, file dialog and help viewer, driven
// by keys and clicks only. The test reads what the windows show and the list file on disk; it
// never calls the program's own operations.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "HelpViewer.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmFind.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

constexpr int WaitMs = 30000;

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aUsersSession();

private:
    template <typename T> T *child(QWidget *window, const char *name)
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    void click(QWidget *widget);
    void clickRow(QListView *list, int row, Qt::KeyboardModifiers modifiers = {});
    void browseTo(const QUrl &address);
    void menuKeys(Qt::Key menu, Qt::Key item);
    // Runs `answer` on the next modal box or dialog of the type, once it is up.
    template <typename Box> void whenShown(std::function<void(Box *)> answer);
    bool waitHarvested();

    LoopbackServer m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<StartUp> m_startUp;
    frmTavrin *m_main = nullptr;
};

void TestEndToEnd::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("runs under an X server: make test starts it with xvfb-run");
    QVERIFY(m_dir.isValid());
    for (const auto &[path, file] : { std::pair { u"/google/search"_s, u"google-results.htm"_s },
             std::pair { u"/links.htm"_s, u"all-links.htm"_s } }) {
        QFile page(QStringLiteral(TEST_DATA_DIR "/") + file);
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        m_server.addPage(path, page.readAll());
    }
    QVERIFY(m_server.start());
}

void TestEndToEnd::click(QWidget *widget)
{
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
    QTest::mouseClick(widget, Qt::LeftButton);
}

void TestEndToEnd::clickRow(QListView *list, int row, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
}

void TestEndToEnd::browseTo(const QUrl &address)
{
    auto *box = child<QLineEdit>(m_main, "txtAddress");
    QSignalSpy complete(m_main->browser(), &WebBrowser::downloadComplete);
    click(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, address.toString());
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && m_main->browser()->location() == address
            && !m_main->browser()->isLoading(),
        WaitMs);
}

void TestEndToEnd::menuKeys(Qt::Key menu, Qt::Key item)
{
    m_main->activateWindow();
    QTRY_VERIFY(m_main->isActiveWindow());
    QTest::keyClick(m_main, menu, Qt::AltModifier);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QTest::keyClick(QApplication::activePopupWidget(), item);
}

template <typename Box> void TestEndToEnd::whenShown(std::function<void(Box *)> answer)
{
    auto *poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [poll, answer] {
        auto *box = qobject_cast<Box *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(box);
    });
    poll->start();
}

bool TestEndToEnd::waitHarvested()
{
    return QTest::qWaitFor(
        [this] {
            frmLinks *links = m_startUp->linksWindow();
            return links->isVisible() && m_startUp->linksWindow()->LinksHarvested()
                && !links->isHarvesting() && child<QLabel>(links, "lblWait")->isHidden();
        },
        WaitMs);
}

void TestEndToEnd::aUsersSession()
{
    QElapsedTimer session;
    session.start();
    Dialogs::reset();

    // Start.
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QSignalSpy ended(m_startUp.get(), &StartUp::ended);
    QVERIFY(m_startUp->Main());
    m_main = m_startUp->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(m_main, "lblStatus")->text(), u"Complete"_s, WaitMs);

    // A search engine's results: Google, View Links, remove one link, Append All.
    browseTo(m_server.url(u"/google/search?q=sourdough+starter"_s));
    click(child<QRadioButton>(m_main, "optGoogle"));
    click(child<QPushButton>(m_main, "btnLinks"));
    frmLinks *links = m_startUp->linksWindow();
    QVERIFY(waitHarvested());
    auto *listLinks = child<QListView>(links, "listLinks");
    QCOMPARE(listLinks->model()->rowCount(), 4);
    clickRow(listLinks, 2); // the search engine's own cache page
    click(child<QPushButton>(links, "btnRemove"));
    QCOMPARE(child<QLabel>(links, "lblCount")->text(), u"3 links"_s);
    click(child<QPushButton>(links, "btnAppend"));
    QTRY_VERIFY(links->isHidden());
    QCOMPARE(child<QLabel>(m_main, "lblCount")->text(), u"3"_s);

    // Save List As, through the real file dialog, into the temporary folder.
    const QString listPath = m_dir.filePath(u"my links.txt"_s);
    whenShown<QFileDialog>([this, listPath](QFileDialog *dialog) {
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(name);
        QTRY_VERIFY(name->hasFocus());
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, listPath);
        // The name box's completion list shows what the folder holds: Escape closes the list
        // only, Enter then saves.
        if (name->completer() && name->completer()->popup()->isVisible())
            QTest::keyClick(name->completer()->popup(), Qt::Key_Escape);
        QTest::keyClick(name, Qt::Key_Return);
    });
    menuKeys(Qt::Key_F, Qt::Key_A);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listPath), WaitMs);
    QTRY_COMPARE(
        child<QLineEdit>(m_main, "txtLinkFile")->text(), QDir::toNativeSeparators(listPath));

    // Another page: All Links, two links chosen with Ctrl, Append Only Selected.
    browseTo(m_server.url(u"/links.htm"_s));
    click(child<QRadioButton>(m_main, "optNone"));
    click(child<QPushButton>(m_main, "btnLinks"));
    QVERIFY(waitHarvested());
    QCOMPARE(listLinks->model()->rowCount(), 6);
    clickRow(listLinks, 1);
    clickRow(listLinks, 4, Qt::ControlModifier);
    click(child<QPushButton>(links, "bntAppendSelected"));
    QCOMPARE(child<QLabel>(m_main, "lblCount")->text(), u"5"_s);
    click(child<QPushButton>(links, "OKButton")); // Close
    QTRY_VERIFY(links->isHidden());

    // Find a text in the main list: the Find window, the text typed, Enter.
    click(child<QPushButton>(m_main, "btnFind"));
    frmFind *find = m_startUp->findUrlWindow();
    QTRY_VERIFY(find->isActiveWindow());
    auto *search = child<QLineEdit>(find, "txtSearch");
    QTRY_VERIFY(search->hasFocus());
    QTest::keyClicks(search, u"shouting"_s);
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(child<QListView>(m_main, "lstURL")->currentIndex().row(), 4);
    QCOMPARE(child<QLineEdit>(m_main, "txtAddress")->text(), u"HTTP://SHOUTING.EXAMPLE/Page"_s);
    click(child<QPushButton>(find, "CancelButton"));

    // F1 on the main list opens the help at its topic.
    m_main->activateWindow();
    QTRY_VERIFY(m_main->isActiveWindow());
    auto *mainList = child<QListView>(m_main, "lstURL");
    clickRow(mainList, 0);
    QTest::keyClick(mainList, Qt::Key_F1);
    QTRY_VERIFY(m_startUp->helpViewer() && m_startUp->helpViewer()->isVisible());
    QVERIFY(m_startUp->helpViewer()->currentTopic().isValid());

    // Exit with an unsaved list: the question, answered No.
    QString question;
    whenShown<QMessageBox>([&question](QMessageBox *box) {
        question = box->text();
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    menuKeys(Qt::Key_F, Qt::Key_E);
    QTRY_COMPARE(question, u"List not saved. Exit anyways?"_s);
    QVERIFY(m_main->isVisible());
    QCOMPARE(ended.count(), 0);

    // Save List: the file is known, nothing is asked. Then Exit ends without a question.
    menuKeys(Qt::Key_F, Qt::Key_S);
    menuKeys(Qt::Key_F, Qt::Key_E);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, WaitMs);
    QTRY_VERIFY(!m_startUp->mainWindow());

    QFile saved(listPath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(),
        QByteArray("http://www.breadbakers.example/starter.html\r\n"
                   "https://flour.example/guides/sourdough\r\n"
                   "http://www.breadbakers.example/starter.html\r\n"
                   "https://secure.example/path/page.html\r\n"
                   "HTTP://SHOUTING.EXAMPLE/Page\r\n"));
    // No temporary is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { u"my links.txt"_s });
    qInfo("the session took %lld ms", qlonglong(session.elapsed()));
    m_startUp.reset();
}

TAVRIN_BROWSER_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
