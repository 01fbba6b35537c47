#include "HarvestDispatch.h"

#include "AddressKeys.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

constexpr int AnswerYes = 6;

// Marks the dispatch busy for the length of one activation, however it ends.
class BusyScope
{
public:
    explicit BusyScope(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_flag;
};

} // namespace

QString NoSearchResultsText()
{
    return u"No search results found on this page"_s;
}

QString ResultsPageText(int number)
{
    return u"Page %1"_s.arg(number);
}

QString ProfileProblemsTitle()
{
    return u"Search Result Profiles"_s;
}

QString ProfileProblemsPrompt(const QStringList &problems)
{
    return u"These faults leave search result profiles out; the other profiles are used.\n\n"_s
        + problems.join(u'\n');
}

QString PageNotReadTitle()
{
    return u"Page Not Read"_s;
}

QString PageNotReadPrompt(QStringView reason)
{
    return u"The page could not be read: %1"_s.arg(reason);
}

HarvestDispatch::HarvestDispatch(HarvestInputs &inputs, HarvestWindow &window)
    : m_inputs(inputs)
    , m_window(window)
{
}

void HarvestDispatch::Activate()
{
    // The page, the question box and the scan all let other events run; the activations they
    // bring must not start a second harvest over this one's buffer.
    if (m_harvesting)
        return;
    // The window holds a harvest: keep the list, its selection and the count as they are.
    if (m_linksHarvested)
        return;
    const BusyScope busy(m_harvesting);

    m_linksHarvested = true;
    m_window.clearLinks();
    m_window.clearCount();
    m_window.setStatus(QString());
    m_window.setWaitVisible(true);
    // A new harvest: the pages of the last Search Results harvest are done with.
    m_nextPage.clear();
    m_pages.clear();
    m_resultKeys.clear();
    m_window.setNextPageAvailable(false);

    const HarvestOption selected = m_inputs.selectedOption();
    if (selected == HarvestOption::SearchResults) {
        HarvestSearchResults();
        return;
    }
    for (const HarvestProfile &profile : HarvestProfiles) {
        if (profile.addressKey.isEmpty() || profile.option != selected)
            continue;
        if (m_inputs.addressText().contains(profile.addressKey, Qt::CaseInsensitive)
            || AreYouSure(profile.confirmationName) == AnswerYes) {
            Harvest(profile);
            return;
        }
        m_window.Close();
    }
    if (selected == HarvestOption::AllLinks)
        HarvestAllLinks();
}

void HarvestDispatch::HarvestAllLinks()
{
    Harvest(ProfileFor(HarvestOption::AllLinks));
}

void HarvestDispatch::HarvestSearchResults()
{
    m_duplicatesSkipped = 0;
    // Nothing is scanned: no text or found links of an earlier harvest stay behind.
    m_pageHtml.clear();
    m_foundLinks.clear();
    m_foundLinkCount = 0;
    const ResultsRead read = m_inputs.searchResults();
    if (read.outcome != PageRead::Outcome::Closed)
        warnOfProfileProblems(read.profileProblems);
    if (!m_linksHarvested || read.outcome != PageRead::Outcome::Read) {
        m_window.setWaitVisible(false);
        if (m_linksHarvested) {
            if (read.outcome == PageRead::Outcome::Failed) {
                m_window.hideWindow();
                m_window.warn(PageNotReadTitle(), PageNotReadPrompt(read.reason));
            }
            m_window.Close();
        }
        return;
    }
    m_pages.markRead(read.address);
    listNewResults(read);
    // A page without results is no error: the status says so, and no box interrupts the user.
    m_window.setStatus(read.page.results.isEmpty() ? NoSearchResultsText() : read.page.servedBy());
    m_window.setWaitVisible(false);
    m_window.setHarvestedPage(read.address, read.title);
    m_window.showCount(0);
    m_window.setNextPageAvailable(hasNextPage());
}

void HarvestDispatch::NextPage()
{
    if (m_harvesting || !m_linksHarvested || m_nextPage.isEmpty())
        return;
    const BusyScope busy(m_harvesting);
    m_window.setNextPageAvailable(false);
    m_window.setWaitVisible(true);
    const QUrl next = m_nextPage;
    const ResultsRead read = m_inputs.followToSearchResults(next);
    m_window.setWaitVisible(false);
    // Closed meanwhile: the harvest is dropped, and the next activation starts afresh.
    if (read.outcome == PageRead::Outcome::Closed || !m_linksHarvested)
        return;
    warnOfProfileProblems(read.profileProblems);
    if (read.outcome == PageRead::Outcome::Failed) {
        // The pages listed so far stay; the same page can be tried again.
        m_window.warn(PageNotReadTitle(), PageNotReadPrompt(read.reason));
        m_window.setNextPageAvailable(m_linksHarvested);
        return;
    }
    if (!m_linksHarvested)
        return;
    m_pages.markRead(next, read.address);
    listNewResults(read);
    m_window.setStatus(read.page.results.isEmpty() ? NoSearchResultsText()
                                                   : ResultsPageText(int(m_pages.count())));
    m_window.setHarvestedPage(read.address, read.title);
    m_window.showCount(0);
    m_window.setNextPageAvailable(hasNextPage());
}

void HarvestDispatch::listNewResults(const ResultsRead &read)
{
    // A next-page link back to a page already listed would go round in circles: it is no next
    // page.
    m_nextPage = m_pages.follow(QUrl(read.page.next));
    QList<HarvestedLink> listed;
    for (const SearchResult &result : read.page.results) {
        const qsizetype known = m_resultKeys.size();
        m_resultKeys.insert(AddressKey(result.url));
        if (m_resultKeys.size() != known)
            listed.append({ result.url, result.title, read.address });
    }
    if (!listed.isEmpty())
        m_window.appendLinks(listed);
}

void HarvestDispatch::warnOfProfileProblems(const QStringList &problems)
{
    if (!problems.isEmpty())
        m_window.warn(ProfileProblemsTitle(), ProfileProblemsPrompt(problems));
}

int HarvestDispatch::AreYouSure(QStringView Engine)
{
    return m_window.askYesNo(AreYouSureTitle(), AreYouSurePrompt(Engine));
}

void HarvestDispatch::NotAPage(QStringView warningName)
{
    m_window.hideWindow();
    m_window.warn(NotAPageTitle(warningName), NotAPagePrompt(warningName));
}

void HarvestDispatch::FillLinkList()
{
    // Links the user added while the page was scanned stay ahead of the harvest: the batch goes
    // after them.
    QList<HarvestedLink> listed;
    const qsizetype count = std::min(m_foundLinkCount, m_foundLinks.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString &link = m_foundLinks.at(i);
        if (IsListedLink(link))
            listed.append({ link, QString(), m_pageAddress });
    }
    if (!listed.isEmpty())
        m_window.appendLinks(listed);
    m_window.setWaitVisible(false);
}

namespace
{

qsizetype listedCount(const QStringList &links)
{
    return std::count_if(
        links.cbegin(), links.cend(), [](const QString &link) { return IsListedLink(link); });
}

} // namespace

void HarvestDispatch::RewriteFoundLinks(
    const HarvestProfile &profile, LinkRewrites rewrites, const QUrl &baseUrl)
{
    m_duplicatesSkipped = 0;
    if (profile.option != HarvestOption::AllLinks) {
        rewrites.resolveRelative = false;
        rewrites.unwrapRedirects = false;
    }
    if (!rewrites.any() || m_foundLinkCount <= 0)
        return;
    if (baseUrl.isValid())
        rewrites.base = baseUrl;
    const qsizetype count = std::min(m_foundLinkCount, m_foundLinks.size());
    m_foundLinks.resize(count); // the spare slots after the entries carry nothing
    if (rewrites.skipDuplicates) {
        // The count label says how many listed links the skipping took out, so the links are
        // counted between the rewrites and the skipping. The result is RewriteLinks' own: it too
        // rewrites first and skips after.
        LinkRewrites rewriteOnly = rewrites;
        rewriteOnly.skipDuplicates = false;
        if (rewriteOnly.any())
            m_foundLinks = RewriteLinks(std::move(m_foundLinks), rewriteOnly);
        const qsizetype listedBefore = listedCount(m_foundLinks);
        LinkRewrites skipOnly;
        skipOnly.skipDuplicates = true;
        m_foundLinks = RewriteLinks(std::move(m_foundLinks), skipOnly);
        m_duplicatesSkipped = listedBefore - listedCount(m_foundLinks);
    } else {
        m_foundLinks = RewriteLinks(std::move(m_foundLinks), rewrites);
    }
    m_foundLinkCount = m_foundLinks.size();
}

void HarvestDispatch::Harvest(const HarvestProfile &profile)
{
    m_duplicatesSkipped = 0;
    const PageRead page = m_inputs.pageHtml();
    // A page that was not read leaves no text behind, not even the last harvest's.
    m_pageHtml = page.outcome == PageRead::Outcome::Read ? page.html : QString();
    m_pageAddress = page.outcome == PageRead::Outcome::Read ? page.address : QUrl();

    qsizetype result = ScanAbandoned;
    // Closed while the browser handed over the page: nothing to harvest for. Not read: nothing
    // to scan, and an empty text would pass for a page without links or markers.
    if (m_linksHarvested && page.outcome == PageRead::Outcome::Read) {
        const ScanYield yield = [this] { return m_window.yieldDuringScan() && m_linksHarvested; };
        result = ScanPage(profile, m_pageHtml, m_foundLinks, yield);
    }
    if (result == ScanAbandoned) {
        // Nothing of an abandoned harvest is kept or listed, and a window without a harvest
        // is a closed one.
        m_foundLinks.clear();
        m_foundLinkCount = 0;
        m_window.setWaitVisible(false);
        if (m_linksHarvested) {
            if (page.outcome == PageRead::Outcome::Failed) {
                m_window.hideWindow();
                m_window.warn(PageNotReadTitle(), PageNotReadPrompt(page.reason));
            }
            m_window.Close();
        }
        return;
    }

    m_foundLinkCount = result;
    if (result < 0 && !profile.warningName.isEmpty()) {
        NotAPage(profile.warningName);
        m_window.Close();
    }
    PostProcess(profile, m_foundLinks, m_foundLinkCount);
    RewriteFoundLinks(profile, m_inputs.linkRewrites(), page.baseUrl);
    FillLinkList();
    // A harvest that ended closed (the page was not the engine's) names no page: the window
    // holds none.
    if (m_linksHarvested)
        m_window.setHarvestedPage(page.address, page.title);
    m_window.showCount(m_duplicatesSkipped);
}
