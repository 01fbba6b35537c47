#include "PageRenderer.h"

#include "WebBrowser.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

QUrl renderAddress(const QString &input)
{
    const QUrl given(input, QUrl::StrictMode);
    const QString scheme = given.scheme().toLower();
    if (given.isValid()
        && (scheme == u"http"_s || scheme == u"https"_s || scheme == u"file"_s)) {
        return given;
    }
    const QFileInfo file(input);
    if (input.isEmpty() || !file.exists())
        return {};
    return QUrl::fromLocalFile(file.absoluteFilePath());
}

RenderedPage renderPage(const QUrl &address, int timeoutSeconds)
{
    RenderedPage page;
    if (!address.isValid()) {
        page.error = u"not a file or an http, https or file address"_s;
        return page;
    }
    WebBrowser browser;
    const int timeoutMs = qMax(1, timeoutSeconds) * 1000;
    switch (browser.loadAndWait(address, timeoutMs)) {
    case WebBrowser::LoadResult::Loaded:
        break;
    case WebBrowser::LoadResult::Failed:
        page.error = u"could not load %1"_s.arg(address.toDisplayString());
        return page;
    case WebBrowser::LoadResult::TimedOut:
        page.error = u"loading %1 did not finish within %2 seconds"_s.arg(
                address.toDisplayString(), QString::number(timeoutSeconds));
        return page;
    }
    // The load has ended and its signal has returned: the read waits in an ordinary loop.
    page.html = browser.pageHtml();
    page.ok = true;
    return page;
}
