#include "TagScanner.h"

#include "AsciiCase.h"
#include "TextCleaning.h"
#include "Utf8Text.h"

#include <string_view>

using namespace Qt::StringLiterals;

// The scan works on the page as it is held: UTF-16 for a page from the browser, UTF-8 bytes for
// a page read by the command line. Everything the scan looks for (tag syntax, markers, keys) is
// matched with ASCII case folding, so both forms find the same tags and store the same texts.

namespace
{

template <typename Char> using Text = std::basic_string_view<Char>;

using AsciiCase::equal;
using AsciiCase::find;
using AsciiCase::findChar;
using AsciiCase::findLast;
using AsciiCase::fold;

template <typename Char> constexpr bool isHtmlSpace(Char c)
{
    return c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\r')
        || c == Char('\f');
}

// A byte order mark that starts a value is kept, as the UTF-16 scan keeps it.
QString toQString(Text<char> t)
{
    return fromUtf8KeepingMark(QByteArrayView(t.data(), qsizetype(t.size())));
}

QString toQString(Text<char16_t> t)
{
    return QString(reinterpret_cast<const QChar *>(t.data()), qsizetype(t.size()));
}

template <typename Char> struct ScanArgs {
    Text<Char> page;
    Text<Char> begin;
    Text<Char> end;
    Text<Char> keyName; // the key less its "="
    bool upFromEnd;
    bool ignoreNone;
    const QString &ignore;
};

// Where the character that starts t ends: a "<" is one unit, but the first tag text of a scan
// starts at the begin marker, whose first character may take several units.
qsizetype firstCharacterEnd(Text<char> t)
{
    qsizetype i = 1;
    while (i < qsizetype(t.size()) && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

qsizetype firstCharacterEnd(Text<char16_t> t)
{
    return t.size() > 1 && QChar::isHighSurrogate(t[0]) && QChar::isLowSurrogate(t[1]) ? 2 : 1;
}

// Whether the tag text t (from its first character to its ">") is an anchor. The name starts at
// the second character and ends at white space, "/" or ">"; NUL characters in it do not count.
// Returns the position after the name, or -1 for any other tag.
template <typename Char> qsizetype anchorNameEnd(Text<Char> t)
{
    qsizetype i = firstCharacterEnd(t);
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
        isA = fold(AsciiCase::unit(c)) == u'a';
    }
    return isA ? i : -1;
}

// The value of the attribute named keyName in the tag text t, read by HTML's rules, starting
// after the tag name. Returns false when the tag has no such attribute.
template <typename Char>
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
            && equal(t.data() + nameStart, keyName.data(), nameLength)) {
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
    v = TrimNull(DecodeCharacterReferences(v));
    // An address holds no line break: the URL standard drops every LF and CR when it parses one,
    // and a list entry with one would be saved as two.
    if (v.contains(u'\n') || v.contains(u'\r'))
        v.removeIf([](QChar c) { return c == u'\n' || c == u'\r'; });
    v = StripQuotes(v);
    if (AsciiCase::startsWith(v, "mailto:"_L1))
        return;
    if (!ignoreNone && v.contains(ignore, Qt::CaseInsensitive))
        return;
    if (v.endsWith(u'/'))
        v.chop(1);
    foundLinks.append(std::move(v));
}

template <typename Char>
qsizetype scan(const ScanArgs<Char> &a, QStringList &foundLinks, const ScanYield &yield)
{
    // A fresh list rather than clear(): the last scan's storage, full of freed link texts, would
    // scatter the new ones through the heap.
    foundLinks = QStringList();
    const Text<Char> page = a.page;

    qsizetype s = a.upFromEnd ? findLast(page, a.begin) : find(page, 0, a.begin);
    if (s < 0 || a.begin.empty())
        return ScanMarkersMissing;
    // The end marker occurs after the begin marker's first character exactly when its last
    // occurrence does; searching from the end reads only the page's tail, where it usually is.
    if (findLast(page, a.end) <= s)
        return ScanMarkersMissing;

    for (;;) {
        if (yield && !yield()) {
            foundLinks.clear();
            return ScanAbandoned;
        }
        qsizetype g = findChar(page, s + 1, u'>');
        if (g >= 0) {
            const Text<Char> tag = page.substr(s, g - s + 1);
            if (tag.size() == a.end.size() && equal(tag.data(), a.end.data(), tag.size()))
                break;
            const qsizetype nameEnd = anchorNameEnd(tag);
            Text<Char> value;
            if (nameEnd > 0 && attributeValue(tag, nameEnd, a.keyName, value))
                storeLink(toQString(value), a.ignore, a.ignoreNone, foundLinks);
        } else {
            // No ">" follows: no tag after this point can be complete either.
            break;
        }
        s = findChar(page, g, u'<');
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

} // namespace

namespace
{

template <typename Char, typename Markers>
qsizetype scanPage(std::basic_string_view<Char> page, const Markers &markers, int UpOrDown,
    const QString &Ignore, QStringList &FoundLinks, const ScanYield &yield)
{
    const ScanArgs<Char> args {
        page,
        AsciiCase::view(markers.begin),
        AsciiCase::view(markers.end),
        AsciiCase::view(markers.keyName),
        UpOrDown != 0,
        isNone(Ignore),
        Ignore,
    };
    return scan(args, FoundLinks, yield);
}

// The markers and the key in the page's own form.
template <typename String> struct Markers {
    String begin;
    String end;
    String keyName;
};

} // namespace

qsizetype GetLinks(PageText PageHtml, const QString &strBegin, const QString &strEnd, int UpOrDown,
    const QString &Ignore, const QString &href, QStringList &FoundLinks, const ScanYield &yield)
{
    const QString keyName = keyNameOf(href);
    if (PageHtml.isUtf8()) {
        const Markers<QByteArray> markers { strBegin.toUtf8(), strEnd.toUtf8(), keyName.toUtf8() };
        return scanPage(
            AsciiCase::view(PageHtml.utf8()), markers, UpOrDown, Ignore, FoundLinks, yield);
    }
    const Markers<QStringView> markers { strBegin, strEnd, keyName };
    return scanPage(
        AsciiCase::view(PageHtml.utf16()), markers, UpOrDown, Ignore, FoundLinks, yield);
}
