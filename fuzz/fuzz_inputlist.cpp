// The list of inputs of webtavrin-harvest --input, read in pieces as it arrives. The first byte
// chooses where the list is cut; the pieces must give the inputs of the whole, and those must be
// the list's lines as its definition has them: trimmed of spaces, tabs and carriage returns,
// without empty lines and lines that begin with #.

#include "FuzzSupport.h"

#include "InputList.h"

#include <QFile>

namespace
{

QStringList definition(QByteArrayView list)
{
    QStringList inputs;
    for (QByteArray line : list.toByteArray().split('\n')) {
        while (!line.isEmpty()
            && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove(0, 1);
        while (
            !line.isEmpty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.chop(1);
        if (!line.isEmpty() && !line.startsWith('#'))
            inputs.append(QFile::decodeName(line));
    }
    return inputs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = 1 + data[0] % 17;
    const QByteArrayView list = Fuzz::bytesOf(data + 1, size - 1);

    QStringList whole;
    InputListParser wholeParser;
    wholeParser.feed(list, whole);
    wholeParser.finish(whole);

    QStringList pieces;
    InputListParser pieceParser;
    for (qsizetype at = 0; at < list.size(); at += step)
        pieceParser.feed(list.sliced(at, std::min(step, list.size() - at)), pieces);
    pieceParser.finish(pieces);

    const auto details = [&] { return Fuzz::shown(whole) + "\n" + Fuzz::shown(pieces); };
    Fuzz::check(whole == pieces, "the list read in pieces differs from the whole", details);
    Fuzz::check(whole == definition(list), "the inputs differ from the list's lines",
        [&] { return Fuzz::shown(whole) + "\n" + Fuzz::shown(definition(list)); });
    for (const QString &input : std::as_const(whole))
        Fuzz::check(!input.isEmpty() && !input.startsWith(u'#'), "an empty or comment input");
    return 0;
}
