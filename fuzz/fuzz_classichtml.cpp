// The rewrite of the browser's markup into the classic form, and the All Links harvest of its
// result, as the View Links window runs them one after the other.

#include "FuzzSupport.h"

#include "ClassicHtml.h"
#include "HarvestProfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString serialized = Fuzz::decodeUtf8KeepingBom(Fuzz::bytesOf(data, size));
    const QString classic = classicHtml(serialized);
    // Text without markup only has its line ends rewritten.
    if (!serialized.contains(u'<')) {
        QString expected = serialized;
        expected.replace(u'\n', QStringLiteral("\r\n"));
        Fuzz::check(classic == expected, "text without markup changed",
            [&] { return Fuzz::shown(serialized) + " gave " + Fuzz::shown(classic); });
    }
    QStringList links;
    HarvestPage(ProfileFor(HarvestOption::AllLinks), classic, links);
    return 0;
}
