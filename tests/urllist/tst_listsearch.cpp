// The search of the Find windows, over a list of texts and over a packed list: both must give what
// the plain definition gives (the first entry at or after the start whose lower case holds the
// search text's lower case), however they skip the entries that cannot match.

#include "ListSearch.h"
#include "PackedList.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// The definition, entry by entry.
qsizetype findByDefinition(const QStringList &entries, qsizetype start, const QString &text)
{
    if (text.isEmpty())
        return -1;
    for (qsizetype i = std::max<qsizetype>(start, 0); i < entries.size(); ++i) {
        if (entries.at(i).toLower().contains(text.toLower()))
            return i;
    }
    return -1;
}

QByteArray shown(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

QByteArray shown(const QStringList &entries, qsizetype start, const QString &text)
{
    QByteArray out
        = "start " + QByteArray::number(start) + ", text \"" + shown(text) + "\", entries";
    for (const QString &entry : entries)
        out += " \"" + shown(entry) + '"';
    return out;
}

} // namespace

class tst_ListSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void find_data();
    void find();
    void packedBytes_data();
    void packedBytes();
    void asciiLoweringCharacters();
    void agreesWithDefinition();
    void longNeedlesAgreeWithDefinition();
    void staysLinear_data();
    void staysLinear();
    void entryAtByte();
};

void tst_ListSearch::initTestCase()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void tst_ListSearch::find_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("expected");

    const QStringList abc { u"abc"_s, u"x"_s, u"xABCx"_s };
    QTest::newRow("small letters find capitals") << abc << qsizetype(1) << u"abc"_s << qsizetype(2);
    QTest::newRow("capitals find small letters") << abc << qsizetype(0) << u"ABC"_s << qsizetype(0);
    QTest::newRow("the start's own entry") << abc << qsizetype(2) << u"aBc"_s << qsizetype(2);
    QTest::newRow("start below zero") << abc << qsizetype(-5) << u"abc"_s << qsizetype(0);
    QTest::newRow("start at the end") << abc << qsizetype(3) << u"x"_s << qsizetype(-1);
    QTest::newRow("start past the end") << abc << qsizetype(100) << u"x"_s << qsizetype(-1);
    QTest::newRow("empty list") << QStringList() << qsizetype(0) << u"a"_s << qsizetype(-1);
    QTest::newRow("empty text") << abc << qsizetype(0) << QString() << qsizetype(-1);
    QTest::newRow("not there") << abc << qsizetype(0) << u"abd"_s << qsizetype(-1);
    QTest::newRow("empty entries")
        << QStringList { QString(), QString(), u"A"_s } << qsizetype(0) << u"a"_s << qsizetype(2);

    const QStringList uber { u"uber"_s, u"\u00FCber"_s, u"\u00DCBER"_s };
    QTest::newRow("umlaut, capitals find small")
        << uber << qsizetype(0) << u"\u00DCBER"_s << qsizetype(1);
    QTest::newRow("umlaut, small find capitals")
        << uber << qsizetype(2) << u"\u00FCber"_s << qsizetype(2);
    QTest::newRow("sharp s is not ss") << QStringList { u"STRASSE"_s, u"stra\u00DFe"_s }
                                       << qsizetype(0) << u"\u1E9E"_s << qsizetype(1);
    QTest::newRow("ss is not sharp s") << QStringList { u"stra\u00DFe"_s, u"STRASSE"_s }
                                       << qsizetype(0) << u"ss"_s << qsizetype(1);
    QTest::newRow("beyond the first plane")
        << QStringList { u"x\U00010400"_s } << qsizetype(0) << u"X\U00010428"_s << qsizetype(0);

    // Each entry ends with a line end in the packed list: a text must not run from one entry
    // into the next through it, nor into it.
    const QStringList ab { u"xa"_s, u"by"_s };
    QTest::newRow("across entries") << ab << qsizetype(0) << u"ab"_s << qsizetype(-1);
    QTest::newRow("across the line end") << ab << qsizetype(0) << u"A\r\nB"_s << qsizetype(-1);
    QTest::newRow("into the line end") << ab << qsizetype(0) << u"a\r"_s << qsizetype(-1);
    QTest::newRow("a line end of the entry's own") << QStringList { u"xa"_s, u"b"_s, u"1a\r\nb2"_s }
                                                   << qsizetype(0) << u"A\r\nB"_s << qsizetype(2);
    QTest::newRow("long, across entries")
        << QStringList { u"a"_s.repeated(40), u"a"_s.repeated(40) } << qsizetype(0)
        << u"a"_s.repeated(40) + u"\r\n"_s + u"a"_s.repeated(40) << qsizetype(-1);

    // Characters beyond ASCII whose lower case is ASCII, or holds some.
    QTest::newRow("Kelvin sign found by k")
        << QStringList { u"XL"_s, u"\u212Aelvin"_s } << qsizetype(0) << u"KELVIN"_s << qsizetype(1);
    QTest::newRow("Kelvin sign inside")
        << QStringList { u"dar\u212Aness"_s } << qsizetype(0) << u"ARKN"_s << qsizetype(0);
    QTest::newRow("Kelvin sign before a capital K")
        << QStringList { u"x"_s, u"\u212A"_s, u"K"_s } << qsizetype(0) << u"k"_s << qsizetype(1);
    QTest::newRow("Kelvin sign searched for")
        << QStringList { u"Kelvin"_s } << qsizetype(0) << u"\u212Aelvin"_s << qsizetype(0);
    QTest::newRow("dotted capital I found by i")
        << QStringList { u"x"_s, u"\u0130stanbul"_s } << qsizetype(0) << u"I"_s << qsizetype(1);
    QTest::newRow("dotted capital I keeps its dot")
        << QStringList { u"\u0130stanbul"_s } << qsizetype(0) << u"istanbul"_s << qsizetype(-1);
    QTest::newRow("dotted capital I searched for")
        << QStringList { u"istanbul"_s, u"i\u0307stanbul"_s } << qsizetype(0) << u"\u0130"_s
        << qsizetype(1);
    QTest::newRow("dotless i is not i")
        << QStringList { u"\u0131"_s, u"I"_s } << qsizetype(0) << u"i"_s << qsizetype(1);
    QTest::newRow("byte order mark")
        << QStringList { u"a"_s, u"\uFEFFabc"_s } << qsizetype(0) << u"\uFEFFA"_s << qsizetype(1);

    // Longer than the short search handles: a prefix table reads the list.
    const QString longText = u"Ab"_s.repeated(40);
    QTest::newRow("long") << QStringList { u"x"_s + longText.left(79),
        u"http://"_s + longText + u"/"_s }
                          << qsizetype(0) << longText.toUpper() << qsizetype(1);
    QTest::newRow("long, its end in the line end")
        << QStringList { longText.left(79), u"b"_s } << qsizetype(0)
        << longText.left(79) + u"\r\n"_s << qsizetype(-1);
    QTest::newRow("long, with a Kelvin sign")
        << QStringList { u"a"_s.repeated(70),
               u"a"_s.repeated(40) + u"\u212A"_s + u"a"_s.repeated(40) }
        << qsizetype(0) << u"A"_s.repeated(40) + u"K"_s + u"A"_s.repeated(40) << qsizetype(1);
    QTest::newRow("long, beyond ASCII")
        << QStringList { u"\u00FC"_s.repeated(70), u"\u00DC"_s.repeated(71) } << qsizetype(0)
        << u"\u00DC"_s.repeated(71) << qsizetype(1);
}

void tst_ListSearch::find()
{
    QFETCH(QStringList, entries);
    QFETCH(qsizetype, start);
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);

    QCOMPARE(findByDefinition(entries, start, text), expected); // the row itself is right
    QCOMPARE(ListSearch::find(entries, start, text), expected);
    QCOMPARE(ListSearch::find(PackedList::fromStrings(entries), start, text), expected);
}

// Packed entries whose bytes are not all UTF-8: an entry is the text that PackedList::at() makes
// of it, malformed bytes as replacement characters.
void tst_ListSearch::packedBytes_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("expected");

    QTest::newRow("a broken character before ASCII") << QByteArrayList { "x",
        "\xE2"
        "ABC" } << u"abc"_s << qsizetype(1);
    QTest::newRow("a cut character before ASCII") << QByteArrayList { "x",
        "\xE2\x84"
        "abc" } << u"\uFFFD\uFFFDA"_s << qsizetype(1);
    QTest::newRow("dotted capital I after a broken lead")
        << QByteArrayList { "x", "\xE2\xC4\xB0" } << u"I"_s << qsizetype(1);
    QTest::newRow("dotted capital I split over two entries")
        << QByteArrayList { "\xC4", "\xB0", "\xC4\xB0" } << u"i"_s << qsizetype(2);
    QTest::newRow("Kelvin sign cut short")
        << QByteArrayList { "\xE2\x84", "\xE2\x84\xAA" } << u"k"_s << qsizetype(1);
    QTest::newRow("an overlong slash is no slash") << QByteArrayList { "a\xC0\xAF"
                                                                       "b",
        "a/b" } << u"A/B"_s << qsizetype(1);
    QTest::newRow("replacement characters")
        << QByteArrayList { "a", "\xED\xA0\x80" } << u"\uFFFD\uFFFD\uFFFD"_s << qsizetype(1);
    QTest::newRow("a byte order mark is text") << QByteArrayList { "abc",
        "\xEF\xBB\xBF"
        "abc" } << u"\uFEFFa"_s << qsizetype(1);
    QTest::newRow("a stray continuation byte")
        << QByteArrayList { "\x80", "\xC3\xBC" } << u"\u00DC"_s << qsizetype(1);
}

void tst_ListSearch::packedBytes()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);

    PackedList packed;
    for (const QByteArray &entry : entries)
        packed.appendUtf8(entry);
    QCOMPARE(findByDefinition(packed.toStrings(), 0, text), expected);
    QCOMPARE(ListSearch::find(packed, 0, text), expected);
    QCOMPARE(ListSearch::find(packed.toStrings(), 0, text), expected);
}

// The characters that let an entry hold an ASCII text without its letters, against every
// character's lower case; a lone surrogate, as a list of texts may hold one, lowers to itself.
void tst_ListSearch::asciiLoweringCharacters()
{
    QList<char32_t> expected;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        const QString text
            = QChar::isSurrogate(c) ? QString(QChar(char16_t(c))) : QString::fromUcs4(&c, 1);
        const QString lower = text.toLower();
        if (std::any_of(lower.begin(), lower.end(), [](QChar u) { return u.unicode() < 0x80; }))
            expected.append(c);
    }
    QVERIFY(expected.contains(0x212A)); // the computation above sees what it should
    QCOMPARE(ListSearch::asciiLoweringCharacters(), expected);
}

// Random small lists over characters whose lower case is unusual, against the definition.
void tst_ListSearch::agreesWithDefinition()
{
    const QStringList pieces { u"a"_s, u"A"_s, u"b"_s, u"K"_s, u"k"_s, u"i"_s, u"I"_s, u"s"_s,
        u"S"_s, u"\u212A"_s, u"\u0130"_s, u"\u0131"_s, u"\u0307"_s, u"\u00DF"_s, u"\u1E9E"_s,
        u"\u00FC"_s, u"\u00DC"_s, u"\r"_s, u"\n"_s, u"\U00010400"_s, u"\U00010428"_s, u"\uFEFF"_s,
        u"\uFFFD"_s };
    const QByteArrayList bytePieces { "a", "A", "k", "K", "i", "I", "\xC4", "\xB0", "\xE2", "\x84",
        "\xAA", "\x80", "\xFF", "\r", "\n", "\xC3", "\xBC", "\xEF\xBB\xBF" };
    QRandomGenerator random(20240611);
    const auto pick = [&](qsizetype size) { return qsizetype(random.bounded(int(size))); };
    const auto randomText = [&](int maxPieces) {
        QString text;
        for (int n = random.bounded(maxPieces + 1); n > 0; --n)
            text += pieces.at(pick(pieces.size()));
        return text;
    };
    // Either random pieces or a piece of an entry, changed in case, so that many searches hit.
    const auto randomNeedle = [&](const QStringList &entries) {
        if (entries.isEmpty() || random.bounded(10) < 4)
            return randomText(3);
        const QString entry = entries.at(pick(entries.size()));
        const qsizetype from = pick(entry.size() + 1);
        const QString part = entry.mid(from, pick(entry.size() - from + 1));
        switch (random.bounded(3)) {
        case 0:
            return part.toUpper();
        case 1:
            return part.toLower();
        default:
            return part;
        }
    };
    // What differed, or nothing.
    const auto check = [&](const QStringList &definitionEntries, const auto &entries) {
        const QString text = randomNeedle(definitionEntries);
        const qsizetype start = random.bounded(-1, int(definitionEntries.size()) + 2);
        const qsizetype expected = findByDefinition(definitionEntries, start, text);
        const qsizetype actual = ListSearch::find(entries, start, text);
        if (actual == expected)
            return QByteArray();
        return "found " + QByteArray::number(actual) + ", not " + QByteArray::number(expected)
            + ": " + shown(definitionEntries, start, text);
    };
    const auto failed = [](const QByteArray &difference) {
        if (!difference.isEmpty())
            QTest::qFail(difference.constData(), __FILE__, __LINE__);
        return !difference.isEmpty();
    };

    for (int round = 0; round < 3000; ++round) {
        QStringList entries;
        for (int n = random.bounded(7); n > 0; --n)
            entries.append(randomText(8));
        // A packed list holds UTF-8: no lone surrogate in it.
        if (failed(check(entries, PackedList::fromStrings(entries))))
            return;
        if (random.bounded(4) == 0 && !entries.isEmpty())
            entries[pick(entries.size())].insert(
                0, QChar(char16_t(0xD800 + random.bounded(0x800))));
        if (failed(check(entries, entries)))
            return;

        PackedList packed;
        for (int n = random.bounded(7); n > 0; --n) {
            QByteArray bytes;
            for (int k = random.bounded(9); k > 0; --k)
                bytes += bytePieces.at(pick(bytePieces.size()));
            packed.appendUtf8(bytes);
        }
        if (failed(check(packed.toStrings(), packed)))
            return;
    }
}

// The same for texts longer than the short search handles.
void tst_ListSearch::longNeedlesAgreeWithDefinition()
{
    const QStringList pieces { u"a"_s, u"A"_s, u"b"_s, u"k"_s, u"K"_s, u"\u212A"_s, u"\u00FC"_s };
    QRandomGenerator random(7);
    for (int round = 0; round < 400; ++round) {
        QStringList entries;
        for (int n = 1 + random.bounded(5); n > 0; --n) {
            QString entry;
            for (int k = random.bounded(160); k > 0; --k)
                entry += pieces.at(random.bounded(int(pieces.size())));
            entries.append(entry);
        }
        // A run of the joined lines: within one entry, or across a line end.
        const QString joined = entries.join(u"\r\n"_s);
        const qsizetype length = 65 + random.bounded(40);
        if (joined.size() < length)
            continue;
        QString text = joined.mid(random.bounded(int(joined.size() - length + 1)), length);
        if (random.bounded(2))
            text = text.toUpper();
        if (random.bounded(4) == 0)
            text[random.bounded(int(text.size()))] = u'a';
        const qsizetype expected = findByDefinition(entries, 0, text);
        const qsizetype inList = ListSearch::find(entries, 0, text);
        const qsizetype inPacked = ListSearch::find(PackedList::fromStrings(entries), 0, text);
        if (inList != expected || inPacked != expected) {
            const QByteArray difference = "found " + QByteArray::number(inList) + " and "
                + QByteArray::number(inPacked) + ", not " + QByteArray::number(expected) + ": "
                + shown(entries, 0, text);
            QFAIL(difference.constData());
        }
    }
}

// Inputs on which a search that started again at every entry, or compared the text at every
// place of an entry, would take minutes.
void tst_ListSearch::staysLinear_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");

    // Every entry's start begins the text, which runs on over the next entries' line ends.
    QTest::newRow("a long text over many entries")
        << QStringList(400000, u"a"_s) << u"a\r\n"_s.repeated(10000) + u"a"_s;
    // Each entry has to be checked (the Kelvin sign may lower into the text, the character beyond
    // ASCII may be the text's), and the text nearly stands in it at every place.
    const QString longEntry = u"a"_s.repeated(60000);
    const QString longText = u"b"_s + u"a"_s.repeated(30000);
    QTest::newRow("entries checked one by one")
        << QStringList(40, u"\u212A"_s + longEntry) << u"k"_s + longText;
    QTest::newRow("entries beyond ASCII checked one by one")
        << QStringList(40, u"\u00FC"_s + longEntry) << u"\u00FC"_s + longText;
}

void tst_ListSearch::staysLinear()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    const PackedList packed = PackedList::fromStrings(entries);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ListSearch::find(entries, 0, text), -1);
    QCOMPARE(ListSearch::find(packed, 0, text), -1);
    QVERIFY2(timer.elapsed() < 3000, QByteArray::number(timer.elapsed()) + " ms");
}

// The packed list's way from a byte to its entry, from any entry at or before it.
void tst_ListSearch::entryAtByte()
{
    const QStringList entries { u"abc"_s, QString(), u"\u00FC"_s, u"d"_s, QString(), QString(),
        u"efghijklmnop"_s, u"q"_s };
    const PackedList packed = PackedList::fromStrings(entries);
    QList<qsizetype> entryOfByte;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(packed.lineStart(i), entryOfByte.size());
        entryOfByte.append(QList<qsizetype>(packed.utf8At(i).size() + 2, i));
    }
    QCOMPARE(packed.lineStart(entries.size()), packed.lines().size());
    entryOfByte.append({ entries.size(), entries.size() }); // past the lines

    for (qsizetype offset = 0; offset < entryOfByte.size(); ++offset) {
        for (qsizetype from = 0; from <= entryOfByte.at(offset); ++from)
            QCOMPARE(packed.entryAtByte(offset, from), entryOfByte.at(offset));
    }
    QCOMPARE(PackedList().entryAtByte(0), 0);
}

QTEST_GUILESS_MAIN(tst_ListSearch)
#include "tst_listsearch.moc"
