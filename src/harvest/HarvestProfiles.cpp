/*
 * Looks up the harvest profiles and runs one over a page. ChooseVariant takes the first variant
 * whose marker occurs in the page, in whichever encoding the page text holds. ScanPage passes that
 * variant's strings to GetLinks, and PostProcess then rewrites the found entries by the profile's
 * rule. CutAfterMarker and ExtractQuoted rewrite the first FoundLinkCount entries in place, using
 * 1-based positions where 0 means absent. The texts of the confirmation question and of the
 * not-a-page warning are built here as well.
 */
#include "HarvestProfiles.h"

#include "AsciiCase.h"

#include <string_view>

using namespace Qt::StringLiterals;

namespace
{

// Markers are matched with ASCII case folding, as the tag scanner matches them, so the variant
// chosen and the scan that follows agree on every page, in either form of the page.
using AsciiCase::view;

// Returns a 0-based index, negative when the needle is absent; positionIn and chooseVariant both
// rely on that.
template <typename Char> qsizetype findCi(std::basic_string_view<Char> text, QStringView needle)
{
    return AsciiCase::find(text, 0, view(needle));
}

// Templated on the page's character type so that UTF-8 and UTF-16 pages go through the same loop
// without converting the page.
template <typename Page> const ScanVariant &chooseVariant(const HarvestProfile &profile, Page page)
{
    for (const ScanVariant &variant : profile.variants) {
        if (variant.usedWhenPageContains.isEmpty()
            || findCi(view(page), variant.usedWhenPageContains) >= 0)
            return variant;
    }
    // Every profile ends with an unconditional variant; this line is never reached.
    return profile.variants.back();
}

// 1-based position of needle in entry, 0 when absent, as the rewriting rules count.
qsizetype positionIn(const QString &entry, QStringView needle)
{
    return findCi(view(QStringView(entry)), needle) + 1;
}

} // namespace

const HarvestProfile &ProfileFor(HarvestOption option)
{
    for (const HarvestProfile &profile : HarvestProfiles) {
        if (profile.option == option)
            return profile;
    }
    // SearchResults has no row of its own, so it falls back to the last row, All Links.
    return HarvestProfiles.back();
}

const HarvestProfile *ProfileByCommandName(QStringView name)
{
    for (const HarvestProfile &profile : HarvestProfiles) {
        if (profile.commandName.compare(name, Qt::CaseInsensitive) == 0)
            return &profile;
    }
    return nullptr;
}

const ScanVariant &ChooseVariant(const HarvestProfile &profile, PageText PageHtml)
{
    return PageHtml.isUtf8() ? chooseVariant(profile, PageHtml.utf8())
                             : chooseVariant(profile, PageHtml.utf16());
}

qsizetype ScanPage(const HarvestProfile &profile, PageText PageHtml, QStringList &FoundLinks,
    const ScanYield &yield)
{
    const ScanVariant &v = ChooseVariant(profile, PageHtml);
    // GetLinks takes QStrings, so the variant's views are converted here.
    return GetLinks(PageHtml, v.strBegin.toString(), v.strEnd.toString(), v.UpOrDown,
        v.Ignore.toString(), v.href.toString(), FoundLinks, yield);
}

qsizetype HarvestPage(const HarvestProfile &profile, PageText PageHtml, QStringList &FoundLinks)
{
    const qsizetype result = ScanPage(profile, PageHtml, FoundLinks);
    PostProcess(profile, FoundLinks, result);
    return result;
}

void PostProcess(const HarvestProfile &profile, QStringList &FoundLinks, qsizetype FoundLinkCount)
{
    switch (profile.postProcessing) {
    case PostProcessing::None:
        break;
    case PostProcessing::CutAfterMarker:
        CutAfterMarker(FoundLinks, FoundLinkCount, profile.cutMarker);
        break;
    case PostProcessing::ExtractQuoted:
        ExtractQuoted(FoundLinks, FoundLinkCount);
        break;
    }
}

void CutAfterMarker(QStringList &FoundLinks, qsizetype FoundLinkCount, QStringView marker)
{
    // Capping at the list's size keeps an oversized count in range, and a count below 1 runs no
    // iteration.
    const qsizetype count = std::min(FoundLinkCount, FoundLinks.size());
    for (qsizetype i = 0; i < count; ++i) {
        QString &entry = FoundLinks[i];
        const qsizetype p = positionIn(entry, marker);
        // From position p + 2: the text after a two-character marker.
        if (p > 1)
            entry = entry.sliced(std::min(p + 1, entry.size()));
    }
}

void ExtractQuoted(QStringList &FoundLinks, qsizetype FoundLinkCount)
{
    const qsizetype count = std::min(FoundLinkCount, FoundLinks.size());
    for (qsizetype i = 0; i < count; ++i) {
        QString &entry = FoundLinks[i];
        const qsizetype a = positionIn(entry, u"('");
        qsizetype b = positionIn(entry, u"')");
        if (b < 1)
            b = entry.size();
        const qsizetype length = b - a - 2;
        // A "')" before the text or an entry ending in "('" leaves nothing to take: keep it.
        if (a > 1 && length >= 0)
            entry = entry.sliced(a + 1, length);
    }
}

bool IsListedLink(QStringView link)
{
    return AsciiCase::startsWith(link, "http"_L1);
}

QStringList ListedLinks(const QStringList &FoundLinks, qsizetype FoundLinkCount)
{
    QStringList listed;
    const qsizetype count = std::min(FoundLinkCount, FoundLinks.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (IsListedLink(FoundLinks.at(i)))
            listed.append(FoundLinks.at(i));
    }
    return listed;
}

QString AreYouSureTitle()
{
    return u"What would you like to do?"_s;
}

QString AreYouSurePrompt(QStringView Engine)
{
    const QString engine = Engine.toString();
    // The "\r\n" sequences are the line breaks of the message box text.
    return u"Search engine "_s + engine + u" is selected, but a different link address"_s
        + u"\r\n(URL) is present on the web browser.\r\nClick Yes to pick up the links as "_s
        + engine + u" links anyways, or No to cancel."_s;
}

QString NotAPageTitle(QStringView warningName)
{
    return u"Not A "_s + warningName.toString() + u" Page For Hunting Links"_s;
}

QString NotAPagePrompt(QStringView warningName)
{
    const QString name = warningName.toString();
    return u"This page is not a "_s + name + u" Directory Listing\r\nor a "_s + name
        + u" Search Results page"_s;
}
