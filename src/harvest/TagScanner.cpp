#include "TagScanner.h"

#include "TextCleaning.h"

#include <cstring>
#include <string_view>

using namespace Qt::StringLiterals;

// The scan works on the page as it is held: UTF-16 for a page from the browser, UTF-8 bytes for
// a page read by the command line. Everything the scan looks for (tag syntax, markers, keys) is
// matched with ASCII case folding, so both forms find the same tags and store the same texts.

namespace {

template<typename Char>
using Text = std::basic_string_view<Char>;

template<typename Char>
constexpr Char foldAscii(Char c)
{
    return (c >= Char('A') && c <= Char('Z')) ? Char(c + ('a' - 'A')) : c;
}

template<typename Char>
bool equalsCi(const Char *a, const Char *b, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i] && foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

// Position of the first c at or after from, or -1. Both use the library's vectorised search.
qsizetype findChar(Text<char> text, qsizetype from, char c)
{
    if (from >= qsizetype(text.size()))
        return -1;
    const void *hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<const char *>(hit) - text.data() : -1;
}

qsizetype findChar(Text<char16_t> text, qsizetype from, char16_t c)
{
    if (from >= qsizetype(text.size()))
        return -1;
    // The vectorised search itself: QStringView::indexOf costs a wrapper call per tag.
    const QStringView rest(text.data() + from, qsizetype(text.size()) - from);
    const char16_t *hit = QtPrivate::qustrchr(rest, c);
    return hit == rest.utf16() + rest.size() ? -1 : hit - text.data();
}

// First occurrence of needle at or after from, ignoring ASCII case; -1 when there is none.
template<typename Char>
qsizetype findCi(Text<Char> text, qsizetype from, Text<Char> needle)
{
    const qsizetype n = text.size();
    const qsizetype m = needle.size();
    if (from > n || m > n - from)
        return -1;
    if (m == 0)
        return from;
    const Char lower = foldAscii(needle[0]);
    const Char upper = (lower >= Char('a') && lower <= Char('z')) ? Char(lower - ('a' - 'A')) : lower;
    const qsizetype lastStart = n - m;
    // Candidates are the next occurrences of the first character in either case; each search
    // only moves forward, so the page is read once.
    qsizetype nextLower = findChar(text, from, lower);
    qsizetype nextUpper = upper == lower ? -1 : findChar(text, from, upper);
    for (;;) {
        qsizetype p;
        if (nextLower < 0)
            p = nextUpper;
        else if (nextUpper < 0)
            p = nextLower;
        else
            p = std::min(nextLower, nextUpper);
        if (p < 0 || p > lastStart)
            return -1;
        if (equalsCi(text.data() + p + 1, needle.data() + 1, m - 1))
            return p;
        if (p == nextLower)
            nextLower = findChar(text, p + 1, lower);
        else
            nextUpper = findChar(text, p + 1, upper);
    }
}

// Last occurrence of needle, ignoring ASCII case; -1 when there is none.
template<typename Char>
qsizetype lastCi(Text<Char> text, Text<Char> needle)
{
    const qsizetype m = needle.size();
    for (qsizetype p = qsizetype(text.size()) - m; p >= 0; --p) {
        if (equalsCi(text.data() + p, needle.data(), m))
            return p;
    }
    return -1;
}

template<typename Char>
constexpr bool isHtmlSpace(Char c)
{
    return c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\r') || c == Char('\f');
}

QString toQString(Text<char> t)
{
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

QString toQString(Text<char16_t> t)
{
    return QString(reinterpret_cast<const QChar *>(t.data()), qsizetype(t.size()));
}

// Decodes the character references that attribute values use.
QString decodeReferences(const QString &value)
{
    if (!value.contains(u'&'))
        return value;
    static const struct {
        QStringView name;
        char16_t ch;
    } named[] = {
        { u"amp", u'&' }, { u"lt", u'<' },    { u"gt", u'>' },    { u"quot", u'"' },
        { u"apos", u'\'' }, { u"nbsp", 0xA0 }, { u"AMP", u'&' },  { u"LT", u'<' },
        { u"GT", u'>' },  { u"QUOT", u'"' },
    };
    QString out;
    out.reserve(value.size());
    const QStringView text = value;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out.append(text.sliced(i));
            break;
        }
        out.append(text.sliced(i, amp - i));
        i = amp;
        // The longest reference we decode, "&#x10FFFF;", has ten characters.
        const qsizetype window = std::min<qsizetype>(10, n - i - 1);
        const qsizetype semiAt = text.sliced(i + 1, window).indexOf(u';');
        if (semiAt < 0) {
            out.append(u'&');
            ++i;
            continue;
        }
        const qsizetype semi = i + 1 + semiAt;
        const QStringView body = text.sliced(i + 1, semi - i - 1);
        bool decoded = false;
        if (body.size() >= 2 && body.front() == u'#') {
            const bool hex = body.at(1) == u'x' || body.at(1) == u'X';
            const QStringView digits = body.sliced(hex ? 2 : 1);
            bool ok = false;
            const uint code = digits.isEmpty() ? 0 : digits.toUInt(&ok, hex ? 16 : 10);
            const bool allDigits = ok && std::all_of(digits.begin(), digits.end(), [hex](QChar d) {
                return d.isDigit() || (hex && QStringView(u"abcdefABCDEF").contains(d));
            });
            if (allDigits) {
                const bool valid = code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
                const char32_t ch = valid ? char32_t(code) : char32_t(0xFFFD);
                out.append(QString::fromUcs4(&ch, 1));
                decoded = true;
            }
        } else {
            for (const auto &ref : named) {
                if (body == ref.name) {
                    out.append(QChar(ref.ch));
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded) {
            i = semi + 1;
        } else {
            out.append(u'&');
            ++i;
        }
    }
    return out;
}

template<typename Char>
struct ScanArgs {
    Text<Char> page;
    Text<Char> begin;
    Text<Char> end;
    Text<Char> keyName; // the key less its "="
    bool upFromEnd;
    bool ignoreNone;
    const QString &ignore;
};

// Whether the tag text t (from its first character to its ">") is an anchor. The name starts at
// the second character and ends at white space, "/" or ">"; NUL characters in it do not count.
// Returns the position after the name, or -1 for any other tag.
template<typename Char>
qsizetype anchorNameEnd(Text<Char> t)
{
    qsizetype i = 1;
    int letters = 0;
    bool isA = false;
    for (; i < qsizetype(t.size()); ++i) {
        const Char c = t[i];
        if (isHtmlSpace(c) || c == Char('/') || c == Char('>'))
            break;
        if (c == Char(0))
            continue;
        if (++letters > 1)
            return -1;
        isA = foldAscii(c) == Char('a');
    }
    return isA ? i : -1;
}

// The value of the attribute named keyName in the tag text t, read by HTML's rules, starting
// after the tag name. Returns false when the tag has no such attribute.
template<typename Char>
bool attributeValue(Text<Char> t, qsizetype i, Text<Char> keyName, Text<Char> &value)
{
    // The tag text ends with its ">", which belongs to no attribute.
    const qsizetype end = qsizetype(t.size()) - 1;
    while (i < end) {
        while (i < end && (isHtmlSpace(t[i]) || t[i] == Char('/')))
            ++i;
        if (i >= end)
            break;
        const qsizetype nameStart = i;
        if (t[i] == Char('='))
            ++i; // a name may start with "=" but not end there
        while (i < end && !isHtmlSpace(t[i]) && t[i] != Char('/') && t[i] != Char('='))
            ++i;
        const qsizetype nameLength = i - nameStart;
        while (i < end && isHtmlSpace(t[i]))
            ++i;
        qsizetype valueStart = i;
        qsizetype valueEnd = i;
        if (i < end && t[i] == Char('=')) {
            ++i;
            while (i < end && isHtmlSpace(t[i]))
                ++i;
            if (i < end && (t[i] == Char('"') || t[i] == Char('\''))) {
                const Char quote = t[i];
                valueStart = ++i;
                while (i < end && t[i] != quote)
                    ++i;
                valueEnd = i;
                if (i < end)
                    ++i;
            } else {
                valueStart = i;
                while (i < end && !isHtmlSpace(t[i]))
                    ++i;
                valueEnd = i;
            }
        }
        // Only the first attribute of a name counts, as in a browser.
        if (nameLength == qsizetype(keyName.size())
            && equalsCi(t.data() + nameStart, keyName.data(), nameLength)) {
            value = t.substr(valueStart, valueEnd - valueStart);
            return true;
        }
    }
    return false;
}

// Cleans one attribute value and stores it, unless it is a "mailto:" address or holds the
// text to ignore.
void storeLink(QString v, const QString &ignore, bool ignoreNone, QStringList &foundLinks)
{
    v = StripQuotes(TrimNull(decodeReferences(v)));
    if (startsWithAsciiCi(v, "mailto:"_L1))
        return;
    if (!ignoreNone && v.contains(ignore, Qt::CaseInsensitive))
        return;
    if (v.endsWith(u'/'))
        v.chop(1);
    foundLinks.append(std::move(v));
}

template<typename Char>
qsizetype scan(const ScanArgs<Char> &a, QStringList &foundLinks, const ScanYield &yield)
{
    // A fresh list rather than clear(): the last scan's storage, full of freed link texts, would
    // scatter the new ones through the heap.
    foundLinks = QStringList();
    const Text<Char> page = a.page;

    qsizetype s = a.upFromEnd ? lastCi(page, a.begin) : findCi(page, 0, a.begin);
    if (s < 0 || a.begin.empty())
        return ScanMarkersMissing;
    // The end marker occurs after the begin marker's first character exactly when its last
    // occurrence does; searching from the end reads only the page's tail, where it usually is.
    if (lastCi(page, a.end) <= s)
        return ScanMarkersMissing;

    for (;;) {
        if (yield && !yield()) {
            foundLinks.clear();
            return ScanAbandoned;
        }
        qsizetype g = findChar(page, s + 1, Char('>'));
        if (g >= 0) {
            const Text<Char> tag = page.substr(s, g - s + 1);
            if (tag.size() == a.end.size() && equalsCi(tag.data(), a.end.data(), tag.size()))
                break;
            const qsizetype nameEnd = anchorNameEnd(tag);
            Text<Char> value;
            if (nameEnd > 0 && attributeValue(tag, nameEnd, a.keyName, value))
                storeLink(toQString(value), a.ignore, a.ignoreNone, foundLinks);
        } else {
            // No complete tag starts here; what follows is searched for the next "<".
            g = s + 1;
        }
        s = findChar(page, g, Char('<'));
        if (s < 0)
            break;
    }
    return foundLinks.size();
}

QString keyNameOf(const QString &href)
{
    return href.endsWith(u'=') ? href.chopped(1) : href;
}

bool isNone(const QString &Ignore)
{
    return Ignore.compare(u"None"_s, Qt::CaseInsensitive) == 0;
}

Text<char16_t> view16(const QString &s)
{
    return { reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()) };
}

Text<char> view8(const QByteArray &s)
{
    return { s.constData(), size_t(s.size()) };
}

} // namespace

qsizetype GetLinks(QStringView PageHtml, const QString &strBegin, const QString &strEnd,
                   int UpOrDown, const QString &Ignore, const QString &href,
                   QStringList &FoundLinks, const ScanYield &yield)
{
    const QString keyName = keyNameOf(href);
    const ScanArgs<char16_t> args {
        { reinterpret_cast<const char16_t *>(PageHtml.utf16()), size_t(PageHtml.size()) },
        view16(strBegin),
        view16(strEnd),
        view16(keyName),
        UpOrDown != 0,
        isNone(Ignore),
        Ignore,
    };
    return scan(args, FoundLinks, yield);
}

qsizetype GetLinksUtf8(QByteArrayView PageUtf8, const QString &strBegin, const QString &strEnd,
                       int UpOrDown, const QString &Ignore, const QString &href,
                       QStringList &FoundLinks, const ScanYield &yield)
{
    const QByteArray begin = strBegin.toUtf8();
    const QByteArray end = strEnd.toUtf8();
    const QByteArray keyName = keyNameOf(href).toUtf8();
    const ScanArgs<char> args {
        { PageUtf8.data(), size_t(PageUtf8.size()) },
        view8(begin),
        view8(end),
        view8(keyName),
        UpOrDown != 0,
        isNone(Ignore),
        Ignore,
    };
    return scan(args, FoundLinks, yield);
}
