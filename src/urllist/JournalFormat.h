#pragma once

#include "PackedList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// The recovery journal's file: what the main list went through since its file last held it, so
// that a run that ends abnormally (a crash, a kill, a power cut) leaves enough to rebuild the list
// as it was after its last recorded change.
//
// A journal is a file header and then records, only ever appended:
//
//     file header    "WTJOURNL", version (u32), CRC-32 of the 12 bytes before it (u32)
//     record header  "WTrc", payload length (u32), type (u8), 3 zero bytes, sequence (u32),
//                    CRC-32 of the payload (u32), CRC-32 of the 20 header bytes before it (u32)
//     payload        as the type says, below
//
// All integers are little-endian; a "number" in a payload is an unsigned LEB128 varint. A list of
// entries is their count, then the length of each (numbers), then the entries' UTF-8 bytes, each
// followed by CR LF: for a whole list, the list's own block as it is kept in memory (see
// PackedList). Records are numbered from 1 in each file. Types and payloads:
//
//     Snapshot    a list of entries                       the whole list, in place of what it was
//     Append      a list of entries                       entries added at the end
//     Truncate    count                                   the list cut to its first count entries
//     RemoveRows  count, count gaps                       rows taken out (rows of the list before)
//     InsertRows  count, count (gap, length, bytes)       entries put in (rows of the list after)
//     ListFile    known (u8 0 or 1), length, path         the list file, its path less ".txt"
//     Saved       saved (u8 0 or 1)                       whether the list is what its file holds
//
// Rows go up strictly: the first gap is the first row, each later gap the distance from the row
// before less one.
//
// Reading stops at the first record that is torn, fails its checksums, is out of sequence or does
// not fit the list (a row past its end): everything before it is restored, and the changes that
// can still be made out after it are counted as lost.
namespace JournalFormat
{

inline constexpr qsizetype FileHeaderSize = 16;
inline constexpr qsizetype RecordHeaderSize = 24;

enum class RecordType : quint8 {
    Snapshot = 1,
    Append = 2,
    Truncate = 3,
    RemoveRows = 4,
    InsertRows = 5,
    ListFile = 6,
    Saved = 7,
};

// Whether the record changes the entries of the list (rather than what is known about it).
bool changesEntries(RecordType type);

// CRC-32 of the bytes, continuing from `previous` (the checksum of the bytes before them).
quint32 checksum(QByteArrayView bytes, quint32 previous = 0);
// Records of more than this are refused.
inline constexpr quint64 MaxPayload = 0xffffffffu;

QByteArray fileHeader();
// The header of a record whose payload has the size and checksum.
QByteArray recordHeader(RecordType type, quint32 sequence, quint64 payloadSize, quint32 payloadCrc);
// Appends the whole record to `out`.
void appendRecord(QByteArray &out, RecordType type, quint32 sequence, QByteArrayView payload);

// Payloads, appended to `out` (a writer reuses one buffer for them).
void writeEntries(QByteArray &out, const QStringList &entries);
void writeTruncate(QByteArray &out, qsizetype count);
void writeRemoveRows(QByteArray &out, const QList<qsizetype> &rows);
// The entries put in at the rows, given as texts or as the rows of another list (the list that
// held them at those same rows, as before a Remove Duplicates).
void writeInsertRows(QByteArray &out, const QList<qsizetype> &rows, const QStringList &entries);
void writeInsertRows(QByteArray &out, const QList<qsizetype> &rows, const PackedList &source);
void writeListFile(QByteArray &out, bool known, const QString &basePath);
void writeSaved(QByteArray &out, bool saved);
// A snapshot's payload is this head (the count and the lengths) followed by list.lines(): a
// writer writes the list's block from where it lies.
QByteArray snapshotHead(const PackedList &list);

// The same payloads whole.
QByteArray snapshotPayload(const PackedList &list);
QByteArray appendPayload(const QStringList &entries);
QByteArray truncatePayload(qsizetype count);
QByteArray removeRowsPayload(const QList<qsizetype> &rows);
QByteArray insertRowsPayload(const QList<qsizetype> &rows, const QStringList &entries);
QByteArray insertRowsPayload(const QList<qsizetype> &rows, const PackedList &source);
QByteArray listFilePayload(bool known, const QString &basePath);
QByteArray savedPayload(bool saved);

// What a journal holds.
struct Content {
    // Records applied, and whether any of them gave the list entries to restore.
    qsizetype appliedRecords = 0;
    bool hasList = false;
    PackedList entries;
    bool listFileKnown = false;
    QString listBasePath;
    // False unless a record said that the list is what its file holds.
    bool saved = false;

    // Whether something after the file header could not be read, and where that starts.
    bool damaged = false;
    qsizetype validBytes = 0;
    // Changes to the entries from the damage on: those whose records can still be made out, and
    // the torn one where the damage starts.
    qsizetype lostChanges = 0;
};

// Reads a whole journal. Never fails: whatever is damaged is counted in lostChanges.
Content read(QByteArrayView journal);

} // namespace JournalFormat
