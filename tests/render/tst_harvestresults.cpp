#include "BrowserTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// webtavrin-harvest --engine results and --pages, run as a user runs them, over pages of a
// loopback server: the results of each page in page order, each address once across the pages,
// the next-page links followed, the formats, and the profiles in use.
class TestHarvestResults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void results_data();
    void results();
    void userProfiles();

private:
    using Run = ProgramRun;
    Run harvest(const QStringList &arguments, const QString &configHome = QString());
    QString folder(const QString &name, const QList<QPair<QString, QByteArray>> &files);
    QString url(const QString &path) const { return m_server.url(path).toString(); }

    QTemporaryDir m_dir;
    LoopbackServer m_server;
    QString m_profiles; // the loopback engine's profile
    QString m_noProfiles; // an empty folder
};

namespace
{

// The loopback engine: its results are the title links in #results, its redirect is /out?to=,
// its next page the link a.next-page.
const QByteArray LoopProfile = R"({"version": 1, "profiles": [{
    "name": "Loop",
    "hosts": ["127.0.0.1"],
    "results": ["#results a.title"],
    "redirects": [{"path": "/out", "param": "to"}],
    "next": ["a.next-page"]
}]})";

QByteArray resultPage(const QList<QPair<QByteArray, QByteArray>> &results, const QByteArray &next)
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Results</title></head><body>"
                      "<nav><a href=\"/settings\">Settings</a></nav><div id=results>\n";
    for (const auto &[href, title] : results)
        page += "<div class=r><a class=title href=\"" + href + "\">" + title
            + "</a><p>text</p></div>\n";
    page += "</div>";
    if (!next.isEmpty())
        page += "<a class=next-page href=\"" + next + "\">Next</a>";
    return page + "</body></html>";
}

// A result page of a kind no profile knows, in the shape that result pages share.
QByteArray unknownEnginePage()
{
    QByteArray page = "<!DOCTYPE html><html><head><title>q - Findit</title></head><body>"
                      "<header><a href=\"/\">Findit</a> <a href=\"/images?q=q\">Images</a>"
                      "<a href=\"/news?q=q\">News</a></header><main><ol class=hits>\n";
    const char *sites[] = { "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
        "hotel", "india", "juliet" };
    for (const char *site : sites) {
        const QByteArray name(site);
        page += "<li class=hit><h3><a href=\"https://www." + name + ".example/page\">The " + name
            + " page about q</a></h3><cite>www." + name + ".example</cite>"
            + "<p>Some words about q on the " + name + " site, long enough to be a snippet of a "
            + "search result.</p></li>\n";
    }
    return page
        + "</ol></main><footer><a href=\"/about\">About</a> <a href=\"/privacy\">Privacy</a>"
          "</footer></body></html>";
}

} // namespace

void TestHarvestResults::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_server.addPage(u"/p1.htm"_s,
        resultPage({ { "http://one.example/a", "One\n  A" },
                       { "/out?to=http%3A%2F%2Ftwo.example%2Fb", "Two\tB" },
                       { "http://one.example/a", "One again" } },
            "/p2.htm?page=2"));
    m_server.addPage(u"/p2.htm"_s,
        resultPage({ { "http://three.example/c", "Three" }, { "http://ONE.example/a", "One" } },
            "/p3.htm?page=3"));
    m_server.addPage(u"/p3.htm"_s, resultPage({ { "http://four.example/d", "Four" } }, {}));
    // A page whose next page never answers.
    m_server.addPage(
        u"/stuck.htm"_s, resultPage({ { "http://five.example/e", "Five" } }, "/never.htm"));
    m_server.addSilentPath(u"/never.htm"_s);
    m_server.addPage(u"/nothing.htm"_s,
        "<html><body><p>Your search did not match any documents.</p></body></html>");
    m_server.addPage(u"/unknown.htm"_s, unknownEnginePage());
    QVERIFY(m_server.start());

    m_profiles = folder(u"profiles"_s, { { u"loop.json"_s, LoopProfile } });
    m_noProfiles = folder(u"none"_s, {});
}

void TestHarvestResults::init()
{
    failOnUnexpectedWarnings();
}

QString TestHarvestResults::folder(
    const QString &name, const QList<QPair<QString, QByteArray>> &files)
{
    const QString path = m_dir.filePath(name);
    QDir().mkpath(path);
    for (const auto &[file, text] : files) {
        QFile out(QDir(path).filePath(file));
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
    }
    return path;
}

TestHarvestResults::Run TestHarvestResults::harvest(
    const QStringList &arguments, const QString &configHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The user's profiles are the test's: none unless it writes some.
    env.insert(
        u"XDG_CONFIG_HOME"_s, configHome.isEmpty() ? m_dir.filePath(u"no-config"_s) : configHome);
    process.setProcessEnvironment(env);
    // The loopback server answers from this process's event loop.
    return runServing(
        process, QStringLiteral(TAVRIN_BIN_DIR "/webtavrin-harvest"), arguments, 120000);
}

void TestHarvestResults::results_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@p1.htm" stands for the page's address
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output"); // "@" stands for the server's "http://127.0.0.1:N"
    QTest::addColumn<QByteArray>("error"); // the whole of standard error

    const QString profiles = u"--profiles"_s;
    QTest::newRow("one page: its results, once each, unwrapped")
        << QStringList { u"--engine"_s, u"results"_s, profiles, m_profiles, u"@p1.htm"_s } << 0
        << QByteArray("http://one.example/a\nhttp://two.example/b\n") << QByteArray();
    QTest::newRow("three pages, each address once")
        << QStringList { u"--engine"_s, u"results"_s, u"--pages"_s, u"3"_s, profiles, m_profiles,
               u"@p1.htm"_s }
        << 0
        << QByteArray("http://one.example/a\nhttp://two.example/b\nhttp://three.example/c\n"
                      "http://four.example/d\n")
        << QByteArray();
    QTest::newRow("more pages than there are")
        << QStringList { u"--engine"_s, u"RESULTS"_s, u"--pages"_s, u"50"_s, profiles, m_profiles,
               u"@p1.htm"_s }
        << 0
        << QByteArray("http://one.example/a\nhttp://two.example/b\nhttp://three.example/c\n"
                      "http://four.example/d\n")
        << QByteArray();
    QTest::newRow("two pages of three, tsv")
        << QStringList { u"--engine"_s, u"results"_s, u"--pages"_s, u"2"_s, u"--format"_s, u"tsv"_s,
               profiles, m_profiles, u"@p1.htm"_s }
        << 0
        << QByteArray(
               "@/p1.htm\thttp://one.example/a\tOne A\n@/p1.htm\thttp://two.example/b\tTwo B\n"
               "@/p2.htm?page=2\thttp://three.example/c\tThree\n")
        << QByteArray();
    // The first page is the input as given, the others the addresses followed.
    QTest::newRow("jsonl")
        << QStringList { u"--engine"_s, u"results"_s, u"--pages"_s, u"2"_s, u"--format"_s,
               u"jsonl"_s, profiles, m_profiles, u"@p1.htm"_s }
        << 0
        << QByteArray(
               "{\"page\":\"@/p1.htm\",\"url\":\"http://one.example/a\",\"title\":\"One A\"}\n"
               "{\"page\":\"@/p1.htm\",\"url\":\"http://two.example/b\",\"title\":\"Two B\"}\n"
               "{\"page\":\"@/p2.htm?page=2\",\"url\":\"http://three.example/c\","
               "\"title\":\"Three\"}\n")
        << QByteArray();
    QTest::newRow("a page that fails after the first")
        << QStringList { u"--engine"_s, u"results"_s, u"--pages"_s, u"3"_s, u"--timeout"_s, u"3"_s,
               profiles, m_profiles, u"@stuck.htm"_s }
        << 0 << QByteArray("http://five.example/e\n")
        << QByteArray("webtavrin-harvest: page 2: loading @/never.htm did not finish within 3 "
                      "seconds\n");
    QTest::newRow("no results") << QStringList {
        u"--engine"_s, u"results"_s, profiles, m_noProfiles, u"@nothing.htm"_s
    } << 1 << QByteArray() << QByteArray("No search results found on this page\n");
    // Without profiles, the results are recognised by their shape.
    QTest::newRow("detected, with an empty folder of profiles")
        << QStringList { u"--engine"_s, u"results"_s, profiles, m_noProfiles, u"@unknown.htm"_s }
        << 0
        << QByteArray("https://www.alpha.example/page\nhttps://www.bravo.example/page\n"
                      "https://www.charlie.example/page\nhttps://www.delta.example/page\n"
                      "https://www.echo.example/page\nhttps://www.foxtrot.example/page\n"
                      "https://www.golf.example/page\nhttps://www.hotel.example/page\n"
                      "https://www.india.example/page\nhttps://www.juliet.example/page\n")
        << QByteArray();
    // A rendered harvest of the pages' text follows them too: duplicates within a page stand,
    // as ever; an address of an earlier page is not printed again.
    QTest::newRow("All Links over three pages")
        << QStringList { u"--render"_s, u"--pages"_s, u"3"_s, profiles, m_profiles, u"@p1.htm"_s }
        << 0
        << QByteArray("http://one.example/a\nhttp://one.example/a\nhttp://three.example/c\n"
                      "http://four.example/d\n")
        << QByteArray();
    QTest::newRow("All Links over two pages, jsonl, with the program's profiles")
        << QStringList { u"--render"_s, u"--pages"_s, u"2"_s, u"--format"_s, u"jsonl"_s,
               u"--resolve"_s, u"@p1.htm"_s }
        << 0
        << QByteArray("{\"page\":\"@/p1.htm\",\"url\":\"@/settings\",\"title\":\"\"}\n"
                      "{\"page\":\"@/p1.htm\",\"url\":\"http://one.example/a\",\"title\":\"\"}\n"
                      "{\"page\":\"@/p1.htm\","
                      "\"url\":\"@/out?to=http%3A%2F%2Ftwo.example%2Fb\",\"title\":\"\"}\n"
                      "{\"page\":\"@/p1.htm\",\"url\":\"http://one.example/a\",\"title\":\"\"}\n"
                      "{\"page\":\"@/p1.htm\",\"url\":\"@/p2.htm?page=2\",\"title\":\"\"}\n"
                      "{\"page\":\"@/p2.htm?page=2\",\"url\":\"http://three.example/c\","
                      "\"title\":\"\"}\n"
                      "{\"page\":\"@/p2.htm?page=2\",\"url\":\"@/p3.htm?page=3\",\"title\":\"\"}\n")
        << QByteArray();
    // Several inputs load in one renderer, which follows each input's pages; the output keeps
    // the order of the inputs, and a page that fails after the first leaves those before it.
    QTest::newRow("several inputs, each with its pages, in their order")
        << QStringList { u"--engine"_s, u"results"_s, u"--pages"_s, u"3"_s, u"--timeout"_s, u"3"_s,
               u"--format"_s, u"tsv"_s, profiles, m_profiles, u"@stuck.htm"_s, u"@p1.htm"_s,
               u"@nothing.htm"_s }
        << 1
        << QByteArray("@/stuck.htm\thttp://five.example/e\tFive\n"
                      "@/p1.htm\thttp://one.example/a\tOne A\n"
                      "@/p1.htm\thttp://two.example/b\tTwo B\n"
                      "@/p2.htm?page=2\thttp://three.example/c\tThree\n"
                      "@/p3.htm?page=3\thttp://four.example/d\tFour\n")
        << QByteArray("webtavrin-harvest: @/stuck.htm: page 2: timed out after 3 s\n"
                      "webtavrin-harvest: @/nothing.htm: No search results found on this page\n"
                      "webtavrin-harvest: 2 pages done, 1 failed, 5 links printed\n");
    // So does a rendered harvest of the pages' text: its time-out is the renderer's for each page.
    QTest::newRow("several inputs, All Links over their pages, in one renderer")
        << QStringList { u"--render"_s, u"--pages"_s, u"3"_s, u"--timeout"_s, u"3"_s, u"--format"_s,
               u"tsv"_s, profiles, m_profiles, u"@stuck.htm"_s, u"@p1.htm"_s }
        << 0
        << QByteArray("@/stuck.htm\thttp://five.example/e\t\n"
                      "@/p1.htm\thttp://one.example/a\t\n"
                      "@/p1.htm\thttp://one.example/a\t\n"
                      "@/p2.htm?page=2\thttp://three.example/c\t\n"
                      "@/p3.htm?page=3\thttp://four.example/d\t\n")
        << QByteArray("webtavrin-harvest: @/stuck.htm: page 2: timed out after 3 s\n"
                      "webtavrin-harvest: 2 pages done, 0 failed, 5 links printed\n");
    const QString refused = folder(u"refused"_s,
        { { u"loop.json"_s,
            QByteArray(LoopProfile)
                .replace("\"#results a.title\"", "\"a[\", \"#results a.title\"") } });
    QTest::newRow("a selector the browser refuses, told once")
        << QStringList { u"--engine"_s, u"results"_s, u"--pages"_s, u"3"_s, profiles, refused,
               u"@p1.htm"_s }
        << 0
        << QByteArray("http://one.example/a\nhttp://two.example/b\nhttp://three.example/c\n"
                      "http://four.example/d\n")
        << QByteArray("webtavrin-harvest: profile \"Loop\": the browser refused the selector "
                      "\"a[\"\n");
}

void TestHarvestResults::results()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);

    const QByteArray server = url(QString()).toUtf8();
    for (QString &argument : arguments) {
        if (argument.startsWith(u'@'))
            argument = url(u'/' + argument.mid(1));
    }
    output.replace("@", server);
    error.replace("@", server);
    const Run run = harvest(arguments);
    QCOMPARE(run.err, error);
    QCOMPARE(run.out, output);
    QCOMPARE(run.exitCode, exitCode);
}

// Without --profiles, the user's own profiles serve with the shipped ones, and a broken file of
// theirs is told once and left out.
void TestHarvestResults::userProfiles()
{
    const QString config = m_dir.filePath(u"config"_s);
    folder(u"config/Web Tavrin/profiles"_s,
        { { u"a-broken.json"_s, "{\"profiles\": [\n{\"name\": \"Broken\",}]}" },
            { u"b-loop.json"_s, LoopProfile } });
    const Run run
        = harvest({ u"--engine"_s, u"results"_s, u"--pages"_s, u"2"_s, url(u"/p1.htm"_s) }, config);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out,
        QByteArray("http://one.example/a\nhttp://two.example/b\nhttp://three.example/c\n"));
    const QByteArray broken
        = QFile::encodeName(QDir(config).filePath(u"Web Tavrin/profiles/a-broken.json"_s));
    QVERIFY2(run.err.startsWith("webtavrin-harvest: " + broken + ":2: not valid JSON"), run.err);
    QCOMPARE(run.err.count('\n'), 1);

    // Given by --profiles, a broken profile is a usage error, before any page is loaded.
    const int requests = m_server.requestCount();
    const Run refused = harvest({ u"--engine"_s, u"results"_s, u"--profiles"_s,
        QDir(config).filePath(u"Web Tavrin/profiles"_s), url(u"/p1.htm"_s) });
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.out, QByteArray());
    QVERIFY2(
        refused.err.startsWith("webtavrin-harvest: " + broken + ":2: not valid JSON"), refused.err);
    QCOMPARE(m_server.requestCount(), requests);
}

TAVRIN_BROWSER_TEST_MAIN(TestHarvestResults)
#include "tst_harvestresults.moc"
