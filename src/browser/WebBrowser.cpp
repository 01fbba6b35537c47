/*
 * Wraps a web view, its page, the page's script runner and its download handler into one widget,
 * and tracks each load from start to end. The page's start signal marks a load as running and
 * clears any earlier stop request or renderer stop. Its loading-changed report, or a renderer that
 * ends mid-load, records a LoadOutcome and emits downloadComplete. Reads of the page go to the
 * script runner, which asks m_rendererGone before it waits on a page. loadAndWait() turns the
 * asynchronous load into a blocking call, using a nested event loop that waits for
 * downloadComplete or a timeout.
 */
#include "WebBrowser.h"

#include "BrowserDownloads.h"
#include "BrowserPage.h"
#include "PageScripts.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace
{

// Classifies a finished load. An abort counts as Stopped only when stop() asked for it, so a load
// replaced by a download or by another load reads as Complete. For example, a 404 reply sets
// httpStatus to 404 and returns before the failure branch, with succeeded false and end left as
// initialized. A network failure with code -105 ends Failed with the reason "host not found".
WebBrowser::LoadOutcome outcomeOf(const QWebEngineLoadingInfo &info, bool stopRequested)
{
    using Info = QWebEngineLoadingInfo;
    WebBrowser::LoadOutcome outcome;
    outcome.succeeded = info.status() == Info::LoadSucceededStatus;
    if (info.errorDomain() == Info::HttpStatusCodeDomain)
        outcome.httpStatus = info.errorCode();
    // Aborted: stopped by the user, or replaced by a download or by another load.
    constexpr int Aborted = -3;
    if (info.status() == Info::LoadStoppedStatus
        || (info.status() == Info::LoadFailedStatus && info.errorCode() == Aborted
            && info.errorDomain() != Info::HttpStatusCodeDomain)) {
        outcome.end = stopRequested ? WebBrowser::LoadOutcome::End::Stopped
                                    : WebBrowser::LoadOutcome::End::Complete;
        return outcome;
    }
    // A server's own error page (404, 500) is a page shown: its status says the rest.
    if (info.status() != Info::LoadFailedStatus || info.errorDomain() == Info::HttpStatusCodeDomain)
        return outcome;
    outcome.end = WebBrowser::LoadOutcome::End::Failed;
    // A certificate failure gets the same word that failureReason() gives its numbered range,
    // whatever code it carries.
    outcome.reason = info.errorDomain() == Info::CertificateErrorDomain
        ? u"certificate"_s
        : WebBrowser::failureReason(info.errorCode(), info.errorString());
    return outcome;
}

} // namespace

// The lambda given to m_scripts reads m_rendererGone at each call, not at construction, so it sees
// every later change made by the load handlers.
WebBrowser::WebBrowser(QWidget *parent, Mode mode)
    : QWidget(parent)
    , m_view(new QWebEngineView(this))
    , m_page(new BrowserPage(mode, this, m_view))
    , m_scripts(new PageScripts(
          m_page, [this] { return m_rendererGone; }, this))
    , m_downloads(new BrowserDownloads(m_page, mode, this, this))
{
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setObjectName(u"webEngineView"_s);
    setFocusProxy(m_view);

    // The start as the page reports it first (its loading-changed report of the start comes
    // later), the end with how the load went.
    connect(m_page, &QWebEnginePage::loadStarted, this, &WebBrowser::handleLoadingStarted);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebBrowser::handleLoadingChanged);
    // Progress is passed on only between a load's start and its end, so a report arriving after
    // the end is not shown.
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (m_loading)
            Q_EMIT loadProgress(percent);
    });
    connect(m_view, &QWebEngineView::urlChanged, this, &WebBrowser::locationChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
        &WebBrowser::handleRendererTerminated);
    connect(m_page, &BrowserPage::permissionRefused, this, &WebBrowser::permissionRefused);
    connect(m_page, &BrowserPage::dialogsRefused, this, &WebBrowser::dialogsRefused);
    connect(
        m_downloads, &BrowserDownloads::downloadChanged, this, &WebBrowser::fileDownloadChanged);
}

WebBrowser::~WebBrowser()
{
    // A download that nobody will see end leaves no partial file behind.
    m_downloads->cancelAll();
    // The page goes first, while this browser still stands: nothing it says on its way out
    // reaches a browser that is half gone.
    m_page->disconnect(this);
    delete m_view;
}

void WebBrowser::setOwnPagesFolder(const QString &folder)
{
    m_page->setOwnFolder(folder);
}

void WebBrowser::setLayoutWanted(bool wanted)
{
    m_scripts->setLayoutWanted(wanted);
}

QString WebBrowser::failureReason(int networkError, const QString &errorName)
{
    // The browser's network error numbers (its net_error_list): the ones a user meets, in words.
    switch (networkError) {
    case -105: // NAME_NOT_RESOLVED
    case -137: // NAME_RESOLUTION_FAILED
        return u"host not found"_s;
    case -102: // CONNECTION_REFUSED
        return u"refused"_s;
    case -7: // TIMED_OUT
    case -118: // CONNECTION_TIMED_OUT
        return u"timed out"_s;
    case -101: // CONNECTION_RESET
        return u"connection reset"_s;
    case -100: // CONNECTION_CLOSED
    case -324: // EMPTY_RESPONSE
        return u"no answer"_s;
    case -104: // CONNECTION_FAILED
    case -109: // ADDRESS_UNREACHABLE
    case -106: // INTERNET_DISCONNECTED
        return u"no connection"_s;
    case -138: // NETWORK_ACCESS_DENIED: a local page that went for the web on its own
        return u"not allowed from a local page"_s;
    case -6: // FILE_NOT_FOUND
        return u"file not found"_s;
    case -10: // ACCESS_DENIED
        return u"access denied"_s;
    case -300: // INVALID_URL
        return u"not an address"_s;
    case -301: // DISALLOWED_URL_SCHEME
    case -302: // UNKNOWN_URL_SCHEME
        return u"unknown kind of address"_s;
    case -310: // TOO_MANY_REDIRECTS
        return u"too many redirects"_s;
    case -20: // BLOCKED_BY_CLIENT
    case -27: // BLOCKED_BY_RESPONSE
        return u"blocked"_s;
    case -107: // SSL_PROTOCOL_ERROR
    case -113: // SSL_VERSION_OR_CIPHER_MISMATCH
        return u"secure connection failed"_s;
    default:
        break;
    }
    // Certificate errors are numbered -200 to -299.
    if (networkError <= -200 && networkError >= -299)
        return u"certificate"_s;
    // Otherwise the browser's own name of the error, "net::ERR_SOME_THING" as "some thing".
    QString name = errorName;
    // For example, "net::ERR_ABC_DEF" loses its prefix and then "ERR_", giving "abc def"; a name
    // left empty, say for code -999, gives "error -999".
    name.remove(u"net::"_s);
    if (name.startsWith(u"ERR_"_s))
        name = name.mid(4);
    name = name.replace(u'_', u' ').toLower().trimmed();
    return name.isEmpty() ? u"error %1"_s.arg(networkError) : name;
}

QUrl WebBrowser::addressFromUserInput(const QString &typed)
{
    // Blank input gives an invalid address, which navigate() refuses with false; anything else is
    // left to QUrl::fromUserInput() to read as a web address or a local path.
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    return QUrl::fromUserInput(text);
}

bool WebBrowser::navigate(const QString &typed)
{
    return navigate(addressFromUserInput(typed));
}

bool WebBrowser::navigate(const QUrl &address)
{
    if (!address.isValid())
        return false;
    m_view->setUrl(address);
    return true;
}

bool WebBrowser::goBack()
{
    if (!m_view->history()->canGoBack())
        return false;
    m_view->back();
    return true;
}

bool WebBrowser::goForward()
{
    if (!m_view->history()->canGoForward())
        return false;
    m_view->forward();
    return true;
}

void WebBrowser::stop()
{
    // Downloads are cancelled only when no load is running and a download is. Otherwise the view
    // is stopped, and m_stopRequested is set only if a load was running, so that outcomeOf()
    // reports that load as Stopped rather than Complete.
    if (m_loading || !isDownloading()) {
        m_stopRequested = m_loading;
        m_view->stop();
        return;
    }
    m_downloads->cancelAll();
}

void WebBrowser::refresh()
{
    m_view->reload();
}

bool WebBrowser::isDownloading() const
{
    return m_downloads->isDownloading();
}

QWidget *WebBrowser::pageSurface() const
{
    return m_view->focusProxy();
}

qint64 WebBrowser::rendererProcessId() const
{
    return m_page->renderProcessPid();
}

void WebBrowser::handleLoadingStarted()
{
    m_loading = true;
    m_stopRequested = false;
    m_rendererGone = false;
    Q_EMIT downloadBegin();
}

void WebBrowser::handleLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // The start is handled by handleLoadingStarted(); only the end reaches the code below. When
    // the renderer stopped mid-load, handleRendererTerminated() has already recorded the failure
    // and emitted downloadComplete, so the late end report is dropped rather than emitted a second
    // time.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    // The end of a load that the renderer's stop has ended already.
    if (m_rendererGone && !m_loading)
        return;
    m_loading = false;
    m_lastLoad = outcomeOf(info, m_stopRequested);
    Q_EMIT downloadComplete();
}

void WebBrowser::handleRendererTerminated()
{
    m_rendererGone = true;
    // Only a load in progress gets an ended outcome here. The renderer-stopped signal goes out in
    // every case, and m_rendererGone stays set until the next load starts.
    if (m_loading) {
        m_loading = false;
        m_lastLoad = { LoadOutcome::End::Failed, 0, u"the page renderer stopped"_s, false };
        Q_EMIT downloadComplete();
    }
    Q_EMIT rendererStopped();
}

QUrl WebBrowser::location() const
{
    return m_view->url();
}

QString WebBrowser::title() const
{
    return m_view->title();
}

QString WebBrowser::locationURL() const
{
    return location().toDisplayString();
}

bool WebBrowser::isLoading() const
{
    return m_loading;
}

QString WebBrowser::serializerSource()
{
    return PageScripts::serializerSource();
}

QString WebBrowser::searchResultsSource()
{
    return PageScripts::searchResultsSource();
}

WebBrowser::PageText WebBrowser::readPageHtml(int timeoutMs)
{
    return m_scripts->readPageHtml(timeoutMs);
}

QString WebBrowser::pageHtml(int timeoutMs)
{
    return readPageHtml(timeoutMs).html;
}

WebBrowser::ScriptAnswer WebBrowser::readSearchResults(
    const QByteArray &candidates, bool detect, int timeoutMs)
{
    return m_scripts->readSearchResults(candidates, detect, timeoutMs);
}

QVariant WebBrowser::runScript(const QString &source, bool isolated, int timeoutMs)
{
    return m_scripts->runScript(source, isolated, timeoutMs);
}

void WebBrowser::readPageHtmlAsync(std::function<void(const PageText &)> done)
{
    m_scripts->readPageHtmlAsync(std::move(done));
}

void WebBrowser::readSearchResultsAsync(
    const QByteArray &candidates, bool detect, std::function<void(const ScriptAnswer &)> done)
{
    m_scripts->readSearchResultsAsync(candidates, detect, std::move(done));
}

// Blocks until the load ends or timeoutMs passes, in a nested event loop that, unlike the script
// reads, still takes user input. The connection is made before setUrl() so that an end reported at
// once is not missed. The QPointer tells whether the browser was deleted while the loop ran; in
// that case no member is touched.
WebBrowser::LoadResult WebBrowser::loadAndWait(const QUrl &address, int timeoutMs)
{
    if (!address.isValid())
        return LoadResult::Failed;
    QEventLoop loop;
    bool finished = false;
    QPointer<WebBrowser> self(this);
    const auto connection = connect(this, &WebBrowser::downloadComplete, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    m_view->setUrl(address);
    loop.exec();
    if (!self)
        return LoadResult::Failed;
    disconnect(connection);
    // On a timeout the view is stopped here without setting m_stopRequested. Only a load that
    // succeeded counts as Loaded: a server's error page such as a 404 is shown but gives Failed.
    if (!finished) {
        m_view->stop();
        return LoadResult::TimedOut;
    }
    return m_lastLoad.succeeded ? LoadResult::Loaded : LoadResult::Failed;
}
