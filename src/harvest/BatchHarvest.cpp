/*
 * Harvests one page's text for a batch with no boxes, and keeps each address once over the batch.
 * HarvestPageText scans, gives up on a page missing the engine's markers, rewrites, then lists;
 * BatchDuplicates remembers each address's key.
 */
#include "BatchHarvest.h"

#include "AddressKeys.h"

using namespace Qt::StringLiterals;

BatchPageHarvest HarvestPageText(
    const HarvestProfile &profile, const QString &html, LinkRewrites rewrites, const QUrl &baseUrl)
{
    BatchPageHarvest harvest;
    QStringList found;
    qsizetype count = HarvestPage(profile, html, found);
    // A negative count with a warning name means the engine's markers were missing.
    if (count < 0 && !profile.warningName.isEmpty()) {
        harvest.notAPage = true;
        return harvest;
    }
    if (profile.option != HarvestOption::AllLinks) {
        rewrites.resolveRelative = false;
        rewrites.unwrapRedirects = false;
    }
    // Duplicates are skipped across the whole batch by BatchDuplicates, not within one page.
    rewrites.skipDuplicates = false;
    if (rewrites.rewritesLinks() && count > 0) {
        if (baseUrl.isValid())
            rewrites.base = baseUrl;
        // Entries past count carry nothing, so they are dropped before rewriting.
        found.resize(std::min(count, found.size()));
        found = RewriteLinks(std::move(found), rewrites);
        count = found.size();
    }
    harvest.links = ListedLinks(found, count);
    return harvest;
}

QString NotAPageReason(QStringView warningName)
{
    return u"not a %1 page"_s.arg(warningName);
}

bool BatchDuplicates::firstTime(const QString &address)
{
    // Keyed so that addresses differing only in the case of their scheme or host count once.
    const QString key = AddressKey(address);
    if (m_keys.contains(key))
        return false;
    m_keys.insert(key);
    return true;
}
