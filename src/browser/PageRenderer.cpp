#include "PageRenderer.h"

#include "SearchResultsReader.h"
#include "WebBrowser.h"

#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// Past a day the command line refuses the timeout; a larger one here would overflow the timers.
constexpr qint64 LongestTimeoutSeconds = 86400;

constexpr QSize DesktopPageSize(1280, 900);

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
    PageSession session(timeoutSeconds);
    session.setLayoutWanted(false);
    RenderedPage page;
    if (!session.load(address, &page.error))
        return page;
    return session.readHtml();
}

PageSession::PageSession(int timeoutSeconds)
    // Nobody is there to answer the page: its downloads and boxes are refused, by the same rules
    // as in the window.
    : m_browser(std::make_unique<WebBrowser>(nullptr, WebBrowser::Mode::Unattended))
    , m_seconds(std::clamp<qint64>(timeoutSeconds, 1, LongestTimeoutSeconds))
{
    // The page is laid out as on a desktop, as the main window shows it: the recognition of
    // search results goes by where things stand (the main column, panels beside it).
    m_browser->resize(DesktopPageSize);
}

PageSession::~PageSession() = default;

void PageSession::setLayoutWanted(bool wanted)
{
    m_browser->setLayoutWanted(wanted);
}

int PageSession::remainingMs() const
{
    return int(std::max<qint64>(m_deadline.remainingTime(), 0));
}

QString PageSession::timedOut(const QString &what) const
{
    return u"%1 %2 did not finish within %3 seconds"_s.arg(
        what, m_address.toDisplayString(), QString::number(m_seconds));
}

bool PageSession::load(const QUrl &address, QString *error)
{
    m_address = address;
    if (!address.isValid()) {
        *error = u"not a file or an http, https or file address"_s;
        return false;
    }
    // One budget for the load and the reads: a page that loads slowly leaves less for its text.
    m_deadline = QDeadlineTimer(m_seconds * 1000);
    switch (m_browser->loadAndWait(address, remainingMs())) {
    case WebBrowser::LoadResult::Loaded:
        return true;
    case WebBrowser::LoadResult::Failed:
        *error = u"could not load %1"_s.arg(address.toDisplayString());
        return false;
    case WebBrowser::LoadResult::TimedOut:
        *error = timedOut(u"loading"_s);
        return false;
    }
    return false;
}

QUrl PageSession::location() const
{
    return m_browser->location();
}

RenderedPage PageSession::readHtml()
{
    RenderedPage page;
    // The load has ended and its signal has returned: the read waits in an ordinary loop.
    const WebBrowser::PageText text = m_browser->readPageHtml(remainingMs());
    switch (text.result) {
    case WebBrowser::ReadResult::Read:
        page.html = text.html;
        page.baseUrl = text.baseUrl;
        page.ok = true;
        break;
    case WebBrowser::ReadResult::TimedOut:
        // The page loaded but keeps the browser busy, or hangs.
        page.error = timedOut(u"reading the text of"_s);
        break;
    case WebBrowser::ReadResult::RendererStopped:
        page.error
            = u"the page renderer stopped while reading %1"_s.arg(m_address.toDisplayString());
        break;
    case WebBrowser::ReadResult::Failed:
    case WebBrowser::ReadResult::Closed:
        page.error = u"the browser gave no text for %1"_s.arg(m_address.toDisplayString());
        break;
    }
    return page;
}

PageSession::Results PageSession::readResults(const ResultProfiles &profiles, bool detect)
{
    const SearchResultsReader reader(profiles);
    SearchResultsReader::Outcome outcome = reader.read(*m_browser, remainingMs(), detect);
    Results results;
    if (outcome.ok) {
        results.ok = true;
        results.page = std::move(outcome.page);
    } else if (outcome.read == WebBrowser::ReadResult::TimedOut) {
        results.error = timedOut(u"reading the results of"_s);
    } else {
        results.error = u"cannot read the results of %1: %2"_s.arg(
            m_address.toDisplayString(), outcome.error);
    }
    return results;
}
