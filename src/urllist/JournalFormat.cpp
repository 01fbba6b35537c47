#include "JournalFormat.h"

#include <QStringEncoder>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace JournalFormat
{

namespace
{

constexpr char FileMagic[8] = { 'W', 'T', 'J', 'O', 'U', 'R', 'N', 'L' };
constexpr char RecordMagic[4] = { 'W', 'T', 'r', 'c' };
constexpr quint32 Version = 1;

void putU32(char *to, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        to[i] = char((value >> (8 * i)) & 0xff);
}

quint32 getU32(const char *from)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(from[i])) << (8 * i);
    return value;
}

void writeNumber(QByteArray &out, quint64 value)
{
    char buffer[10];
    int used = 0;
    do {
        const char low = char(value & 0x7f);
        value >>= 7;
        buffer[used++] = value ? char(low | 0x80) : low;
    } while (value);
    out.append(buffer, used);
}

// Rows as gaps: strictly ascending rows give gaps of 0 and up.
void writeGap(QByteArray &out, qsizetype row, qsizetype &previous)
{
    writeNumber(out, quint64(previous < 0 ? row : row - previous - 1));
    previous = row;
}

void writeEntry(QByteArray &out, QByteArrayView utf8)
{
    writeNumber(out, quint64(utf8.size()));
    out.append(utf8);
}

// The length of a text in UTF-8, as QStringEncoder writes it: a surrogate without its pair
// becomes U+FFFD, three bytes like any other character of the plane.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// ----------------------------------------------------------------------------------------------
// Reading

// A payload being read: every read checks that the bytes are there.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    bool number(quint64 &value)
    {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_at >= m_bytes.size())
                return false;
            const quint8 byte = quint8(m_bytes[m_at++]);
            const quint64 bits = byte & 0x7f;
            // The tenth byte may only hold the top bit of 64.
            if (shift == 63 && bits > 1)
                return false;
            value |= bits << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    // A number that must not exceed `limit`.
    bool number(qsizetype &value, qsizetype limit)
    {
        quint64 read = 0;
        if (limit < 0 || !number(read) || read > quint64(limit))
            return false;
        value = qsizetype(read);
        return true;
    }
    bool byte(quint8 &value)
    {
        if (m_at >= m_bytes.size())
            return false;
        value = quint8(m_bytes[m_at++]);
        return true;
    }
    bool entry(QByteArrayView &utf8)
    {
        qsizetype size = 0;
        if (!number(size, remaining()))
            return false;
        utf8 = m_bytes.sliced(m_at, size);
        m_at += size;
        return true;
    }
    // A list of entries, which must fill the rest of the payload.
    bool entries(std::vector<QByteArrayView> &entries)
    {
        qsizetype count = 0;
        // Every entry takes three bytes at least: its length and its CR LF.
        if (!number(count, remaining() / 3))
            return false;
        std::vector<qsizetype> lengths;
        lengths.reserve(std::size_t(count));
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < count; ++i) {
            qsizetype length = 0;
            if (!number(length, remaining()))
                return false;
            lengths.push_back(length);
            bytes += length + 2;
            if (bytes > remaining())
                return false;
        }
        if (bytes != remaining())
            return false;
        entries.reserve(std::size_t(count));
        for (qsizetype length : lengths) {
            const QByteArrayView entry = m_bytes.sliced(m_at, length);
            m_at += length;
            if (m_bytes[m_at] != '\r' || m_bytes[m_at + 1] != '\n')
                return false;
            m_at += 2;
            entries.push_back(entry);
        }
        return true;
    }
    qsizetype remaining() const { return m_bytes.size() - m_at; }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// The list while a journal is replayed: its entries as slices of the journal's bytes, in chunks of
// about ChunkSize, so that a row taken out or put in moves one chunk's slices and not the whole
// list. A change to k rows of a list of n entries costs about k * (n / ChunkSize + ChunkSize), or
// n + k where that is less: the list is then built anew in one pass.
class ReplayList
{
public:
    using Slice = QByteArrayView;

    qsizetype size() const { return m_size; }

    void clear()
    {
        m_chunks.clear();
        m_size = 0;
    }

    void append(Slice entry)
    {
        if (m_chunks.empty() || qsizetype(m_chunks.back().size()) >= ChunkSize) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(std::size_t(ChunkSize));
        }
        m_chunks.back().push_back(entry);
        ++m_size;
    }

    void truncate(qsizetype count)
    {
        qsizetype start = 0;
        std::size_t chunk = 0;
        while (chunk < m_chunks.size() && start + qsizetype(m_chunks[chunk].size()) <= count)
            start += qsizetype(m_chunks[chunk++].size());
        if (chunk < m_chunks.size()) {
            m_chunks[chunk].resize(std::size_t(count - start));
            if (!m_chunks[chunk].empty())
                ++chunk;
            m_chunks.resize(chunk);
        }
        m_size = count;
    }

    // Takes out the rows, ascending and each below size().
    void removeRows(const std::vector<qsizetype> &rows)
    {
        if (rows.empty())
            return;
        if (cheaperToRebuild(rows.size())) {
            std::vector<Slice> kept;
            kept.reserve(std::size_t(m_size - qsizetype(rows.size())));
            std::size_t next = 0;
            qsizetype row = 0;
            forEach([&](Slice entry) {
                if (next < rows.size() && rows[next] == row)
                    ++next;
                else
                    kept.push_back(entry);
                ++row;
            });
            rebuild(kept);
            return;
        }
        // From the last row back, so that the rows still to go keep their places.
        std::size_t chunk = m_chunks.size() - 1;
        qsizetype start = m_size - qsizetype(m_chunks[chunk].size());
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            while (*row < start)
                start -= qsizetype(m_chunks[--chunk].size());
            m_chunks[chunk].erase(m_chunks[chunk].begin() + (*row - start));
        }
        m_size -= qsizetype(rows.size());
        std::erase_if(m_chunks, [](const std::vector<Slice> &c) { return c.empty(); });
    }

    // Puts the entries in at their rows of the list after the change, ascending; the last row is
    // below size() + the number of entries.
    void insertRows(const std::vector<std::pair<qsizetype, Slice>> &entries)
    {
        if (entries.empty())
            return;
        if (cheaperToRebuild(entries.size())) {
            std::vector<Slice> merged;
            merged.reserve(std::size_t(m_size) + entries.size());
            std::size_t next = 0;
            forEach([&](Slice entry) {
                while (next < entries.size() && entries[next].first == qsizetype(merged.size()))
                    merged.push_back(entries[next++].second);
                merged.push_back(entry);
            });
            while (next < entries.size())
                merged.push_back(entries[next++].second);
            rebuild(merged);
            return;
        }
        if (m_chunks.empty())
            m_chunks.emplace_back();
        // Each row is where its entry ends up once the entries before it are in: put them in
        // from the first on, walking the chunks forward.
        std::size_t chunk = 0;
        qsizetype start = 0;
        for (const auto &[row, entry] : entries) {
            while (chunk + 1 < m_chunks.size() && row > start + qsizetype(m_chunks[chunk].size()))
                start += qsizetype(m_chunks[chunk++].size());
            std::vector<Slice> &target = m_chunks[chunk];
            target.insert(target.begin() + (row - start), entry);
            ++m_size;
            if (qsizetype(target.size()) >= 2 * ChunkSize) {
                std::vector<Slice> tail(target.begin() + ChunkSize, target.end());
                target.resize(std::size_t(ChunkSize));
                m_chunks.insert(m_chunks.begin() + qsizetype(chunk) + 1, std::move(tail));
            }
        }
    }

    PackedList toPacked() const
    {
        qsizetype bytes = 0;
        forEach([&](Slice entry) { bytes += entry.size() + 2; });
        PackedList list;
        char *to = list.byteSpace(0, bytes, m_size);
        qsizetype at = 0;
        forEach([&](Slice entry) {
            if (!entry.isEmpty())
                std::memcpy(to + at, entry.data(), std::size_t(entry.size()));
            at += entry.size();
            list.endEntryAt(at);
            at += 2;
        });
        return list;
    }

private:
    static constexpr qsizetype ChunkSize = 1024;

    template <typename Visit> void forEach(Visit visit) const
    {
        for (const std::vector<Slice> &chunk : m_chunks) {
            for (Slice entry : chunk)
                visit(entry);
        }
    }

    bool cheaperToRebuild(std::size_t changed) const
    {
        return qsizetype(changed) * (qsizetype(m_chunks.size()) + ChunkSize) > m_size;
    }

    void rebuild(const std::vector<Slice> &entries)
    {
        clear();
        for (Slice entry : entries)
            append(entry);
    }

    std::vector<std::vector<Slice>> m_chunks;
    qsizetype m_size = 0;
};

struct RecordHeader {
    RecordType type;
    quint32 payloadSize;
    quint32 sequence;
    quint32 payloadCrc;
};

// The record header at `at`, when it is whole and its own checksum holds.
bool readHeader(QByteArrayView journal, qsizetype at, RecordHeader &header)
{
    if (journal.size() - at < RecordHeaderSize)
        return false;
    const char *bytes = journal.data() + at;
    if (std::memcmp(bytes, RecordMagic, 4) != 0)
        return false;
    if (checksum(QByteArrayView(bytes, 20)) != getU32(bytes + 20))
        return false;
    header.payloadSize = getU32(bytes + 4);
    header.type = RecordType(quint8(bytes[8]));
    header.sequence = getU32(bytes + 12);
    header.payloadCrc = getU32(bytes + 16);
    return true;
}

// Applies one record to the list; false when its payload does not read as its type says or does
// not fit the list. Nothing is changed then.
bool apply(const RecordHeader &header, QByteArrayView payload, ReplayList &list, Content &content)
{
    Reader in(payload);
    switch (header.type) {
    case RecordType::Snapshot:
    case RecordType::Append: {
        std::vector<QByteArrayView> entries;
        if (!in.entries(entries))
            return false;
        if (header.type == RecordType::Snapshot)
            list.clear();
        for (QByteArrayView entry : entries)
            list.append(entry);
        content.hasList = true;
        return true;
    }
    case RecordType::Truncate: {
        qsizetype count = 0;
        if (!in.number(count, list.size()) || !in.atEnd())
            return false;
        list.truncate(count);
        content.hasList = true;
        return true;
    }
    case RecordType::RemoveRows: {
        qsizetype count = 0;
        if (!in.number(count, std::min(in.remaining(), list.size())))
            return false;
        std::vector<qsizetype> rows;
        rows.reserve(std::size_t(count));
        qsizetype next = 0; // the lowest row the next one may be
        for (qsizetype i = 0; i < count; ++i) {
            qsizetype gap = 0;
            if (!in.number(gap, list.size() - 1 - next))
                return false;
            rows.push_back(next + gap);
            next = rows.back() + 1;
        }
        if (!in.atEnd())
            return false;
        list.removeRows(rows);
        content.hasList = true;
        return true;
    }
    case RecordType::InsertRows: {
        qsizetype count = 0;
        // A gap and an entry take two bytes at least.
        if (!in.number(count, in.remaining() / 2))
            return false;
        const qsizetype after = list.size() + count;
        std::vector<std::pair<qsizetype, QByteArrayView>> entries;
        entries.reserve(std::size_t(count));
        qsizetype next = 0;
        for (qsizetype i = 0; i < count; ++i) {
            qsizetype gap = 0;
            QByteArrayView entry;
            if (!in.number(gap, after - 1 - next) || !in.entry(entry))
                return false;
            entries.emplace_back(next + gap, entry);
            next = entries.back().first + 1;
        }
        if (!in.atEnd())
            return false;
        list.insertRows(entries);
        content.hasList = true;
        return true;
    }
    case RecordType::ListFile: {
        quint8 known = 0;
        QByteArrayView path;
        if (!in.byte(known) || known > 1 || !in.entry(path) || !in.atEnd() || !path.isValidUtf8())
            return false;
        content.listFileKnown = known == 1;
        content.listBasePath = QString::fromUtf8(path);
        return true;
    }
    case RecordType::Saved: {
        quint8 saved = 0;
        if (!in.byte(saved) || saved > 1 || !in.atEnd())
            return false;
        content.saved = saved == 1;
        return true;
    }
    }
    return false;
}

// The changes to the entries from `from` on, where a journal is damaged: the records whose headers
// are still whole, skipping their payloads (an entry may hold any bytes).
qsizetype countWholeChanges(QByteArrayView journal, qsizetype from, quint32 nextSequence)
{
    qsizetype lost = 0;
    RecordHeader header {};
    qsizetype at = from;
    while (at + RecordHeaderSize <= journal.size()) {
        if (!readHeader(journal, at, header) || header.sequence < nextSequence) {
            ++at;
            continue;
        }
        if (changesEntries(header.type))
            ++lost;
        const qsizetype end = at + RecordHeaderSize + qsizetype(header.payloadSize);
        at = end <= journal.size() ? end : at + 1;
    }
    return lost;
}

} // namespace

bool changesEntries(RecordType type)
{
    switch (type) {
    case RecordType::Snapshot:
    case RecordType::Append:
    case RecordType::Truncate:
    case RecordType::RemoveRows:
    case RecordType::InsertRows:
        return true;
    case RecordType::ListFile:
    case RecordType::Saved:
        break;
    }
    return false;
}

quint32 checksum(QByteArrayView bytes, quint32 previous)
{
    return quint32(::crc32_z(
        previous, reinterpret_cast<const Bytef *>(bytes.data()), std::size_t(bytes.size())));
}

QByteArray fileHeader()
{
    QByteArray header(FileHeaderSize, '\0');
    std::memcpy(header.data(), FileMagic, sizeof FileMagic);
    putU32(header.data() + 8, Version);
    putU32(header.data() + 12, checksum(QByteArrayView(header.constData(), 12)));
    return header;
}

QByteArray recordHeader(RecordType type, quint32 sequence, quint64 payloadSize, quint32 payloadCrc)
{
    QByteArray header(RecordHeaderSize, '\0');
    char *bytes = header.data();
    std::memcpy(bytes, RecordMagic, sizeof RecordMagic);
    putU32(bytes + 4, quint32(payloadSize));
    bytes[8] = char(type);
    putU32(bytes + 12, sequence);
    putU32(bytes + 16, payloadCrc);
    putU32(bytes + 20, checksum(QByteArrayView(bytes, 20)));
    return header;
}

void appendRecord(QByteArray &out, RecordType type, quint32 sequence, QByteArrayView payload)
{
    out.append(recordHeader(type, sequence, quint64(payload.size()), checksum(payload)));
    out.append(payload);
}

void writeEntries(QByteArray &out, const QStringList &entries)
{
    // The lengths come first: each text is measured, then encoded straight into its place.
    qsizetype bytes = 0;
    writeNumber(out, quint64(entries.size()));
    for (const QString &entry : entries) {
        const qsizetype length = utf8Length(entry);
        writeNumber(out, quint64(length));
        bytes += length + 2;
    }
    qsizetype at = out.size();
    out.resize(at + bytes);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (const QString &entry : entries) {
        char *end = encoder.appendToBuffer(out.data() + at, entry);
        *end++ = '\r';
        *end++ = '\n';
        at = end - out.constData();
    }
}

void writeTruncate(QByteArray &out, qsizetype count)
{
    writeNumber(out, quint64(count));
}

void writeRemoveRows(QByteArray &out, const QList<qsizetype> &rows)
{
    writeNumber(out, quint64(rows.size()));
    qsizetype previous = -1;
    for (qsizetype row : rows)
        writeGap(out, row, previous);
}

void writeInsertRows(QByteArray &out, const QList<qsizetype> &rows, const QStringList &entries)
{
    const qsizetype count = std::min(rows.size(), entries.size());
    writeNumber(out, quint64(count));
    qsizetype previous = -1;
    for (qsizetype i = 0; i < count; ++i) {
        writeGap(out, rows.at(i), previous);
        writeEntry(out, entries.at(i).toUtf8());
    }
}

void writeInsertRows(QByteArray &out, const QList<qsizetype> &rows, const PackedList &source)
{
    writeNumber(out, quint64(rows.size()));
    qsizetype previous = -1;
    for (qsizetype row : rows) {
        writeGap(out, row, previous);
        writeEntry(out, source.utf8At(row));
    }
}

void writeListFile(QByteArray &out, bool known, const QString &basePath)
{
    out.append(char(known ? 1 : 0));
    writeEntry(out, basePath.toUtf8());
}

void writeSaved(QByteArray &out, bool saved)
{
    out.append(char(saved ? 1 : 0));
}

QByteArray snapshotHead(const PackedList &list)
{
    QByteArray head;
    const qsizetype count = list.size();
    head.reserve(count * 2 + 10);
    writeNumber(head, quint64(count));
    for (qsizetype i = 0; i < count; ++i)
        writeNumber(head, quint64(list.utf8At(i).size()));
    return head;
}

namespace
{

template <typename Write> QByteArray payloadOf(Write write)
{
    QByteArray out;
    write(out);
    return out;
}

} // namespace

QByteArray snapshotPayload(const PackedList &list)
{
    return snapshotHead(list) + list.lines().toByteArray();
}

QByteArray appendPayload(const QStringList &entries)
{
    return payloadOf([&](QByteArray &out) { writeEntries(out, entries); });
}

QByteArray truncatePayload(qsizetype count)
{
    return payloadOf([&](QByteArray &out) { writeTruncate(out, count); });
}

QByteArray removeRowsPayload(const QList<qsizetype> &rows)
{
    return payloadOf([&](QByteArray &out) { writeRemoveRows(out, rows); });
}

QByteArray insertRowsPayload(const QList<qsizetype> &rows, const QStringList &entries)
{
    return payloadOf([&](QByteArray &out) { writeInsertRows(out, rows, entries); });
}

QByteArray insertRowsPayload(const QList<qsizetype> &rows, const PackedList &source)
{
    return payloadOf([&](QByteArray &out) { writeInsertRows(out, rows, source); });
}

QByteArray listFilePayload(bool known, const QString &basePath)
{
    return payloadOf([&](QByteArray &out) { writeListFile(out, known, basePath); });
}

QByteArray savedPayload(bool saved)
{
    return payloadOf([&](QByteArray &out) { writeSaved(out, saved); });
}

Content read(QByteArrayView journal)
{
    Content content;
    // A journal cut within its header was never more than made: nothing to restore, and nothing
    // lost.
    const QByteArray header = fileHeader();
    if (journal.size() <= FileHeaderSize && header.startsWith(journal)) {
        content.validBytes = journal.size();
        return content;
    }
    if (!journal.startsWith(header)) {
        // Not a journal, or its header is damaged: none of its records can be trusted.
        content.damaged = true;
        content.lostChanges = std::max<qsizetype>(1, countWholeChanges(journal, 0, 1));
        return content;
    }

    ReplayList list;
    qsizetype at = FileHeaderSize;
    quint32 sequence = 1;
    while (at < journal.size()) {
        RecordHeader record {};
        if (!readHeader(journal, at, record) || record.sequence != sequence
            || qsizetype(record.payloadSize) > journal.size() - at - RecordHeaderSize)
            break;
        const QByteArrayView payload
            = journal.sliced(at + RecordHeaderSize, qsizetype(record.payloadSize));
        if (checksum(payload) != record.payloadCrc || !apply(record, payload, list, content))
            break;
        ++content.appliedRecords;
        ++sequence;
        at += RecordHeaderSize + qsizetype(record.payloadSize);
    }
    content.validBytes = at;
    if (at < journal.size()) {
        content.damaged = true;
        // The record where the damage starts counts as a change when its header is gone too.
        RecordHeader torn {};
        content.lostChanges
            = countWholeChanges(journal, at, sequence) + (readHeader(journal, at, torn) ? 0 : 1);
    }
    if (content.hasList)
        content.entries = list.toPacked();
    return content;
}

} // namespace JournalFormat
