#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Search engines' redirect links and the addresses they lead to.

// The target of a search engine's redirect link, or the link itself when it is none, or when its
// target does not decode to an http or https address. Known forms:
// - Google: /url?q=TARGET or /url?url=TARGET, on a google.* host or relative ("/url?...");
// - Bing: /ck/a?...&u=a1BASE64URL on bing.com or relative ("/ck/a?...");
// - DuckDuckGo: /l/?uddg=TARGET on duckduckgo.com, "//duckduckgo.com/l/?..." or relative
//   ("/l/?uddg=...");
// - Yahoo: .../RU=TARGET/RK=... on r.search.yahoo.com.
// TARGET is percent-encoded; the result is the decoded target.
QString UnwrapRedirect(const QString &link);
// The same, or nothing when the link is no redirect of a known form (or its target is no web
// address).
std::optional<QString> RedirectTarget(QStringView link);

// --- Host patterns -------------------------------------------------------------------------

// Whether a host matches a pattern of the search result profiles, ASCII case ignored:
// - "bing.com": that host exactly;
// - "*.bing.com": any host under bing.com (www.bing.com, cn.bing.com), not bing.com itself;
// - "google.*": google followed by a public suffix: google.com, google.de, google.co.uk,
//   google.com.au (one label, or a country's second level such as "co." or "com." and its
//   two-letter code);
// - "*.google.*": both: www.google.de, news.google.co.uk.
bool HostMatchesPattern(QStringView host, QStringView pattern);
// Whether the text is such a pattern: dot-separated labels of letters, digits, "-" and "_", with
// "*" only as the whole first or the whole last label (and never alone). Otherwise *why, when
// given, says what is wrong with it.
bool IsHostPattern(QStringView pattern, QString *why = nullptr);

// --- Redirect forms of a profile ---------------------------------------------------------

// A redirect link of one engine, as a search result profile names it: a link on one of the
// hosts whose path begins with the path and whose query parameter holds the target.
struct RedirectForm {
    enum class Decode {
        Percent, // the value is the percent-encoded target
        Base64, // the value is the target in base64 (either alphabet, padding optional)
        BingBase64, // two characters, then the target in base64url
    };
    // Host patterns (see HostMatchesPattern()); none: the page's own host and relative links.
    QStringList hosts;
    QString path; // a path prefix, such as "/ck/a"
    QString param; // the query parameter that holds the target
    Decode decode = Decode::Percent;
};

// The target of a link of one of the forms, or nothing when it is of none of them or its target
// does not decode to an http or https address. pageHost is the host of the page the link is on,
// for the forms that name no host.
std::optional<QString> RedirectTarget(
    QStringView link, const QList<RedirectForm> &forms, QStringView pageHost);
