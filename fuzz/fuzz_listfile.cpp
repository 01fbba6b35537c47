// The list file reader, fed the whole file, in pieces of several sizes and from a real file, and
// the packed list that holds what it read.
//
// Input: the file's bytes. Its first byte also picks one more piece size.

#include "FuzzSupport.h"

#include "ListFile.h"
#include "PackedList.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

void compareLists(const QStringList &expected, const QStringList &actual, const char *what)
{
    if (expected != actual)
        Fuzz::fail(what, "expected " + Fuzz::shown(expected) + "\nactual   " + Fuzz::shown(actual));
}

// The reader of files knows the size beforehand and fills the list's block from the file; the
// same bytes must give the same list.
QStringList readThroughFile(QByteArrayView bytes)
{
    static const QTemporaryDir folder;
    static const QString path = folder.filePath(u"list.txt"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), bytes.size()) != bytes.size())
        Fuzz::fail("cannot write the list file", path.toUtf8());
    file.close();
    const ListFile::PackedReadResult read = ListFile::readPacked(path);
    Fuzz::check(read.ok, "reading the list file failed", [&] { return read.error.toUtf8(); });
    return read.entries.toStrings();
}

// The text check as plainly defined, over the entries as texts: no NUL, and at most a few entries
// with another control character (tab aside), C1 included.
bool looksLikeTextPlainly(const QStringList &entries)
{
    qsizetype unreadable = 0;
    for (const QString &entry : entries) {
        bool control = false;
        for (const QChar c : entry) {
            if (c.unicode() == 0)
                return false;
            if (c.category() == QChar::Other_Control && c != u'\t')
                control = true;
        }
        if (control)
            ++unreadable;
    }
    return unreadable <= ListFile::FewUnreadableLines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes = Fuzz::bytesOf(data, size);
    const QStringList entries = ListFile::parse(bytes);

    for (const QString &entry : entries) {
        Fuzz::check(!entry.contains(u'\r') && !entry.contains(u'\n'), "an entry holds a line end",
            [&] { return Fuzz::shown(entry); });
        Fuzz::check(!entry.startsWith(u' ') && !entry.endsWith(u' '), "an entry was not trimmed",
            [&] { return Fuzz::shown(entry); });
    }

    const qsizetype extraPiece = bytes.isEmpty() ? 4 : 1 + uint8_t(bytes.front()) % 61;
    for (const qsizetype pieceSize : { qsizetype(1), qsizetype(2), qsizetype(3), extraPiece })
        compareLists(entries, ListFile::parse(bytes, pieceSize), "pieces read differently");
    compareLists(entries, readThroughFile(bytes), "the file read differently");

    // Open List's question about files that are no list: the scan of the block agrees with the
    // check of the texts.
    const PackedList read = PackedList::fromStrings(entries);
    Fuzz::check(ListFile::looksLikeText(read) == looksLikeTextPlainly(entries),
        "the text check disagrees with its plain definition", [&] { return Fuzz::shown(entries); });

    // What is saved reads back the same.
    const QByteArray saved = ListFile::format(entries);
    compareLists(entries, ListFile::parse(saved), "a saved list read back differently");

    // The block holds the entries as saved; a first entry that starts with U+FEFF is saved behind
    // a byte order mark of its own, which the block does not hold.
    const qsizetype mark = entries.value(0).startsWith(QChar(0xFEFF)) ? 3 : 0;
    const QByteArrayView block = QByteArrayView(saved).sliced(mark);
    const PackedList packed = PackedList::fromStrings(entries);
    Fuzz::check(packed.size() == entries.size(), "the packed list lost entries");
    Fuzz::check(packed.lines() == block, "the packed list's block is not the saved file");
    Fuzz::check(packed.isValidUtf8(), "the packed list of texts is not UTF-8");
    compareLists(entries, packed.toStrings(), "the packed list gave other texts");
    for (qsizetype i = 0; i < packed.size(); ++i) {
        Fuzz::check(packed.at(i) == entries.at(i), "an entry of the packed list changed");
        Fuzz::check(packed.utf8At(i) == entries.at(i).toUtf8(), "an entry's bytes changed");
    }

    // Appending entries one by one, as bytes or as text, gives the same block.
    PackedList appended;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i % 2 == 0)
            appended.appendUtf8(entries.at(i).toUtf8());
        else
            appended.append(QStringList { entries.at(i) });
    }
    Fuzz::check(appended.lines() == block, "appended entries differ from the saved file");
    return 0;
}
