// The link rewrites of a harvest. The input's first line is the base address, each further line a
// link. Resolving must list web addresses only, and its string shortcut must agree with QUrl;
// unwrapping gives the link or a web address; skipping duplicates keeps each address's first
// place once; the byte-level keys of the main list agree with the text keys.

#include "FuzzSupport.h"

#include "HarvestProfiles.h"
#include "LinkRewrites.h"
#include "ListDuplicates.h"
#include "PackedList.h"

#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace
{

bool isWebAddress(const QString &text)
{
    if (!text.startsWith(u"http://"_s, Qt::CaseInsensitive)
        && !text.startsWith(u"https://"_s, Qt::CaseInsensitive))
        return false;
    const QUrl url(text);
    return url.isValid() && !url.host().isEmpty();
}

void checkResolve(const QString &link, const QUrl &base)
{
    const auto details = [&] { return Fuzz::shown(link) + " against " + base.toEncoded(); };
    const std::optional<QString> resolved = ResolveLink(link, base);
    if (resolved) {
        Fuzz::check((IsListedLink(link) && *resolved == link) || isWebAddress(*resolved),
            "resolving listed no web address",
            [&] { return details() + " gave " + Fuzz::shown(*resolved); });
    }
    const std::optional<QString> byUrl = ResolveLinkByUrl(link, base);
    Fuzz::check(resolved == byUrl, "the shortcut and QUrl resolved differently", [&] {
        return details() + ": " + Fuzz::shown(resolved.value_or(u"(none)"_s)) + " and "
            + Fuzz::shown(byUrl.value_or(u"(none)"_s));
    });
}

void checkUnwrap(const QString &link)
{
    const QString target = UnwrapRedirect(link);
    Fuzz::check(target == link || isWebAddress(target), "unwrapping gave no web address",
        [&] { return Fuzz::shown(link) + " gave " + Fuzz::shown(target); });
}

void checkDuplicates(const QStringList &links, bool validUtf8)
{
    const auto details = [&] { return Fuzz::shown(links); };
    for (const QString &link : links) {
        Fuzz::check(AddressKeyUtf8(link.toUtf8()) == AddressKey(link).toUtf8(),
            "the byte key differs from the text key", [&] { return Fuzz::shown(link); });
    }
    // Each address once, at its first place.
    const QStringList kept = SkipDuplicates(links);
    QSet<QString> seen;
    QStringList expected;
    QList<qsizetype> duplicates;
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (seen.contains(AddressKey(links.at(i)))) {
            duplicates.append(i);
        } else {
            seen.insert(AddressKey(links.at(i)));
            expected.append(links.at(i));
        }
    }
    Fuzz::check(kept == expected, "duplicates skipped wrongly", details);
    Fuzz::check(DuplicateIndexes(links) == duplicates, "duplicate indexes wrong", details);
    // The main list's helpers on the packed bytes say the same.
    if (validUtf8) {
        const PackedList packed = PackedList::fromStrings(links);
        Fuzz::check(DuplicateRows(packed) == duplicates, "packed duplicate rows differ", details);
        const qsizetype half = links.size() / 2;
        Fuzz::check(NewEntries(PackedList::fromStrings(links.first(half)), links.sliced(half))
                == NewAddresses(links.first(half), links.sliced(half)),
            "packed append differs", details);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Fields fields(Fuzz::bytesOf(data, size));
    const QUrl base(QString::fromUtf8(fields.next('\n')));
    QStringList links;
    bool validUtf8 = true;
    while (!fields.atEnd()) {
        const QByteArrayView line = fields.next('\n');
        validUtf8 = validUtf8 && line.isValidUtf8();
        links.append(QString::fromUtf8(line));
    }

    for (const QString &link : links) {
        checkResolve(link, base);
        checkUnwrap(link);
    }
    checkDuplicates(links, validUtf8);

    LinkRewrites all;
    all.resolveRelative = all.unwrapRedirects = all.skipDuplicates = true;
    all.base = base;
    const QStringList rewritten = RewriteLinks(links, all);
    Fuzz::check(rewritten.size() <= links.size(), "rewriting added links",
        [&] { return Fuzz::shown(links); });
    Fuzz::check(RewriteLinks(links, LinkRewrites()) == links, "no rewrites changed the links",
        [&] { return Fuzz::shown(links); });

    // One link at a time, as the command line writes them, gives the same list.
    const LinkRewriter rewriter(all);
    const auto rewrittenAt
        = [&](qsizetype i) { return rewriter.rewrite(links.at(i)).value_or(links.at(i)); };
    SeenAddresses seen(0);
    QStringList streamed;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString link = rewrittenAt(i);
        if (seen.insert(link, i, rewrittenAt))
            streamed.append(link);
    }
    Fuzz::check(streamed == rewritten, "one link at a time rewrote differently",
        [&] { return Fuzz::shown(links) + " gave " + Fuzz::shown(streamed); });
    return 0;
}
