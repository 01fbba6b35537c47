#include "HarvestDispatch.h"

#include "SharedState.h"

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

HarvestDispatch::HarvestDispatch(SharedState &state, HarvestWindow &window)
    : m_state(state)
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
    if (m_state.LinksHarvested)
        return;
    const BusyScope busy(m_harvesting);

    m_state.LinksHarvested = true;
    m_window.clearLinks();
    m_window.setCountCaption(QString());
    m_window.setWaitVisible(true);

    const HarvestOption selected = m_window.selectedOption();
    for (const HarvestProfile &profile : HarvestProfiles) {
        if (profile.addressKey.isEmpty() || profile.option != selected)
            continue;
        if (m_window.addressText().contains(profile.addressKey, Qt::CaseInsensitive)
            || AreYouSure(profile.confirmationName) == AnswerYes) {
            Harvest(profile);
            return;
        }
        m_window.Close();
    }
    if (selected == HarvestOption::AllLinks)
        HarvestAllLinks();
}

void HarvestDispatch::HarvestYahoo()
{
    Harvest(ProfileFor(HarvestOption::Yahoo));
}

void HarvestDispatch::HarvestAltavista()
{
    Harvest(ProfileFor(HarvestOption::Altavista));
}

void HarvestDispatch::HarvestDMOZ()
{
    Harvest(ProfileFor(HarvestOption::DMOZ));
}

void HarvestDispatch::HarvestExcite()
{
    Harvest(ProfileFor(HarvestOption::Excite));
}

void HarvestDispatch::HarvestGoogle()
{
    Harvest(ProfileFor(HarvestOption::Google));
}

void HarvestDispatch::HarvestAllLinks()
{
    Harvest(ProfileFor(HarvestOption::AllLinks));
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
    // Links the user added while the page was scanned stay ahead of the harvest.
    qsizetype k = m_window.linkCount() - 1;
    const qsizetype count = std::min(m_state.FoundLinkCount, m_state.FoundLinks.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString &link = m_state.FoundLinks.at(i);
        if (IsListedLink(link))
            m_window.setLink(++k, link);
    }
    m_window.setWaitVisible(false);
}

void HarvestDispatch::Harvest(const HarvestProfile &profile)
{
    m_pageHtml = m_window.pageHtml().value_or(QString());

    qsizetype result = ScanAbandoned;
    // Closed while the browser handed over the page: nothing to harvest for.
    if (m_state.LinksHarvested) {
        const ScanYield yield
            = [this] { return m_window.yieldDuringScan() && m_state.LinksHarvested; };
        result = ScanPage(profile, m_pageHtml, m_state.FoundLinks, yield);
    }
    if (result == ScanAbandoned) {
        // Nothing of an abandoned harvest is kept or listed, and a window without a harvest
        // is a closed one.
        m_state.FoundLinks.clear();
        m_state.FoundLinkCount = 0;
        m_window.setWaitVisible(false);
        if (m_state.LinksHarvested)
            m_window.Close();
        return;
    }

    m_state.FoundLinkCount = result;
    if (result < 0 && !profile.warningName.isEmpty()) {
        NotAPage(profile.warningName);
        m_window.Close();
    }
    PostProcess(profile, m_state.FoundLinks, m_state.FoundLinkCount);
    FillLinkList();
    m_window.setCountCaption(QString::number(m_window.linkCount()));
}
