#include "AddressKeys.h"

#include "AddressText.h"

#include <algorithm>
#include <cstring>

using namespace AddressText;

namespace
{

// Where the letters that compare without case lie: the scheme [0, schemeEnd) and the host
// [hostBegin, hostEnd). Everything else compares exactly. Found from the characters that case
// does not change (":", "/", "@", "?", "#") and from which characters are letters, so an address
// and its key have the same shape.
struct AddressShape {
    qsizetype schemeEnd = 0;
    qsizetype hostBegin = 0;
    qsizetype hostEnd = 0;
};

template <typename Char> AddressShape addressShape(const Char *s, qsizetype n)
{
    AddressShape shape;
    const qsizetype scheme = schemeLength(s, n);
    if (scheme == 0)
        return shape;
    shape.schemeEnd = shape.hostBegin = shape.hostEnd = scheme;
    if (scheme + 2 < n && AsciiCase::unit(s[scheme + 1]) == u'/'
        && AsciiCase::unit(s[scheme + 2]) == u'/') {
        qsizetype end = scheme + 3;
        qsizetype host = end;
        for (; end < n; ++end) {
            const char16_t c = AsciiCase::unit(s[end]);
            if (c == u'/' || c == u'?' || c == u'#')
                break;
            if (c == u'@')
                host = end + 1; // the user name keeps its case
        }
        shape.hostBegin = host;
        shape.hostEnd = end;
    }
    return shape;
}

// A fast hash of bytes, eight at a time, each word first ORed with mask; the final mix spreads
// every bit over the whole value, since the sets place addresses by the low bits and group them by
// the high ones.
quint64 hashBytes(const void *data, size_t size, quint64 h, quint64 mask = 0)
{
    constexpr quint64 Multiplier = 0x9E3779B97F4A7C15ull;
    const auto *p = static_cast<const unsigned char *>(data);
    for (; size >= 8; p += 8, size -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ (word | mask)) * Multiplier;
        h ^= h >> 32;
    }
    quint64 word = 0;
    if (size > 0) // an empty text may have no data at all
        std::memcpy(&word, p, size);
    // The mask covers only the bytes that are there.
    const quint64 tailMask = size == 0 ? 0 : mask & (~quint64(0) >> (64 - 8 * size));
    h = (h ^ (word | tailMask) ^ (quint64(size) << 56)) * Multiplier;
    return h ^ (h >> 29);
}

quint64 finishHash(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

template <typename Char> size_t keyHash(const Char *s, qsizetype n)
{
    // Every character with its 0x20 bit set, which makes each ASCII capital its small letter:
    // addresses of equal keys hash alike without the address being taken apart or copied. The
    // few other addresses that hash alike (letters of another case in the path, "@" and "`") are
    // told apart by the comparison.
    constexpr quint64 Fold = sizeof(Char) == 1 ? 0x2020202020202020ull : 0x0020002000200020ull;
    return size_t(finishHash(hashBytes(s, size_t(n) * sizeof(Char), 0, Fold)));
}

template <typename Char> bool sameKey(const Char *a, qsizetype an, const Char *b, qsizetype bn)
{
    if (an != bn)
        return false;
    const AddressShape shape = addressShape(a, an);
    // Equal keys have equal shapes, so a's shape tells where b's letters fold as well.
    return AsciiCase::equal(a, b, shape.schemeEnd)
        && std::equal(a + shape.schemeEnd, a + shape.hostBegin, b + shape.schemeEnd)
        && AsciiCase::equal(
            a + shape.hostBegin, b + shape.hostBegin, shape.hostEnd - shape.hostBegin)
        && std::equal(a + shape.hostEnd, a + an, b + shape.hostEnd);
}

template <typename Char> void foldKey(Char *s, qsizetype n)
{
    const AddressShape shape = addressShape(s, n);
    const auto fold = [s](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (s[i] >= 'A' && s[i] <= 'Z')
                s[i] = Char(s[i] + ('a' - 'A'));
        }
    };
    fold(0, shape.schemeEnd);
    fold(shape.hostBegin, shape.hostEnd);
}

} // namespace

QString AddressKey(QStringView address)
{
    QString key = address.toString();
    foldKey(reinterpret_cast<char16_t *>(key.data()), key.size());
    return key;
}

QByteArray AddressKeyUtf8(QByteArrayView address)
{
    QByteArray key = address.toByteArray();
    foldKey(key.data(), key.size());
    return key;
}

size_t AddressKeyHash(QStringView address)
{
    return keyHash(address.utf16(), address.size());
}

size_t AddressKeyHash(QByteArrayView address)
{
    return keyHash(address.data(), address.size());
}

bool SameAddress(QStringView a, QStringView b)
{
    return sameKey(a.utf16(), a.size(), b.utf16(), b.size());
}

bool SameAddress(QByteArrayView a, QByteArrayView b)
{
    return sameKey(a.data(), a.size(), b.data(), b.size());
}

namespace
{

// The repeated ones of count addresses, at(i) giving the i-th, of which hashes holds the
// AddressKeyHash().
template <typename At>
QList<qsizetype> repeatedAddresses(size_t count, At at, const std::vector<size_t> &hashes)
{
    QList<qsizetype> repeated;
    if (count < 2)
        return repeated;

    // Groups of a few thousand addresses by the top bits of their hash, each group in the order of
    // the list, so that the first of equal addresses (which share a group) comes first in it.
    int groupBits = 0;
    while ((count >> groupBits) > 4096 && groupBits < 16)
        ++groupBits;
    const auto groupOf = [groupBits](size_t hash) {
        return groupBits == 0 ? size_t(0) : size_t(quint64(hash) >> (64 - groupBits));
    };
    std::vector<quint32> starts((size_t(1) << groupBits) + 1, 0);
    for (size_t i = 0; i < count; ++i)
        ++starts[groupOf(hashes[i]) + 1];
    for (size_t g = 1; g < starts.size(); ++g)
        starts[g] += starts[g - 1];
    std::vector<quint32> order(count);
    {
        std::vector<quint32> next(starts.begin(), starts.end() - 1);
        for (size_t i = 0; i < count; ++i)
            order[next[groupOf(hashes[i])]++] = quint32(i);
    }

    // Each group through a small open-addressing table of (index + 1, upper half of the hash).
    struct Slot {
        quint32 index = 0;
        quint32 tag = 0;
    };
    std::vector<Slot> table;
    std::vector<bool> isRepeat(count, false);
    for (size_t g = 0; g + 1 < starts.size(); ++g) {
        const size_t begin = starts[g];
        const size_t end = starts[g + 1];
        if (end - begin < 2)
            continue;
        size_t capacity = 16;
        while (capacity < (end - begin) * 2)
            capacity <<= 1;
        table.assign(capacity, Slot());
        const size_t mask = capacity - 1;
        for (size_t k = begin; k < end; ++k) {
            const quint32 i = order[k];
            const size_t hash = hashes[i];
            const quint32 tag = quint32(quint64(hash) >> 32);
            size_t slot = hash & mask;
            bool found = false;
            while (const quint32 taken = table[slot].index) {
                if (table[slot].tag == tag && SameAddress(at(taken - 1), at(i))) {
                    found = true;
                    break;
                }
                slot = (slot + 1) & mask;
            }
            if (found)
                isRepeat[i] = true;
            else
                table[slot] = { i + 1, tag };
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (isRepeat[i])
            repeated.append(qsizetype(i));
    }
    return repeated;
}

template <typename View> QList<qsizetype> repeatedViews(const std::vector<View> &addresses)
{
    std::vector<size_t> hashes(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i)
        hashes[i] = AddressKeyHash(addresses[i]);
    return repeatedAddresses(
        addresses.size(), [&addresses](size_t i) { return addresses[i]; }, hashes);
}

QList<qsizetype> repeatedOfList(const QStringList &list, const std::vector<size_t> &hashes)
{
    return repeatedAddresses(
        size_t(list.size()), [&list](size_t i) { return QStringView(list.at(qsizetype(i))); },
        hashes);
}

} // namespace

std::vector<size_t> AddressKeyHashes(const QStringList &list)
{
    std::vector<size_t> hashes;
    hashes.reserve(size_t(list.size()));
    for (const QString &address : list)
        hashes.push_back(AddressKeyHash(address));
    return hashes;
}

// Drops the entries at the (ascending) positions from the list, keeping the order of the rest.
void RemovePositions(QStringList &list, const QList<qsizetype> &positions)
{
    if (positions.isEmpty())
        return;
    qsizetype next = 0;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (next < positions.size() && positions.at(next) == i)
            ++next;
        else if (kept++ != i)
            list[kept - 1] = std::move(list[i]);
    }
    list.resize(kept);
}

QList<qsizetype> DuplicateIndexes(const QStringList &addresses, const std::vector<size_t> &hashes)
{
    return repeatedOfList(addresses, hashes);
}

QList<qsizetype> RepeatedAddresses(const std::vector<QStringView> &addresses)
{
    return repeatedViews(addresses);
}

QList<qsizetype> RepeatedAddresses(const std::vector<QByteArrayView> &addresses)
{
    return repeatedViews(addresses);
}

QList<qsizetype> DuplicateIndexes(const QStringList &addresses)
{
    return repeatedOfList(addresses, AddressKeyHashes(addresses));
}

QStringList SkipDuplicates(const QStringList &addresses)
{
    QStringList kept = addresses;
    RemovePositions(kept, DuplicateIndexes(addresses));
    return kept;
}

QStringList NewAddresses(const QStringList &existing, const QStringList &batch)
{
    std::vector<QStringView> views;
    views.reserve(size_t(existing.size() + batch.size()));
    for (const QString &address : existing)
        views.emplace_back(address);
    for (const QString &address : batch)
        views.emplace_back(address);
    const QList<qsizetype> repeated = RepeatedAddresses(views);
    QStringList added;
    qsizetype next
        = std::lower_bound(repeated.cbegin(), repeated.cend(), existing.size()) - repeated.cbegin();
    for (qsizetype i = 0; i < batch.size(); ++i) {
        if (next < repeated.size() && repeated.at(next) == existing.size() + i)
            ++next;
        else
            added.append(batch.at(i));
    }
    return added;
}

SeenAddresses::SeenAddresses(qsizetype expected)
{
    size_t capacity = 16;
    while (capacity * 3 < size_t(std::max<qsizetype>(expected, 0)) * 4)
        capacity <<= 1;
    m_slots.assign(capacity, Slot());
    m_mask = capacity - 1;
}
