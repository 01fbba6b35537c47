// The records that webtavrin-render --batch prints for webtavrin-harvest (and the requests it
// reads the same way), read as they arrive in pieces. The first byte chooses where the stream is
// cut; the pieces must give what the whole gives, each record's bytes as long as its header says,
// and a stream that is not made of records must be refused, never read as something.

#include "FuzzSupport.h"

#include "BatchRecords.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace
{

QByteArray shownRecords(const QList<BatchRecord> &records, bool ok)
{
    QByteArray out = ok ? "ok" : "refused";
    for (const BatchRecord &record : records)
        out += '\n' + QJsonDocument(record.header).toJson(QJsonDocument::Compact) + " + "
            + QByteArray::number(record.payload.size()) + " bytes";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = 1 + data[0] % 23;
    const QByteArrayView stream = Fuzz::bytesOf(data + 1, size - 1);

    QList<BatchRecord> whole;
    BatchRecordReader wholeReader(u"htmlBytes"_s);
    const bool wholeOk = wholeReader.feed(stream, whole);

    QList<BatchRecord> pieces;
    BatchRecordReader pieceReader(u"htmlBytes"_s);
    bool piecesOk = true;
    for (qsizetype at = 0; at < stream.size() && piecesOk; at += step)
        piecesOk = pieceReader.feed(stream.sliced(at, std::min(step, stream.size() - at)), pieces);

    const auto details = [&] {
        return shownRecords(whole, wholeOk) + "\n--- in pieces:\n" + shownRecords(pieces, piecesOk);
    };
    Fuzz::check(wholeOk == piecesOk, "the stream read in pieces was judged otherwise", details);
    Fuzz::check(whole.size() == pieces.size(), "the pieces gave other records", details);
    for (qsizetype i = 0; i < whole.size() && i < pieces.size(); ++i) {
        Fuzz::check(whole[i].header == pieces[i].header && whole[i].payload == pieces[i].payload,
            "a record differs in pieces", details);
        const QJsonValue length = whole[i].header.value(u"htmlBytes"_s);
        Fuzz::check(length.isUndefined() ? whole[i].payload.isEmpty()
                                         : length.toInteger(-1) == whole[i].payload.size(),
            "a record's bytes are not as long as its header says", details);
    }
    Fuzz::check(wholeOk == wholeReader.error().isEmpty(), "a refusal without a reason", details);
    return 0;
}
