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
};

void TestTextCleaning::trimNull_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces trimmed") << u"  x y  "_s << u"x y"_s;
    QTest::newRow("tab space x space cr lf") << u"\t x \r\n"_s << u" x "_s;
    QTest::newRow("cr before lf removed") << u"x\r\r\ny"_s << u"x\ny"_s;
    QTest::newRow("lone cr kept") << u"x\ry"_s << u"x\ry"_s;
    QTest::newRow("only line breaks") << u"\r\n\n\r\r"_s << QString();
    QTest::newRow("nul and tab removed inside") << u"a\0b\tc"_s << u"abc"_s;
    QTest::newRow("lf kept inside") << u"a\nb"_s << u"a\nb"_s;
    // Spaces are trimmed before the line controls go, so a space they uncover stays.
    QTest::newRow("space uncovered stays") << u"\n x\n"_s << u" x"_s;
    QTest::newRow("leading controls") << u"\n\r\tx"_s << u"x"_s;
    QTest::newRow("non-ascii kept") << u"  café\u00a0 "_s << u"café\u00a0"_s;
}

void TestTextCleaning::trimNull()
{
    QFETCH(QString, what);
    QFETCH(QString, expected);
    QCOMPARE(TrimNull(what), expected);
}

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
    QTest::newRow("overlapping runs") << u"ababab"_s << u"ab"_s << u"bbb"_s;
}

void TestTextCleaning::removeChar()
{
    QFETCH(QString, buf);
    QFETCH(QString, chr);
    QFETCH(QString, expected);
    QCOMPARE(RemoveChar(buf, chr), expected);
}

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

QTEST_GUILESS_MAIN(TestTextCleaning)
#include "tst_textcleaning.moc"
