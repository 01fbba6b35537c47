// The search of the Find windows, over a list of texts and over a packed list, against the plain
// definition: the first entry at or after the start whose lower case holds the search text's lower
// case. Every match is followed to the next, as Find Next does, to the end of the list.
//
// Input: one control byte, then the search text and the entries, each ended by a NUL (the last
// by the input's end). Control bits 0-2: the start of the first search, less 1 (-1 to 6); bit 3:
// the texts are UTF-16 code units, little-endian (any of them, lone surrogates included), the NUL
// a unit 0, rather than bytes. As bytes, each entry goes into the packed list as it stands, UTF-8
// or not, and the list of texts holds what the packed list makes of them; as units, the list of
// texts holds them as they are and the packed list is made from it.

#include "FuzzSupport.h"

#include "ListSearch.h"
#include "PackedList.h"

#include <algorithm>

namespace
{

qsizetype findByDefinition(const QStringList &entries, qsizetype start, const QString &text)
{
    if (text.isEmpty())
        return -1;
    const QString lower = text.toLower();
    for (qsizetype i = std::max<qsizetype>(start, 0); i < entries.size(); ++i) {
        if (entries.at(i).toLower().contains(lower))
            return i;
    }
    return -1;
}

template <typename List>
void checkAll(const List &list, const QStringList &entries, qsizetype start, const QString &text,
    const char *what)
{
    // From the given start, then from after each match, as Find Next goes on.
    for (qsizetype from = start;;) {
        const qsizetype expected = findByDefinition(entries, from, text);
        const qsizetype actual = ListSearch::find(list, from, text);
        Fuzz::check(actual == expected, what, [&] {
            return "from " + QByteArray::number(from) + ": found " + QByteArray::number(actual)
                + ", not " + QByteArray::number(expected) + "\ntext " + Fuzz::shown(text)
                + "\nentries " + Fuzz::shown(entries);
        });
        if (expected < 0)
            return;
        from = expected + 1;
    }
}

QString unitsOf(QByteArrayView bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Fields fields(Fuzz::bytesOf(data, size));
    const uint8_t control = fields.nextByte();
    const qsizetype start = qsizetype(control & 7) - 1;

    QString text;
    QStringList entries;
    PackedList packed;
    if (control & 8) {
        QStringList parts = unitsOf(fields.rest()).split(QChar(u'\0'));
        text = parts.takeFirst();
        entries = parts;
        packed = PackedList::fromStrings(entries);
    } else {
        text = Fuzz::decodeUtf8KeepingBom(fields.next('\0'));
        while (!fields.atEnd())
            packed.appendUtf8(fields.next('\0'));
        entries = packed.toStrings();
    }

    checkAll(entries, entries, start, text, "the list of texts differs from the definition");
    // The packed list holds UTF-8, which has no lone surrogates: its entries are what it gives.
    checkAll(
        packed, packed.toStrings(), start, text, "the packed list differs from the definition");
    return 0;
}
