// The tag scanner, over the page as UTF-16 text and as UTF-8 bytes (GetLinks of either): with
// each harvest profile, and with begin and end markers, a key and an ignore text taken from the
// input. On valid UTF-8 both scans must give the same result and the same entries.
//
// Input: the page, optionally preceded by custom scan arguments:
//   0xFF flags begin 0xFF end 0xFF ignore 0xFF key 0xFF page
// flags bit 0: UpOrDown; bits 1-7: the pass at which the scan is abandoned (0: never).
// 0xFF never occurs in UTF-8, so a page from a browser or a test fixture has no such prefix; the
// custom arguments are then chosen among the page's own texts, so that they occur in it.
//
// Markers are cut to MaxMarker bytes, longer than any that a profile or a person uses: the searches
// for them take time in proportion to the page's length times the marker's, so a marker as long
// as the page would make a timeout of every long page.

#include "FuzzSupport.h"

#include "HarvestProfiles.h"
#include "TagScanner.h"

using namespace Qt::StringLiterals;

namespace
{

constexpr qsizetype MaxMarker = 256;

// The field, cut to MaxMarker bytes at a character's start.
QString markerText(QByteArrayView field)
{
    qsizetype size = std::min(field.size(), MaxMarker);
    while (size < field.size() && size > 0 && (uint8_t(field[size]) & 0xC0) == 0x80)
        --size;
    return QString::fromUtf8(field.first(size));
}

struct CustomScan {
    QString begin;
    QString end;
    int upOrDown = 0;
    QString ignore;
    QString href;
    int abandonAtPass = 0; // 0: the scan runs to its end
};

QByteArray shownArguments(const CustomScan &c)
{
    return "begin " + Fuzz::shown(c.begin) + " end " + Fuzz::shown(c.end) + " UpOrDown "
        + QByteArray::number(c.upOrDown) + " ignore " + Fuzz::shown(c.ignore) + " key "
        + Fuzz::shown(c.href) + " abandoned at pass " + QByteArray::number(c.abandonAtPass);
}

// A simple mixing of the page's bytes: the same page always picks the same texts.
uint32_t hashOf(QByteArrayView bytes)
{
    uint32_t h = 2166136261u;
    for (const char c : bytes)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

CustomScan argumentsFromPage(QByteArrayView page)
{
    CustomScan c;
    uint32_t h = hashOf(page);
    auto pick = [&h](uint32_t n) {
        h = h * 1103515245u + 12345u;
        return n == 0 ? 0 : (h >> 8) % n;
    };
    const auto n = uint32_t(page.size());
    // Begin: a short stretch of the page, from a character's start.
    qsizetype from = pick(n);
    while (from > 0 && (uint8_t(page[from]) & 0xC0) == 0x80)
        --from;
    c.begin = markerText(page.sliced(from, std::min<qsizetype>(1 + pick(8), n - from)));
    // End: one of the page's tags, from a "<" to the next ">".
    qsizetype lt = page.indexOf('<', pick(n));
    if (lt < 0)
        lt = page.indexOf('<');
    const qsizetype gt = lt < 0 ? -1 : page.indexOf('>', lt);
    c.end = gt < 0 || gt - lt >= MaxMarker ? u"</body>"_s
                                           : QString::fromUtf8(page.sliced(lt, gt - lt + 1));
    c.upOrDown = int(pick(2));
    const uint32_t at = pick(n);
    c.ignore
        = pick(2) ? u"None"_s : markerText(page.sliced(at, std::min<qsizetype>(pick(6), n - at)));
    static const QString keys[] = { u"href="_s, u"onmouseover="_s, u"src"_s, u"="_s };
    c.href = keys[pick(4)];
    c.abandonAtPass = pick(4) == 0 ? int(pick(20)) : 0;
    return c;
}

ScanYield yieldUntil(int abandonAtPass)
{
    if (abandonAtPass <= 0)
        return {};
    return [pass = 0, abandonAtPass]() mutable { return ++pass < abandonAtPass; };
}

void checkResult(qsizetype result, const QStringList &links, const char *what)
{
    if (result >= 0)
        Fuzz::check(
            result == links.size(), what, [&] { return "result " + QByteArray::number(result); });
    else
        Fuzz::check((result == ScanMarkersMissing || result == ScanAbandoned) && links.isEmpty(),
            what,
            [&] { return "result " + QByteArray::number(result) + " with " + Fuzz::shown(links); });
}

template <typename Arguments>
void compareScans(const char *what, qsizetype result16, const QStringList &links16,
    qsizetype result8, const QStringList &links8, const Arguments &arguments)
{
    if (result16 == result8 && links16 == links8)
        return;
    Fuzz::fail(what,
        arguments() + "\nUTF-16: " + QByteArray::number(result16) + ' ' + Fuzz::shown(links16)
            + "\nUTF-8:  " + QByteArray::number(result8) + ' ' + Fuzz::shown(links8));
}

void scanCustom(const CustomScan &c, const QString &page16, QByteArrayView page8, bool validUtf8)
{
    QStringList links16 { u"left over"_s };
    const qsizetype result16 = GetLinks(
        page16, c.begin, c.end, c.upOrDown, c.ignore, c.href, links16, yieldUntil(c.abandonAtPass));
    checkResult(result16, links16, "GetLinks broke its result contract");

    QStringList links8 { u"left over"_s };
    const qsizetype result8 = GetLinks(PageText::fromUtf8(page8), c.begin, c.end, c.upOrDown,
        c.ignore, c.href, links8, yieldUntil(c.abandonAtPass));
    checkResult(result8, links8, "the UTF-8 scan broke its result contract");

    if (validUtf8)
        compareScans("the UTF-16 and UTF-8 scans disagree", result16, links16, result8, links8,
            [&] { return shownArguments(c); });

    // An abandoned scan is the same scan cut short: where it ran to its end, it found the same.
    if (c.abandonAtPass > 0 && result16 != ScanAbandoned) {
        QStringList whole;
        const qsizetype wholeResult
            = GetLinks(page16, c.begin, c.end, c.upOrDown, c.ignore, c.href, whole);
        compareScans("a scan that was let run found other links", wholeResult, whole, result16,
            links16, [&] { return shownArguments(c); });
    }
}

void scanProfiles(const QString &page16, QByteArrayView page8, bool validUtf8)
{
    for (const HarvestProfile &profile : HarvestProfiles) {
        const auto name = [&profile] { return "profile " + profile.commandName.toUtf8(); };

        QStringList scanned16;
        const qsizetype scanResult16 = ScanPage(profile, page16, scanned16);
        checkResult(scanResult16, scanned16, "ScanPage broke its result contract");
        QStringList scanned8;
        const qsizetype scanResult8 = ScanPage(profile, PageText::fromUtf8(page8), scanned8);
        checkResult(scanResult8, scanned8, "ScanPage of UTF-8 broke its result contract");

        QStringList harvested16;
        const qsizetype harvestResult16 = HarvestPage(profile, page16, harvested16);
        QStringList harvested8;
        const qsizetype harvestResult8
            = HarvestPage(profile, PageText::fromUtf8(page8), harvested8);
        Fuzz::check(harvestResult16 == scanResult16 && harvested16.size() == scanned16.size(),
            "HarvestPage stored other entries than ScanPage", name);
        const QStringList listed = ListedLinks(harvested16, harvestResult16);
        for (const QString &link : listed)
            Fuzz::check(IsListedLink(link), "ListedLinks kept a link it does not list",
                [&] { return Fuzz::shown(link); });

        if (!validUtf8)
            continue;
        Fuzz::check(&ChooseVariant(profile, QStringView(page16))
                == &ChooseVariant(profile, PageText::fromUtf8(page8)),
            "the two forms of the page chose different variants", name);
        compareScans("ScanPage of UTF-16 and of UTF-8 disagree", scanResult16, scanned16,
            scanResult8, scanned8, name);
        compareScans("HarvestPage of UTF-16 and of UTF-8 disagree", harvestResult16, harvested16,
            harvestResult8, harvested8, name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = Fuzz::bytesOf(data, size);
    CustomScan custom;
    QByteArrayView page = input;
    const bool customArguments = input.startsWith('\xff');
    if (customArguments) {
        Fuzz::Fields fields(input.sliced(1));
        const uint8_t flags = fields.nextByte();
        custom.upOrDown = flags & 1;
        custom.abandonAtPass = flags >> 1;
        custom.begin = markerText(fields.next('\xff'));
        custom.end = markerText(fields.next('\xff'));
        custom.ignore = markerText(fields.next('\xff'));
        custom.href = markerText(fields.next('\xff'));
        page = fields.rest();
    }

    const bool validUtf8 = page.isValidUtf8();
    // Bytes that are not UTF-8 are still scanned in both forms, for the scan's own safety.
    const QString page16 = Fuzz::decodeUtf8KeepingBom(page);

    scanProfiles(page16, page, validUtf8);
    if (!customArguments)
        custom = argumentsFromPage(page);
    scanCustom(custom, page16, page, validUtf8);
    return 0;
}
