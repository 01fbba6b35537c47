/*
 * Runs the built webtavrin-harvest program as a child process against pages that a LoopbackServer
 * in this process serves, plus a file in a temporary folder, and compares the child's standard
 * output, standard error and exit status. initTestCase must run first: it registers the pages and
 * the path that never answers, writes file.html and starts the server. run writes the input to a
 * file that becomes the child's standard input, and expand puts the server address and folder path
 * into the "@" and "$" of arguments and expected text. interrupted signals a live harvester and
 * checks its descendants through /proc. parallelRecipe checks a GNU parallel split run against one
 * run over the same list.
 */
#include "BrowserTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

using namespace Qt::StringLiterals;

// webtavrin-harvest over many inputs, with the pages that the browser reads loaded in one
// renderer: files and loopback addresses mixed, each kind of failure, the formats, --unique
// across the pages, the order of the output, Ctrl+C in the middle of a run, and the recipe that
// spreads a run with GNU parallel.
class TestHarvestBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runs_data();
    void runs();
    void interrupted_data();
    void interrupted();
    void parallelRecipe();

private:
    // Runs a program to its end, input on its standard input, while this process's event loop
    // serves the pages.
    ProgramRun run(const QString &program, const QStringList &arguments, const QByteArray &input);
    // The program's path joins the TAVRIN_BIN_DIR string with the name at compile time.
    ProgramRun harvest(const QStringList &arguments, const QByteArray &input = {})
    {
        return run(QStringLiteral(TAVRIN_BIN_DIR "/webtavrin-harvest"), arguments, input);
    }
    QString url(const QString &path) const { return m_server.url(path).toString(); }
    QByteArray expand(QByteArray text) const;

    // Holds file.html and the stdin file; QTemporaryDir removes the folder when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    LoopbackServer m_server;
};

namespace
{

// Writes one anchor per link, with the link as its text, so the expected output lists the links in
// the order given.
QByteArray linkPage(const QList<QByteArray> &links, const QByteArray &scripted = {})
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Links</title></head><body>\n";
    for (const QByteArray &link : links)
        page += "<a href=\"" + link + "\">" + link + "</a>\n";
    // A link that only the page's script adds: only a page loaded in the browser has it.
    if (!scripted.isEmpty())
        page += "<script>const a = document.createElement('a'); a.href = '" + scripted
            + "'; a.textContent = 'scripted'; document.body.appendChild(a);</script>\n";
    return page + "</body></html>";
}

// Stops a process group that a test left behind, so that the next test starts clean.
QSet<qint64> descendantsOf(qint64 root)
{
    // Walks /proc until a full pass adds nothing, adding each process whose parent is already in
    // the set. One pass is not enough, because a grandchild can be listed before its parent. The
    // root is removed at the end, so only descendants are returned.
    QSet<qint64> found { root };
    bool grew = true;
    while (grew) {
        grew = false;
        const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (!isPid || found.contains(pid))
                continue;
            QFile stat(u"/proc/%1/stat"_s.arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // pid (name) state ppid ...: the name may hold spaces, so the fields after its ")".
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            // The size check skips a stat line cut short, for example by a process that exits
            // while being read.
            if (fields.size() > 1 && found.contains(fields.at(1).toLongLong())) {
                found.insert(pid);
                grew = true;
            }
        }
    }
    found.remove(root);
    return found;
}

// A process whose stat file cannot be opened has gone, and a zombie ('Z') has exited and is only
// waiting to be reaped, so both count as not alive.
bool isAlive(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

} // namespace

void TestHarvestBatch::initTestCase()
{
    failOnUnexpectedWarnings();
    QVERIFY(m_dir.isValid());
    // a.htm and file.html each carry a link that only their script adds; c.htm has only a relative
    // link, for the --resolve rows.
    m_server.addPage(u"/a.htm"_s,
        linkPage({ "http://a.example/1", "http://shared.example/s" }, "http://a.example/script"));
    m_server.addPage(u"/b.htm"_s, linkPage({ "http://shared.example/s", "http://b.example/1" }));
    m_server.addPage(u"/c.htm"_s, linkPage({ "/relative/c" }));
    for (int i = 0; i < 12; ++i) {
        m_server.addPage(
            u"/many/%1.htm"_s.arg(i), linkPage({ "http://many.example/" + QByteArray::number(i) }));
    }
    // /never.htm gets no answer, which the time-out rows rely on; /gone.htm is never added, so
    // requests for it get HTTP 404.
    m_server.addSilentPath(u"/never.htm"_s);
    QFile file(m_dir.filePath(u"file.html"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(linkPage(
        { "http://file.example/1", "http://shared.example/s" }, "http://file.example/script"));
    file.close();
    QVERIFY(m_server.start());
}

ProgramRun TestHarvestBatch::run(
    const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QFile in(m_dir.filePath(u"stdin"_s));
    // If the input cannot be written, an empty ProgramRun is returned, and the caller's
    // comparisons then fail.
    if (!in.open(QIODevice::WriteOnly) || in.write(input) != input.size())
        return {};
    in.close();
    QProcess process;
    process.setStandardInputFile(in.fileName());
    return runServing(process, program, arguments, 300000);
}

// "@" stands for the server ("http://127.0.0.1:N"), "$" for the folder of the files.
QByteArray TestHarvestBatch::expand(QByteArray text) const
{
    // Replaces every '@' and '$' in the text, so rows must not contain those characters for any
    // other purpose.
    return text.replace('@', m_server.url(QString()).toEncoded())
        .replace('$', QFile::encodeName(m_dir.path()));
}

void TestHarvestBatch::runs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("list"); // on standard input, for --input -
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error"); // the whole of standard error

    // Files are read as text unless --render is given, so file.html's scripted link is missing,
    // while the address a.htm, loaded in the browser, prints its scripted link.
    QTest::newRow("addresses and a file, in the order given")
        << QStringList { u"@/b.htm"_s, u"$/file.html"_s, u"@/a.htm"_s } << QByteArray() << 0
        << QByteArray("http://shared.example/s\nhttp://b.example/1\n"
                      "http://file.example/1\nhttp://shared.example/s\n"
                      "http://a.example/1\nhttp://shared.example/s\nhttp://a.example/script\n")
        << QByteArray("webtavrin-harvest: 3 pages done, 0 failed, 7 links printed\n");
    QTest::newRow("--render loads the file too, with its script")
        << QStringList { u"--render"_s, u"$/file.html"_s, u"@/b.htm"_s } << QByteArray() << 0
        << QByteArray("http://file.example/1\nhttp://shared.example/s\nhttp://file.example/script\n"
                      "http://shared.example/s\nhttp://b.example/1\n")
        << QByteArray("webtavrin-harvest: 2 pages done, 0 failed, 5 links printed\n");
    // The "#" line is skipped and a.htm is listed twice; the second a.htm counts as a page done,
    // but --unique prints each link only once across all the pages.
    QTest::newRow("--unique across the pages, from a list")
        << QStringList { u"--unique"_s, u"--input"_s, u"-"_s }
        << QByteArray("@/a.htm\n# a note\n@/b.htm\n$/file.html\n@/a.htm\n") << 0
        << QByteArray("http://a.example/1\nhttp://shared.example/s\nhttp://a.example/script\n"
                      "http://b.example/1\nhttp://file.example/1\n")
        << QByteArray("webtavrin-harvest: 4 pages done, 0 failed, 5 links printed\n");
    // Output follows the input order even though never.htm waits out its time-out. Each failure
    // goes to standard error, and any failure gives status 2. --resolve applies even though it
    // comes after the pages.
    QTest::newRow("a 404 and a time-out fail, the others go on in order")
        << QStringList { u"--timeout"_s, u"3"_s, u"@/never.htm"_s, u"@/b.htm"_s, u"@/gone.htm"_s,
               u"$/missing.html"_s, u"@/c.htm"_s, u"--resolve"_s }
        << QByteArray() << 2
        << QByteArray("http://shared.example/s\nhttp://b.example/1\n@/relative/c\n")
        << QByteArray("webtavrin-harvest: cannot render @/never.htm: timed out after 3 s\n"
                      "webtavrin-harvest: cannot render @/gone.htm: HTTP 404\n"
                      "webtavrin-harvest: cannot read $/missing.html: No such file or directory\n"
                      "webtavrin-harvest: 2 pages done, 3 failed, 3 links printed\n");
    QTest::newRow("jsonl: every line in its place, failures too")
        << QStringList { u"--format"_s, u"jsonl"_s, u"--jobs"_s, u"1"_s, u"@/gone.htm"_s,
               u"@/b.htm"_s }
        << QByteArray() << 2
        << QByteArray("{\"page\":\"@/gone.htm\",\"error\":\"cannot render @/gone.htm: HTTP 404\"}\n"
                      "{\"page\":\"@/b.htm\",\"url\":\"http://shared.example/s\",\"title\":\"\"}\n"
                      "{\"page\":\"@/b.htm\",\"url\":\"http://b.example/1\",\"title\":\"\"}\n")
        << QByteArray("webtavrin-harvest: cannot render @/gone.htm: HTTP 404\n"
                      "webtavrin-harvest: 1 pages done, 1 failed, 2 links printed\n");
    // Without --resolve, c.htm's relative link is not printed, yet the page still counts as done;
    // the title column is empty.
    QTest::newRow("tsv, one host a page at a time with a pause")
        << QStringList { u"--format"_s, u"tsv"_s, u"--per-host"_s, u"1"_s, u"--delay"_s, u"0.2"_s,
               u"@/b.htm"_s, u"@/c.htm"_s }
        << QByteArray() << 0
        << QByteArray("@/b.htm\thttp://shared.example/s\t\n@/b.htm\thttp://b.example/1\t\n")
        << QByteArray("webtavrin-harvest: 2 pages done, 0 failed, 2 links printed\n");
    // When pages lack the chosen engine's markers, each is counted as failed, nothing is printed,
    // and the status is 1 rather than the 2 used for failures to render.
    QTest::newRow("an engine's markers missing: status 1")
        << QStringList { u"--engine"_s, u"google"_s, u"@/b.htm"_s, u"@/c.htm"_s } << QByteArray()
        << 1 << QByteArray()
        << QByteArray("webtavrin-harvest: @/b.htm: This page is not a Google Directory Listing or "
                      "a Google Search Results page\n"
                      "webtavrin-harvest: @/c.htm: This page is not a Google Directory Listing or "
                      "a Google Search Results page\n"
                      "webtavrin-harvest: 0 pages done, 2 failed, 0 links printed\n");
}

void TestHarvestBatch::runs()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, list);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    // Arguments are expanded as UTF-8 bytes and turned back into text, so they get the same server
    // port and folder as the expected texts.
    for (QString &argument : arguments)
        argument = QString::fromUtf8(expand(argument.toUtf8()));

    const ProgramRun result = harvest(arguments, expand(list));
    QCOMPARE(result.out, expand(output));
    QCOMPARE(result.err, expand(error));
    QCOMPARE(result.exitCode, exitCode);
}

void TestHarvestBatch::interrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    // The exit codes are 128 plus the signal's number, the shell's convention for a signal.
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

// Ctrl+C or SIGTERM in the middle of a run: the harvester ends at once with whole lines written,
// and the renderer and every process of the browser with it.
void TestHarvestBatch::interrupted()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);

    // Started directly rather than through run, because the output must be read and the signal
    // sent while the program is still running.
    QProcess process;
    process.start(QStringLiteral(TAVRIN_BIN_DIR "/webtavrin-harvest"),
        { url(u"/a.htm"_s), url(u"/never.htm"_s), url(u"/b.htm"_s) });
    QVERIFY(process.waitForStarted());
    // The first page is written while the second never comes.
    QByteArray out;
    // The loop polls for up to 120 s, adding each read to out, until the first page's last line
    // has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += process.readAllStandardOutput()).endsWith("http://a.example/script\n"), 120000);
    // The descendants are taken before the signal, because once they end they can no longer be
    // found through /proc.
    const QSet<qint64> started = descendantsOf(process.processId());
    QVERIFY2(started.size() >= 2, "the renderer and the browser's processes run");
    ::kill(pid_t(process.processId()), signal);
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 10000);
    out += process.readAllStandardOutput();
    // NormalExit with 128 plus the signal number means the program handles the signal and exits by
    // itself; death by the signal would give CrashExit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(
        out, QByteArray("http://a.example/1\nhttp://shared.example/s\nhttp://a.example/script\n"));
    // The summary counts only the first page, because the signal arrived while the second was
    // still loading.
    QCOMPARE(process.readAllStandardError(),
        QByteArray("webtavrin-harvest: 1 pages done, 0 failed, 3 links printed\n"));
    for (const qint64 pid : started)
        QTRY_VERIFY2_WITH_TIMEOUT(
            !isAlive(pid), qPrintable(u"process %1 is left"_s.arg(pid)), 10000);
}

// The README's recipe: a list spread over several harvesters by GNU parallel gives the lines of
// one run over the list.
void TestHarvestBatch::parallelRecipe()
{
    const QString parallel = QStandardPaths::findExecutable(u"parallel"_s);
    if (parallel.isEmpty())
        QSKIP("GNU parallel is not installed (scripts/install-deps installs it)");
    QByteArray list;
    for (int i = 0; i < 12; ++i)
        list += url(u"/many/%1.htm"_s.arg(i)).toUtf8() + '\n';
    // The list is 12 pages, then a 404, then file.html: 15 entries, one per line.
    list += url(u"/gone.htm"_s).toUtf8() + '\n' + QFile::encodeName(m_dir.filePath(u"file.html"_s))
        + '\n';
    const QString harvester = QStringLiteral(TAVRIN_BIN_DIR "/webtavrin-harvest");

    const ProgramRun single = harvest({ u"--format"_s, u"jsonl"_s, u"--input"_s, u"-"_s }, list);
    QCOMPARE(single.exitCode, 2);
    // One link line for each of the 12 pages, one error line for the 404, and two lines from
    // file.html, whose scripted link needs --render.
    QCOMPARE(single.out.count('\n'), 12 + 1 + 2);

    // --pipe -N 5 hands each harvester five input lines on its standard input and -j 2 runs at
    // most two at once, so the 15 lines give three jobs.
    const ProgramRun spread = run(parallel,
        { u"--pipe"_s, u"-N"_s, u"5"_s, u"-j"_s, u"2"_s, harvester, u"--input"_s, u"-"_s,
            u"--format"_s, u"jsonl"_s },
        list);
    // GNU parallel exits with the number of the jobs that failed: the one with the 404.
    QCOMPARE(spread.exitCode, 1);
    // Jobs finish in any order, so the lines are compared sorted; both texts end in a newline, so
    // each split gives one empty element, and the counts stay equal.
    const auto lines = [](const QByteArray &text) {
        QList<QByteArray> sorted = text.split('\n');
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    QCOMPARE(lines(spread.out), lines(single.out));
}

TAVRIN_BROWSER_TEST_MAIN(TestHarvestBatch)
#include "tst_harvestbatch.moc"
