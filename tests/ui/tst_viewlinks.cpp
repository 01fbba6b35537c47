// View Links in the running program: the real browser shows local pages, the main window's View
// Links button harvests them, and the harvest goes on to the main list. Also what happens when
// the user closes the window, or leaves the program, while a large page is being scanned.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "MainWindowTestSupport.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmFind.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{

constexpr int LoadTimeoutMs = 30000;

// A page with n result links inside its body, large enough that its scan takes a while.
QByteArray largePage(int n)
{
    QByteArray html = "<!DOCTYPE html><html><head><title>many links</title></head><body>\n";
    html.reserve(n * 90);
    for (int i = 0; i < n; ++i) {
        html += "<p class=r><a href=\"http://big.example/item/" + QByteArray::number(i) + "\">item "
            + QByteArray::number(i) + "</a> <b>note</b></p>\n";
    }
    html += "</body></html>\n";
    return html;
}

} // namespace

class TestViewLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void harvestsShownPage_data();
    void harvestsShownPage();
    void skipDuplicatesIsCounted();
    void comingBackKeepsEditsAndCloseHarvestsAgain();
    void staleNoticeAndHarvestAgain();
    void doubleClickLoadsLink();
    void filterAndSave();
    void appendsReachTheMainList();
    void findLinkShowsFindWindow();
    void questionBoxAnsweredByClick();

    void closeDuringScan();
    void leavingDuringScan_data();
    void leavingDuringScan();

private:
    void loadPage(const QUrl &address);
    void pressViewLinks();
    void waitForHarvest();
    // Runs `action` once, from inside a yield of the scan of the large page.
    void whileScanning(const std::function<void()> &action);
    QStringList mainList() const { return m_startUp->mainWindow()->mainListEntries(); }
    template <typename T> T *mainChild(const char *name) const
    {
        return m_startUp->mainWindow()->findChild<T *>(QString::fromLatin1(name));
    }
    template <typename T> T *linksChild(const char *name) const
    {
        return m_startUp->linksWindow()->findChild<T *>(QString::fromLatin1(name));
    }

    QTemporaryDir m_dir;
    QUrl m_largePage;
    int m_largeCount = 0;
    LoopbackServer m_server;
    std::unique_ptr<StartUp> m_startUp;
    QPointer<frmLinks> m_links;
};

void TestViewLinks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_largeCount = 30000;
    QFile large(m_dir.filePath(u"large.htm"_s));
    QVERIFY(large.open(QIODevice::WriteOnly));
    large.write(largePage(m_largeCount));
    large.close();
    m_largePage = QUrl::fromLocalFile(large.fileName());

    QFile google(QStringLiteral(TEST_DATA_DIR "/google-results.htm"));
    QVERIFY(google.open(QIODevice::ReadOnly));
    m_server.addPage(u"/google/search"_s, google.readAll());
    // Two pages that link to each other, and one without a title.
    m_server.addPage(u"/first"_s,
        "<!DOCTYPE html><html><head><title>The first page</title></head><body>"
        "<a href=\"/second\">to the second</a> <a href=\"http://x.example/F%C3%BCnf\">five</a>"
        "</body></html>");
    m_server.addPage(u"/second"_s,
        "<!DOCTYPE html><html><head><title>Zweite Seite</title></head><body>"
        "<a href=\"/first\">back</a> <a href=\"http://y.example/1\">1</a>"
        " <a href=\"http://y.example/2\">2</a></body></html>");
    m_server.addPage(u"/untitled"_s, "<html><body><a href=http://z.example/>z</a></body></html>");
    QVERIFY(m_server.start());

    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(m_largePage, LoadTimeoutMs), WebBrowser::LoadResult::Loaded);
}

void TestViewLinks::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(startProgram(*m_startUp, LoadTimeoutMs));
    m_links = m_startUp->linksWindow();
    QVERIFY(m_links);
    QVERIFY(m_links->isHidden());
}

void TestViewLinks::cleanup()
{
    m_startUp.reset();
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

void TestViewLinks::loadPage(const QUrl &address)
{
    loadInMainWindow(m_startUp->mainWindow(), address, LoadTimeoutMs);
}

void TestViewLinks::pressViewLinks()
{
    QTest::mouseClick(mainChild<QPushButton>("btnLinks"), Qt::LeftButton);
}

void TestViewLinks::waitForHarvest()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_startUp->linksWindow()->LinksHarvested() && !m_links->isHarvesting()
            && linksChild<QLabel>("lblWait")->isHidden(),
        LoadTimeoutMs);
}

void TestViewLinks::whileScanning(const std::function<void()> &action)
{
    // Scanning: the large page has been read into the harvest and the harvest has not ended. The
    // timer fires between two tags.
    auto *poll = new QTimer(this);
    poll->setInterval(0);
    connect(poll, &QTimer::timeout, this, [this, poll, action] {
        if (!m_links || !m_links->isHarvesting() || m_links->PageHtml().size() < 1000000)
            return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start();
}

void TestViewLinks::harvestsShownPage_data()
{
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<bool>("served"); // through the loopback server, else a local file
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("caption"); // empty: "View Links - " and the page's address

    QTest::newRow("All Links") << HarvestOption::AllLinks << false << u"all-links.htm"_s
                               << QStringList {
                                      u"http://www.first.example"_s,
                                      u"https://secure.example/path/page.html"_s,
                                      u"http://www.first.example"_s,
                                      u"http://search.example/find?q=tuba&lang=en"_s,
                                      u"HTTP://SHOUTING.EXAMPLE/Page"_s,
                                      u"http://www.last.example/end.html"_s,
                                  }
                               << u"View Links - Harry's pages of links"_s;
    QTest::newRow("Google") << HarvestOption::Google << true
                            << u"/google/search?q=sourdough+starter"_s
                            << QStringList {
                                   u"http://www.breadbakers.example/starter.html"_s,
                                   u"https://flour.example/guides/sourdough"_s,
                                   u"http://webcache.example/search?q=cache:flour.example"_s,
                                   u"http://www.breadbakers.example/starter.html"_s,
                               }
                            << u"View Links - sourdough starter - Google Search"_s;
    // Absolute links only, as All Links lists them; the relative link to the second page is not.
    QTest::newRow("a page without a title") << HarvestOption::AllLinks << true << u"/untitled?x=1"_s
                                            << QStringList { u"http://z.example"_s } << QString();
}

void TestViewLinks::harvestsShownPage()
{
    QFETCH(HarvestOption, option);
    QFETCH(bool, served);
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QFETCH(QString, caption);

    frmTavrin *main = m_startUp->mainWindow();
    main->selectOption(option);
    const QUrl address = served ? m_server.url(page)
                                : QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/") + page);
    loadPage(address);
    pressViewLinks();
    waitForHarvest();
    QVERIFY(m_links->isVisible());
    QCOMPARE(m_links->links(), expected);
    QCOMPARE(linksChild<QLabel>("lblCount")->text(),
        frmLinks::countText(expected.size(), expected.size(), false, 0));
    // The caption names the page harvested, by its title, else its address.
    QCOMPARE(m_links->windowTitle(),
        caption.isEmpty() ? u"View Links - "_s + address.toDisplayString() : caption);
    QCOMPARE(m_links->harvestedPage(), address);
    QVERIFY(linksChild<QLabel>("lblStale")->isHidden());
    QCOMPARE(linksChild<QLabel>("lblStatus")->text(), QString());
    // No question: the address box holds the engine's key.
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
    // Nothing reaches the main list until an append.
    QVERIFY(mainList().isEmpty());
    QVERIFY(m_startUp->mainWindow()->listFileStatus().ListSaved);
}

void TestViewLinks::skipDuplicatesIsCounted()
{
    // The Harvest menu's Skip Duplicates: the page lists one address twice.
    auto *skip = mainChild<QAction>("mnuHarvestSkipDuplicates");
    skip->setChecked(true);
    loadPage(QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/all-links.htm")));
    pressViewLinks();
    waitForHarvest();
    // The choice is kept between runs: the next test starts without it.
    skip->setChecked(false);
    QCOMPARE(m_links->links().size(), 5);
    QCOMPARE(linksChild<QLabel>("lblCount")->text(), u"5 links, 1 duplicate skipped"_s);
}

void TestViewLinks::comingBackKeepsEditsAndCloseHarvestsAgain()
{
    frmTavrin *main = m_startUp->mainWindow();
    loadPage(QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/all-links.htm")));
    pressViewLinks();
    waitForHarvest();
    const QStringList harvested = m_links->links();
    QCOMPARE(harvested.size(), 6);

    // Remove the first entry and add one of the user's own.
    auto *view = linksChild<QListView>("listLinks");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        view->visualRect(view->model()->index(0, 0)).center());
    QTest::mouseClick(linksChild<QPushButton>("btnRemove"), Qt::LeftButton);
    QTest::mouseClick(linksChild<QPushButton>("btnAdd"), Qt::LeftButton);
    QTest::keyClicks(linksChild<QLineEdit>("txtLink"), u"http://mine.example"_s);
    QTest::keyClick(linksChild<QLineEdit>("txtLink"), Qt::Key_Return);
    const QStringList edited = harvested.mid(1) << u"http://mine.example"_s;
    QCOMPARE(m_links->links(), edited);

    // Back to the main window, another page, then View Links again: the edits stay.
    main->activateWindow();
    QTRY_VERIFY(main->isActiveWindow());
    loadPage(m_server.url(u"/google/search?q=x"_s));
    pressViewLinks();
    QTRY_VERIFY(m_links->isActiveWindow());
    QTest::qWait(100);
    QCOMPARE(m_links->links(), edited);
    QCOMPARE(linksChild<QLabel>("lblCount")->text(),
        frmLinks::countText(edited.size(), edited.size(), false, 0));
    // The list still names its own page, and says that the browser shows another.
    QCOMPARE(m_links->windowTitle(), u"View Links - Harry's pages of links"_s);
    QVERIFY(linksChild<QLabel>("lblStale")->isVisible());
    QVERIFY(linksChild<QPushButton>("btnHarvestAgain")->isVisible());

    // Close, then View Links: the page shown now is harvested, the edits are gone.
    QTest::mouseClick(linksChild<QPushButton>("OKButton"), Qt::LeftButton);
    QVERIFY(m_links->isHidden());
    pressViewLinks();
    waitForHarvest();
    QCOMPARE(m_links->links().size(), 8);
    QCOMPARE(m_links->links().constFirst(), u"http://www.google.com/preferences"_s);
    QCOMPARE(m_links->links().constLast(), u"http://after.example/not-harvested"_s);
}

void TestViewLinks::appendsReachTheMainList()
{
    loadPage(QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/all-links.htm")));
    pressViewLinks();
    waitForHarvest();
    const QStringList harvested = m_links->links();
    for (const char *name : { "btnFind", "btnSave", "lblFind", "lblSave" })
        QVERIFY2(mainChild<QWidget>(name)->isHidden(), name);

    // Append Only Selected, twice: the window stays open and the entries go in twice.
    auto *view = linksChild<QListView>("listLinks");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        view->visualRect(view->model()->index(1, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
        view->visualRect(view->model()->index(2, 0)).center());
    QTest::mouseClick(linksChild<QPushButton>("bntAppendSelected"), Qt::LeftButton);
    QTest::mouseClick(linksChild<QPushButton>("bntAppendSelected"), Qt::LeftButton);
    QCOMPARE(mainList(), harvested.mid(1, 2) + harvested.mid(1, 2));
    QVERIFY(m_links->isVisible());
    QCOMPARE(mainChild<QLabel>("lblCount")->text(), u"4"_s);
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
    for (const char *name : { "btnFind", "btnSave", "lblFind", "lblSave" })
        QVERIFY2(mainChild<QWidget>(name)->isVisible(), name);

    // Append All: every entry, duplicates of the main list included, and the window closes.
    QTest::mouseClick(linksChild<QPushButton>("btnAppend"), Qt::LeftButton);
    QCOMPARE(mainList(), harvested.mid(1, 2) + harvested.mid(1, 2) + harvested);
    QCOMPARE(mainChild<QLabel>("lblCount")->text(), QString::number(4 + harvested.size()));
    QVERIFY(m_links->isHidden());
    QVERIFY(!m_startUp->linksWindow()->LinksHarvested());

    // The same page again is harvested afresh and appended again.
    pressViewLinks();
    waitForHarvest();
    QCOMPARE(m_links->links(), harvested);
    QTest::mouseClick(linksChild<QPushButton>("btnAppend"), Qt::LeftButton);
    QCOMPARE(mainList().size(), 4 + 2 * harvested.size());
    QCOMPARE(mainList().mid(4 + harvested.size()), harvested);
}

void TestViewLinks::findLinkShowsFindWindow()
{
    loadPage(QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/all-links.htm")));
    pressViewLinks();
    waitForHarvest();
    QVERIFY(!m_startUp->findLinkWindow());
    QTest::mouseClick(linksChild<QPushButton>("btnFind"), Qt::LeftButton);
    QVERIFY(m_startUp->findLinkWindow());
    QTRY_VERIFY(m_startUp->findLinkWindow()->isVisible());
    // Both windows stay open, and the harvest with them.
    QVERIFY(m_links->isVisible());
    m_links->activateWindow();
    QTRY_VERIFY(m_links->isActiveWindow());
    QCOMPARE(m_links->links().size(), 6);
}

void TestViewLinks::questionBoxAnsweredByClick()
{
    // Google selected on a page of another site: the real question box, answered Yes by a click.
    m_startUp->mainWindow()->selectOption(HarvestOption::Google);
    loadPage(QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/all-links.htm")));
    int boxes = 0;
    auto *poll = new QTimer(this);
    poll->setInterval(10);
    connect(poll, &QTimer::timeout, this, [&boxes] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible() && box->objectName() == u"messageBox"_s) {
                ++boxes;
                if (boxes == 1) {
                    QCOMPARE(box->windowTitle(), u"What would you like to do?"_s);
                    QCOMPARE(box->icon(), QMessageBox::Question);
                    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                } else {
                    QCOMPARE(box->windowTitle(), u"Not A Google Page For Hunting Links"_s);
                    QCOMPARE(box->icon(), QMessageBox::Warning);
                    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                }
            }
        }
    });
    poll->start();
    pressViewLinks();
    // The page is not Google's: after Yes, the warning (answered here too) and a closed window.
    QTRY_VERIFY_WITH_TIMEOUT(boxes == 2, LoadTimeoutMs);
    QTRY_VERIFY(!m_links->isHarvesting());
    delete poll;
    QVERIFY(m_links->isHidden());
    QVERIFY(!m_startUp->linksWindow()->LinksHarvested());
    QVERIFY(m_links->links().isEmpty());
}

void TestViewLinks::closeDuringScan()
{
    loadPage(m_largePage);
    bool clicked = false;
    whileScanning([&] {
        QVERIFY(m_links->isVisible());
        QVERIFY(linksChild<QLabel>("lblWait")->isVisible());
        QTest::mouseClick(linksChild<QPushButton>("OKButton"), Qt::LeftButton);
        clicked = true;
    });
    pressViewLinks();
    QTRY_VERIFY_WITH_TIMEOUT(clicked, LoadTimeoutMs);
    QTRY_VERIFY(!m_links->isHarvesting());
    QVERIFY(m_links->isHidden());
    QVERIFY(!m_startUp->linksWindow()->LinksHarvested());
    QVERIFY(m_links->links().isEmpty());
    QVERIFY(linksChild<QLabel>("lblWait")->isHidden());

    // View Links again harvests the whole page.
    pressViewLinks();
    waitForHarvest();
    QCOMPARE(m_links->links().size(), m_largeCount);
    QCOMPARE(m_links->links().constLast(), u"http://big.example/item/%1"_s.arg(m_largeCount - 1));
    QCOMPARE(linksChild<QLabel>("lblCount")->text(), u"%1 links"_s.arg(m_largeCount));
}

void TestViewLinks::leavingDuringScan_data()
{
    QTest::addColumn<bool>("byExit"); // the File menu's Exit, else the main window's close
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<int>("answer");

    QTest::newRow("exit, saved") << true << false << 0;
    QTest::newRow("exit, unsaved, yes") << true << true << Dialogs::AnswerYes;
    QTest::newRow("exit, unsaved, no") << true << true << Dialogs::AnswerNo;
    QTest::newRow("close, saved") << false << false << 0;
    QTest::newRow("close, unsaved, yes") << false << true << Dialogs::AnswerYes;
    QTest::newRow("close, unsaved, no") << false << true << Dialogs::AnswerNo;
}

void TestViewLinks::leavingDuringScan()
{
    QFETCH(bool, byExit);
    QFETCH(bool, unsaved);
    QFETCH(int, answer);

    frmTavrin *main = m_startUp->mainWindow();
    if (unsaved) {
        loadPage(QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/all-links.htm")));
        pressViewLinks();
        waitForHarvest();
        QTest::mouseClick(linksChild<QPushButton>("btnAppend"), Qt::LeftButton);
        QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
    }
    loadPage(m_largePage);

    QSignalSpy ended(m_startUp.get(), &StartUp::ended);
    // What the harvest looked like when the program went on to end.
    bool harvestingAtEnd = true;
    QStringList listAtEnd = { u"not ended"_s };
    connect(m_startUp.get(), &StartUp::ended, this, [&] {
        harvestingAtEnd = m_links && m_links->isHarvesting();
        listAtEnd = m_links ? m_links->links() : QStringList { u"gone"_s };
    });
    QPointer<frmTavrin> mainAlive(main);
    bool left = false;
    whileScanning([&] {
        if (unsaved)
            Dialogs::setNextAnswer(answer);
        if (byExit)
            mainChild<QAction>("mnuFileExit")->trigger();
        else
            main->close();
        left = true;
        if (answer == Dialogs::AnswerNo)
            return;
        // The end waits for the scan, which has not yet seen the Close: every window is still
        // there. A second Exit or close meanwhile neither asks again nor ends anything twice,
        // and the main window does not go ahead of the others.
        QVERIFY(ended.isEmpty());
        QVERIFY(main->isVisible());
        mainChild<QAction>("mnuFileExit")->trigger();
        QVERIFY(!main->close());
        QVERIFY(main->isVisible());
        QVERIFY(ended.isEmpty());
    });
    pressViewLinks();
    QTRY_VERIFY_WITH_TIMEOUT(left, LoadTimeoutMs);

    const QList<Dialogs::ShownMessage> questions = Dialogs::takeShownMessages();
    if (answer == Dialogs::AnswerNo) {
        // The program runs on and the scan with it.
        QCOMPARE(questions.size(), 1);
        waitForHarvest();
        QCOMPARE(m_links->links().size(), m_largeCount);
        QVERIFY(ended.isEmpty());
        QVERIFY(main->isVisible());
        QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, LoadTimeoutMs);
    // Asked once, and only when the list was unsaved.
    QCOMPARE(questions.size(), unsaved ? 1 : 0);
    if (unsaved)
        QCOMPARE(questions.first().title, u"Unsaved Data"_s);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
    // The scan had ended, and left nothing in the list, before any window was unloaded.
    QVERIFY(!harvestingAtEnd);
    QVERIFY(listAtEnd.isEmpty());
    // Every window goes.
    QTRY_VERIFY(!mainAlive && !m_links);
    QVERIFY(m_startUp->forms().windows().isEmpty());
}

void TestViewLinks::staleNoticeAndHarvestAgain()
{
    frmTavrin *main = m_startUp->mainWindow();
    loadPage(m_server.url(u"/first"_s));
    pressViewLinks();
    waitForHarvest();
    QCOMPARE(m_links->windowTitle(), u"View Links - The first page"_s);
    auto *notice = linksChild<QLabel>("lblStale");
    auto *again = linksChild<QPushButton>("btnHarvestAgain");
    QVERIFY(notice->isHidden());

    // The browser goes to the second page while the window stays open: the notice shows at
    // once, and the list still names the first page.
    loadPage(m_server.url(u"/second"_s));
    QTRY_VERIFY(notice->isVisible() && again->isVisible());
    QCOMPARE(notice->text(), u"The browser shows another page: press Harvest Again"_s);
    QCOMPARE(m_links->windowTitle(), u"View Links - The first page"_s);
    QCOMPARE(m_links->links(), QStringList { u"http://x.example/F%C3%BCnf"_s });

    // Back on the first page (the browser's Back), the list is that page's again.
    QVERIFY(main->browser()->goBack());
    QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), LoadTimeoutMs);
    QVERIFY(main->browser()->goForward());
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), LoadTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!main->browser()->isLoading(), LoadTimeoutMs);

    // Harvest Again harvests the page shown now, in the open window.
    QTest::mouseClick(again, Qt::LeftButton);
    waitForHarvest();
    QVERIFY(m_links->isVisible());
    QCOMPARE(m_links->links(), QStringList({ u"http://y.example/1"_s, u"http://y.example/2"_s }));
    QCOMPARE(m_links->windowTitle(), u"View Links - Zweite Seite"_s);
    QCOMPARE(linksChild<QLabel>("lblCount")->text(), u"2 links"_s);
    QVERIFY(notice->isHidden() && again->isHidden());
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
}

void TestViewLinks::doubleClickLoadsLink()
{
    frmTavrin *main = m_startUp->mainWindow();
    // A link of the second page that leads back to the first, listed once resolved.
    mainChild<QAction>("mnuHarvestResolve")->setChecked(true);
    loadPage(m_server.url(u"/second"_s));
    pressViewLinks();
    waitForHarvest();
    mainChild<QAction>("mnuHarvestResolve")->setChecked(false);
    const QString first = m_server.url(u"/first"_s).toString();
    QCOMPARE(m_links->links().constFirst(), first);
    // The double click chooses All Links, as the main list's does.
    main->selectOption(HarvestOption::Google);

    // As a double click on the main list: into the address box, All Links, Go.
    auto *view = linksChild<QListView>("listLinks");
    QSignalSpy complete(main->browser(), &WebBrowser::downloadComplete);
    const QPoint row = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row);
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && !main->browser()->isLoading(), LoadTimeoutMs);
    QCOMPARE(main->browser()->location(), QUrl(first));
    QCOMPARE(main->selectedOption(), HarvestOption::AllLinks);
    QCOMPARE(main->windowTitle(), frmTavrin::ChosenCaption);
    // The window keeps its harvest, and says it is the second page's.
    QVERIFY(m_links->isVisible());
    QCOMPARE(m_links->links().constFirst(), first);
    QTRY_VERIFY(linksChild<QLabel>("lblStale")->isVisible());
}

void TestViewLinks::filterAndSave()
{
    // The whole road: harvest, filter, Save Links As (the dialog answered), Append All.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    loadPage(QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/all-links.htm")));
    pressViewLinks();
    waitForHarvest();
    m_links->activateWindow();
    QTRY_VERIFY(m_links->isActiveWindow());
    QTest::keyClick(m_links, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"FIRST"_s);
    QCOMPARE(linksChild<QLineEdit>("txtFilter")->text(), u"FIRST"_s);
    QCOMPARE(linksChild<QLabel>("lblCount")->text(), u"2 of 6 links"_s);

    Dialogs::setNextFileChoice(dir.filePath(u"first"_s), u"JSON (*.json)"_s);
    QTest::keyClick(m_links, Qt::Key_S, Qt::ControlModifier);
    QFile saved(dir.filePath(u"first.json"_s));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QJsonArray array = QJsonDocument::fromJson(saved.readAll()).array();
    QCOMPARE(array.size(), 2);
    const QString page
        = QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/all-links.htm")).toString();
    for (const QJsonValue &row : array) {
        QCOMPARE(row.toObject().value(u"url"_s).toString(), u"http://www.first.example"_s);
        QCOMPARE(row.toObject().value(u"page"_s).toString(), page);
    }

    QTest::mouseClick(linksChild<QPushButton>("btnAppend"), Qt::LeftButton);
    QCOMPARE(
        mainList(), QStringList({ u"http://www.first.example"_s, u"http://www.first.example"_s }));
    QVERIFY(m_links->isHidden());
}

TAVRIN_BROWSER_TEST_MAIN(TestViewLinks)
#include "tst_viewlinks.moc"
