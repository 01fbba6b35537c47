#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Matching that ignores the case of ASCII letters only. Every marker, key and prefix of the
// harvest is matched this way, so a page held as UTF-16 text and the same page held as UTF-8
// bytes give the same results, and the variant chosen for a page agrees with the scan of it.
namespace AsciiCase
{

constexpr char16_t unit(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

constexpr char16_t unit(char16_t c)
{
    return c;
}

constexpr char16_t unit(QChar c)
{
    return c.unicode();
}

constexpr char16_t fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether the n characters at a and b are the same but for the case of ASCII letters.
template <typename A, typename B> bool equal(const A *a, const B *b, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (fold(unit(a[i])) != fold(unit(b[i])))
            return false;
    }
    return true;
}

// Position of the first c at or after from, or -1; the library's vectorised search.
inline qsizetype findChar(std::string_view text, qsizetype from, char16_t c)
{
    if (from >= qsizetype(text.size()) || c > 0xff)
        return -1;
    const void *hit = std::memchr(text.data() + from, int(c), text.size() - from);
    return hit ? static_cast<const char *>(hit) - text.data() : -1;
}

inline qsizetype findChar(std::u16string_view text, qsizetype from, char16_t c)
{
    if (from >= qsizetype(text.size()))
        return -1;
    const char16_t *const begin = text.data();
    const char16_t *const end = begin + text.size();
    const char16_t *p = begin + from;
#ifdef __SSE2__
    // Eight characters at a time: the text between two tags is usually tens of characters long.
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; end - p >= 8; p += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, wanted));
        if (mask)
            return p - begin + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; p != end; ++p) {
        if (*p == c)
            return p - begin;
    }
    return -1;
}

// Knuth-Morris-Pratt over the folded units, for long needles: it reads each unit of the text
// once whatever the needle, where comparing at every candidate costs the text's length times the
// needle's. at(k) gives the text's unit k of the n to search, needleAt(k) the needle's.
template <typename TextAt, typename NeedleAt>
qsizetype findByPrefixTable(qsizetype n, TextAt at, qsizetype m, NeedleAt needleAt)
{
    std::vector<qsizetype> border(size_t(m), 0);
    for (qsizetype k = 1, b = 0; k < m; ++k) {
        while (b > 0 && needleAt(k) != needleAt(b))
            b = border[size_t(b - 1)];
        if (needleAt(k) == needleAt(b))
            ++b;
        border[size_t(k)] = b;
    }
    for (qsizetype k = 0, matched = 0; k < n; ++k) {
        const char16_t c = at(k);
        while (matched > 0 && c != needleAt(matched))
            matched = border[size_t(matched - 1)];
        if (c == needleAt(matched) && ++matched == m)
            return k - m + 1;
    }
    return -1;
}

// Needles longer than this are searched for with the prefix table. The program's own markers
// are all shorter; a marker given on the command line may be of any length.
inline constexpr qsizetype LongNeedle = 64;

// Position of the first needle at or after from, or -1. The needle's first character is looked
// for in either case, and each of those searches only moves forward, so the text is read once.
template <typename Char, typename NeedleChar>
qsizetype find(
    std::basic_string_view<Char> text, qsizetype from, std::basic_string_view<NeedleChar> needle)
{
    const qsizetype n = qsizetype(text.size());
    const qsizetype m = qsizetype(needle.size());
    if (from > n || m > n - from)
        return -1;
    if (m == 0)
        return from;
    if (m > LongNeedle) {
        const qsizetype p = findByPrefixTable(
            n - from, [&](qsizetype k) { return fold(unit(text[size_t(from + k)])); }, m,
            [&](qsizetype k) { return fold(unit(needle[size_t(k)])); });
        return p < 0 ? -1 : from + p;
    }
    const char16_t lower = fold(unit(needle[0]));
    const char16_t upper
        = (lower >= u'a' && lower <= u'z') ? char16_t(lower - (u'a' - u'A')) : lower;
    const qsizetype lastStart = n - m;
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
        if (equal(text.data() + p + 1, needle.data() + 1, m - 1))
            return p;
        if (p == nextLower)
            nextLower = findChar(text, p + 1, lower);
        else
            nextUpper = findChar(text, p + 1, upper);
    }
}

// Position of the last needle, or -1.
template <typename Char, typename NeedleChar>
qsizetype findLast(std::basic_string_view<Char> text, std::basic_string_view<NeedleChar> needle)
{
    const qsizetype n = qsizetype(text.size());
    const qsizetype m = qsizetype(needle.size());
    if (m > LongNeedle && m <= n) {
        // The same search over both read backwards.
        const qsizetype p = findByPrefixTable(
            n, [&](qsizetype k) { return fold(unit(text[size_t(n - 1 - k)])); }, m,
            [&](qsizetype k) { return fold(unit(needle[size_t(m - 1 - k)])); });
        return p < 0 ? -1 : n - p - m;
    }
    for (qsizetype p = n - m; p >= 0; --p) {
        if (equal(text.data() + p, needle.data(), m))
            return p;
    }
    return -1;
}

// Whether text starts with prefix.
inline bool startsWith(QStringView text, QLatin1StringView prefix)
{
    return text.size() >= prefix.size() && equal(text.utf16(), prefix.data(), prefix.size());
}

inline std::u16string_view view(QStringView s)
{
    return { reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()) };
}

inline std::string_view view(QByteArrayView s)
{
    return { s.data(), size_t(s.size()) };
}

} // namespace AsciiCase
