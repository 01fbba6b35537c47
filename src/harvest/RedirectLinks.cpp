#include "RedirectLinks.h"

#include "AddressText.h"

#include <QUrl>

using namespace AddressText;
using namespace Qt::StringLiterals;

namespace
{

struct LinkParts {
    QStringView host; // empty for a link relative to the page's host
    QStringView path;
    QStringView query; // without its "?"
};

// The host, path and query of an absolute http(s) link, a "//host/..." link or a link that
// begins with "/"; nothing for any other link. Views only: this runs on every harvested link.
std::optional<LinkParts> linkParts(QStringView link)
{
    qsizetype at = 0;
    if (AsciiCase::startsWith(link, "http://"_L1))
        at = 7;
    else if (AsciiCase::startsWith(link, "https://"_L1))
        at = 8;
    else if (link.startsWith(u"//"))
        at = 2;
    else if (!link.startsWith(u'/'))
        return std::nullopt;

    LinkParts parts;
    if (at > 0) {
        qsizetype end = at;
        while (end < link.size() && link.at(end) != u'/' && link.at(end) != u'?'
            && link.at(end) != u'#')
            ++end;
        QStringView host = link.sliced(at, end - at);
        if (const qsizetype user = host.lastIndexOf(u'@'); user >= 0)
            host = host.sliced(user + 1);
        if (const qsizetype port = host.lastIndexOf(u':'); port >= 0)
            host = host.first(port);
        if (host.isEmpty())
            return std::nullopt;
        parts.host = host;
        link = link.sliced(end);
    }
    qsizetype end = 0;
    while (end < link.size() && link.at(end) != u'?' && link.at(end) != u'#')
        ++end;
    parts.path = link.first(end);
    if (end < link.size() && link.at(end) == u'?') {
        QStringView query = link.sliced(end + 1);
        if (const qsizetype fragment = query.indexOf(u'#'); fragment >= 0)
            query = query.first(fragment);
        parts.query = query;
    }
    return parts;
}

// The raw value of the first query parameter of that name.
std::optional<QStringView> queryValue(QStringView query, QStringView name)
{
    while (!query.isEmpty()) {
        qsizetype end = query.indexOf(u'&');
        if (end < 0)
            end = query.size();
        const QStringView item = query.first(end);
        if (item.size() > name.size() && item.startsWith(name) && item.at(name.size()) == u'=')
            return item.sliced(name.size() + 1);
        query = end < query.size() ? query.sliced(end + 1) : QStringView();
    }
    return std::nullopt;
}

bool equalsAscii(QStringView text, QLatin1StringView ascii)
{
    return text.size() == ascii.size() && AsciiCase::equal(text.utf16(), ascii.data(), text.size());
}

// The host is the domain or one of its sub-domains, in any letter case.
bool isHostOf(QStringView host, QLatin1StringView domain)
{
    if (host.size() < domain.size())
        return false;
    const QStringView tail = host.last(domain.size());
    return equalsAscii(tail, domain)
        && (host.size() == domain.size() || host.at(host.size() - domain.size() - 1) == u'.');
}

// google.com, www.google.de, google.co.uk, www.google.com.au: "google" followed by a top-level
// domain, or by a country's "co." or "com." and its code.
bool isGoogleHost(QStringView host)
{
    const QList<QStringView> labels = host.split(u'.');
    qsizetype google = labels.size() - 1;
    while (google >= 0 && !equalsAscii(labels.at(google), "google"_L1))
        --google;
    if (google < 0)
        return false;
    const qsizetype after = labels.size() - google - 1;
    if (after == 1)
        return !labels.back().isEmpty();
    return after == 2
        && (equalsAscii(labels.at(google + 1), "co"_L1)
            || equalsAscii(labels.at(google + 1), "com"_L1))
        && labels.back().size() == 2;
}

// The target when it is a web address: begins with http:// or https://, names a host, and holds
// no space or control character.
std::optional<QString> webTarget(const QString &target)
{
    if (!AsciiCase::startsWith(target, "http://"_L1)
        && !AsciiCase::startsWith(target, "https://"_L1))
        return std::nullopt;
    for (const QChar c : target) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    // A plain host is valid as it stands; anything else (user, port, IPv6, non-ASCII, ...) is
    // left to QUrl.
    const qsizetype hostBegin = target.indexOf(u"://") + 3;
    qsizetype hostEnd = hostBegin;
    while (hostEnd < target.size() && target.at(hostEnd) != u'/' && target.at(hostEnd) != u'?'
        && target.at(hostEnd) != u'#')
        ++hostEnd;
    if (isPlainHost(QStringView(target).sliced(hostBegin, hostEnd - hostBegin)))
        return target;
    const QUrl url(target, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return target;
}

std::optional<QString> percentDecodedTarget(QStringView value)
{
    // Escapes of valid hexadecimal digits are decoded; a "%" without two after it stays.
    const QByteArray utf8 = value.toUtf8();
    QByteArray bytes(utf8.size(), Qt::Uninitialized);
    char *out = bytes.data();
    bool ascii = true;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        char c = utf8.at(i);
        if (c == '%' && i + 2 < utf8.size()) {
            const int high = hexValue(char16_t(uchar(utf8.at(i + 1))));
            const int low = hexValue(char16_t(uchar(utf8.at(i + 2))));
            if (high >= 0 && low >= 0) {
                c = char(high * 16 + low);
                i += 2;
            }
        }
        ascii = ascii && uchar(c) < 0x80;
        *out++ = c;
    }
    bytes.truncate(out - bytes.data());
    return webTarget(ascii ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes));
}

// Whether the link's path may be one of the redirects' paths, or its host Yahoo's: a look at a
// few characters that turns away nearly every link before it is taken apart.
bool mayBeRedirect(QStringView link)
{
    const char16_t *const s = link.utf16();
    const qsizetype n = link.size();
    qsizetype at = 0;
    if (n >= 7 && (s[0] | 0x20) == u'h' && (s[1] | 0x20) == u't' && (s[2] | 0x20) == u't'
        && (s[3] | 0x20) == u'p') {
        at = (s[4] | 0x20) == u's' ? 5 : 4;
        if (at + 3 > n || s[at] != u':' || s[at + 1] != u'/' || s[at + 2] != u'/')
            return false;
        at += 3;
    } else if (n >= 2 && s[0] == u'/' && s[1] == u'/') {
        at = 2;
    } else if (n == 0 || s[0] != u'/') {
        return false;
    }
    qsizetype hostEnd = at;
    qsizetype port = -1;
    if (at > 0) {
        for (; hostEnd < n; ++hostEnd) {
            const char16_t c = s[hostEnd];
            if (c == u'/' || c == u'?' || c == u'#')
                break;
            if (c == u':')
                port = hostEnd;
        }
    }
    // The path up to its query or fragment begins with one of the redirects'.
    const char16_t *p = s + hostEnd;
    const qsizetype left = n - hostEnd;
    const auto endsAt = [&](qsizetype k) { return k == left || p[k] == u'?' || p[k] == u'#'; };
    if (left >= 2 && p[0] == u'/') {
        if (p[1] == u'u' && left >= 4 && p[2] == u'r' && p[3] == u'l' && endsAt(4))
            return true;
        if (p[1] == u'c' && left >= 5 && p[2] == u'k' && p[3] == u'/' && p[4] == u'a' && endsAt(5))
            return true;
        if (p[1] == u'l' && (endsAt(2) || (p[2] == u'/' && endsAt(3))))
            return true;
    }
    // Yahoo's host, with any port: its paths vary.
    const qsizetype hostLast = (port > 0 ? port : hostEnd) - 1;
    if (at == 0 || hostLast < at || (s[hostLast] | 0x20) != u'm')
        return false;
    return isHostOf(link.sliced(at, hostLast + 1 - at), "search.yahoo.com"_L1);
}

} // namespace

std::optional<QString> RedirectTarget(QStringView link)
{
    if (!mayBeRedirect(link))
        return std::nullopt;
    const std::optional<LinkParts> parts = linkParts(link);
    if (!parts)
        return std::nullopt;
    const QStringView host = parts->host;
    const QStringView path = parts->path;

    if (path == u"/url" && (host.isEmpty() || isGoogleHost(host))) {
        for (const QStringView name : { QStringView(u"q"), QStringView(u"url") }) {
            if (const auto value = queryValue(parts->query, name))
                return percentDecodedTarget(*value);
        }
        return std::nullopt;
    }
    if (path == u"/ck/a" && (host.isEmpty() || isHostOf(host, "bing.com"_L1))) {
        const auto value = queryValue(parts->query, u"u");
        if (!value || !value->startsWith(u"a1"))
            return std::nullopt;
        const QByteArray encoded = QByteArray::fromPercentEncoding(value->sliced(2).toLatin1());
        const auto decoded = QByteArray::fromBase64Encoding(
            encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return webTarget(QString::fromUtf8(decoded.decoded));
    }
    if ((path == u"/l/" || path == u"/l")
        && (host.isEmpty() || isHostOf(host, "duckduckgo.com"_L1))) {
        if (const auto value = queryValue(parts->query, u"uddg"))
            return percentDecodedTarget(*value);
        return std::nullopt;
    }
    if (isHostOf(host, "search.yahoo.com"_L1)) {
        const qsizetype ru = path.indexOf(u"/RU=");
        if (ru < 0)
            return std::nullopt;
        QStringView value = path.sliced(ru + 4);
        for (const QStringView end : { QStringView(u"/RK="), QStringView(u"/RS=") }) {
            if (const qsizetype at = value.indexOf(end); at >= 0)
                value = value.first(at);
        }
        return percentDecodedTarget(value);
    }
    return std::nullopt;
}

QString UnwrapRedirect(const QString &link)
{
    if (std::optional<QString> target = RedirectTarget(link))
        return *target;
    return link;
}

// --- Host patterns -------------------------------------------------------------------------

namespace
{

constexpr bool isLabelChar(char16_t c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-' || c == u'_';
}

// The second-level labels under which countries give out names: google.co.uk, google.com.au.
bool isCountrySecondLevel(QStringView label)
{
    for (const QLatin1StringView known : { "co"_L1, "com"_L1, "net"_L1, "org"_L1, "ac"_L1, "ne"_L1,
             "or"_L1, "go"_L1, "gov"_L1, "gob"_L1, "edu"_L1 }) {
        if (equalsAscii(label, known))
            return true;
    }
    return false;
}

// The labels a..end (of the host's, in order) end with those of the name, letter case aside.
bool endsWithLabels(const QList<QStringView> &labels, qsizetype end, const QList<QStringView> &name)
{
    if (end < name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView label = labels.at(end - name.size() + i);
        if (label.size() != name.at(i).size()
            || !AsciiCase::equal(label.utf16(), name.at(i).utf16(), label.size()))
            return false;
    }
    return true;
}

} // namespace

bool IsHostPattern(QStringView pattern, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (pattern.isEmpty())
        return refuse(u"an empty host pattern"_s);
    const QList<QStringView> labels = pattern.split(u'.');
    qsizetype named = 0;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QStringView label = labels.at(i);
        if (label == u"*") {
            if (i != 0 && i != labels.size() - 1)
                return refuse(u"\"*\" may only be the first or the last part of a host pattern"_s);
            continue;
        }
        if (label.isEmpty())
            return refuse(u"a host pattern with an empty part between dots"_s);
        for (const QChar c : label) {
            if (!isLabelChar(c.unicode()))
                return refuse(u"a host pattern may hold letters, digits, \"-\", \"_\", \".\" "
                              "and a leading or trailing \"*\" only"_s);
        }
        ++named;
    }
    if (named == 0)
        return refuse(u"a host pattern must name a host, not only \"*\""_s);
    return true;
}

bool HostMatchesPattern(QStringView host, QStringView pattern)
{
    if (host.endsWith(u'.'))
        host.chop(1); // the root's dot: "bing.com." is bing.com
    if (host.isEmpty() || pattern.isEmpty())
        return false;
    QList<QStringView> name = pattern.split(u'.');
    const bool anySub = name.size() > 1 && name.constFirst() == u"*";
    if (anySub)
        name.removeFirst();
    const bool anySuffix = name.size() > 1 && name.constLast() == u"*";
    if (anySuffix)
        name.removeLast();
    if (name.isEmpty() || name.contains(u"*"))
        return false;
    const QList<QStringView> labels = host.split(u'.');
    // Where the name ends among the host's labels: before a public suffix, or at the end.
    QList<qsizetype> ends;
    if (anySuffix) {
        const qsizetype n = labels.size();
        if (n >= 2 && !labels.at(n - 1).isEmpty())
            ends.append(n - 1);
        if (n >= 3 && labels.at(n - 1).size() == 2 && isCountrySecondLevel(labels.at(n - 2)))
            ends.append(n - 2);
    } else {
        ends.append(labels.size());
    }
    for (const qsizetype end : std::as_const(ends)) {
        if (!endsWithLabels(labels, end, name))
            continue;
        const qsizetype before = end - name.size(); // labels in front of the name
        if (anySub ? before > 0 : before == 0) {
            // Every label in front is a real one: "x..bing.com" is no host.
            bool whole = true;
            for (qsizetype i = 0; i < before; ++i)
                whole = whole && !labels.at(i).isEmpty();
            if (whole)
                return true;
        }
    }
    return false;
}

// --- Redirect forms of a profile ---------------------------------------------------------

namespace
{

std::optional<QString> base64Target(QStringView value)
{
    // A query value may carry its "=" padding, "+" and "/" percent-encoded.
    QByteArray encoded = QByteArray::fromPercentEncoding(value.toUtf8());
    for (char &c : encoded) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    while (encoded.endsWith('='))
        encoded.chop(1);
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return webTarget(QString::fromUtf8(decoded.decoded));
}

bool formHostMatches(const RedirectForm &form, QStringView host, QStringView pageHost)
{
    if (form.hosts.isEmpty()) {
        // The page's own host, and links relative to it.
        return host.isEmpty()
            || (host.size() == pageHost.size()
                && AsciiCase::equal(host.utf16(), pageHost.utf16(), host.size()));
    }
    if (host.isEmpty())
        return !pageHost.isEmpty() && formHostMatches(form, pageHost, QStringView());
    for (const QString &pattern : form.hosts) {
        if (HostMatchesPattern(host, pattern))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> RedirectTarget(
    QStringView link, const QList<RedirectForm> &forms, QStringView pageHost)
{
    if (forms.isEmpty())
        return std::nullopt;
    const std::optional<LinkParts> parts = linkParts(link);
    if (!parts)
        return std::nullopt;
    for (const RedirectForm &form : forms) {
        if (form.path.isEmpty() || form.param.isEmpty() || !parts->path.startsWith(form.path)
            || !formHostMatches(form, parts->host, pageHost))
            continue;
        const std::optional<QStringView> value = queryValue(parts->query, form.param);
        if (!value)
            continue;
        std::optional<QString> target;
        switch (form.decode) {
        case RedirectForm::Decode::Percent:
            target = percentDecodedTarget(*value);
            break;
        case RedirectForm::Decode::Base64:
            target = base64Target(*value);
            break;
        case RedirectForm::Decode::BingBase64:
            if (value->size() > 2)
                target = base64Target(value->sliced(2));
            break;
        }
        if (target)
            return target;
    }
    return std::nullopt;
}
