/*
 * Checks classicHtml against a table of browser serializations, each paired with the classic text
 * expected from it. rewrite_data builds the rows, and Qt's test runner calls rewrite once per row,
 * comparing the two. The rows cover attribute quoting, line ends, the case of names, script and
 * style contents, comments, and odd, cut-short or empty input.
 */
#include "ClassicHtml.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The rewriting of the browser's serialization into the classic form, on the serializations the
// browser gives (the tests with the real browser cover whole pages).
class TestClassicHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewrite_data();
    void rewrite();
};

void TestClassicHtml::rewrite_data()
{
    QTest::addColumn<QString>("serialized");
    QTest::addColumn<QString>("classic");

    // Plain values lose their quotes, and each line end in text becomes CR LF, so "\n\n" gives
    // "\r\n\r\n".
    QTest::newRow("bare values") << u"<div class=\"nav\"><br clear=\"all\"><hr>\n\n<ul>"_s
                                 << u"<div class=nav><br clear=all><hr>\r\n\r\n<ul>"_s;
    QTest::newRow("values that keep quotes")
        << u"<a href=\"/q?a=1&amp;b=2\" title=\"two words\" data-x=\"\">"_s
        << u"<a href=\"/q?a=1&amp;b=2\" title=\"two words\" data-x=\"\">"_s;
    // Each value here keeps its quotes, and an escaped quote inside one stays an entity.
    QTest::newRow("quote, apostrophe, backtick, equals")
        << u"<p a=\"say &quot;hi&quot;\" b=\"it's\" c=\"x`y\" d=\"k=v\">"_s
        << u"<p a=\"say &quot;hi&quot;\" b=\"it's\" c=\"x`y\" d=\"k=v\">"_s;
    // Inside a value, < and > become entities but the line end stays LF, unlike the CR LF of text.
    QTest::newRow("brackets and line ends inside a value")
        << u"<p title=\"a>b\nc<d\">x</p>"_s << u"<p title=\"a&gt;b\nc&lt;d\">x</p>"_s;
    QTest::newRow("no-break space in a value stays a character")
        << u"<p title=\"a&nbsp;b\">a&nbsp;b</p>"_s << u"<p title=a\u00a0b>a&nbsp;b</p>"_s;
    QTest::newRow("names in lower case")
        << u"<svg viewBox=\"0 0 1 1\"><linearGradient></linearGradient></svg>"_s
        << u"<svg viewBox=\"0 0 1 1\"><lineargradient></lineargradient></svg>"_s;
    // Script contents are copied without escaping up to their end tag, yet their line ends still
    // become CR LF.
    QTest::newRow("raw contents") << u"<script>if (a < b && c) {}\n</div></script><p>"_s
                                  << u"<script>if (a < b && c) {}\r\n</div></script><p>"_s;
    QTest::newRow("raw contents to the end tag in capitals")
        << u"<style>a>b{}</STYLE>x"_s << u"<style>a>b{}</style>x"_s;
    QTest::newRow("comments") << u"<!-- a\nb --><!---->"_s << u"<!-- a\r\nb --><!---->"_s;
    QTest::newRow("processing instruction") << u"<?php x?>"_s << u"<?php x?>"_s;
    QTest::newRow("text escapes stay")
        << u"a &amp; b &lt; c &gt;\n"_s << u"a &amp; b &lt; c &gt;\r\n"_s;
    // Browsers keep "=x" of <a =x=1> as a name and serialize it as =x="1".
    QTest::newRow("attribute name starting with =")
        << u"<a =x=\"1\" href=\"http://e/\">e</a>"_s << u"<a =x=1 href=http://e/>e</a>"_s;
    QTest::newRow("name of = only") << u"<a ==\"\" href=\"h\">"_s << u"<a ==\"\" href=h>"_s;
    // The lone = turns into a name of its own, and so does ="", each given an empty quoted value.
    QTest::newRow("stray = and quotes") << u"<a = =\"\">"_s << u"<a ==\"\" =\"\"=\"\">"_s;
    QTest::newRow("values quoted otherwise or bare")
        << u"<a b='x y' c=z d= e>"_s << u"<a b=\"x y\" c=z d=e>"_s;
    // Input that ends inside a value still gives a closed tag.
    QTest::newRow("cut short") << u"<a href=\"x"_s << u"<a href=x>"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestClassicHtml::rewrite()
{
    QFETCH(QString, serialized);
    QFETCH(QString, classic);
    QCOMPARE(classicHtml(serialized), classic);
}

QTEST_GUILESS_MAIN(TestClassicHtml)
#include "tst_classichtml.moc"
