#pragma once

#include "AsciiCase.h"

#include <QLatin1StringView>
#include <QStringView>

// Small facts about the characters of an address that the address keys, the resolver and the
// redirect links share. Internal to the harvest library.
namespace AddressText
{

constexpr bool isAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

constexpr bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline int hexValue(char16_t c)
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

// The longest label and the longest name that DNS (and so QUrl's host check) takes.
constexpr qsizetype LongestHostLabel = 63;
constexpr qsizetype LongestHostName = 253;

// A host that QUrl writes as it stands, but in lower case: ASCII letters, digits, "-" and "." in
// labels that are not empty nor longer than DNS allows, no punycode label for it to check, and a
// last label that does not begin with a digit (which would make it an IPv4 address to QUrl).
inline bool isPlainHost(QStringView host)
{
    if (host.isEmpty() || host.size() > LongestHostName || host.front() == u'.'
        || host.back() == u'.')
        return false;
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host.at(i) == u'.') {
            const QStringView label = host.sliced(labelStart, i - labelStart);
            if (label.isEmpty() || label.size() > LongestHostLabel || label.front() == u'-'
                || label.back() == u'-' || AsciiCase::startsWith(label, QLatin1StringView("xn--")))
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

} // namespace AddressText
