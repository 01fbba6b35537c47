#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>

// A long list of texts kept as one block of UTF-8 bytes and the end of each entry in it, rather
// than a string per entry: a list of a million addresses then costs two allocations, not a
// million, and it is written to a file or read from one without a string ever being made. An
// entry becomes a QString only when asked for.
//
// Each entry in the block is followed by CR LF, so the block is the list file's content as it is
// saved: a save writes it as it stands.
//
// Copies share the block until one of them changes.
class PackedList
{
public:
    PackedList();

    static PackedList fromStrings(const QStringList &entries);
    QStringList toStrings() const;

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

    // Entry `index` as text, or as its UTF-8 bytes (valid until the list next changes).
    QString at(qsizetype index) const;
    QByteArrayView utf8At(qsizetype index) const;

    // All the entries, each followed by CR LF.
    QByteArrayView lines() const;
    // Where entry `index` starts in lines(); for size(), the end of lines().
    qsizetype lineStart(qsizetype index) const;
    // The entry whose line, CR LF included, holds byte `offset` of lines(), or size() when the
    // offset lies past them. The search starts at entry `from`, which must not lie past the
    // answer: a caller that walks the lines forward passes its last answer and pays for the
    // distance moved, not for the length of the list.
    qsizetype entryAtByte(qsizetype offset, qsizetype from = 0) const;

    // Whether every entry's bytes are valid UTF-8 on their own.
    bool isValidUtf8() const;

    void append(const QStringList &entries);
    void appendUtf8(QByteArrayView entry);

    // For readers that place the bytes themselves: makes room for `capacity` bytes in all,
    // keeping the first `keep` of them (which may lie past the last entry), and returns the block.
    // `expectedEntries` is a hint for the room kept for the entries' ends.
    char *byteSpace(qsizetype keep, qsizetype capacity, qsizetype expectedEntries = 0);
    qsizetype byteCapacity() const;
    // Adds an entry made of the bytes from the end of the last entry's line up to `end`, and
    // writes its CR LF at `end`: there must be room for it.
    void endEntryAt(qsizetype end);

    // Keeps the first `count` entries (nothing changes when it holds no more than that).
    void truncate(qsizetype count);
    // Removes entry `index`; puts `entry` in at `index` (at the end when past it). The entries
    // after it move along the block: no string is made for them.
    void removeAt(qsizetype index);
    void insert(qsizetype index, const QString &entry);

private:
    struct Data;
    Data &detach();

    std::shared_ptr<Data> d;
};
