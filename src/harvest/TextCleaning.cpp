#include "TextCleaning.h"

#include "Windows1252.h"

#include <algorithm>
#include <iterator>
#include <string_view>

using namespace Qt::StringLiterals;

namespace
{

bool isLineControl(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\t';
}

} // namespace

QString RemoveChar(const QString &Buf, const QString &Char)
{
    const qsizetype m = Char.size();
    if (m == 0 || Buf.size() < m || !Buf.contains(Char, Qt::CaseInsensitive))
        return Buf;
    // One pass: the text is copied character by character, and what has been kept so far never
    // holds an occurrence, so an appended character can complete one only at the end. Deleting
    // that occurrence's first character (at p) can make new ones only where they reach across
    // the gap, starting at p - m + 1 or later: the characters from there on are fed again. This
    // deletes exactly what deleting the first occurrence and searching again from the start
    // would, in time proportional to the text (times m squared, for a needle's few characters).
    const QStringView needle = Char;
    QString kept;
    kept.reserve(Buf.size());
    QString again; // characters to feed again, the next one last
    qsizetype next = 0;
    for (;;) {
        QChar c;
        if (!again.isEmpty()) {
            c = again.back();
            again.chop(1);
        } else if (next < Buf.size()) {
            c = Buf.at(next++);
        } else {
            break;
        }
        kept.append(c);
        const qsizetype p = kept.size() - m;
        if (p < 0 || QStringView(kept).sliced(p).compare(needle, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype from = std::max<qsizetype>(0, p - m + 1);
        for (qsizetype k = kept.size() - 1; k > p; --k)
            again.append(kept.at(k));
        for (qsizetype k = p - 1; k >= from; --k)
            again.append(kept.at(k));
        kept.truncate(from);
    }
    return kept;
}

// Whether TrimNull would change the text at all; most link texts come through untouched.
static bool needsTrimming(QStringView what)
{
    if (what.isEmpty())
        return false;
    if (what.front() == u' ' || what.back() == u' ')
        return true;
    for (const QChar c : what) {
        const char16_t u = c.unicode();
        if (u < 0x20 && (u == 0 || u == u'\t' || u == u'\n' || u == u'\r'))
            return true;
    }
    return false;
}

QString TrimNull(const QString &What)
{
    if (!needsTrimming(What))
        return What;
    QString r = What;

    qsizetype first = 0;
    qsizetype last = r.size();
    while (first < last && r.at(first) == u' ')
        ++first;
    while (last > first && r.at(last - 1) == u' ')
        --last;
    if (first > 0 || last < r.size())
        r = r.sliced(first, last - first);

    if (r.contains(QChar(u'\0')))
        r = RemoveChar(r, QString(QChar(u'\0')));
    if (r.contains(u'\t'))
        r = RemoveChar(r, u"\t"_s);
    if (r.contains(u"\r\n"_s))
        r = RemoveChar(r, u"\r\n"_s);

    last = r.size();
    while (last > 0 && isLineControl(r.at(last - 1)))
        --last;
    first = 0;
    while (first < last && isLineControl(r.at(first)))
        ++first;
    if (first > 0 || last < r.size())
        r = r.sliced(first, last - first);
    return r;
}

QString StripQuotes(const QString &StringWithQuotes)
{
    QStringView v = StringWithQuotes;
    if (v.isEmpty())
        return {};
    if (v.front() == u'"')
        v = v.sliced(1);
    if (!v.isEmpty() && v.back() == u'"')
        v.chop(1);
    if (v.size() == StringWithQuotes.size())
        return StringWithQuotes;
    return v.toString();
}

namespace
{

struct NamedReference {
    std::string_view name;
    const char16_t *text;
};

constexpr NamedReference namedReferences[] = {
#include "NamedCharacterReferences.inc"
};

// The longest name of the table, "CounterClockwiseContourIntegral", has 31 characters.
constexpr qsizetype LongestReferenceName = 31;

// The text that the reference name stands for, or nothing.
const char16_t *namedReference(QStringView name)
{
    if (name.isEmpty() || name.size() > LongestReferenceName)
        return nullptr;
    char ascii[LongestReferenceName];
    for (qsizetype k = 0; k < name.size(); ++k) {
        const char16_t u = name.at(k).unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return nullptr;
        ascii[k] = char(u);
    }
    const std::string_view key(ascii, size_t(name.size()));
    const auto found = std::lower_bound(std::begin(namedReferences), std::end(namedReferences), key,
        [](const NamedReference &ref, std::string_view k) { return ref.name < k; });
    if (found == std::end(namedReferences) || found->name != key)
        return nullptr;
    return found->text;
}

// The character that a numeric reference stands for, as HTML reads it: the C1 controls that
// Windows-1252 uses for printable characters become those characters, and what can be no
// character becomes U+FFFD.
char32_t numericReference(char32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0xFFFD;
    if (code >= 0x80 && code <= 0x9F)
        return Windows1252High[code - 0x80];
    return code;
}

bool isDigitOf(QChar d, bool hex)
{
    const char16_t u = d.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    return hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'));
}

} // namespace

QString DecodeCharacterReferences(const QString &value)
{
    if (!value.contains(u'&'))
        return value;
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
        // A reference ends with the first ";" after its "&"; no name of the table is longer than
        // LongestReferenceName, and digits beyond that many can only overflow.
        const qsizetype window = std::min<qsizetype>(LongestReferenceName + 1, n - i - 1);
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
            const bool allDigits = !digits.isEmpty()
                && std::all_of(
                    digits.begin(), digits.end(), [hex](QChar d) { return isDigitOf(d, hex); });
            if (allDigits) {
                // Digits past what any character needs only make the number larger.
                char32_t code = 0;
                for (const QChar d : digits) {
                    const char16_t u = d.unicode();
                    const char32_t digit = u <= u'9' ? u - u'0' : (u | 0x20) - u'a' + 10;
                    code = code * (hex ? 16 : 10) + digit;
                    if (code > 0x10FFFF) {
                        code = 0x110000;
                        break;
                    }
                }
                const char32_t ch = numericReference(code);
                out.append(QString::fromUcs4(&ch, 1));
                decoded = true;
            }
        } else if (const char16_t *named = namedReference(body)) {
            out.append(QStringView(named));
            decoded = true;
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
