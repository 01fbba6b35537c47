#include "ResultPages.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Following results pages by their next-page links: circles, fragments, redirections and the
// maximum of pages.
class TestResultPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void follow_data();
    void follow();
    void clearStartsAfresh();
};

void TestResultPages::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestResultPages::follow_data()
{
    QTest::addColumn<int>("maxPages");
    // The pages read, in order: the address asked for, and a space and the address landed on
    // when a redirection took the page elsewhere.
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QString>("next"); // the last page's next-page link
    QTest::addColumn<QString>("followed"); // empty: the pages end

    const QString p1 = u"http://s.example/find?q=x"_s;
    const QString p2 = u"http://s.example/find?q=x&page=2"_s;
    const QString p3 = u"http://s.example/find?q=x&page=3"_s;

    QTest::newRow("the next page") << 0 << QStringList { p1 } << p2 << p2;
    QTest::newRow("no link") << 0 << QStringList { p1 } << QString() << QString();
    QTest::newRow("not an address") << 0 << QStringList { p1 } << u"http://[::1"_s << QString();
    QTest::newRow("a link to the page itself") << 0 << QStringList { p1 } << p1 << QString();
    QTest::newRow("a circle back to the first page")
        << 0 << QStringList { p1, p2 } << p1 << QString();
    QTest::newRow("a circle back to a page between")
        << 0 << QStringList { p1, p2, p3 } << p2 << QString();
    QTest::newRow("a place in a page read")
        << 0 << QStringList { p1 } << p1 + u"#top"_s << QString();
    QTest::newRow("a page read at a place in it")
        << 0 << QStringList { p1 + u"#results"_s } << p1 << QString();
    QTest::newRow("a place in a new page, followed as linked")
        << 0 << QStringList { p1 } << p2 + u"#top"_s << p2 + u"#top"_s;
    QTest::newRow("no limit") << 0 << QStringList { p1, p2 } << p3 << p3;
    QTest::newRow("room for one more") << 3 << QStringList { p1, p2 } << p3 << p3;
    QTest::newRow("the maximum reached") << 2 << QStringList { p1, p2 } << p3 << QString();
    QTest::newRow("one page at most") << 1 << QStringList { p1 } << p2 << QString();
    // A page is known by where it landed too: an engine that redirects its first page to a
    // longer address may link back to that one.
    QTest::newRow("back to where a redirection landed")
        << 0 << QStringList { p1 + u' ' + p3, p2 } << p3 << QString();
    QTest::newRow("back to the address a redirection left")
        << 0 << QStringList { p1 + u' ' + p3 } << p1 << QString();
    QTest::newRow("a redirected page counts once")
        << 2 << QStringList { p1 + u' ' + p3 } << p2 << p2;
}

void TestResultPages::follow()
{
    QFETCH(int, maxPages);
    QFETCH(QStringList, read);
    QFETCH(QString, next);
    QFETCH(QString, followed);

    ResultPages pages(maxPages);
    for (const QString &page : std::as_const(read))
        pages.markRead(QUrl(page.section(u' ', 0, 0)), QUrl(page.section(u' ', 1, 1)));
    QCOMPARE(pages.count(), read.size());
    QCOMPARE(pages.hasRoom(), maxPages == 0 || read.size() < maxPages);
    QCOMPARE(pages.follow(QUrl(next)), QUrl(followed));
}

void TestResultPages::clearStartsAfresh()
{
    const QUrl first(u"http://s.example/find?q=x"_s);
    ResultPages pages(1);
    pages.markRead(first, QUrl(u"http://s.example/find?q=x&page=1"_s));
    QVERIFY(pages.wasRead(first));
    QVERIFY(!pages.hasRoom());

    pages.clear();
    QCOMPARE(pages.count(), 0);
    QVERIFY(!pages.wasRead(first));
    QCOMPARE(pages.follow(first), first);
}

QTEST_GUILESS_MAIN(TestResultPages)
#include "tst_resultpages.moc"
