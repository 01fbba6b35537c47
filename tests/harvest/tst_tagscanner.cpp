/*
 * Tests GetLinks, which finds the stretch of a page that begins at a begin marker and ends at an
 * end marker, collects the values of one attribute key from the anchor tags inside it, and returns
 * their count, or -1 when the markers are not found in order. Every case goes through checkScan,
 * which runs the same scan over the page as a QString and again as UTF-8 bytes through
 * PageText::fromUtf8. anchors_data varies only the tag text inside a fixed body. markers_data
 * varies the whole page, the markers and the flag that picks the first or the last begin marker.
 * The remaining slots cover the per-pass callback, abandoning a scan part-way, and inputs longer
 * than 16-bit counters could hold.
 */
#include "TagScanner.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Holds the GetLinks arguments shared by most rows: markers for a body scan, "None" as the ignore
// pattern (which filters nothing, in any letter case per the anchors data), and the href key.
struct Scan {
    QString begin = u"body"_s;
    QString end = u"</body>"_s;
    // 0 starts at the first begin marker and 1 at the last, as the "first begin marker" and "last
    // begin marker" rows show.
    int upOrDown = 0;
    QString ignore = u"None"_s;
    QString href = u"href="_s;
};

// Runs the scan over the page as UTF-16 text and as UTF-8 bytes; both must agree.
void checkScan(const QString &page, const Scan &scan, qsizetype expectedResult,
    const QStringList &expectedLinks)
{
    // Starting from a stale entry proves that GetLinks replaces the list rather than appending to
    // it, including when it returns -1 with nothing found.
    QStringList links { u"left over from an earlier scan"_s };
    const qsizetype result
        = GetLinks(page, scan.begin, scan.end, scan.upOrDown, scan.ignore, scan.href, links);
    QCOMPARE(links, expectedLinks);
    QCOMPARE(result, expectedResult);

    QStringList links8 { u"left over from an earlier scan"_s };
    // In UTF-8 a non-ASCII character takes two to four units, so this second pass checks that
    // marker offsets and case-insensitive matching hold on bytes as they do on UTF-16.
    const QByteArray bytes = page.toUtf8();
    const qsizetype result8 = GetLinks(PageText::fromUtf8(bytes), scan.begin, scan.end,
        scan.upOrDown, scan.ignore, scan.href, links8);
    QCOMPARE(links8, expectedLinks);
    QCOMPARE(result8, expectedResult);
}

} // namespace

class TestTagScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anchors_data();
    void anchors();
    void markers_data();
    void markers();
    void yieldsOncePerPass();
    void abandonedScanStoresNothing();
    void noSixteenBitLimits();
};

// Each row gives the tag text, the ignore pattern, the attribute key and the links expected; the
// expected count is always the list's size, because every stored link is counted.
void TestTagScanner::anchors_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QStringList>("expected");

    const QString none = u"None"_s;
    const QString href = u"href="_s;
    // Only one trailing slash goes: "dir/" gives "dir", but "dir//" gives "dir/".
    QTest::newRow("one final slash removed")
        << u"<a href=dir/>"_s << none << href << QStringList { u"dir"_s };
    QTest::newRow("only one slash removed")
        << u"<a href=dir//>"_s << none << href << QStringList { u"dir/"_s };
    QTest::newRow("capitals kept")
        << u"<A HREF=Dir/Page.HTML>"_s << none << href << QStringList { u"Dir/Page.HTML"_s };
    QTest::newRow("key after another attribute")
        << u"<a target=_top href=page.html>"_s << none << href << QStringList { u"page.html"_s };
    QTest::newRow("attribute after the key")
        << u"<a href=page.html target=_top>"_s << none << href << QStringList { u"page.html"_s };
    QTest::newRow("spaces around the value")
        << u"<a href= page.html >"_s << none << href << QStringList { u"page.html"_s };
    QTest::newRow("double quotes") << u"<a href=\"page.html\" target=_top>"_s << none << href
                                   << QStringList { u"page.html"_s };
    QTest::newRow("single quotes")
        << u"<a href='page.html'>"_s << none << href << QStringList { u"page.html"_s };
    QTest::newRow("references decoded")
        << u"<a href=\"a?x=1&amp;y=2\">"_s << none << href << QStringList { u"a?x=1&y=2"_s };
    // Both &#39; and &apos; give an apostrophe, &nbsp; gives U+00A0, and hex references work with
    // either x; an unknown name and a reference without its semicolon stay as written.
    QTest::newRow("every reference")
        << u"<a href=\"&lt;&gt;&quot;&#39;&apos;&nbsp;&#65;&#x42;&#X43;&bogus;&amp\">"_s << none
        << href << QStringList { u"<>\"''\u00a0ABC&bogus;&amp"_s };
    QTest::newRow("tab after the name")
        << u"<a\thref=x>"_s << none << href << QStringList { u"x"_s };
    QTest::newRow("line break after the name")
        << u"<a\r\nhref=x>"_s << none << href << QStringList { u"x"_s };
    // The key only matches where an attribute starts, so "data-href=" and a quoted "href=x" inside
    // another value are both passed over.
    QTest::newRow("key inside another name")
        << u"<a data-href=x href=y>"_s << none << href << QStringList { u"y"_s };
    QTest::newRow("key inside another value")
        << u"<a title=\"href=x\" href=y>"_s << none << href << QStringList { u"y"_s };
    QTest::newRow("first of two attributes")
        << u"<a href=one href=two>"_s << none << href << QStringList { u"one"_s };
    QTest::newRow("spaces around =")
        << u"<a href = \"x\">"_s << none << href << QStringList { u"x"_s };
    QTest::newRow("self-closing") << u"<a href=\"x/\"/>"_s << none << href
                                  << QStringList { u"x"_s };
    // Empty values are still stored and counted; "href=/" becomes empty once its trailing slash is
    // dropped.
    QTest::newRow("empty entries counted") << u"<a href=/><a href=><a href=\"\">"_s << none << href
                                           << QStringList { QString(), QString(), QString() };
    // Nothing is stored for mailto links in either case, for anchors without the key, for a bare
    // <a>, for a closing tag, or for other tags whose names begin with "a".
    QTest::newRow("nothing stored")
        << u"<a href=MAILTO:someone><a href=\"mailto:x\"><a name=top><a><area href=x></a><abbr title=x>"_s
        << none << href << QStringList {};
    // Tabs, CRs and LFs are removed anywhere in the value, not only at its ends.
    QTest::newRow("control characters cleaned")
        << u"<a href=\"\thttp://x.com/a\r\nb\r\n\">"_s << none << href
        << QStringList { u"http://x.com/ab"_s };
    // Double quotes inside a single-quoted value are stripped along with the single quotes.
    QTest::newRow("quote inside a single-quoted value stripped")
        << u"<a href='\"x\"'>"_s << none << href << QStringList { u"x"_s };
    // A ">" ends the tag even inside quotes; the rest of the tag is running text.
    QTest::newRow("> inside a quoted value")
        << u"<a href=\"x>y\"><a href=z>"_s << none << href << QStringList { u"x"_s, u"z"_s };
    QTest::newRow("non-ascii") << u"<a href=http://café.fr/über/>"_s << none << href
                               << QStringList { u"http://café.fr/über"_s };
    // The ignore pattern is matched as a case-insensitive substring of the link; a matching link
    // is neither stored nor counted.
    QTest::newRow("ignore in any case")
        << u"<a href=http://www.AltaVista.com/x><a href=http://other.com/>"_s << u"altavista"_s
        << href << QStringList { u"http://other.com"_s };
    QTest::newRow("None in capitals ignores nothing")
        << u"<a href=none.html>"_s << u"NONE"_s << href << QStringList { u"none.html"_s };
    // The key can be any attribute; the value runs to the next space and keeps its inner quotes
    // and parentheses.
    QTest::newRow("onmouseover key") << u"<a href=r onmouseover=f('x')>"_s << none
                                     << u"onmouseover="_s << QStringList { u"f('x')"_s };
    QTest::newRow("anchor without the other key")
        << u"<a href=r>"_s << none << u"onmouseover="_s << QStringList {};
    QTest::newRow("line breaks inside an address removed")
        << u"<a href=\"http://l/\nm\"><a href=\"http://l/\r\nn\"><a href=\"http://l/\ro\">"_s
        << none << href << QStringList { u"http://l/m"_s, u"http://l/n"_s, u"http://l/o"_s };
    // Names beyond the five XML ones decode, and &#150; follows the Windows-1252 rule, giving
    // U+2013.
    QTest::newRow("references of the whole table")
        << u"<a href=\"http://x/a&colon;b&hellip;&#150;&hellip\">"_s << none << href
        << QStringList { u"http://x/a:b\u2026\u2013&hellip"_s };
    // A byte order mark at the start of a value is not trimmed, whether or not the value is
    // quoted.
    QTest::newRow("byte order mark starting a value kept")
        << u"<a href=\"\ufeffhttp://x/\"><a href=\ufeffy>"_s << none << href
        << QStringList { u"\ufeffhttp://x"_s, u"\ufeffy"_s };
    QTest::newRow("duplicates kept")
        << u"<a href=x><a href=x>"_s << none << href << QStringList { u"x"_s, u"x"_s };
}

// The expected result is the expected list's size, because every row here finds both markers.
void TestTagScanner::anchors()
{
    QFETCH(QString, tags);
    QFETCH(QString, ignore);
    QFETCH(QString, href);
    QFETCH(QStringList, expected);

    Scan scan;
    scan.ignore = ignore;
    scan.href = href;
    // The "body" marker matches inside "<body bgcolor=white>", so the first pass reads the rest of
    // that tag before the anchors.
    const QString page = u"<html><body bgcolor=white>\r\n"_s + tags + u"\r\n</body></html>"_s;
    checkScan(page, scan, expected.size(), expected);
}

// Each row gives a whole page, both markers, the first-or-last flag, the expected return and the
// expected links; -1 means no begin marker, or no end marker after it.
void TestTagScanner::markers_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("upOrDown");
    QTest::addColumn<qsizetype>("result");
    QTest::addColumn<QStringList>("expected");

    const QString body = u"body"_s;
    const QString endBody = u"</body>"_s;
    QTest::newRow("empty page") << QString() << body << endBody << 0 << qsizetype(-1)
                                << QStringList {};
    QTest::newRow("no begin") << u"<html><a href=x></body>"_s << body << endBody << 0
                              << qsizetype(-1) << QStringList {};
    // The end marker is searched for only after the begin marker, so an earlier "</body>" does not
    // count.
    QTest::newRow("end only before begin")
        << u"</body> body <a href=x>"_s << body << endBody << 0 << qsizetype(-1) << QStringList {};
    // Markers and tag names are matched ignoring case.
    QTest::newRow("markers in other case") << u"<BODY><A HREF=x></BODY>"_s << body << endBody << 0
                                           << qsizetype(1) << QStringList { u"x"_s };
    QTest::newRow("tags after the end tag not examined")
        << u"<body><a href=x></body><a href=y>"_s << body << endBody << 0 << qsizetype(1)
        << QStringList { u"x"_s };
    // Finding both markers but no anchors returns 0, which is distinct from the -1 of a failed
    // marker search.
    QTest::newRow("markers but no anchors")
        << u"<body><p>text</body>"_s << body << endBody << 0 << qsizetype(0) << QStringList {};
    // The end marker only has to occur after the begin marker's first character.
    QTest::newRow("end inside the begin marker")
        << u"<b>xx</b><a href=y></b>"_s << u"<b>xx</b>"_s << u"</b>"_s << 0 << qsizetype(0)
        << QStringList {};
    // A comment's tag text runs to its first ">", so an end tag inside it never stops the scan.
    QTest::newRow("end tag only inside a comment")
        << u"<body><a href=x><!-- </body> --><a href=y>"_s << body << endBody << 0 << qsizetype(2)
        << QStringList { u"x"_s, u"y"_s };
    // With the flag at 1 the scan starts at the third "M", so only anchor "3" is read.
    QTest::newRow("last begin marker") << u"M><a href=1>M><a href=2>M><a href=3><end>"_s << u"M"_s
                                       << u"<end>"_s << 1 << qsizetype(1) << QStringList { u"3"_s };
    QTest::newRow("first begin marker")
        << u"M><a href=1>M><a href=2>M><a href=3><end>"_s << u"M"_s << u"<end>"_s << 0
        << qsizetype(3) << QStringList { u"1"_s, u"2"_s, u"3"_s };
    // With the flag at 1, the "<end>" after the first "M" does not count, because none follows the
    // last "M".
    QTest::newRow("end must follow the last begin marker")
        << u"M<end>M<a href=x>"_s << u"M"_s << u"<end>"_s << 1 << qsizetype(-1) << QStringList {};
    // When begin and end are the same text, the first tag read is taken as the end, so anchor b is
    // never read; a second "<stop>" makes the end search succeed, giving 0 instead of -1.
    QTest::newRow("first tag is the end tag, which occurs again")
        << u"<stop><a href=b><stop>"_s << u"<stop>"_s << u"<stop>"_s << 0 << qsizetype(0)
        << QStringList {};
    QTest::newRow("first tag is the end tag, which occurs once")
        << u"<a href=a><stop><a href=b>"_s << u"<stop>"_s << u"<stop>"_s << 0 << qsizetype(-1)
        << QStringList {};
    // The "<" in "1 < 2" opens tag text that runs to the ">" after href=x, so that anchor is
    // swallowed and only y is found.
    QTest::newRow("less-than in running text swallows an anchor")
        << u"<body> 1 < 2 <a href=x> 3 > 2 <a href=y></body>"_s << body << endBody << 0
        << qsizetype(1) << QStringList { u"y"_s };
    // The end marker is found as plain text inside the comment, so the result is not -1; the
    // comment's tag text hides it, and "<a href=y" is never read as a tag because no ">" closes
    // it.
    QTest::newRow("no > after the last <")
        << u"<body><!-- </body> --><a href=x><a href=y"_s << body << endBody << 0 << qsizetype(1)
        << QStringList { u"x"_s };
    // The end tag is swallowed by the tag text that starts at the begin marker; every "<" after
    // it has no ">" to end it.
    QTest::newRow("many < after the last >")
        << u"body <a href=x></body>"_s + QString(100000, u'<') << body << endBody << 0
        << qsizetype(0) << QStringList {};
    // The first tag text starts at the begin marker; its name starts after the marker's first
    // character, however many units that takes.
    QTest::newRow("begin marker starting with a non-ASCII character")
        << u"<p>x\u00e9a href=http://e/></p>"_s << u"\u00e9"_s << u"</p>"_s << 0 << qsizetype(1)
        << QStringList { u"http://e"_s };
    // In UTF-16 this marker's first character is a surrogate pair, and in UTF-8 it is four bytes;
    // the tag name starts after the whole character either way.
    QTest::newRow("begin marker starting outside the BMP")
        << u"<p>x\U0001F600a href=http://e/></p>"_s << u"\U0001F600"_s << u"</p>"_s << 0
        << qsizetype(1) << QStringList { u"http://e"_s };
    // Markers longer than 64 characters are searched for otherwise; they must be found alike,
    // letter case ignored, also where the text repeats the marker's own start.
    const QString longBegin = u"ab"_s.repeated(40) + u"c>"_s;
    const QString longEnd = u"</"_s + QString(70, u'x') + u">"_s;
    // The text repeats "AB" 90 times, so the begin marker only matches at the tail of that run.
    // The "</" plus 69 X is a near miss for the end marker, so the scan goes on to the 70-X end.
    // Anchor "three" lies after the end, which gives 2.
    QTest::newRow("long markers, repeated starts")
        << u"<p>"_s + u"AB"_s.repeated(90) + u"C><a href=one><a href=two>"_s + u"</"_s
            + QString(69, u'X') + u"></"_s + QString(70, u'X') + u"><a href=three>"_s
        << longBegin << longEnd << 0 << qsizetype(2) << QStringList { u"one"_s, u"two"_s };
    QTest::newRow("long markers, the last begin")
        << longBegin + u"<a href=one>"_s + longBegin + u"<a href=two>"_s + longEnd << longBegin
        << longEnd << 1 << qsizetype(1) << QStringList { u"two"_s };
    QTest::newRow("long end marker only before the begin")
        << longEnd + longBegin + u"<a href=one>"_s << longBegin << longEnd << 0 << qsizetype(-1)
        << QStringList {};
    // A begin marker is matched as plain text, even when it spans several tags and CR LF pairs.
    QTest::newRow("begin spans tags and lines")
        << u"<hr>\r\n\r\n<ul><li><a href=x></ul>"_s << u"<hr>\r\n\r\n<ul>"_s << u"</ul>"_s << 0
        << qsizetype(1) << QStringList { u"x"_s };
}

void TestTagScanner::markers()
{
    QFETCH(QString, page);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(int, upOrDown);
    QFETCH(qsizetype, result);
    QFETCH(QStringList, expected);

    Scan scan;
    scan.begin = begin;
    scan.end = end;
    scan.upOrDown = upOrDown;
    checkScan(page, scan, result, expected);
}

void TestTagScanner::yieldsOncePerPass()
{
    // Passes: the rest of the body tag, two anchors, the end tag.
    const QString page = u"<body><a href=1><a href=2></body>"_s;
    // The callback counts the passes; returning true lets the scan continue.
    int calls = 0;
    QStringList links;
    QCOMPARE(GetLinks(page, u"body"_s, u"</body>"_s, 0, u"None"_s, u"href="_s, links,
                 [&] {
                     ++calls;
                     return true;
                 }),
        qsizetype(2));
    QCOMPARE(calls, 4);

    calls = 0;
    // With the begin marker missing, GetLinks returns -1 before making any pass, so the callback
    // is never called.
    QCOMPARE(GetLinks(page, u"nothing"_s, u"</body>"_s, 0, u"None"_s, u"href="_s, links,
                 [&] {
                     ++calls;
                     return true;
                 }),
        qsizetype(-1));
    QCOMPARE(calls, 0);
}

// The callback returns true on calls 1 and 2 and false on call 3 (3 < 3 fails). The scan then
// stops with ScanAbandoned, and links stays empty even though anchors had already been passed.
void TestTagScanner::abandonedScanStoresNothing()
{
    const QString page = u"<body><a href=1><a href=2><a href=3></body>"_s;
    int calls = 0;
    QStringList links;
    const qsizetype result = GetLinks(page, u"body"_s, u"</body>"_s, 0, u"None"_s, u"href="_s,
        links, [&] { return ++calls < 3; });
    QCOMPARE(result, ScanAbandoned);
    QVERIFY(links.isEmpty());
    QCOMPARE(calls, 3);
}

// 40,001 anchors, each about 27 characters, make a page of about a million characters, and the
// last link alone is 40,013 characters. Counts, offsets and link lengths therefore all go past
// signed 16-bit ranges.
void TestTagScanner::noSixteenBitLimits()
{
    const int anchors = 40000;
    QString page = u"<body>"_s;
    for (int i = 0; i < anchors; ++i)
        page += u"<a href=http://x.com/%1>"_s.arg(i);
    const QString longLink = u"http://x.com/"_s + QString(40000, u'q');
    page += u"<a href=\""_s + longLink + u"\"></body>"_s;

    QStringList links;
    QCOMPARE(GetLinks(page, u"body"_s, u"</body>"_s, 0, u"None"_s, u"href="_s, links),
        qsizetype(anchors + 1));
    // Entry 39999 must hold the link numbered 39999, which shows that order is kept across the
    // whole run.
    QCOMPARE(links.at(anchors - 1), u"http://x.com/%1"_s.arg(anchors - 1));
    QCOMPARE(links.last(), longLink);
}

QTEST_GUILESS_MAIN(TestTagScanner)
#include "tst_tagscanner.moc"
