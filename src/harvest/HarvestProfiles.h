#pragma once

#include "TagScanner.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// The six scanning harvests the View Links window offers: All Links and the five search engines,
// each a row of constant data that one harvest routine reads. The seventh option, Search Results,
// reads the live document with the search result profiles instead (see HarvestDispatch).

// The options of the main window's "Browse Search Engine" frame, in the order the dispatch tests
// them. SearchResults has no row in HarvestProfiles.
enum class HarvestOption { Yahoo, Altavista, DMOZ, Excite, Google, AllLinks, SearchResults };

// How a harvest rewrites the found links after the scan.
enum class PostProcessing { None, CutAfterMarker, ExtractQuoted };

// One set of GetLinks arguments. A profile tries its variants in order and takes the first whose
// usedWhenPageContains occurs in the page (ignoring case); an empty one is always taken.
struct ScanVariant {
    QStringView usedWhenPageContains;
    QStringView strBegin;
    QStringView strEnd;
    int UpOrDown = 0;
    QStringView Ignore; // "None": no exclusion
    QStringView href;
};

struct HarvestProfile {
    HarvestOption option;
    QStringView optionButton; // objectName of the main window's option button
    QStringView caption; // the option button's caption
    QStringView commandName; // the value of webtavrin-harvest's --engine
    QStringView homeHost; // what the option puts into the address box; empty for All Links
    QStringView addressKey; // an address without it asks first; empty: no test, no question
    QStringView confirmationName; // the engine as the confirmation names it
    QStringView warningName; // the engine as the warning names it; empty: no warning
    PostProcessing postProcessing;
    QStringView cutMarker; // for CutAfterMarker
    std::array<ScanVariant, 3> variants; // tried in order; the last in use is always taken
};

inline constexpr std::array<HarvestProfile, 6> HarvestProfiles { {
    { HarvestOption::Yahoo, u"optYahoo", u"Yahoo!", u"yahoo", u"www.yahoo.com", u"yahoo", u"Yahoo!",
        u"Yahoo", PostProcessing::CutAfterMarker, u"/*",
        { {
            { u"Site Matches", u"Site Matches", u"<center>", 0, u"http://dir.yahoo.com", u"href=" },
            { u"Page Matches", u"Page Matches", u"<center>", 0, u"http://dir.yahoo.com", u"href=" },
            { {}, u"</table>", u"<br clear=all>", 1, u"None", u"href=" },
        } } },
    { HarvestOption::Altavista, u"optAltavista", u"Altavista", u"altavista", u"www.altavista.com",
        u"altavista", u"Altavista", u"AltaVista", PostProcessing::CutAfterMarker, u"r=",
        { {
            { u"<!-- res_news.wm -->", u"<!-- res_news.wm -->", u"<!-- res_extend.wm -->", 0,
                u"altavista", u"href=" },
            { {}, u"<div class=", u"</div>", 0, u"None", u"href=" },
        } } },
    { HarvestOption::DMOZ, u"optDMOZ", u"DMOZ", u"dmoz", u"www.dmoz.org", u"dmoz", u"DMOZ", u"DMOZ",
        PostProcessing::None, {},
        { {
            { u"Open Directory Sites", u"Open Directory Sites", u"</ol>", 0, u"http://dmoz",
                u"href=" },
            { {}, u"<hr>\r\n\r\n<ul>", u"</ul>", 0, u"http://dmoz", u"href=" },
        } } },
    { HarvestOption::Excite, u"optExcite", u"Excite", u"excite", u"www.excite.com", u"excite",
        u"Excite", u"Excite", PostProcessing::ExtractQuoted, {},
        { {
            { u"View by URL", u"View by URL", u"</table>", 0, u"None", u"onmouseover=" },
            { {}, u"<li>", u"</table>", 0, u"None", u"href=" },
        } } },
    { HarvestOption::Google, u"optGoogle", u"Google", u"google", u"www.google.com", u"google",
        u"Google", u"Google", PostProcessing::None, {},
        { {
            { {}, u"Searched the web", u"<div class=nav>", 0, u"google.com", u"href=" },
        } } },
    { HarvestOption::AllLinks, u"optNone", u"All Links", u"all", {}, {}, {}, {},
        PostProcessing::None, {},
        { {
            { {}, u"body", u"</body>", 0, u"None", u"href=" },
        } } },
} };

// The option's row; All Links' for SearchResults, which scans nothing.
const HarvestProfile &ProfileFor(HarvestOption option);
// The profile that --engine names (letter case ignored), or nullptr.
const HarvestProfile *ProfileByCommandName(QStringView name);

// The variant that the page calls for.
const ScanVariant &ChooseVariant(const HarvestProfile &profile, PageText PageHtml);

// Chooses the variant and scans the page with it into FoundLinks. Returns GetLinks' result.
qsizetype ScanPage(const HarvestProfile &profile, PageText PageHtml, QStringList &FoundLinks,
    const ScanYield &yield = {});

// The harvest of one option as the View Links window runs it once the address is accepted: the
// variant the page calls for, the scan, then the profile's rewriting of the found links.
// Returns GetLinks' result; negative when the page lacks the variant's markers.
qsizetype HarvestPage(const HarvestProfile &profile, PageText PageHtml, QStringList &FoundLinks);

// The profile's rewriting of entries 0 .. FoundLinkCount - 1; nothing when FoundLinkCount < 1.
void PostProcess(const HarvestProfile &profile, QStringList &FoundLinks, qsizetype FoundLinkCount);

// Entry by entry: when marker first occurs past the entry's first character, the entry becomes
// what follows the two characters there. Entries without it, or starting with it, stay.
void CutAfterMarker(QStringList &FoundLinks, qsizetype FoundLinkCount, QStringView marker);

// Entry by entry: when "('" occurs past the entry's first character, the entry becomes the text
// from after it up to the first "')" (without "')", up to the entry's last character, which is
// dropped). Entries starting with "('", or whose "')" comes too early to leave any text, stay.
void ExtractQuoted(QStringList &FoundLinks, qsizetype FoundLinkCount);

// Whether the harvest lists a found link: it begins with "http" in any letter case.
bool IsListedLink(QStringView link);
// The entries among 0 .. FoundLinkCount - 1 that the harvest lists, in order, duplicates kept.
QStringList ListedLinks(const QStringList &FoundLinks, qsizetype FoundLinkCount);

// The question asked when the address box lacks the selected engine's key.
QString AreYouSureTitle();
QString AreYouSurePrompt(QStringView Engine);
// The warning shown when the page lacks the engine's markers.
QString NotAPageTitle(QStringView warningName);
QString NotAPagePrompt(QStringView warningName);
