#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs the real webtavrin-harvest as a script would.
class TestHarvestCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void harvest_data();
    void harvest();
    void help();
    void failedWrites_data();
    void failedWrites();
    void rendererEnds_data();
    void rendererEnds();

private:
    QString m_program;
    QTemporaryDir m_dir;
};

void TestHarvestCommand::initTestCase()
{
    m_program = QStringLiteral(TAVRIN_BIN_DIR) + u"/webtavrin-harvest"_s;
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    QVERIFY(m_dir.isValid());
}

void TestHarvestCommand::harvest_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("viaStdin");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error"); // a part of standard error; empty: none at all

    const QByteArray mixed = "<html><body>\r\n<a href=http://a.com/>A</a><a href=rel.html>"
                             "<a href=\"HTTPS://B.com/x\"><a href=><a href=ftp://c.com>"
                             "<a href=http://a.com/></body></html>";
    QTest::newRow("http links in page order, duplicates kept")
        << mixed << QStringList {} << false << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    QTest::newRow("raw prints every entry")
        << mixed << QStringList { u"--raw"_s } << false << 0
        << QByteArray("http://a.com\nrel.html\nHTTPS://B.com/x\n\nftp://c.com\nhttp://a.com\n")
        << QByteArray();
    QTest::newRow("standard input by -")
        << mixed << QStringList { u"-"_s } << true << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    QTest::newRow("standard input by default")
        << mixed << QStringList {} << true << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    QTest::newRow("nothing found is still a scan")
        << QByteArray("<body><p>none</body>") << QStringList {} << false << 0 << QByteArray()
        << QByteArray();

    QTest::newRow("declared windows-1252")
        << QByteArray(
               "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\"><body>"
               "<a href=http://caf\xE9.fr/\x80></body>")
        << QStringList {} << false << 0 << QByteArray("http://caf\xC3\xA9.fr/\xE2\x82\xAC\n")
        << QByteArray();
    // Browsers read iso-8859-1 as windows-1252, so 0x80 is the euro sign.
    QTest::newRow("declared iso-8859-1")
        << QByteArray("<meta charset='ISO-8859-1'><body><a href=http://x.fr/\x80\xE9></body>")
        << QStringList {} << false << 0 << QByteArray("http://x.fr/\xE2\x82\xAC\xC3\xA9\n")
        << QByteArray();
    QTest::newRow("utf-8 without declaration")
        << QByteArray("<body><a href=http://caf\xC3\xA9.fr></body>") << QStringList {} << false << 0
        << QByteArray("http://caf\xC3\xA9.fr\n") << QByteArray();
    QTest::newRow("utf-8 byte-order mark over a declaration")
        << QByteArray(
               "\xEF\xBB\xBF<meta charset=windows-1252><body><a href=http://caf\xC3\xA9.fr></body>")
        << QStringList {} << false << 0 << QByteArray("http://caf\xC3\xA9.fr\n") << QByteArray();
    const QString utf16Page = u"<body><a href=http://caf\u00e9.fr></body>"_s;
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(utf16Page.utf16()), utf16Page.size() * 2);
    QTest::newRow("utf-16 byte-order mark")
        << utf16 << QStringList {} << false << 0 << QByteArray("http://caf\xC3\xA9.fr\n")
        << QByteArray();

    const QByteArray regions = "<table><a href=http://1></table><table><a href=http://2></table>"
                               "<br clear=all><a href=http://3><br clear=all>";
    QTest::newRow("--last") << regions
                            << QStringList { u"--begin"_s, u"</table>"_s, u"--end"_s,
                                   u"<br clear=all>"_s, u"--last"_s }
                            << false << 0 << QByteArray() << QByteArray();
    QTest::newRow("custom region")
        << regions << QStringList { u"--begin"_s, u"<TABLE>"_s, u"--end"_s, u"</table>"_s } << false
        << 0 << QByteArray("http://1\n") << QByteArray();
    QTest::newRow("--ignore") << QByteArray(
        "<body><a href=http://www.google.com/x><a href=http://y.org></body>")
                              << QStringList { u"--ignore"_s, u"GOOGLE.com"_s } << false << 0
                              << QByteArray("http://y.org\n") << QByteArray();
    QTest::newRow("--key") << QByteArray("<body><a href=r onmouseover=\"http://z.net\"></body>")
                           << QStringList { u"--key"_s, u"onmouseover="_s } << false << 0
                           << QByteArray("http://z.net\n") << QByteArray();

    QTest::newRow("begin missing")
        << QByteArray("<html><a href=http://x></html>") << QStringList {} << false << 1
        << QByteArray() << QByteArray("webtavrin-harvest: ");
    QTest::newRow("end missing after begin")
        << QByteArray("</body><body><a href=http://x>") << QStringList {} << false << 1
        << QByteArray() << QByteArray("</body>");
    QTest::newRow("empty page") << QByteArray() << QStringList {} << false << 1 << QByteArray()
                                << QByteArray("webtavrin-harvest: ");
    QTest::newRow("unknown option") << mixed << QStringList { u"--bogus"_s } << false << 2
                                    << QByteArray() << QByteArray("--bogus");
    QTest::newRow("option without its value") << mixed << QStringList { u"--begin"_s } << true << 2
                                              << QByteArray() << QByteArray("--begin");
    // A day is the longest timeout; more would overflow the timers' milliseconds.
    QTest::newRow("timeout of a day")
        << mixed << QStringList { u"--timeout"_s, u"86400"_s } << false << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    QTest::newRow("timeout past a day") << mixed << QStringList { u"--timeout"_s, u"86401"_s }
                                        << false << 2 << QByteArray() << QByteArray("--timeout");
    QTest::newRow("timeout past an int of milliseconds")
        << mixed << QStringList { u"--timeout"_s, u"2147484"_s } << false << 2 << QByteArray()
        << QByteArray("--timeout");
}

void TestHarvestCommand::harvest()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, options);
    QFETCH(bool, viaStdin);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);

    QProcess process;
    QStringList arguments = options;
    if (viaStdin) {
        process.start(m_program, arguments);
        QVERIFY(process.waitForStarted());
        process.write(page);
        process.closeWriteChannel();
    } else {
        const QString path = m_dir.filePath(u"page.html"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(page);
        file.close();
        // Options that take no input of their own come first, as a user types them.
        arguments.append(path);
        process.start(m_program, arguments);
    }
    QVERIFY(process.waitForFinished(30000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(process.readAllStandardOutput(), output);
    if (error.isEmpty()) {
        QCOMPARE(err, QByteArray());
    } else {
        QVERIFY2(err.contains(error), err.constData());
        QCOMPARE(err.count('\n'), 1); // one line
    }
}

void TestHarvestCommand::help()
{
    QProcess process;
    process.start(m_program, { u"--help"_s });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().startsWith("Usage: webtavrin-harvest"));

    process.start(m_program, { m_dir.filePath(u"no such page.html"_s) });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("no such page.html"));
}

void TestHarvestCommand::failedWrites_data()
{
    QTest::addColumn<int>("linkCount");
    // A short list fails only when it is flushed, a long one while it is written.
    QTest::newRow("fails at the flush") << 3;
    QTest::newRow("fails while writing") << 20000;
}

// Output that does not reach its file is an error, not a scan.
void TestHarvestCommand::failedWrites()
{
    QFETCH(int, linkCount);
    if (!QFile::exists(u"/dev/full"_s))
        QSKIP("no /dev/full here");
    QByteArray page = "<body>";
    for (int i = 0; i < linkCount; ++i)
        page += "<a href=http://site.example/" + QByteArray::number(i) + ">";
    page += "</body>";
    const QString path = m_dir.filePath(u"links.html"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(page);
    file.close();

    QProcess process;
    process.setStandardOutputFile(u"/dev/full"_s);
    process.start(m_program, { path });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(
        err.startsWith("webtavrin-harvest: cannot write") && err.count('\n') == 1, err.constData());
}

void TestHarvestCommand::rendererEnds_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("message"); // the whole of standard error

    QTest::newRow("crash") << QByteArray("kill -9 $$\n")
                           << QByteArray("webtavrin-harvest: the page renderer crashed\n");
    QTest::newRow("silent failure") << QByteArray(
        "exit 3\n") << QByteArray("webtavrin-harvest: the page renderer exited with status 3\n");
    // A renderer that says why needs no second word.
    QTest::newRow("failure it explains")
        << QByteArray("echo 'webtavrin-harvest: cannot render x' >&2\nexit 2\n")
        << QByteArray("webtavrin-harvest: cannot render x\n");
}

// --render runs webtavrin-render beside the program; however that ends, the user hears of it.
// Here the renderer is a script beside a copy of the program.
void TestHarvestCommand::rendererEnds()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(u"webtavrin-harvest"_s);
    QVERIFY(QFile::copy(m_program, program));
    QFile renderer(dir.filePath(u"webtavrin-render"_s));
    QVERIFY(renderer.open(QIODevice::WriteOnly));
    renderer.write("#!/bin/sh\n" + script);
    renderer.close();
    QVERIFY(renderer.setPermissions(renderer.permissions() | QFile::ExeOwner));
    const QString page = dir.filePath(u"page.html"_s);
    QFile pageFile(page);
    QVERIFY(pageFile.open(QIODevice::WriteOnly));
    pageFile.write("<body><a href=http://a.example/></body>");
    pageFile.close();

    QProcess process;
    process.start(program, { u"--render"_s, page });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.readAllStandardError(), message);
}

QTEST_GUILESS_MAIN(TestHarvestCommand)
#include "tst_harvestcommand.moc"
