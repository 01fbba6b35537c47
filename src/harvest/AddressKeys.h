#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// Which addresses are the same, for keeping each address once.

// Two addresses are the same when they differ only in the case of the ASCII letters of the scheme
// and of the host: "HTTP://Example.COM/a" and "http://example.com/a" are one address,
// "http://example.com/A" another. Path, query, fragment, user name and port compare exactly, and
// so does a text with no scheme. The key is the address with those letters in lower case; it is
// found by one scan, never by parsing the address as a URL, so that a list of a million
// addresses is keyed in a few tens of milliseconds.
QString AddressKey(QStringView address);
// The same key for an address held as UTF-8: for valid UTF-8 it is AddressKey()'s in UTF-8.
QByteArray AddressKeyUtf8(QByteArrayView address);

// A hash of the key and a comparison of keys, without making the key. Equal keys hash alike;
// so do a few other addresses (those that differ in the case of their path), which only the
// comparison tells apart.
size_t AddressKeyHash(QStringView address);
size_t AddressKeyHash(QByteArrayView address);
bool SameAddress(QStringView a, QStringView b);
bool SameAddress(QByteArrayView a, QByteArrayView b);

// Which of the addresses repeat an earlier one's key: their positions, in ascending order. The
// views must stay valid during the call. A million addresses take a small part of a second: the
// addresses are sorted into small groups by hash first, so that the table each group is matched
// in stays in the processor's cache.
QList<qsizetype> RepeatedAddresses(const std::vector<QStringView> &addresses);
QList<qsizetype> RepeatedAddresses(const std::vector<QByteArrayView> &addresses);

// The indexes of the entries whose address an earlier entry already has, in ascending order.
QList<qsizetype> DuplicateIndexes(const QStringList &addresses);
// Each address once, at its first place.
QStringList SkipDuplicates(const QStringList &addresses);
// The entries of batch, in order, whose address is neither in existing nor earlier in batch.
QStringList NewAddresses(const QStringList &existing, const QStringList &batch);

// The key hash of each address, for the two calls below that take them.
std::vector<size_t> AddressKeyHashes(const QStringList &addresses);
// DuplicateIndexes() with the AddressKeyHash() of each address worked out by the caller (while it
// had the address at hand).
QList<qsizetype> DuplicateIndexes(const QStringList &addresses, const std::vector<size_t> &hashes);
// Drops the entries at the (ascending) positions from the list, keeping the order of the rest.
void RemovePositions(QStringList &list, const QList<qsizetype> &positions);

// The addresses seen so far, by key, for skipping duplicates one link at a time. It keeps only a
// hash and a position for each: the text at an earlier position, wanted only when two hashes
// match, is asked for from the caller, who can make it again rather than keep it.
class SeenAddresses
{
public:
    explicit SeenAddresses(qsizetype expected);

    // Adds the address, at its position, unless an earlier one has its key; true when added.
    // textAt(position) gives the text of an earlier address (a QString).
    template <typename TextAt> bool insert(QStringView address, qsizetype position, TextAt textAt)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            grow(textAt);
        const size_t hash = AddressKeyHash(address);
        const quint32 tag = quint32(quint64(hash) >> 32);
        size_t slot = hash & m_mask;
        while (const quint32 taken = m_slots[slot].position) {
            if (m_slots[slot].tag == tag && SameAddress(textAt(qsizetype(taken - 1)), address))
                return false;
            slot = (slot + 1) & m_mask;
        }
        m_slots[slot] = { quint32(position + 1), tag };
        ++m_count;
        return true;
    }

private:
    // Eight bytes a slot, so that the table of a large harvest stays small: the lower half of
    // the hash, which places a slot, is worked out again from the text when the table grows.
    struct Slot {
        quint32 position = 0; // plus one; 0 for an empty slot
        quint32 tag = 0; // the upper half of the hash
    };

    template <typename TextAt> void grow(TextAt textAt)
    {
        std::vector<Slot> slots(m_slots.size() * 2);
        const size_t mask = slots.size() - 1;
        for (const Slot &old : m_slots) {
            if (!old.position)
                continue;
            size_t slot = AddressKeyHash(QStringView(textAt(qsizetype(old.position - 1)))) & mask;
            while (slots[slot].position)
                slot = (slot + 1) & mask;
            slots[slot] = old;
        }
        m_slots = std::move(slots);
        m_mask = mask;
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};
