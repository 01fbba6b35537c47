// The recovery journal's file on its own: each record, and what is left after a power cut or a
// damaged byte.

#include "JournalFormat.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using JournalFormat::RecordType;

namespace
{

// A journal written record by record beside the list it stands for, as a plain list of texts: the
// list after each record is what reading the journal up to there must give back.
class Script
{
public:
    // The journal starts as the bare file header, and the first entries of m_ends and m_lists
    // stand for that header, so end(-1) and listAfter(-1) describe a journal with no records and
    // no list yet.
    Script() { m_journal = JournalFormat::fileHeader(); }

    void snapshot(const QStringList &entries)
    {
        // The model list is replaced before add() so that the list stored for this record is the
        // one after it.
        m_list = entries;
        add(RecordType::Snapshot, JournalFormat::snapshotPayload(PackedList::fromStrings(entries)));
    }
    void append(const QStringList &entries)
    {
        m_list += entries;
        add(RecordType::Append, JournalFormat::appendPayload(entries));
    }
    void truncate(qsizetype count)
    {
        // The model is cut to count entries. Callers here pass a count no larger than the list, so
        // resize only ever shrinks it.
        m_list.resize(count);
        add(RecordType::Truncate, JournalFormat::truncatePayload(count));
    }
    void remove(const QList<qsizetype> &rows)
    {
        // Rows are removed from the last one back so earlier removals do not shift the later
        // indices. For example, removing {1,3} from a,b,c,d,e takes d and then b, leaving a,c,e.
        // Removing from the front would take b and then e. The rows must be ascending, as someRows
        // gives them.
        for (auto row = rows.crbegin(); row != rows.crend(); ++row)
            m_list.removeAt(*row);
        add(RecordType::RemoveRows, JournalFormat::removeRowsPayload(rows));
    }
    void insert(const QList<qsizetype> &rows, const QStringList &entries)
    {
        // Each row is the entry's index in the list after the insert, and inserting in ascending
        // order keeps that true. For example, a,b,c with rows {0,2,5} becomes x,a,b,c, then
        // x,a,y,b,c, then x,a,y,b,c,z.
        for (qsizetype i = 0; i < rows.size(); ++i)
            m_list.insert(rows.at(i), entries.at(i));
        add(RecordType::InsertRows, JournalFormat::insertRowsPayload(rows, entries));
    }
    // Puts back the rows of `before` (a list this one was before those rows went).
    void insertFrom(const QList<qsizetype> &rows, const QStringList &before)
    {
        // Each row is taken from `before` at the same index, because once every row is back the
        // list equals `before`. The payload is built from the whole of `before` packed, not from
        // the rows' texts alone.
        for (qsizetype row : rows)
            m_list.insert(row, before.at(row));
        add(RecordType::InsertRows,
            JournalFormat::insertRowsPayload(rows, PackedList::fromStrings(before)));
    }
    // This record and saved() leave the entries alone, so listAfter stays the same across them.
    void listFile(bool known, const QString &basePath)
    {
        add(RecordType::ListFile, JournalFormat::listFilePayload(known, basePath));
    }
    void saved(bool saved) { add(RecordType::Saved, JournalFormat::savedPayload(saved)); }
    // A record as it stands, numbered in turn, that leaves the list as it is.
    void raw(RecordType type, const QByteArray &payload) { add(type, payload); }

    const QByteArray &journal() const { return m_journal; }
    const QStringList &list() const { return m_list; }
    // This counts records, not including the file header.
    qsizetype records() const { return m_types.size(); }
    // Where record k (from 0) ends; record -1 is the file header.
    qsizetype end(qsizetype k) const { return m_ends.at(k + 1); }
    const QStringList &listAfter(qsizetype k) const { return m_lists.at(k + 1); }
    RecordType type(qsizetype k) const { return m_types.at(k); }

private:
    // Records are numbered from 1 in the order they are added. m_list must already hold the list
    // after this record, because it is stored here as that record's result.
    void add(RecordType type, const QByteArray &payload)
    {
        JournalFormat::appendRecord(m_journal, type, quint32(m_types.size() + 1), payload);
        m_types.append(type);
        m_ends.append(m_journal.size());
        m_lists.append(m_list);
    }

    QByteArray m_journal;
    QStringList m_list;
    QList<RecordType> m_types;
    // The ends and lists are offset by one from m_types, since each starts with an entry for the
    // file header.
    QList<qsizetype> m_ends { JournalFormat::FileHeaderSize };
    QList<QStringList> m_lists { QStringList() };
};

QString address(QRandomGenerator &random)
{
    // An empty entry, non-ASCII, a line end within an entry, and plain addresses.
    static const QStringList texts = { u"http://example.com/%1"_s, u""_s, u"http://b.example/ü%1"_s,
        u"line\r\nbreak %1"_s, u"http://c.example/?q=%1"_s };
    // Choosing with the generator keeps every script reproducible from its seed.
    const QString &text = texts.at(random.bounded(int(texts.size())));
    // The empty text has no %1 for arg() to fill. arg() warns when a placeholder is missing, and
    // init() turns any warning into a failure.
    return text.isEmpty() ? text : text.arg(random.bounded(1000));
}

// Rows of a list of `size` entries: `count` of them at random, ascending.
QList<qsizetype> someRows(QRandomGenerator &random, qsizetype size, qsizetype count)
{
    QList<qsizetype> rows;
    // This is selection sampling. Each row is taken with chance count/(size-row), so exactly count
    // rows come out, in ascending order, when count ≤ size. If count exceeds size, every row is
    // taken. If size is 0, no rows are taken.
    for (qsizetype row = 0; row < size && count > 0; ++row) {
        if (random.bounded(size - row) < count) {
            rows.append(row);
            --count;
        }
    }
    return rows;
}

// A run of random changes, each recorded: appends, cuts, rows out and rows back in, the list file
// and its saved state. `rowsPerChange` is how many rows a removal or insertion touches at most.
Script randomScript(quint32 seed, qsizetype start, int changes, qsizetype rowsPerChange)
{
    // A fixed seed gives the same script on every run.
    QRandomGenerator random(seed);
    Script script;
    QStringList first;
    for (qsizetype i = 0; i < start; ++i)
        first.append(address(random));
    // The journal opens with a snapshot, so every later record has a list to act on.
    script.snapshot(first);
    for (int change = 0; change < changes; ++change) {
        const qsizetype size = script.list().size();
        // Cases 0 to 4 change the entries. The default case, hit by 5, records only the file and
        // saved state.
        switch (random.bounded(6)) {
        case 0: {
            QStringList added;
            for (int i = random.bounded(1, 40); i > 0; --i)
                added.append(address(random));
            script.append(added);
            break;
        }
        case 1:
            // This cuts 0 to min(size, 30) entries off the end. With size 100, bounded(31) leaves
            // 70 to 100 entries. With size 0 it truncates to 0.
            script.truncate(size - random.bounded(qsizetype(std::min<qsizetype>(size, 30)) + 1));
            break;
        case 2:
            // Between 1 and rowsPerChange rows are asked for. On an empty list someRows gives
            // none, so an empty removal is recorded.
            script.remove(someRows(random, size, random.bounded(rowsPerChange) + 1));
            break;
        case 3: {
            const qsizetype count = random.bounded(rowsPerChange) + 1;
            // Rows are picked among the size+count slots of the list after the insert. That gives
            // exactly count ascending rows, each valid for the ascending insert. For example, size
            // 3 and count 2 picks two of slots 0 to 4.
            const QList<qsizetype> rows = someRows(random, size + count, count);
            QStringList texts;
            for (qsizetype i = 0; i < rows.size(); ++i)
                texts.append(address(random));
            script.insert(rows, texts);
            break;
        }
        case 4: {
            // A removal and its undo, as Remove Duplicates and Ctrl+Z record them.
            const QStringList before = script.list();
            const QList<qsizetype> rows = someRows(random, size, random.bounded(rowsPerChange) + 1);
            script.remove(rows);
            script.insertFrom(rows, before);
            break;
        }
        default:
            // The path changes with each change, so the reader must keep the last one it sees.
            script.listFile(random.bounded(2) == 1, u"/home/u/list %1"_s.arg(change));
            script.saved(random.bounded(2) == 1);
            break;
        }
    }
    return script;
}

// How many changes to the entries the records from `from` on make.
qsizetype changesFrom(const Script &script, qsizetype from)
{
    qsizetype changes = 0;
    // Only records that changeEntries reports as changing the list are counted. File and saved
    // records add nothing.
    for (qsizetype k = from; k < script.records(); ++k)
        changes += JournalFormat::changesEntries(script.type(k)) ? 1 : 0;
    return changes;
}

} // namespace

class TestJournalFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Any warning raised while a test runs fails it. Reading a journal, even a damaged one, must
    // stay silent.
    void init() { QTest::failOnWarning(QRegularExpression(u".*"_s)); }

    void readsEachKindOfRecord_data();
    void readsEachKindOfRecord();
    void replayMatchesPlainList_data();
    void replayMatchesPlainList();
    void stopsAtRecordThatDoesNotFit_data();
    void stopsAtRecordThatDoesNotFit();
    void powerCutAtEachRecordBoundary();
    void powerCutAtRandomBytes();
    void damagedByteStopsAtItsRecord();
    void emptyAndDamagedHeaders_data();
    void emptyAndDamagedHeaders();
};

void TestJournalFormat::readsEachKindOfRecord_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("listFileKnown");
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<bool>("saved");

    const QStringList abc = { u"http://a/"_s, u"http://b/"_s, u"http://c/"_s };
    // Rows with no ListFile or Saved record take the defaults: not known, an empty path, not
    // saved.
    auto row = [&](const char *name, const Script &script, bool known = false,
                   const QString &path = {}, bool saved = false) {
        QTest::newRow(name) << script.journal() << script.list() << known << path << saved;
    };
    {
        Script s;
        s.snapshot(abc);
        row("snapshot", s);
    }
    {
        Script s;
        s.snapshot({});
        row("empty snapshot", s);
    }
    {
        Script s;
        s.snapshot(abc);
        s.append({ u""_s, u"Grüße, 日本"_s, u"a\r\nb"_s, u"  spaced  "_s });
        row("append of empty, non-ASCII, a line end and spaces", s);
    }
    {
        Script s;
        s.snapshot(abc);
        s.truncate(1);
        // A truncate to the size the list already has must read back without error.
        s.truncate(1);
        row("truncate, and truncate to the same size", s);
    }
    {
        Script s;
        s.snapshot(abc);
        s.truncate(0);
        row("truncate to nothing", s);
    }
    {
        Script s;
        s.snapshot(abc);
        s.remove({ 0 });
        // After row 0 goes, the list is b,c, so row 1 is now the last one.
        s.remove({ 1 });
        row("first row, then the last", s);
    }
    {
        Script s;
        s.snapshot(abc + abc);
        // The list a,b,c,a,b,c loses c at 5, c at 2 and a at 0, leaving b,a,b.
        s.remove({ 0, 2, 5 });
        row("several rows", s);
    }
    {
        Script s;
        s.snapshot(abc);
        s.insert({ 0, 2, 5 }, { u"x"_s, u"y"_s, u"z"_s });
        row("insert at the start, between and at the end", s);
    }
    {
        Script s;
        s.snapshot({});
        // Row 1 is only valid because x has already gone in at 0.
        s.insert({ 0, 1 }, { u"x"_s, u"y"_s });
        row("insert into an empty list", s);
    }
    {
        Script s;
        const QStringList before = abc + abc;
        s.snapshot(before);
        s.remove({ 3, 4, 5 });
        s.insertFrom({ 3, 4, 5 }, before);
        row("remove duplicates and undo it", s);
    }
    {
        Script s;
        s.snapshot(abc);
        s.listFile(true, u"/home/u/my list"_s);
        s.saved(true);
        row("list file and saved", s, true, u"/home/u/my list"_s, true);
    }
    {
        Script s;
        s.snapshot(abc);
        s.listFile(true, u"/a/b"_s);
        s.saved(true);
        s.listFile(false, {});
        s.saved(false);
        // Later ListFile and Saved records override earlier ones, including a path going back to
        // empty.
        row("the last word on file and saved counts", s, false, QString(), false);
    }
    {
        Script s;
        s.snapshot(abc);
        s.append({ u"d"_s });
        // The append before this snapshot must not survive it.
        s.snapshot({ u"only"_s });
        s.append({ u"after"_s });
        row("a later snapshot replaces the list", s);
    }
}

void TestJournalFormat::readsEachKindOfRecord()
{
    QFETCH(QByteArray, journal);
    QFETCH(QStringList, expected);
    QFETCH(bool, listFileKnown);
    QFETCH(QString, basePath);
    QFETCH(bool, saved);

    // A whole, valid journal is read with no damage, every byte accepted and no change lost.
    const JournalFormat::Content content = JournalFormat::read(journal);
    QVERIFY(!content.damaged);
    QCOMPARE(content.lostChanges, 0);
    QCOMPARE(content.validBytes, journal.size());
    QVERIFY(content.hasList);
    QCOMPARE(content.entries.toStrings(), expected);
    QCOMPARE(content.listFileKnown, listFileKnown);
    QCOMPARE(content.listBasePath, basePath);
    QCOMPARE(content.saved, saved);
}

void TestJournalFormat::replayMatchesPlainList_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<int>("changes");
    QTest::addColumn<qsizetype>("rowsPerChange");

    // The replay moves rows within chunks of a thousand entries, and builds the list anew when a
    // change touches many rows: both ways, and lists across several chunks.
    QTest::newRow("short list, few rows") << 1u << qsizetype(5) << 300 << qsizetype(3);
    QTest::newRow("several chunks, few rows") << 2u << qsizetype(5000) << 300 << qsizetype(4);
    QTest::newRow("several chunks, many rows") << 3u << qsizetype(5000) << 60 << qsizetype(2500);
    QTest::newRow("one chunk and a bit") << 4u << qsizetype(1030) << 400 << qsizetype(20);
    // Starting from an empty snapshot, early removals and truncates act on an empty list.
    QTest::newRow("from empty") << 5u << qsizetype(0) << 400 << qsizetype(10);
}

void TestJournalFormat::replayMatchesPlainList()
{
    QFETCH(quint32, seed);
    QFETCH(qsizetype, start);
    QFETCH(int, changes);
    QFETCH(qsizetype, rowsPerChange);

    const Script script = randomScript(seed, start, changes, rowsPerChange);
    const JournalFormat::Content content = JournalFormat::read(script.journal());
    QVERIFY(!content.damaged);
    // Every record must be applied, not just the ones that change entries.
    QCOMPARE(content.appliedRecords, script.records());
    QCOMPARE(content.entries.size(), script.list().size());
    QCOMPARE(content.entries.toStrings(), script.list());
}

void TestJournalFormat::stopsAtRecordThatDoesNotFit_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<qsizetype>("lost"); // the bad record, and the append after it

    // After a snapshot of three entries.
    auto number = [](quint64 value) {
        // Little-endian base-128 encoding: 7 bits per byte, with the high bit set while more bytes
        // follow. For example, 4 gives 0x04, and 300 gives 0xAC 0x02.
        QByteArray bytes;
        do {
            bytes += char((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
            value >>= 7;
        } while (value);
        return bytes;
    };
    const int truncate = int(RecordType::Truncate);
    const int remove = int(RecordType::RemoveRows);
    const int insert = int(RecordType::InsertRows);
    const int append = int(RecordType::Append);
    // The snapshot holds three entries, so a count of 4 reaches past it.
    QTest::newRow("truncate past the end") << truncate << number(4) << qsizetype(2);
    QTest::newRow("remove a row past the end") << remove << number(1) + number(3) << qsizetype(2);
    QTest::newRow("remove rows whose gaps lead past the end")
        << remove << number(2) + number(1) + number(1) << qsizetype(2);
    QTest::newRow("remove more rows than the list has")
        << remove << number(4) + QByteArray(4, '\0') << qsizetype(2);
    // Ten 0xff bytes and a final 0x01 make 11 groups of 7 bits. That is 77 bits, more than a
    // 64-bit value holds.
    QTest::newRow("gap beyond 64 bits")
        << remove << number(1) + QByteArray(10, '\xff') + '\x01' << qsizetype(2);
    QTest::newRow("insert past the end")
        << insert << number(1) + number(4) + number(1) + "x" << qsizetype(2);
    // The entry claims 5 bytes but only 3 follow.
    QTest::newRow("entry longer than its record")
        << append << number(1) + number(5) + "abc" << qsizetype(2);
    // A count of 1000 entries cannot fit in the two bytes that follow.
    QTest::newRow("more entries than bytes") << append << number(1000) + "ab" << qsizetype(2);
    QTest::newRow("bytes left over") << truncate << number(1) + "x" << qsizetype(2);
    // In these last three rows only the append after the bad record counts as a lost change.
    QTest::newRow("unknown type") << 99 << QByteArray("x") << qsizetype(1);
    QTest::newRow("saved flag that is no flag")
        << int(RecordType::Saved) << QByteArray("\x02", 1) << qsizetype(1);
    QTest::newRow("list file path that is no UTF-8")
        << int(RecordType::ListFile) << QByteArray("\x01\x02\xff\xfe", 4) << qsizetype(1);
}

void TestJournalFormat::stopsAtRecordThatDoesNotFit()
{
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    QFETCH(qsizetype, lost);

    Script script;
    script.snapshot({ u"a"_s, u"b"_s, u"c"_s });
    // The bad record sits between a valid snapshot and a valid append, so reading has to stop in
    // the middle of the journal.
    script.raw(RecordType(type), payload);
    script.append({ u"d"_s });
    const JournalFormat::Content content = JournalFormat::read(script.journal());
    QVERIFY(content.damaged);
    // Reading stops where the snapshot record ends, and the append after the bad record is not
    // applied.
    QCOMPARE(content.validBytes, script.end(0));
    QCOMPARE(content.entries.toStrings(), QStringList({ u"a"_s, u"b"_s, u"c"_s }));
    QCOMPARE(content.appliedRecords, 1);
    QCOMPARE(content.lostChanges, lost);
}

void TestJournalFormat::powerCutAtEachRecordBoundary()
{
    // What reached the disk before the power went: every whole record, and nothing is lost.
    const Script script = randomScript(11, 50, 80, 5);
    // k starts at -1, which is the header alone with no list, and runs to the last record.
    for (qsizetype k = -1; k < script.records(); ++k) {
        const JournalFormat::Content content
            = JournalFormat::read(script.journal().first(script.end(k)));
        QVERIFY2(!content.damaged, qPrintable(u"cut after record %1"_s.arg(k)));
        QCOMPARE(content.appliedRecords, k + 1);
        QCOMPARE(content.entries.toStrings(), script.listAfter(k));
    }
}

void TestJournalFormat::powerCutAtRandomBytes()
{
    // A cut within a record: the records before it, and that one change lost (unless its whole
    // header tells that it changed nothing but the list's file or saved state).
    const Script script = randomScript(12, 50, 80, 5);
    QRandomGenerator random(13);
    for (int cut = 0; cut < 400; ++cut) {
        // The cut falls no earlier than the end of the file header and always before the journal's
        // end, so the last record is never whole.
        const qsizetype at = random.bounded(JournalFormat::FileHeaderSize, script.journal().size());
        qsizetype k = -1;
        // k becomes the last record that ends at or before the cut. It is -1 when the cut lies
        // inside the first record.
        while (script.end(k + 1) <= at)
            ++k;
        const JournalFormat::Content content = JournalFormat::read(script.journal().first(at));
        const QString where = u"cut at %1, within record %2"_s.arg(at).arg(k + 1);
        QCOMPARE(content.entries.toStrings(), script.listAfter(k));
        // The cut can land exactly on a record boundary. Only then is nothing damaged.
        QVERIFY2(content.damaged == (at != script.end(k)), qPrintable(where));
        // A cut header cannot tell what kind of record it was, so it counts as one lost change.
        const bool headerWhole = at - script.end(k) >= JournalFormat::RecordHeaderSize;
        const qsizetype lost = at == script.end(k)
            ? 0
            : (!headerWhole || JournalFormat::changesEntries(script.type(k + 1)) ? 1 : 0);
        QVERIFY2(content.lostChanges == lost, qPrintable(where));
    }
}

void TestJournalFormat::damagedByteStopsAtItsRecord()
{
    // A byte gone bad in record j: the list as after the record before it, and the changes of
    // record j (when its header no longer tells what it was, it counts as one) and after it lost.
    const Script script = randomScript(14, 40, 60, 5);
    QRandomGenerator random(15);
    for (int round = 0; round < 300; ++round) {
        // A fresh copy each round keeps exactly one bad byte in the journal.
        QByteArray journal = script.journal();
        const qsizetype at = random.bounded(JournalFormat::FileHeaderSize, journal.size());
        // Exactly one bit of the chosen byte is flipped, so the byte always differs from before.
        journal[at] = char(journal.at(at) ^ (1 << random.bounded(8)));
        qsizetype j = 0;
        // j is the record holding the byte. It is at least 0, because the byte lies after the file
        // header.
        while (script.end(j) <= at)
            ++j;
        const JournalFormat::Content content = JournalFormat::read(journal);
        const QString where = u"byte %1, in record %2"_s.arg(at).arg(j);
        QVERIFY2(content.damaged, qPrintable(where));
        QVERIFY2(content.validBytes == script.end(j - 1), qPrintable(where));
        QCOMPARE(content.entries.toStrings(), script.listAfter(j - 1));
        const bool headerWhole = at - script.end(j - 1) >= JournalFormat::RecordHeaderSize;
        // Every record after j is lost too, since reading stops at j.
        const qsizetype lost = changesFrom(script, j + 1)
            + (!headerWhole || JournalFormat::changesEntries(script.type(j)) ? 1 : 0);
        QVERIFY2(content.lostChanges == lost,
            qPrintable(where + u": %1 lost, %2 expected"_s.arg(content.lostChanges).arg(lost)));
    }
}

void TestJournalFormat::emptyAndDamagedHeaders_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<qsizetype>("lost");

    const QByteArray header = JournalFormat::fileHeader();
    Script script;
    script.snapshot({ u"a"_s });
    script.append({ u"b"_s });
    QByteArray badHeader = script.journal();
    // Byte 9 of the journal is overwritten. The test expects this to spoil the file header, so
    // both of the records that follow it are lost.
    badHeader[9] = 'x';

    QTest::newRow("nothing written") << QByteArray() << false << qsizetype(0);
    // A header cut short is read like an empty journal, with no damage and nothing lost.
    QTest::newRow("header cut short") << header.first(5) << false << qsizetype(0);
    QTest::newRow("header alone") << header << false << qsizetype(0);
    // Bytes that are not a journal count as damage with one lost change.
    QTest::newRow("no journal at all") << QByteArray("hello, world\n") << true << qsizetype(1);
    QTest::newRow("damaged header: its records are lost") << badHeader << true << qsizetype(2);
}

void TestJournalFormat::emptyAndDamagedHeaders()
{
    QFETCH(QByteArray, journal);
    QFETCH(bool, damaged);
    QFETCH(qsizetype, lost);

    const JournalFormat::Content content = JournalFormat::read(journal);
    // None of these inputs yields a list, whether or not they are damaged.
    QVERIFY(!content.hasList);
    QCOMPARE(content.entries.size(), 0);
    QCOMPARE(content.damaged, damaged);
    QCOMPARE(content.lostChanges, lost);
}

// The test runs with no application object, so nothing it does may need one.
QTEST_APPLESS_MAIN(TestJournalFormat)
#include "tst_journalformat.moc"
