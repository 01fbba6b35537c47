#include "ListFile.h"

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

// Windows-1252 in its range 0x80-0x9f; the five unassigned bytes keep their C1 code points.
constexpr char16_t Cp1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = (b >= 0x80 && b < 0xA0) ? Cp1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

enum class Encoding { Utf8, Cp1252 };

// Cuts a list file's bytes, given in pieces of any size, into entries. Line ends are ASCII and
// never part of a UTF-8 sequence, so each line is decoded on its own, straight into its entry:
// no copy of the whole file, in bytes or as text, is ever held.
class LineSplitter
{
public:
    explicit LineSplitter(Encoding encoding)
        : m_encoding(encoding)
    {
    }

    // False once a line turned out not to be UTF-8 (in UTF-8 mode): the file needs another
    // reading as Windows-1252.
    bool feed(QByteArrayView bytes)
    {
        const char *data = bytes.data();
        const qsizetype size = bytes.size();
        qsizetype pos = 0;
        if (m_afterCr && size > 0) {
            m_afterCr = false;
            if (data[0] == '\n')
                pos = 1;
        }
        // The next LF is kept until passed, so files with lone CRs are scanned once too.
        const char *nextLf = nullptr;
        qsizetype lfSearchFrom = pos;
        while (pos < size) {
            if (!nextLf || nextLf < data + pos) {
                nextLf = lfSearchFrom < size ? static_cast<const char *>(
                             std::memchr(data + lfSearchFrom, '\n', size_t(size - lfSearchFrom)))
                                             : nullptr;
                if (!nextLf)
                    nextLf = data + size;
                lfSearchFrom = nextLf - data + 1;
            }
            const auto *cr = static_cast<const char *>(
                std::memchr(data + pos, '\r', size_t(nextLf - (data + pos))));
            const char *lineEnd = cr ? cr : nextLf;
            if (lineEnd == data + size)
                break;
            if (!takeLine(QByteArrayView(data + pos, lineEnd - (data + pos))))
                return false;
            pos = lineEnd - data + 1;
            if (*lineEnd == '\r') {
                if (pos < size && data[pos] == '\n')
                    ++pos;
                else if (pos == size)
                    m_afterCr = true;
            }
        }
        m_carry.append(data + pos, size - pos);
        return true;
    }

    // A last line without a line end is still an entry; after a final line end there is none.
    bool finish()
    {
        if (m_carry.isEmpty())
            return true;
        const QByteArray last = std::exchange(m_carry, {});
        return emitLine(last);
    }

    QStringList takeEntries() { return std::exchange(m_entries, {}); }

private:
    bool takeLine(QByteArrayView tail)
    {
        if (m_carry.isEmpty())
            return emitLine(tail);
        m_carry.append(tail);
        const QByteArray line = std::exchange(m_carry, {});
        return emitLine(line);
    }

    bool emitLine(QByteArrayView line)
    {
        if (m_entries.isEmpty() && line.startsWith("\xef\xbb\xbf"))
            line = line.sliced(3); // a byte order mark is no part of the first entry
        // Only the space character is cut from the ends of a line; tabs and the rest stay. It is
        // one byte in both encodings, and no byte of a longer UTF-8 sequence looks like it.
        while (!line.isEmpty() && line.front() == ' ')
            line = line.sliced(1);
        while (!line.isEmpty() && line.back() == ' ')
            line.chop(1);
        if (m_encoding == Encoding::Cp1252) {
            m_entries.append(decodeCp1252(line));
            return true;
        }
        QString entry = m_utf8.decode(line);
        if (m_utf8.hasError())
            return false;
        m_entries.append(std::move(entry));
        return true;
    }

    Encoding m_encoding;
    // Stateless: a sequence cut off at the end of a line is invalid, not carried to the next.
    QStringDecoder m_utf8 { QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom };
    QByteArray m_carry; // the start of a line whose end is in a later piece
    bool m_afterCr = false; // the last piece ended with CR: an LF first in the next belongs to it
    QStringList m_entries;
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
    for (const Encoding encoding : { Encoding::Utf8, Encoding::Cp1252 }) {
        LineSplitter splitter(encoding);
        bool valid = true;
        for (qsizetype pos = 0; valid && pos < bytes.size(); pos += pieceSize)
            valid = splitter.feed(bytes.sliced(pos, qMin(pieceSize, bytes.size() - pos)));
        if (valid && splitter.finish())
            return splitter.takeEntries();
    }
    return {}; // not reached: every byte sequence is Windows-1252
}

QByteArray ListFile::format(const QStringList &entries)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray bytes;
    for (const QString &entry : entries)
        appendEntry(bytes, encoder, entry);
    return bytes;
}

ListFile::ReadResult ListFile::read(const QString &path)
{
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.error = u"Cannot open %1: %2"_s.arg(shown(path), file.errorString());
        return result;
    }
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    // Nearly every list is UTF-8; the rare one that is not is read a second time.
    for (const Encoding encoding : { Encoding::Utf8, Encoding::Cp1252 }) {
        if (!file.seek(0)) {
            result.error = u"Cannot read %1: %2"_s.arg(shown(path), file.errorString());
            return result;
        }
        LineSplitter splitter(encoding);
        bool valid = true;
        for (;;) {
            const qint64 got = file.read(buffer.data(), buffer.size());
            if (got < 0) {
                result.error = u"Cannot read %1: %2"_s.arg(shown(path), file.errorString());
                return result;
            }
            if (got == 0)
                break;
            if (!splitter.feed(QByteArrayView(buffer.constData(), got))) {
                valid = false;
                break;
            }
        }
        if (valid && splitter.finish()) {
            result.entries = splitter.takeEntries();
            result.ok = true;
            return result;
        }
    }
    return result; // not reached: every byte sequence is Windows-1252
}

QString ListFile::temporaryPath(const QString &path)
{
    if (path.endsWith(u".txt"))
        return path.chopped(4) + u".bk_"_s;
    return path + u".bk_"_s;
}

ListFile::SaveResult ListFile::save(const QString &path, const QStringList &entries) const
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

    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray chunk;
    chunk.reserve(ChunkSize + 4096);
    auto writeChunk = [&]() {
        if (m_injectedFailure == Step::Write)
            return false;
        const qint64 offset = temp.pos();
        const bool written = temp.write(chunk) == chunk.size();
#ifdef Q_OS_LINUX
        // Start the disk writes now, while the rest is still being encoded; the sync at the end
        // then waits for less.
        if (written)
            ::sync_file_range(temp.handle(), offset, chunk.size(), SYNC_FILE_RANGE_WRITE);
#endif
        chunk.clear();
        return written;
    };
    for (const QString &entry : entries) {
        appendEntry(chunk, encoder, entry);
        if (chunk.size() >= ChunkSize && !writeChunk())
            return fail(Step::Write, u"Cannot write"_s,
                m_injectedFailure == Step::Write ? InjectedReason : temp.errorString());
    }
    if (!chunk.isEmpty() && !writeChunk())
        return fail(Step::Write, u"Cannot write"_s,
            m_injectedFailure == Step::Write ? InjectedReason : temp.errorString());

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
