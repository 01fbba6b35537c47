/*
 * Listens on the page's profile for download requests and answers only those of its own page,
 * asking the user where to save through the program's dialogs. An accepted request is kept in
 * m_downloads as a guarded pointer, so an entry turns null once Qt deletes the request. Each byte
 * count or state change of a kept download goes through reportDownload, which turns it into a
 * WebBrowser::FileDownload and emits downloadChanged. A download the user refuses emits one
 * Cancelled report; in Unattended mode the refusal emits nothing. isDownloading and cancelAll walk
 * the same list and skip null or finished entries.
 */
#include "BrowserDownloads.h"

#include "Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

BrowserDownloads::BrowserDownloads(
    QWebEnginePage *page, WebBrowser::Mode mode, QWidget *dialogOwner, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_mode(mode)
    , m_dialogOwner(dialogOwner)
{
    // The profile is shared, so every BrowserDownloads on it hears each request;
    // handleDownloadRequested filters by page.
    connect(page->profile(), &QWebEngineProfile::downloadRequested, this,
        &BrowserDownloads::handleDownloadRequested);
}

bool BrowserDownloads::isDownloading() const
{
    for (const QPointer<QWebEngineDownloadRequest> &download : m_downloads) {
        if (download && !download->isFinished())
            return true;
    }
    return false;
}

void BrowserDownloads::cancelAll()
{
    for (const QPointer<QWebEngineDownloadRequest> &download : std::as_const(m_downloads)) {
        if (download && !download->isFinished())
            download->cancel();
    }
}

void BrowserDownloads::handleDownloadRequested(QWebEngineDownloadRequest *download)
{
    // Every browser of the program hears of every download; each answers its own page's.
    if (!download || download->page() != m_page
        || download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    // A refusal's report carries only the suggested name and Cancelled; received and total keep
    // their defaults.
    WebBrowser::FileDownload refused;
    refused.state = WebBrowser::FileDownload::State::Cancelled;
    refused.path = download->suggestedFileName();
    // Nothing is saved without asking, and without a user nothing is saved.
    if (m_mode == WebBrowser::Mode::Unattended) {
        // Silent: unlike the two refusals below, nothing is emitted here.
        download->cancel();
        return;
    }
    Dialogs::FileRequest request;
    request.title = u"Save File As"_s;
    request.initialName = download->suggestedFileName();
    request.initialDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString chosen = Dialogs::saveFileName(m_dialogOwner->window(), request);
    if (chosen.isEmpty()) {
        download->cancel();
        Q_EMIT downloadChanged(refused);
        return;
    }
    const QFileInfo target(chosen);
    // Any answer but Yes, closing the box included, refuses the download.
    if (target.exists()
        && Dialogs::messageBox(m_dialogOwner->window(),
               u"%1 already exists.\nDo you want to replace it?"_s.arg(
                   QDir::toNativeSeparators(target.absoluteFilePath())),
               Dialogs::Buttons::YesNo, Dialogs::Icon::Exclamation, u"Save File As"_s)
            != Dialogs::AnswerYes) {
        download->cancel();
        Q_EMIT downloadChanged(refused);
        return;
    }
    // The chosen path is split for the request, e.g. /home/u/a.pdf gives directory /home/u and
    // name a.pdf.
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    // Listed before accept, so that reportDownload finds it even when the download ends at once
    // and its single final report goes out.
    m_downloads.append(download);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
        [this, download] { reportDownload(download); });
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
        [this, download] { reportDownload(download); });
    download->accept();
    // Tells the start before any byte or state signal arrives.
    reportDownload(download);
}

void BrowserDownloads::reportDownload(QWebEngineDownloadRequest *download)
{
    using FileDownload = WebBrowser::FileDownload;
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
        // Lowercased because BrowserStatus puts it after "Failed: ".
        report.reason = download->interruptReasonString().toLower();
        break;
    }
    // The first end signal is reported and its entry removed; later signals of the same download
    // find no entry and are dropped.
    if (download->isFinished()) {
        // Said once: the end's other signals change nothing.
        if (!m_downloads.contains(download))
            return;
        m_downloads.removeAll(download);
    }
    Q_EMIT downloadChanged(report);
}
