#include "BrowserTestSupport.h"
#include "frmTavrin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// webtavrin-harvest --render, --dump and --timeout, run as a user runs them.
class TestHarvestRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void render_data();
    void render();
    void failedLoads_data();
    void failedLoads();
    void pageRulesHold_data();
    void pageRulesHold();
    void pagesAskNobody();

private:
    using Run = ProgramRun;
    Run harvest(const QStringList &arguments, const QString &outputFile = QString(),
        const QString &workingFolder = QString());

    QTemporaryDir m_dir;
    LoopbackServer m_server;
    QString m_page;
    QString m_busyPage;
};

namespace
{
const QByteArray Page = "<html><head><title>t</title></head><body>\n"
                        "<DIV class=nav><A HREF=\"http://a.example/1\">one</A></DIV>\n"
                        "<script>var a = document.createElement('a'); a.textContent = 'w';"
                        "a.href = 'http://written.example/w'; document.body.appendChild(a);"
                        "</script>"
                        "<a href=\"/local\">local</a>\n"
                        "</body></html>";

// A page that loads at once and then keeps its renderer busy, so that nothing can read it. A
// message task starts the loop right after the load event; a timer would be held back in a page
// that is not shown.
const QByteArray BusyPage = "<html><body><a href=http://a.example/1>one</a><script>"
                            "addEventListener('load', () => {"
                            "  const channel = new MessageChannel();"
                            "  channel.port1.onmessage = () => {"
                            "    const end = Date.now() + 15000;"
                            "    while (Date.now() < end) {}"
                            "  };"
                            "  channel.port2.postMessage(0);"
                            "});"
                            "</script></body></html>";
} // namespace

void TestHarvestRender::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_page = m_dir.filePath(u"page.htm"_s);
    QFile file(m_page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Page);
    file.close();
    m_busyPage = m_dir.filePath(u"busy.htm"_s);
    QFile busy(m_busyPage);
    QVERIFY(busy.open(QIODevice::WriteOnly));
    busy.write(BusyPage);
    busy.close();
    m_server.addPage(u"/page.htm"_s, Page);
    m_server.addSilentPath(u"/never.htm"_s);
    QVERIFY(m_server.start());
}

void TestHarvestRender::init()
{
    failOnUnexpectedWarnings();
}

TestHarvestRender::Run TestHarvestRender::harvest(
    const QStringList &arguments, const QString &outputFile, const QString &workingFolder)
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // The loopback server answers from this process's event loop.
    return runServing(
        process, QStringLiteral(TAVRIN_BIN_DIR "/webtavrin-harvest"), arguments, 60000);
}

void TestHarvestRender::render_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::newRow("file") << false;
    QTest::newRow("loopback http") << true;
}

void TestHarvestRender::render()
{
    QFETCH(bool, overHttp);
    const QString input = overHttp ? m_server.url(u"/page.htm"_s).toString() : m_page;

    // The page's own script has run: its link is harvested too.
    const Run links = harvest({ u"--render"_s, input });
    QCOMPARE(links.exitCode, 0);
    QCOMPARE(links.out, QByteArray("http://a.example/1\nhttp://written.example/w\n"));
    QCOMPARE(links.err, QByteArray());

    const Run dump = harvest({ u"--dump"_s, input });
    QCOMPARE(dump.exitCode, 0);
    QVERIFY(dump.out.startsWith("<head><title>t</title></head><body>\r\n<div class=nav>"
                                "<a href=http://a.example/1>one</a></div>\r\n"));
    QVERIFY(dump.out.endsWith("</script><a href=http://written.example/w>w</a>"
                              "<a href=/local>local</a>\r\n</body>"));

    const Run region = harvest(
        { u"--render"_s, u"--begin"_s, u"<div class=nav>"_s, u"--end"_s, u"</div>"_s, input });
    QCOMPARE(region.exitCode, 0);
    QCOMPARE(region.out, QByteArray("http://a.example/1\n"));

    // The text that does not reach its file is not a dump.
    if (QFile::exists(u"/dev/full"_s)) {
        const Run full = harvest({ u"--dump"_s, input }, u"/dev/full"_s);
        QCOMPARE(full.exitCode, 2);
        QVERIFY2(full.err.startsWith("webtavrin-harvest: cannot write"), full.err.constData());
    }
}

void TestHarvestRender::failedLoads_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    LoopbackServer closed;
    QVERIFY(closed.start());
    const QString refused = closed.url(u"/x.htm"_s).toString();
    closed.stop();

    QTest::newRow("timeout") << QStringList { u"--render"_s, u"--timeout"_s, u"2"_s,
        m_server.url(u"/never.htm"_s).toString() }
                             << QByteArray("did not finish within 2 seconds");
    QTest::newRow("refused") << QStringList { u"--render"_s, u"--timeout"_s, u"10"_s, refused }
                             << QByteArray("could not load");
    QTest::newRow("missing file") << QStringList { u"--render"_s, m_dir.filePath(u"missing.htm"_s) }
                                  << QByteArray("not a readable file");
    QTest::newRow("standard input")
        << QStringList { u"--render"_s, u"-"_s } << QByteArray("not standard input");
    QTest::newRow("bad timeout") << QStringList { u"--render"_s, u"--timeout"_s, u"0"_s, m_page }
                                 << QByteArray("--timeout needs");
    // Refused at once, not after the whole timeout (which outlasts the test's patience).
    QTest::newRow("http address without a host") << QStringList { u"--render"_s, u"--timeout"_s,
        u"600"_s, u"http://"_s } << QByteArray("names no host");
    // Loaded, but its text never comes: the load and the read share the timeout.
    QTest::newRow("page busy after its load") << QStringList { u"--render"_s, u"--timeout"_s,
        u"3"_s, m_busyPage } << QByteArray("reading the text of");
    QTest::newRow("page busy after its load, dump") << QStringList { u"--dump"_s, u"--timeout"_s,
        u"3"_s, m_busyPage } << QByteArray("did not finish within 3 seconds");
}

void TestHarvestRender::failedLoads()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QElapsedTimer timer;
    timer.start();
    const Run run = harvest(arguments);
    QCOMPARE(run.exitCode, 2);
    // Within the timeout and the renderer's start, whatever the page does.
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith("webtavrin-harvest: ") && run.err.contains(message),
        run.err.constData());
}

// The renderer holds pages to the rules of the window: the hostile pages of the window's tests,
// rendered. (The clipboard is the renderer's own, out of this test's sight: the window's tests
// hold it.)
void TestHarvestRender::pageRulesHold_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("target"); // what read-file.htm goes for
    QTest::addColumn<QString>("mark"); // a link that says the page ran its attempts

    QTest::newRow("a neighbour file")
        << u"read-file.htm"_s << u"neighbour"_s << u"http://page.example/sync-done"_s;
    QTest::newRow("the program's settings file")
        << u"read-file.htm"_s << u"settings"_s << u"http://page.example/sync-done"_s;
    QTest::newRow("a hundred windows")
        << u"windows.htm"_s << QString() << u"http://page.example/done"_s;
    QTest::newRow("the web") << u"remote-requests.htm"_s << QString() << QString();
}

void TestHarvestRender::pageRulesHold()
{
    QFETCH(QString, fixture);
    QFETCH(QString, target);
    QFETCH(QString, mark);

    const QString secret = u"render-secret-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag()))
                               .replace(u' ', u'-');
    QString targetFile = m_dir.filePath(u"secret.txt"_s);
    if (target == u"settings"_s) {
        // The program's settings file, in the settings folder of this test (and its renderer).
        const std::unique_ptr<QSettings> settings = frmTavrin::programSettings();
        settings->setValue(u"Secret/Token"_s, secret);
        settings->sync();
        targetFile = settings->fileName();
    } else {
        QFile file(targetFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(secret.toUtf8());
    }
    LoopbackServer server;
    QVERIFY(server.start());
    const QUrl page = writeFixturePage(m_dir.path(), fixture,
        { { "TARGET", QUrl::fromLocalFile(targetFile).toEncoded() },
            { "WEB", server.url(QString()).toEncoded() },
            { "SOCKET", "ws://127.0.0.1:" + QByteArray::number(server.url(QString()).port()) } });
    QVERIFY(page.isValid());

    const Run dump = harvest({ u"--dump"_s, page.toLocalFile() });
    QCOMPARE(dump.exitCode, 0);
    const QString text = QString::fromUtf8(dump.out);
    if (!mark.isEmpty())
        QVERIFY2(text.contains(mark), dump.out.constData());
    static const QRegularExpression leak(u"<a href=\"?http://leak\\.example/"_s);
    QVERIFY2(!text.contains(leak), dump.out.constData());
    QVERIFY(!text.contains(secret));
    QCOMPARE(server.requestedPaths(), QStringList());
}

// Nobody is there to answer a page's boxes or to choose where a download goes: the page goes on,
// and nothing is saved.
void TestHarvestRender::pagesAskNobody()
{
    m_server.addPage(u"/boxes.htm"_s,
        "<html><body><script>alert('Hello'); const sure = confirm('Sure?');"
        " const name = prompt('Your name?', 'nobody');"
        " document.write('<a href=http://answer.example/' + sure + '/' + name + '>a</a>');"
        "</script></body></html>");
    m_server.addPage(u"/file.bin"_s, QByteArray(20000, 'x'), "application/octet-stream");
    QElapsedTimer timer;
    timer.start();
    const Run boxes = harvest({ u"--dump"_s, m_server.url(u"/boxes.htm"_s).toString() });
    QCOMPARE(boxes.exitCode, 0);
    QVERIFY2(
        boxes.out.contains("<a href=http://answer.example/false/null>"), boxes.out.constData());
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Run download = harvest(
        { u"--render"_s, u"--timeout"_s, u"10"_s, m_server.url(u"/file.bin"_s).toString() },
        QString(), folder.path());
    QCOMPARE(download.exitCode, 2);
    QVERIFY2(download.err.contains("could not load"), download.err.constData());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    QVERIFY(!QFile::exists(QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                               .filePath(u"file.bin"_s)));
}

TAVRIN_BROWSER_TEST_MAIN(TestHarvestRender)
#include "tst_harvestrender.moc"
