#pragma once

#include "WebBrowser.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWebEngineDownloadRequest;
class QWebEnginePage;

// The downloads of one page. Nothing is saved without asking: the user chooses where, through the
// program's dialogs, and without a user (Unattended) every download is refused. Each download's
// progress and end are told as WebBrowser::FileDownload.
class BrowserDownloads : public QObject
{
    Q_OBJECT

public:
    // page: the page whose downloads these are. dialogOwner: the widget in whose window the
    // dialogs show; it outlives this.
    BrowserDownloads(
        QWebEnginePage *page, WebBrowser::Mode mode, QWidget *dialogOwner, QObject *parent);

    // Whether a download is in progress.
    bool isDownloading() const;
    // Cancels the downloads in progress; the browser removes their partial files.
    void cancelAll();

Q_SIGNALS:
    // A download started, moved on or ended.
    void downloadChanged(const WebBrowser::FileDownload &download);

private:
    void handleDownloadRequested(QWebEngineDownloadRequest *download);
    void reportDownload(QWebEngineDownloadRequest *download);

    // Compared only: the page may be gone before this.
    const QWebEnginePage *m_page;
    WebBrowser::Mode m_mode;
    QWidget *m_dialogOwner;
    QList<QPointer<QWebEngineDownloadRequest>> m_downloads;
};
