#include "ListFile.h"

#include "Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace
{

// Bytes gathered before each write while saving, and read at a time while opening: large enough
// that the file work costs little more than copying, small enough that a long list never needs a
// second whole copy of itself in memory.
constexpr qsizetype ChunkSize = 1 << 20;

// Cuts a list file's bytes, given in pieces of any size, into the entries of a packed list. The
// pieces are placed straight into the list's block, and each finished line is moved down over the
// spaces and line ends before it and given CR LF as its line end. A list file as saved, with
// CR LF and nothing to trim, thus stays where it was read and nothing moves; no second copy of
// the file, in bytes or as text, is ever made.
class LineSplitter
{
public:
    // `expectedBytes`: the size of the file, when known.
    explicit LineSplitter(qsizetype expectedBytes = 0)
    {
        if (expectedBytes > 0)
            m_list.byteSpace(0, expectedBytes + spareFor(expectedBytes), expectedBytes / 16 + 16);
    }

    // Room for at least `minimum` more bytes of the file; `added` then takes in what was put
    // there.
    char *space(qsizetype minimum, qsizetype *room)
    {
        char *block = m_list.byteSpace(m_end, m_end + minimum);
        *room = m_list.byteCapacity() - m_end;
        return block + m_end;
    }

    void added(qsizetype count)
    {
        m_end += count;
        split();
    }

    void feed(QByteArrayView bytes)
    {
        qsizetype room = 0;
        char *to = space(bytes.size(), &room);
        if (!bytes.isEmpty())
            std::memcpy(to, bytes.data(), size_t(bytes.size()));
        added(bytes.size());
    }

    // A last line without a line end is still an entry; after a final line end there is none.
    // The list is UTF-8; a file that is not valid UTF-8 is read as Windows-1252.
    PackedList finish()
    {
        if (m_pos < m_end)
            takeLine(m_pos, m_end, m_end);
        m_pos = m_end;
        PackedList list = std::exchange(m_list, {});
        if (list.isValidUtf8())
            return list;
        return fromCp1252(list);
    }

private:
    // Room beyond a file's size for the line ends that grow (LF or CR to CR LF) and the CR LF of a
    // last line without one.
    static qsizetype spareFor(qsizetype bytes) { return bytes / 64 + 4096; }

    void split()
    {
        qsizetype pos = m_pos;
        if (m_afterCr && pos < m_end) {
            m_afterCr = false;
            if (m_list.byteSpace(0, 0)[pos] == '\n')
                ++pos;
        }
        // The next LF is kept until passed, so files with lone CRs are scanned once too.
        qsizetype nextLf = -1;
        while (pos < m_end) {
            const char *data = m_list.byteSpace(0, 0);
            if (nextLf < pos) {
                const auto *lf
                    = static_cast<const char *>(std::memchr(data + pos, '\n', size_t(m_end - pos)));
                nextLf = lf ? lf - data : m_end;
            }
            const auto *cr
                = static_cast<const char *>(std::memchr(data + pos, '\r', size_t(nextLf - pos)));
            const qsizetype lineEnd = cr ? cr - data : nextLf;
            if (lineEnd == m_end)
                break;
            qsizetype next = lineEnd + 1;
            if (data[lineEnd] == '\r') {
                if (next < m_end && data[next] == '\n')
                    ++next;
                else if (next == m_end)
                    m_afterCr = true;
            }
            const qsizetype moved = takeLine(pos, lineEnd, next);
            pos = next + moved;
            if (moved > 0)
                nextLf = -1;
        }
        m_pos = pos;
    }

    // Takes the line from `begin` to `end` whose line end finishes at `next`. Returns how far the
    // bytes from `next` on moved up to make room for the line's CR LF.
    qsizetype takeLine(qsizetype begin, qsizetype end, qsizetype next)
    {
        const char *data = m_list.byteSpace(0, 0);
        if (m_list.isEmpty() && end - begin >= 3
            && std::memcmp(data + begin, "\xef\xbb\xbf", 3) == 0)
            begin += 3; // a byte order mark is no part of the first entry
        // Only the space character is cut from the ends of a line; tabs and the rest stay. It is
        // one byte in both encodings, and no byte of a longer UTF-8 sequence looks like it.
        while (begin < end && data[begin] == ' ')
            ++begin;
        while (end > begin && data[end - 1] == ' ')
            --end;
        const qsizetype length = end - begin;
        const qsizetype moved = makeRoom(next, m_kept + length + 2);
        char *block = m_list.byteSpace(0, 0);
        if (length > 0 && begin != m_kept)
            std::memmove(block + m_kept, block + begin, size_t(length));
        m_list.endEntryAt(m_kept + length);
        m_kept += length + 2;
        return moved;
    }

    // Moves the bytes not yet split, from `next` on, up until the lines before them can end at
    // `needed`; a little further, so that a file of LF line ends moves its bytes now and then, not
    // for every line.
    qsizetype makeRoom(qsizetype next, qsizetype needed)
    {
        if (needed <= next)
            return 0;
        const qsizetype by = std::max<qsizetype>(needed - next, 64 * 1024);
        char *block = m_list.byteSpace(m_end, m_end + by);
        std::memmove(block + next + by, block + next, size_t(m_end - next));
        m_end += by;
        return by;
    }

    static PackedList fromCp1252(const PackedList &bytes)
    {
        PackedList list;
        char *out = list.byteSpace(0, bytes.lines().size() * 3 + 1, bytes.size());
        qsizetype written = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            for (const char byte : bytes.utf8At(i)) {
                const auto b = static_cast<unsigned char>(byte);
                const char16_t c
                    = (b >= 0x80 && b < 0xA0) ? Windows1252High[b - 0x80] : char16_t(b);
                if (c < 0x80) {
                    out[written++] = char(c);
                } else if (c < 0x800) {
                    out[written++] = char(0xC0 | (c >> 6));
                    out[written++] = char(0x80 | (c & 0x3F));
                } else {
                    out[written++] = char(0xE0 | (c >> 12));
                    out[written++] = char(0x80 | ((c >> 6) & 0x3F));
                    out[written++] = char(0x80 | (c & 0x3F));
                }
            }
            list.endEntryAt(written);
            written += 2;
        }
        return list;
    }

    PackedList m_list;
    qsizetype m_kept = 0; // the end of the last entry's line
    qsizetype m_pos = 0; // the start of the line not yet ended
    qsizetype m_end = 0; // the end of the bytes given so far
    bool m_afterCr = false; // the bytes so far end with CR: an LF next belongs to it
};

void appendEntry(QByteArray &buffer, QStringEncoder &encoder, const QString &entry)
{
    const qsizetype oldSize = buffer.size();
    buffer.resize(oldSize + encoder.requiredSpace(entry.size()) + 2);
    char *end = encoder.appendToBuffer(buffer.data() + oldSize, entry);
    *end++ = '\r';
    *end++ = '\n';
    buffer.resize(end - buffer.constData());
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Pushes what the system holds of the file to the disk, so the rename never exposes a file whose
// content is still only in memory.
bool syncToDisk(QFile &file, QString &reason)
{
    if (!file.flush()) {
        reason = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    if (::_commit(file.handle()) != 0) {
#else
    if (::fsync(file.handle()) != 0) {
#endif
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

// Makes the rename itself last through a power failure. Some file systems cannot sync a
// folder; the new content is already in place then, so a failure here changes nothing.
void syncFolder(const QString &filePath)
{
#ifndef Q_OS_WIN
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(filePath);
#endif
}

const QString InjectedReason = u"Simulated failure"_s;

} // namespace

QStringList ListFile::parse(QByteArrayView bytes, qsizetype pieceSize)
{
    if (pieceSize <= 0)
        pieceSize = qMax<qsizetype>(bytes.size(), 1);
    LineSplitter splitter;
    for (qsizetype pos = 0; pos < bytes.size(); pos += pieceSize)
        splitter.feed(bytes.sliced(pos, qMin(pieceSize, bytes.size() - pos)));
    return splitter.finish().toStrings();
}

// A file that starts with a byte order mark reads without it. No mark is written, but for a list
// whose first entry itself starts with U+FEFF: a mark in front keeps that one.
namespace
{
constexpr char16_t ByteOrderMark = 0xFEFF;
constexpr QByteArrayView Utf8ByteOrderMark("\xef\xbb\xbf", 3);
} // namespace

QByteArray ListFile::format(const QStringList &entries)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray bytes;
    if (entries.value(0).startsWith(QChar(ByteOrderMark)))
        bytes = Utf8ByteOrderMark.toByteArray();
    for (const QString &entry : entries)
        appendEntry(bytes, encoder, entry);
    return bytes;
}

ListFile::ReadResult ListFile::read(const QString &path)
{
    PackedReadResult packed = readPacked(path);
    ReadResult result;
    result.ok = packed.ok;
    result.error = std::move(packed.error);
    result.entries = packed.entries.toStrings();
    return result;
}

ListFile::PackedReadResult ListFile::readPacked(const QString &path)
{
    PackedReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.error = u"Cannot open %1: %2"_s.arg(shown(path), file.errorString());
        return result;
    }
    // The file goes straight into the list's block, a piece at a time so that each piece is
    // split while it is still in the cache.
    LineSplitter splitter(file.size());
    for (;;) {
        qsizetype room = 0;
        char *to = splitter.space(1, &room);
        const qint64 got = file.read(to, qMin(room, ChunkSize));
        if (got < 0) {
            result.error = u"Cannot read %1: %2"_s.arg(shown(path), file.errorString());
            return result;
        }
        if (got == 0)
            break;
        splitter.added(got);
    }
    result.entries = splitter.finish();
    result.ok = true;
    return result;
}

bool ListFile::looksLikeText(const PackedList &list)
{
    // The block is UTF-8 with every entry ended by CR LF, and no entry holds a CR or an LF of its
    // own; a C1 control character is the two bytes C2 80 to C2 9F.
    const QByteArrayView bytes = list.lines();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype unreadable = 0;
    bool lineUnreadable = false;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        if (b >= 0x20 && b < 0x7F)
            continue;
        if (b == '\n') {
            if (lineUnreadable && ++unreadable > FewUnreadableLines)
                return false;
            lineUnreadable = false;
        } else if (b == 0) {
            return false;
        } else if (b == 0x7F || (b < 0x20 && b != '\t' && b != '\r')
            || (b == 0xC2 && i + 1 < size && data[i + 1] >= 0x80 && data[i + 1] < 0xA0)) {
            lineUnreadable = true;
        }
    }
    return true;
}

QString ListFile::temporaryPath(const QString &path)
{
    if (path.endsWith(u".txt"))
        return path.chopped(4) + u".bk_"_s;
    return path + u".bk_"_s;
}

ListFile::SaveResult ListFile::save(const QString &path, const QStringList &entries) const
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray chunk;
    chunk.reserve(ChunkSize + 4096);
    qsizetype next = 0;
    bool markPending = entries.value(0).startsWith(QChar(ByteOrderMark));
    return saveBytes(path, [&](QByteArrayView *piece) {
        if (std::exchange(markPending, false)) {
            *piece = Utf8ByteOrderMark;
            return true;
        }
        chunk.resize(0); // keeps the room for the next chunk
        while (next < entries.size() && chunk.size() < ChunkSize)
            appendEntry(chunk, encoder, entries.at(next++));
        *piece = chunk;
        return !chunk.isEmpty();
    });
}

// The packed list holds the file's bytes as they are saved: they are written as they stand.
ListFile::SaveResult ListFile::save(const QString &path, const PackedList &entries) const
{
    const QByteArrayView lines = entries.lines();
    qsizetype written = 0;
    bool markPending = lines.startsWith(Utf8ByteOrderMark);
    return saveBytes(path, [&](QByteArrayView *piece) {
        if (std::exchange(markPending, false)) {
            *piece = Utf8ByteOrderMark;
            return true;
        }
        *piece = lines.sliced(written, qMin(ChunkSize, lines.size() - written));
        written += piece->size();
        return !piece->isEmpty();
    });
}

template <typename NextPiece>
ListFile::SaveResult ListFile::saveBytes(const QString &path, NextPiece nextPiece) const
{
    const QString tempPath = temporaryPath(path);
    SaveResult result;
    auto fail = [&](Step step, const QString &what, const QString &reason) {
        result.failedStep = step;
        result.error = u"%1 %2: %3"_s.arg(what, shown(tempPath), reason);
        QFile::remove(tempPath);
        return result;
    };

    QFile temp(tempPath);
    if (m_injectedFailure == Step::Open)
        return fail(Step::Open, u"Cannot create"_s, InjectedReason);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(Step::Open, u"Cannot create"_s, temp.errorString());
    // The replacement keeps the access rights of the file it replaces.
    if (QFileInfo::exists(path))
        temp.setPermissions(QFile::permissions(path));

    auto writePiece = [&](QByteArrayView piece) {
        if (m_injectedFailure == Step::Write)
            return false;
        const qint64 offset = temp.pos();
        const bool written = temp.write(piece.data(), piece.size()) == piece.size();
#ifdef Q_OS_LINUX
        // Start the disk writes now, while the rest is still being written; the sync at the end
        // then waits for less.
        if (written)
            ::sync_file_range(temp.handle(), offset, piece.size(), SYNC_FILE_RANGE_WRITE);
#endif
        return written;
    };
    QByteArrayView piece;
    while (nextPiece(&piece)) {
        if (!writePiece(piece))
            return fail(Step::Write, u"Cannot write"_s,
                m_injectedFailure == Step::Write ? InjectedReason : temp.errorString());
    }

    QString reason;
    if (m_injectedFailure == Step::Flush)
        return fail(Step::Flush, u"Cannot write"_s, InjectedReason);
    if (!syncToDisk(temp, reason))
        return fail(Step::Flush, u"Cannot write"_s, reason);
    temp.close();
    if (temp.error() != QFileDevice::NoError)
        return fail(Step::Flush, u"Cannot write"_s, temp.errorString());

    // One step that puts the new file in the old one's place: the list file is either wholly
    // old or wholly new, whatever happens meanwhile.
    if (m_injectedFailure == Step::Rename)
        return fail(Step::Rename, u"Cannot rename"_s, InjectedReason);
    std::error_code renameError;
    std::filesystem::rename(fsPath(tempPath), fsPath(path), renameError);
    if (renameError) {
        result.failedStep = Step::Rename;
        result.error = u"Cannot rename %1 to %2: %3"_s.arg(
            shown(tempPath), shown(path), QString::fromLocal8Bit(renameError.message()));
        QFile::remove(tempPath);
        return result;
    }
    syncFolder(path);
    result.ok = true;
    return result;
}
