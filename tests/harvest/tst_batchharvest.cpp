// One page of Harvest Main List: the same links as View Links lists for the page, the user's
// rewrites as View Links applies them, a page that is not the engine's, and the batch's
// duplicates.

#include "BatchHarvest.h"
#include "FixturePages.h"
#include "PageDecoding.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Tests HarvestPageText on the fixture pages and on small built pages, and tests BatchDuplicates,
// in-process without starting any program.
class tst_BatchHarvest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsViewLinks_data();
    void sameAsViewLinks();
    void rewrites_data();
    void rewrites();
    void duplicatesOverPages();
};

// One row per entry of fixturePages, named after the page; the row carries only the index, so the
// table in FixturePages.h stays the single list of pages.
void tst_BatchHarvest::sameAsViewLinks_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(fixturePages)); ++i)
        QTest::newRow(fixturePages[i].name) << i;
}

// Each page lists what the View Links window lists for it.
void tst_BatchHarvest::sameAsViewLinks()
{
    QFETCH(int, index);
    const FixturePage &page = fixturePages[index];
    // The raw bytes go through decodePage before the harvest, and the rewrites are
    // default-constructed, so the result is compared with the .links file as it stands.
    const QString html = decodePage(readFixture(fixturePath(page.name, ".htm")));
    const BatchPageHarvest harvest = HarvestPageText(
        ProfileFor(page.option), html, {}, QUrl(QString::fromLatin1(page.address)));
    // Every fixture page is its own engine's page, so none may be flagged as foreign.
    QVERIFY(!harvest.notAPage);
    QCOMPARE(harvest.links, fixtureLinks(page.name));
}

void tst_BatchHarvest::rewrites_data()
{
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("resolve");
    QTest::addColumn<bool>("notAPage");
    QTest::addColumn<QStringList>("links");

    // One page holding a relative link, a Google redirect wrapper, a mailto link and the same
    // address in two letter cases.
    const QString page
        = u"<html><body><a href=\"/one\">1</a>"
          "<a href=\"https://www.google.com/url?q=http://example.com/two&sa=U\">2</a>"
          "<a href=\"mailto:me@example.com\">m</a>"
          "<a href=\"HTTP://Example.com/Three\">3</a>"
          "<a href=\"http://example.com/three\">3</a></body></html>"_s;
    const QString google = u"https://www.google.com/url?q=http://example.com/two&sa=U"_s;
    // Duplicates stay: the batch skips them over all its pages.
    QTest::newRow("all links") << HarvestOption::AllLinks << page << false << false
                               << QStringList { google, u"HTTP://Example.com/Three"_s,
                                      u"http://example.com/three"_s };
    QTest::newRow("all links, resolved and unwrapped")
        << HarvestOption::AllLinks << page << true << false
        << QStringList { u"http://site.example/one"_s, u"http://example.com/two"_s,
               u"HTTP://Example.com/Three"_s, u"http://example.com/three"_s };
    // The expected list holds only the absolute link even though resolve is on: the Google
    // profile's handling decides which links stay.
    QTest::newRow("an engine keeps its own processing")
        << HarvestOption::Google
        << u"<html><body>Searched the web<a href=\"/rel\">r</a>"
           "<a href=\"http://example.com/a\">a</a><div class=nav></div></body></html>"_s
        << true << false << QStringList { u"http://example.com/a"_s };
    // Under the Google profile the plain page is flagged notAPage and yields no links.
    QTest::newRow("not the engine's page")
        << HarvestOption::Google << page << true << true << QStringList();
    // A fragment without a body gives an empty list but is not flagged notAPage.
    QTest::newRow("no body") << HarvestOption::AllLinks << u"<p>nothing</p>"_s << true << false
                             << QStringList();
}

void tst_BatchHarvest::rewrites()
{
    QFETCH(HarvestOption, option);
    QFETCH(QString, html);
    QFETCH(bool, resolve);
    QFETCH(bool, notAPage);
    QFETCH(QStringList, links);

    // One flag drives both resolving and unwrapping, and skipDuplicates is on, yet the rows expect
    // both case variants: the per-page harvest leaves duplicates to BatchDuplicates.
    LinkRewrites rewrites;
    rewrites.resolveRelative = resolve;
    rewrites.unwrapRedirects = resolve;
    rewrites.skipDuplicates = true;
    const BatchPageHarvest harvest
        = HarvestPageText(ProfileFor(option), html, rewrites, QUrl(u"http://site.example/dir/"_s));
    QCOMPARE(harvest.notAPage, notAPage);
    QCOMPARE(harvest.links, links);
}

// firstTime is true only for an address not seen before; the path's case counts ("/a" and "/A"
// differ), but the scheme's and host's case does not.
void tst_BatchHarvest::duplicatesOverPages()
{
    BatchDuplicates seen;
    QVERIFY(seen.firstTime(u"http://example.com/a"_s));
    QVERIFY(seen.firstTime(u"http://example.com/A"_s));
    QVERIFY(!seen.firstTime(u"HTTP://EXAMPLE.COM/a"_s));
    QVERIFY(!seen.firstTime(u"http://example.com/a"_s));
}

QTEST_GUILESS_MAIN(tst_BatchHarvest)
#include "tst_batchharvest.moc"
