// The page pool with the real browser on loopback pages: what each kind of page gives and where
// its work ended, the limits on pages at once, the delay between two loads of one host, recycled
// pages, cancel.

#include "BrowserTestSupport.h"
#include "PagePool.h"
#include "ResultProfiles.h"
#include "WebBrowser.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace
{

// A loopback server that holds each answer for a while and keeps count of the requests it
// holds at once, per host (the Host header) and in all, and of when each request came.
class PacedServer : public QObject
{
public:
    explicit PacedServer(int holdMs)
        : m_holdMs(holdMs)
    {
        m_clock.start();
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }

    QUrl url(const QString &host, const QString &path) const
    {
        return QUrl(u"http://%1:%2%3"_s.arg(host).arg(m_server.serverPort()).arg(path));
    }

    int maxAtOnce() const { return m_maxTotal; }
    int maxAtOnce(const QString &host) const { return m_maxPerHost.value(host); }
    // When each page request came, in ms, with its host.
    QList<std::pair<QString, qint64>> arrivals() const { return m_arrivals; }

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_buffers[socket] += socket->readAll();
            const QByteArray request = m_buffers[socket];
            if (!request.contains("\r\n\r\n"))
                return;
            m_buffers.remove(socket);
            const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
            if (!path.startsWith("/page")) {
                socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            QString host;
            for (const QByteArray &line : request.split('\n')) {
                if (line.toLower().startsWith("host:"))
                    host = QString::fromLatin1(line.mid(5).trimmed()).section(u':', 0, 0);
            }
            m_arrivals.append({ host, m_clock.elapsed() });
            m_maxTotal = std::max(m_maxTotal, ++m_total);
            m_maxPerHost[host] = std::max(m_maxPerHost.value(host), ++m_perHost[host]);
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(m_holdMs, this, [this, guarded, host] {
                --m_total;
                --m_perHost[host];
                if (!guarded)
                    return;
                const QByteArray body = "<html><body><a href=\"http://example.com/\">x</a>"
                                        "</body></html>";
                guarded->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                guarded->disconnectFromHost();
            });
        });
    }

    int m_holdMs;
    QTcpServer m_server;
    QElapsedTimer m_clock;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_total = 0;
    int m_maxTotal = 0;
    QHash<QString, int> m_perHost;
    QHash<QString, int> m_maxPerHost;
    QList<std::pair<QString, qint64>> m_arrivals;
};

using Outcomes = std::map<qint64, PageOutcome>;

// The outcomes of a pool, by id.
void collect(PagePool &pool, Outcomes &outcomes)
{
    QObject::connect(&pool, &PagePool::pageDone, &pool, [&outcomes](const PageOutcome &outcome) {
        QVERIFY2(!outcomes.contains(outcome.id), "a page is done twice");
        outcomes[outcome.id] = outcome;
    });
}

// A page that counts its loads in its session storage, which a page keeps for each site as long as
// it lives, and links the count.
const QByteArray CountingPage
    = "<html><body><script>const n = Number(sessionStorage.getItem('n') || 0) + 1;"
      "sessionStorage.setItem('n', n); const a = document.createElement('a');"
      "a.href = 'http://example.com/load' + n; document.body.appendChild(a);"
      "</script></body></html>";

// The count that a counting page's text links; "none" when it links none.
QString loadCount(const QString &html)
{
    const QRegularExpressionMatch link
        = QRegularExpression(u"href=http://example\\.com/load(\\d+)>"_s).match(html);
    return link.hasMatch() ? link.captured(1) : u"none"_s;
}

int livePages()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<WebBrowser *>(widget))
            ++count;
    }
    return count;
}

} // namespace

class tst_PagePool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { failOnUnexpectedWarnings(); }
    void cleanup() { QTRY_COMPARE(livePages(), 0); }

    void outcomes_data();
    void outcomes();
    void longestTimeout();
    void whereAPageEnds_data();
    void whereAPageEnds();
    void searchResults();
    void rendererStopsForOnePageOnly();
    void limits_data();
    void limits();
    void delayBetweenLoadsOfOneHost();
    void recycledPages();
    void pagePassedOverGoesSoon();
    void cancelStopsAtOnce();
};

void tst_PagePool::initTestCase()
{
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(QUrl(u"about:blank"_s), 20000), WebBrowser::LoadResult::Loaded);
}

// A loopback port where nothing listens (any more).
static int closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

void tst_PagePool::outcomes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("link"); // a link the page's text holds

    QTest::newRow("page") << u"/links.html"_s << true << QString() << u"http://example.com/first"_s;
    QTest::newRow("script adds a link")
        << u"/scripted.html"_s << true << QString() << u"http://example.com/added"_s;
    QTest::newRow("not found") << u"/missing.html"_s << false << u"HTTP 404"_s << QString();
    QTest::newRow("never answers")
        << u"/silent.html"_s << false << u"timed out after 6 s"_s << QString();
    QTest::newRow("script never ends")
        << u"/spin.html"_s << false << u"timed out after 6 s"_s << QString();
    QTest::newRow("nothing listens")
        << u"http://127.0.0.1:%1/"_s.arg(closedPort()) << false << u"refused"_s << QString();
}

void tst_PagePool::outcomes()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, link);

    LoopbackServer server;
    QVERIFY(server.start());
    server.addPage(u"/links.html"_s,
        "<html><body><a href=\"http://example.com/first\">first</a></body></html>");
    server.addPage(u"/scripted.html"_s,
        "<html><body><p>before</p><script>const a = document.createElement('a');"
        "a.href = 'http://example.com/added'; a.textContent = 'added';"
        "document.body.appendChild(a);</script></body></html>");
    server.addPage(u"/spin.html"_s, "<html><body><script>for (;;) {}</script></body></html>");
    server.addSilentPath(u"/silent.html"_s);

    PagePoolOptions options;
    // Short only where the time-out is the point: on a loaded machine a page may take a while.
    options.timeoutSeconds = error.startsWith(u"timed out"_s) ? 6 : 30;
    PagePool pool(options, nullptr);
    Outcomes outcomes;
    collect(pool, outcomes);
    QSignalSpy idle(&pool, &PagePool::idle);
    const QUrl address = path.startsWith(u"http"_s) ? QUrl(path) : server.url(path);
    pool.add(7, address);
    // A page that works after it: a failure leaves the pool working.
    pool.add(8, server.url(u"/links.html"_s));
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 20000);
    QVERIFY(pool.isIdle());
    QCOMPARE(outcomes.size(), size_t(2));

    const PageOutcome &outcome = outcomes[7];
    QCOMPARE(outcome.address, address);
    QCOMPARE(outcome.ok, ok);
    QCOMPARE(outcome.error, error);
    if (!link.isEmpty()) {
        QVERIFY2(outcome.html.contains(link), qPrintable(outcome.html));
        QCOMPARE(outcome.baseUrl, address);
    }
    QVERIFY(outcomes[8].ok);
    QVERIFY(outcomes[8].html.contains(u"http://example.com/first"_s));
}

void tst_PagePool::longestTimeout()
{
    LoopbackServer server;
    server.addPage(u"/r.htm"_s, "<html><body><DIV class=x>\n<a href=/y>y</a></DIV></body></html>");
    QVERIFY(server.start());

    // The longest timeout a caller may give: its milliseconds must not wrap round into a timer
    // that has already run out.
    PagePoolOptions options;
    options.timeoutSeconds = std::numeric_limits<int>::max();
    PagePool pool(options, nullptr);
    Outcomes outcomes;
    collect(pool, outcomes);
    QSignalSpy idle(&pool, &PagePool::idle);
    pool.add(1, server.url(u"/r.htm"_s));
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 20000);
    QVERIFY2(outcomes[1].ok, qPrintable(outcomes[1].error));
    QCOMPARE(
        outcomes[1].html, u"<head></head><body><div class=x>\r\n<a href=/y>y</a></div></body>"_s);
}

void tst_PagePool::whereAPageEnds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("findNext"); // for this page; the pool's option is on
    QTest::addColumn<PageOutcome::Stage>("stage");
    QTest::addColumn<PageOutcome::Failure>("failure");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("next"); // the path of the next page found, if any

    using Stage = PageOutcome::Stage;
    using Failure = PageOutcome::Failure;
    QTest::newRow("read, with its next page") << u"/first.html"_s << true << Stage::Done
                                              << Failure::None << true << 200 << u"/second.html"_s;
    QTest::newRow("read, its next page not wanted")
        << u"/first.html"_s << false << Stage::Done << Failure::None << true << 200 << QString();
    QTest::newRow("read, no next page")
        << u"/second.html"_s << true << Stage::Done << Failure::None << true << 200 << QString();
    QTest::newRow("server's error page") << u"/missing.html"_s << true << Stage::Load
                                         << Failure::LoadFailed << false << 404 << QString();
    QTest::newRow("busy after its load")
        << u"/busy.html"_s << true << Stage::Text << Failure::TimedOut << true << 200 << QString();
}

void tst_PagePool::whereAPageEnds()
{
    QFETCH(QString, path);
    QFETCH(bool, findNext);
    QFETCH(PageOutcome::Stage, stage);
    QFETCH(PageOutcome::Failure, failure);
    QFETCH(bool, loaded);
    QFETCH(int, httpStatus);
    QFETCH(QString, next);

    ResultProfiles profiles;
    profiles.add(ParseProfileFile(R"({"version": 1, "profiles": [{"name": "Loopback",
        "hosts": ["127.0.0.1"], "results": ["#results a"], "next": ["a.next-page"]}]})",
        u"loopback.json"_s));
    QVERIFY(profiles.errors().isEmpty());

    LoopbackServer server;
    QVERIFY(server.start());
    server.addPage(u"/first.html"_s,
        "<html><body><div id=results><a href=\"http://example.com/one\">one</a></div>"
        "<a class=next-page href=\"/second.html\">Next</a></body></html>");
    server.addPage(u"/second.html"_s,
        "<html><body><div id=results><a href=\"http://example.com/two\">two</a></div>"
        "</body></html>");
    // Loaded at once, then its renderer is kept busy, so that nothing can read it.
    server.addPage(u"/busy.html"_s,
        "<html><body><script>addEventListener('load', () => {"
        "  const channel = new MessageChannel();"
        "  channel.port1.onmessage = () => { const end = Date.now() + 15000;"
        "    while (Date.now() < end) {} };"
        "  channel.port2.postMessage(0);"
        "});</script></body></html>");

    PagePoolOptions options;
    options.findNext = true;
    options.timeoutSeconds = failure == PageOutcome::Failure::TimedOut ? 6 : 30;
    PagePool pool(options, &profiles);
    Outcomes outcomes;
    collect(pool, outcomes);
    QSignalSpy idle(&pool, &PagePool::idle);
    const QUrl address = server.url(path);
    pool.add(1, address, findNext);
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 20000);

    const PageOutcome &outcome = outcomes[1];
    QCOMPARE(outcome.stage, stage);
    QCOMPARE(outcome.failure, failure);
    QCOMPARE(outcome.ok, failure == PageOutcome::Failure::None);
    QCOMPARE(outcome.loaded, loaded);
    QCOMPARE(outcome.httpStatus, httpStatus);
    if (loaded)
        QCOMPARE(outcome.location, address);
    QCOMPARE(outcome.next, next.isEmpty() ? QString() : server.url(next).toString());
}

void tst_PagePool::searchResults()
{
    // A profile for the loopback host: its results are the links in the result list, a redirect
    // of the engine's own unwrapped; the links beside the list are none.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"loopback.json"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 1, "profiles": [{"name": "Loopback", "hosts": ["127.0.0.1"],
        "pageTest": "#results", "results": ["#results h3 a"],
        "redirects": [{"path": "/go", "param": "to"}]}]})");
    file.close();
    const ResultProfiles profiles = ResultProfiles::fromFolder(dir.path());
    QVERIFY(profiles.errors().isEmpty());

    LoopbackServer server;
    QVERIFY(server.start());
    server.addPage(u"/search.html"_s,
        "<html><body><a href=\"http://example.com/menu\">menu</a><div id=\"results\">"
        "<h3><a href=\"http://example.com/one\">One</a></h3>"
        "<h3><a href=\"/go?to=http%3A%2F%2Fexample.com%2Ftwo\">Two</a></h3>"
        "<h3><a href=\"http://example.com/one\">One again</a></h3></div></body></html>");

    PagePoolOptions options;
    options.read = PagePoolOptions::Read::Results;
    options.detect = false;
    PagePool pool(options, &profiles);
    Outcomes outcomes;
    collect(pool, outcomes);
    QSignalSpy idle(&pool, &PagePool::idle);
    pool.add(1, server.url(u"/search.html"_s));
    pool.add(2, server.url(u"/missing.html"_s));
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 20000);

    QVERIFY2(outcomes[1].ok, qPrintable(outcomes[1].error));
    QCOMPARE(outcomes[1].results.engine, u"Loopback"_s);
    QStringList urls;
    for (const SearchResult &result : std::as_const(outcomes[1].results.results))
        urls.append(result.url);
    QCOMPARE(urls, QStringList({ u"http://example.com/one"_s, u"http://example.com/two"_s }));
    QCOMPARE(outcomes[2].error, u"HTTP 404"_s);
}

void tst_PagePool::rendererStopsForOnePageOnly()
{
    LoopbackServer server;
    QVERIFY(server.start());
    server.addPage(u"/spin.html"_s, "<html><body><script>for (;;) {}</script></body></html>");
    // Busy for a while, then done: it is loading when the other page's renderer is killed.
    server.addPage(u"/slow.html"_s,
        "<html><body><script>const end = Date.now() + 1500; while (Date.now() < end) {}"
        "</script><a href=\"http://example.com/slow\">slow</a></body></html>");

    PagePool pool(PagePoolOptions(), nullptr);
    Outcomes outcomes;
    collect(pool, outcomes);
    QSignalSpy idle(&pool, &PagePool::idle);
    pool.add(1, server.url(u"/spin.html"_s));
    pool.add(2, QUrl(u"http://localhost:%1/slow.html"_s.arg(server.url(u"/"_s).port())));
    QTRY_VERIFY_WITH_TIMEOUT(pool.rendererProcessId(1) != 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 2, 10000);
    const qint64 renderer = pool.rendererProcessId(1);
    QVERIFY(renderer != pool.rendererProcessId(2));
    QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);

    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 20000);
    QCOMPARE(outcomes[1].ok, false);
    QCOMPARE(outcomes[1].error, u"the page renderer stopped"_s);
    QVERIFY2(outcomes[2].ok, qPrintable(outcomes[2].error));
    QVERIFY(outcomes[2].html.contains(u"http://example.com/slow"_s));
}

void tst_PagePool::limits_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<QStringList>("hosts"); // one page at each
    QTest::addColumn<int>("expectedAtOnce");
    QTest::addColumn<int>("expectedPerHost");

    const QString a = u"127.0.0.1"_s;
    const QString b = u"localhost"_s;
    QTest::newRow("jobs") << 3 << 10 << QStringList { a, a, a, a, b, b, b, b, a } << 3 << 3;
    QTest::newRow("per host, two hosts")
        << 4 << 1 << QStringList { a, a, a, a, b, b, b, b } << 2 << 1;
    QTest::newRow("per host, one host") << 4 << 2 << QStringList { a, a, a, a, a, a } << 2 << 2;
    // A host at its limit does not hold back the pages of another behind it.
    QTest::newRow("queue passes a busy host")
        << 4 << 2 << QStringList { a, a, a, a, a, a, b, b } << 4 << 2;
}

void tst_PagePool::limits()
{
    QFETCH(int, jobs);
    QFETCH(int, perHost);
    QFETCH(QStringList, hosts);
    QFETCH(int, expectedAtOnce);
    QFETCH(int, expectedPerHost);

    // Answers held long enough that the pages started together are in flight together, also on
    // a loaded machine.
    PacedServer server(1500);
    QVERIFY(server.start());
    PagePoolOptions options;
    options.jobs = jobs;
    options.perHost = perHost;
    PagePool pool(options, nullptr);
    Outcomes outcomes;
    collect(pool, outcomes);
    QSignalSpy idle(&pool, &PagePool::idle);
    for (int i = 0; i < hosts.size(); ++i)
        pool.add(100 + i, server.url(hosts.at(i), u"/page%1"_s.arg(i)));
    QVERIFY(pool.running() <= jobs);
    QCOMPARE(pool.running() + pool.queued(), int(hosts.size()));
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 60000);

    QCOMPARE(outcomes.size(), size_t(hosts.size()));
    for (const auto &[id, outcome] : outcomes)
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(server.maxAtOnce(), expectedAtOnce);
    QCOMPARE(std::max(server.maxAtOnce(u"127.0.0.1"_s), server.maxAtOnce(u"localhost"_s)),
        expectedPerHost);
}

void tst_PagePool::delayBetweenLoadsOfOneHost()
{
    PacedServer server(0);
    QVERIFY(server.start());
    PagePoolOptions options;
    options.perHost = 4;
    options.delayMs = 1500;
    PagePool pool(options, nullptr);
    QSignalSpy idle(&pool, &PagePool::idle);
    for (int i = 0; i < 4; ++i)
        pool.add(i, server.url(u"127.0.0.1"_s, u"/page%1"_s.arg(i)));
    pool.add(9, server.url(u"localhost"_s, u"/page9"_s));
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 30000);

    const auto arrivals = server.arrivals();
    QCOMPARE(arrivals.size(), 5);
    qint64 previous = -1;
    qint64 first = -1;
    qint64 other = -1;
    for (const auto &[host, ms] : arrivals) {
        if (host == u"localhost"_s) {
            other = ms;
            continue;
        }
        if (first < 0)
            first = ms;
        // The server sees a request some time after the pool starts its load, and that time
        // varies from page to page.
        if (previous >= 0)
            QVERIFY2(ms - previous >= 1000, qPrintable(u"%1 ms apart"_s.arg(ms - previous)));
        previous = ms;
    }
    QVERIFY2(previous - first >= 3 * 1500 - 300, qPrintable(u"%1 ms"_s.arg(previous - first)));
    // The other host's page did not wait for the first host's delay.
    QVERIFY2(other - first < 1500, qPrintable(u"%1 ms after"_s.arg(other - first)));
}

void tst_PagePool::recycledPages()
{
    // Each load counts itself in the page's session storage, which lives as long as the page:
    // a fresh page starts counting again.
    LoopbackServer server;
    QVERIFY(server.start());
    server.addPage(u"/count.html"_s, CountingPage);

    PagePoolOptions options;
    options.jobs = 1;
    options.recycleAfter = 2;
    PagePool pool(options, nullptr);
    Outcomes outcomes;
    collect(pool, outcomes);
    QSignalSpy idle(&pool, &PagePool::idle);
    for (int i = 0; i < 6; ++i)
        pool.add(i, server.url(u"/count.html?%1"_s.arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 30000);

    QStringList counts;
    for (const auto &[id, outcome] : outcomes) {
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        counts.append(loadCount(outcome.html));
    }
    QCOMPARE(counts, QStringList({ u"1"_s, u"2"_s, u"1"_s, u"2"_s, u"1"_s, u"2"_s }));
    // The pages given up are gone, not only set aside.
    QTRY_COMPARE(livePages(), 1);
}

void tst_PagePool::pagePassedOverGoesSoon()
{
    // One page at a time: the free page keeps to the host it last loaded while that host's pages
    // are near the head of the queue, but the other host's page waits for a few of them only.
    PacedServer server(0);
    QVERIFY(server.start());
    PagePoolOptions options;
    options.jobs = 1;
    PagePool pool(options, nullptr);
    QSignalSpy idle(&pool, &PagePool::idle);
    pool.add(0, server.url(u"127.0.0.1"_s, u"/page0"_s));
    pool.add(1, server.url(u"localhost"_s, u"/page1"_s));
    for (int i = 2; i < 22; ++i)
        pool.add(i, server.url(u"127.0.0.1"_s, u"/page%1"_s.arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 60000);

    QStringList hosts;
    for (const auto &[host, ms] : server.arrivals())
        hosts.append(host);
    QCOMPARE(hosts.size(), 22);
    // The first page, then 8 of its host's passing the other host's, which goes next.
    QCOMPARE(hosts.indexOf(u"localhost"_s), 9);
}

void tst_PagePool::cancelStopsAtOnce()
{
    LoopbackServer server;
    QVERIFY(server.start());
    server.addSilentPath(u"/silent.html"_s);
    server.addPage(u"/links.html"_s,
        "<html><body><a href=\"http://example.com/first\">first</a></body></html>");

    PagePoolOptions options;
    options.jobs = 2;
    options.perHost = 2;
    PagePool pool(options, nullptr);
    Outcomes outcomes;
    collect(pool, outcomes);
    QSignalSpy idle(&pool, &PagePool::idle);
    for (int i = 0; i < 6; ++i)
        pool.add(i, server.url(u"/silent.html?%1"_s.arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 2, 10000);
    QCOMPARE(pool.running(), 2);
    QCOMPARE(pool.queued(), 4);

    pool.cancel();
    QVERIFY(pool.isIdle());
    QCOMPARE(pool.running(), 0);
    QCOMPARE(pool.queued(), 0);
    QTest::qWait(500);
    QVERIFY(outcomes.empty());
    QCOMPARE(idle.count(), 0);
    QCOMPARE(server.requestCount(), 2);

    // The pool takes new pages after a cancel.
    pool.add(10, server.url(u"/links.html"_s));
    QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 20000);
    QCOMPARE(outcomes.size(), size_t(1));
    QVERIFY(outcomes[10].ok);
}

TAVRIN_BROWSER_TEST_MAIN(tst_PagePool)
#include "tst_pagepool.moc"
