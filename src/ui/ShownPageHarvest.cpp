#include "ShownPageHarvest.h"

#include "ResultProfiles.h"
#include "SearchResultsReader.h"
#include "WebBrowser.h"

#include <QDir>

#include <utility>

using namespace Qt::StringLiterals;

namespace
{

// How long a harvest waits for the browser to hand over the page. Reading a page of tens of
// megabytes takes seconds; giving up early would list nothing and say nothing.
constexpr int PageReadTimeoutMs = 30000;

// The browser's answer as the harvest takes it, with the reason the user reads when the page
// could not be read.
PageRead pageReadOf(const WebBrowser::PageText &text)
{
    switch (text.result) {
    case WebBrowser::ReadResult::Read: {
        PageRead read = PageRead::text(text.html, text.baseUrl);
        read.address = text.address;
        read.title = text.title;
        return read;
    }
    case WebBrowser::ReadResult::TimedOut:
        return PageRead::failure(u"the browser did not hand over its text within %1 seconds."_s.arg(
            PageReadTimeoutMs / 1000));
    case WebBrowser::ReadResult::Failed:
        return PageRead::failure(u"the browser gave no text for it."_s);
    case WebBrowser::ReadResult::RendererStopped:
        return PageRead::failure(u"the page renderer stopped."_s);
    case WebBrowser::ReadResult::Closed:
        break;
    }
    // The windows went away while the page was read: there is nobody to harvest for.
    return PageRead::closed();
}

} // namespace

ShownPageHarvest::ShownPageHarvest(
    WebBrowser &browser, const QString &programFolder, Choices choices)
    : m_browser(browser)
    , m_programFolder(programFolder)
    , m_choices(std::move(choices))
{
}

HarvestOption ShownPageHarvest::selectedOption() const
{
    return m_choices.selectedOption();
}

QString ShownPageHarvest::addressText() const
{
    return m_choices.addressText();
}

LinkRewrites ShownPageHarvest::linkRewrites() const
{
    return m_choices.linkRewrites();
}

PageRead ShownPageHarvest::pageHtml()
{
    // Nothing of the windows is touched after the wait: only the browser's answer is used.
    return pageReadOf(m_browser.readPageHtml(PageReadTimeoutMs));
}

std::unique_ptr<ResultProfiles> ShownPageHarvest::readResultProfiles(QStringList *untold)
{
    // The profiles are read at each harvest: a profile the user has just written or mended
    // serves without a restart. Each fault is told once in a run, however often it is met.
    auto profiles = std::make_unique<ResultProfiles>();
    profiles->addFolder(UserProfilesFolder());
    profiles->addFile(QDir(m_programFolder).filePath(u"results/engines.json"_s));
    for (const ProfileError &error : profiles->errors()) {
        // As webtavrin-harvest says it: the file, the line and what is wrong.
        const QString text = error.text();
        if (!m_toldProfileProblems.contains(text)) {
            m_toldProfileProblems.insert(text);
            untold->append(text);
        }
    }
    return profiles;
}

ResultsRead ShownPageHarvest::searchResults()
{
    ResultsRead read;
    const std::unique_ptr<ResultProfiles> profiles = readResultProfiles(&read.profileProblems);
    // The address and title of the document whose results are read, before the wait.
    read.address = m_browser.location();
    read.title = m_browser.title();
    // Nothing of the windows is touched after the wait: only the browser's answer is used.
    const SearchResultsReader::Outcome outcome
        = SearchResultsReader(*profiles).read(m_browser, PageReadTimeoutMs);
    if (outcome.read == WebBrowser::ReadResult::Closed) {
        read.outcome = PageRead::Outcome::Closed;
    } else if (!outcome.ok) {
        read.outcome = PageRead::Outcome::Failed;
        read.reason = outcome.error + u"."_s;
    } else {
        read.outcome = PageRead::Outcome::Read;
        read.page = outcome.page;
    }
    return read;
}

ResultsRead ShownPageHarvest::followToSearchResults(const QUrl &address)
{
    m_choices.loading(address);
    switch (m_browser.loadAndWait(address, PageReadTimeoutMs)) {
    case WebBrowser::LoadResult::Loaded:
        break;
    case WebBrowser::LoadResult::TimedOut:
        return ResultsRead::failure(u"%1 did not load within %2 seconds."_s.arg(
            address.toDisplayString(), QString::number(PageReadTimeoutMs / 1000)));
    case WebBrowser::LoadResult::Failed: {
        const WebBrowser::LoadOutcome load = m_browser.lastLoad();
        QString why = load.reason;
        if (why.isEmpty() && load.httpStatus >= 400)
            why = u"the server answered %1"_s.arg(load.httpStatus);
        if (why.isEmpty())
            why = u"it did not load"_s;
        return ResultsRead::failure(u"%1: %2."_s.arg(address.toDisplayString(), why));
    }
    }
    return searchResults();
}
