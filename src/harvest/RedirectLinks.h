#pragma once

#include <QString>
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
