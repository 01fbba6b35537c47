#include "WebBrowser.h"

#include "ClassicHtml.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;

// The page. Without a person to answer (WebBrowser::Mode::Unattended) it shows no box and
// chooses no file: alerts pass unseen, confirm and prompt are answered Cancel.
class QuietPage : public QWebEnginePage
{
public:
    QuietPage(bool unattended, QObject *parent)
        : QWebEnginePage(parent)
        , m_unattended(unattended)
    {
    }

protected:
    void javaScriptAlert(const QUrl &origin, const QString &message) override
    {
        if (!m_unattended)
            QWebEnginePage::javaScriptAlert(origin, message);
    }

    bool javaScriptConfirm(const QUrl &origin, const QString &message) override
    {
        return !m_unattended && QWebEnginePage::javaScriptConfirm(origin, message);
    }

    bool javaScriptPrompt(const QUrl &origin, const QString &message, const QString &defaultValue,
        QString *result) override
    {
        return !m_unattended
            && QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    }

    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
        const QStringList &acceptedMimeTypes) override
    {
        if (m_unattended)
            return {};
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    }

    // The page's console is not the program's: its messages go nowhere.
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override
    {
    }

private:
    bool m_unattended;
};

namespace
{

WebBrowser::LoadOutcome outcomeOf(const QWebEngineLoadingInfo &info, bool stopRequested)
{
    using Info = QWebEngineLoadingInfo;
    WebBrowser::LoadOutcome outcome;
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
    outcome.reason = info.errorDomain() == Info::CertificateErrorDomain
        ? u"certificate"_s
        : WebBrowser::failureReason(info.errorCode(), info.errorString());
    return outcome;
}

} // namespace

static void initUiResources()
{
    Q_INIT_RESOURCE(ui_resources);
}

WebBrowser::WebBrowser(QWidget *parent, Mode mode)
    : QWidget(parent)
    , m_mode(mode)
    , m_view(new QWebEngineView(this))
{
    m_page = new QuietPage(mode == Mode::Unattended, m_view);
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setObjectName(u"webEngineView"_s);
    setFocusProxy(m_view);

    // The start as the page reports it first (its loading-changed report of the start comes
    // later), the end with how the load went.
    connect(m_page, &QWebEnginePage::loadStarted, this, &WebBrowser::handleLoadingStarted);
    connect(
        m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                return;
            handleLoadingEnded(outcomeOf(info, m_stopRequested),
                info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
        &WebBrowser::handleRendererTerminated);
}

WebBrowser::~WebBrowser()
{
    // The page goes first, while this browser still stands: nothing it says on its way out
    // reaches a browser that is half gone.
    m_page->disconnect(this);
    delete m_view;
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
    name.remove(u"net::"_s);
    if (name.startsWith(u"ERR_"_s))
        name = name.mid(4);
    name = name.replace(u'_', u' ').toLower().trimmed();
    return name.isEmpty() ? u"error %1"_s.arg(networkError) : name;
}

void WebBrowser::handleLoadingStarted()
{
    m_loading = true;
    m_stopRequested = false;
    m_rendererGone = false;
    Q_EMIT downloadBegin();
}

void WebBrowser::handleLoadingEnded(const LoadOutcome &outcome, bool succeeded)
{
    // The end of a load that the renderer's stop has ended already.
    if (m_rendererGone && !m_loading)
        return;
    m_loading = false;
    m_lastLoad = outcome;
    m_lastLoadSucceeded = succeeded;
    Q_EMIT downloadComplete();
}

void WebBrowser::handleRendererTerminated()
{
    m_rendererGone = true;
    if (m_loading) {
        m_loading = false;
        m_lastLoadSucceeded = false;
        m_lastLoad = { LoadOutcome::End::Failed, 0, u"the page renderer stopped"_s };
        Q_EMIT downloadComplete();
    }
    Q_EMIT rendererStopped();
}

qint64 WebBrowser::rendererProcessId() const
{
    return m_page->renderProcessPid();
}

QUrl WebBrowser::addressFromUserInput(const QString &typed)
{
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
    m_stopRequested = m_loading;
    m_view->stop();
}

void WebBrowser::refresh()
{
    m_view->reload();
}

QUrl WebBrowser::location() const
{
    return m_view->url();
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
    static const QString source = [] {
        initUiResources();
        QFile file(u":/serializer/pageHtml.js"_s);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

QString WebBrowser::searchResultsSource()
{
    static const QString source = [] {
        initUiResources();
        QFile file(u":/results/searchResults.js"_s);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // One function expression, called below; a closing semicolon would end the call's
        // parentheses too early.
        QString text = QString::fromUtf8(file.readAll()).trimmed();
        while (text.endsWith(u';'))
            text = text.chopped(1).trimmed();
        return text;
    }();
    return source;
}

WebBrowser::ScriptAnswer WebBrowser::readSearchResults(
    const QByteArray &candidates, bool detect, int timeoutMs)
{
    const QString call = searchResultsCall(candidates, detect);
    if (call.isEmpty())
        return {};
    QVariant value;
    ScriptAnswer answer;
    answer.result = runScriptAndWait(call, true, timeoutMs, value);
    if (answer.result != ReadResult::Read)
        return answer;
    return scriptAnswerFrom(value);
}

QString WebBrowser::searchResultsCall(const QByteArray &candidates, bool detect)
{
    const QString source = searchResultsSource();
    if (source.isEmpty())
        return {};
    // The line break ends a comment that the file may close with.
    return u"("_s + source + u"\n)("_s + QString::fromUtf8(candidates)
        + (detect ? u", {\"detect\": true})"_s : u", {\"detect\": false})"_s);
}

WebBrowser::ScriptAnswer WebBrowser::scriptAnswerFrom(const QVariant &value)
{
    ScriptAnswer answer;
    // The script answers with a JSON text; anything else means that it did not run to its end.
    if (value.typeId() != QMetaType::QString)
        return answer;
    answer.result = ReadResult::Read;
    answer.text = value.toString();
    return answer;
}

WebBrowser::PageText WebBrowser::readPageHtml(int timeoutMs)
{
    const QString source = serializerSource();
    if (source.isEmpty())
        return {};
    QVariant value;
    PageText text;
    text.result = runScriptAndWait(source, true, timeoutMs, value);
    if (text.result != ReadResult::Read)
        return text;
    return pageTextFrom(value);
}

WebBrowser::PageText WebBrowser::pageTextFrom(const QVariant &value)
{
    PageText text;
    text.result = ReadResult::Read;
    // The serializer gives the pair of texts for every document, an empty markup for none;
    // anything else means that it did not run to its end.
    const QVariantList pair = value.toList();
    if (value.typeId() != QMetaType::QVariantList || pair.size() != 2
        || pair.at(0).typeId() != QMetaType::QString || pair.at(1).typeId() != QMetaType::QString) {
        text.result = ReadResult::Failed;
        return text;
    }
    text.html = classicHtml(pair.at(0).toString());
    text.baseUrl = QUrl(pair.at(1).toString());
    return text;
}

QString WebBrowser::pageHtml(int timeoutMs)
{
    return readPageHtml(timeoutMs).html;
}

QVariant WebBrowser::runScript(const QString &source, bool isolated, int timeoutMs)
{
    QVariant value;
    if (runScriptAndWait(source, isolated, timeoutMs, value) != ReadResult::Read)
        return {};
    return value;
}

WebBrowser::ReadResult WebBrowser::runScriptAndWait(
    const QString &source, bool isolated, int timeoutMs, QVariant &value)
{
    struct Answer {
        bool done = false;
        QVariant value;
    };
    // The answer outlives this call: a late result after a timeout lands here harmlessly.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    QPointer<QWebEnginePage> page(m_view->page());
    QPointer<WebBrowser> self(this);
    if (!page)
        return ReadResult::Closed;

    const quint32 world
        = isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
    page->runJavaScript(source, world, [answer, waiting](const QVariant &result) {
        answer->done = true;
        answer->value = result;
        if (waiting)
            waiting->quit();
    });
    if (!answer->done) {
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(qMax(0, timeoutMs));
        // Keyboard and mouse wait until the answer is in, so that no handler of the user's can
        // unload the window under this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!self || !page)
        return ReadResult::Closed;
    if (!answer->done)
        return ReadResult::TimedOut;
    value = answer->value;
    return ReadResult::Read;
}

void WebBrowser::runScriptAsync(
    const QString &source, bool isolated, std::function<void(const QVariant &)> done)
{
    const quint32 world
        = isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
    QPointer<WebBrowser> self(this);
    m_page->runJavaScript(source, world, [self, done = std::move(done)](const QVariant &result) {
        if (self)
            done(result);
    });
}

void WebBrowser::readPageHtmlAsync(std::function<void(const PageText &)> done)
{
    const QString source = serializerSource();
    if (source.isEmpty()) {
        done({});
        return;
    }
    runScriptAsync(source, true,
        [done = std::move(done)](const QVariant &value) { done(pageTextFrom(value)); });
}

void WebBrowser::readSearchResultsAsync(
    const QByteArray &candidates, bool detect, std::function<void(const ScriptAnswer &)> done)
{
    const QString call = searchResultsCall(candidates, detect);
    if (call.isEmpty()) {
        done({});
        return;
    }
    runScriptAsync(call, true,
        [done = std::move(done)](const QVariant &value) { done(scriptAnswerFrom(value)); });
}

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
    if (!finished) {
        m_view->stop();
        return LoadResult::TimedOut;
    }
    return m_lastLoadSucceeded ? LoadResult::Loaded : LoadResult::Failed;
}
