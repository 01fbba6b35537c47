// The Search Results option in the running program: the main window's seventh option, View Links
// listing the shown page's search results with their titles and saying which profile served,
// Next Page over loopback result pages, and the user's broken profile files.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "HelpViewer.h"
#include "LinkListModel.h"
#include "MainWindowTestSupport.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace
{

constexpr int LoadTimeoutMs = 30000;

struct Hit {
    QByteArray url;
    QByteArray title;
};

// A result page of a small engine of our own: the hits in an ordered list, each title link in a
// heading, with links of the engine's own around them and, when given, a link to the next page.
QByteArray resultPage(const QByteArray &title, const QList<Hit> &hits, const QByteArray &next)
{
    QByteArray html = "<!DOCTYPE html><html><head><title>" + title
        + "</title></head><body><header><a href=\"/\">Home</a> <a href=\"/help\">Help</a>"
          "</header><main><ol class=\"hits\">";
    for (const Hit &hit : hits) {
        html += "<li><h3><a href=\"" + hit.url + "\">" + hit.title + "</a></h3><p>About "
            + hit.title + ", and more.</p></li>";
    }
    html += "</ol>";
    if (!next.isEmpty())
        html += "<nav><a href=\"/serp/1\">1</a> <a class=\"more\" href=\"" + next
            + "\">More</a></nav>";
    html += "</main><footer><a href=\"/privacy\">Privacy</a></footer></body></html>";
    return html;
}

// The profile of that engine, in the user's folder.
const QByteArray LoopbackProfile = R"({
  "version": 1,
  "profiles": [
    { "name": "Loopback", "hosts": ["127.0.0.1"], "results": ["ol.hits h3 a"], "next": ["a.more"] }
  ]
}
)";

// The fault is on line 5: a misspelt key.
const QByteArray BrokenProfile = R"({
  "version": 1,
  "profiles": [
    { "name": "Broken", "hosts": ["broken.example"], "results": ["h3 a"],
      "nxt": ["a.more"] }
  ]
}
)";

struct Expected {
    QStringList urls;
    QStringList titles;
};

// What tst_searchresults expects of a fixture page, from the .json beside it.
Expected expectedOf(const QString &fixture)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/results/") + fixture + u".json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Expected expected;
    const QJsonArray results = QJsonDocument::fromJson(file.readAll())[u"results"_s].toArray();
    for (const QJsonValue &result : results) {
        expected.urls.append(result[u"url"_s].toString());
        expected.titles.append(result[u"title"_s].toString());
    }
    return expected;
}

} // namespace

class TestResultsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void optionLeavesAddressAlone();
    void harvestsResults_data();
    void harvestsResults();
    void nextPageAcrossPages();
    void nextPageThatFailsKeepsTheList();
    void brokenProfileFileToldOnce();

private:
    void loadPage(const QUrl &address);
    void harvestWithResultsOption();
    void waitForIdle();
    QString status() const { return linksChild<QLabel>("lblStatus")->text(); }
    QStringList pagesOfRows() const;
    void writeUserProfile(const QString &name, const QByteArray &text);
    template <typename T> T *mainChild(const char *name) const
    {
        return m_startUp->mainWindow()->findChild<T *>(QString::fromLatin1(name));
    }
    template <typename T> T *linksChild(const char *name) const
    {
        return m_startUp->linksWindow()->findChild<T *>(QString::fromLatin1(name));
    }

    LoopbackServer m_server;
    QString m_profilesFolder;
    std::unique_ptr<StartUp> m_startUp;
    QPointer<frmLinks> m_links;
};

void TestResultsWindow::initTestCase()
{
    m_server.addPage(u"/serp/1"_s,
        resultPage("Results 1",
            { { "http://one.example/a", "Alpha" }, { "http://two.example/b", "Beta &amp; Co" },
                { "http://three.example/c", "Gamma" } },
            "/serp/2?q=tea&amp;p=2"));
    // Page 2 gives an address of page 1 again (its host in capitals: the same address) and one
    // of its own twice; its next-page link is the profile's.
    m_server.addPage(u"/serp/2"_s,
        resultPage("Results 2",
            { { "http://four.example/d", "Delta" }, { "HTTP://TWO.example/b", "Beta again" },
                { "http://five.example/e", "Epsilon" }, { "http://four.example/d", "Delta" } },
            "/serp/3?q=tea&amp;p=3"));
    m_server.addPage(u"/serp/3"_s,
        resultPage("Results 3", { { "http://six.example/f", "Zeta" } }, QByteArray()));
    // A first page whose next page is gone.
    m_server.addPage(
        u"/lost/1"_s, resultPage("Lost 1", { { "http://seven.example/g", "Eta" } }, "/lost/2"));
    QVERIFY(m_server.start());
    // TAVRIN_BROWSER_TEST_MAIN gave the test a settings folder of its own.
    m_profilesFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/Web Tavrin/profiles"_s;

    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(m_server.url(u"/serp/3"_s), LoadTimeoutMs),
        WebBrowser::LoadResult::Loaded);
}

void TestResultsWindow::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    QVERIFY(QDir(m_profilesFolder).removeRecursively());
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(startProgram(*m_startUp, LoadTimeoutMs));
    m_links = m_startUp->linksWindow();
    QVERIFY(m_links);
}

void TestResultsWindow::cleanup()
{
    m_startUp.reset();
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

void TestResultsWindow::loadPage(const QUrl &address)
{
    loadInMainWindow(m_startUp->mainWindow(), address, LoadTimeoutMs);
}

void TestResultsWindow::waitForIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_startUp->linksWindow()->LinksHarvested() && !m_links->isHarvesting()
            && linksChild<QLabel>("lblWait")->isHidden(),
        LoadTimeoutMs);
}

void TestResultsWindow::harvestWithResultsOption()
{
    QTest::mouseClick(mainChild<QRadioButton>("optResults"), Qt::LeftButton);
    QCOMPARE(m_startUp->mainWindow()->selectedOption(), HarvestOption::SearchResults);
    QTest::mouseClick(mainChild<QPushButton>("btnLinks"), Qt::LeftButton);
    waitForIdle();
    QVERIFY(m_links->isVisible());
}

QStringList TestResultsWindow::pagesOfRows() const
{
    const auto *view = linksChild<QListView>("listLinks");
    QStringList pages;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        pages.append(view->model()->index(row, 0).data(LinkListModel::PageRole).toUrl().path());
    }
    return pages;
}

void TestResultsWindow::writeUserProfile(const QString &name, const QByteArray &text)
{
    QVERIFY(QDir().mkpath(m_profilesFolder));
    QFile file(QDir(m_profilesFolder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

void TestResultsWindow::optionLeavesAddressAlone()
{
    frmTavrin *main = m_startUp->mainWindow();
    auto *option = mainChild<QRadioButton>("optResults");
    QVERIFY(option);
    QCOMPARE(option->text(), u"Search Results"_s);
    // With the other six in the engine frame, and after them for the Tab key.
    QCOMPARE(option->parentWidget(), mainChild<QWidget>("frameSearchEngine"));
    QVERIFY(option->isVisible());
    QCOMPARE(mainChild<QRadioButton>("optNone")->nextInFocusChain(), option);

    const QString caption = main->windowTitle();
    main->setAddressText(u"https://search.example/find?q=tea"_s);
    QTest::mouseClick(option, Qt::LeftButton);
    QVERIFY(option->isChecked());
    QCOMPARE(main->selectedOption(), HarvestOption::SearchResults);
    QCOMPARE(main->addressText(), u"https://search.example/find?q=tea"_s);
    QCOMPARE(main->windowTitle(), caption);
    // An engine option after it still puts its home into the address box.
    QTest::mouseClick(mainChild<QRadioButton>("optGoogle"), Qt::LeftButton);
    QCOMPARE(main->addressText(), u"www.google.com"_s);

    // View Links' new control: named for a screen reader, disabled until a harvest has a next
    // page.
    auto *next = linksChild<QPushButton>("btnNextPage");
    QVERIFY(next);
    QCOMPARE(next->accessibleName(), u"Next Page"_s);
    QVERIFY(!next->accessibleDescription().isEmpty());
    QVERIFY(!next->isEnabled());
    QVERIFY(!linksChild<QLabel>("lblStatus")->accessibleDescription().isEmpty());
}

void TestResultsWindow::harvestsResults_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("nextPage");

    QTest::newRow("a profile's page") << u"bing"_s << u"Search Results: Bing"_s << true;
    QTest::newRow("a page of unknown layout")
        << u"unknown-layout"_s << u"Search Results: detected"_s << true;
    QTest::newRow("a page without results")
        << u"empty"_s << u"No search results found on this page"_s << false;
}

void TestResultsWindow::harvestsResults()
{
    QFETCH(QString, fixture);
    QFETCH(QString, said);
    QFETCH(bool, nextPage);

    const Expected expected = expectedOf(fixture);
    const QUrl page
        = QUrl::fromLocalFile(QStringLiteral(TEST_DATA_DIR "/results/") + fixture + u".html"_s);
    loadPage(page);
    harvestWithResultsOption();

    QCOMPARE(status(), said);
    QCOMPARE(m_links->links(), expected.urls);
    // Each row's tooltip gives its title (the link's text) and its page.
    const auto *view = linksChild<QListView>("listLinks");
    for (int row = 0; row < expected.urls.size(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        QCOMPARE(index.data(LinkListModel::TitleRole).toString(), expected.titles.at(row));
        const QString toolTip = index.data(Qt::ToolTipRole).toString();
        QVERIFY2(toolTip.contains(expected.titles.at(row).toHtmlEscaped()), qPrintable(toolTip));
        QCOMPARE(index.data(LinkListModel::PageRole).toUrl(), page);
    }
    QCOMPARE(linksChild<QLabel>("lblCount")->text(),
        frmLinks::countText(expected.urls.size(), expected.urls.size(), false, 0));
    QCOMPARE(m_links->harvestedPage(), page);
    QCOMPARE(linksChild<QPushButton>("btnNextPage")->isEnabled(), nextPage);
    // Neither a page of results nor one without any asks or warns.
    QVERIFY(Dialogs::takeShownMessages().isEmpty());

    // The list goes on as any harvest's: Append All takes the results to the main list.
    QTest::mouseClick(linksChild<QPushButton>("btnAppend"), Qt::LeftButton);
    QCOMPARE(m_startUp->mainWindow()->mainListEntries(), expected.urls);
    QTRY_VERIFY(m_links->isHidden());
    QVERIFY(!linksChild<QPushButton>("btnNextPage")->isEnabled());
}

void TestResultsWindow::nextPageAcrossPages()
{
    writeUserProfile(u"loopback.json"_s, LoopbackProfile);
    frmTavrin *main = m_startUp->mainWindow();
    loadPage(m_server.url(u"/serp/1?q=tea"_s));
    harvestWithResultsOption();

    QCOMPARE(status(), u"Search Results: Loopback"_s);
    const QStringList first { u"http://one.example/a"_s, u"http://two.example/b"_s,
        u"http://three.example/c"_s };
    QCOMPARE(m_links->links(), first);
    auto *next = linksChild<QPushButton>("btnNextPage");
    QVERIFY(next->isEnabled());

    // F1 on Next Page opens its help, a topic of its own.
    m_links->activateWindow();
    QTRY_VERIFY(m_links->isActiveWindow());
    next->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(next->hasFocus());
    QTest::keyClick(next, Qt::Key_F1);
    HelpViewer *viewer = m_startUp->helpViewer();
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(viewer->currentTopic().fileName(), u"searchresults.htm"_s);
    QCOMPARE(viewer->currentTopic().fragment(), u"nextpage"_s);

    // Page 2: the browser loads it, its results come below, each address once across the pages.
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Page 2"_s, LoadTimeoutMs);
    waitForIdle();
    QCOMPARE(main->browser()->location(), m_server.url(u"/serp/2?q=tea&p=2"_s));
    const QStringList second
        = first + QStringList { u"http://four.example/d"_s, u"http://five.example/e"_s };
    QCOMPARE(m_links->links(), second);
    QCOMPARE(pagesOfRows(),
        QStringList({ u"/serp/1"_s, u"/serp/1"_s, u"/serp/1"_s, u"/serp/2"_s, u"/serp/2"_s }));
    QCOMPARE(m_links->windowTitle(), u"View Links - Results 2"_s);
    // The list comes from the page shown: no notice of another page.
    QVERIFY(linksChild<QLabel>("lblStale")->isHidden());
    QCOMPARE(linksChild<QLabel>("lblCount")->text(), frmLinks::countText(5, 5, false, 0));
    QVERIFY(next->isEnabled());

    // Page 3 with Ctrl+N, the last: Next Page ends there.
    m_links->activateWindow();
    QTRY_VERIFY(m_links->isActiveWindow());
    QTest::keyClick(linksChild<QListView>("listLinks"), Qt::Key_N, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Page 3"_s, LoadTimeoutMs);
    waitForIdle();
    QCOMPARE(m_links->links(), second + QStringList { u"http://six.example/f"_s });
    QVERIFY(!next->isEnabled());
    const int requests = m_server.requestCount();
    QTest::keyClick(linksChild<QListView>("listLinks"), Qt::Key_N, Qt::ControlModifier);
    QTest::qWait(200);
    QCOMPARE(m_server.requestCount(), requests);
    QCOMPARE(status(), u"Page 3"_s);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());

    // Another harvest starts at its own first page.
    QTest::mouseClick(linksChild<QPushButton>("OKButton"), Qt::LeftButton);
    loadPage(m_server.url(u"/serp/1?q=tea"_s));
    harvestWithResultsOption();
    QCOMPARE(m_links->links(), first);
    QCOMPARE(status(), u"Search Results: Loopback"_s);
    QVERIFY(next->isEnabled());
}

void TestResultsWindow::nextPageThatFailsKeepsTheList()
{
    writeUserProfile(u"loopback.json"_s, LoopbackProfile);
    loadPage(m_server.url(u"/lost/1"_s));
    harvestWithResultsOption();
    QCOMPARE(m_links->links(), QStringList { u"http://seven.example/g"_s });
    auto *next = linksChild<QPushButton>("btnNextPage");
    QVERIFY(next->isEnabled());

    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Dialogs::hasPendingAnswers(), LoadTimeoutMs);
    waitForIdle();
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().prompt.contains(u"/lost/2"_s), qPrintable(shown.first().prompt));
    // What the first page gave stays, and the page can be tried again.
    QCOMPARE(m_links->links(), QStringList { u"http://seven.example/g"_s });
    QCOMPARE(status(), u"Search Results: Loopback"_s);
    QVERIFY(m_links->isVisible());
    QVERIFY(next->isEnabled());
}

void TestResultsWindow::brokenProfileFileToldOnce()
{
    writeUserProfile(u"broken.json"_s, BrokenProfile);
    writeUserProfile(u"loopback.json"_s, LoopbackProfile);
    const QString brokenFile = QDir(m_profilesFolder).filePath(u"broken.json"_s);
    loadPage(m_server.url(u"/serp/1?q=tea"_s));

    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    harvestWithResultsOption();
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    const QString prompt = shown.first().prompt;
    QVERIFY2(prompt.contains(brokenFile + u":5:"_s), qPrintable(prompt));
    QVERIFY2(prompt.contains(u"nxt"_s), qPrintable(prompt));
    QVERIFY2(!prompt.contains(u"loopback.json"_s), qPrintable(prompt));
    // The other file's profile serves all the same.
    QCOMPARE(status(), u"Search Results: Loopback"_s);
    QCOMPARE(m_links->links().size(), 3);

    // Once: the next harvest, and Next Page, say nothing more of it.
    QTest::mouseClick(linksChild<QPushButton>("btnNextPage"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Page 2"_s, LoadTimeoutMs);
    waitForIdle();
    QTest::mouseClick(linksChild<QPushButton>("OKButton"), Qt::LeftButton);
    harvestWithResultsOption();
    QCOMPARE(status(), u"Search Results: Loopback"_s);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
}

TAVRIN_BROWSER_TEST_MAIN(TestResultsWindow)
#include "tst_resultswindow.moc"
