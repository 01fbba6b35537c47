/*
 * Turns load outcomes, progress percentages and download reports into the short texts the browser
 * shows as its status.
 */
#include "BrowserStatus.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace BrowserStatus
{

QString afterLoad(const WebBrowser::LoadOutcome &load)
{
    switch (load.end) {
    case WebBrowser::LoadOutcome::End::Complete:
        break;
    case WebBrowser::LoadOutcome::End::Failed:
        return u"Failed: "_s + load.reason;
    case WebBrowser::LoadOutcome::End::Stopped:
        return u"Stopped"_s;
    }
    // A server's error page is shown as any page, with the status that says it is one.
    if (load.httpStatus >= 400)
        return u"Complete (%1)"_s.arg(load.httpStatus);
    return u"Complete"_s;
}

QString progress(int percent)
{
    // The ends show no number: 0 and 100 both give "Loading...", while 42 gives "Loading... 42%".
    if (percent <= 0 || percent >= 100)
        return u"Loading..."_s;
    return u"Loading... %1%"_s.arg(percent);
}

QString fileDownload(const WebBrowser::FileDownload &download)
{
    switch (download.state) {
    case WebBrowser::FileDownload::State::InProgress:
        if (download.total > 0) {
            // Received 512 of 2048 bytes gives 25. The clamp keeps a count beyond the total at
            // 100. An unknown total (0 or less) shows the bytes received instead.
            const qint64 percent
                = std::clamp<qint64>(download.received * 100 / download.total, 0, 100);
            return u"Downloading %1%"_s.arg(percent);
        }
        return u"Downloading %1"_s.arg(QLocale().formattedDataSize(download.received));
    case WebBrowser::FileDownload::State::Saved:
        return u"Saved"_s;
    case WebBrowser::FileDownload::State::Cancelled:
        return u"Download cancelled"_s;
    case WebBrowser::FileDownload::State::Failed:
        break;
    }
    // Only Failed reaches here; an empty reason reads "Failed: download".
    return u"Failed: "_s + (download.reason.isEmpty() ? u"download"_s : download.reason);
}

} // namespace BrowserStatus
