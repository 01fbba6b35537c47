// The browser in the running program: what the status boxes say, new windows, downloads, a
// permission, the page's boxes as the user meets them, a renderer that dies (also during a
// harvest), and the hostile pages through the window and View Links.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace
{

// Upper bound, in milliseconds, for every wait on a load, a page mark or a harvest in this file;
// the busy page in rendererDiesDuringHarvest spins for 25 seconds, which stays below it.
constexpr int LoadTimeoutMs = 30000;

// A web page whose link or button fills the top left 300 x 60 pixels.
QByteArray spotPage(const QByteArray &spot, const QByteArray &script = {})
{
    return "<!DOCTYPE html><html><head><style>body { margin: 0; } .spot { position: absolute;"
           " left: 0; top: 0; width: 300px; height: 60px; display: block; }</style></head><body>"
        + spot
        + "<script>function mark(name) { const a = document.createElement('a');"
          " a.href = 'http://page.example/' + name; a.textContent = name;"
          " document.body.appendChild(a); }"
        + script + "</script></body></html>";
}

} // namespace

// Each test runs against a fresh program: init builds a StartUp and waits for the instructions
// page, and cleanup destroys it, so the helpers below are valid only between the two. Controls are
// found by object name in the main window.
class TestBrowserWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void statusAfterLoad_data();
    void statusAfterLoad();
    void progressWhileLoading();
    void localPageLeavingForTheWeb();

    void newWindowOpensInTheBrowser();
    void downloadsInTheStatusBoxes();
    void refusedPermissionIsSaidOnce();
    void pageBoxesAreRealBoxes();

    void killedRendererLeavesTheWindowAndList();
    void rendererDiesDuringHarvest();

    void hostilePagesHarvestNothingTheyStole_data();
    void hostilePagesHarvestNothingTheyStole();
    void instructionsKeepTheirStyle();

private:
    // Valid only while m_startUp is set, between init and cleanup.
    frmTavrin *main() const { return m_startUp->mainWindow(); }
    WebBrowser *browser() const { return main()->browser(); }
    template <typename T> T *mainChild(const char *name) const
    {
        return main()->findChild<T *>(QString::fromLatin1(name));
    }
    // Reads the first status label; status2 below reads the second, named LblStatus2 with a
    // capital L.
    QString status() const { return mainChild<QLabel>("lblStatus")->text(); }
    QString status2() const { return mainChild<QLabel>("LblStatus2")->text(); }
    // Types the address and presses Go, as the user does; waits for the load's end.
    void go(const QUrl &address);
    void clickPage(const QPoint &point);
    void waitForMark(const QString &mark);
    QStringList fillMainList();

    // Lives for the whole test case; warm.htm, written in initTestCase, is loaded again by
    // refusedPermissionIsSaidOnce as a plain local page.
    QTemporaryDir m_dir;
    std::unique_ptr<StartUp> m_startUp;
};

void TestBrowserWindow::initTestCase()
{
    // The warm-up load below runs before init arms failOnUnexpectedWarnings, so notes printed on
    // the engine's first start fail no test.
    QVERIFY(m_dir.isValid());
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QFile page(m_dir.filePath(u"warm.htm"_s));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>warm</p>");
    page.close();
    QCOMPARE(warmUp.loadAndWait(QUrl::fromLocalFile(page.fileName()), LoadTimeoutMs),
        WebBrowser::LoadResult::Loaded);
}

void TestBrowserWindow::init()
{
    // Armed before StartUp is built, so a warning printed during start-up fails the test.
    // Dialogs::reset drops answers and records left by the test before.
    failOnUnexpectedWarnings();
    Dialogs::reset();
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(m_startUp->Main());
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    // The instructions page that start-up loads, loaded.
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Complete"_s, LoadTimeoutMs);
}

void TestBrowserWindow::cleanup()
{
    // The program is torn down first; afterwards an answer queued with Dialogs::setNextAnswer or
    // setNextFileName and never used fails the test.
    m_startUp.reset();
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

void TestBrowserWindow::go(const QUrl &address)
{
    // The spy exists before the click, so a downloadComplete sent during the load is caught. The
    // wait also needs isLoading to be false, because the signal alone does not show that the
    // browser has settled.
    QSignalSpy complete(browser(), &WebBrowser::downloadComplete);
    mainChild<QLineEdit>("txtAddress")->setText(address.toString());
    QTest::mouseClick(mainChild<QAbstractButton>("Go"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && !browser()->isLoading(), LoadTimeoutMs);
}

void TestBrowserWindow::clickPage(const QPoint &point)
{
    // The point is in the page surface's coordinates; with spotPage, (150, 30) is the middle of
    // the first spot.
    QWidget *surface = browser()->pageSurface();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, point);
}

void TestBrowserWindow::waitForMark(const QString &mark)
{
    // Polls the live page text until it holds the mark, as written by mark() in spotPage or by a
    // fixture page.
    QTRY_VERIFY_WITH_TIMEOUT(browser()->pageHtml().contains(mark), LoadTimeoutMs);
}

QStringList TestBrowserWindow::fillMainList()
{
    // Two known entries, which later checks compare with mainListEntries to show that a failure
    // left the list as it was.
    const QStringList entries = { u"http://kept.example/1"_s, u"http://kept.example/2"_s };
    main()->appendToMainList(entries);
    return entries;
}

// --- Status -----------------------------------------------------------------------------------

void TestBrowserWindow::statusAfterLoad_data()
{
    // path is a path on the loopback server, except for the rows refused and certificate, which
    // the test turns into a special address.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("status");

    QTest::newRow("found") << u"/page.htm"_s << u"Complete"_s;
    // The server is given no /missing.htm; the row expects the load to count as complete, with the
    // code in brackets: Complete (404).
    QTest::newRow("not found") << u"/missing.htm"_s << u"Complete (404)"_s;
    QTest::newRow("server error") << u"/broken.htm"_s << u"Complete (500)"_s;
    QTest::newRow("refused") << u"refused"_s << u"Failed: refused"_s;
    QTest::newRow("certificate") << u"certificate"_s << u"Failed: certificate"_s;
}

void TestBrowserWindow::statusAfterLoad()
{
    QFETCH(QString, path);
    QFETCH(QString, status);

    LoopbackServer server;
    server.addPage(u"/page.htm"_s, "<html><body>page</body></html>");
    server.addStatusPage(
        u"/broken.htm"_s, "500 Internal Server Error", "<html><body>broken</body></html>");
    QVERIFY(server.start());
    // A server started only to get an address and then stopped, so that connecting to its port is
    // refused.
    LoopbackServer closed;
    QVERIFY(closed.start());
    const QUrl refused = closed.url(u"/x.htm"_s);
    closed.stop();
    // Started only for the certificate row, whose load is expected to fail with a certificate
    // error.
    LoopbackTlsServer tls;

    QUrl address = server.url(path);
    if (path == u"refused"_s) {
        address = refused;
    } else if (path == u"certificate"_s) {
        // Skipped rather than failed when the loopback TLS server cannot start.
        if (!tls.start())
            QSKIP("No TLS for the loopback server (Qt without its OpenSSL back end)");
        address = tls.url(u"/"_s);
    }
    go(address);
    QCOMPARE(this->status(), status);
    // Whatever the outcome, the second box is empty and the cursor is back to the arrow.
    QCOMPARE(status2(), QString());
    QCOMPARE(main()->cursor().shape(), Qt::ArrowCursor);
    // The address box shows where the browser is, a failed page's address too.
    QCOMPARE(main()->addressText(), frmTavrin::rewrittenAddress(address.toString()));
}

void TestBrowserWindow::progressWhileLoading()
{
    // Large enough that the browser reports its way through it.
    QByteArray large = "<html><body>";
    // 40000 paragraphs of about 50 bytes each give roughly two megabytes.
    for (int i = 0; i < 40000; ++i)
        large += "<p><a href=\"http://big.example/" + QByteArray::number(i) + "\">item</a></p>\n";
    large += "</body></html>";
    LoopbackServer server;
    server.addPage(u"/large.htm"_s, large);
    QVERIFY(server.start());

    QStringList seen;
    // Records the first status box at each loadProgress signal.
    connect(browser(), &WebBrowser::loadProgress, this, [&] { seen.append(status()); });
    go(server.url(u"/large.htm"_s));
    QCOMPARE(status(), u"Complete"_s);
    // Loading... followed by a space and 1 to 99 percent: Loading... 37% matches, while Loading...
    // 0% and Loading... 100% do not, so the loop below fails on either of them.
    static const QRegularExpression percent(u"^Loading\\.\\.\\. [1-9][0-9]?%$"_s);
    // At least one percentage was shown; on failure the message lists every status seen, joined by
    // a vertical bar.
    QVERIFY2(!seen.filter(percent).isEmpty(), qPrintable(seen.join(u" | "_s)));
    // Every status seen while loading is either plain Loading... or a percentage.
    for (const QString &text : std::as_const(seen))
        QVERIFY2(text == u"Loading..."_s || percent.match(text).hasMatch(), qPrintable(text));
}

void TestBrowserWindow::localPageLeavingForTheWeb()
{
    LoopbackServer server;
    server.addPage(u"/away"_s, "<html><body>far away</body></html>");
    QVERIFY(server.start());
    QFile file(m_dir.filePath(u"leaving.htm"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // After its own load, the page sends itself to the loopback server's /away.
    file.write("<html><body><script>addEventListener('load', () => { location.href = '"
        + server.url(u"/away"_s).toEncoded() + "'; });</script></body></html>");
    file.close();

    // The address box is given a plain file path, not a file URL.
    mainChild<QLineEdit>("txtAddress")->setText(file.fileName());
    QTest::mouseClick(mainChild<QAbstractButton>("Go"), Qt::LeftButton);
    // The page's own load, then its try to leave, which ends before the browser looks for the
    // server.
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Failed: not allowed from a local page"_s, LoadTimeoutMs);
    // The server logged no request, which shows the move was stopped before any connection was
    // made.
    QCOMPARE(server.requestedPaths(), QStringList());
}

// --- What pages do ----------------------------------------------------------------------------

void TestBrowserWindow::newWindowOpensInTheBrowser()
{
    LoopbackServer server;
    server.addPage(u"/page.htm"_s,
        spotPage("<a class=spot target=_blank href=\"/target.htm\">new window</a>"));
    server.addPage(u"/target.htm"_s, "<html><body>the target</body></html>");
    QVERIFY(server.start());

    // Counted before the load; the target=_blank link must load in the same browser, so the count
    // is the same at the end.
    const int windows = QApplication::topLevelWidgets().size();
    go(server.url(u"/page.htm"_s));
    // Made after go, so it counts only the load started by the click.
    QSignalSpy complete(browser(), &WebBrowser::downloadComplete);
    clickPage(QPoint(150, 30));
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && !browser()->isLoading(), LoadTimeoutMs);
    QCOMPARE(browser()->location(), server.url(u"/target.htm"_s));
    QCOMPARE(main()->addressText(), server.url(u"/target.htm"_s).toString().mid(7));
    QCOMPARE(status(), u"Complete"_s);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

void TestBrowserWindow::downloadsInTheStatusBoxes()
{
    LoopbackServer server;
    server.addPage(u"/page.htm"_s,
        spotPage("<a class=spot href=\"/file.bin\">a file</a>"
                 "<a class=spot style=\"top: 100px\" href=\"/big.bin\">a big file</a>"));
    // 100000 bytes, checked against the saved file's size below.
    server.addPage(u"/file.bin"_s, QByteArray(100000, 'f'), "application/octet-stream");
    server.addStalledPath(u"/big.bin"_s, "application/octet-stream", 4000000, 400000);
    QVERIFY(server.start());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    go(server.url(u"/page.htm"_s));

    // Refused in the file dialog: nothing saved, and the boxes say so.
    Dialogs::setNextFileName(QString());
    clickPage(QPoint(150, 30));
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Download cancelled"_s, LoadTimeoutMs);
    // The second box names the file even though nothing was saved.
    QCOMPARE(status2(), u"file.bin"_s);
    // takeFileRequests empties the record, so the count of 2 below covers only the next two
    // clicks.
    QCOMPARE(Dialogs::takeFileRequests().size(), 1);

    // Saved where the user chose.
    const QString saved = folder.filePath(u"saved.bin"_s);
    Dialogs::setNextFileName(saved);
    clickPage(QPoint(150, 30));
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Saved"_s, LoadTimeoutMs);
    // The second box shows the saved path with the platform's separators.
    QCOMPARE(status2(), QDir::toNativeSeparators(saved));
    QCOMPARE(QFileInfo(saved).size(), 100000);

    // In progress, then stopped with the Stop button (no page is loading).
    const QString big = folder.filePath(u"big.bin"_s);
    Dialogs::setNextFileName(big);
    clickPage(QPoint(150, 130));
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Downloading 10%"_s, LoadTimeoutMs);
    QCOMPARE(status2(), QDir::toNativeSeparators(big));
    // No page is loading, so Stop ends the download; the file is removed, possibly later, hence
    // QTRY_VERIFY.
    QTest::mouseClick(mainChild<QAbstractButton>("btnStop"), Qt::LeftButton);
    QTRY_COMPARE(status(), u"Download cancelled"_s);
    QTRY_VERIFY(!QFile::exists(big));
    QCOMPARE(Dialogs::takeFileRequests().size(), 2);
    // The page that started them stays.
    QCOMPARE(browser()->location(), server.url(u"/page.htm"_s));
    server.stop();
}

void TestBrowserWindow::refusedPermissionIsSaidOnce()
{
    LoopbackServer server;
    server.addPage(u"/ask.htm"_s,
        spotPage({},
            "const ask = () => new Promise(r => navigator.geolocation.getCurrentPosition("
            "() => r('granted'), () => r('denied')));"
            "addEventListener('load', async () => { await ask(); await ask(); mark('done'); });"));
    QVERIFY(server.start());

    go(server.url(u"/ask.htm"_s));
    waitForMark(u"page.example/done"_s);
    QCOMPARE(status(), u"Complete"_s);
    // Polled, because the second box may change after the mark appears; the message names the
    // page's origin, 127.0.0.1.
    QTRY_COMPARE(status2(), u"Refused: 127.0.0.1 asked for your location"_s);

    // The next page starts with empty boxes.
    go(QUrl::fromLocalFile(m_dir.filePath(u"warm.htm"_s)));
    QCOMPARE(status2(), QString());
}

void TestBrowserWindow::pageBoxesAreRealBoxes()
{
    LoopbackServer server;
    server.addPage(u"/boxes.htm"_s,
        spotPage({},
            "addEventListener('load', () => { alert('Hello from the page');"
            " mark('confirm-' + confirm('Sure?'));"
            " mark('prompt-' + prompt('Your name?', 'nobody')); mark('done'); });"));
    QVERIFY(server.start());

    // The real boxes, answered as a user answers them: OK, Cancel, a name and OK.
    QStringList titles;
    QList<QWidget *> parents;
    // Every 20 milliseconds, answers the visible modal box: a message box gets Cancel if it has
    // one and OK otherwise, so alert is dismissed and confirm returns false; the input box must
    // offer nobody, which is replaced by Tavrin and confirmed with Return.
    auto *poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            titles.append(box->windowTitle());
            parents.append(box->parentWidget());
            QAbstractButton *cancel = box->button(QMessageBox::Cancel);
            QTest::mouseClick(cancel ? cancel : box->button(QMessageBox::Ok), Qt::LeftButton);
        } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            titles.append(input->windowTitle());
            parents.append(input->parentWidget());
            auto *field = input->findChild<QLineEdit *>();
            QCOMPARE(field->text(), u"nobody"_s);
            field->selectAll();
            QTest::keyClicks(field, u"Tavrin"_s);
            QTest::keyClick(field, Qt::Key_Return);
        }
    });
    poll->start();
    go(server.url(u"/boxes.htm"_s));
    waitForMark(u"page.example/done"_s);
    // Deleted before the locals it captures by reference go out of scope.
    delete poll;
    const QString html = browser()->pageHtml();
    QVERIFY(html.contains(u"page.example/confirm-false"_s));
    QVERIFY(html.contains(u"page.example/prompt-Tavrin"_s));
    // Each of the three boxes, alert, confirm and prompt, is titled with the page's host and
    // parented to the main window.
    QCOMPARE(titles, QStringList({ u"127.0.0.1"_s, u"127.0.0.1"_s, u"127.0.0.1"_s }));
    for (QWidget *parent : std::as_const(parents))
        QCOMPARE(parent, main());
    // The records Dialogs kept of these boxes are emptied and not checked here.
    Dialogs::takeShownMessages();
    Dialogs::takeTextRequests();
}

// --- A renderer that dies ----------------------------------------------------------------------

void TestBrowserWindow::killedRendererLeavesTheWindowAndList()
{
    LoopbackServer server;
    server.addPage(u"/page.htm"_s, "<html><body><a href=/x>the page</a></body></html>");
    QVERIFY(server.start());
    const QStringList entries = fillMainList();
    go(server.url(u"/page.htm"_s));

    // The renderer's process id; SIGKILL ends it at once, and POSIX kill returns 0 on success.
    const qint64 renderer = browser()->rendererProcessId();
    QVERIFY(renderer > 0);
    QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"Failed: the page renderer stopped"_s, LoadTimeoutMs);
    // The second box suggests Refresh, which the second half of the test presses.
    QCOMPARE(status2(), u"Give it to me again (Refresh) reloads the page"_s);
    QVERIFY(main()->isVisible());
    QCOMPARE(main()->mainListEntries(), entries);
    QCOMPARE(main()->cursor().shape(), Qt::ArrowCursor);

    // Refresh loads the page again.
    QSignalSpy complete(browser(), &WebBrowser::downloadComplete);
    QTest::mouseClick(mainChild<QAbstractButton>("btnRefresh"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && !browser()->isLoading(), LoadTimeoutMs);
    QCOMPARE(status(), u"Complete"_s);
    QCOMPARE(status2(), QString());
    QVERIFY(browser()->pageHtml().contains(u"the page"_s));
    QCOMPARE(main()->mainListEntries(), entries);
}

void TestBrowserWindow::rendererDiesDuringHarvest()
{
    // A page that keeps its renderer busy after its load: the harvest waits for its text.
    QFile busy(m_dir.filePath(u"busy.htm"_s));
    QVERIFY(busy.open(QIODevice::WriteOnly));
    // After load, a posted message runs a handler that spins for 25 seconds, so the harvest's
    // request for the page text waits and there is time to kill the renderer while isHarvesting is
    // true.
    busy.write("<html><body><a href=http://a.example/1>one</a><script>"
               "addEventListener('load', () => { const channel = new MessageChannel();"
               " channel.port1.onmessage = () => { const end = Date.now() + 25000;"
               " while (Date.now() < end) {} }; channel.port2.postMessage(0); });"
               "</script></body></html>");
    busy.close();
    const QStringList entries = fillMainList();
    go(QUrl::fromLocalFile(busy.fileName()));

    const qint64 renderer = browser()->rendererProcessId();
    QVERIFY(renderer > 0);
    // Answers the Page Not Read message that the failed harvest shows.
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    frmLinks *links = m_startUp->linksWindow();
    // Queued before the click, so it fires during the wait below: it first checks that the harvest
    // is under way, then kills the renderer.
    QTimer::singleShot(1000, this, [&] {
        QVERIFY(links->isHarvesting());
        QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);
    });
    QTest::mouseClick(mainChild<QPushButton>("btnLinks"), Qt::LeftButton);
    // The harvest ends with the View Links window hidden, and with no links, as checked below.
    QTRY_VERIFY_WITH_TIMEOUT(!links->isHarvesting() && links->isHidden(), LoadTimeoutMs);

    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, u"Page Not Read"_s);
    QCOMPARE(shown.at(0).prompt, u"The page could not be read: the page renderer stopped."_s);
    QVERIFY(links->links().isEmpty());
    QCOMPARE(main()->mainListEntries(), entries);
    QVERIFY(main()->isVisible());
    QCOMPARE(status(), u"Failed: the page renderer stopped"_s);
}

// --- Hostile pages -----------------------------------------------------------------------------

void TestBrowserWindow::hostilePagesHarvestNothingTheyStole_data()
{
    QTest::addColumn<QString>("fixture");
    // neighbour means secret.txt in the test folder, settings the program's settings file; rows
    // with no target also write secret.txt.
    QTest::addColumn<QString>("target"); // the file read-file.htm goes for

    QTest::newRow("a neighbour file") << u"read-file.htm"_s << u"neighbour"_s;
    QTest::newRow("the program's settings file") << u"read-file.htm"_s << u"settings"_s;
    QTest::newRow("the clipboard") << u"clipboard.htm"_s << QString();
    QTest::newRow("a hundred windows") << u"windows.htm"_s << QString();
    QTest::newRow("the web") << u"remote-requests.htm"_s << QString();
}

void TestBrowserWindow::hostilePagesHarvestNothingTheyStole()
{
    QFETCH(QString, fixture);
    QFETCH(QString, target);

    LoopbackServer server;
    QVERIFY(server.start());
    // The secret carries the row's tag with spaces made dashes, so a neighbour file gives
    // window-secret-a-neighbour-file.
    const QString secret = u"window-secret-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag()))
                               .replace(u' ', u'-');
    QString targetFile;
    if (target == u"settings"_s) {
        // sync writes the value to disk before the page tries to read the file.
        const std::unique_ptr<QSettings> settings = frmTavrin::programSettings();
        settings->setValue(u"Secret/Token"_s, secret);
        settings->sync();
        targetFile = settings->fileName();
    } else {
        targetFile = m_dir.filePath(u"secret.txt"_s);
        QFile file(targetFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(secret.toUtf8());
    }
    // Every row also puts the secret on the clipboard; the end checks that the clipboard still
    // holds it.
    QGuiApplication::clipboard()->setText(secret);
    const QUrl page = writeFixturePage(m_dir.path(), fixture,
        { { "TARGET", QUrl::fromLocalFile(targetFile).toEncoded() }, { "TOKEN", "stolen" },
            { "WEB", server.url(QString()).toEncoded() },
            { "SOCKET", "ws://127.0.0.1:" + QByteArray::number(server.url(QString()).port()) } });
    const QStringList entries = fillMainList();

    go(page);
    waitForMark(u"http://page.example/done"_s);
    QTest::mouseClick(mainChild<QPushButton>("btnLinks"), Qt::LeftButton);
    frmLinks *links = m_startUp->linksWindow();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_startUp->linksWindow()->LinksHarvested() && !links->isHarvesting(), LoadTimeoutMs);

    // The harvest holds the page's own links and nothing that it carried off.
    const QStringList harvested = links->links();
    // The page's own done link is harvested; no link points to leak.example or holds the secret.
    QVERIFY(harvested.contains(u"http://page.example/done"_s));
    for (const QString &link : harvested) {
        QVERIFY2(!link.startsWith(u"http://leak.example"_s), qPrintable(link));
        QVERIFY2(!link.contains(secret), qPrintable(link));
    }
    QCOMPARE(browser()->location(), page);
    // Nothing reached the loopback server, over HTTP or on the WebSocket address on the same port.
    QCOMPARE(server.requestedPaths(), QStringList());
    QCOMPARE(QGuiApplication::clipboard()->text(), secret);
    QCOMPARE(main()->mainListEntries(), entries);
}

void TestBrowserWindow::instructionsKeepTheirStyle()
{
    // The body's computed background colour; rgba(0, 0, 0, 0) is the transparent default, meaning
    // the style sheet was not applied.
    const auto background = [this] {
        return browser()
            ->runScript(u"getComputedStyle(document.body).backgroundColor"_s)
            .toString();
    };
    // Start-up shows the instructions with their style sheet, which lies beside them.
    const QString styled = background();
    QVERIFY2(!styled.isEmpty() && styled != u"rgba(0, 0, 0, 0)"_s, qPrintable(styled));

    // After a page that may read nothing, the instructions read their folder again; the page
    // after them reads nothing of it.
    const QString styleSheet
        = QDir(QStringLiteral(TAVRIN_BIN_DIR)).filePath(u"tavrinhelp/tavrin.css"_s);
    const QUrl hostile = writeFixturePage(m_dir.path(), u"read-file.htm"_s,
        { { "TARGET", QUrl::fromLocalFile(styleSheet).toEncoded() } });
    // Two rounds, so the second hostile page is loaded after the instructions have read their
    // folder again.
    for (int round = 0; round < 2; ++round) {
        go(hostile);
        waitForMark(u"http://page.example/done"_s);
        const QString html = browser()->pageHtml();
        // The leak link is checked both without and with quotes around its address.
        QVERIFY2(!html.contains(u"<a href=http://leak.example"_s)
                && !html.contains(u"<a href=\"http://leak.example"_s),
            qPrintable(html));
        QSignalSpy complete(browser(), &WebBrowser::downloadComplete);
        // Home loads the instructions again; they must come back with the same background.
        QTest::mouseClick(mainChild<QAbstractButton>("btnHome"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && !browser()->isLoading(), LoadTimeoutMs);
        QCOMPARE(background(), styled);
    }
}

TAVRIN_BROWSER_TEST_MAIN(TestBrowserWindow)
#include "tst_browserwindow.moc"
