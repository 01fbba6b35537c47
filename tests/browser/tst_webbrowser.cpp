/*
 * Checks the WebBrowser class against a real browser engine on several fronts. These are turning
 * typed text into an address, writing a page's markup back in a classic HTML form, and holding up
 * against page scripts that override the DOM. The tests also cover reporting a page's address and
 * title, loading without layout, and the signals and results of navigation, failed loads, history
 * moves and a page too busy to answer. initTestCase creates the directory that all written pages
 * share and runs one warm-up load before init arms the warning check. Each test builds its own
 * browser and gets its pages from writePage or from a LoopbackServer local to that test.
 */
#include "BrowserTestSupport.h"
#include "WebBrowser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// m_dir lives for the whole run and holds every test's pages; writing a second page under the same
// name truncates and replaces the file.
class TestWebBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void addressFromUserInput_data();
    void addressFromUserInput();

    void serializerWritesClassicForm_data();
    void serializerWritesClassicForm();
    void serializerIgnoresPageScripts();
    void pageTextNamesItsDocument();
    void pageWithoutLayoutKeepsItsMarkup();

    void navigationRaisesBeginAndComplete();
    void failedLoadStillCompletes();
    void backAndForward();
    void pageHtmlGivesUpOnBusyPage();

private:
    QUrl writePage(const QString &name, const QByteArray &html);

    QTemporaryDir m_dir;
};

// The warm-up browser is destroyed when this function returns. It is given 20 seconds, double the
// limit of the later loads.
void TestWebBrowser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(writePage(u"warm.htm"_s, "<p>warm</p>"), 20000),
        WebBrowser::LoadResult::Loaded);
}

void TestWebBrowser::init()
{
    failOnUnexpectedWarnings();
}

// Returns an empty address when the file cannot be created. The QFile closes when this returns,
// flushing the markup before the caller loads it.
QUrl TestWebBrowser::writePage(const QString &name, const QByteArray &html)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(html);
    return QUrl::fromLocalFile(file.fileName());
}

// The rows cover trimming, a lower-cased scheme, http added to a bare host, a slash-led path read
// as a local file, and empty text giving an invalid address.
void TestWebBrowser::addressFromUserInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QUrl>("expected");

    QTest::newRow("host name") << u"www.example.org"_s << QUrl(u"http://www.example.org"_s);
    QTest::newRow("full address") << u"https://a.example/x?y=1"_s
                                  << QUrl(u"https://a.example/x?y=1"_s);
    QTest::newRow("scheme in capitals") << u"HTTP://A.EXAMPLE/"_s << QUrl(u"http://a.example/"_s);
    QTest::newRow("local path") << u"/tmp/tavrin/index.htm"_s
                                << QUrl(u"file:///tmp/tavrin/index.htm"_s);
    QTest::newRow("spaces around") << u"  www.example.org "_s << QUrl(u"http://www.example.org"_s);
    QTest::newRow("empty") << QString() << QUrl();
}

void TestWebBrowser::addressFromUserInput()
{
    QFETCH(QString, typed);
    QFETCH(QUrl, expected);
    QCOMPARE(WebBrowser::addressFromUserInput(typed), expected);
}

void TestWebBrowser::serializerWritesClassicForm_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // In the classic form, \n becomes \r\n, the omitted </li> is written out, and names and values
    // without spaces or special characters stay unquoted.
    QTest::newRow("classic markers")
        << QByteArray("<div class=nav><br clear=all><hr>\n\n<ul><li>x</ul></div>")
        << u"<div class=nav><br clear=all><hr>\r\n\r\n<ul><li>x</li></ul></div>"_s;
    QTest::newRow("names in lower case")
        << QByteArray("<DIV CLASS=Nav><IMG SRC=x.gif><A HREF=/r>R</A></DIV>")
        << u"<div class=Nav><img src=x.gif><a href=/r>R</a></div>"_s;
    // The href, the spaced title and the empty data-x keep their quotes; only id=plain is written
    // bare.
    QTest::newRow("values that need quotes")
        << QByteArray("<a href=\"http://a.example/?q=1&amp;r=2\" title=\"two words\" id=plain "
                      "data-x=\"\">t</a>")
        << u"<a href=\"http://a.example/?q=1&amp;r=2\" title=\"two words\" id=plain "
           "data-x=\"\">t</a>"_s;
    // Double quotes inside a value become &quot; and > becomes &gt;. A backtick or single quote
    // only makes the value quoted, without escaping.
    QTest::newRow("quotes, brackets and backtick in values")
        << QByteArray("<p title='say \"hi\"' class=\"a>b\" lang=\"x`y\" dir=\"a'b\"></p>")
        << u"<p title=\"say &quot;hi&quot;\" class=\"a&gt;b\" lang=\"x`y\" dir=\"a'b\"></p>"_s;
    QTest::newRow("escapes in text") << QByteArray("<p>a &amp; b &lt; c &gt; d&nbsp;e \"q\"</p>")
                                     << u"<p>a &amp; b &lt; c &gt; d&nbsp;e \"q\"</p>"_s;
    // Script, style and xmp contents are written unescaped; only their line ends change.
    QTest::newRow("raw contents as they stand")
        << QByteArray("<script>if (a < b && c > d) {}\nx()</script>"
                      "<style>p > a { }</style><xmp>1 < 2 & 3</xmp>")
        << u"<script>if (a < b && c > d) {}\r\nx()</script>"
           "<style>p > a { }</style><xmp>1 < 2 & 3</xmp>"_s;
    QTest::newRow("comments and line ends")
        << QByteArray("<!-- begin\nresults --><pre>one\ntwo</pre>")
        << u"<!-- begin\r\nresults --><pre>one\r\ntwo</pre>"_s;
    // Inputs named after DOM properties shadow those properties on the form element, yet the
    // output must still equal the input.
    QTest::newRow("clobbering names")
        << QByteArray("<form name=f><input name=firstChild><input name=nextSibling>"
                      "<input name=attributes><input name=localName><input name=nodeType>"
                      "</form><img name=documentElement><p>after</p>")
        << u"<form name=f><input name=firstChild><input name=nextSibling>"
           "<input name=attributes><input name=localName><input name=nodeType>"
           "</form><img name=documentElement><p>after</p>"_s;
    // The browser keeps "=x" as an attribute name; the rewrite once looped on it for ever.
    QTest::newRow("attribute name starting with =")
        << QByteArray("<a =x=1 href=\"http://e/\">e</a><a = href=f>f</a>")
        << u"<a =x=1 href=http://e/>e</a><a ==\"\" href=f>f</a>"_s;
    // Template contents are written out, although they belong to the template's own fragment
    // rather than to its children.
    QTest::newRow("template contents")
        << QByteArray("<template><b>x</b></template>") << u"<template><b>x</b></template>"_s;
}

void TestWebBrowser::serializerWritesClassicForm()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    WebBrowser browser;
    // Each row's file is named after its data tag with spaces turned into underscores, so the row
    // "classic markers" writes classic_markers.htm.
    const QUrl page = writePage(
        u"%1.htm"_s.arg(QString::fromLatin1(QTest::currentDataTag())).replace(u' ', u'_'),
        "<html><head></head><body>" + body + "</body></html>");
    QCOMPARE(browser.loadAndWait(page, 10000), WebBrowser::LoadResult::Loaded);
    // pageHtml leaves out the html element's own tags, so the text starts at <head>.
    QCOMPARE(browser.pageHtml(), u"<head></head><body>"_s + expected + u"</body>"_s);
}

void TestWebBrowser::serializerIgnoresPageScripts()
{
    // The page breaks every DOM function and getter that a serializer in the page's own world
    // would call; the text must come out as the page holds it all the same.
    const QByteArray breaker
        = "<script>"
          "Object.defineProperty(Node.prototype,'firstChild',{get(){return null}});"
          "Object.defineProperty(Node.prototype,'nextSibling',{get(){return null}});"
          "Object.defineProperty(Element.prototype,'innerHTML',{get(){return 'X'}});"
          "Object.defineProperty(Document.prototype,'documentElement',{get(){return null}});"
          "String.prototype.replace=function(){return 'X'};"
          "String.prototype.toLowerCase=function(){return 'x'};"
          "Array.prototype.push=function(){throw 1};"
          "Function.prototype.call=function(){return null};"
          "</script>";
    WebBrowser browser;
    const QUrl page = writePage(u"breaker.htm"_s,
        "<html><head></head><body><DIV CLASS=r><a href=\"/a?b=1&amp;c\">"
        "one &amp; two</a></DIV>"
            + breaker + "</body></html>");
    QCOMPARE(browser.loadAndWait(page, 10000), WebBrowser::LoadResult::Loaded);
    // false runs the script in the page's own world, where the overridden getter yields null. This
    // shows the breaker took effect before pageHtml is read.
    QCOMPARE(browser.runScript(u"document.documentElement"_s, false), QVariant());
    // The breaker script itself comes out verbatim, as raw script contents do.
    QCOMPARE(browser.pageHtml(),
        u"<head></head><body><div class=r><a href=\"/a?b=1&amp;c\">one &amp; two</a></div>"_s
            + QString::fromLatin1(breaker) + u"</body>"_s);
}

void TestWebBrowser::pageTextNamesItsDocument()
{
    // The document's address and title come with its text, as the document has them: after the
    // page changed its own address, and although named elements and the page's scripts shadow
    // the document's own properties.
    LoopbackServer server;
    // The named form and image shadow document.URL and document.title, the script overrides both
    // getters, and replaceState moves the address without a new load.
    server.addPage(u"/titled.htm"_s,
        "<html><head><title>  A   title\n&amp; more </title></head><body>"
        "<form name=URL></form><img name=title src=data:,>"
        "<script>Object.defineProperty(Document.prototype,'title',{get(){return 'forged'}});"
        "Object.defineProperty(Document.prototype,'URL',{get(){return 'http://forged.example/'}});"
        "history.replaceState(null,'','/moved.htm?x=1');</script></body></html>");
    QVERIFY(server.start());
    WebBrowser browser;
    QSignalSpy moved(&browser, &WebBrowser::locationChanged);
    QCOMPARE(
        browser.loadAndWait(server.url(u"/titled.htm"_s), 10000), WebBrowser::LoadResult::Loaded);
    // The address is polled until it shows the replaced one, and the spy checks that the change
    // was also signalled.
    QTRY_COMPARE(browser.location(), server.url(u"/moved.htm?x=1"_s));
    QVERIFY(!moved.isEmpty());
    // Reads with a 10-second limit. The title "  A   title\n&amp; more " is expected to fold to
    // the text checked below.
    const WebBrowser::PageText text = browser.readPageHtml(10000);
    QCOMPARE(text.result, WebBrowser::ReadResult::Read);
    QCOMPARE(text.address, server.url(u"/moved.htm?x=1"_s));
    // The title as a browser's tab shows it: its spaces folded.
    QCOMPARE(text.title, u"A title & more"_s);
    server.stop();
}

void TestWebBrowser::pageWithoutLayoutKeepsItsMarkup()
{
    // Without layout the page is not drawn, but its markup, what its scripts add included, is the
    // same; with layout wanted again the next page is drawn.
    const QByteArray body = "<body><p style=\"height: 500px\">tall</p><script>"
                            "const a = document.createElement('a'); a.href = '/added';"
                            "a.textContent = document.adoptedStyleSheets.length;"
                            "document.body.appendChild(a);</script></body>";
    const QUrl page = writePage(u"tall.htm"_s, "<html><head></head>" + body + "</html>");
    const QString height = u"document.documentElement.getBoundingClientRect().height"_s;
    WebBrowser browser;
    // Layout is switched off before the load, so the page's root measures 0 in height.
    browser.setLayoutWanted(false);
    QCOMPARE(browser.loadAndWait(page, 10000), WebBrowser::LoadResult::Loaded);
    QCOMPARE(browser.runScript(height, false).toDouble(), 0.0);
    // The page sees the program's sheet among its adopted ones, and nothing of it in its markup.
    QCOMPARE(browser.pageHtml(),
        u"<head></head>"_s
            + QString::fromLatin1(body).replace(
                u"</script>"_s, u"</script><a href=/added>1</a>"_s));

    // With layout back on, the same page loaded again is at least 500 pixels tall, and its script
    // counts no adopted sheet.
    browser.setLayoutWanted(true);
    QCOMPARE(browser.loadAndWait(page, 10000), WebBrowser::LoadResult::Loaded);
    QVERIFY(browser.runScript(height, false).toDouble() >= 500);
    QVERIFY(browser.pageHtml().contains(u"<a href=/added>0</a>"_s));
}

void TestWebBrowser::navigationRaisesBeginAndComplete()
{
    LoopbackServer server;
    server.addPage(u"/one.htm"_s, "<html><body><a href=/two.htm>two</a></body></html>");
    QVERIFY(server.start());

    WebBrowser browser;
    QSignalSpy begin(&browser, &WebBrowser::downloadBegin);
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    // Typed without a scheme, as a person would.
    const QUrl expected = server.url(u"/one.htm"_s);
    QVERIFY(browser.navigate(expected.toString().mid(7)));
    // Right after navigate, the browser either reports that it is loading or has not yet signalled
    // a begin.
    QVERIFY(browser.isLoading() || begin.count() == 0);
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(begin.count(), 1);
    QCOMPARE(browser.location(), expected);
    QCOMPARE(browser.locationURL(), expected.toString());
    QVERIFY(!browser.isLoading());
    QVERIFY(browser.pageHtml().contains(u"<a href=/two.htm>two</a>"_s));

    // Blank text is refused, and no begin follows within 50 ms.
    QVERIFY(!browser.navigate(u"   "_s));
    QTest::qWait(50);
    QCOMPARE(begin.count(), 1);
    server.stop();
}

void TestWebBrowser::failedLoadStillCompletes()
{
    LoopbackServer server;
    QVERIFY(server.start());
    // Starting and then stopping the server gives an address on this machine where nothing
    // listens.
    const QUrl closed = server.url(u"/gone.htm"_s);
    server.stop();

    WebBrowser browser;
    QSignalSpy begin(&browser, &WebBrowser::downloadBegin);
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    // The failed load still signals one begin and one complete, and loadAndWait on the same
    // address reports Failed.
    QVERIFY(browser.navigate(closed));
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(begin.count(), 1);
    QCOMPARE(browser.loadAndWait(closed, 10000), WebBrowser::LoadResult::Failed);
}

void TestWebBrowser::backAndForward()
{
    WebBrowser browser;
    QSignalSpy begin(&browser, &WebBrowser::downloadBegin);
    // Nothing to go back or forward to: nothing happens.
    QVERIFY(!browser.goBack());
    QVERIFY(!browser.goForward());
    QTest::qWait(50);
    QCOMPARE(begin.count(), 0);

    const QUrl first = writePage(u"first.htm"_s, "<p>first</p>");
    const QUrl second = writePage(u"second.htm"_s, "<p>second</p>");
    QCOMPARE(browser.loadAndWait(first, 10000), WebBrowser::LoadResult::Loaded);
    QCOMPARE(browser.loadAndWait(second, 10000), WebBrowser::LoadResult::Loaded);
    // This spy starts after both loads, so it counts only the history moves.
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    QVERIFY(browser.goBack());
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(browser.location(), first);
    QVERIFY(browser.goForward());
    QTRY_COMPARE(complete.count(), 2);
    QCOMPARE(browser.location(), second);
    // At the end of the history, forward returns false.
    QVERIFY(!browser.goForward());
}

void TestWebBrowser::pageHtmlGivesUpOnBusyPage()
{
    WebBrowser browser;
    QCOMPARE(browser.loadAndWait(writePage(u"calm.htm"_s, "<p>calm</p>"), 10000),
        WebBrowser::LoadResult::Loaded);
    // The page's script never returns, so no other script gets to run in it.
    QCOMPARE(browser.runScript(u"for (;;) {}"_s, false, 200), QVariant());
    // The 200 ms script call returns no value and leaves the page busy, so readPageHtml must give
    // up with TimedOut and no text, and do so within five seconds although its own limit is one.
    QElapsedTimer timer;
    timer.start();
    const WebBrowser::PageText text = browser.readPageHtml(1000);
    QCOMPARE(text.result, WebBrowser::ReadResult::TimedOut);
    QCOMPARE(text.html, QString());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

TAVRIN_BROWSER_TEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
