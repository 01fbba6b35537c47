/*
 * Checks the pure helpers behind link harvesting: the profile for each option, which scan variant
 * a result page gets, how found entries are rewritten and filtered, and the dialog texts. Each
 * _data function builds a table of rows, and QTest feeds the rows one at a time into the slot of
 * the same name. init runs before every row. Variants are compared by address, so ChooseVariant
 * passes only when it returns a reference into the profile's own variants array, not an equal
 * copy. Fixture pages are read from disk as bytes and decoded before the choice is made.
 */
#include "FixturePages.h"
#include "HarvestProfiles.h"
#include "PageDecoding.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The profiles' choice of scan and their rewriting of found links, without any window.
class TestHarvestProfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every row; the pattern matches any message, so a row that logs any warning at
    // all fails.
    void init();
    void chooseVariant_data();
    void chooseVariant();
    void fixtureVariant_data();
    void fixtureVariant();
    void cutAfterMarker_data();
    void cutAfterMarker();
    void extractQuoted_data();
    void extractQuoted();
    void rewritingKeepsToTheCount();
    void listedLinks_data();
    void listedLinks();
    void messages_data();
    void messages();
    void commandNames();
};

void TestHarvestProfiles::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestHarvestProfiles::chooseVariant_data()
{
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("variant");

    // Both headings are on the page, and index 0 wins even though Web Page Matches comes first in
    // the text. The headings are searched in variant order, not by their position on the page.
    QTest::newRow("yahoo: both, site matches first wins")
        << HarvestOption::Yahoo << u"Web Page Matches ... Yahoo! Site Matches"_s << 0;
    QTest::newRow("yahoo: letter case ignored") << HarvestOption::Yahoo << u"SITE MATCHES"_s << 0;
    QTest::newRow("yahoo: page matches only") << HarvestOption::Yahoo << u"page matches"_s << 1;
    // With neither heading, and even for an empty page, the last variant is the fallback, here
    // index 2.
    QTest::newRow("yahoo: neither") << HarvestOption::Yahoo << u"Site Listings"_s << 2;
    QTest::newRow("yahoo: empty page") << HarvestOption::Yahoo << QString() << 2;
    QTest::newRow("altavista: news marker")
        << HarvestOption::Altavista << u"x<!-- RES_NEWS.WM -->y"_s << 0;
    // Without the spaces inside the comment, the page falls to variant 1, so the marker is matched
    // as written, with only letter case ignored.
    QTest::newRow("altavista: marker spaced otherwise")
        << HarvestOption::Altavista << u"<!--res_news.wm-->"_s << 1;
    QTest::newRow("dmoz: sites heading") << HarvestOption::DMOZ << u"open directory sites"_s << 0;
    QTest::newRow("dmoz: no heading") << HarvestOption::DMOZ << u"<hr>\r\n\r\n<ul>"_s << 1;
    QTest::newRow("excite: view by url") << HarvestOption::Excite << u"VIEW BY URL"_s << 0;
    QTest::newRow("excite: list") << HarvestOption::Excite << u"View by Web Site"_s << 1;
    // Google and All Links get variant 0 for any page, here even for a page that carries another
    // engine's heading.
    QTest::newRow("google") << HarvestOption::Google << u"anything"_s << 0;
    QTest::newRow("all links") << HarvestOption::AllLinks << u"Site Matches"_s << 0;
}

void TestHarvestProfiles::chooseVariant()
{
    QFETCH(HarvestOption, option);
    QFETCH(QString, page);
    QFETCH(int, variant);

    const HarvestProfile &profile = ProfileFor(option);
    QCOMPARE(&ChooseVariant(profile, page), &profile.variants[variant]);
    // The command line reads pages as UTF-8 bytes and must choose alike.
    const QByteArray utf8 = page.toUtf8();
    QCOMPARE(&ChooseVariant(profile, PageText::fromUtf8(utf8)), &profile.variants[variant]);
}

void TestHarvestProfiles::fixtureVariant_data()
{
    QTest::addColumn<int>("index");
    // One row per fixture, named after the page. The row holds only the page's position, taken as
    // a pointer difference from the start of the array, so a plain int column is enough.
    for (const FixturePage &page : fixturePages)
        QTest::newRow(page.name) << int(&page - fixturePages);
}

// Each result page stands for one variant; a page that drifts to another one tests less.
void TestHarvestProfiles::fixtureVariant()
{
    QFETCH(int, index);
    const FixturePage &page = fixturePages[index];
    const QByteArray bytes = readFixture(fixturePath(page.name, ".htm"));
    // An empty read fails here before any variant is chosen; otherwise a missing fixture could
    // pass as the fallback variant.
    QVERIFY(!bytes.isEmpty());
    QVERIFY2(bytes.contains("\r\n"), "result pages keep their CR LF line ends");
    const HarvestProfile &profile = ProfileFor(page.option);
    QCOMPARE(&ChooseVariant(profile, decodePage(bytes)), &profile.variants[page.variant]);
}

void TestHarvestProfiles::cutAfterMarker_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");

    QTest::newRow("yahoo redirect")
        << u"/*"_s << u"http://rd.yahoo.com/M=1/*http://www.a.com"_s << u"http://www.a.com"_s;
    QTest::newRow("first marker only") << u"/*"_s << u"x/*y/*z"_s << u"y/*z"_s;
    QTest::newRow("no marker") << u"/*"_s << u"http://www.a.com/"_s << u"http://www.a.com/"_s;
    // A marker at position 0 leaves the entry untouched, while a marker at the very end leaves an
    // empty string. Only a match found after the first character cuts.
    QTest::newRow("marker at the start stays") << u"/*"_s << u"/*http://a"_s << u"/*http://a"_s;
    QTest::newRow("marker at the end empties") << u"/*"_s << u"http://a/*"_s << QString();
    QTest::newRow("altavista redirect")
        << u"r="_s << u"/r?ck_sm=1&r=http://b.org"_s << u"http://b.org"_s;
    QTest::newRow("marker in capitals") << u"r="_s << u"/r?R=HTTP://B.ORG"_s << u"HTTP://B.ORG"_s;
    // The marker is a plain substring, so the "r=" inside "user=" also cuts, leaving "me".
    QTest::newRow("marker inside a word") << u"r="_s << u"http://c.com/?user=me"_s << u"me"_s;
    QTest::newRow("empty entry") << u"r="_s << QString() << QString();
}

void TestHarvestProfiles::cutAfterMarker()
{
    QFETCH(QString, marker);
    QFETCH(QString, entry);
    QFETCH(QString, expected);

    // A one-entry list with a count of 1, so exactly that entry is rewritten.
    QStringList links { entry };
    CutAfterMarker(links, 1, marker);
    QCOMPARE(links, QStringList { expected });
}

void TestHarvestProfiles::extractQuoted_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");

    // ExtractQuoted keeps the text between the first (' and the quote that follows it; for
    // example, "f('x') g('y')" gives "x".
    QTest::newRow("between the quotes")
        << u"window.status=('http://a.com/'); return true"_s << u"http://a.com/"_s;
    QTest::newRow("first pair") << u"f('x') g('y')"_s << u"x"_s;
    // An opening (' at the very start of the entry, or one with nothing after it, leaves the entry
    // as it was.
    QTest::newRow("starting with (' stays") << u"('http://a.com')"_s << u"('http://a.com')"_s;
    QTest::newRow("no closing: last character lost") << u"f('http://a.com/"_s << u"http://a.com"_s;
    QTest::newRow("nothing quoted") << u"f('')"_s << QString();
    QTest::newRow("ending with (' stays") << u"f('"_s << u"f('"_s;
    QTest::newRow("closing before opening stays") << u"')x('abc"_s << u"')x('abc"_s;
    QTest::newRow("no quotes") << u"http://a.com"_s << u"http://a.com"_s;
    QTest::newRow("javascript address")
        << u"javascript:openWin('http://b.net/p.html')"_s << u"http://b.net/p.html"_s;
    QTest::newRow("empty entry") << QString() << QString();
}

void TestHarvestProfiles::extractQuoted()
{
    QFETCH(QString, entry);
    QFETCH(QString, expected);

    QStringList links { entry };
    ExtractQuoted(links, 1);
    QCOMPARE(links, QStringList { expected });
}

// The rewriting touches only the entries the scan counted, and nothing after a failed scan.
void TestHarvestProfiles::rewritingKeepsToTheCount()
{
    const QStringList found { u"a/*http://1"_s, u"b/*http://2"_s };
    QStringList links = found;
    CutAfterMarker(links, 1, u"/*");
    QCOMPARE(links, (QStringList { u"http://1"_s, u"b/*http://2"_s }));

    links = found;
    PostProcess(ProfileFor(HarvestOption::Yahoo), links, -1);
    QCOMPARE(links, found);

    links = { u"f('http://1')"_s };
    ExtractQuoted(links, 5); // a count beyond the buffer reads no further than the buffer
    QCOMPARE(links, QStringList { u"http://1"_s });
}

void TestHarvestProfiles::listedLinks_data()
{
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("listed");

    // ListedLinks keeps the counted entries that begin with http in any letter case, so https and
    // even a bare HtTp pass. htt, ftp, a relative path, a leading space and an empty string are
    // dropped, and order and duplicates stay.
    const QStringList found { u"http://a"_s, u"HTTP://B"_s, u"https://c"_s, u"HtTp"_s, u"htt"_s,
        u"ftp://d"_s, u"/rel"_s, u" http://e"_s, QString(), u"http://a"_s };
    QTest::newRow("http in any case, duplicates kept")
        << found << int(found.size())
        << QStringList { u"http://a"_s, u"HTTP://B"_s, u"https://c"_s, u"HtTp"_s, u"http://a"_s };
    QTest::newRow("only the counted entries")
        << found << 2 << QStringList { u"http://a"_s, u"HTTP://B"_s };
    // -1, the count when the page's markers were not found, lists nothing, whatever the buffer
    // holds.
    QTest::newRow("markers missing") << found << -1 << QStringList {};
}

void TestHarvestProfiles::listedLinks()
{
    QFETCH(QStringList, found);
    QFETCH(int, count);
    QFETCH(QStringList, listed);
    QCOMPARE(ListedLinks(found, count), listed);
}

void TestHarvestProfiles::messages_data()
{
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("warningTitle");
    QTest::addColumn<QString>("warning");

    // The question uses confirmationName and both warnings use warningName, each spelled as the
    // profile holds it. That is why the question says "Yahoo!" and the warning says "Yahoo". All
    // line breaks are CR LF.
    QTest::newRow("yahoo")
        << HarvestOption::Yahoo
        << u"Search engine Yahoo! is selected, but a different link address\r\n"
           "(URL) is present on the web browser.\r\n"
           "Click Yes to pick up the links as Yahoo! links anyways, or No to cancel."_s
        << u"Not A Yahoo Page For Hunting Links"_s
        << u"This page is not a Yahoo Directory Listing\r\nor a Yahoo Search Results page"_s;
    QTest::newRow("altavista")
        << HarvestOption::Altavista
        << u"Search engine Altavista is selected, but a different link address\r\n"
           "(URL) is present on the web browser.\r\n"
           "Click Yes to pick up the links as Altavista links anyways, or No to cancel."_s
        << u"Not A AltaVista Page For Hunting Links"_s
        << u"This page is not a AltaVista Directory Listing\r\nor a AltaVista Search Results page"_s;
    QTest::newRow("dmoz")
        << HarvestOption::DMOZ
        << u"Search engine DMOZ is selected, but a different link address\r\n"
           "(URL) is present on the web browser.\r\n"
           "Click Yes to pick up the links as DMOZ links anyways, or No to cancel."_s
        << u"Not A DMOZ Page For Hunting Links"_s
        << u"This page is not a DMOZ Directory Listing\r\nor a DMOZ Search Results page"_s;
    QTest::newRow("excite")
        << HarvestOption::Excite
        << u"Search engine Excite is selected, but a different link address\r\n"
           "(URL) is present on the web browser.\r\n"
           "Click Yes to pick up the links as Excite links anyways, or No to cancel."_s
        << u"Not A Excite Page For Hunting Links"_s
        << u"This page is not a Excite Directory Listing\r\nor a Excite Search Results page"_s;
    QTest::newRow("google")
        << HarvestOption::Google
        << u"Search engine Google is selected, but a different link address\r\n"
           "(URL) is present on the web browser.\r\n"
           "Click Yes to pick up the links as Google links anyways, or No to cancel."_s
        << u"Not A Google Page For Hunting Links"_s
        << u"This page is not a Google Directory Listing\r\nor a Google Search Results page"_s;
}

void TestHarvestProfiles::messages()
{
    QFETCH(HarvestOption, option);
    QFETCH(QString, question);
    QFETCH(QString, warningTitle);
    QFETCH(QString, warning);

    const HarvestProfile &profile = ProfileFor(option);
    // The title takes no profile, so it is the same text in every row.
    QCOMPARE(AreYouSureTitle(), u"What would you like to do?"_s);
    QCOMPARE(AreYouSurePrompt(profile.confirmationName), question);
    QCOMPARE(NotAPageTitle(profile.warningName), warningTitle);
    QCOMPARE(NotAPagePrompt(profile.warningName), warning);
}

void TestHarvestProfiles::commandNames()
{
    // Each profile can be reached both by its command name and by its option, and both lookups
    // must return the very same table entry.
    for (const HarvestProfile &profile : HarvestProfiles) {
        QCOMPARE(ProfileByCommandName(profile.commandName), &profile);
        QCOMPARE(&ProfileFor(profile.option), &profile);
    }
    // An unknown name and an empty name give nullptr rather than a fallback profile.
    QCOMPARE(ProfileByCommandName(u"DMOZ"), &ProfileFor(HarvestOption::DMOZ));
    QCOMPARE(ProfileByCommandName(u"bing"), nullptr);
    QCOMPARE(ProfileByCommandName(u""), nullptr);
    // All Links alone neither asks nor warns.
    QVERIFY(ProfileFor(HarvestOption::AllLinks).addressKey.isEmpty());
    QVERIFY(ProfileFor(HarvestOption::AllLinks).warningName.isEmpty());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestHarvestProfiles)
#include "tst_harvestprofiles.moc"
