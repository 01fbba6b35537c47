#include "LinkResolver.h"

#include "AddressText.h"
#include "HarvestProfiles.h"

#include <QVarLengthArray>

#include <algorithm>

using namespace AddressText;
using namespace Qt::StringLiterals;

namespace
{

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
