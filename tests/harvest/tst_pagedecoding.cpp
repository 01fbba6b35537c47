/*
 * Checks detectPageEncoding against short pages, one data row each, and compares both the encoding
 * name it returns and the byte order mark length it reports. The rows cover a page that declares
 * nothing, a byte order mark against a meta tag, the charset and http-equiv forms, declarations
 * inside comments, and a declaration beyond the first 1024 bytes.
 */
#include "PageDecoding.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Which encoding a page's own bytes choose, as a browser's prescan decides it.
class TestPageDecoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encoding_data();
    void encoding();
};

void TestPageDecoding::encoding_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qsizetype>("bomLength");

    QTest::newRow("nothing declared") << QByteArray("<p>x") << QByteArray("UTF-8") << qsizetype(0);
    // The three leading bytes are the UTF-8 byte order mark, so bomLength is 3 and the koi8-r
    // declaration after it is ignored.
    QTest::newRow("byte order mark wins")
        << QByteArray("\xEF\xBB\xBF<meta charset=koi8-r>") << QByteArray("UTF-8") << qsizetype(3);
    // The declared "KOI8-R" is expected back as "koi8-r", so the returned name does not keep the
    // page's letter case.
    QTest::newRow("meta charset") << QByteArray("<META CHARSET=\"KOI8-R\">") << QByteArray("koi8-r")
                                  << qsizetype(0);
    QTest::newRow("latin1 read as windows-1252")
        << QByteArray("<meta http-equiv=content-type content='text/html; charset=iso-8859-1'>")
        << QByteArray("windows-1252") << qsizetype(0);
    QTest::newRow("declaration inside a comment")
        << QByteArray("<!-- <meta charset=\"koi8-r\"> --><meta charset=\"utf-8\">")
        << QByteArray("UTF-8") << qsizetype(0);
    QTest::newRow("only a commented declaration")
        << QByteArray("<!--<meta charset=koi8-r>-->") << QByteArray("UTF-8") << qsizetype(0);
    // Both "<!-->" and "<!--->" must close as soon as they open; otherwise the meta tag after them
    // would be hidden and the result would be UTF-8.
    QTest::newRow("empty comments end where they start")
        << QByteArray("<!--><!---><meta charset=koi8-r>") << QByteArray("koi8-r") << qsizetype(0);
    QTest::newRow("comment holding > before its end")
        << QByteArray("<!-- a > b <meta charset=koi8-r> --><meta charset=windows-1251>")
        << QByteArray("windows-1251") << qsizetype(0);
    QTest::newRow("unclosed comment hides the rest")
        << QByteArray("<!-- <meta charset=koi8-r>") << QByteArray("UTF-8") << qsizetype(0);
    // The 1024 spaces fill the scanned window exactly, so the tag starts just past it and the
    // default UTF-8 stands.
    QTest::newRow("after the first 1024 bytes")
        << QByteArray(1024, ' ') + "<meta charset=koi8-r>" << QByteArray("UTF-8") << qsizetype(0);
}

void TestPageDecoding::encoding()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, name);
    QFETCH(qsizetype, bomLength);
    const PageEncoding encoding = detectPageEncoding(page);
    QCOMPARE(encoding.name, name);
    QCOMPARE(encoding.bomLength, bomLength);
}

QTEST_GUILESS_MAIN(TestPageDecoding)
#include "tst_pagedecoding.moc"
