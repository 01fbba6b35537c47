#include "BrowserPage.h"

#include "Dialogs.h"
#include "PageRules.h"

#include <QStandardPaths>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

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

} // namespace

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

BrowserPage::BrowserPage(WebBrowser::Mode mode, QWidget *dialogOwner, QObject *parent)
    : QWebEnginePage(parent)
    , m_mode(mode)
    , m_dialogOwner(dialogOwner)
    , m_guard(new LocalPageGuard(m_ownFolder, this))
{
    applyPageSettings(settings());
    setUrlRequestInterceptor(m_guard);

    // Connected before anyone else hears of a load, so that the rules stand when they do.
    connect(this, &QWebEnginePage::loadStarted, this, &BrowserPage::handleLoadStarted);
    connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::handleLoadingChanged);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        &BrowserPage::handlePermissionRequest);
    connect(this, &QWebEnginePage::newWindowRequested, this, &BrowserPage::handleNewWindow);
    // There is no way past a certificate error: the load ends with the error page.
    connect(
        this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
            QWebEngineCertificateError answer = error;
            answer.rejectCertificate();
        });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
        [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
        [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

BrowserPage::~BrowserPage()
{
    // The engine's page outlives this part of it by a moment: nothing it says on its way out
    // reaches the rules, whose state is gone by then.
    disconnect(this, &QWebEnginePage::loadStarted, this, nullptr);
    disconnect(this, &QWebEnginePage::loadingChanged, this, nullptr);
    disconnect(this, &QWebEnginePage::featurePermissionRequested, this, nullptr);
    disconnect(this, &QWebEnginePage::newWindowRequested, this, nullptr);
}

void BrowserPage::setOwnFolder(const QString &folder)
{
    m_ownFolder = folder;
    m_guard->setOwnFolder(folder);
    allowOwnFolder(url());
}

void BrowserPage::allowOwnFolder(const QUrl &page)
{
    // The program's own pages read the files of their folder; every other page none.
    settings()->setAttribute(
        QWebEngineSettings::LocalContentCanAccessFileUrls, PageRules::isOwnPage(page, m_ownFolder));
}

void BrowserPage::handleLoadStarted()
{
    m_refusedThisLoad.clear();
    m_dialogsThisLoad = 0;
}

void BrowserPage::handleLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // At a load's end the document that stands now decides its file access (a navigation that
    // was refused or stopped leaves the page before it).
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
        allowOwnFolder(url());
}

void BrowserPage::handlePermissionRequest(const QUrl &origin, Feature feature)
{
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
    const QString what = permissionName(feature);
    const QString key = u"permission:"_s + what;
    if (m_refusedThisLoad.contains(key))
        return;
    m_refusedThisLoad.insert(key);
    Q_EMIT permissionRefused(what, hostOf(origin));
}

void BrowserPage::handleNewWindow(QWebEngineNewWindowRequest &request)
{
    // Only a click opens a window (the settings hold back the rest; this holds back what slips
    // through), and it opens in this page, where the page could have gone itself.
    const QUrl target = PageRules::newWindowTarget(url(), request.requestedUrl());
    if (!request.isUserInitiated() || !target.isValid())
        return;
    // Not from inside the browser's own call.
    QMetaObject::invokeMethod(
        this, [this, target] { setUrl(target); }, Qt::QueuedConnection);
}

// New windows never open: a click's new window comes as newWindowRequested and shows its page in
// this one (handleNewWindow).
QWebEnginePage *BrowserPage::createWindow(WebWindowType)
{
    return nullptr;
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // Before the new document exists, so that it starts with its own rule.
    if (isMainFrame)
        allowOwnFolder(url);
    return true;
}

bool BrowserPage::mayShowDialog(const QString &host)
{
    if (m_mode == WebBrowser::Mode::Unattended)
        return false;
    if (m_dialogsThisLoad < WebBrowser::MaxDialogsPerLoad) {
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

void BrowserPage::javaScriptAlert(const QUrl &origin, const QString &message)
{
    const QString title = PageRules::dialogTitle(origin, url());
    if (mayShowDialog(title))
        Dialogs::messageBox(
            m_dialogOwner->window(), message, Dialogs::Buttons::Ok, Dialogs::Icon::None, title);
}

bool BrowserPage::javaScriptConfirm(const QUrl &origin, const QString &message)
{
    const QString title = PageRules::dialogTitle(origin, url());
    return mayShowDialog(title)
        && Dialogs::messageBox(m_dialogOwner->window(), message, Dialogs::Buttons::OkCancel,
               Dialogs::Icon::Question, title)
        == Dialogs::AnswerOk;
}

bool BrowserPage::javaScriptPrompt(
    const QUrl &origin, const QString &message, const QString &defaultValue, QString *result)
{
    const QString title = PageRules::dialogTitle(origin, url());
    if (!mayShowDialog(title))
        return false;
    const std::optional<QString> answer
        = Dialogs::textInput(m_dialogOwner->window(), message, defaultValue, title);
    if (!answer)
        return false;
    *result = *answer;
    return true;
}

// A file for the page's upload field, chosen by the user through the program's dialogs; nothing
// without a user, and never a folder or a place to save to.
QStringList BrowserPage::chooseFiles(
    FileSelectionMode mode, const QStringList &, const QStringList &)
{
    if (m_mode == WebBrowser::Mode::Unattended
        || (mode != FileSelectOpen && mode != FileSelectOpenMultiple))
        return {};
    Dialogs::FileRequest request;
    request.title = u"Choose File to Upload"_s;
    request.initialDir = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString chosen = Dialogs::openFileName(m_dialogOwner->window(), request);
    return chosen.isEmpty() ? QStringList() : QStringList { chosen };
}

// The page's console is not the program's: its messages go nowhere.
void BrowserPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
}
