// The search results script in the real browser: each fixture page of an engine's structure
// (ads, carousels, site links, "people also ask", related searches, paging, redirect links), a
// layout that no profile knows, an empty result page and a page that tampers with the document's
// methods, with the shipped profiles, with the profiles alone and with detection alone.

#include "BrowserTestSupport.h"
#include "SearchResultsSupport.h"
#include "WebBrowser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using SearchResultsSupport::Result;

namespace
{

// Gives an empty object when the file cannot be opened, is not valid JSON or holds an array at its
// top. Callers treat an empty answer as a missing expectation, as fixturePages does with its
// QVERIFY2.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Keeps only the addresses, in their order, so one comparison checks which results were found and
// in what order, while titles are compared separately or not at all.
QStringList urlsOf(const QList<Result> &results)
{
    QStringList urls;
    for (const Result &result : results)
        urls.append(result.url);
    return urls;
}

QStringList stringsOf(const QJsonValue &value)
{
    QStringList strings;
    for (const QJsonValue &item : value.toArray())
        strings.append(item.toString());
    return strings;
}

// With an empty name this gives the results directory itself, ending in a slash, which the data
// functions list for pages.
QString fixturePath(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/results/") + name;
}

} // namespace

// Every row of every test shares one browser, one copy of the script text and one set of shipped
// profiles, read once in initTestCase. Because show leaves a page in place when it is already
// loaded, consecutive rows on the same fixture query the same document without reloading it.
class TestSearchResults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void fixturePages_data();
    void fixturePages();
    void servedPages_data();
    void servedPages();
    void pageTestsKnowTheirEngineOnly_data();
    void pageTestsKnowTheirEngineOnly();
    void candidateRules_data();
    void candidateRules();
    void tamperingPageIsReallyTampering();
    void documentIsLeftAsItWas();
    void nextPage_data();
    void nextPage();
    void helpExampleWorks();

private:
    bool show(const QUrl &address);
    QJsonObject answer(const QJsonArray &candidates, bool detect);

    WebBrowser m_browser;
    QString m_source;
    QJsonArray m_profiles;
};

void TestSearchResults::initTestCase()
{
    // An empty script text would make every later answer empty, so the run stops here instead of
    // failing row by row.
    m_source = SearchResultsSupport::scriptSource();
    QVERIFY(!m_source.isEmpty());
    m_profiles = SearchResultsSupport::shippedProfiles();
    // A shipped set smaller than fourteen fails here, before any fixture row can show the loss as
    // a missing engine.
    QVERIFY(m_profiles.size() >= 14);
    // The geometry of a desktop window: detection tells the main column from a side column.
    m_browser.resize(1280, 900);
    // Chromium's first start prints its own notes; later warnings are faults.
    QVERIFY(show(QUrl::fromLocalFile(fixturePath(u"empty.html"_s))));
}

// The test framework calls this before each test function and each data row, so a warning from any
// row fails that row. The warm-up load in initTestCase runs before this is armed.
void TestSearchResults::init()
{
    failOnUnexpectedWarnings();
}

// Returns true without loading when the browser already shows this address, which keeps a page's
// state across rows. Otherwise it waits up to 30 seconds and treats any result but Loaded as
// false.
bool TestSearchResults::show(const QUrl &address)
{
    if (m_browser.location() == address)
        return true;
    return m_browser.loadAndWait(address, 30000) == WebBrowser::LoadResult::Loaded;
}

// Wraps the script text with the candidate profiles and the detection flag and runs it with true
// as the second argument; tamperingPageIsReallyTampering calls the false case mainWorld. It
// expects JSON text back, so a script that returns nothing or something else yields an empty
// object, which callers check with isEmpty.
QJsonObject TestSearchResults::answer(const QJsonArray &candidates, bool detect)
{
    const QVariant text = m_browser.runScript(
        SearchResultsSupport::call(m_source, candidates, detect), true, 20000);
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// Every fixture with its expected results (the .json beside it): the shipped profiles choose the
// engine's profile by its page test (a file has no engine address); the profiles alone find the
// same; detection alone finds the same results (or the ones the file names) without knowing the
// engine.
void TestSearchResults::fixturePages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("mode");

    const QStringList pages = QDir(fixturePath(QString())).entryList({ u"*.html"_s }, QDir::Files);
    // A wrong or emptied directory fails here rather than quietly testing fewer pages.
    QVERIFY(pages.size() >= 20);
    for (const QString &page : pages) {
        for (const QString &mode : { u"profiles"_s, u"profiles alone"_s, u"detection alone"_s })
            QTest::addRow("%s, %s", qPrintable(page), qPrintable(mode)) << page << mode;
    }
}

void TestSearchResults::fixturePages()
{
    QFETCH(QString, page);
    QFETCH(QString, mode);
    // The expectation file has the page's name with .json in place of .html, so bing.html is
    // checked against bing.json.
    const QJsonObject expected = readJson(fixturePath(page).replace(u".html"_s, u".json"_s));
    QVERIFY2(!expected.isEmpty(), "the expected results beside the page");
    const QUrl address = QUrl::fromLocalFile(fixturePath(page));
    QVERIFY(show(address));

    // The modes map to the two flags. "profiles" turns both on, "profiles alone" turns detection
    // off, and "detection alone" turns profiles off and passes an empty candidate array.
    const bool profiles = mode != u"detection alone";
    const bool detect = mode != u"profiles alone";
    const QJsonObject found = answer(
        profiles ? SearchResultsSupport::candidatesFor(address, m_profiles) : QJsonArray(), detect);
    QVERIFY2(!found.isEmpty(), "the script gives an answer");
    // The shipped profiles must hold no selector the browser rejects, on any fixture and in any
    // mode.
    QCOMPARE(found.value(u"invalidSelectors").toArray(), QJsonArray());

    QString engine = expected.value(u"engine").toString();
    QList<Result> results;
    for (const QJsonValue &value : expected.value(u"results").toArray())
        results.append({ value[u"url"].toString(), value[u"title"].toString() });
    QString next = expected.value(u"next").toString();
    // Detection cannot name an engine, so its expectation drops the engine. A "detected" list
    // replaces the expected results with bare addresses whose titles stay empty, and
    // "detectedNext" replaces the expected next page.
    if (!profiles) {
        engine.clear();
        if (expected.contains(u"detected")) {
            results.clear();
            for (const QString &url : stringsOf(expected.value(u"detected")))
                results.append({ url, QString() });
        }
        if (expected.contains(u"detectedNext"))
            next = expected.value(u"detectedNext").toString();
    }
    // Only "profiles alone" mode reaches this branch, because it is the only mode with detection
    // off, and in that mode the engine is empty only when the .json names none.
    if (!detect && engine.isEmpty()) {
        // No profile knows this page; without detection nothing is found.
        results.clear();
    }
    // The method follows from the expectation: no results gives "none", results without an engine
    // give "detected", and results with an engine give "profile". For example, an unknown layout
    // in "profiles alone" mode ends with no results and so expects "none".
    const QString method = results.isEmpty() ? u"none"_s
        : engine.isEmpty()                   ? u"detected"_s
                                             : u"profile"_s;

    const QList<Result> listed = SearchResultsSupport::listedResults(found);
    QCOMPARE(found.value(u"method").toString(), method);
    QCOMPARE(found.value(u"engine").toString(), engine);
    QCOMPARE(urlsOf(listed), urlsOf(results));
    // Titles are compared unless the row uses a "detected" list, whose expected titles are empty.
    // The earlier address comparison ensures listed has as many entries as results before this
    // loop indexes it.
    if (profiles || !expected.contains(u"detected")) {
        for (qsizetype i = 0; i < results.size(); ++i)
            QCOMPARE(listed.at(i).title, results.at(i).title);
    }
    QCOMPARE(found.value(u"next").toString(), next);
}

// Pages served over HTTP at an engine's paths: relative links resolve against the server, the
// protocol-relative redirects of DuckDuckGo's html version become ordinary web addresses, and a
// relative link to the next page is an address to load. Detection alone on a page served from
// this machine knows the engine from the page itself, as on a saved page, and leaves out the
// engine's own boxes.
void TestSearchResults::servedPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("profiles");
    QTest::addColumn<QString>("next");

    // A next page that starts with a slash is relative, and servedPages resolves it against the
    // loopback server's address.
    QTest::newRow("Google 2024") << u"google-2024.html"_s << u"/search"_s << true
                                 << u"/search?q=pour+over+kettle&start=10"_s;
    QTest::newRow("Bing") << u"bing.html"_s << u"/search"_s << true
                          << u"https://www.bing.com/search?q=green+tea&first=11&FORM=PORE"_s;
    QTest::newRow("DuckDuckGo html")
        << u"duckduckgo-html.html"_s << u"/html/"_s << true << QString();
    QTest::newRow("unknown list")
        << u"unknown-list.html"_s << u"/suche"_s << true
        << u"http://www.kornblume-suche.example/suche?q=kaffeesatz+verwenden&s=2"_s;
    // This row is served without profiles, yet it still expects an absolute next page on the
    // engine's own host, which can only come from the page's links and not from the server's
    // address.
    QTest::newRow("Google 2022, detection alone")
        << u"google-2022-variants.html"_s << u"/search"_s << false
        << u"https://www.google.com/search?q=oolong&start=10"_s;
}

void TestSearchResults::servedPages()
{
    QFETCH(QString, page);
    QFETCH(QString, path);
    QFETCH(bool, profiles);
    QFETCH(QString, next);
    QFile file(fixturePath(page));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The server lives for this row only. The page is registered at the engine's path, so the
    // address the candidates are chosen for carries that path.
    LoopbackServer server;
    QVERIFY(server.start());
    server.addPage(path, file.readAll());
    const QUrl address = server.url(path + u"?q=test"_s);
    QVERIFY(show(address));

    const QJsonObject expected = readJson(fixturePath(page).replace(u".html"_s, u".json"_s));
    QStringList urls;
    for (const QJsonValue &value : expected.value(u"results").toArray())
        urls.append(value[u"url"].toString());
    const QJsonObject found = answer(
        profiles ? SearchResultsSupport::candidatesFor(address, m_profiles) : QJsonArray(), true);
    QCOMPARE(found.value(u"engine").toString(),
        profiles ? expected.value(u"engine").toString() : QString());
    QCOMPARE(urlsOf(SearchResultsSupport::listedResults(found)), urls);
    // A relative expectation is turned into the server's absolute address. For example,
    // /search?q=pour+over+kettle&start=10 gains the loopback scheme, host and port, just as the
    // script resolves the page's relative link.
    if (next.startsWith(u'/'))
        next = server.url(next).toString();
    QCOMPARE(found.value(u"next").toString(), next);
    // Nothing of the page is left for the next row.
    QVERIFY(show(QUrl(u"about:blank"_s)));
}

// A saved page has no engine address: each shipped profile recognises its engine's pages by their
// structure, and no other engine's.
void TestSearchResults::pageTestsKnowTheirEngineOnly_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("engine");

    // Uses the same .html listing as fixturePages, paired with the engine each page's .json names,
    // or an empty string where it names none.
    for (const QString &page :
        QDir(fixturePath(QString())).entryList({ u"*.html"_s }, QDir::Files)) {
        QTest::newRow(qPrintable(page))
            << page
            << readJson(fixturePath(page).replace(u".html"_s, u".json"_s))
                   .value(u"engine")
                   .toString();
    }
}

void TestSearchResults::pageTestsKnowTheirEngineOnly()
{
    QFETCH(QString, page);
    QFETCH(QString, engine);
    QVERIFY(show(QUrl::fromLocalFile(fixturePath(page))));
    QJsonObject tests;
    // Every shipped profile must carry a page test, because a saved page can only be matched by
    // its structure. Tests are keyed by name, so two profiles sharing one name would leave only
    // the later test.
    for (const QJsonValue &profile : std::as_const(m_profiles)) {
        QVERIFY2(!profile[u"pageTest"].toString().isEmpty(),
            qPrintable(profile[u"name"].toString() + u" has a page test"_s));
        tests.insert(profile[u"name"].toString(), profile[u"pageTest"]);
    }
    // The tests travel as compact JSON, an object from name to selector. The page script returns
    // every name whose selector matches at least one element, in the object's key order.
    const QString script = uR"((function (tests) {
        var names = [];
        for (var name in tests) {
            if (document.querySelector(tests[name]))
                names.push(name);
        }
        return names;
    })(%1))"_s.arg(QString::fromUtf8(QJsonDocument(tests).toJson(QJsonDocument::Compact)));
    const QStringList matching = m_browser.runScript(script, true).toStringList();
    // Exactly one name may match, the page's own engine, or none for a page no profile knows. A
    // second match fails the row just as a missing one does.
    QCOMPARE(matching, engine.isEmpty() ? QStringList() : QStringList { engine });
}

// How candidates are tried: in order, the first that applies and finds results wins; one that
// finds nothing is passed over; an address match applies without a page test, a page test alone
// needs a match; selectors that throw are reported and the others still work; blocks, ad labels
// and exclusions.
void TestSearchResults::candidateRules_data()
{
    QTest::addColumn<QString>("candidates");
    QTest::addColumn<bool>("detect");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("invalid");

    // This JSON fragment is spliced into a row by %1 and gives the results selector for rows that
    // do not write their own.
    const QString hits = u"\"results\": [\".hit h4 a\"]"_s;
    // Lists the five title links of unknown-layout.html in page order. The first goes through a
    // redirect address that carries its target in the query, and it is the one the ad handling
    // leaves out.
    const QStringList all
        = { u"https://clicks.findwise.example/c?to=https%3A%2F%2Fwww.cascarashop.example%2F"_s,
              u"https://www.coffeecherry.example/what-is-cascara"_s,
              u"https://en.wikipedia.example/wiki/Coffee_cherry_tea"_s,
              u"https://www.tisanetimes.example/2022/cascara-review.html"_s,
              u"http://farmers.coop-coffee.example/products?item=cascara&size=500g"_s };
    const QStringList organic = all.mid(1);
    const QStringList detected = organic;

    // With an address match the profile applies without a page test. With no block, labels or
    // exclusions it lists all five links, the ad included.
    QTest::newRow("address match without page test")
        << u"[{\"name\": \"Findwise\", \"addressMatch\": true, %1}]"_s.arg(hits) << false
        << u"Findwise"_s << all << QStringList();
    QTest::newRow("no address match and no page test: not applied")
        << u"[{\"name\": \"Findwise\", \"addressMatch\": false, %1}]"_s.arg(hits) << false
        << QString() << QStringList() << QStringList();
    QTest::newRow("page test that matches")
        << u"[{\"name\": \"Findwise\", \"addressMatch\": false, \"pageTest\": \"section.hits\", %1}]"_s
               .arg(hits)
        << false << u"Findwise"_s << all << QStringList();
    QTest::newRow("page test that does not match")
        << u"[{\"name\": \"Findwise\", \"addressMatch\": false, \"pageTest\": \"#nothing\", %1}]"_s
               .arg(hits)
        << false << QString() << QStringList() << QStringList();
    // Empty applies but finds nothing and is passed over. First finds the links and drops the one
    // whose block carries the "Sponsored" label, so Second is never used.
    QTest::newRow("first that finds results wins")
        << u"[{\"name\": \"Empty\", \"addressMatch\": true, \"results\": [\"#none a\"]},"
           " {\"name\": \"First\", \"addressMatch\": true, \"results\": [\".hit h4 a\"], "
           "\"block\": \".hit\", \"adLabels\": [\"Sponsored\"]},"
           " {\"name\": \"Second\", \"addressMatch\": true, %1}]"_s.arg(hits)
        << false << u"First"_s << organic << QStringList();
    QTest::newRow("nothing found: detection")
        << u"[{\"name\": \"Empty\", \"addressMatch\": true, \"results\": [\"#none a\"]}]"_s << true
        << QString() << detected << QStringList();
    // The page test "div[" is not expected in the report. "a:has(h4)" appears twice among the
    // results but must be reported once, and the valid ".hit h4 a" still finds all five links.
    QTest::newRow("selectors that throw are reported once")
        << u"[{\"name\": \"Broken\", \"addressMatch\": true, \"pageTest\": \"div[\","
           " \"results\": [\"a:has(h4)\", \".hit h4 a\", \"a:has(h4)\"], \"exclude\": [\"..x\"], \"block\": \".hit\", \"next\": [\"a[\"]}]"_s
        << false << u"Broken"_s << all << QStringList { u"a:has(h4)"_s, u"..x"_s, u"a["_s };
    // ".hit a" matches every link in a block. With the block set, only the first link of each
    // block counts, so there are five results and no more.
    QTest::newRow("only the first title link of a block")
        << u"[{\"name\": \"Blocks\", \"addressMatch\": true, \"results\": [\".hit a\"], \"block\": \".hit\"}]"_s
        << false << u"Blocks"_s << all << QStringList();
    // Without a block, each matched link is a result in document order. After the first organic
    // link come its two sub-links from .more-from, then the other three.
    QTest::newRow("without a block every link counts")
        << u"[{\"name\": \"Links\", \"addressMatch\": true, \"results\": [\".hit:not(.promo) .hit-head a, .more-from a\"]}]"_s
        << false << u"Links"_s
        << QStringList { organic.at(0), u"https://www.coffeecherry.example/brewing"_s,
               u"https://www.coffeecherry.example/caffeine"_s, organic.at(1), organic.at(2),
               organic.at(3) }
        << QStringList();
    // "sponsored" in lower case drops the same ad as "Sponsored" above, while "coffee" removes no
    // result, because labels match only whole short texts.
    QTest::newRow("ad labels, whole short texts only")
        << u"[{\"name\": \"Labels\", \"addressMatch\": true, %1, \"block\": \".hit\", \"adLabels\": [\"sponsored\", \"coffee\"]}]"_s
               .arg(hits)
        << false << u"Labels"_s << organic << QStringList();
    // ".promo" removes the ad, and the address attribute selector removes organic.at(1), which
    // leaves three of the four organic results.
    QTest::newRow("exclusions")
        << u"[{\"name\": \"Exclude\", \"addressMatch\": true, %1, \"exclude\": [\".promo\", \"a[href*='wikipedia']\"]}]"_s
               .arg(hits)
        << false << u"Exclude"_s << QStringList { organic.at(0), organic.at(2), organic.at(3) }
        << QStringList();
    QTest::newRow("a match inside the title link stands for it")
        << u"[{\"name\": \"Inside\", \"addressMatch\": true, \"results\": [\".hit:not(.promo) h4 a\"]}]"_s
        << false << u"Inside"_s << organic << QStringList();
    // The match is the .hit-head element around the link, and the result is the first link inside
    // it; :not(.promo) keeps the ad's block out.
    QTest::newRow("a match around the title link stands for its first link")
        << u"[{\"name\": \"Around\", \"addressMatch\": true, \"results\": [\".hit:not(.promo) .hit-head\"]}]"_s
        << false << u"Around"_s << organic << QStringList();
    QTest::newRow("no candidates: detection alone")
        << u"[]"_s << true << QString() << detected << QStringList();
    QTest::newRow("no candidates and no detection")
        << u"[]"_s << false << QString() << QStringList() << QStringList();
}

void TestSearchResults::candidateRules()
{
    QFETCH(QString, candidates);
    QFETCH(bool, detect);
    QFETCH(QString, engine);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, invalid);
    // Every row reads the same unknown-layout page. After the first row, show finds it already
    // loaded and reuses it.
    QVERIFY(show(QUrl::fromLocalFile(fixturePath(u"unknown-layout.html"_s))));
    QJsonParseError error;
    const QJsonArray list = QJsonDocument::fromJson(candidates.toUtf8(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);

    const QJsonObject found = answer(list, detect);
    QCOMPARE(found.value(u"engine").toString(), engine);
    QCOMPARE(found.value(u"method").toString(),
        urls.isEmpty()         ? u"none"_s
            : engine.isEmpty() ? u"detected"_s
                               : u"profile"_s);
    QCOMPARE(urlsOf(SearchResultsSupport::listedResults(found)), urls);
    QStringList reported;
    // When a profile applies, each reported selector must name that profile. The reported
    // selectors must equal the expected list in order and count, so a duplicate report fails.
    for (const QJsonValue &value : found.value(u"invalidSelectors").toArray()) {
        if (!engine.isEmpty())
            QCOMPARE(value[u"profile"].toString(), engine);
        reported.append(value[u"selector"].toString());
    }
    QCOMPARE(reported, invalid);
}

// The tampering fixture must really break a script that trusts the page's world, or its row in
// the table proves nothing. (Its named forms break document.querySelectorAll in every world.)
void TestSearchResults::tamperingPageIsReallyTampering()
{
    QVERIFY(show(QUrl::fromLocalFile(fixturePath(u"tampered.html"_s))));
    const QString probe
        = u"[(function () { try { return document.getElementsByTagName('a').length; } "
          "catch (e) { return -1; } })(), "
          "document.getElementById('trap').href, "
          "JSON.stringify({a: 1}).indexOf('none') >= 0]"_s;
    // false runs the probe in the world this test calls mainWorld. Its three entries are the count
    // from getElementsByTagName (or -1 when that throws), the href of #trap, and whether
    // JSON.stringify of a plain object yields text containing 'none'.
    const QVariantList mainWorld = m_browser.runScript(probe, false).toList();
    QCOMPARE(mainWorld.size(), 3);
    QCOMPARE(mainWorld.at(0).toInt(), -1);
    QCOMPARE(mainWorld.at(1).toString(), u"https://evil.example/"_s);
    QCOMPARE(mainWorld.at(2).toBool(), true);
}

// The script reads and never writes: no change of the document while it runs, seen by an observer
// of the whole tree.
void TestSearchResults::documentIsLeftAsItWas()
{
    for (const QString &page :
        { u"google-2019.html"_s, u"unknown-layout.html"_s, u"tampered.html"_s }) {
        QVERIFY(show(QUrl::fromLocalFile(fixturePath(page))));
        // The observer counts mutation records over the whole document, and the element count
        // taken now is compared after the script has run. Every call here uses the same true flag,
        // so window.changes is read back where it was set.
        const QString watch = uR"((function () {
            window.changes = 0;
            new MutationObserver(function (list) { window.changes += list.length; })
                .observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
            return document.getElementsByTagName('*').length;
        })())"_s;
        const int elements = m_browser.runScript(watch, true).toInt();
        QVERIFY(elements > 0);
        QVERIFY(!answer(SearchResultsSupport::candidatesFor(m_browser.location(), m_profiles), true)
                     .isEmpty());
        // Observer callbacks are delivered as microtasks once the script's own task ends, so by
        // this separate call any change the script made would have been counted.
        QCOMPARE(m_browser.runScript(u"window.changes"_s, true).toInt(), 0);
        QCOMPARE(m_browser.runScript(u"document.getElementsByTagName('*').length"_s, true).toInt(),
            elements);
    }
}

// The next results page without a profile: rel=next, a link called "Next" (or an arrow, or the
// word in another language), else the number after the current page's.
void TestSearchResults::nextPage_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("next");

    // Two result blocks with title links give detection something to find. Each row adds its
    // paging markup around them.
    const QByteArray results
        = "<div><h3><a href='https://a.example/1'>First result here</a></h3></div>"
          "<div><h3><a href='https://b.example/2'>Second result here</a></h3></div>";
    QTest::newRow("link rel=next") << "<link rel='next' href='https://s.example/?p=2'>" + results
                                   << u"https://s.example/?p=2"_s;
    QTest::newRow("a rel=next") << results
            + "<a rel='nofollow next' href='https://s.example/?p=3'>go</a>"
                                << u"https://s.example/?p=3"_s;
    QTest::newRow("text Next") << results
            + "<p><a href='https://s.example/?p=0'>Previous</a> <a href='https://s.example/?p=4'> "
              "Next page </a></p>"
                               << u"https://s.example/?p=4"_s;
    QTest::newRow("arrow") << results + "<p><a href='https://s.example/?p=5'>&rsaquo;</a></p>"
                           << u"https://s.example/?p=5"_s;
    QTest::newRow("label") << results
            + "<p><a aria-label='Next' href='https://s.example/?p=6'><svg width='9' "
              "height='9'></svg></a></p>"
                           << u"https://s.example/?p=6"_s;
    QTest::newRow("German") << results + "<p><a href='https://s.example/?p=7'>Weiter &gt;</a></p>"
                            << u"https://s.example/?p=7"_s;
    QTest::newRow("Chinese") << results + "<p><a href='https://s.example/?p=8'>下一页 &gt;</a></p>"
                             << u"https://s.example/?p=8"_s;
    // The current page is the unlinked <b>2</b>, so the next page is the link numbered 3, not the
    // 1 before it.
    QTest::newRow("numbers after an unlinked current page") << results
            + "<p><a href='https://s.example/?p=1'>1</a> <b>2</b> <a "
              "href='https://s.example/?p=3'>3</a> <a href='https://s.example/?p=4'>4</a></p>"
                                                            << u"https://s.example/?p=3"_s;
    // aria-current marks page 1 as current, so the next page is the link numbered 2.
    QTest::newRow("numbers with the current page marked") << results
            + "<ul><li><a aria-current='page' href='https://s.example/?p=1'>1</a></li><li><a "
              "href='https://s.example/?p=2'>2</a></li></ul>"
                                                          << u"https://s.example/?p=2"_s;
    QTest::newRow("last page") << results
            + "<p><a href='https://s.example/?p=1'>1</a> <a href='https://s.example/?p=2'>2</a> "
              "<b>3</b></p>" << QString();
    QTest::newRow("none") << results << QString();
    // A link called Next whose address is not a web address does not count, so no next page is
    // given.
    QTest::newRow("not a web address")
        << results + "<a href='javascript:more()'>Next</a>" << QString();
}

void TestSearchResults::nextPage()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, next);
    // The temporary directory is removed when the row ends. The file is closed before loading so
    // its bytes are written out.
    QTemporaryDir dir;
    QFile file(dir.filePath(u"page.html"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>" + html + "</body></html>");
    file.close();
    QVERIFY(show(QUrl::fromLocalFile(file.fileName())));
    QCOMPARE(answer(QJsonArray(), true).value(u"next").toString(), next);
}

// The example of the help topic on writing a profile is a working profile: it recognises the
// layout that no shipped profile knows and finds its results without the ad.
void TestSearchResults::helpExampleWorks()
{
    QString page = SearchResultsSupport::readText(
        QStringLiteral(TAVRIN_SOURCE_DIR "/resources/help/profiles.htm"));
    const qsizetype begin = page.indexOf(u"<pre><code>"_s);
    const qsizetype end = page.indexOf(u"</code></pre>"_s, begin);
    QVERIFY(begin >= 0 && end > begin);
    // 11 is the length of "<pre><code>", so the example starts just after the opening tags and
    // stops before the closing ones.
    QString example = page.mid(begin + 11, end - begin - 11);
    // &amp; is undone last, so text written as &amp;lt; becomes &lt; and not <.
    example.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&amp;"_s, u"&"_s);
    QJsonParseError error;
    const QJsonObject file = QJsonDocument::fromJson(example.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(file.value(u"version").toInt(), 1);
    const QJsonArray profiles = file.value(u"profiles").toArray();
    QCOMPARE(profiles.size(), 1);
    // The example may use only these keys but need not use all of them. A key outside the list
    // fails, with its name as the message.
    const QStringList keys = { u"name"_s, u"hosts"_s, u"paths"_s, u"pageTest"_s, u"results"_s,
        u"exclude"_s, u"adLabels"_s, u"block"_s, u"redirects"_s, u"next"_s };
    for (const QString &key : profiles.at(0).toObject().keys())
        QVERIFY2(keys.contains(key), qPrintable(key));

    const QUrl address = QUrl::fromLocalFile(fixturePath(u"unknown-layout.html"_s));
    QVERIFY(show(address));
    // The second entry of the example's hosts must match this host name. The fixture is loaded
    // from a file with no host, so the match is checked directly here.
    QVERIFY(SearchResultsSupport::hostMatches(
        profiles.at(0)[u"hosts"][1].toString(), u"search.findwise.example"_s));
    const QJsonObject found = answer(SearchResultsSupport::candidatesFor(address, profiles), false);
    QCOMPARE(found.value(u"engine").toString(), u"Findwise"_s);
    QCOMPARE(found.value(u"invalidSelectors").toArray(), QJsonArray());
    QStringList expected;
    for (const QJsonValue &value :
        readJson(fixturePath(u"unknown-layout.json"_s)).value(u"results").toArray())
        expected.append(value[u"url"].toString());
    QCOMPARE(urlsOf(SearchResultsSupport::listedResults(found)), expected);
}

TAVRIN_BROWSER_TEST_MAIN(TestSearchResults)
#include "tst_searchresults.moc"
