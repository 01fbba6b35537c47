#pragma once

#include <QString>

// The cleaning steps that every stored link text goes through.

// Trims spaces at both ends, removes NUL and TAB characters and the CR of every line break, then
// strips LF, CR and TAB characters from both ends (spaces that this brings to an end stay).
QString TrimNull(const QString &What);

// Deletes the first character of each occurrence of Char, searching again from the start after
// every deletion, so that a deletion can make a new occurrence (CR CR LF with Char CR LF gives LF).
QString RemoveChar(const QString &Buf, const QString &Char);

// Removes one double quote at the start and, independently, one at the end.
QString StripQuotes(const QString &StringWithQuotes);

// Whether text starts with prefix, ignoring the case of ASCII letters (as the scanner matches).
inline bool startsWithAsciiCi(QStringView text, QLatin1StringView prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        char16_t p = prefix[i].unicode();
        if (p >= u'A' && p <= u'Z')
            p += u'a' - u'A';
        if (c != p)
            return false;
    }
    return true;
}
