/*
 * Runs the built webtavrin-harvest program from TAVRIN_BIN_DIR as a child process and checks its
 * standard output, standard error and exit status. Pages reach it as a file path or on standard
 * input. The expected lists come from the fixture .links files and from fixed messages.
 * initTestCase finds the program and the temporary folder, and init makes any warning fail the
 * test. Every slot goes through run, and writePage rewrites the one page.htm of that folder on
 * each call, so a test that writes a page never sees an earlier one.
 */
#include "FixturePages.h"
#include "HarvestProfiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// webtavrin-harvest --engine: the window's harvest after a Yes, run as a script would run it.
class TestEngineHarvest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void resultPages_data();
    void resultPages();
    void notTheEnginesPage_data();
    void notTheEnginesPage();
    void allLinksWithoutMarkers();
    void rawAfterRewriting();
    void options_data();
    void options();

private:
    // exitCode stays -1 when the program fails to start, times out or does not exit normally, so
    // each comparison in the tests then fails.
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run run(const QStringList &arguments, const QByteArray &input = {});
    QString writePage(const QByteArray &page);

    QString m_program;
    QTemporaryDir m_dir;
};

void TestEngineHarvest::initTestCase()
{
    m_program = QStringLiteral(TAVRIN_BIN_DIR) + u"/webtavrin-harvest"_s;
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    QVERIFY(m_dir.isValid());
}

void TestEngineHarvest::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

// The input is written and the write channel closed before waiting, so a program reading standard
// input sees its end; the wait lasts at most 30 seconds.
TestEngineHarvest::Run TestEngineHarvest::run(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(m_program, arguments);
    Run result;
    if (!process.waitForStarted())
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Always the same page.htm, truncated; the path is returned even when the file could not be
// opened.
QString TestEngineHarvest::writePage(const QByteArray &page)
{
    const QString path = m_dir.filePath(u"page.htm"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(page);
    return path;
}

void TestEngineHarvest::resultPages_data()
{
    QTest::addColumn<int>("index");
    // The row's index is the entry's position, found by pointer difference from the start of the
    // array.
    for (const FixturePage &page : fixturePages)
        QTest::newRow(page.name) << int(&page - fixturePages);
}

// The same lists as the window shows. The Google page declares ISO-8859-1 and is decoded; the
// others are scanned as UTF-8 bytes.
void TestEngineHarvest::resultPages()
{
    QFETCH(int, index);
    const FixturePage &page = fixturePages[index];
    // The profile's commandName is the value that --engine takes.
    const QString engine = ProfileFor(page.option).commandName.toString();

    const Run r = run({ u"--engine"_s, engine, fixturePath(page.name, ".htm") });
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    // A byte-for-byte comparison, so the trailing newline and the line order count.
    QCOMPARE(r.out, readFixture(fixturePath(page.name, ".links")));

    // From standard input, and with the engine's name in capitals, alike.
    const Run piped
        = run({ u"--engine"_s, engine.toUpper() }, readFixture(fixturePath(page.name, ".htm")));
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.out, r.out);
}

void TestEngineHarvest::notTheEnginesPage_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QByteArray>("warning");
    // The expected text is the program's output word for word, "a AltaVista" and "a Excite"
    // included.
    QTest::newRow("yahoo") << u"yahoo"_s
                           << QByteArray("This page is not a Yahoo Directory Listing\n"
                                         "or a Yahoo Search Results page\n");
    QTest::newRow("altavista") << u"altavista"_s
                               << QByteArray("This page is not a AltaVista Directory Listing\n"
                                             "or a AltaVista Search Results page\n");
    QTest::newRow("dmoz") << u"dmoz"_s
                          << QByteArray("This page is not a DMOZ Directory Listing\n"
                                        "or a DMOZ Search Results page\n");
    QTest::newRow("excite") << u"excite"_s
                            << QByteArray("This page is not a Excite Directory Listing\n"
                                          "or a Excite Search Results page\n");
    QTest::newRow("google") << u"google"_s
                            << QByteArray("This page is not a Google Directory Listing\n"
                                          "or a Google Search Results page\n");
}

void TestEngineHarvest::notTheEnginesPage()
{
    QFETCH(QString, engine);
    QFETCH(QByteArray, warning);
    // The all-links fixture belongs to no engine, so each engine ends with status 1, an empty
    // standard output and the two-line warning.
    const Run r = run({ u"--engine"_s, engine, fixturePath("all-links", ".htm") });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.err, warning);
}

void TestEngineHarvest::allLinksWithoutMarkers()
{
    // With no body tag, both --engine all and a bare path end with status 1, print nothing, and
    // give exactly one line on standard error.
    const QString path = writePage("<html><p><a href=http://a.org>a</a></p></html>");
    for (const QStringList &arguments :
        { QStringList { u"--engine"_s, u"all"_s, path }, QStringList { path } }) {
        const Run r = run(arguments);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.startsWith("webtavrin-harvest: "), r.err.constData());
        QCOMPARE(r.err.count('\n'), 1);
    }
}

// --raw shows the buffer as the engine's rewriting leaves it, before the "http" filter.
void TestEngineHarvest::rawAfterRewriting()
{
    const QString path = writePage(
        "<li><a href=http://x.com/><a href=\"javascript:w('https://y.org/a')\"><a href=/rel>"
        "<a href=f('')></table>");
    const Run r = run({ u"--engine"_s, u"excite"_s, u"--raw"_s, path });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("http://x.com\nhttps://y.org/a\n/rel\n\n"));

    // --raw is accepted before --engine; Yahoo's raw list is the .links file plus one relative
    // link.
    const Run yahoo
        = run({ u"--raw"_s, u"--engine"_s, u"yahoo"_s, fixturePath("yahoo-site-matches", ".htm") });
    QCOMPARE(yahoo.exitCode, 0);
    QCOMPARE(yahoo.out,
        readFixture(fixturePath("yahoo-site-matches", ".links")) + "/search/more?p=jazz&b=21\n");
}

void TestEngineHarvest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error"); // a part of standard error

    // Usage errors end with status 2, and the message names the argument at fault; a custom
    // --begin or --key next to --engine is blamed on --engine.
    QTest::newRow("unknown engine")
        << QStringList { u"--engine"_s, u"bing"_s } << 2 << QByteArray("bing");
    QTest::newRow("engine without a name")
        << QStringList { u"--engine"_s } << 2 << QByteArray("--engine");
    QTest::newRow("engine with a custom region") << QStringList { u"--engine"_s, u"google"_s,
        u"--begin"_s, u"<ol>"_s } << 2 << QByteArray("--engine");
    QTest::newRow("all with a custom key") << QStringList { u"--key"_s, u"onmouseover="_s,
        u"--engine"_s, u"all"_s } << 2 << QByteArray("--engine");
}

void TestEngineHarvest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);
    // A small page is always given on standard input, so no row can wait for input.
    const Run r = run(arguments, "<body><a href=http://a.org></body>");
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    // Only a part of standard error is required, so the rest of the message may change.
    QVERIFY2(r.err.contains(error), r.err.constData());
}

QTEST_GUILESS_MAIN(TestEngineHarvest)
#include "tst_engineharvest.moc"
