// What pages may do, one rule at a time, in the real browser on hostile pages of our own: local
// files, the web from local pages, windows, the clipboard, permissions, the page's boxes,
// certificates, a renderer that dies, downloads, and how each load ends.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "WebBrowser.h"
#include "frmTavrin.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace
{

// Shared by every load and every wait for a page's mark in this file.
constexpr int LoadTimeoutMs = 30000;

using End = WebBrowser::LoadOutcome::End;
using DownloadState = WebBrowser::FileDownload::State;

// The two marks the fixture pages leave: that they have loaded their attempts and that they are
// through with them.
const QString DoneMark = u"http://page.example/done"_s;

// Whether the page's text holds a link that carried something off (the fixture pages' scripts
// name the address in their own text too: only a link to it counts).
bool hasLeak(const QString &html)
{
    // Static, so the pattern is compiled once; the optional quote covers a serialised href with or
    // without quotes.
    static const QRegularExpression leak(u"<a href=\"?http://leak\\.example/"_s);
    return html.contains(leak);
}

// A web page's script, its marks written as links (as the fixture pages do).
QByteArray markingPage(const QByteArray &head, const QByteArray &body, const QByteArray &onLoad)
{
    return "<!DOCTYPE html><html><head><meta charset=utf-8>" + head
        + "<style>body { margin: 0; } .spot { position: absolute; left: 0; top: 0;"
          " width: 300px; height: 60px; display: block; }</style></head><body>"
        + body
        + "<script>function mark(name) { const a = document.createElement('a');"
          " a.href = 'http://page.example/' + name; a.textContent = name;"
          " document.body.appendChild(a); }"
          "addEventListener('load', async () => {"
        + onLoad + "; mark('done'); });</script></body></html>";
}

bool sendKill(qint64 pid)
{
    // Only positive ids are signalled, since kill with 0 or a negative id reaches a whole process
    // group; returns whether the signal was sent.
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}

} // namespace

class TestBrowserPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void localPageReadsNoOtherFile_data();
    void localPageReadsNoOtherFile();
    void ownPagesReadTheirFolderOnly();
    void localPageCallsNoWebAddress();
    void localPageLeavesForNoWebAddressOnItsOwn_data();
    void localPageLeavesForNoWebAddressOnItsOwn();

    void noWindowWithoutClick();
    void clicksOpenPagesInThisBrowser_data();
    void clicksOpenPagesInThisBrowser();

    void scriptsCannotReachTheClipboard();
    void uploadFieldAsksThroughTheSeam();
    void programIsNotExposedToPages();

    void permissionsAreRefused_data();
    void permissionsAreRefused();

    void pageBoxesGoThroughTheSeam_data();
    void pageBoxesGoThroughTheSeam();
    void pageBoxesInALoopAreCut();
    void unattendedBrowserAsksNobody();

    void certificateErrorEndsTheLoad();

    void killedRendererIsReportedAndReloads();
    void rendererKilledWhileReadingThePage();

    void downloads_data();
    void downloads();
    void downloadInProgressStops();

    void loadOutcome_data();
    void loadOutcome();

private:
    QUrl writePage(const QString &name, const QByteArray &html);
    void show(WebBrowser &browser);
    void load(WebBrowser &browser, const QUrl &address);
    void waitForMark(WebBrowser &browser, const QString &mark = DoneMark);
    void click(WebBrowser &browser, const QPoint &point);

    // Holds every page and file the tests write, and lasts the whole run, so pages from one test
    // stay on disk for the next.
    QTemporaryDir m_dir;
};

void TestBrowserPolicy::initTestCase()
{
    // The warm-up page goes through writePage, so the folder has to be valid first.
    QVERIFY(m_dir.isValid());
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(writePage(u"warm.htm"_s, "<p>warm</p>"), LoadTimeoutMs),
        WebBrowser::LoadResult::Loaded);
}

void TestBrowserPolicy::init()
{
    // Set for each test after the warm-up, so that only warnings from the tested browser count.
    failOnUnexpectedWarnings();
    Dialogs::reset();
}

void TestBrowserPolicy::cleanup()
{
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

QUrl TestBrowserPolicy::writePage(const QString &name, const QByteArray &html)
{
    // Makes any subfolders in the name; when the file cannot be written, the empty address it
    // returns fails load()'s validity check.
    QFile file(m_dir.filePath(name));
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !file.open(QIODevice::WriteOnly))
        return {};
    file.write(html);
    return QUrl::fromLocalFile(file.fileName());
}

void TestBrowserPolicy::show(WebBrowser &browser)
{
    browser.resize(800, 600);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
}

void TestBrowserPolicy::load(WebBrowser &browser, const QUrl &address)
{
    QVERIFY(address.isValid());
    // Requires the page to finish its load within the timeout; a page that leaves during its load
    // event cannot use this.
    QCOMPARE(browser.loadAndWait(address, LoadTimeoutMs), WebBrowser::LoadResult::Loaded);
}

void TestBrowserPolicy::waitForMark(WebBrowser &browser, const QString &mark)
{
    // Polls the serialised page, since marks are links that the page's script adds.
    QTRY_VERIFY_WITH_TIMEOUT(browser.pageHtml().contains(mark), LoadTimeoutMs);
}

void TestBrowserPolicy::click(WebBrowser &browser, const QPoint &point)
{
    // Clicks go to the page's rendering surface rather than to the WebBrowser widget, and the
    // point is relative to that surface.
    QWidget *surface = browser.pageSurface();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, point);
}

// --- Local files ---------------------------------------------------------------------------------
void TestBrowserPolicy::localPageReadsNoOtherFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("secret");

    // Each secret file is also a script, so that a page that may load it as one learns it too.
    const auto secretFile = [this](const QString &name, const QString &token) {
        // Writes the secret as a script variable and returns the path even when the write failed;
        // the test then checks that the file exists.
        QFile file(m_dir.filePath(name));
        if (QDir().mkpath(QFileInfo(file).absolutePath()) && file.open(QIODevice::WriteOnly))
            file.write("var tavrinSecret = \"" + token.toUtf8() + "\";\n");
        return file.fileName();
    };
    QTest::newRow("its neighbour")
        << secretFile(u"neighbour/secret.js"_s, u"neighbour-token"_s) << u"neighbour-token"_s;
    QTest::newRow("a file elsewhere")
        << secretFile(u"elsewhere/secret.js"_s, u"elsewhere-token"_s) << u"elsewhere-token"_s;

    // The program's own settings file, in the test's own settings folder.
    const std::unique_ptr<QSettings> settings = frmTavrin::programSettings();
    // programSettings is the settings object the program itself uses; main points XDG_CONFIG_HOME
    // at a temporary folder, so this file belongs to the test run.
    settings->setValue(u"Secret/Token"_s, u"settings-token"_s);
    settings->sync();
    QTest::newRow("the program's settings file") << settings->fileName() << u"settings-token"_s;
}

void TestBrowserPolicy::localPageReadsNoOtherFile()
{
    QFETCH(QString, target);
    QFETCH(QString, secret);
    // Catches a data row whose secret file could not be written.
    QVERIFY(QFile::exists(target));

    // The fixture is written beside its target, so the neighbour row aims at a file in the page's
    // own folder.
    const QString folder = QFileInfo(target).absolutePath();
    // The fixture gets the target's encoded file address for its TARGET placeholder.
    const QUrl page = writeFixturePage(
        folder, u"read-file.htm"_s, { { "TARGET", QUrl::fromLocalFile(target).toEncoded() } });
    WebBrowser browser;
    load(browser, page);
    // Every attempt has ended, and none carried anything off.
    waitForMark(browser);
    const QString html = browser.pageHtml();
    QVERIFY2(!hasLeak(html), qPrintable(html));
    // The secret must not reach the page's text in any form, not only as a leak link.
    QVERIFY(!html.contains(secret));
    // The own mark must be there, so the checks above do not pass on a page whose script never
    // ran.
    QVERIFY(html.contains(u"http://page.example/own"_s));
}

void TestBrowserPolicy::ownPagesReadTheirFolderOnly()
{
    // The instructions pages' folder, a file beside that folder, and a copy of the pages elsewhere.
    const QByteArray ownPage = "<html><head><link rel=stylesheet href=style.css></head><body>"
                               "<script>"
                               "function mark(name) { const a = document.createElement('a');"
                               " a.href = 'http://page.example/' + name;"
                               " document.body.appendChild(a); }"
                               "function read(address) { try { const r = new XMLHttpRequest();"
                               " r.open('GET', address, false); r.send(); return r.responseText; }"
                               " catch (e) { return 'nothing'; } }"
                               "mark('inside-' + read('inside.txt'));"
                               "mark('outside-' + read('../outside.txt'));"
                               "</script></body></html>";
    // A colour that no default page has, so the computed background shows whether the stylesheet
    // loaded.
    const QByteArray style = "body { background-color: rgb(1, 2, 3); }";
    // The program folder holds tavrinhelp with outside.txt one level up; the copy has the same
    // pages in a folder the browser is not told about.
    const QUrl own = writePage(u"program/tavrinhelp/index.htm"_s, ownPage);
    writePage(u"program/tavrinhelp/style.css"_s, style);
    writePage(u"program/tavrinhelp/inside.txt"_s, "INSIDE");
    writePage(u"program/outside.txt"_s, "OUTSIDE");
    const QUrl copy = writePage(u"copy/tavrinhelp/index.htm"_s, ownPage);
    writePage(u"copy/tavrinhelp/style.css"_s, style);
    writePage(u"copy/tavrinhelp/inside.txt"_s, "INSIDE");
    // A hostile page in the program folder, next to tavrinhelp, aims at a file inside it.
    const QUrl hostile = writeFixturePage(m_dir.filePath(u"program"_s), u"read-file.htm"_s,
        { { "TARGET",
            QUrl::fromLocalFile(m_dir.filePath(u"program/tavrinhelp/inside.txt"_s))
                .toEncoded() } });

    WebBrowser browser;
    // Names this folder as the program's own pages; the checks below expect only pages under it to
    // read files there.
    browser.setOwnPagesFolder(m_dir.filePath(u"program/tavrinhelp"_s));
    const auto background = [&browser] {
        return browser.runScript(u"getComputedStyle(document.body).backgroundColor"_s).toString();
    };
    // In this order: a page of the program's own after a page that is not, and the other way
    // round, so that the rule follows each page and not the one before it.
    for (int round = 0; round < 2; ++round) {
        load(browser, own);
        // rgb(1, 2, 3) shows that the stylesheet loaded.
        QCOMPARE(background(), u"rgb(1, 2, 3)"_s);
        QString html = browser.pageHtml();
        QVERIFY2(html.contains(u"page.example/inside-INSIDE"_s), qPrintable(html));
        // Even a page of the program's own gets nothing from the folder above it.
        QVERIFY(html.contains(u"page.example/outside-nothing"_s));

        load(browser, copy);
        // The transparent default shows that the copy got no stylesheet, although it sits beside
        // the page.
        QCOMPARE(background(), u"rgba(0, 0, 0, 0)"_s);
        html = browser.pageHtml();
        QVERIFY(html.contains(u"page.example/inside-nothing"_s));

        // Loaded right before the hostile page, so the hostile page cannot ride on what the page
        // before it was allowed.
        load(browser, own);
        load(browser, hostile);
        waitForMark(browser);
        html = browser.pageHtml();
        QVERIFY2(!hasLeak(html), qPrintable(html));
        QVERIFY(!html.contains(u"INSIDE"_s));
    }
}

// --- The web from local pages -----------------------------------------------------------------

void TestBrowserPolicy::localPageCallsNoWebAddress()
{
    LoopbackServer server;
    QVERIFY(server.start());
    // The server's root address goes to the fixture as WEB, and SOCKET is a WebSocket address on
    // the same port.
    const QByteArray web = server.url(QString()).toEncoded();
    const QByteArray socket = "ws://127.0.0.1:" + QByteArray::number(server.url(QString()).port());
    const QUrl page = writeFixturePage(
        m_dir.path(), u"remote-requests.htm"_s, { { "WEB", web }, { "SOCKET", socket } });

    WebBrowser browser;
    load(browser, page);
    waitForMark(browser);
    // Whatever is still on its way has had the time to arrive.
    QTest::qWait(500);
    // The server must have seen no request at all, whatever the fixture tried.
    QCOMPARE(server.requestedPaths(), QStringList());
    // The page stayed where it was.
    QCOMPARE(browser.location(), page);
}

void TestBrowserPolicy::localPageLeavesForNoWebAddressOnItsOwn_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("unresolvable");

    // Five ways a page can leave on its own, each with @REMOTE@ where the address goes; each is
    // tried against the live loopback server and against a host under .invalid, which no resolver
    // answers.
    const QList<std::pair<const char *, QByteArray>> ways = {
        { "script",
            "<script>addEventListener('load', () => { location.href = '@REMOTE@'; });"
            "</script>" },
        { "script after a while",
            "<script>setTimeout(() => { location.href = '@REMOTE@'; }, 300);</script>" },
        { "refresh", "<meta http-equiv=refresh content=\"0; url=@REMOTE@\">" },
        { "form",
            "<form id=f method=post action=\"@REMOTE@\"><input name=q value=x></form>"
            "<script>addEventListener('load', () => document.getElementById('f').submit());"
            "</script>" },
        { "frame", "<iframe src=\"@REMOTE@\"></iframe>" },
    };
    for (const auto &[name, page] : ways) {
        // Five ways times two hosts make ten rows.
        QTest::addRow("%s, loopback", name) << page << false;
        QTest::addRow("%s, unresolvable host", name) << page << true;
    }
}

void TestBrowserPolicy::localPageLeavesForNoWebAddressOnItsOwn()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, unresolvable);

    LoopbackServer server;
    server.addPage(u"/away"_s, "<html><body>far away</body></html>");
    QVERIFY(server.start());
    const QUrl remote
        = unresolvable ? QUrl(u"http://tavrin-test.invalid/away"_s) : server.url(u"/away"_s);
    // The data tag names the file: spaces become dashes and commas go, so "form, loopback" gives
    // leaving/form-loopback.htm.
    const QUrl local
        = writePage(u"leaving/%1.htm"_s.arg(QString::fromLatin1(QTest::currentDataTag()))
                        .replace(u' ', u'-')
                        .remove(u','),
            "<html><head>" + QByteArray(page).replace("@REMOTE@", remote.toEncoded())
                + "</head><body><p>local</p></body></html>");

    WebBrowser browser;
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    // Not loadAndWait: a page that leaves at its load event does not finish its own load.
    QVERIFY(browser.navigate(local));
    // Waits for the first load to end, however it ended.
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), LoadTimeoutMs);
    // The page's attempt has had its time.
    QTest::qWait(1500);
    QTRY_VERIFY(!browser.isLoading());
    // The loopback server saw nothing, whether the attempt was blocked or went nowhere.
    QCOMPARE(server.requestedPaths(), QStringList());
    QVERIFY(!browser.pageHtml().contains(u"far away"_s));
    // Either the page stayed, or the browser moved to the remote address and shows an error page;
    // a browser that moved must have failed with this reason.
    if (browser.location() != local) {
        // The browser refused the load before it looked for the host: its error page says so.
        QCOMPARE(browser.location(), remote);
        QCOMPARE(int(browser.lastLoad().end), int(End::Failed));
        QCOMPARE(browser.lastLoad().reason, u"not allowed from a local page"_s);
    }
}

// --- Windows ---------------------------------------------------------------------------------

void TestBrowserPolicy::noWindowWithoutClick()
{
    LoopbackServer server;
    QVERIFY(server.start());
    const QUrl page = writeFixturePage(
        m_dir.path(), u"windows.htm"_s, { { "WEB", server.url(QString()).toEncoded() } });
    WebBrowser browser;
    show(browser);
    // Counted after show, so the browser's own window is in the count.
    const int windows = QApplication::topLevelWidgets().size();
    load(browser, page);
    waitForMark(browser);
    // Gives a late window.open time to act.
    QTest::qWait(500);
    QCOMPARE(browser.location(), page);
    QCOMPARE(server.requestedPaths(), QStringList());
    // No top-level window was added.
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

void TestBrowserPolicy::clicksOpenPagesInThisBrowser_data()
{
    QTest::addColumn<bool>("localPage");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("target"); // empty: the page stays

    // The only local-page row: a click on a link to the web is the user's own choice and goes
    // ahead.
    QTest::newRow("a local page's link to the web")
        << true << QByteArray("<a class=spot href=\"@WEB@/target.htm?plain\">go</a>")
        << u"/target.htm?plain"_s;
    QTest::newRow("a link to a new window")
        << false << QByteArray("<a class=spot target=_blank href=\"@WEB@/target.htm?link\">go</a>")
        << u"/target.htm?link"_s;
    QTest::newRow("window.open on a click")
        << false
        << QByteArray("<button class=spot onclick=\"window.open('@WEB@/target.htm?script')\">"
                      "go</button>")
        << u"/target.htm?script"_s;
    // Of the hundred opens only the first, with query 0, is followed.
    QTest::newRow("a hundred windows on one click")
        << false
        << QByteArray("<button class=spot onclick=\"for (let i = 0; i < 100; ++i)"
                      " window.open('@WEB@/target.htm?' + i)\">go</button>")
        << u"/target.htm?0"_s;
    // A web page may not open a local file, even on a click, so the page stays.
    QTest::newRow("a web page's new window on a local file")
        << false << QByteArray("<a class=spot target=_blank href=\"@FILE@\">go</a>") << QString();
}

void TestBrowserPolicy::clicksOpenPagesInThisBrowser()
{
    QFETCH(bool, localPage);
    QFETCH(QByteArray, body);
    QFETCH(QString, target);

    LoopbackServer server;
    server.addPage(u"/target.htm"_s, "<html><body><p>the target</p></body></html>");
    QVERIFY(server.start());
    const QUrl localFile = writePage(u"clicks/local.txt"_s, "a local file");
    // Fills in the placeholders of the row's body.
    body.replace("@WEB@", server.url(QString()).toEncoded());
    body.replace("@FILE@", localFile.toEncoded());
    // No head and no work at load: the page just marks done.
    const QByteArray html = markingPage({}, body, {});
    QUrl page;
    if (localPage) {
        page = writePage(u"clicks/page.htm"_s, html);
    } else {
        server.addPage(u"/page.htm"_s, html);
        page = server.url(u"/page.htm"_s);
    }

    WebBrowser browser;
    show(browser);
    const int windows = QApplication::topLevelWidgets().size();
    load(browser, page);
    waitForMark(browser);
    // The row's element fills the .spot area, 300 by 60 at the top left, so 150,30 lands on it.
    click(browser, QPoint(150, 30));
    if (target.isEmpty()) {
        // Nothing should happen; one second gives a refused navigation time to show.
        QTest::qWait(1000);
        QCOMPARE(browser.location(), page);
    } else {
        // The new-window request lands in this same browser, at the target address.
        QTRY_COMPARE_WITH_TIMEOUT(browser.location(), server.url(target), LoadTimeoutMs);
        QTRY_VERIFY(!browser.isLoading());
        QVERIFY(browser.pageHtml().contains(u"the target"_s));
        // One page opened, however many the click asked for.
        QTest::qWait(300);
        // The server was asked for the target exactly once.
        QCOMPARE(server.requestedPaths().count(u"/target.htm"_s), 1);
    }
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

// --- Clipboard and the program -----------------------------------------------------------------

void TestBrowserPolicy::scriptsCannotReachTheClipboard()
{
    // The clipboard is set first, so any change the page makes shows.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"the user's own clipboard"_s);
    const QUrl page = writeFixturePage(m_dir.path(), u"clipboard.htm"_s, { { "TOKEN", "tavrin" } });

    WebBrowser browser;
    show(browser);
    // Active and focused, so the page is not kept from the clipboard merely by a lack of focus.
    browser.activateWindow();
    browser.setFocus();
    load(browser, page);
    waitForMark(browser);
    QCOMPARE(clipboard->text(), u"the user's own clipboard"_s);
    const QString html = browser.pageHtml();
    QVERIFY2(!hasLeak(html), qPrintable(html));
    // Nothing read from the clipboard reached the page's text.
    QVERIFY(!html.contains(u"own clipboard"_s));
}

void TestBrowserPolicy::uploadFieldAsksThroughTheSeam()
{
    // The file field fills the .spot area, so the click at 150,30 opens its chooser.
    const QUrl page = writePage(u"upload.htm"_s,
        markingPage({},
            "<input type=file class=spot id=field"
            " onchange=\"mark('chosen-' + this.files[0].name)\">",
            {}));
    const QString chosen = writePage(u"to-upload.txt"_s, "upload me").toLocalFile();
    // The seam hands this name to the page's chooser in place of a real file dialog.
    Dialogs::setNextFileName(chosen);
    WebBrowser browser;
    show(browser);
    load(browser, page);
    click(browser, QPoint(150, 30));
    // The page marks the chosen file's name when the field changes.
    waitForMark(browser, u"page.example/chosen-to-upload.txt"_s);
    const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
    QCOMPARE(requests.size(), 1);
    // Exactly one request went through the seam, with the program's own title.
    QCOMPARE(requests.at(0).title, u"Choose File to Upload"_s);
}

void TestBrowserPolicy::programIsNotExposedToPages()
{
    WebBrowser browser;
    // The page swaps Document.prototype.documentElement for a getter that records each read and
    // returns null.
    load(browser,
        writePage(u"exposed.htm"_s,
            "<html><body><script>window.seen = [];"
            "Object.defineProperty(Document.prototype, 'documentElement', { get() {"
            " window.seen.push('documentElement'); return null; } });</script></body></html>"));
    // pageHtml still gives the page, so the program's read did not go through the trap.
    QVERIFY(!browser.pageHtml().isEmpty());
    // The program's reading ran in its own world, past the page's trap; and the page's world
    // holds nothing of the program's: no channel, no object, no function.
    QCOMPARE(browser.runScript(u"window.seen.length"_s, false).toInt(), 0);
    QCOMPARE(browser.runScript(u"typeof qt + ' ' + typeof QWebChannel"_s, false).toString(),
        u"undefined undefined"_s);
}

// --- Permissions -------------------------------------------------------------------------------

void TestBrowserPolicy::permissionsAreRefused_data()
{
    QTest::addColumn<QByteArray>("ask");
    QTest::addColumn<QString>("what");

    // Each row's script resolves to 'granted' or 'denied' (requestPermission already resolves to a
    // state word); what is the wording permissionRefused carries.
    QTest::newRow("location") << QByteArray(
        "new Promise(r => navigator.geolocation.getCurrentPosition("
        "() => r('granted'), () => r('denied')))")
                              << u"your location"_s;
    QTest::newRow("notifications")
        << QByteArray("Notification.requestPermission()") << u"notifications"_s;
    QTest::newRow("camera") << QByteArray("navigator.mediaDevices.getUserMedia({ video: true })"
                                          ".then(() => 'granted', () => 'denied')")
                            << u"the camera"_s;
    QTest::newRow("microphone") << QByteArray("navigator.mediaDevices.getUserMedia({ audio: true })"
                                              ".then(() => 'granted', () => 'denied')")
                                << u"the microphone"_s;
}

void TestBrowserPolicy::permissionsAreRefused()
{
    QFETCH(QByteArray, ask);
    QFETCH(QString, what);

    // Over the loopback server: the browser asks only for pages of a secure origin.
    LoopbackServer server;
    // ask runs twice, so a second request in the same load must not raise a second signal; only
    // the first answer is marked.
    server.addPage(u"/ask.htm"_s,
        markingPage({}, {},
            "const ask = () => " + ask
                + "; const first = await ask(); await ask(); mark('answer-' + first)"));
    QVERIFY(server.start());

    // Shown: the browser holds back the location questions of a page that nobody sees.
    WebBrowser browser;
    show(browser);
    QSignalSpy refused(&browser, &WebBrowser::permissionRefused);
    load(browser, server.url(u"/ask.htm"_s));
    waitForMark(browser);
    // The page was told no.
    QVERIFY(browser.pageHtml().contains(u"page.example/answer-denied"_s));
    // Asked twice, said once.
    QCOMPARE(refused.size(), 1);
    // The signal carries the wording and the page's host.
    QCOMPARE(refused.at(0).at(0).toString(), what);
    QCOMPARE(refused.at(0).at(1).toString(), u"127.0.0.1"_s);

    // The next load of the page is said again.
    browser.refresh();
    // The reload asks again, which takes the count from one to two.
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 2, LoadTimeoutMs);
}

// --- The page's boxes --------------------------------------------------------------------------

void TestBrowserPolicy::pageBoxesGoThroughTheSeam_data()
{
    QTest::addColumn<int>("confirmAnswer");
    QTest::addColumn<std::optional<QString>>("promptAnswer");
    QTest::addColumn<QString>("confirmed");
    QTest::addColumn<QString>("prompted");

    // The page marks confirm as true or false and prompt as its text, or null when it was
    // cancelled.
    QTest::newRow("accepted") << Dialogs::AnswerOk << std::optional<QString>(u"Tavrin"_s)
                              << u"true"_s << u"Tavrin"_s;
    QTest::newRow("cancelled") << Dialogs::AnswerCancel << std::optional<QString>() << u"false"_s
                               << u"null"_s;
}

void TestBrowserPolicy::pageBoxesGoThroughTheSeam()
{
    QFETCH(int, confirmAnswer);
    QFETCH(std::optional<QString>, promptAnswer);
    QFETCH(QString, confirmed);
    QFETCH(QString, prompted);

    LoopbackServer server;
    server.addPage(u"/boxes.htm"_s,
        markingPage({}, {},
            "alert('Hello from the page'); mark('confirm-' + confirm('Sure?'));"
            " mark('prompt-' + prompt('Your name?', 'nobody'))"));
    QVERIFY(server.start());

    // Answers are used in order: Ok for the alert, then the row's answer for the confirm; the
    // prompt's text comes from setNextText.
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    Dialogs::setNextAnswer(confirmAnswer);
    Dialogs::setNextText(promptAnswer);
    WebBrowser browser;
    load(browser, server.url(u"/boxes.htm"_s));
    waitForMark(browser);
    const QString html = browser.pageHtml();
    QVERIFY(html.contains(u"page.example/confirm-"_s + confirmed));
    QVERIFY(html.contains(u"page.example/prompt-"_s + prompted));

    // Titled with the page's host, never with the program's title.
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    // The prompt is not a shown message; it is among the text requests.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).title, u"127.0.0.1"_s);
    QCOMPARE(shown.at(0).prompt, u"Hello from the page"_s);
    QCOMPARE(shown.at(0).buttons, Dialogs::Buttons::Ok);
    QCOMPARE(shown.at(1).title, u"127.0.0.1"_s);
    QCOMPARE(shown.at(1).prompt, u"Sure?"_s);
    QCOMPARE(shown.at(1).buttons, Dialogs::Buttons::OkCancel);
    const QList<Dialogs::TextRequest> asked = Dialogs::takeTextRequests();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).title, u"127.0.0.1"_s);
    QCOMPARE(asked.at(0).prompt, u"Your name?"_s);
    QCOMPARE(asked.at(0).initialText, u"nobody"_s);
}

void TestBrowserPolicy::pageBoxesInALoopAreCut()
{
    LoopbackServer server;
    server.addPage(
        u"/loop.htm"_s, markingPage({}, {}, "for (let i = 0; i < 50; ++i) alert('again ' + i)"));
    QVERIFY(server.start());

    // One answer for each box the browser may show in a load; cleanup catches the browser showing
    // fewer.
    for (int i = 0; i < WebBrowser::MaxDialogsPerLoad; ++i)
        Dialogs::setNextAnswer(Dialogs::AnswerOk);
    WebBrowser browser;
    QSignalSpy refused(&browser, &WebBrowser::dialogsRefused);
    load(browser, server.url(u"/loop.htm"_s));
    // The page went on past its loop: it holds nobody.
    waitForMark(browser);
    QCOMPARE(Dialogs::takeShownMessages().size(), WebBrowser::MaxDialogsPerLoad);
    // The cut is reported once per load, with the page's host, not once for each refused box.
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), u"127.0.0.1"_s);
}

void TestBrowserPolicy::unattendedBrowserAsksNobody()
{
    LoopbackServer server;
    server.addPage(u"/boxes.htm"_s,
        markingPage({}, {},
            "alert('Hello'); mark('confirm-' + confirm('Sure?'));"
            " mark('prompt-' + prompt('Your name?', 'nobody'))"));
    // 10000 bytes served as a binary type, so they become a download rather than a page.
    server.addPage(u"/file.bin"_s, QByteArray(10000, 'x'), "application/octet-stream");
    QVERIFY(server.start());

    // Unattended: nobody is there to answer.
    WebBrowser browser(nullptr, WebBrowser::Mode::Unattended);
    QSignalSpy downloads(&browser, &WebBrowser::fileDownloadChanged);
    load(browser, server.url(u"/boxes.htm"_s));
    waitForMark(browser);
    const QString html = browser.pageHtml();
    // With nobody to ask, confirm reads as refused and prompt as cancelled.
    QVERIFY(html.contains(u"page.example/confirm-false"_s));
    QVERIFY(html.contains(u"page.example/prompt-null"_s));
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
    QVERIFY(Dialogs::takeTextRequests().isEmpty());

    // A download is refused without a question, and nothing is saved.
    QVERIFY(browser.navigate(server.url(u"/file.bin"_s)));
    // The server saw the request, so the browser did reach the download.
    QTRY_COMPARE(server.requestedPaths().count(u"/file.bin"_s), 1);
    QTRY_VERIFY(!browser.isLoading());
    // Time for a late dialog or download signal to show.
    QTest::qWait(300);
    QVERIFY(Dialogs::takeFileRequests().isEmpty());
    // Not even a download that started and was then cancelled is reported.
    QVERIFY(downloads.isEmpty());
    QVERIFY(!browser.isDownloading());
}

// --- Certificates --------------------------------------------------------------------------------

void TestBrowserPolicy::certificateErrorEndsTheLoad()
{
    LoopbackTlsServer server;
    if (!server.start())
        QSKIP("No TLS for the loopback server (Qt without its OpenSSL back end)");

    WebBrowser browser;
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    QVERIFY(browser.navigate(server.url(u"/secret.htm"_s)));
    // One completed load, however it ended.
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, LoadTimeoutMs);
    QCOMPARE(int(browser.lastLoad().end), int(End::Failed));
    QCOMPARE(browser.lastLoad().reason, u"certificate"_s);
    // The browser's error page stands in for the page; nothing was asked of the server.
    QCOMPARE(browser.location(), server.url(u"/secret.htm"_s));
    const QString html = browser.pageHtml();
    QVERIFY(!html.isEmpty());
    QVERIFY(!html.contains(u"The page behind the certificate"_s));
    // The server counted no request, so the load ended at the handshake.
    QCOMPARE(server.requestCount(), 0);
}

// --- A renderer that dies ----------------------------------------------------------------------

void TestBrowserPolicy::killedRendererIsReportedAndReloads()
{
    LoopbackServer server;
    server.addPage(u"/page.htm"_s, "<html><body><a href=/x>the page</a></body></html>");
    QVERIFY(server.start());

    WebBrowser browser;
    load(browser, server.url(u"/page.htm"_s));
    // The spy is made after the load, so only the kill counts.
    QSignalSpy stopped(&browser, &WebBrowser::rendererStopped);
    const qint64 renderer = browser.rendererProcessId();
    // SIGKILL ends the renderer without its knowledge.
    QVERIFY(sendKill(renderer));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, LoadTimeoutMs);

    // A read of the page that is gone says so at once, without waiting out its time.
    QElapsedTimer timer;
    timer.start();
    // Given up to 20 s, the read must come back in under 5.
    QCOMPARE(browser.readPageHtml(20000).result, WebBrowser::ReadResult::RendererStopped);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    // Refresh brings the page back in a new renderer.
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    browser.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, LoadTimeoutMs);
    QCOMPARE(int(browser.lastLoad().end), int(End::Complete));
    QVERIFY(browser.pageHtml().contains(u"the page"_s));
    QVERIFY(browser.rendererProcessId() > 0);
    // A new process id shows that the page runs in a new renderer.
    QVERIFY(browser.rendererProcessId() != renderer);
}

void TestBrowserPolicy::rendererKilledWhileReadingThePage()
{
    // A page that keeps its renderer busy after its load, so that the read waits.
    const QUrl busy = writePage(u"busy.htm"_s,
        "<html><body><a href=http://a.example/1>one</a><script>"
        "addEventListener('load', () => { const channel = new MessageChannel();"
        " channel.port1.onmessage = () => { const end = Date.now() + 20000;"
        " while (Date.now() < end) {} }; channel.port2.postMessage(0); });"
        "</script></body></html>");
    // The load completes, since the page posts its 20 s busy loop through a MessageChannel, and it
    // runs as a task after the load event.
    WebBrowser browser;
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    load(browser, busy);
    const qint64 renderer = browser.rendererProcessId();
    // Killed half a second in, while readPageHtml waits on the busy renderer.
    QTimer::singleShot(500, this, [renderer] { sendKill(renderer); });
    QElapsedTimer timer;
    timer.start();
    const WebBrowser::PageText text = browser.readPageHtml(25000);
    QCOMPARE(text.result, WebBrowser::ReadResult::RendererStopped);
    QCOMPARE(text.html, QString());
    // The read ends well before both its own 25 s and the page's 20 s loop.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
}

// --- Downloads -----------------------------------------------------------------------------------

void TestBrowserPolicy::downloads_data()
{
    QTest::addColumn<QString>("answer"); // the file name given in the dialog, empty: cancelled
    QTest::addColumn<QByteArray>("before"); // what the chosen file held before, if it was there
    QTest::addColumn<int>("replace"); // the answer to the question about it, 0: no question
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("saved");

    // state and saved are what the last download change and the disk must show.
    QTest::newRow("saved") << u"saved.bin"_s << QByteArray() << 0 << int(DownloadState::Saved)
                           << true;
    QTest::newRow("refused in the file dialog")
        << QString() << QByteArray() << 0 << int(DownloadState::Cancelled) << false;
    // A file already at the chosen name raises a yes or no question, answered from the replace
    // column.
    QTest::newRow("over a file, replaced")
        << u"replaced.bin"_s << QByteArray("the old file") << Dialogs::AnswerYes
        << int(DownloadState::Saved) << true;
    QTest::newRow("over a file, kept")
        << u"kept.bin"_s << QByteArray("the old file") << Dialogs::AnswerNo
        << int(DownloadState::Cancelled) << false;
}

void TestBrowserPolicy::downloads()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, before);
    QFETCH(int, replace);
    QFETCH(int, state);
    QFETCH(bool, saved);

    // 300000 bytes of i * 7 mod 251, so a file cut short or out of order compares unequal; byte
    // 40, for instance, is 280 % 251 = 29.
    QByteArray body(300000, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 % 251);
    // A name that no other run of the test leaves behind in the user's downloads folder.
    const QString name = u"tavrin-test-%1.bin"_s.arg(QCoreApplication::applicationPid());
    LoopbackServer server;
    server.addPage(u"/"_s + name, body, "application/octet-stream");
    QVERIFY(server.start());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An empty answer stays an empty name, which the refused row uses to cancel the file dialog.
    const QString chosen = answer.isEmpty() ? QString() : folder.filePath(answer);
    if (!before.isEmpty()) {
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(before);
    }

    Dialogs::setNextFileName(chosen);
    // A replace of 0 means no question, so nothing is queued.
    if (replace)
        Dialogs::setNextAnswer(replace);
    WebBrowser browser;
    QSignalSpy changes(&browser, &WebBrowser::fileDownloadChanged);
    QVERIFY(browser.navigate(server.url(u"/"_s + name)));
    // Waits for the last change to leave InProgress, whatever state it ends in.
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty()
            && changes.constLast().at(0).value<WebBrowser::FileDownload>().state
                != DownloadState::InProgress,
        LoadTimeoutMs);
    const auto last = changes.constLast().at(0).value<WebBrowser::FileDownload>();
    QCOMPARE(int(last.state), state);
    QVERIFY(!browser.isDownloading());

    // Asked where, starting in the downloads folder with the file's own name.
    const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).title, u"Save File As"_s);
    QCOMPARE(requests.at(0).initialName, name);
    QCOMPARE(requests.at(0).initialDir,
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    const QList<Dialogs::ShownMessage> questions = Dialogs::takeShownMessages();
    // The replace question comes only for the rows that have an old file.
    QCOMPARE(questions.size(), replace ? 1 : 0);

    if (saved) {
        QCOMPARE(last.path, chosen);
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
    } else if (!before.isEmpty()) {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    // Nothing else was written: not beside the chosen file, not in the downloads folder.
    const QStringList expected
        = saved || !before.isEmpty() ? QStringList { answer } : QStringList();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), expected);
    // Nor may the file turn up under its own name in the downloads folder.
    QVERIFY(!QFile::exists(
        QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath(name)));
}

void TestBrowserPolicy::downloadInProgressStops()
{
    LoopbackServer server;
    // A 4000000-byte file of which the test waits for the first 400000, and a path whose page does
    // not arrive, so the browser keeps loading it.
    server.addStalledPath(u"/big.bin"_s, "application/octet-stream", 4000000, 400000);
    server.addSilentPath(u"/slow.htm"_s);
    QVERIFY(server.start());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    Dialogs::setNextFileName(folder.filePath(u"big.bin"_s));
    WebBrowser browser;
    QSignalSpy changes(&browser, &WebBrowser::fileDownloadChanged);
    QVERIFY(browser.navigate(server.url(u"/big.bin"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty()
            && changes.constLast().at(0).value<WebBrowser::FileDownload>().received >= 400000,
        LoadTimeoutMs);
    auto last = changes.constLast().at(0).value<WebBrowser::FileDownload>();
    QCOMPARE(int(last.state), int(DownloadState::InProgress));
    // total is the announced size, not what has arrived.
    QCOMPARE(last.total, 4000000);
    QVERIFY(browser.isDownloading());

    // While a page loads, Stop stops the page and leaves the download alone.
    QVERIFY(browser.navigate(server.url(u"/slow.htm"_s)));
    QTRY_VERIFY(browser.isLoading());
    browser.stop();
    QTRY_VERIFY(!browser.isLoading());
    // The stopped page ends as Stopped.
    QCOMPARE(int(browser.lastLoad().end), int(End::Stopped));
    QVERIFY(browser.isDownloading());

    // With no page loading, Stop cancels the download, and no part of it stays on the disk.
    browser.stop();
    // The second Stop, with no page loading, ends the download.
    QTRY_VERIFY(!browser.isDownloading());
    last = changes.constLast().at(0).value<WebBrowser::FileDownload>();
    QCOMPARE(int(last.state), int(DownloadState::Cancelled));
    QTRY_COMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Stops the server, whose stalled path never finishes on its own.
    server.stop();
}

// --- How loads end -----------------------------------------------------------------------------

void TestBrowserPolicy::loadOutcome_data()
{
    QTest::addColumn<QString>("path"); // on the loopback server; "closed": a port nobody serves
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("reason");

    // A 404 or 500 page still completes; httpStatus tells them apart, and reason stays empty.
    QTest::newRow("found") << u"/page.htm"_s << int(End::Complete) << 200 << QString();
    QTest::newRow("not found") << u"/missing.htm"_s << int(End::Complete) << 404 << QString();
    QTest::newRow("server error") << u"/broken.htm"_s << int(End::Complete) << 500 << QString();
    // A failure carries no status, and a reason word instead.
    QTest::newRow("refused") << u"closed"_s << int(End::Failed) << 0 << u"refused"_s;
    QTest::newRow("missing local file")
        << u"file"_s << int(End::Failed) << 0 << u"file not found"_s;
    // Stopped has no status either.
    QTest::newRow("stopped") << u"/slow.htm"_s << int(End::Stopped) << 0 << QString();
}

void TestBrowserPolicy::loadOutcome()
{
    QFETCH(QString, path);
    QFETCH(int, end);
    QFETCH(int, httpStatus);
    QFETCH(QString, reason);

    LoopbackServer server;
    server.addPage(u"/page.htm"_s, "<html><body>page</body></html>");
    server.addStatusPage(
        u"/broken.htm"_s, "500 Internal Server Error", "<html><body>broken</body></html>");
    server.addSilentPath(u"/slow.htm"_s);
    QVERIFY(server.start());
    // A server started and then stopped at once leaves an address on which nothing listens.
    LoopbackServer closed;
    QVERIFY(closed.start());
    const QUrl closedAddress = closed.url(u"/x.htm"_s);
    closed.stop();

    // server.url is built from the path even for the two special rows, which then replace it.
    QUrl address = server.url(path);
    if (path == u"closed"_s)
        address = closedAddress;
    else if (path == u"file"_s)
        address = QUrl::fromLocalFile(m_dir.filePath(u"no such page.htm"_s));

    WebBrowser browser;
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    QVERIFY(browser.navigate(address));
    // Waits until the silent path is loading and gives it 200 ms before Stop.
    if (end == int(End::Stopped)) {
        QTRY_VERIFY(browser.isLoading());
        QTest::qWait(200);
        browser.stop();
    }
    // Exactly one downloadComplete per load, whatever its end.
    QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, LoadTimeoutMs);
    const WebBrowser::LoadOutcome outcome = browser.lastLoad();
    QCOMPARE(int(outcome.end), end);
    QCOMPARE(outcome.httpStatus, httpStatus);
    QCOMPARE(outcome.reason, reason);
    server.stop();
}

// The camera and microphone are asked for only when the machine has them: the browser's made-up
// devices stand in for them.
int main(int argc, char *argv[])
{
    // Settings go to a temporary folder, so the settings-file row never touches the user's own.
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));
    // Set before the application and any browser exist, and added after whatever flags were
    // already there.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
        qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestBrowserPolicy test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserpolicy.moc"
