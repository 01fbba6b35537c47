#include "ListFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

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

namespace {

constexpr auto LineEnd = "\r\n";
// Bytes gathered before each write while saving: large enough that writing costs little more
// than copying, small enough that a long list needs no second copy of itself in memory.
constexpr qsizetype WriteChunk = 1 << 20;

// Windows-1252 in its range 0x80-0x9f; the five unassigned bytes keep their C1 code points.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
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

// Only the space character is cut from the ends of a line; tabs and the rest stay.
QStringView trimmedSpaces(QStringView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line[begin] == u' ')
        ++begin;
    while (end > begin && line[end - 1] == u' ')
        --end;
    return line.sliced(begin, end - begin);
}

QStringList splitLines(QStringView text)
{
    QStringList entries;
    const char16_t *chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i];
        if (c != u'\n' && c != u'\r')
            continue;
        entries.append(trimmedSpaces(text.sliced(lineStart, i - lineStart)).toString());
        if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    // A last line without a line end is still an entry; after a final line end there is none.
    if (lineStart < size)
        entries.append(trimmedSpaces(text.sliced(lineStart)).toString());
    return entries;
}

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

QString ListFile::decode(QByteArrayView bytes)
{
    // Stateless: a sequence cut off at the end of the file counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(bytes);
}

QStringList ListFile::parse(QByteArrayView bytes)
{
    return splitLines(decode(bytes));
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
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = u"Cannot open %1: %2"_s.arg(shown(path), file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = u"Cannot read %1: %2"_s.arg(shown(path), file.errorString());
        return result;
    }
    file.close();
    result.entries = parse(bytes);
    result.ok = true;
    return result;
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
    chunk.reserve(WriteChunk + 4096);
    auto writeChunk = [&]() {
        if (m_injectedFailure == Step::Write)
            return false;
        const bool written = temp.write(chunk) == chunk.size();
        chunk.clear();
        return written;
    };
    for (const QString &entry : entries) {
        appendEntry(chunk, encoder, entry);
        if (chunk.size() >= WriteChunk && !writeChunk())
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
