#include "PageRenderer.h"

#include "WebBrowser.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// Past a day the command line refuses the timeout; a larger one here would overflow the timers.
constexpr qint64 LongestTimeoutSeconds = 86400;

} // namespace

QUrl renderAddress(const QString &input, QString *error)
{
    const QUrl given(input, QUrl::StrictMode);
    const QString scheme = given.scheme().toLower();
    if (given.isValid() && (scheme == u"http"_s || scheme == u"https"_s)) {
        // The browser would wait out the whole timeout for an address that names no server.
        if (given.host().isEmpty()) {
            if (error)
                *error = u"%1 names no host"_s.arg(input);
            return {};
        }
        return given;
    }
    if (given.isValid() && scheme == u"file"_s)
        return given;
    const QFileInfo file(input);
    if (input.isEmpty() || !file.exists()) {
        if (error)
            *error = u"not a readable file or an http, https or file address"_s;
        return {};
    }
    return QUrl::fromLocalFile(file.absoluteFilePath());
}

RenderedPage renderPage(const QUrl &address, int timeoutSeconds)
{
    RenderedPage page;
    if (!address.isValid()) {
        page.error = u"not a file or an http, https or file address"_s;
        return page;
    }
    const qint64 seconds = std::clamp<qint64>(timeoutSeconds, 1, LongestTimeoutSeconds);
    // One budget for the load and the read: a page that loads slowly leaves less for its text.
    const QDeadlineTimer deadline(seconds * 1000);
    WebBrowser browser;
    switch (browser.loadAndWait(address, int(deadline.remainingTime()))) {
    case WebBrowser::LoadResult::Loaded:
        break;
    case WebBrowser::LoadResult::Failed:
        page.error = u"could not load %1"_s.arg(address.toDisplayString());
        return page;
    case WebBrowser::LoadResult::TimedOut:
        page.error = u"loading %1 did not finish within %2 seconds"_s.arg(
            address.toDisplayString(), QString::number(seconds));
        return page;
    }
    // The load has ended and its signal has returned: the read waits in an ordinary loop.
    const WebBrowser::PageText text = browser.readPageHtml(int(deadline.remainingTime()));
    switch (text.result) {
    case WebBrowser::ReadResult::Read:
        page.html = text.html;
        page.baseUrl = text.baseUrl;
        page.ok = true;
        break;
    case WebBrowser::ReadResult::TimedOut:
        // The page loaded but keeps the browser busy, or hangs.
        page.error = u"reading the text of %1 did not finish within %2 seconds"_s.arg(
            address.toDisplayString(), QString::number(seconds));
        break;
    case WebBrowser::ReadResult::Failed:
    case WebBrowser::ReadResult::Closed:
        page.error = u"the browser gave no text for %1"_s.arg(address.toDisplayString());
        break;
    }
    return page;
}
