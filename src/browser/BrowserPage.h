#pragma once

#include "WebBrowser.h"

#include <QSet>
#include <QWebEnginePage>

class LocalPageGuard;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

// The page of the program's browser, and what a page may do, decided here in one place by the
// rules of PageRules.h: its settings, the local files it reads, new windows, permissions,
// certificate errors, files to upload, its alert, confirm and prompt boxes and its console. Every
// request of the page that needs an answer is answered here; what was refused that the user
// should hear of, the page says through its signals, once per kind and load.
class BrowserPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // dialogOwner: the widget in whose window the page's boxes and file dialogs show; it outlives
    // the page. In Unattended mode the page shows none.
    BrowserPage(WebBrowser::Mode mode, QWidget *dialogOwner, QObject *parent);
    ~BrowserPage() override;

    // The folder of the program's own pages, which alone may read local files, those of that
    // folder. None at first.
    void setOwnFolder(const QString &folder);

Q_SIGNALS:
    // A permission was refused; `what` names it ("your location", ...), `host` the page that
    // asked.
    void permissionRefused(const QString &what, const QString &host);
    // The page showed WebBrowser::MaxDialogsPerLoad boxes in this load; its later ones are
    // refused.
    void dialogsRefused(const QString &host);

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &origin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &message, const QString &defaultValue,
        QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
        const QStringList &acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
        int lineNumber, const QString &sourceID) override;

private:
    void handleLoadStarted();
    void handleLoadingChanged(const QWebEngineLoadingInfo &info);
    void handlePermissionRequest(const QUrl &origin, Feature feature);
    void handleNewWindow(QWebEngineNewWindowRequest &request);
    void allowOwnFolder(const QUrl &page);
    // Whether the page may show one more box in this load; says so once when it may not.
    bool mayShowDialog(const QString &host);

    WebBrowser::Mode m_mode;
    QWidget *m_dialogOwner;
    QString m_ownFolder;
    LocalPageGuard *m_guard;
    // What this page load was refused already, so that each is said once.
    QSet<QString> m_refusedThisLoad;
    int m_dialogsThisLoad = 0;
};
