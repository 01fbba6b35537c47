#include "LinkRewrites.h"

#include "AsciiCase.h"
#include "HarvestProfiles.h"

#include <QHashFunctions>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace
{

constexpr bool isAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

constexpr bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

constexpr bool isSchemeChar(char16_t c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
}

// The length of the scheme that the text begins with (the position of its ":"), or 0.
template <typename Char> qsizetype schemeLength(const Char *s, qsizetype n)
{
    if (n == 0 || !isAsciiAlpha(AsciiCase::unit(s[0])))
        return 0;
    qsizetype i = 1;
    while (i < n && isSchemeChar(AsciiCase::unit(s[i])))
        ++i;
    return i < n && AsciiCase::unit(s[i]) == u':' ? i : 0;
}

// --- Address keys --------------------------------------------------------------------------

// Where the letters that compare without case lie: the scheme [0, schemeEnd) and the host
// [hostBegin, hostEnd). Everything else compares exactly. Found from the characters that case
// does not change (":", "/", "@", "?", "#") and from which characters are letters, so an address
// and its key have the same shape.
struct AddressShape {
    qsizetype schemeEnd = 0;
    qsizetype hostBegin = 0;
    qsizetype hostEnd = 0;
};

template <typename Char> AddressShape addressShape(const Char *s, qsizetype n)
{
    AddressShape shape;
    const qsizetype scheme = schemeLength(s, n);
    if (scheme == 0)
        return shape;
    shape.schemeEnd = shape.hostBegin = shape.hostEnd = scheme;
    if (scheme + 2 < n && AsciiCase::unit(s[scheme + 1]) == u'/'
        && AsciiCase::unit(s[scheme + 2]) == u'/') {
        qsizetype end = scheme + 3;
        qsizetype host = end;
        for (; end < n; ++end) {
            const char16_t c = AsciiCase::unit(s[end]);
            if (c == u'/' || c == u'?' || c == u'#')
                break;
            if (c == u'@')
                host = end + 1; // the user name keeps its case
        }
        shape.hostBegin = host;
        shape.hostEnd = end;
    }
    return shape;
}

// A fast hash of bytes, eight at a time, each word first ORed with mask; the final mix spreads
// every bit over the whole value, since the sets place addresses by the low bits and group them by
// the high ones.
quint64 hashBytes(const void *data, size_t size, quint64 h, quint64 mask = 0)
{
    constexpr quint64 Multiplier = 0x9E3779B97F4A7C15ull;
    const auto *p = static_cast<const unsigned char *>(data);
    for (; size >= 8; p += 8, size -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ (word | mask)) * Multiplier;
        h ^= h >> 32;
    }
    quint64 word = 0;
    if (size > 0) // an empty text may have no data at all
        std::memcpy(&word, p, size);
    // The mask covers only the bytes that are there.
    const quint64 tailMask = size == 0 ? 0 : mask & (~quint64(0) >> (64 - 8 * size));
    h = (h ^ (word | tailMask) ^ (quint64(size) << 56)) * Multiplier;
    return h ^ (h >> 29);
}

quint64 finishHash(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

template <typename Char> size_t keyHash(const Char *s, qsizetype n)
{
    // Every character with its 0x20 bit set, which makes each ASCII capital its small letter:
    // addresses of equal keys hash alike without the address being taken apart or copied. The
    // few other addresses that hash alike (letters of another case in the path, "@" and "`") are
    // told apart by the comparison.
    constexpr quint64 Fold = sizeof(Char) == 1 ? 0x2020202020202020ull : 0x0020002000200020ull;
    return size_t(finishHash(hashBytes(s, size_t(n) * sizeof(Char), 0, Fold)));
}

template <typename Char> bool sameKey(const Char *a, qsizetype an, const Char *b, qsizetype bn)
{
    if (an != bn)
        return false;
    const AddressShape shape = addressShape(a, an);
    // Equal keys have equal shapes, so a's shape tells where b's letters fold as well.
    return AsciiCase::equal(a, b, shape.schemeEnd)
        && std::equal(a + shape.schemeEnd, a + shape.hostBegin, b + shape.schemeEnd)
        && AsciiCase::equal(
            a + shape.hostBegin, b + shape.hostBegin, shape.hostEnd - shape.hostBegin)
        && std::equal(a + shape.hostEnd, a + an, b + shape.hostEnd);
}

template <typename Char> void foldKey(Char *s, qsizetype n)
{
    const AddressShape shape = addressShape(s, n);
    const auto fold = [s](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (s[i] >= 'A' && s[i] <= 'Z')
                s[i] = Char(s[i] + ('a' - 'A'));
        }
    };
    fold(0, shape.schemeEnd);
    fold(shape.hostBegin, shape.hostEnd);
}

// --- Resolving -----------------------------------------------------------------------------

bool isWebScheme(QStringView scheme)
{
    return scheme.compare(u"http"_s, Qt::CaseInsensitive) == 0
        || scheme.compare(u"https"_s, Qt::CaseInsensitive) == 0;
}

// What a browser does to every address it takes: an http or https address without a path has
// the path "/", and the default port is not written.
void normalizeWebAddress(QUrl &url)
{
    if (url.path().isEmpty())
        url.setPath(u"/"_s);
    const QString scheme = url.scheme();
    if ((scheme == u"http" && url.port() == 80) || (scheme == u"https" && url.port() == 443))
        url.setPort(-1);
}

// The characters that a link may hold for the string shortcut: those that QUrl writes unchanged
// in a fully encoded path, query or fragment. Anything else ("%", "\", spaces, non-ASCII, ...)
// goes through QUrl.
constexpr bool isPlainUrlChar(char16_t c)
{
    if (isAsciiAlpha(c) || isAsciiDigit(c))
        return true;
    switch (c) {
    case u'-':
    case u'.':
    case u'_':
    case u'~':
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u';':
    case u'=':
    case u':':
    case u'@':
    case u'/':
    case u'?':
    case u'%': // only in escapes that resolveSimple() has put in QUrl's form
        return true;
    default:
        return false;
    }
}

// Writes the text at out, with each non-ASCII character as the percent escapes of its UTF-8, as
// QUrl writes a fully encoded address; at most 9 characters for each of the text's. The text holds
// no lone surrogate.
char16_t *writeEncoded(char16_t *out, QStringView text)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    for (; p != end; ++p) {
        char32_t c = *p;
        if (c < 0x80) {
            *out++ = char16_t(c);
            continue;
        }
        if (QChar::isHighSurrogate(c))
            c = QChar::surrogateToUcs4(char16_t(c), *++p);
        unsigned char bytes[4];
        int n = 0;
        if (c < 0x800) {
            bytes[n++] = (unsigned char)(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            bytes[n++] = (unsigned char)(0xE0 | (c >> 12));
            bytes[n++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        } else {
            bytes[n++] = (unsigned char)(0xF0 | (c >> 18));
            bytes[n++] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            bytes[n++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        }
        bytes[n++] = (unsigned char)(0x80 | (c & 0x3F));
        for (int k = 0; k < n; ++k) {
            *out++ = u'%';
            *out++ = hex[bytes[k] >> 4];
            *out++ = hex[bytes[k] & 0xF];
        }
    }
    return out;
}

// RFC 3986's remove_dot_segments, as QUrl::resolved applies it to every resolved path, writing
// the result at out, encoded as writeEncoded() does; nothing before out is removed.
char16_t *writeWithoutDotSegments(char16_t *out, QStringView input)
{
    char16_t *const floor = out;
    const char16_t *p = input.utf16();
    const char16_t *const end = p + input.size();
    const auto at = [&](qsizetype k) { return p + k < end ? p[k] : char16_t(0); };
    while (p != end) {
        if (p[0] == u'.') {
            // "../", "./", ".", ".."
            if (at(1) == u'/') {
                p += 2;
                continue;
            }
            if (at(1) == u'.' && at(2) == u'/') {
                p += 3;
                continue;
            }
            if (end - p == 1 || (end - p == 2 && p[1] == u'.')) {
                p = end;
                continue;
            }
        } else if (p[0] == u'/' && at(1) == u'.') {
            if (at(2) == u'/' || end - p == 2) {
                // "/./" or "/." at the end: the slash stays, to be followed by what is left.
                p += 2;
                if (p == end) {
                    *out++ = u'/';
                    break;
                }
                continue;
            }
            if (at(2) == u'.' && (at(3) == u'/' || end - p == 3)) {
                // "/../" or "/.." at the end: up one segment.
                while (out != floor && *(out - 1) != u'/')
                    --out;
                if (out != floor)
                    --out;
                p += 3;
                if (p == end) {
                    *out++ = u'/';
                    break;
                }
                continue;
            }
        }
        // The first segment, with its leading "/", as it stands.
        const char16_t *segmentEnd = p + (p[0] == u'/' ? 1 : 0);
        while (segmentEnd != end && *segmentEnd != u'/')
            ++segmentEnd;
        out = writeEncoded(out, QStringView(p, segmentEnd));
        p = segmentEnd;
    }
    return out;
}

// The longest label and the longest name that DNS (and so QUrl's host check) takes.
constexpr qsizetype LongestHostLabel = 63;
constexpr qsizetype LongestHostName = 253;

// A host that QUrl writes as it stands, but in lower case: ASCII letters, digits, "-" and "." in
// labels that are not empty nor longer than DNS allows, no punycode label for it to check, and a
// last label that does not begin with a digit (which would make it an IPv4 address to QUrl).
bool isPlainHost(QStringView host)
{
    if (host.isEmpty() || host.size() > LongestHostName || host.front() == u'.'
        || host.back() == u'.')
        return false;
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host.at(i) == u'.') {
            const QStringView label = host.sliced(labelStart, i - labelStart);
            if (label.isEmpty() || label.size() > LongestHostLabel || label.front() == u'-'
                || label.back() == u'-' || AsciiCase::startsWith(label, "xn--"_L1))
                return false;
            if (i == host.size() && isAsciiDigit(label.front().unicode()))
                return false;
            labelStart = i + 1;
            continue;
        }
        const char16_t c = host.at(i).unicode();
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != u'-')
            return false;
    }
    return true;
}

} // namespace

LinkResolver::LinkResolver(const QUrl &base, Shortcut shortcut)
{
    m_webBase = base.isValid() && isWebScheme(base.scheme()) && !base.host().isEmpty();
    if (!m_webBase)
        return;
    m_base = base.adjusted(QUrl::RemoveFragment);
    normalizeWebAddress(m_base);
    m_scheme = m_base.scheme();
    m_origin = m_base.toString(
        QUrl::FullyEncoded | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    m_path = m_base.path(QUrl::FullyEncoded);
    if (m_base.hasQuery())
        m_query = u'?' + m_base.query(QUrl::FullyEncoded);
    // The shortcut joins strings; a base whose path QUrl would write differently once resolved
    // (an odd base, never a browser's) leaves everything to QUrl.
    // "%2e" in the base's path is a dot segment to QUrl.
    if (shortcut == Shortcut::Skip || !m_path.startsWith(u'/') || m_origin.endsWith(u'/')
        || m_path.contains(u"%2e"_s, Qt::CaseInsensitive))
        m_origin.clear();
}

std::optional<QString> LinkResolver::resolve(QStringView link) const
{
    QString resolved;
    if (!resolve(link, resolved))
        return std::nullopt;
    return resolved;
}

bool LinkResolver::resolve(QStringView link, QString &into) const
{
    // A link to the page itself names no other address.
    if (link.isEmpty() || link.front() == u'#')
        return false;
    // A link with a scheme of its own is never made from the base: javascript:, data:, mailto:
    // and the like are no web addresses.
    if (schemeLength(link.data(), link.size()) > 0)
        return false;
    if (!m_webBase)
        return false;
    // The shortcut lists every link it takes.
    if (resolveSimple(link, into))
        return true;
    if (std::optional<QString> resolved = resolveByUrl(link)) {
        into = std::move(*resolved);
        return true;
    }
    return false;
}

std::optional<QString> LinkResolver::resolveByUrl(QStringView link) const
{

    // The URL standard drops tabs and line breaks anywhere, and spaces and control characters at
    // either end; for web addresses it reads "\" as "/" in the path.
    QString cleaned;
    cleaned.reserve(link.size());
    for (const QChar c : link) {
        if (c != u'\t' && c != u'\n' && c != u'\r')
            cleaned += c;
    }
    qsizetype from = 0;
    qsizetype to = cleaned.size();
    while (from < to && cleaned.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && cleaned.at(to - 1).unicode() <= 0x20)
        --to;
    cleaned = cleaned.sliced(from, to - from);
    for (qsizetype i = 0; i < cleaned.size(); ++i) {
        if (cleaned.at(i) == u'?' || cleaned.at(i) == u'#')
            break;
        if (cleaned.at(i) == u'\\')
            cleaned[i] = u'/';
    }
    if (cleaned.isEmpty() || cleaned.front() == u'#')
        return std::nullopt;

    const QUrl relative(cleaned, QUrl::TolerantMode);
    if (!relative.isValid() || (!relative.scheme().isEmpty() && !isWebScheme(relative.scheme())))
        return std::nullopt;
    QUrl resolved = m_base.resolved(relative);
    if (!resolved.isValid() || !isWebScheme(resolved.scheme()) || resolved.host().isEmpty())
        return std::nullopt;
    normalizeWebAddress(resolved);
    QString text = resolved.toString(QUrl::FullyEncoded);
    // QUrl resolves into a host that it refuses once written out (a label of 64 characters and
    // more, say): that is no web address to list.
    const QUrl written(text, QUrl::StrictMode);
    if (!written.isValid() || written.host().isEmpty())
        return std::nullopt;
    return text;
}

bool LinkResolver::resolveSimple(QStringView link, QString &into) const
{
    // m_origin is left empty when the shortcut is not to be used.
    if (m_origin.isEmpty())
        return false;
    const qsizetype percent = link.indexOf(u'%');
    if (percent < 0)
        return resolvePlain(link, into);
    // Escapes are written as QUrl writes them: those of unreserved characters (letters, digits,
    // "-", ".", "_", "~") decoded, the others with capital hexadecimal digits. A "%" without two
    // hexadecimal digits makes QUrl escape every "%" of the link, and one in a host is the host's
    // business: both are QUrl's.
    if (link.startsWith(u"//")) {
        qsizetype hostEnd = 2;
        while (hostEnd < link.size() && link.at(hostEnd) != u'/' && link.at(hostEnd) != u'?'
            && link.at(hostEnd) != u'#')
            ++hostEnd;
        if (percent < hostEnd)
            return false;
    }
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    QString normalized(link.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(normalized.data());
    for (qsizetype i = 0; i < link.size(); ++i) {
        const char16_t c = link.at(i).unicode();
        if (c != u'%') {
            *out++ = c;
            continue;
        }
        const int high = i + 2 < link.size() ? hexValue(link.at(i + 1).unicode()) : -1;
        const int low = i + 2 < link.size() ? hexValue(link.at(i + 2).unicode()) : -1;
        if (high < 0 || low < 0)
            return false;
        const char16_t decoded = char16_t(high * 16 + low);
        if (isAsciiAlpha(decoded) || isAsciiDigit(decoded) || decoded == u'-' || decoded == u'.'
            || decoded == u'_' || decoded == u'~') {
            *out++ = decoded;
        } else {
            *out++ = u'%';
            *out++ = hex[high];
            *out++ = hex[low];
        }
        i += 2;
    }
    normalized.truncate(out - reinterpret_cast<char16_t *>(normalized.data()));
    return resolvePlain(normalized, into);
}

bool LinkResolver::resolvePlain(QStringView link, QString &into) const
{
    // A "//host/..." link keeps only the base's scheme.
    QStringView host;
    qsizetype pathBegin = 0;
    if (link.startsWith(u"//")) {
        pathBegin = 2;
        while (pathBegin < link.size() && link.at(pathBegin) != u'/' && link.at(pathBegin) != u'?'
            && link.at(pathBegin) != u'#')
            ++pathBegin;
        host = link.sliced(2, pathBegin - 2);
        if (!isPlainHost(host))
            return false;
    }
    qsizetype pathEnd = -1;
    qsizetype fragmentBegin = -1;
    qsizetype nonAscii = 0;
    bool sawSlash = false;
    for (qsizetype i = pathBegin; i < link.size(); ++i) {
        const char16_t c = link.at(i).unicode();
        if (c >= 0x80) {
            ++nonAscii;
            // Non-ASCII is percent-encoded as UTF-8; a lone surrogate is QUrl's call.
            if (QChar::isLowSurrogate(c))
                return false;
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 == link.size() || !QChar::isLowSurrogate(link.at(i + 1).unicode()))
                    return false;
                ++i;
            }
            continue;
        }
        if (c == u'#') {
            if (fragmentBegin >= 0)
                return false; // a second "#" is escaped by QUrl
            fragmentBegin = i;
        } else if (!isPlainUrlChar(c)) {
            return false;
        } else if (c == u':' && !sawSlash && pathEnd < 0 && host.isNull()) {
            return false; // a first segment like "1a:b", neither scheme nor path: QUrl's
        }
        sawSlash = sawSlash || c == u'/';
        if (pathEnd < 0 && (c == u'?' || c == u'#'))
            pathEnd = i;
    }
    if (pathEnd < 0)
        pathEnd = link.size();
    const QStringView path = link.sliced(pathBegin, pathEnd - pathBegin);
    const QStringView rest = link.sliced(pathEnd); // "?query#fragment", either part optional

    // Every ASCII character of the link writes at most one, a non-ASCII one at most 9 (its UTF-8
    // escapes); those of the base's path, already encoded, one each.
    // A buffer the caller keeps gets no new memory for a link of the usual length.
    into.resize(m_origin.size() + 3 + m_path.size() + link.size() + nonAscii * 8 + 1);
    char16_t *const begin = reinterpret_cast<char16_t *>(into.data());
    char16_t *out = begin;
    const auto write = [&out](QStringView text) {
        std::copy(text.utf16(), text.utf16() + text.size(), out);
        out += text.size();
    };
    if (!host.isNull()) {
        write(m_scheme);
        write(u"://");
        for (const QChar c : host)
            *out++ = AsciiCase::fold(c.unicode());
        if (path.isEmpty())
            *out++ = u'/';
        else
            out = writeWithoutDotSegments(out, path);
    } else {
        write(m_origin);
        if (path.isEmpty()) {
            // A link of a query (with or without a fragment): "" and a bare "#part" name the
            // page itself and never come here.
            out = writeWithoutDotSegments(out, m_path);
        } else if (path.front() == u'/') {
            out = writeWithoutDotSegments(out, path);
        } else {
            // The base's folder and the path, merged before the dots go.
            const QStringView folder = QStringView(m_path).first(m_path.lastIndexOf(u'/') + 1);
            QVarLengthArray<char16_t, 512> merged(folder.size() + path.size());
            std::copy(folder.utf16(), folder.utf16() + folder.size(), merged.data());
            std::copy(path.utf16(), path.utf16() + path.size(), merged.data() + folder.size());
            out = writeWithoutDotSegments(out, QStringView(merged.data(), merged.size()));
        }
    }
    out = writeEncoded(out, rest);
    into.truncate(out - begin);
    return true;
}

std::optional<QString> ResolveLink(QStringView link, const QUrl &base)
{
    if (IsListedLink(link))
        return link.toString();
    return LinkResolver(base).resolve(link);
}

std::optional<QString> ResolveLinkByUrl(QStringView link, const QUrl &base)
{
    if (IsListedLink(link))
        return link.toString();
    return LinkResolver(base, LinkResolver::Shortcut::Skip).resolve(link);
}

// --- Redirects -----------------------------------------------------------------------------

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

std::optional<QString> redirectTarget(QStringView link)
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

} // namespace

QString UnwrapRedirect(const QString &link)
{
    if (std::optional<QString> target = redirectTarget(link))
        return *target;
    return link;
}

// --- Duplicates ----------------------------------------------------------------------------

QString AddressKey(QStringView address)
{
    QString key = address.toString();
    foldKey(reinterpret_cast<char16_t *>(key.data()), key.size());
    return key;
}

QByteArray AddressKeyUtf8(QByteArrayView address)
{
    QByteArray key = address.toByteArray();
    foldKey(key.data(), key.size());
    return key;
}

size_t AddressKeyHash(QStringView address)
{
    return keyHash(address.utf16(), address.size());
}

size_t AddressKeyHash(QByteArrayView address)
{
    return keyHash(address.data(), address.size());
}

bool SameAddress(QStringView a, QStringView b)
{
    return sameKey(a.utf16(), a.size(), b.utf16(), b.size());
}

bool SameAddress(QByteArrayView a, QByteArrayView b)
{
    return sameKey(a.data(), a.size(), b.data(), b.size());
}

namespace
{

// The repeated ones of count addresses, at(i) giving the i-th, of which hashes holds the
// AddressKeyHash().
template <typename At>
QList<qsizetype> repeatedAddresses(size_t count, At at, const std::vector<size_t> &hashes)
{
    QList<qsizetype> repeated;
    if (count < 2)
        return repeated;

    // Groups of a few thousand addresses by the top bits of their hash, each group in the order of
    // the list, so that the first of equal addresses (which share a group) comes first in it.
    int groupBits = 0;
    while ((count >> groupBits) > 4096 && groupBits < 16)
        ++groupBits;
    const auto groupOf = [groupBits](size_t hash) {
        return groupBits == 0 ? size_t(0) : size_t(quint64(hash) >> (64 - groupBits));
    };
    std::vector<quint32> starts((size_t(1) << groupBits) + 1, 0);
    for (size_t i = 0; i < count; ++i)
        ++starts[groupOf(hashes[i]) + 1];
    for (size_t g = 1; g < starts.size(); ++g)
        starts[g] += starts[g - 1];
    std::vector<quint32> order(count);
    {
        std::vector<quint32> next(starts.begin(), starts.end() - 1);
        for (size_t i = 0; i < count; ++i)
            order[next[groupOf(hashes[i])]++] = quint32(i);
    }

    // Each group through a small open-addressing table of (index + 1, upper half of the hash).
    struct Slot {
        quint32 index = 0;
        quint32 tag = 0;
    };
    std::vector<Slot> table;
    std::vector<bool> isRepeat(count, false);
    for (size_t g = 0; g + 1 < starts.size(); ++g) {
        const size_t begin = starts[g];
        const size_t end = starts[g + 1];
        if (end - begin < 2)
            continue;
        size_t capacity = 16;
        while (capacity < (end - begin) * 2)
            capacity <<= 1;
        table.assign(capacity, Slot());
        const size_t mask = capacity - 1;
        for (size_t k = begin; k < end; ++k) {
            const quint32 i = order[k];
            const size_t hash = hashes[i];
            const quint32 tag = quint32(quint64(hash) >> 32);
            size_t slot = hash & mask;
            bool found = false;
            while (const quint32 taken = table[slot].index) {
                if (table[slot].tag == tag && SameAddress(at(taken - 1), at(i))) {
                    found = true;
                    break;
                }
                slot = (slot + 1) & mask;
            }
            if (found)
                isRepeat[i] = true;
            else
                table[slot] = { i + 1, tag };
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (isRepeat[i])
            repeated.append(qsizetype(i));
    }
    return repeated;
}

template <typename View> QList<qsizetype> repeatedViews(const std::vector<View> &addresses)
{
    std::vector<size_t> hashes(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i)
        hashes[i] = AddressKeyHash(addresses[i]);
    return repeatedAddresses(
        addresses.size(), [&addresses](size_t i) { return addresses[i]; }, hashes);
}

QList<qsizetype> repeatedOfList(const QStringList &list, const std::vector<size_t> &hashes)
{
    return repeatedAddresses(
        size_t(list.size()), [&list](size_t i) { return QStringView(list.at(qsizetype(i))); },
        hashes);
}

std::vector<size_t> hashesOf(const QStringList &list)
{
    std::vector<size_t> hashes;
    hashes.reserve(size_t(list.size()));
    for (const QString &address : list)
        hashes.push_back(AddressKeyHash(address));
    return hashes;
}

// Drops the entries at the (ascending) positions from the list, keeping the order of the rest.
void removePositions(QStringList &list, const QList<qsizetype> &positions)
{
    if (positions.isEmpty())
        return;
    qsizetype next = 0;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (next < positions.size() && positions.at(next) == i)
            ++next;
        else if (kept++ != i)
            list[kept - 1] = std::move(list[i]);
    }
    list.resize(kept);
}

} // namespace

QList<qsizetype> RepeatedAddresses(const std::vector<QStringView> &addresses)
{
    return repeatedViews(addresses);
}

QList<qsizetype> RepeatedAddresses(const std::vector<QByteArrayView> &addresses)
{
    return repeatedViews(addresses);
}

QList<qsizetype> DuplicateIndexes(const QStringList &addresses)
{
    return repeatedOfList(addresses, hashesOf(addresses));
}

QStringList SkipDuplicates(const QStringList &addresses)
{
    QStringList kept = addresses;
    removePositions(kept, DuplicateIndexes(addresses));
    return kept;
}

QStringList NewAddresses(const QStringList &existing, const QStringList &batch)
{
    std::vector<QStringView> views;
    views.reserve(size_t(existing.size() + batch.size()));
    for (const QString &address : existing)
        views.emplace_back(address);
    for (const QString &address : batch)
        views.emplace_back(address);
    const QList<qsizetype> repeated = RepeatedAddresses(views);
    QStringList added;
    qsizetype next
        = std::lower_bound(repeated.cbegin(), repeated.cend(), existing.size()) - repeated.cbegin();
    for (qsizetype i = 0; i < batch.size(); ++i) {
        if (next < repeated.size() && repeated.at(next) == existing.size() + i)
            ++next;
        else
            added.append(batch.at(i));
    }
    return added;
}

// --- All together --------------------------------------------------------------------------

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
        std::optional<QString> target = redirectTarget(resolved ? QStringView(into) : link);
        // An engine's relative redirect is one whatever page it was saved from.
        if (!target && resolved)
            target = redirectTarget(link);
        if (target) {
            into = std::move(*target);
            return true;
        }
    }
    return resolved;
}

SeenAddresses::SeenAddresses(qsizetype expected)
{
    size_t capacity = 16;
    while (capacity * 3 < size_t(std::max<qsizetype>(expected, 0)) * 4)
        capacity <<= 1;
    m_slots.assign(capacity, Slot());
    m_mask = capacity - 1;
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
        removePositions(links, repeatedOfList(links, hashes));
    return links;
}
