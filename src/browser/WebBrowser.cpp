#include "WebBrowser.h"

#include "ClassicHtml.h"
#include "Dialogs.h"
#include "PageRules.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// What every page may do, set once on each page's own settings. The one exception, file access
// for the program's own pages, follows each navigation (BrowserPage::acceptNavigationRequest).
void applyPageSettings(QWebEngineSettings *settings)
{
    using S = QWebEngineSettings;
    // Local pages read no other local file, and reach no web address with their requests.
    settings->setAttribute(S::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(S::LocalContentCanAccessRemoteUrls, false);
    // Scripts open no window without a click, and neither read nor write the clipboard.
    settings->setAttribute(S::JavascriptCanOpenWindows, false);
    settings->setAttribute(S::JavascriptCanAccessClipboard, false);
    settings->setAttribute(S::JavascriptCanPaste, false);
    settings->setAttribute(S::AllowWindowActivationFromJavaScript, false);
    // Nothing leaves the page that the page does not show: no pings, no name lookups ahead of
    // time, no local network addresses handed to WebRTC.
    settings->setAttribute(S::HyperlinkAuditingEnabled, false);
    settings->setAttribute(S::DnsPrefetchEnabled, false);
    settings->setAttribute(S::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(S::AllowRunningInsecureContent, false);
    settings->setAttribute(S::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(S::FullScreenSupportEnabled, false);
    settings->setAttribute(S::ScreenCaptureEnabled, false);
    settings->setAttribute(S::PluginsEnabled, false);
    // A load that fails shows the browser's page that says why.
    settings->setAttribute(S::ErrorPageEnabled, true);
}

QString permissionName(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Notifications:
        return u"notifications"_s;
    case QWebEnginePage::Geolocation:
        return u"your location"_s;
    case QWebEnginePage::MediaAudioCapture:
        return u"the microphone"_s;
    case QWebEnginePage::MediaVideoCapture:
        return u"the camera"_s;
    case QWebEnginePage::MediaAudioVideoCapture:
        return u"the camera and microphone"_s;
    case QWebEnginePage::MouseLock:
        return u"the mouse pointer"_s;
    case QWebEnginePage::DesktopVideoCapture:
        return u"the screen"_s;
    case QWebEnginePage::DesktopAudioVideoCapture:
        return u"the screen and its sound"_s;
    }
    return u"a permission"_s;
}

QString hostOf(const QUrl &origin)
{
    return origin.host().isEmpty() ? u"a local page"_s : origin.host();
}

// The local pages' requests, one by one: the second guard behind the settings. A local page's
// requests for local files go ahead only under PageRules::mayReadLocalFile, and nothing else of
// a local page reaches beyond the machine: no web requests, no frames and no sockets (which the
// settings leave open). Navigations of the page itself are the user's clicks, which the browser
// checks itself.
class LocalPageGuard : public QWebEngineUrlRequestInterceptor
{
public:
    LocalPageGuard(const QString &ownFolder, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_ownFolder(ownFolder)
    {
    }

    void setOwnFolder(const QString &folder) { m_ownFolder = folder; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl page = info.firstPartyUrl();
        if (!page.isLocalFile()
            || info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        const QUrl target = info.requestUrl();
        if (target.isLocalFile()) {
            if (!PageRules::mayReadLocalFile(page, target, m_ownFolder))
                info.block(true);
            return;
        }
        const QString scheme = target.scheme();
        if (scheme != u"data"_s && scheme != u"blob"_s && scheme != u"about"_s)
            info.block(true);
    }

private:
    QString m_ownFolder;
};

} // namespace

// The page: where every request of the page that needs an answer is answered, by the rules of
// PageRules.h. Its browser outlives it.
class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(WebBrowser *browser, QObject *parent)
        : QWebEnginePage(parent)
        , m_browser(browser)
        , m_guard(new LocalPageGuard(browser->m_ownFolder, this))
    {
        applyPageSettings(settings());
        setUrlRequestInterceptor(m_guard);

        connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
                m_browser->handlePermission(permissionName(feature), hostOf(origin));
            });
        // There is no way past a certificate error: the load ends with the error page.
        connect(this, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError &error) {
                QWebEngineCertificateError answer = error;
                answer.rejectCertificate();
            });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    }

    void setOwnFolder(const QString &folder)
    {
        m_guard->setOwnFolder(folder);
        allowOwnFolder(url());
    }

    // The program's own pages read the files of their folder; every other page none.
    void allowOwnFolder(const QUrl &page)
    {
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls,
            PageRules::isOwnPage(page, m_browser->m_ownFolder));
    }

protected:
    // New windows never open: a click's new window comes as newWindowRequested and shows its page
    // in this one (WebBrowser::handleNewWindow).
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Before the new document exists, so that it starts with its own rule.
        if (isMainFrame)
            allowOwnFolder(url);
        return true;
    }

    void javaScriptAlert(const QUrl &origin, const QString &message) override
    {
        const QString title = PageRules::dialogTitle(origin, url());
        if (m_browser->mayShowDialog(title))
            Dialogs::messageBox(
                m_browser->window(), message, Dialogs::Buttons::Ok, Dialogs::Icon::None, title);
    }

    bool javaScriptConfirm(const QUrl &origin, const QString &message) override
    {
        const QString title = PageRules::dialogTitle(origin, url());
        return m_browser->mayShowDialog(title)
            && Dialogs::messageBox(m_browser->window(), message, Dialogs::Buttons::OkCancel,
                   Dialogs::Icon::Question, title)
            == Dialogs::AnswerOk;
    }

    bool javaScriptPrompt(const QUrl &origin, const QString &message, const QString &defaultValue,
        QString *result) override
    {
        const QString title = PageRules::dialogTitle(origin, url());
        if (!m_browser->mayShowDialog(title))
            return false;
        const std::optional<QString> answer
            = Dialogs::textInput(m_browser->window(), message, defaultValue, title);
        if (!answer)
            return false;
        *result = *answer;
        return true;
    }

    // A file for the page's upload field, chosen by the user through the program's dialogs;
    // nothing without a user, and never a folder or a place to save to.
    QStringList chooseFiles(
        FileSelectionMode mode, const QStringList &, const QStringList &) override
    {
        if (m_browser->m_mode == WebBrowser::Mode::Unattended
            || (mode != FileSelectOpen && mode != FileSelectOpenMultiple))
            return {};
        Dialogs::FileRequest request;
        request.title = u"Choose File to Upload"_s;
        request.initialDir = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        const QString chosen = Dialogs::openFileName(m_browser->window(), request);
        return chosen.isEmpty() ? QStringList() : QStringList { chosen };
    }

    // The page's console is not the program's: its messages go nowhere.
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override
    {
    }

private:
    WebBrowser *m_browser;
    LocalPageGuard *m_guard;
};

static void initBrowserResources()
{
    Q_INIT_RESOURCE(browser_resources);
}

namespace
{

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
    outcome.reason = info.errorDomain() == Info::CertificateErrorDomain
        ? u"certificate"_s
        : WebBrowser::failureReason(info.errorCode(), info.errorString());
    return outcome;
}

} // namespace

WebBrowser::WebBrowser(QWidget *parent, Mode mode)
    : QWidget(parent)
    , m_mode(mode)
    , m_view(new QWebEngineView(this))
{
    m_page = new BrowserPage(this, m_view);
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
            // The document that stands now decides its file access (a navigation that was refused
            // or stopped leaves the page before it).
            m_page->allowOwnFolder(m_page->url());
            handleLoadingEnded(outcomeOf(info, m_stopRequested));
        });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (m_loading)
            Q_EMIT loadProgress(percent);
    });
    connect(m_view, &QWebEngineView::urlChanged, this, &WebBrowser::locationChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
        &WebBrowser::handleRendererTerminated);
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
        [this](QWebEngineNewWindowRequest &request) {
            handleNewWindow(request.requestedUrl(), request.isUserInitiated());
        });
    connect(m_page->profile(), &QWebEngineProfile::downloadRequested, this,
        &WebBrowser::handleDownloadRequested);
}

WebBrowser::~WebBrowser()
{
    // A download that nobody will see end leaves no partial file behind.
    cancelDownloads();
    // The page goes first, while this browser still stands: nothing it says on its way out
    // reaches a browser that is half gone.
    m_page->disconnect(this);
    delete m_view;
}

void WebBrowser::setOwnPagesFolder(const QString &folder)
{
    m_ownFolder = folder;
    m_page->setOwnFolder(folder);
}

void WebBrowser::setLayoutWanted(bool wanted)
{
    static const QString name = u"webtavrin-no-layout"_s;
    QWebEngineScriptCollection &scripts = m_page->scripts();
    const QList<QWebEngineScript> present = scripts.find(name);
    if (wanted) {
        for (const QWebEngineScript &script : present)
            scripts.remove(script);
        return;
    }
    if (!present.isEmpty())
        return;
    // An adopted sheet is no element of the document: the markup that the harvest reads stays as
    // the page made it. Added before the parser starts, in the program's own script world, so
    // that nothing of the page is laid out. A page that replaces the document's adopted sheets
    // is laid out again; its markup is the same.
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(u"(function () {"
                         " try {"
                         "  var sheet = new CSSStyleSheet();"
                         "  sheet.replaceSync(':root { display: none !important; }');"
                         "  document.adoptedStyleSheets = [sheet];"
                         " } catch (e) {}"
                         "})();"_s);
    scripts.insert(script);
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
    if (m_loading || !isDownloading()) {
        m_stopRequested = m_loading;
        m_view->stop();
        return;
    }
    cancelDownloads();
}

void WebBrowser::refresh()
{
    m_view->reload();
}

void WebBrowser::cancelDownloads()
{
    for (const QPointer<QWebEngineDownloadRequest> &download : std::as_const(m_downloads)) {
        if (download && !download->isFinished())
            download->cancel();
    }
}

bool WebBrowser::isDownloading() const
{
    for (const QPointer<QWebEngineDownloadRequest> &download : m_downloads) {
        if (download && !download->isFinished())
            return true;
    }
    return false;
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
    m_refusedThisLoad.clear();
    m_dialogsThisLoad = 0;
    Q_EMIT downloadBegin();
}

void WebBrowser::handleLoadingEnded(const LoadOutcome &outcome)
{
    // The end of a load that the renderer's stop has ended already.
    if (m_rendererGone && !m_loading)
        return;
    m_loading = false;
    m_lastLoad = outcome;
    Q_EMIT downloadComplete();
}

void WebBrowser::handleRendererTerminated()
{
    m_rendererGone = true;
    if (m_loading) {
        m_loading = false;
        m_lastLoad = { LoadOutcome::End::Failed, 0, u"the page renderer stopped"_s, false };
        Q_EMIT downloadComplete();
    }
    Q_EMIT rendererStopped();
}

void WebBrowser::handleNewWindow(const QUrl &requested, bool userInitiated)
{
    // Only a click opens a window (the settings hold back the rest; this holds back what slips
    // through), and it opens in this browser, where the page could have gone itself.
    const QUrl target = PageRules::newWindowTarget(location(), requested);
    if (!userInitiated || !target.isValid())
        return;
    // Not from inside the browser's own call.
    QMetaObject::invokeMethod(
        this, [this, target] { navigate(target); }, Qt::QueuedConnection);
}

void WebBrowser::handlePermission(const QString &what, const QString &host)
{
    const QString key = u"permission:"_s + what;
    if (m_refusedThisLoad.contains(key))
        return;
    m_refusedThisLoad.insert(key);
    Q_EMIT permissionRefused(what, host);
}

bool WebBrowser::mayShowDialog(const QString &host)
{
    if (m_mode == Mode::Unattended)
        return false;
    if (m_dialogsThisLoad < MaxDialogsPerLoad) {
        ++m_dialogsThisLoad;
        return true;
    }
    const QString key = u"dialogs"_s;
    if (!m_refusedThisLoad.contains(key)) {
        m_refusedThisLoad.insert(key);
        Q_EMIT dialogsRefused(host);
    }
    return false;
}

void WebBrowser::handleDownloadRequested(QWebEngineDownloadRequest *download)
{
    // Every browser of the program hears of every download; each answers its own page's.
    if (!download || download->page() != m_page
        || download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    FileDownload refused;
    refused.state = FileDownload::State::Cancelled;
    refused.path = download->suggestedFileName();
    // Nothing is saved without asking, and without a user nothing is saved.
    if (m_mode == Mode::Unattended) {
        download->cancel();
        return;
    }
    Dialogs::FileRequest request;
    request.title = u"Save File As"_s;
    request.initialName = download->suggestedFileName();
    request.initialDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString chosen = Dialogs::saveFileName(window(), request);
    if (chosen.isEmpty()) {
        download->cancel();
        Q_EMIT fileDownloadChanged(refused);
        return;
    }
    const QFileInfo target(chosen);
    if (target.exists()
        && Dialogs::messageBox(window(),
               u"%1 already exists.\nDo you want to replace it?"_s.arg(
                   QDir::toNativeSeparators(target.absoluteFilePath())),
               Dialogs::Buttons::YesNo, Dialogs::Icon::Exclamation, u"Save File As"_s)
            != Dialogs::AnswerYes) {
        download->cancel();
        Q_EMIT fileDownloadChanged(refused);
        return;
    }
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    m_downloads.append(download);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
        [this, download] { reportDownload(download); });
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
        [this, download] { reportDownload(download); });
    download->accept();
    reportDownload(download);
}

void WebBrowser::reportDownload(QWebEngineDownloadRequest *download)
{
    FileDownload report;
    report.path = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    report.received = download->receivedBytes();
    report.total = download->totalBytes();
    switch (download->state()) {
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress:
        report.state = FileDownload::State::InProgress;
        break;
    case QWebEngineDownloadRequest::DownloadCompleted:
        report.state = FileDownload::State::Saved;
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        report.state = FileDownload::State::Cancelled;
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        report.state = FileDownload::State::Failed;
        report.reason = download->interruptReasonString().toLower();
        break;
    }
    if (download->isFinished()) {
        // Said once: the end's other signals change nothing.
        if (!m_downloads.contains(download))
            return;
        m_downloads.removeAll(download);
    }
    Q_EMIT fileDownloadChanged(report);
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
    static const QString source = [] {
        initBrowserResources();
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
        initBrowserResources();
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
    // The serializer gives its four texts for every document, an empty markup for none;
    // anything else means that it did not run to its end.
    const QVariantList texts = value.toList();
    const bool allTexts = std::all_of(texts.cbegin(), texts.cend(),
        [](const QVariant &part) { return part.typeId() == QMetaType::QString; });
    if (value.typeId() != QMetaType::QVariantList || texts.size() != 4 || !allTexts) {
        text.result = ReadResult::Failed;
        return text;
    }
    text.html = classicHtml(texts.at(0).toString());
    text.baseUrl = QUrl(texts.at(1).toString());
    text.address = QUrl(texts.at(2).toString());
    text.title = texts.at(3).toString();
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
    // A page whose renderer stopped answers nothing until it is loaded again.
    if (m_rendererGone)
        return ReadResult::RendererStopped;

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
        connect(page, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
        timer.start(qMax(0, timeoutMs));
        // Keyboard and mouse wait until the answer is in, so that no handler of the user's can
        // unload the window under this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!self || !page)
        return ReadResult::Closed;
    if (!answer->done)
        return m_rendererGone ? ReadResult::RendererStopped : ReadResult::TimedOut;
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
    return m_lastLoad.succeeded ? LoadResult::Loaded : LoadResult::Failed;
}
