#include "FixturePages.h"
#include "HarvestDispatch.h"
#include "PageDecoding.h"

#include <QHash>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// A View Links window in plain data, with the main window's inputs: it records what the harvest
// does to it, in order, and answers its questions from a script. It owns its harvest, as the
// real window does.
class ScriptedWindow : public HarvestInputs, public HarvestWindow
{
public:
    ScriptedWindow() = default;
    ScriptedWindow(const ScriptedWindow &) = delete;
    ScriptedWindow &operator=(const ScriptedWindow &) = delete;

    struct Message {
        QString kind; // "question" or "warning"
        QString title;
        QString prompt;
    };

    // Inputs.
    HarvestOption option = HarvestOption::AllLinks;
    QString address;
    QString html;
    QUrl baseUrl; // the page's base address, as the browser gives it with the text
    QUrl pageAddress; // the document's own address and title, given with the text too
    QString pageTitle;
    LinkRewrites rewrites;
    // When set, the page read ends this way instead of giving html.
    std::optional<PageRead> unread;
    QList<int> answers;
    // The Search Results harvest: what the browser gives for each address, the address shown,
    // and what runs while Next Page loads a page.
    QHash<QUrl, ResultsRead> resultPages;
    QUrl shownResults;
    std::function<void()> duringFollow;
    // Runs inside the page read and inside each yield of the scan.
    std::function<void()> duringPageRead;
    std::function<bool()> duringScan;

    // The window as the harvest leaves it.
    QStringList links;
    // The page and the title of each entry that a batch listed.
    QList<QUrl> linkPages;
    QStringList linkTitles;
    bool nextPageAvailable = false;
    QList<QUrl> followed;
    int batches = 0;
    QString countCaption = u"unset"_s;
    qsizetype duplicatesSkipped = -1;
    QUrl harvestedPage;
    QString harvestedTitle = u"unset"_s;
    QString status = u"unset"_s;
    bool waitVisible = false;
    bool visible = true; // it is being activated, so it shows
    bool addBoxVisible = true;
    QList<Message> messages;
    QStringList log;
    int pageReads = 0;
    int yields = 0;

    // The window's harvest, reading the inputs given here.
    HarvestDispatch dispatch { *this, *this };

    HarvestOption selectedOption() const override { return option; }
    QString addressText() const override { return address; }
    PageRead pageHtml() override
    {
        ++pageReads;
        log << u"read page"_s;
        if (duringPageRead)
            duringPageRead();
        if (unread)
            return *unread;
        PageRead read = PageRead::text(html, baseUrl);
        read.address = pageAddress;
        read.title = pageTitle;
        return read;
    }
    LinkRewrites linkRewrites() const override { return rewrites; }
    ResultsRead searchResults() override
    {
        ++pageReads;
        log << u"read results"_s;
        return resultPages.value(shownResults, ResultsRead::failure(u"no such page."_s));
    }
    ResultsRead followToSearchResults(const QUrl &address) override
    {
        followed.append(address);
        shownResults = address;
        if (duringFollow)
            duringFollow();
        return searchResults();
    }
    void setNextPageAvailable(bool available) override { nextPageAvailable = available; }
    void clearLinks() override
    {
        links.clear();
        log << u"clear"_s;
    }
    void setLink(qsizetype k, const QString &link) override
    {
        QVERIFY(k >= 0 && k <= links.size());
        if (k == links.size())
            links.append(link);
        else
            links[k] = link;
    }
    qsizetype linkCount() const override { return links.size(); }
    void appendLinks(const QList<HarvestedLink> &batch) override
    {
        ++batches;
        for (const HarvestedLink &link : batch) {
            links.append(link.url);
            linkPages.append(link.page);
            linkTitles.append(link.title);
        }
    }
    void clearCount() override
    {
        countCaption.clear();
        log << u"count "_s;
    }
    void showCount(qsizetype skipped) override
    {
        countCaption = QString::number(links.size());
        duplicatesSkipped = skipped;
        log << u"count "_s + countCaption;
    }
    void setHarvestedPage(const QUrl &address, const QString &title) override
    {
        harvestedPage = address;
        harvestedTitle = title;
        log << u"page"_s;
    }
    void setStatus(const QString &text) override { status = text; }
    void setWaitVisible(bool shown) override
    {
        waitVisible = shown;
        log << (shown ? u"show wait"_s : u"hide wait"_s);
    }
    void hideWindow() override
    {
        visible = false;
        log << u"hide"_s;
    }
    void Close() override
    {
        dispatch.dropHarvest();
        addBoxVisible = false;
        visible = false;
        log << u"Close"_s;
    }
    int askYesNo(const QString &title, const QString &prompt) override
    {
        messages.append({ u"question"_s, title, prompt });
        log << u"question"_s;
        if (answers.isEmpty()) {
            qWarning("a question that the test did not expect");
            return 7;
        }
        return answers.takeFirst();
    }
    void warn(const QString &title, const QString &prompt) override
    {
        messages.append({ u"warning"_s, title, prompt });
        log << u"warning"_s;
    }
    bool yieldDuringScan() override
    {
        ++yields;
        return duringScan ? duringScan() : true;
    }
};

// A page of search results as the browser reads it, each result given as "address|title".
ResultsRead resultsRead(
    const QString &address, const QString &engine, const QStringList &results, const QString &next)
{
    ResultsRead read;
    read.outcome = PageRead::Outcome::Read;
    read.address = QUrl(address);
    read.title = u"Results of "_s + read.address.path();
    read.page.engine = engine;
    read.page.method = engine.isEmpty() ? SearchResultsPage::Method::Detected
                                        : SearchResultsPage::Method::Profile;
    for (const QString &result : results)
        read.page.results.append(
            { result.section(u'|', 0, 0), result.section(u'|', 1), QString() });
    if (results.isEmpty())
        read.page.method = SearchResultsPage::Method::None;
    read.page.next = next;
    return read;
}

QString fixtureText(const char *name)
{
    return decodePage(readFixture(fixturePath(name, ".htm")));
}

} // namespace

// The activation of the View Links window: what it asks, warns and lists, driven through a
// scripted window.
class TestHarvestDispatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void resultPages_data();
    void resultPages();
    void addressKey_data();
    void addressKey();
    void noAsksAgain();
    void markersMissing_data();
    void markersMissing();
    void allLinksWithoutMarkers_data();
    void allLinksWithoutMarkers();
    void markersWithoutAnchors();
    void alreadyHarvested();
    void pageNotRead_data();
    void pageNotRead();
    void activationDuringHarvest();
    void closeDuringScan();
    void windowAbandonsScan();
    void closeWhilePageIsRead();
    void linkAddedDuringScan();
    void countsListNotBuffer();
    void linkRewrites_data();
    void linkRewrites();
    void searchResultsPages();
    void searchResultsNotRead_data();
    void searchResultsNotRead();
    void nextPageInterrupted_data();
    void nextPageInterrupted();
};

void TestHarvestDispatch::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestHarvestDispatch::resultPages_data()
{
    QTest::addColumn<int>("index");
    for (const FixturePage &page : fixturePages)
        QTest::newRow(page.name) << int(&page - fixturePages);
}

// Each engine's result pages, harvested end to end from the engine's own address.
void TestHarvestDispatch::resultPages()
{
    QFETCH(int, index);
    const FixturePage &page = fixturePages[index];
    const QStringList expected = fixtureLinks(page.name);
    QVERIFY(!expected.isEmpty());

    ScriptedWindow window;
    window.option = page.option;
    window.address = QString::fromLatin1(page.address);
    window.html = fixtureText(page.name);
    window.pageAddress = QUrl(u"http://"_s + window.address);
    window.pageTitle = u"Results"_s;
    window.status = u"left from before"_s;
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    QCOMPARE(window.links, expected);
    QCOMPARE(window.countCaption, QString::number(expected.size()));
    QCOMPARE(window.duplicatesSkipped, 0);
    // One batch, every link with the page it came from; the window then learns the page.
    QCOMPARE(window.batches, 1);
    QCOMPARE(window.linkPages, QList<QUrl>(expected.size(), window.pageAddress));
    QCOMPARE(window.harvestedPage, window.pageAddress);
    QCOMPARE(window.harvestedTitle, u"Results"_s);
    QCOMPARE(window.log.at(window.log.size() - 2), u"page"_s);
    // Today's harvests leave the status empty.
    QCOMPARE(window.status, QString());
    QVERIFY(window.messages.isEmpty());
    QVERIFY(window.visible);
    QVERIFY(!window.waitVisible);
    QVERIFY(dispatch.LinksHarvested());
    QCOMPARE(dispatch.PageHtml(), window.html);
    QVERIFY(window.yields > 0);
    QCOMPARE(window.log.first(), u"clear"_s);
    QCOMPARE(window.log.last(), u"count "_s + QString::number(expected.size()));
}

void TestHarvestDispatch::addressKey_data()
{
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("askedAbout"); // empty: no question
    QTest::addColumn<bool>("harvested");

    const QList<int> none;
    QTest::newRow("key present") << HarvestOption::Google << u"http://www.google.com/search?q=x"_s
                                 << none << QString() << true;
    QTest::newRow("key in capitals")
        << HarvestOption::Yahoo << u"HTTP://SEARCH.YAHOO.COM/BIN/SEARCH"_s << none << QString()
        << true;
    QTest::newRow("key anywhere") << HarvestOption::DMOZ << u"http://example.org/?from=dmoz"_s
                                  << none << QString() << true;
    QTest::newRow("other site, yes") << HarvestOption::Google << u"http://www.example.com/"_s
                                     << QList<int> { 6 } << u"Google"_s << true;
    QTest::newRow("other site, no") << HarvestOption::Google << u"http://www.example.com/"_s
                                    << QList<int> { 7 } << u"Google"_s << false;
    QTest::newRow("another engine's address")
        << HarvestOption::Yahoo << u"http://www.altavista.com/web/results?q=x"_s << QList<int> { 7 }
        << u"Yahoo!"_s << false;
    QTest::newRow("altavista asks as Altavista") << HarvestOption::Altavista << u"www.google.com"_s
                                                 << QList<int> { 6 } << u"Altavista"_s << true;
    QTest::newRow("excite, empty address")
        << HarvestOption::Excite << QString() << QList<int> { 7 } << u"Excite"_s << false;
    QTest::newRow("all links never asks")
        << HarvestOption::AllLinks << u"about:blank"_s << none << QString() << true;
}

void TestHarvestDispatch::addressKey()
{
    QFETCH(HarvestOption, option);
    QFETCH(QString, address);
    QFETCH(QList<int>, answers);
    QFETCH(QString, askedAbout);
    QFETCH(bool, harvested);

    ScriptedWindow window;
    window.option = option;
    window.address = address;
    window.answers = answers;
    // A page with markers for every profile, so that a harvest lists one link. Each begin
    // marker ends in a tag of its own, as the scan's first tag text runs from the marker on.
    window.html = u"<html><body>Searched the web Site Matches <!-- res_news.wm --> Open Directory "
                  "Sites<b> View by URL<b> <a href=http://x.org onmouseover=f('http://x.org')></ol>"
                  "</ul><center><!-- res_extend.wm --></table><div class=nav></body></html>"_s;
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    QVERIFY(window.answers.isEmpty());
    if (askedAbout.isEmpty()) {
        QVERIFY(window.messages.isEmpty());
    } else {
        QCOMPARE(window.messages.size(), 1);
        QCOMPARE(window.messages[0].kind, u"question"_s);
        QCOMPARE(window.messages[0].title, AreYouSureTitle());
        QCOMPARE(window.messages[0].prompt, AreYouSurePrompt(askedAbout));
        QCOMPARE(window.log.indexOf(u"question"_s), 3); // after clear, count and wait
    }
    if (harvested) {
        QCOMPARE(window.links, QStringList { u"http://x.org"_s });
        QCOMPARE(window.countCaption, u"1"_s);
        QVERIFY(!window.waitVisible);
        QVERIFY(window.visible);
        QVERIFY(dispatch.LinksHarvested());
    } else {
        // No: closed without reading the page, and the window as the activation left it.
        QCOMPARE(window.pageReads, 0);
        QVERIFY(window.links.isEmpty());
        QCOMPARE(window.countCaption, QString());
        QVERIFY(window.waitVisible);
        QVERIFY(!window.visible);
        QVERIFY(!window.addBoxVisible);
        QVERIFY(!dispatch.LinksHarvested());
        QCOMPARE(window.log.count(u"Close"_s), 1);
    }
}

// After a No the window is closed, so the next View Links asks again.
void TestHarvestDispatch::noAsksAgain()
{
    ScriptedWindow window;
    window.option = HarvestOption::Google;
    window.address = u"http://www.example.com/"_s;
    window.html = fixtureText("google");
    window.answers = { 7, 6 };
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();
    QVERIFY(!dispatch.LinksHarvested());
    window.visible = true;
    dispatch.Activate();

    QCOMPARE(window.messages.size(), 2);
    QCOMPARE(window.links, fixtureLinks("google"));
    QVERIFY(dispatch.LinksHarvested());
}

void TestHarvestDispatch::markersMissing_data()
{
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");

    const QString plain = fixtureText("all-links");
    QTest::newRow("yahoo") << HarvestOption::Yahoo << plain
                           << u"Not A Yahoo Page For Hunting Links"_s
                           << u"This page is not a Yahoo Directory Listing\r\n"
                              "or a Yahoo Search Results page"_s;
    QTest::newRow("altavista") << HarvestOption::Altavista << plain
                               << u"Not A AltaVista Page For Hunting Links"_s
                               << u"This page is not a AltaVista Directory Listing\r\n"
                                  "or a AltaVista Search Results page"_s;
    QTest::newRow("dmoz") << HarvestOption::DMOZ << plain << u"Not A DMOZ Page For Hunting Links"_s
                          << u"This page is not a DMOZ Directory Listing\r\n"
                             "or a DMOZ Search Results page"_s;
    QTest::newRow("excite") << HarvestOption::Excite << plain
                            << u"Not A Excite Page For Hunting Links"_s
                            << u"This page is not a Excite Directory Listing\r\n"
                               "or a Excite Search Results page"_s;
    QTest::newRow("google") << HarvestOption::Google << plain
                            << u"Not A Google Page For Hunting Links"_s
                            << u"This page is not a Google Directory Listing\r\n"
                               "or a Google Search Results page"_s;
    // Only exactly CR LF CR LF between the rule and the list marks a DMOZ category page.
    QTest::newRow("dmoz, single line break")
        << HarvestOption::DMOZ << u"<HR>\r\n<UL>\r\n<LI><A HREF=http://a.org/>a</A>\r\n</UL>"_s
        << u"Not A DMOZ Page For Hunting Links"_s
        << u"This page is not a DMOZ Directory Listing\r\nor a DMOZ Search Results page"_s;
    QTest::newRow("dmoz, LF only")
        << HarvestOption::DMOZ << u"<HR>\n\n<UL>\n<LI><A HREF=http://a.org/>a</A>\n</UL>"_s
        << u"Not A DMOZ Page For Hunting Links"_s
        << u"This page is not a DMOZ Directory Listing\r\nor a DMOZ Search Results page"_s;
    QTest::newRow("google, end marker only before")
        << HarvestOption::Google << u"<div class=nav> Searched the web <a href=http://a.org>"_s
        << u"Not A Google Page For Hunting Links"_s
        << u"This page is not a Google Directory Listing\r\nor a Google Search Results page"_s;
}

void TestHarvestDispatch::markersMissing()
{
    QFETCH(HarvestOption, option);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QString, prompt);

    ScriptedWindow window;
    HarvestDispatch &dispatch = window.dispatch;
    // An earlier harvest, whose found links are left in the buffer.
    window.html = u"<body><a href=http://left.example/>left</a></body>"_s;
    dispatch.Activate();
    QCOMPARE(dispatch.FoundLinks(), QStringList { u"http://left.example"_s });
    window.Close();
    window.log.clear();
    window.visible = true;
    window.option = option;
    window.address = ProfileFor(option).addressKey.toString();
    window.html = page;

    dispatch.Activate();

    QCOMPARE(window.messages.size(), 1);
    QCOMPARE(window.messages[0].kind, u"warning"_s);
    QCOMPARE(window.messages[0].title, title);
    QCOMPARE(window.messages[0].prompt, prompt);
    // Hidden before the warning shows, closed after it.
    const qsizetype warning = window.log.indexOf(u"warning"_s);
    QCOMPARE(window.log.at(warning - 1), u"hide"_s);
    QCOMPARE(window.log.at(warning + 1), u"Close"_s);
    QVERIFY(!window.visible);
    QVERIFY(!dispatch.LinksHarvested());
    QCOMPARE(dispatch.FoundLinkCount(), -1);
    QVERIFY(dispatch.FoundLinks().isEmpty());
    QVERIFY(window.links.isEmpty());
    QVERIFY(!window.waitVisible);
    QCOMPARE(window.countCaption, u"0"_s);
    // A closed window names no page.
    QVERIFY(!window.log.contains(u"page"_s));

    // The next View Links tries again.
    window.visible = true;
    dispatch.Activate();
    QCOMPARE(window.messages.size(), 2);
}

void TestHarvestDispatch::allLinksWithoutMarkers_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("no body") << u"<html><p><a href=http://a.org>a</a></p></html>"_s;
    QTest::newRow("no end tag after body") << u"</body><body><a href=http://a.org>a</a>"_s;
    QTest::newRow("empty page") << QString();
}

void TestHarvestDispatch::allLinksWithoutMarkers()
{
    QFETCH(QString, page);

    ScriptedWindow window;
    window.option = HarvestOption::AllLinks;
    window.html = page;
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    QVERIFY(window.messages.isEmpty());
    QVERIFY(window.links.isEmpty());
    QCOMPARE(window.countCaption, u"0"_s);
    QVERIFY(!window.waitVisible);
    QVERIFY(window.visible);
    QVERIFY(dispatch.LinksHarvested());
    QCOMPARE(dispatch.FoundLinkCount(), -1);
    QVERIFY(!window.log.contains(u"Close"_s));
}

void TestHarvestDispatch::markersWithoutAnchors()
{
    ScriptedWindow window;
    window.option = HarvestOption::Google;
    window.address = u"www.google.com"_s;
    window.html = u"<a href=http://a.org>Searched the web for <b>x</b>: no results"
                  "<div class=nav><a href=http://b.org>"_s;
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    QVERIFY(window.messages.isEmpty());
    QVERIFY(window.links.isEmpty());
    QCOMPARE(window.countCaption, u"0"_s);
    QVERIFY(window.visible);
    QVERIFY(dispatch.LinksHarvested());
    QCOMPARE(dispatch.FoundLinkCount(), 0);
}

// Coming back to a window that holds a harvest keeps it, even when the browser has moved on.
void TestHarvestDispatch::alreadyHarvested()
{
    ScriptedWindow window;
    window.option = HarvestOption::AllLinks;
    window.html = fixtureText("all-links");
    HarvestDispatch &dispatch = window.dispatch;
    dispatch.Activate();

    window.links.append(u"added by the user"_s);
    window.countCaption = QString::number(window.links.size());
    const QStringList links = window.links;
    const QString caption = window.countCaption;
    window.log.clear();
    window.option = HarvestOption::Google;
    window.address = u"http://www.example.com/"_s;
    window.html = fixtureText("google");

    dispatch.Activate();
    dispatch.Activate();

    QVERIFY(window.log.isEmpty());
    QCOMPARE(window.links, links);
    QCOMPARE(window.countCaption, caption);
    QCOMPARE(window.pageReads, 1);
    QVERIFY(window.messages.isEmpty());
    QVERIFY(dispatch.LinksHarvested());
}

void TestHarvestDispatch::pageNotRead_data()
{
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<PageRead>("read");
    QTest::addColumn<bool>("warned");

    const PageRead failed = PageRead::failure(u"the browser did not answer in time."_s);
    // An empty text would be a page without markers: no links for All Links, the engine's
    // "Not A ... Page" for the others. A page not read is neither.
    QTest::newRow("all links, read failed") << HarvestOption::AllLinks << failed << true;
    QTest::newRow("engine, read failed") << HarvestOption::Excite << failed << true;
    // The windows went away while the browser was asked: there is nobody to tell.
    QTest::newRow("all links, closed") << HarvestOption::AllLinks << PageRead::closed() << false;
    QTest::newRow("engine, closed") << HarvestOption::Google << PageRead::closed() << false;
}

// A page the browser cannot hand over lists nothing, not even the last harvest, and leaves the
// window closed; a failed read says why, one cut short by closing says nothing.
void TestHarvestDispatch::pageNotRead()
{
    QFETCH(HarvestOption, option);
    QFETCH(PageRead, read);
    QFETCH(bool, warned);

    ScriptedWindow window;
    window.option = option;
    window.address = ProfileFor(option).addressKey.toString();
    window.html = fixtureText("all-links");
    HarvestDispatch &dispatch = window.dispatch;
    // An earlier harvest whose links must not come back.
    window.option = HarvestOption::AllLinks;
    dispatch.Activate();
    QVERIFY(!window.links.isEmpty());
    window.Close();
    window.log.clear();
    window.visible = true;
    window.option = option;
    window.unread = read;
    const int yields = window.yields;

    dispatch.Activate();

    QCOMPARE(window.pageReads, 2);
    QCOMPARE(window.yields, yields); // nothing scanned
    QVERIFY(window.links.isEmpty());
    QVERIFY(dispatch.FoundLinks().isEmpty());
    QCOMPARE(dispatch.FoundLinkCount(), 0);
    QVERIFY(dispatch.PageHtml().isEmpty());
    QVERIFY(!window.waitVisible);
    QVERIFY(!window.visible);
    QVERIFY(!dispatch.LinksHarvested());
    QCOMPARE(window.log.count(u"Close"_s), 1);
    if (warned) {
        QCOMPARE(window.messages.size(), 1);
        QCOMPARE(window.messages[0].kind, u"warning"_s);
        QCOMPARE(window.messages[0].title, u"Page Not Read"_s);
        QCOMPARE(window.messages[0].prompt,
            u"The page could not be read: the browser did not answer in time."_s);
        // Hidden before the warning shows, closed after it, as for a page of the wrong engine.
        const qsizetype warning = window.log.indexOf(u"warning"_s);
        QCOMPARE(window.log.at(warning - 1), u"hide"_s);
        QCOMPARE(window.log.at(warning + 1), u"Close"_s);
    } else {
        QVERIFY(window.messages.isEmpty());
    }

    // The next View Links reads the page again.
    window.unread.reset();
    window.visible = true;
    window.option = HarvestOption::AllLinks;
    dispatch.Activate();
    QCOMPARE(window.links, fixtureLinks("all-links"));
    QVERIFY(dispatch.LinksHarvested());
}

// Events that run while the page is read or scanned may activate the window again; that starts
// no second harvest, even after a Close has cleared LinksHarvested.
void TestHarvestDispatch::activationDuringHarvest()
{
    ScriptedWindow window;
    window.option = HarvestOption::AllLinks;
    window.html = fixtureText("all-links");
    HarvestDispatch &dispatch = window.dispatch;
    int inner = 0;
    window.duringPageRead = [&] {
        QVERIFY(dispatch.isHarvesting());
        dispatch.Activate();
        ++inner;
    };
    window.duringScan = [&] {
        dispatch.Activate();
        ++inner;
        return true;
    };

    dispatch.Activate();

    QVERIFY(inner > 2);
    QCOMPARE(window.pageReads, 1);
    QCOMPARE(window.log.count(u"clear"_s), 1);
    QCOMPARE(window.links, fixtureLinks("all-links"));
    QVERIFY(!dispatch.isHarvesting());

    // And the activation after it still does what it should.
    window.Close();
    window.duringPageRead = {};
    window.duringScan = {};
    dispatch.Activate();
    QCOMPARE(window.pageReads, 2);
    QCOMPARE(window.links, fixtureLinks("all-links"));
}

// The user closes the window while the page is scanned: nothing of that harvest is listed, and
// the next View Links harvests anew.
void TestHarvestDispatch::closeDuringScan()
{
    ScriptedWindow window;
    window.option = HarvestOption::Yahoo;
    window.address = u"search.yahoo.com"_s;
    window.html = fixtureText("yahoo-site-matches");
    HarvestDispatch &dispatch = window.dispatch;
    window.duringScan = [&] {
        if (window.yields == 3)
            window.Close();
        return true;
    };

    dispatch.Activate();

    QCOMPARE(window.yields, 3);
    QVERIFY(window.links.isEmpty());
    QCOMPARE(window.countCaption, QString());
    QVERIFY(!window.waitVisible);
    QVERIFY(!window.visible);
    QVERIFY(!dispatch.LinksHarvested());
    QVERIFY(dispatch.FoundLinks().isEmpty());
    QCOMPARE(dispatch.FoundLinkCount(), 0);
    QCOMPARE(window.log.count(u"Close"_s), 1);
    QVERIFY(window.messages.isEmpty());

    window.duringScan = {};
    window.visible = true;
    dispatch.Activate();
    QCOMPARE(window.links, fixtureLinks("yahoo-site-matches"));
    QVERIFY(dispatch.LinksHarvested());
}

// The window may end a scan for reasons of its own; it is then closed like any window without
// a harvest.
void TestHarvestDispatch::windowAbandonsScan()
{
    ScriptedWindow window;
    window.option = HarvestOption::AllLinks;
    window.html = fixtureText("all-links");
    window.duringScan = [] { return false; };
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    QCOMPARE(window.yields, 1);
    QVERIFY(window.links.isEmpty());
    QVERIFY(!window.waitVisible);
    QVERIFY(!window.visible);
    QVERIFY(!dispatch.LinksHarvested());
    QCOMPARE(window.log.count(u"Close"_s), 1);
    QVERIFY(window.messages.isEmpty());
}

// Closed while the browser handed the page over: no scan, and no warning for a window that is
// already gone.
void TestHarvestDispatch::closeWhilePageIsRead()
{
    ScriptedWindow window;
    window.option = HarvestOption::Google;
    window.address = u"www.google.com"_s;
    window.html = u"not a result page"_s;
    window.duringPageRead = [&] { window.Close(); };
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    QCOMPARE(window.yields, 0);
    QVERIFY(window.messages.isEmpty());
    QVERIFY(!window.waitVisible);
    QVERIFY(!dispatch.LinksHarvested());
    QCOMPARE(window.log.count(u"Close"_s), 1);
}

// A link the user adds while the page is scanned stays, ahead of the harvested ones.
void TestHarvestDispatch::linkAddedDuringScan()
{
    ScriptedWindow window;
    window.option = HarvestOption::AllLinks;
    window.html = fixtureText("all-links");
    window.duringScan = [&] {
        if (window.yields == 2)
            window.links.append(u"typed by the user"_s);
        return true;
    };
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    const QStringList expected = QStringList { u"typed by the user"_s } + fixtureLinks("all-links");
    QCOMPARE(window.links, expected);
    QCOMPARE(window.countCaption, QString::number(expected.size()));
}

// The count label counts what is listed, not what the scan found.
void TestHarvestDispatch::countsListNotBuffer()
{
    ScriptedWindow window;
    window.option = HarvestOption::Excite;
    window.address = u"www.excite.com"_s;
    window.html = u"<li><a href=http://a.org/><a href=/rel><a href=javascript:f('https://b.org')>"
                  "<a href=ftp://c.org><a href=http://a.org/></table>"_s;
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    QCOMPARE(dispatch.FoundLinkCount(), 5);
    QCOMPARE(dispatch.FoundLinks(),
        (QStringList { u"http://a.org"_s, u"/rel"_s, u"https://b.org"_s, u"ftp://c.org"_s,
            u"http://a.org"_s }));
    QCOMPARE(
        window.links, (QStringList { u"http://a.org"_s, u"https://b.org"_s, u"http://a.org"_s }));
    QCOMPARE(window.countCaption, u"3"_s);
}

void TestHarvestDispatch::linkRewrites_data()
{
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("resolve");
    QTest::addColumn<bool>("unwrap");
    QTest::addColumn<bool>("unique");
    QTest::addColumn<QStringList>("expected");
    // The listed links that Skip Duplicates took out.
    QTest::addColumn<int>("skipped");

    const QString page = u"<body><a href=http://a.example/x><a href=../up.html>"
                         "<a href=\"/url?q=http://t.example/&amp;sa=U\"><a href=#top>"
                         "<a href=HTTP://A.EXAMPLE/x><a href=http://t.example/></body>"_s;
    const QString site = u"http://site.example/dir/page.html"_s;
    QTest::newRow("all links, rewrites off: as always")
        << HarvestOption::AllLinks << site << page << false << false << false
        << QStringList { u"http://a.example/x"_s, u"HTTP://A.EXAMPLE/x"_s, u"http://t.example"_s }
        << 0;
    QTest::newRow("all links, resolve against the page's base")
        << HarvestOption::AllLinks << site << page << true << false << false
        << QStringList { u"http://a.example/x"_s, u"http://base.example/up.html"_s,
               u"http://base.example/url?q=http://t.example/&sa=U"_s, u"HTTP://A.EXAMPLE/x"_s,
               u"http://t.example"_s }
        << 0;
    QTest::newRow("all links, unwrap")
        << HarvestOption::AllLinks << site << page << false << true << false
        << QStringList { u"http://a.example/x"_s, u"http://t.example/"_s, u"HTTP://A.EXAMPLE/x"_s,
               u"http://t.example"_s }
        << 0;
    QTest::newRow("all links, all three")
        << HarvestOption::AllLinks << site << page << true << true << true
        << QStringList { u"http://a.example/x"_s, u"http://base.example/up.html"_s,
               u"http://t.example/"_s, u"http://t.example"_s }
        << 1;
    // An engine's links keep the engine's processing: only duplicates are skipped.
    const QString excite = u"<li><a href=http://a.org/x><a href=/rel>"
                           "<a href=\"/url?q=http://t.example/\"><a href=HTTP://A.ORG/x></table>"_s;
    QTest::newRow("engine, all three: duplicates only")
        << HarvestOption::Excite << u"www.excite.com"_s << excite << true << true << true
        << QStringList { u"http://a.org/x"_s } << 1;
    QTest::newRow("engine, rewrites off")
        << HarvestOption::Excite << u"www.excite.com"_s << excite << false << false << false
        << QStringList { u"http://a.org/x"_s, u"HTTP://A.ORG/x"_s } << 0;
}

// The rewrites apply to the All Links harvest, resolving against the base address that comes
// with the page; of an engine's harvest they only skip duplicates.
void TestHarvestDispatch::linkRewrites()
{
    QFETCH(HarvestOption, option);
    QFETCH(QString, address);
    QFETCH(QString, html);
    QFETCH(bool, resolve);
    QFETCH(bool, unwrap);
    QFETCH(bool, unique);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);

    ScriptedWindow window;
    window.option = option;
    window.address = address;
    window.html = html;
    // A <base href> on the page: its address is not the base.
    window.baseUrl = QUrl(u"http://base.example/dir/"_s);
    window.rewrites.resolveRelative = resolve;
    window.rewrites.base = QUrl(u"http://not-the-base.example/"_s);
    window.rewrites.unwrapRedirects = unwrap;
    window.rewrites.skipDuplicates = unique;
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();

    QCOMPARE(window.links, expected);
    QCOMPARE(window.countCaption, QString::number(expected.size()));
    QCOMPARE(window.duplicatesSkipped, qsizetype(skipped));
    QCOMPARE(dispatch.duplicatesSkipped(), qsizetype(skipped));
    QVERIFY(window.messages.isEmpty());
}

// Search Results lists the page's results with their titles and pages and says which profile
// served; Next Page adds each further page's new addresses, one page a call, and ends at a page
// without a next one or whose next one was listed already.
void TestHarvestDispatch::searchResultsPages()
{
    ScriptedWindow window;
    window.option = HarvestOption::SearchResults;
    const QString a = u"https://find.example/s?q=x"_s;
    const QString b = u"https://find.example/s?q=x&p=2"_s;
    const QString c = u"https://find.example/s?q=x&p=3"_s;
    window.resultPages.insert(QUrl(a),
        resultsRead(
            a, u"Finder"_s, { u"https://one.example/|One"_s, u"https://two.example/|Two"_s }, b));
    window.resultPages[QUrl(a)].profileProblems = QStringList { u"/p/bad.json:3: unknown key"_s };
    // Page 2 gives an address of page 1 again, its host in capitals.
    window.resultPages.insert(QUrl(b),
        resultsRead(b, u"Finder"_s,
            { u"https://TWO.example/|Two again"_s, u"https://three.example/|Three"_s }, c));
    // Page 3's next link leads back to page 1.
    window.resultPages.insert(
        QUrl(c), resultsRead(c, u"Finder"_s, { u"https://four.example/|Four"_s }, a));
    window.shownResults = QUrl(a);
    HarvestDispatch &dispatch = window.dispatch;

    dispatch.Activate();
    QCOMPARE(window.links, QStringList({ u"https://one.example/"_s, u"https://two.example/"_s }));
    QCOMPARE(window.linkTitles, QStringList({ u"One"_s, u"Two"_s }));
    QCOMPARE(window.linkPages, QList<QUrl>({ QUrl(a), QUrl(a) }));
    QCOMPARE(window.status, u"Search Results: Finder"_s);
    QCOMPARE(window.harvestedPage, QUrl(a));
    QCOMPARE(window.countCaption, u"2"_s);
    QVERIFY(window.nextPageAvailable);
    QVERIFY(!window.waitVisible);
    QVERIFY(window.visible);
    // The broken profile file is told, and the harvest goes on.
    QCOMPARE(window.messages.size(), 1);
    QCOMPARE(window.messages[0].title, u"Search Result Profiles"_s);
    QVERIFY(window.messages[0].prompt.contains(u"/p/bad.json:3: unknown key"_s));
    QVERIFY(dispatch.FoundLinks().isEmpty());

    dispatch.NextPage();
    QCOMPARE(window.followed, QList<QUrl>({ QUrl(b) }));
    QCOMPARE(window.links,
        QStringList(
            { u"https://one.example/"_s, u"https://two.example/"_s, u"https://three.example/"_s }));
    QCOMPARE(window.linkPages.last(), QUrl(b));
    QCOMPARE(window.status, u"Page 2"_s);
    QCOMPARE(window.harvestedPage, QUrl(b));
    QCOMPARE(window.countCaption, u"3"_s);
    QVERIFY(window.nextPageAvailable);

    dispatch.NextPage();
    QCOMPARE(window.status, u"Page 3"_s);
    QCOMPARE(window.links.last(), u"https://four.example/"_s);
    QVERIFY(!window.nextPageAvailable);
    QVERIFY(!dispatch.hasNextPage());
    dispatch.NextPage();
    QCOMPARE(window.followed.size(), 2);
    QCOMPARE(window.messages.size(), 1);

    // A new harvest starts again at its own page, with no pages behind it.
    window.Close();
    window.visible = true;
    window.shownResults = QUrl(b);
    dispatch.Activate();
    QCOMPARE(window.links, QStringList({ u"https://TWO.example/"_s, u"https://three.example/"_s }));
    QCOMPARE(window.status, u"Search Results: Finder"_s);
    QVERIFY(window.nextPageAvailable);
}

void TestHarvestDispatch::searchResultsNotRead_data()
{
    QTest::addColumn<ResultsRead>("read");
    QTest::addColumn<bool>("warned");

    QTest::newRow("failed") << ResultsRead::failure(u"the renderer stopped."_s) << true;
    ResultsRead closed;
    closed.outcome = PageRead::Outcome::Closed;
    QTest::newRow("closed") << closed << false;
}

// As for the other options: a page whose results cannot be read is warned about (unless the
// windows went away) and leaves the window closed.
void TestHarvestDispatch::searchResultsNotRead()
{
    QFETCH(ResultsRead, read);
    QFETCH(bool, warned);

    ScriptedWindow window;
    window.option = HarvestOption::SearchResults;
    window.shownResults = QUrl(u"https://find.example/"_s);
    window.resultPages.insert(window.shownResults, read);
    HarvestDispatch &dispatch = window.dispatch;
    dispatch.Activate();

    QVERIFY(window.links.isEmpty());
    QVERIFY(!dispatch.LinksHarvested());
    QVERIFY(!window.visible);
    QVERIFY(!window.waitVisible);
    QVERIFY(!window.nextPageAvailable);
    QCOMPARE(window.messages.size(), warned ? 1 : 0);
    if (warned) {
        QCOMPARE(window.messages[0].prompt, u"The page could not be read: the renderer stopped."_s);
    }
}

void TestHarvestDispatch::nextPageInterrupted_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("nextPage");
    QTest::addColumn<int>("warnings");

    // Closed while the page loads: dropped, nothing said.
    QTest::newRow("closed") << u"close"_s << u"Search Results: Finder"_s << false << 0;
    // The page does not load: said, the list stays, the page can be tried again.
    QTest::newRow("failed") << u"fail"_s << u"Search Results: Finder"_s << true << 1;
    // The page loads and holds no results: said in the status, no box.
    QTest::newRow("no results") << u"empty"_s << u"No search results found on this page"_s << false
                                << 0;
}

void TestHarvestDispatch::nextPageInterrupted()
{
    QFETCH(QString, how);
    QFETCH(QString, status);
    QFETCH(bool, nextPage);
    QFETCH(int, warnings);

    ScriptedWindow window;
    window.option = HarvestOption::SearchResults;
    const QString a = u"https://find.example/s?q=x"_s;
    const QString b = u"https://find.example/s?q=x&p=2"_s;
    window.resultPages.insert(
        QUrl(a), resultsRead(a, u"Finder"_s, { u"https://one.example/|One"_s }, b));
    if (how == u"close")
        window.duringFollow = [&window] { window.Close(); };
    if (how != u"fail")
        window.resultPages.insert(QUrl(b), resultsRead(b, u"Finder"_s, {}, QString()));
    window.shownResults = QUrl(a);
    HarvestDispatch &dispatch = window.dispatch;
    dispatch.Activate();
    QVERIFY(window.nextPageAvailable);

    dispatch.NextPage();
    QCOMPARE(window.links, QStringList { u"https://one.example/"_s });
    QCOMPARE(window.status, status);
    QCOMPARE(window.nextPageAvailable, nextPage);
    QCOMPARE(window.messages.size(), warnings);
    QVERIFY(!window.waitVisible);
    QVERIFY(!dispatch.isHarvesting());
    if (how == u"fail") {
        QCOMPARE(window.messages[0].title, u"Page Not Read"_s);
        QCOMPARE(window.harvestedPage, QUrl(a));
        dispatch.NextPage();
        QCOMPARE(window.followed, QList<QUrl>({ QUrl(b), QUrl(b) }));
    }
}

QTEST_GUILESS_MAIN(TestHarvestDispatch)
#include "tst_harvestdispatch.moc"
