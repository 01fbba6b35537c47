#include "ListSearch.h"

#include "AsciiCase.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// How the search avoids putting every entry in lower case. Lower case maps each character on its
// own, never to nothing, and keeps ASCII in ASCII. So:
//
// - A search text whose lower case is ASCII can only be held by an entry where its letters stand
//   side by side in either case, or where one of the few characters beyond ASCII stands whose lower
//   case holds one of its letters (asciiLoweringCharacters(): U+212A KELVIN SIGN lowers to "k").
// - Any other search text can only be held by an entry with a character beyond ASCII, as only
//   such a character lowers to one.
//
// The packed list is scanned for those places in its bytes: in UTF-8 an ASCII byte is always the
// ASCII character, and even a malformed sequence decodes to replacement characters around the
// ASCII bytes that follow it, never swallowing one. An entry found so is then checked by the
// definition itself, on its own text: a place is only a reason to look.
//
// Every step is linear in the list: the scans only move forward, an entry is checked at most
// once, and the check searches with a prefix table (Knuth-Morris-Pratt) that reads each
// character once, whatever the search text.

namespace ListSearch
{

namespace
{

bool holdsAscii(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QString textOf(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

constexpr char foldByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool isAsciiByte(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Whether every unit of the text is ASCII; eight units a step where the processor allows.
bool isAsciiText(QStringView text)
{
    const char16_t *const units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    for (; size - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xffff)
            return false;
    }
#endif
    for (; i < size; ++i) {
        if (units[i] >= 0x80)
            return false;
    }
    return true;
}

#ifdef __SSE2__
__m128i load16(const char *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}
#endif

// The first byte at or after from that is not ASCII, or -1.
qsizetype findNonAscii(QByteArrayView text, qsizetype from)
{
    const char *const data = text.data();
    const qsizetype size = text.size();
    qsizetype p = from;
#ifdef __SSE2__
    // A list of addresses is nearly all ASCII: look at 64 bytes per step until one is not.
    for (; size - p >= 64; p += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(load16(data + p), load16(data + p + 16)),
            _mm_or_si128(load16(data + p + 32), load16(data + p + 48)));
        if (_mm_movemask_epi8(any))
            break;
    }
    for (; size - p >= 16; p += 16) {
        const int mask = _mm_movemask_epi8(load16(data + p));
        if (mask)
            return p + std::countr_zero(unsigned(mask));
    }
#endif
    for (; p < size; ++p) {
        if (!isAsciiByte(data[p]))
            return p;
    }
    return -1;
}

// The search text in lower case, and what the scans need to know of it.
class Needle
{
public:
    explicit Needle(const QString &searchText)
        : m_lower(searchText.toLower())
        , m_units(reinterpret_cast<const char16_t *>(m_lower.utf16()))
        , m_size(m_lower.size())
        , m_ascii(isAsciiText(QStringView(m_lower)))
    {
        // border[k]: the length of the longest proper prefix of the first k + 1 units that is
        // also their suffix; where a comparison fails, the search goes on from there.
        m_border.assign(size_t(m_size), 0);
        for (qsizetype k = 1, b = 0; k < m_size; ++k) {
            while (b > 0 && m_units[k] != m_units[b])
                b = m_border[size_t(b - 1)];
            if (m_units[k] == m_units[b])
                ++b;
            m_border[size_t(k)] = b;
        }
        if (m_ascii) {
            m_bytes = m_lower.toLatin1();
            for (const char32_t c : asciiLoweringCharacters()) {
                const QString lower = textOf(c).toLower();
                if (std::any_of(lower.begin(), lower.end(),
                        [&](QChar u) { return u.unicode() < 0x80 && m_lower.contains(u); }))
                    m_triggers.push_back(c);
            }
        }
    }
    Needle(const Needle &) = delete;
    Needle &operator=(const Needle &) = delete;

    qsizetype size() const { return m_size; }
    bool isAscii() const { return m_ascii; }
    // ASCII needles: the needle's bytes, and the characters beyond ASCII through which an entry
    // may hold it (those of asciiLoweringCharacters() whose lower case holds one of its letters).
    const QByteArray &bytes() const { return m_bytes; }
    const std::vector<char32_t> &triggers() const { return m_triggers; }

    // Where the needle first stands in the n units that at(k) gives, or -1.
    template <typename At> qsizetype findIn(qsizetype n, At at) const
    {
        for (qsizetype k = 0, matched = 0; k < n; ++k) {
            const char16_t c = at(k);
            while (matched > 0 && c != m_units[matched])
                matched = m_border[size_t(matched - 1)];
            if (c == m_units[matched] && ++matched == m_size)
                return k - m_size + 1;
        }
        return -1;
    }

    // The prefix table's step: how much of the needle ends at c, when `matched` units of it ended
    // just before.
    qsizetype advance(qsizetype matched, char16_t c) const
    {
        while (matched > 0 && c != m_units[matched])
            matched = m_border[size_t(matched - 1)];
        return c == m_units[matched] ? matched + 1 : 0;
    }
    qsizetype borderOfWhole() const { return m_border[size_t(m_size - 1)]; }

    // The definition itself.
    bool isHeldBy(const QString &entry) const
    {
        const QString lower = entry.toLower();
        const char16_t *const units = reinterpret_cast<const char16_t *>(lower.utf16());
        return lower.size() >= m_size
            && findIn(lower.size(), [units](qsizetype k) { return units[k]; }) >= 0;
    }

    // Whether an entry held as text may hold the needle; when not, it surely does not.
    bool mayBeHeldBy(QStringView entry) const
    {
        if (isAsciiText(entry))
            return m_ascii && holdsFolded(entry);
        return !m_ascii || holdsTrigger(entry) || holdsFolded(entry);
    }

private:
    // Whether the needle, ASCII, stands in the entry but for the case of ASCII letters.
    bool holdsFolded(QStringView entry) const
    {
        if (entry.size() < m_size)
            return false;
        if (m_size <= AsciiCase::LongNeedle) {
            return AsciiCase::find(
                       AsciiCase::view(entry), 0, std::u16string_view(m_units, size_t(m_size)))
                >= 0;
        }
        const char16_t *const units = reinterpret_cast<const char16_t *>(entry.utf16());
        return findIn(entry.size(), [units](qsizetype k) { return AsciiCase::fold(units[k]); })
            >= 0;
    }

    bool holdsTrigger(QStringView entry) const
    {
        if (m_triggers.empty())
            return false;
        for (qsizetype k = 0; k < entry.size(); ++k) {
            char32_t c = entry[k].unicode();
            if (c < 0x80)
                continue;
            if (QChar::isHighSurrogate(c) && k + 1 < entry.size() && entry[k + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), entry[++k].unicode());
            if (std::find(m_triggers.begin(), m_triggers.end(), c) != m_triggers.end())
                return true;
        }
        return false;
    }

    const QString m_lower;
    const char16_t *const m_units;
    const qsizetype m_size;
    const bool m_ascii;
    std::vector<qsizetype> m_border;
    QByteArray m_bytes;
    std::vector<char32_t> m_triggers;
};

// The places in a packed list's bytes where an entry may hold an ASCII needle: where the needle's
// bytes stand, ASCII letters in either case, and where one of its trigger characters stands.
class AsciiScan
{
public:
    struct Place {
        qsizetype at = -1; // -1: none left
        bool trigger = false; // a trigger character, rather than the needle's bytes
    };

    AsciiScan(QByteArrayView text, const Needle &needle)
        : m_text(text.data())
        , m_size(text.size())
        , m_needle(needle)
        , m_bytes(needle.bytes().constData())
        , m_length(needle.size())
    {
        for (const char32_t c : needle.triggers()) {
            const QByteArray utf8 = textOf(c).toUtf8();
            m_triggerLeads[static_cast<unsigned char>(utf8.front())] = true;
            m_triggerBytes.push_back(utf8);
        }
    }

    // The first place at or after from. Calls must come with a from past the last place given.
    Place next(qsizetype from)
    {
        return m_length <= AsciiCase::LongNeedle ? nextShort(from) : nextLong(from);
    }

private:
    bool needleAt(qsizetype at) const
    {
        for (qsizetype k = 0; k < m_length; ++k) {
            if (foldByte(m_text[at + k]) != m_bytes[k])
                return false;
        }
        return true;
    }

    bool triggerAt(qsizetype at) const
    {
        if (!m_triggerLeads[static_cast<unsigned char>(m_text[at])])
            return false;
        return std::any_of(m_triggerBytes.begin(), m_triggerBytes.end(), [&](const QByteArray &t) {
            return m_size - at >= t.size()
                && std::memcmp(m_text + at, t.constData(), t.size()) == 0;
        });
    }

    // Looks for the needle's first and last bytes together, 16 places at a time, and compares
    // the rest only where both stand: the cost of a place is bounded by the needle's length,
    // which is short here.
    Place nextShort(qsizetype from) const
    {
        const bool triggers = !m_triggerBytes.empty();
        const qsizetype lastStart = m_size - m_length;
        qsizetype p = from;
#ifdef __SSE2__
        const auto foldMask = [](char c) { return char(c >= 'a' && c <= 'z' ? 0x20 : 0); };
        const char first = m_bytes[0];
        const char last = m_bytes[m_length - 1];
        const __m128i firstWanted = _mm_set1_epi8(first);
        const __m128i firstFold = _mm_set1_epi8(foldMask(first));
        const __m128i lastWanted = _mm_set1_epi8(last);
        const __m128i lastFold = _mm_set1_epi8(foldMask(last));
        for (; lastStart - p >= 15; p += 16) {
            // A byte ORed with 0x20 is a lower-case letter exactly when it is that letter in
            // either case; other bytes are compared as they are.
            const __m128i head = load16(m_text + p);
            const __m128i tail = load16(m_text + p + m_length - 1);
            unsigned mask = unsigned(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(head, firstFold), firstWanted),
                    _mm_cmpeq_epi8(_mm_or_si128(tail, lastFold), lastWanted))));
            if (triggers)
                mask |= unsigned(_mm_movemask_epi8(head)); // the bytes beyond ASCII
            for (; mask; mask &= mask - 1) {
                const qsizetype at = p + std::countr_zero(mask);
                if (!isAsciiByte(m_text[at])) {
                    if (triggerAt(at))
                        return { at, true };
                } else if (needleAt(at)) {
                    return { at, false };
                }
            }
        }
#endif
        for (; p < m_size; ++p) {
            if (!isAsciiByte(m_text[p])) {
                if (triggers && triggerAt(p))
                    return { p, true };
            } else if (p <= lastStart && needleAt(p)) {
                return { p, false };
            }
        }
        return {};
    }

    // Reads each byte once with the prefix table, keeping its state from call to call.
    Place nextLong(qsizetype from)
    {
        if (from > m_read) {
            // Nothing before from can begin a place wanted now.
            m_read = from;
            m_matched = 0;
        }
        while (m_read < m_size) {
            const qsizetype at = m_read++;
            const char c = m_text[at];
            if (!isAsciiByte(c)) {
                m_matched = 0; // the needle is ASCII
                if (triggerAt(at))
                    return { at, true };
                continue;
            }
            m_matched = m_needle.advance(m_matched, char16_t(foldByte(c)));
            if (m_matched == m_length) {
                m_matched = m_needle.borderOfWhole();
                const qsizetype start = at + 1 - m_length;
                if (start >= from)
                    return { start, false };
            }
        }
        return {};
    }

    const char *const m_text;
    const qsizetype m_size;
    const Needle &m_needle;
    const char *const m_bytes;
    const qsizetype m_length;
    std::array<bool, 256> m_triggerLeads {};
    std::vector<QByteArray> m_triggerBytes;
    // The long scan: bytes read, and how much of the needle ends there.
    qsizetype m_read = 0;
    qsizetype m_matched = 0;
};

} // namespace

const QList<char32_t> &asciiLoweringCharacters()
{
    static const QList<char32_t> characters = [] {
        QList<char32_t> found;
        constexpr char32_t ChunkSize = 4096;
        std::u32string chunk;
        for (char32_t first = 0x80; first <= 0x10FFFF; first += ChunkSize) {
            const char32_t last = std::min<char32_t>(first + ChunkSize - 1, 0x10FFFF);
            chunk.clear();
            for (char32_t c = first; c <= last; ++c) {
                if (!QChar::isSurrogate(c))
                    chunk.push_back(c);
            }
            // Each character lowers on its own, so a chunk whose lower case holds no ASCII holds
            // none of them; only the rare chunk that does is gone through character by character.
            if (!holdsAscii(QString::fromUcs4(chunk.data(), qsizetype(chunk.size())).toLower()))
                continue;
            for (const char32_t c : chunk) {
                if (holdsAscii(textOf(c).toLower()))
                    found.append(c);
            }
        }
        return found;
    }();
    return characters;
}

qsizetype find(const QStringList &entries, qsizetype start, const QString &searchText)
{
    start = std::max<qsizetype>(start, 0);
    if (searchText.isEmpty() || start >= entries.size())
        return -1;
    const Needle needle(searchText);
    for (qsizetype i = start; i < entries.size(); ++i) {
        const QString &entry = entries.at(i);
        if (needle.mayBeHeldBy(entry) && needle.isHeldBy(entry))
            return i;
    }
    return -1;
}

qsizetype find(const PackedList &entries, qsizetype start, const QString &searchText)
{
    start = std::max<qsizetype>(start, 0);
    if (searchText.isEmpty() || start >= entries.size())
        return -1;
    const Needle needle(searchText);
    const QByteArrayView lines = entries.lines();
    qsizetype entry = start;
    qsizetype from = entries.lineStart(start);

    if (!needle.isAscii()) {
        for (qsizetype at; (at = findNonAscii(lines, from)) >= 0;) {
            entry = entries.entryAtByte(at, entry);
            if (needle.isHeldBy(entries.at(entry)))
                return entry;
            from = entries.lineStart(++entry);
        }
        return -1;
    }

    AsciiScan scan(lines, needle);
    for (;;) {
        const AsciiScan::Place place = scan.next(from);
        if (place.at < 0)
            return -1;
        entry = entries.entryAtByte(place.at, entry);
        // Bytes that run on into the CR LF after the entry, and maybe into the next entry, are
        // not the entry's text: the scan goes on from the next byte.
        const qsizetype entryEnd = entries.lineStart(entry + 1) - 2;
        if (!place.trigger && place.at + needle.size() > entryEnd) {
            from = place.at + 1;
            continue;
        }
        if (needle.isHeldBy(entries.at(entry)))
            return entry;
        from = entries.lineStart(++entry);
    }
}

} // namespace ListSearch
