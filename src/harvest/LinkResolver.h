#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Resolving relative links against a base address, as a browser resolves an anchor's target.

// Resolves links against one base address. A link is resolved as a browser resolves the target
// of an anchor (the URL standard's rules for http and https, through QUrl::resolved) and the
// result is written fully encoded, the form a browser sends: non-ASCII in the path as UTF-8
// percent escapes, a non-ASCII host in its ASCII (punycode) form.
//
// Nothing comes back for a link to the page itself ("" or a bare "#part"), for a link with a
// scheme of its own (javascript:, data:, mailto:, ...), or when the result is no http or https
// address with a host. Common relative forms are resolved by a string shortcut that gives the same
// text as QUrl, since a page holds tens of thousands of them.
class LinkResolver
{
public:
    // Skip sends every link through QUrl: the reference that the shortcut must agree with.
    enum class Shortcut { Use, Skip };
    explicit LinkResolver(const QUrl &base, Shortcut shortcut = Shortcut::Use);

    std::optional<QString> resolve(QStringView link) const;
    // The same into a buffer of the caller's, which keeps its memory from one link to the next;
    // false (into left in any state) when nothing is listed.
    bool resolve(QStringView link, QString &into) const;

private:
    // The string shortcut: false when it does not take the link. It lists every link it takes.
    bool resolveSimple(QStringView link, QString &into) const;
    bool resolvePlain(QStringView link, QString &into) const;
    // Everything else, through QUrl.
    std::optional<QString> resolveByUrl(QStringView link) const;

    QUrl m_base;
    bool m_webBase = false; // an http or https base with a host: results can be web addresses
    // The base's parts, fully encoded, for the shortcut.
    QString m_scheme;
    QString m_origin; // "scheme://authority"; empty when the shortcut is not used
    QString m_path; // never empty: "/" at least
    QString m_query; // with its "?", or empty when the base has none
};

std::optional<QString> ResolveLink(QStringView link, const QUrl &base);
// The same through QUrl for every link, without the shortcut: what ResolveLink must agree with.
std::optional<QString> ResolveLinkByUrl(QStringView link, const QUrl &base);
