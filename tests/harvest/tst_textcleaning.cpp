/*
 * Tests the four text-cleaning functions TrimNull, RemoveChar, StripQuotes and
 * DecodeCharacterReferences. Each one has a data-driven pair of slots, where the _data slot
 * supplies the rows and the plain slot compares the result for each row. Two further checks stand
 * alone. One compares RemoveChar, on random short texts, with a direct loop over its
 * delete-and-search-again rule. The other feeds TrimNull runs of hundreds of thousands of control
 * characters.
 */
#include "TextCleaning.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextCleaning : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trimNull_data();
    void trimNull();
    void removeChar_data();
    void removeChar();
    void stripQuotes_data();
    void stripQuotes();
    void decodeReferences_data();
    void decodeReferences();
    void removeCharMatchesSearchingAgainFromTheStart();
    void longControlRuns();
};

// Per these rows: only plain spaces are trimmed from the ends, and this happens first. Then NUL
// and tab go anywhere, every CR that ends up before an LF goes, and line breaks at the ends go. A
// lone CR or an LF inside the text stays.
void TestTextCleaning::trimNull_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces trimmed") << u"  x y  "_s << u"x y"_s;
    // The text starts with a tab and ends with LF, so no space is at an end to trim; after the
    // controls go, " x " keeps its spaces.
    QTest::newRow("tab space x space cr lf") << u"\t x \r\n"_s << u" x "_s;
    QTest::newRow("cr before lf removed") << u"x\r\r\ny"_s << u"x\ny"_s;
    QTest::newRow("lone cr kept") << u"x\ry"_s << u"x\ry"_s;
    QTest::newRow("only line breaks") << u"\r\n\n\r\r"_s << QString();
    // The _s literal takes the literal's full length, so the embedded NUL stays in the test string
    // instead of ending it.
    QTest::newRow("nul and tab removed inside") << u"a\0b\tc"_s << u"abc"_s;
    QTest::newRow("lf kept inside") << u"a\nb"_s << u"a\nb"_s;
    // Spaces are trimmed before the line controls go, so a space they uncover stays.
    QTest::newRow("space uncovered stays") << u"\n x\n"_s << u" x"_s;
    QTest::newRow("leading controls") << u"\n\r\tx"_s << u"x"_s;
    // A non-breaking space is not a plain space, so it is not trimmed.
    QTest::newRow("non-ascii kept") << u"  café\u00a0 "_s << u"café\u00a0"_s;
}

void TestTextCleaning::trimNull()
{
    QFETCH(QString, what);
    QFETCH(QString, expected);
    QCOMPARE(TrimNull(what), expected);
}

// The needle's whole text is searched for ignoring case. At each hit only its first character is
// deleted, and the search starts over from the beginning.
void TestTextCleaning::removeChar_data()
{
    QTest::addColumn<QString>("buf");
    QTest::addColumn<QString>("chr");
    QTest::addColumn<QString>("expected");

    QTest::newRow("every occurrence of one character") << u"a,b,,c,"_s << u","_s << u"abc"_s;
    QTest::newRow("absent") << u"abc"_s << u"x"_s << u"abc"_s;
    QTest::newRow("empty text") << QString() << u"x"_s << QString();
    QTest::newRow("two characters: only the first goes") << u"x\r\ny"_s << u"\r\n"_s << u"x\ny"_s;
    // Deleting the first CR of CR CR LF makes a new CR LF, which goes too.
    QTest::newRow("deletion makes a new occurrence") << u"\r\r\n"_s << u"\r\n"_s << u"\n"_s;
    QTest::newRow("letter case ignored") << u"aAbB"_s << u"a"_s << u"bB"_s;
    // Trace: "ababab" loses an "a" three times, going "babab", then "bbab", then "bbb".
    QTest::newRow("overlapping runs") << u"ababab"_s << u"ab"_s << u"bbb"_s;
    // Trace: "abb" is first found at index 2, and deleting that "a" gives "abbb"; "abb" is then
    // found at index 0, which leaves "bbb".
    QTest::newRow("deletion completes an earlier occurrence") << u"ababb"_s << u"abb"_s << u"bbb"_s;
}

void TestTextCleaning::removeChar()
{
    QFETCH(QString, buf);
    QFETCH(QString, chr);
    QFETCH(QString, expected);
    QCOMPARE(RemoveChar(buf, chr), expected);
}

// One double quote is removed from each end where present, so three quotes leave one; apostrophes
// and inner quotes are left alone.
void TestTextCleaning::stripQuotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("both ends") << u"\"x\""_s << u"x"_s;
    QTest::newRow("opening only") << u"\"x"_s << u"x"_s;
    QTest::newRow("closing only") << u"x\""_s << u"x"_s;
    QTest::newRow("one quote") << u"\""_s << QString();
    QTest::newRow("two quotes") << u"\"\""_s << QString();
    QTest::newRow("three quotes") << u"\"\"\""_s << u"\""_s;
    QTest::newRow("apostrophes are not quotes") << u"'x'"_s << u"'x'"_s;
    QTest::newRow("inner quote kept") << u"a\"b"_s << u"a\"b"_s;
}

void TestTextCleaning::stripQuotes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(StripQuotes(text), expected);
}

// Named references are case-sensitive and need their semicolon. Numeric references in the C1 range
// map through Windows-1252 where it assigns a character. Numbers that name no character, including
// zero, a surrogate, anything past U+10FFFF and an overflowing number, give U+FFFD.
void TestTextCleaning::decodeReferences_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the five of XML") << u"&amp;&lt;&gt;&quot;&apos;"_s << u"&<>\"'"_s;
    QTest::newRow("names of the whole table")
        << u"a&colon;b&hellip;&eacute;&NotNestedLessLess;&Afr;&CounterClockwiseContourIntegral;"_s
        << u"a:b\u2026\u00e9\u2aa1\u0338\U0001d504\u2233"_s;
    QTest::newRow("names ignore no case") << u"&Colon;&COLON;"_s << u"\u2237&COLON;"_s;
    QTest::newRow("without the semicolon, as they stand")
        << u"&hellip &amp x&lt"_s << u"&hellip &amp x&lt"_s;
    QTest::newRow("unknown name") << u"&bogus;&;"_s << u"&bogus;&;"_s;
    QTest::newRow("name longer than any of the table")
        << u"&CounterClockwiseContourIntegralX;"_s << u"&CounterClockwiseContourIntegralX;"_s;
    QTest::newRow("decimal and hexadecimal") << u"&#65;&#x42;&#X43;&#0000000068;"_s << u"ABCD"_s;
    QTest::newRow("C1 numbers read as Windows-1252")
        << u"&#150;&#x80;&#153;&#159;"_s << u"\u2013\u20ac\u2122\u0178"_s;
    QTest::newRow("C1 numbers that Windows-1252 leaves unassigned")
        << u"&#129;&#x9D;"_s << u"\u0081\u009d"_s;
    QTest::newRow("no character: replacement")
        << u"&#0;&#xD800;&#x110000;&#99999999999999999999;"_s << u"\ufffd\ufffd\ufffd\ufffd"_s;
    QTest::newRow("not numbers") << u"&#;&#x;&#12a;&#xg;"_s << u"&#;&#x;&#12a;&#xg;"_s;
    // "&a" has no semicolon before the next "&", so it stays as written, while the &amp; after it
    // decodes.
    QTest::newRow("ampersand inside a name") << u"&a&amp;"_s << u"&a&"_s;
}

void TestTextCleaning::decodeReferences()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(DecodeCharacterReferences(value), expected);
}

// RemoveChar's rule is "delete the first character of the first occurrence, search again from
// the start"; the one-pass version must delete exactly the same characters.
void TestTextCleaning::removeCharMatchesSearchingAgainFromTheStart()
{
    // Deletes one character per search from the start, which is the rule read literally; it is
    // quadratic, but fine for texts of at most 13 characters.
    const auto byTheRule = [](QString r, const QString &c) {
        for (qsizetype p; (p = r.indexOf(c, 0, Qt::CaseInsensitive)) >= 0;)
            r.remove(p, 1);
        return r;
    };
    const QString alphabet = u"aAb\r\n"_s;
    // Needles that repeat a character: deleting one occurrence's first character can complete
    // another that ends before the end of the text kept so far ("ababb" less "abb" is "bbb").
    const QStringList needles { u"\r\n"_s, u"a"_s, u"ab"_s, u"aa"_s, u"aba"_s, u"abb"_s, u"aab"_s,
        u"abab"_s, u"\r\r\n"_s, u"baab"_s };
    // The fixed seed makes every run draw the same 20,000 cases. Only the upper 16 bits are
    // returned, because the low bits of a linear congruential generator repeat with short periods.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Lengths run from 0 to 13. The alphabet mixes "a" and "A", CR and LF, so both case
        // folding and the CR LF needles are exercised.
        const int length = int(next() % 14);
        for (int k = 0; k < length; ++k)
            text += alphabet.at(next() % alphabet.size());
        const QString &needle = needles.at(next() % needles.size());
        QCOMPARE(RemoveChar(text, needle), byTheRule(text, needle));
    }
}

// Runs of hundreds of thousands of control characters in one value, as a hostile page has them.
void TestTextCleaning::longControlRuns()
{
    // The last case shows that each CR of every CR LF pair goes while all n LFs stay.
    const qsizetype n = 300000;
    QCOMPARE(TrimNull(u"x"_s + QString(n, u'\t') + u"y"_s), u"xy"_s);
    QCOMPARE(TrimNull(u"x"_s + QString(n, QChar(u'\0')) + u"y"_s), u"xy"_s);
    QCOMPARE(TrimNull(u"x"_s + QString(n, u'\r') + u"\ny"_s), u"x\ny"_s);
    QCOMPARE(
        TrimNull(u"x"_s + u"\r\n"_s.repeated(n) + u"y"_s), u"x"_s + QString(n, u'\n') + u"y"_s);
}

QTEST_GUILESS_MAIN(TestTextCleaning)
#include "tst_textcleaning.moc"
