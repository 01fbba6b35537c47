#include "TextCleaning.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isLineControl(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\t';
}

} // namespace

QString RemoveChar(const QString &Buf, const QString &Char)
{
    QString r = Buf;
    if (Char.isEmpty())
        return r;
    // After deleting at p, no occurrence starts before p, and a new one can start at most
    // Char.size() - 1 characters earlier; searching from there finds the same first occurrence
    // as a search from the start would.
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = r.indexOf(Char, from, Qt::CaseInsensitive);
        if (p < 0)
            return r;
        r.remove(p, 1);
        from = std::max<qsizetype>(0, p - (Char.size() - 1));
    }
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

QString DecodeCharacterReferences(const QString &value)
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
