#pragma once

#include "AddressKeys.h"
#include "LinkResolver.h"
#include "RedirectLinks.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

// Rewrites of a harvest's links for today's pages, each off unless asked for: relative links made
// absolute, search engines' redirect links replaced by their targets, and each address listed
// once. With all of them off a harvest lists exactly what it always did.
struct LinkRewrites {
    // Resolve every link that does not begin with "http" against base, the document's base
    // address (its <base href>, else its own address).
    bool resolveRelative = false;
    QUrl base;
    // Replace a search engine's redirect link by the address it redirects to.
    bool unwrapRedirects = false;
    // Keep each address once, at its first place (see AddressKey).
    bool skipDuplicates = false;

    bool rewritesLinks() const { return resolveRelative || unwrapRedirects; }
    bool any() const { return rewritesLinks() || skipDuplicates; }
};

// Applies the rewrites in their order: resolve, then unwrap, then drop duplicates. A relative link
// that resolves to no web address stays as it was (and so is not listed, as before); a relative
// redirect is unwrapped once resolved, and also when it is one of the engines' relative forms.
// The list is taken by value: a caller that moves it in has it rewritten in place.
QStringList RewriteLinks(QStringList links, const LinkRewrites &rewrites);

// Resolving and unwrapping of one link, as RewriteLinks() does them, for a caller that goes
// through the links once (the command line writes each link as it comes).
class LinkRewriter
{
public:
    explicit LinkRewriter(const LinkRewrites &rewrites);

    // The link as the rewrites leave it; nothing when they leave it as it was.
    std::optional<QString> rewrite(QStringView link) const;
    // The same into a buffer of the caller's, reused from one link to the next; false (into left
    // in any state) when the rewrites leave the link as it was.
    bool rewrite(QStringView link, QString &into) const;

private:
    LinkRewrites m_rewrites;
    LinkResolver m_resolver;
};
