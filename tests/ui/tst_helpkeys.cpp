/*
 * Starts the whole program in each test, puts the focus on a named control in one of its windows,
 * presses F1 or triggers a Help menu action, and checks which page the help viewer then shows.
 * init builds a fresh StartUp from the build folder and waits for its main window. cleanup
 * destroys it and requires every answer queued with Dialogs to have been used, so each test starts
 * with no help viewer. windowNamed opens whichever window a data row names, and pageOf asks the
 * viewer for the page of a topic number, so the rows compare pages without spelling out their
 * URLs.
 */
#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "HelpViewer.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmFind.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAction>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

using namespace Qt::StringLiterals;

// F1 and the Help menu through the real program: which page of the help each one opens.
class TestHelpKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void f1OpensTopicOfFocusedControl_data();
    void f1OpensTopicOfFocusedControl();
    void menuOpensIndexAndContents();
    void missingHelpFileIsNamed();

private:
    // The page the viewer shows for the topic (0: the contents), asked of the viewer itself.
    QUrl pageOf(int topic);
    QWidget *windowNamed(const QString &name);

    // Pages that never answer, for a harvest of the main list that is still running.
    LoopbackServer m_server;
    // Owned here: made in init, destroyed in cleanup, and replaced within missingHelpFileIsNamed.
    std::unique_ptr<StartUp> m_startUp;
};

// Runs once. It fails early when the help file is missing from the build folder, starts the server
// whose silent page holds a harvest open, and loads a blank page once with a 30-second limit
// before any test.
void TestHelpKeys::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(TAVRIN_BIN_DIR "/tavrin.qch")), "the help file is built");
    m_server.addSilentPath(u"/silent.html"_s);
    QVERIFY(m_server.start());
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(QUrl(u"about:blank"_s), 30000), WebBrowser::LoadResult::Loaded);
}

void TestHelpKeys::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    // The build folder is where initTestCase found the help file; missingHelpFileIsNamed passes a
    // folder of its own instead.
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(m_startUp->Main());
    // Activation and key clicks in the tests need the main window on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_startUp->mainWindow()));
}

void TestHelpKeys::cleanup()
{
    m_startUp.reset();
    // An answer still queued means a message box that a test expected never appeared.
    QVERIFY(!Dialogs::hasPendingAnswers());
}

QUrl TestHelpKeys::pageOf(int topic)
{
    HelpViewer *viewer = m_startUp->helpViewer();
    if (topic == 0)
        viewer->showContents();
    else if (!viewer->showTopic(topic))
        return {};
    // Read after showTopic or showContents, so calling pageOf moves the viewer to that page. A
    // topic the viewer refuses gives an empty URL, which never equals the valid page that F1
    // opened.
    const QUrl page = viewer->currentTopic();
    return page;
}

QWidget *TestHelpKeys::windowNamed(const QString &name)
{
    if (name == u"frmTavrin")
        return m_startUp->mainWindow();
    if (name == u"frmLinks") {
        m_startUp->showLinks();
        const auto harvested = [this] {
            return !m_startUp->linksWindow()->isHarvesting()
                && m_startUp->linksWindow()->LinksHarvested();
        };
        // Waits up to 30 seconds for the harvest to end with links; a timeout returns null, which
        // fails the QVERIFY in the test.
        if (!QTest::qWaitFor(harvested, 30000))
            return nullptr;
        return m_startUp->linksWindow();
    }
    if (name == u"dlgHarvestProgress") {
        // Harvest Main List's progress, while its page loads.
        frmTavrin *main = m_startUp->mainWindow();
        // A main list of only the silent page keeps the harvest running, so its progress dialog,
        // found by object name, stays up for the F1 key.
        main->setMainListEntries({ m_server.url(u"/silent.html"_s).toString() });
        main->findChild<QAction *>(u"mnuHarvestMainList"_s)->trigger();
        return main->findChild<QProgressDialog *>(name);
    }
    if (name == u"frmFindURL") {
        m_startUp->showFindUrl();
        return m_startUp->findUrlWindow();
    }
    // Any other name, such as frmFindLink, gets the Find Link window.
    m_startUp->showFindLink();
    return m_startUp->findLinkWindow();
}

void TestHelpKeys::f1OpensTopicOfFocusedControl_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("topic"); // 0: the contents

    QTest::newRow("an engine option") << u"frmTavrin"_s << u"optGoogle"_s << 25;
    QTest::newRow("the address box") << u"frmTavrin"_s << u"txtAddress"_s << 85;
    QTest::newRow("All Links") << u"frmTavrin"_s << u"optNone"_s << 100;
    QTest::newRow("Search Results") << u"frmTavrin"_s << u"optResults"_s << 105;
    QTest::newRow("the main list") << u"frmTavrin"_s << u"lstURL"_s << 30;
    QTest::newRow("a toolbar button has none") << u"frmTavrin"_s << u"btnBack"_s << 0;
    QTest::newRow("the Find window's box") << u"frmFindURL"_s << u"txtSearch"_s << 40;
    QTest::newRow("the Find window's button") << u"frmFindURL"_s << u"FindNext"_s << 40;
    QTest::newRow("the Find Link window has none") << u"frmFindLink"_s << u"OKButton"_s << 0;
    QTest::newRow("a View Links button") << u"frmLinks"_s << u"btnRemove"_s << 45;
    QTest::newRow("the harvested list") << u"frmLinks"_s << u"listLinks"_s << 45;
    QTest::newRow("the filter box") << u"frmLinks"_s << u"txtFilter"_s << 45;
    QTest::newRow("Save Links As") << u"frmLinks"_s << u"btnSaveLinks"_s << 45;
    QTest::newRow("Harvest Main List's progress")
        << u"dlgHarvestProgress"_s << u"btnCancelHarvest"_s << 115;
}

void TestHelpKeys::f1OpensTopicOfFocusedControl()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, topic);

    QWidget *shown = windowNamed(window);
    QVERIFY(shown);
    // Activation and focus arrive through the window system, so QTRY waits for them rather than
    // assuming them.
    shown->activateWindow();
    QTRY_VERIFY(shown->isActiveWindow());
    auto *focused = shown->findChild<QWidget *>(control);
    QVERIFY(focused);
    focused->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focused->hasFocus());

    QTest::keyClick(focused, Qt::Key_F1);
    HelpViewer *viewer = m_startUp->helpViewer();
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->isVisible());
    // Taken before pageOf runs, since pageOf itself moves the viewer to the expected page.
    const QUrl opened = viewer->currentTopic();
    QVERIFY(opened.isValid());
    QCOMPARE(opened, pageOf(topic));
    // Each numbered topic has a page of its own, not the contents.
    QVERIFY(topic == 0 || pageOf(topic) != pageOf(0));

    // A second F1 reuses the window.
    shown->activateWindow();
    QTRY_VERIFY(shown->isActiveWindow());
    focused->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused, Qt::Key_F1);
    // The same pointer after a second F1 means no second viewer was made.
    QCOMPARE(m_startUp->helpViewer(), viewer);
    // With the help file present, no message box may appear.
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
}

void TestHelpKeys::menuOpensIndexAndContents()
{
    frmTavrin *main = m_startUp->mainWindow();
    main->findChild<QAction *>(u"mnuHelpContents"_s)->trigger();
    HelpViewer *viewer = m_startUp->helpViewer();
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(viewer->currentTopic(), pageOf(0));
    // A window of its own: the main window stays usable.
    QVERIFY(!viewer->isModal());
    QVERIFY(!viewer->parentWidget());

    main->findChild<QAction *>(u"mnuHelpIndex"_s)->trigger();
    auto *tabs = viewer->findChild<QTabWidget *>();
    QVERIFY(tabs);
    // The '&' marks a keyboard shortcut in the tab text, so it is removed before comparing:
    // "&Index" becomes "Index".
    QCOMPARE(tabs->tabText(tabs->currentIndex()).remove(u'&'), u"Index"_s);
    QCOMPARE(m_startUp->helpViewer(), viewer);
}

void TestHelpKeys::missingHelpFileIsNamed()
{
    // A program folder with the instructions pages and no help file.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QDir pages(QStringLiteral(TAVRIN_BIN_DIR "/tavrinhelp"));
    QVERIFY(QDir(folder.path()).mkdir(u"tavrinhelp"_s));
    for (const QString &name : pages.entryList(QDir::Files))
        QVERIFY(QFile::copy(pages.filePath(name), folder.filePath(u"tavrinhelp/"_s + name)));
    // The program made by init is destroyed before the one over the temporary folder is made.
    m_startUp.reset();
    m_startUp = std::make_unique<StartUp>(folder.path());
    QVERIFY(m_startUp->Main());

    // One answer for each of the two message boxes expected: the menu's and the F1 key's.
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    m_startUp->mainWindow()->findChild<QAction *>(u"mnuHelpContents"_s)->trigger();
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    auto *address = m_startUp->mainWindow()->findChild<QWidget *>(u"txtAddress"_s);
    m_startUp->mainWindow()->activateWindow();
    QTRY_VERIFY(m_startUp->mainWindow()->isActiveWindow());
    address->setFocus();
    QTest::keyClick(address, Qt::Key_F1);

    const auto shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 2);
    // The path may appear with native separators or with forward slashes; either passes.
    for (const auto &message : shown)
        QVERIFY2(message.prompt.contains(QDir::toNativeSeparators(folder.filePath(u"tavrin.qch"_s)))
                || message.prompt.contains(folder.filePath(u"tavrin.qch"_s)),
            qPrintable(message.prompt));
    QVERIFY(!m_startUp->helpViewer());
    // Destroyed here, before the temporary folder is removed at the end of the scope.
    m_startUp.reset();
}

TAVRIN_BROWSER_TEST_MAIN(TestHelpKeys)
#include "tst_helpkeys.moc"
