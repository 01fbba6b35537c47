// The recovery journal's reader, on any bytes and on journals made of random changes.
//
// Input: its first byte chooses.
//  - Even: the rest is a journal as a disk may hold it. Reading never fails, and what it restores
//    holds together: the part before the damage reads the same and whole, and the list restored,
//    written again as a journal, reads back as itself.
//  - Odd: the rest is a script of changes (appends, cuts, rows out and in, snapshots), each
//    written as a record and made to a plain list beside it. The journal must give back the list,
//    and the journal cut anywhere the list of the last whole record.

#include "FuzzSupport.h"

#include "JournalFormat.h"

using JournalFormat::RecordType;

namespace
{

void compareLists(const QStringList &expected, const QStringList &actual, const char *what)
{
    if (expected != actual)
        Fuzz::fail(what, "expected " + Fuzz::shown(expected) + "\nactual   " + Fuzz::shown(actual));
}

void readAnyBytes(QByteArrayView bytes)
{
    const JournalFormat::Content content = JournalFormat::read(bytes);
    Fuzz::check(content.validBytes >= 0 && content.validBytes <= bytes.size(),
        "the damage lies outside the journal");
    Fuzz::check(content.damaged == (content.validBytes < bytes.size()),
        "damaged does not match where the damage starts");
    Fuzz::check(!content.damaged || content.lostChanges >= 0, "a negative count of lost changes");
    Fuzz::check(content.hasList || content.entries.size() == 0, "entries without a list");

    if (content.validBytes >= JournalFormat::FileHeaderSize) {
        const JournalFormat::Content whole = JournalFormat::read(bytes.first(content.validBytes));
        Fuzz::check(!whole.damaged, "the part before the damage is damaged");
        Fuzz::check(whole.appliedRecords == content.appliedRecords,
            "the part before the damage has other records");
        compareLists(content.entries.toStrings(), whole.entries.toStrings(),
            "the part before the damage gives another list");
        Fuzz::check(whole.listFileKnown == content.listFileKnown
                && whole.listBasePath == content.listBasePath && whole.saved == content.saved,
            "the part before the damage says other things of the list");
    }

    // What was restored, written again, reads back the same.
    QByteArray again = JournalFormat::fileHeader();
    JournalFormat::appendRecord(
        again, RecordType::Snapshot, 1, JournalFormat::snapshotPayload(content.entries));
    JournalFormat::appendRecord(again, RecordType::ListFile, 2,
        JournalFormat::listFilePayload(content.listFileKnown, content.listBasePath));
    JournalFormat::appendRecord(
        again, RecordType::Saved, 3, JournalFormat::savedPayload(content.saved));
    const JournalFormat::Content reread = JournalFormat::read(again);
    Fuzz::check(!reread.damaged && reread.appliedRecords == 3, "the list written again is damaged");
    Fuzz::check(reread.entries.lines() == content.entries.lines(),
        "the list written again reads back otherwise");
    Fuzz::check(reread.listBasePath == content.listBasePath, "the list file reads back otherwise");
}

void runScript(Fuzz::Fields &in)
{
    // Where the power cut comes: within the record after record `cutAfter`, `cutShare` / 256 of
    // the way through it.
    const uint8_t cutAfter = in.nextByte();
    const uint8_t cutShare = in.nextByte();
    QByteArray journal = JournalFormat::fileHeader();
    QStringList list;
    QStringList listAtCut;
    qsizetype cutRecordStart = journal.size();
    qsizetype cutRecordEnd = journal.size();
    quint32 sequence = 0;
    int made = 0;
    auto add = [&](RecordType type, const QByteArray &payload) {
        const qsizetype start = journal.size();
        JournalFormat::appendRecord(journal, type, ++sequence, payload);
        if (sequence <= quint32(cutAfter) + 1) {
            cutRecordStart = start;
            cutRecordEnd = journal.size();
        }
        if (sequence == quint32(cutAfter))
            listAtCut = list;
    };
    // Rows picked by the input's bits: a row is taken when its bit is set.
    auto pickRows = [&](qsizetype size, qsizetype most) {
        QList<qsizetype> rows;
        const qsizetype step = std::max<qsizetype>(1, size / std::max<qsizetype>(1, most));
        for (qsizetype row = 0; row < size && rows.size() < most; row += step) {
            if (in.nextByte() & 1)
                rows.append(std::min(size - 1, row + in.nextByte() % step));
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    };

    while (!in.atEnd() && sequence < 120) {
        const uint8_t op = in.nextByte();
        const uint8_t amount = in.nextByte();
        switch (op % 6) {
        case 0:
        case 1: {
            // Lists of a few thousand entries, so that the replay's chunks split and merge.
            QStringList added;
            const int count = op % 6 == 0 || list.size() > 6000 ? amount % 8 : amount * 8;
            for (int i = count; i > 0; --i)
                added.append(
                    QString::number(++made) + (i % 5 ? QString() : QStringLiteral("\r\n")));
            list += added;
            add(RecordType::Append, JournalFormat::appendPayload(added));
            break;
        }
        case 2: {
            const qsizetype count = list.isEmpty() ? 0 : amount % (list.size() + 1);
            list.resize(count);
            add(RecordType::Truncate, JournalFormat::truncatePayload(count));
            break;
        }
        case 3: {
            const QList<qsizetype> rows = pickRows(list.size(), 1 + amount);
            for (auto row = rows.crbegin(); row != rows.crend(); ++row)
                list.removeAt(*row);
            add(RecordType::RemoveRows, JournalFormat::removeRowsPayload(rows));
            break;
        }
        case 4: {
            const qsizetype count = 1 + amount % 40;
            QList<qsizetype> rows = pickRows(list.size() + count, count);
            // Rows of the list after the change, which grows by as many as were picked.
            for (qsizetype i = 0; i < rows.size(); ++i)
                rows[i] = std::min(rows.at(i), list.size() + i);
            QStringList texts;
            for (qsizetype i = 0; i < rows.size(); ++i)
                texts.append(QStringLiteral("in") + QString::number(++made));
            for (qsizetype i = 0; i < rows.size(); ++i)
                list.insert(rows.at(i), texts.at(i));
            add(RecordType::InsertRows, JournalFormat::insertRowsPayload(rows, texts));
            break;
        }
        default:
            add(RecordType::Snapshot,
                JournalFormat::snapshotPayload(PackedList::fromStrings(list)));
            break;
        }
    }

    const JournalFormat::Content content = JournalFormat::read(journal);
    Fuzz::check(!content.damaged, "a journal as written is damaged");
    compareLists(list, content.entries.toStrings(), "the journal gives back another list");

    // A power cut within a record: the list of the record before it.
    if (sequence > quint32(cutAfter)) {
        const qsizetype cut
            = cutRecordStart + (cutRecordEnd - cutRecordStart) * qsizetype(cutShare) / 256;
        const JournalFormat::Content cutShort = JournalFormat::read(journal.first(cut));
        compareLists(cutAfter == 0 ? QStringList() : listAtCut, cutShort.entries.toStrings(),
            "a cut journal gives another list");
        Fuzz::check(
            cutShort.damaged == (cut != cutRecordStart), "a cut journal is damaged otherwise");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Fields in(Fuzz::bytesOf(data, size));
    const uint8_t mode = in.nextByte();
    if (mode & 1)
        runScript(in);
    else
        readAnyBytes(in.rest());
    return 0;
}
