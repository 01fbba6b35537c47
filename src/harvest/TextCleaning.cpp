#include "TextCleaning.h"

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
