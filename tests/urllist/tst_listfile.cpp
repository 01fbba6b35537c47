// The list file on its own: its format, reading, and saves that must never damage the old file.

#include "ListFile.h"
#include "MountedFolder.h"
#include "SaveLoopLists.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

// Lets ListFile::Step travel through QTest data columns in failedSaveKeepsOldFile.
Q_DECLARE_METATYPE(ListFile::Step)

namespace
{

// The bytes of the file before each save. Any failed save must leave exactly these bytes.
const QByteArray OldContent = "http://old.example.com/\r\nhttp://kept.example.com/\r\n";

} // namespace

class TestListFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void parse_data();
    void parse();
    void format_data();
    void format();
    void manyLinesOpenWhole();

    void readsWindows1252File();
    void readFailureNamesFileAndReason_data();
    void readFailureNamesFileAndReason();
    void roundTripKeepsNonAsciiText();
    void firstEntryStartingWithByteOrderMarkSurvives();
    void packedListKeepsEntries_data();
    void packedListKeepsEntries();
    void packedSaveAndReadOfLongFile_data();
    void packedSaveAndReadOfLongFile();
    void saveReplacesFileAndLeavesNoTemporary();
    void saveKeepsAccessRightsOfReplacedFile();

    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void saveIntoReadOnlyFolderKeepsOldFile();
    void saveOntoFullDiskKeepsOldFile();
    void killedSaveLeavesOldOrNewFile();
};

void TestListFile::init()
{
    // Any warning from the list file code fails the test.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestListFile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    // An empty file has no entries, while a file of only spaces has one empty entry.
    QTest::newRow("empty file") << QByteArray() << QStringList();
    // The line end after the last line does not create an extra empty entry.
    QTest::newRow("final line end gives no empty entry") << QByteArray(
        "http://a/\r\nhttp://b/\r\n") << QStringList { u"http://a/"_s, u"http://b/"_s };
    // An empty line stays as an empty entry, and the spaces around the last line are trimmed.
    QTest::newRow("three lines, last without line end")
        << QByteArray("http://a/\r\n\r\n   http://b/   ")
        << QStringList { u"http://a/"_s, QString(), u"http://b/"_s };
    // LF, a lone CR and CR LF each end one line.
    QTest::newRow("LF and lone CR end lines too")
        << QByteArray("a\nb\rc\r\nd") << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
    // The first CR is followed by another CR, not LF, so it ends a alone. The CR LF that follows
    // then ends an empty line.
    QTest::newRow("CR before CR LF is an empty line")
        << QByteArray("a\r\r\nb") << QStringList { u"a"_s, QString(), u"b"_s };
    // Two line ends give two empty entries and nothing after them.
    QTest::newRow("only line ends") << QByteArray("\r\n\n") << QStringList { QString(), QString() };
    QTest::newRow("spaces only, no line end") << QByteArray("   ") << QStringList { QString() };
    // Trimming removes only spaces, so the tabs at both ends stay.
    QTest::newRow("only spaces are trimmed, tabs stay")
        << QByteArray(" \tx y\t \r\n") << QStringList { u"\tx y\t"_s };
    QTest::newRow("UTF-8") << QByteArray("http://b\xc3\xbc\x63her.de/\xe4\xb8\xad\r\n")
                           << QStringList { u"http://b\u00fccher.de/\u4e2d"_s };
    // A byte order mark at the start of the file is dropped before the first line is read.
    QTest::newRow("UTF-8 byte order mark dropped")
        << QByteArray("\xef\xbb\xbfhttp://a/\r\n") << QStringList { u"http://a/"_s };
    // With any invalid UTF-8 in the file, the whole file is read as Windows-1252. 0x80 becomes the
    // euro sign, 0x93 and 0x94 become curly quotes, and 0x81 becomes U+0081.
    QTest::newRow("invalid UTF-8 read as Windows-1252")
        << QByteArray("caf\xe9 \x80 \x93q\x94 \x81\r\n")
        << QStringList { u"caf\u00e9 \u20ac \u201cq\u201d \u0081"_s };
    // A sequence cut off at the end of the file counts as invalid UTF-8.
    QTest::newRow("UTF-8 cut off at the end is Windows-1252")
        << QByteArray("a\r\n\xc3") << QStringList { u"a"_s, u"\u00c3"_s };
    QTest::newRow("UTF-8 cut off at a line end is Windows-1252")
        << QByteArray("\xc3\r\n\xa9") << QStringList { u"\u00c3"_s, u"\u00a9"_s };
    // The first line alone, C3 A9, is valid UTF-8 é. The stray E9 on the second line makes the
    // whole file Windows-1252, so the first line becomes Ã©.
    QTest::newRow("invalid UTF-8 late in the file turns every line Windows-1252")
        << QByteArray("\xc3\xa9\r\n\xe9") << QStringList { u"\u00c3\u00a9"_s, u"\u00e9"_s };
    // Only the mark that starts the file is dropped. On the second line, U+FEFF stays in the
    // entry.
    QTest::newRow("byte order mark only at the start") << QByteArray("\xef\xbb\xbf \r\n\xef\xbb\xbf"
                                                                     "b")
                                                       << QStringList { QString(), u"\ufeffb"_s };
}

void TestListFile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    // Parsed in one piece.
    QCOMPARE(ListFile::parse(bytes), entries);
    // A file is read in pieces: lines, line ends and characters cut at any byte read the same.
    for (const qsizetype pieceSize : { 1, 2, 3, 5 })
        QCOMPARE(ListFile::parse(bytes, pieceSize), entries);
}

void TestListFile::format_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");

    // An empty list writes an empty file, with no line end.
    QTest::newRow("empty list, empty file") << QStringList() << QByteArray();
    // Empty entries still get their CR LF, so they survive a round trip.
    QTest::newRow("CR LF after every entry, the last too") << QStringList { u"http://a/"_s,
        QString(), u"b"_s } << QByteArray("http://a/\r\n\r\nb\r\n");
    // UTF-8 with no byte order mark. The emoji takes four bytes.
    QTest::newRow("UTF-8") << QStringList { u"\u00e9\u4e2d\U0001F600"_s }
                           << QByteArray("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\r\n");
}

void TestListFile::format()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ListFile::format(entries), bytes);
}

void TestListFile::manyLinesOpenWhole()
{
    const QStringList entries = saveLoopList(0, 70000);
    // 70000 entries written and parsed back must come out equal, in the same order.
    QCOMPARE(ListFile::parse(ListFile::format(entries)), entries);
}

void TestListFile::readsWindows1252File()
{
    // The file under TEST_DATA_DIR must be read as Windows-1252, so its é, euro sign and curly
    // quotes come out as these characters.
    const ListFile::ReadResult read = ListFile::read(QStringLiteral(TEST_DATA_DIR "/cp1252.txt"));
    QVERIFY2(read.ok, qPrintable(read.error));
    const QStringList expected { u"http://www.example.com/caf\u00e9"_s,
        u"http://example.org/\u20acuro \u201cquoted\u201d"_s, u"http://example.net/na\u00efve"_s };
    QCOMPARE(read.entries, expected);
}

void TestListFile::readFailureNamesFileAndReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("makeFolder");
    QTest::newRow("missing file") << u"missing.txt"_s << false;
    QTest::newRow("a folder") << u"folder.txt"_s << true;
}

void TestListFile::readFailureNamesFileAndReason()
{
    QFETCH(QString, name);
    QFETCH(bool, makeFolder);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // QDir() with an absolute path makes the folder at that path. Reading a folder must fail like
    // reading a missing file.
    if (makeFolder)
        QVERIFY(QDir().mkdir(path));
    const ListFile::ReadResult read = ListFile::read(path);
    QVERIFY(!read.ok);
    // A failed read gives no entries, not a part of the file.
    QVERIFY(read.entries.isEmpty());
    QVERIFY2(read.error.contains(QDir::toNativeSeparators(path)), qPrintable(read.error));
    // The message must be longer than the path by more than ten characters, which leaves room for
    // the reason.
    QVERIFY2(read.error.size() > path.size() + 10, qPrintable(read.error)); // a reason follows
}

// A byte order mark that starts the file is dropped on reading, so a first entry that itself
// starts with U+FEFF gets a mark in front of it; no other file gets one.
void TestListFile::firstEntryStartingWithByteOrderMarkSurvives()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"mark.txt"_s);
    const QStringList entries { u"\ufeffa"_s, u"\ufeffb"_s };
    const ListFile listFile;
    // Both overloads of save, the list of strings and the packed list, must write the same bytes.
    for (const bool packed : { false, true }) {
        const ListFile::SaveResult saved = packed
            ? listFile.save(path, PackedList::fromStrings(entries))
            : listFile.save(path, entries);
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first mark is the one reading drops. The second is the first entry's own U+FEFF. The
        // second entry's mark is simply part of its text.
        QCOMPARE(file.readAll(),
            QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                       "a\r\n\xef\xbb\xbf"
                       "b\r\n"));
        const ListFile::ReadResult read = ListFile::read(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.entries, entries);
    }
    // U+FEFF at the end of an entry is not at the start of the file, so no extra mark is written.
    QVERIFY(listFile.save(path, QStringList { u"a\ufeff"_s }).ok);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a\xef\xbb\xbf\r\n"));
}

void TestListFile::roundTripKeepsNonAsciiText()
{
    QTemporaryDir dir;
    // The file name is non-ASCII too, so the path must be handled as Unicode when it is opened.
    const QString path = dir.filePath(u"r\u00e9sum\u00e9 \u4e2d.txt"_s);
    const QStringList entries { u"http://b\u00fccher.example/\u00e4\u00f6\u00fc"_s,
        u"http://xn--example/\u041c\u043e\u0441\u043a\u0432\u0430"_s, u"   spaces go   "_s,
        QString(), u"\U0001F600 \u20ac \u201cq\u201d"_s, u"two\r\nlines"_s };
    const ListFile listFile;
    const ListFile::SaveResult saved = listFile.save(path, entries);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    const ListFile::ReadResult read = ListFile::read(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    const QStringList expected { entries[0], entries[1], u"spaces go"_s, QString(), entries[4],
        u"two"_s, u"lines"_s };
    QCOMPARE(read.entries, expected);
}

void TestListFile::packedListKeepsEntries_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("none") << QStringList();
    QTest::newRow("only empty entries") << QStringList { QString(), QString() };
    QTest::newRow("non-ASCII, empty, spaces and line ends within")
        << QStringList { u"http://b\u00fccher.example/\u00e4"_s, QString(),
               u"\U0001F600 \u20ac \u201cq\u201d"_s, u"  inner spaces stay  "_s, u"two\r\nlines"_s,
               u"\ufeffmark first"_s, u"\u041c\u043e\u0441\u043a\u0432\u0430"_s };
}

// A packed list gives back what it was given, entry by entry and all at once, and saves the same
// bytes as the list of strings.
void TestListFile::packedListKeepsEntries()
{
    QFETCH(QStringList, entries);
    // fromStrings packs the strings, and size and at must give each one back.
    PackedList packed = PackedList::fromStrings(entries);
    QCOMPARE(packed.size(), entries.size());
    QCOMPARE(packed.toStrings(), entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(packed.at(i), entries.at(i));
        QCOMPARE(packed.utf8At(i), entries.at(i).toUtf8());
    }
    // An index past the end gives a null QString.
    QVERIFY(packed.at(entries.size()).isNull());

    // A copy keeps its entries when the original grows, and the other way round.
    const PackedList copy = packed;
    // append takes strings and appendUtf8 takes bytes already in UTF-8. Both add one entry each.
    packed.append({ u"http://later/\u00e9"_s });
    packed.appendUtf8("http://bytes/");
    QCOMPARE(copy.toStrings(), entries);
    QCOMPARE(packed.toStrings(),
        entries + QStringList({ u"http://later/\u00e9"_s, u"http://bytes/"_s }));

    QTemporaryDir dir;
    const QString fromStrings = dir.filePath(u"strings.txt"_s);
    const QString fromPacked = dir.filePath(u"packed.txt"_s);
    const ListFile listFile;
    // The strings are saved to one file and the packed copy to another, and the two files must
    // hold the same bytes.
    QVERIFY(listFile.save(fromStrings, entries).ok);
    const ListFile::SaveResult saved = listFile.save(fromPacked, copy);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(contentOf(fromPacked), contentOf(fromStrings));
    QCOMPARE(contentOf(fromPacked), ListFile::format(entries));
}

void TestListFile::packedSaveAndReadOfLongFile_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    // windows1252 writes every line as Latin-1 bytes, so é is the single byte E9, which is invalid
    // UTF-8 and turns the file Windows-1252.
    QTest::addColumn<bool>("windows1252");
    // shortLines writes one-digit lines without padding, so many line ends fall inside each piece.
    QTest::addColumn<bool>("shortLines");
    QTest::newRow("CR LF") << QByteArray("\r\n") << false << false;
    QTest::newRow("LF") << QByteArray("\n") << false << false;
    QTest::newRow("LF, short lines") << QByteArray("\n") << false << true;
    QTest::newRow("lone CR") << QByteArray("\r") << false << false;
    // An empty lineEnd makes each line end a random choice of CR LF, LF or lone CR.
    QTest::newRow("mixed") << QByteArray() << false << false;
    QTest::newRow("mixed, Windows-1252") << QByteArray() << true << false;
}

// A file of several megabytes, read in pieces whose edges fall anywhere in lines, line ends and
// characters, with spaces to trim around the lines.
void TestListFile::packedSaveAndReadOfLongFile()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(bool, windows1252);
    QFETCH(bool, shortLines);
    const QByteArray ends[] = { "\r\n", "\n", "\r" };
    // The fixed seed makes the same file on every run.
    QRandomGenerator random(7);
    QByteArray bytes;
    QStringList expected;
    // Lines are added until the file reaches 5 MiB.
    for (int i = 0; bytes.size() < 5 * 1024 * 1024; ++i) {
        // In the normal rows, every 97th line, including the first, is empty, to check that empty
        // entries survive. Short rows write i modulo 10.
        const QString text = shortLines ? QString::number(i % 10)
            : i % 97 == 0               ? QString()
                                        : u"http://example-%1.com/\u00e9\u4e2d/%2"_s.arg(i).arg(
                                            QString(random.bounded(40), u'x'));
        QByteArray line
            = windows1252 ? u"http://example-%1.com/caf\u00e9"_s.arg(i).toLatin1() : text.toUtf8();
        expected.append(windows1252 ? u"http://example-%1.com/caf\u00e9"_s.arg(i) : text);
        // Up to two spaces on each side are added. Reading trims them, so the expected text has
        // none.
        if (!shortLines)
            line = QByteArray(random.bounded(3), ' ') + line + QByteArray(random.bounded(3), ' ');
        QByteArray end = lineEnd.isEmpty() ? ends[random.bounded(3)] : lineEnd;
        if (line.isEmpty() && end == "\n" && bytes.endsWith('\r'))
            end = "\r"; // a lone CR and then LF would be one line end
        bytes += line + end;
    }
    if (windows1252) {
        // A final byte with no line end. As Windows-1252 it is the euro sign, so the last line
        // must be read without a line end.
        bytes += "\x80";
        expected.append(u"\u20ac"_s);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(u"long.txt"_s);
    QVERIFY(writeFile(path, bytes));
    // readPacked reads straight into a packed list, and its entries must match the lines as
    // written.
    ListFile::PackedReadResult read = ListFile::readPacked(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.entries.size(), expected.size());
    QCOMPARE(read.entries.toStrings(), expected);

    // Saved straight from the packed list: the same entries, each ended by CR LF.
    const ListFile listFile;
    // The save replaces the file it was read from.
    const ListFile::SaveResult saved = listFile.save(path, read.entries);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(contentOf(path), ListFile::format(expected));
    // The temporary that the save wrote is gone once the save succeeds.
    QVERIFY(!QFile::exists(ListFile::temporaryPath(path)));
}

void TestListFile::saveReplacesFileAndLeavesNoTemporary()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    QVERIFY(writeFile(path, OldContent));
    // list.bk_ is the temporary name for list.txt, as the error check in failedSaveKeepsOldFile
    // also shows. A stale copy of it must not stop the save or be left behind.
    QVERIFY(writeFile(dir.filePath(u"list.bk_"_s), "stale temporary of an earlier run"));
    const ListFile listFile;
    const ListFile::SaveResult saved = listFile.save(path, { u"http://new/"_s });
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(contentOf(path), QByteArray("http://new/\r\n"));
    // Only the list itself remains in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { u"list.txt"_s });
}

void TestListFile::saveKeepsAccessRightsOfReplacedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    QVERIFY(writeFile(path, OldContent));
    // Owner read and write plus group read, so a save that dropped or added rights would show.
    const auto rights = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, rights));
    const ListFile listFile;
    QVERIFY(listFile.save(path, { u"x"_s }).ok);
    // ReadUser and WriteUser describe the current user, here the owner, so they are masked out.
    // The remaining bits must match the old file's rights.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), rights);
}

void TestListFile::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<ListFile::Step>("injected");
    QTest::addColumn<bool>("targetIsFolder");
    QTest::newRow("temporary cannot be created") << ListFile::Step::Open << false;
    QTest::newRow("write fails") << ListFile::Step::Write << false;
    QTest::newRow("flush to disk fails") << ListFile::Step::Flush << false;
    QTest::newRow("rename fails") << ListFile::Step::Rename << false;
    // A real rename failure: a file cannot replace a folder.
    QTest::newRow("rename onto a folder") << ListFile::Step::None << true;
}

void TestListFile::failedSaveKeepsOldFile()
{
    QFETCH(ListFile::Step, injected);
    QFETCH(bool, targetIsFolder);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    if (targetIsFolder) {
        QVERIFY(QDir().mkdir(path));
        // A file inside the folder shows whether the folder survived untouched.
        QVERIFY(writeFile(path + u"/inside"_s, OldContent));
    } else {
        QVERIFY(writeFile(path, OldContent));
    }

    ListFile listFile;
    // The injected step is made to fail even though the disk would allow it.
    listFile.setInjectedFailure(injected);
    // Large enough to need several writes.
    const ListFile::SaveResult saved = listFile.save(path, saveLoopList(1, 50000));
    QVERIFY(!saved.ok);
    // failedStep names the step that failed. The folder case fails at Rename.
    QCOMPARE(saved.failedStep, targetIsFolder ? ListFile::Step::Rename : injected);
    // The error names the temporary, in native separators, because that is the file the failed
    // step worked on.
    QVERIFY2(saved.error.contains(QDir::toNativeSeparators(dir.filePath(u"list.bk_"_s))),
        qPrintable(saved.error));

    QCOMPARE(contentOf(targetIsFolder ? path + u"/inside"_s : path), OldContent);
    // A failed save removes its temporary at every step.
    QVERIFY(!QFile::exists(dir.filePath(u"list.bk_"_s)));
}

void TestListFile::saveIntoReadOnlyFolderKeepsOldFile()
{
#ifndef Q_OS_LINUX
    QSKIP("The read-only folder is made with Linux calls");
#else
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"readonly"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + u"/list.txt"_s;
    QVERIFY(writeFile(path, OldContent));

    const QByteArray native = QFile::encodeName(folder);
    std::optional<Mounted> mounted;
    if (::geteuid() != 0) {
        // Without root, removing the write bits is enough to stop a new file from being created in
        // the folder.
        QVERIFY(::chmod(native.constData(), 0555) == 0);
    } else {
        // The super-user writes through permission bits; a read-only mount holds even for it.
        if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("Running as root without the right to mount a read-only folder");
        // The mount is kept in mounted while the test runs.
        mounted.emplace(native);
        if (::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)
            != 0)
            QSKIP("Running as root without the right to make a folder read-only");
    }

    const ListFile listFile;
    const ListFile::SaveResult saved = listFile.save(path, { u"http://new/"_s });
    // Write permission is restored before the checks, so the temporary folder can be removed even
    // if one fails.
    if (::geteuid() != 0)
        ::chmod(native.constData(), 0755);
    QVERIFY(!saved.ok);
    // With the folder read-only, the temporary cannot be created, so the save fails at its first
    // step.
    QCOMPARE(saved.failedStep, ListFile::Step::Open);
    QCOMPARE(contentOf(path), OldContent);
    QVERIFY(!QFile::exists(folder + u"/list.bk_"_s));
#endif
}

void TestListFile::saveOntoFullDiskKeepsOldFile()
{
#ifndef Q_OS_LINUX
    QSKIP("The small disk is a Linux tmpfs");
#else
    QTemporaryDir dir;
    const QByteArray native = QFile::encodeName(dir.path());
    // A 64 KiB tmpfs is mounted over the temporary folder, so a large save runs out of space.
    if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("Cannot mount a small tmpfs here (needs the right to mount)");
    const Mounted mounted(native);

    const QString path = dir.filePath(u"list.txt"_s);
    QVERIFY(writeFile(path, OldContent));
    const ListFile listFile;
    // About 250 kB cannot fit in 64 KiB, so the temporary fails while it is being written.
    const ListFile::SaveResult saved = listFile.save(path, saveLoopList(1, 5000)); // ~250 kB
    QVERIFY(!saved.ok);
    QCOMPARE(saved.failedStep, ListFile::Step::Write);
    QCOMPARE(contentOf(path), OldContent);
    QVERIFY(!QFile::exists(dir.filePath(u"list.bk_"_s)));
    // The space of the failed temporary is free again: a small list still fits.
    QVERIFY(listFile.save(path, { u"http://small/"_s }).ok);
    QCOMPARE(contentOf(path), QByteArray("http://small/\r\n"));
#endif
}

void TestListFile::killedSaveLeavesOldOrNewFile()
{
#ifdef Q_OS_WIN
    QSKIP("Kills the saving process with SIGKILL");
#else
    // The quick form by default; bench/kill-save runs the long one (200 kills of a million-entry
    // list) through these two variables.
    const auto setting = [](const char *name, int fallback) {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(name, &ok);
        return ok && value > 0 ? value : fallback;
    };
    const int Entries = setting("TAVRIN_KILL_ENTRIES", 100000); // about 4 MB a save
    const int Rounds = setting("TAVRIN_KILL_ROUNDS", 20);
    // The bytes of two lists. The file starts as the first one, and after every kill it must hold
    // exactly one of them.
    const QByteArray lists[2] = { ListFile::format(saveLoopList(0, Entries)),
        ListFile::format(saveLoopList(1, Entries)) };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    QVERIFY(writeFile(path, lists[0]));

    int savesSeen = 0;
    int killedMidSave = 0;
    QElapsedTimer all;
    all.start();
    for (int round = 0; round < Rounds; ++round) {
        QProcess saver;
        // The saving program gets the file path and the entry count.
        saver.start(QStringLiteral(SAVE_LOOP_PROGRAM), { path, QString::number(Entries) });
        QVERIFY(saver.waitForStarted());
        // The saver saves over and over; the kill comes at a random moment of the saves that
        // follow its first one, however slow this machine (or a sanitizer build) makes them.
        QElapsedTimer firstSave;
        firstSave.start();
        // The first output the saver writes is taken as the end of its first save, waiting up to
        // two minutes.
        QVERIFY2(saver.waitForReadyRead(120000), "the saving process finished no save");
        // The time of the first save, at least 20 ms, bounds the random wait before the kill.
        const int period = int(std::max<qint64>(firstSave.elapsed(), 20));
        QThread::msleep(QRandomGenerator::global()->bounded(period));
        saver.kill(); // SIGKILL: no chance to clean up
        QVERIFY(saver.waitForFinished());
        // A killed process must end with CrashExit. A normal exit would mean the kill came too
        // late.
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        // Each finished save prints saved, and the total must be above zero at the end.
        savesSeen += saver.readAllStandardOutput().count("saved");
        // A temporary left beside the file means the kill came during a save.
        if (QFile::exists(dir.filePath(u"list.bk_"_s)))
            ++killedMidSave;

        const QByteArray now = contentOf(path);
        // Whether or not the kill came during a save, the list file must be complete, either list
        // and never a mix.
        QVERIFY2(now == lists[0] || now == lists[1],
            qPrintable(u"round %1: the list file is neither list (%2 bytes)"_s.arg(round).arg(
                now.size())));
        // Nothing else is left behind but the temporary of the save that was cut short.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Any other name would be a file the save left beside the list.
        for (const QString &name : left)
            QVERIFY2(name == u"list.txt"_s || name == u"list.bk_"_s, qPrintable(name));
    }
    qInfo("%d saves finished, %d of %d kills hit a save under way (%d entries, %lld ms)", savesSeen,
        killedMidSave, Rounds, Entries, qlonglong(all.elapsed()));
    // Without finished saves and without kills that came during a save, the rounds would not have
    // checked both outcomes.
    QVERIFY2(savesSeen > 0, "the saving process never finished a save");
    QVERIFY2(killedMidSave > 0, "no kill hit a save under way");
#endif
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
