#include "LinkRewrites.h"

#include "HarvestProfiles.h"

LinkRewriter::LinkRewriter(const LinkRewrites &rewrites)
    : m_rewrites(rewrites)
    , m_resolver(rewrites.resolveRelative ? rewrites.base : QUrl())
{
}

std::optional<QString> LinkRewriter::rewrite(QStringView link) const
{
    QString rewritten;
    if (!rewrite(link, rewritten))
        return std::nullopt;
    return rewritten;
}

bool LinkRewriter::rewrite(QStringView link, QString &into) const
{
    const bool relative = !IsListedLink(link);
    const bool resolved = m_rewrites.resolveRelative && relative && m_resolver.resolve(link, into);
    if (m_rewrites.unwrapRedirects) {
        std::optional<QString> target = RedirectTarget(resolved ? QStringView(into) : link);
        // An engine's relative redirect is one whatever page it was saved from.
        if (!target && resolved)
            target = RedirectTarget(link);
        if (target) {
            into = std::move(*target);
            return true;
        }
    }
    return resolved;
}

QStringList RewriteLinks(QStringList links, const LinkRewrites &rewrites)
{
    // In place: each rewritten link frees the one it replaces, so a harvest of tens of thousands of
    // links rewrites in the memory it already has. Each link's key is hashed while it is at hand,
    // rather than in a second pass over them all.
    std::vector<size_t> hashes;
    if (rewrites.skipDuplicates)
        hashes.reserve(size_t(links.size()));
    const bool rewrite = rewrites.rewritesLinks();
    const LinkRewriter rewriter(rewrites);
    for (QString &link : links) {
        if (rewrite) {
            if (std::optional<QString> rewritten = rewriter.rewrite(link))
                link = std::move(*rewritten);
        }
        if (rewrites.skipDuplicates)
            hashes.push_back(AddressKeyHash(link));
    }
    if (rewrites.skipDuplicates)
        RemovePositions(links, DuplicateIndexes(links, hashes));
    return links;
}
