// The results script on one page: its time, or the results it finds.
//
//     searchresults-bench [--runs N] PAGE
//         loads PAGE in the embedded browser, then runs the results script N times (7) with the
//         shipped profiles and prints the median time of a run, and the results it found
//     searchresults-bench --print [--no-profiles] [--no-detect] [--titles] [--json] PAGE
//         prints the addresses of the results, one a line, as the program lists them (unwrapped,
//         each once); --no-profiles runs detection alone, --no-detect the profiles alone,
//         --titles adds a TAB and the title, --json prints the script's answer instead
//     --debug prints the answer with the groups of links that detection weighed
//     --show shows the browser and lets it paint the page before the first run, as the main
//         window does; without it the first run also lays out a page nobody has shown
//     --size WxH gives the browser another size than 1280x900
//     --script FILE runs another version of the script (a function expression called the same way)
//
// PAGE is a file or an http(s) address. Exit status 0 when results were found, 1 when none, 2
// for a page that would not load or a script that gave no answer.

#include "BenchSupport.h"
#include "BrowserEnvironment.h"
#include "SearchResultsSupport.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

using bench::median;
// The CPU time (in ms) of the browser's processes under this one (the renderer that runs the
// script, forked from a zygote): the script's own cost, whatever else the machine is busy with.
// Each thread's schedstat counts its time on a CPU in nanoseconds.
double rendererCpuMs()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    QHash<QString, QString> parents;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(entry, QString::fromLatin1(fields.at(1)));
    }
    double total = 0;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        QString ancestor = it.value();
        for (int up = 0; up < 4 && ancestor != self && parents.contains(ancestor); ++up)
            ancestor = parents.value(ancestor);
        if (ancestor != self)
            continue;
        const QString tasks = u"/proc/%1/task"_s.arg(it.key());
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile schedstat(tasks + u'/' + task + u"/schedstat"_s);
            if (schedstat.open(QIODevice::ReadOnly))
                total += schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
        }
    }
    return total;
}

void printLine(const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    int runs = 7;
    bool print = false;
    bool profiles = true;
    bool detect = true;
    bool titles = false;
    bool json = false;
    bool debug = false;
    bool shown = false;
    int width = 1280;
    int height = 900;
    QString pageArgument;
    QString scriptPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--print") == 0)
            print = true;
        else if (std::strcmp(argv[i], "--no-profiles") == 0)
            profiles = false;
        else if (std::strcmp(argv[i], "--no-detect") == 0)
            detect = false;
        else if (std::strcmp(argv[i], "--show") == 0)
            shown = true;
        else if (std::strcmp(argv[i], "--titles") == 0)
            titles = true;
        else if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--debug") == 0)
            json = debug = true;
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc)
            scriptPath = QString::fromLocal8Bit(argv[++i]);
        else
            pageArgument = QString::fromLocal8Bit(argv[i]);
    }
    if (pageArgument.isEmpty()) {
        std::fprintf(stderr,
            "usage: searchresults-bench [--runs N] PAGE\n"
            "       searchresults-bench --print [--no-profiles] [--no-detect] [--titles] [--json] "
            "PAGE\n");
        return 2;
    }
    const QUrl page = pageArgument.startsWith(u"http://") || pageArgument.startsWith(u"https://")
        ? QUrl(pageArgument)
        : QUrl::fromLocalFile(QFileInfo(pageArgument).absoluteFilePath());

    const QString source = scriptPath.isEmpty() ? SearchResultsSupport::scriptSource()
                                                : SearchResultsSupport::readText(scriptPath);
    if (source.isEmpty()) {
        std::fprintf(stderr, "searchresults-bench: the results script is missing\n");
        return 2;
    }
    WebBrowser browser;
    browser.resize(width, height);
    // Shown, as the main window shows its page: the browser lays the page out to paint it, before
    // any harvest asks.
    if (shown)
        browser.show();
    if (browser.loadAndWait(page, 120000) != WebBrowser::LoadResult::Loaded) {
        std::fprintf(stderr, "searchresults-bench: cannot load %s\n", qPrintable(pageArgument));
        return 2;
    }
    if (shown) {
        QEventLoop painted;
        QTimer::singleShot(1000, &painted, &QEventLoop::quit);
        painted.exec();
    }
    const QJsonArray candidates = profiles ? SearchResultsSupport::candidatesFor(
                                      browser.location(), SearchResultsSupport::shippedProfiles())
                                           : QJsonArray();
    // The script's own time is taken in the page; a script that throws says where, instead of
    // giving no answer.
    const QString call
        = u"(function () { var start = performance.now(); try { var answer = %1; "
          "return JSON.stringify({ answer: answer, ms: performance.now() - start }); } "
          "catch (e) { return JSON.stringify({ error: String(e) + ' ' + (e && e.stack) }); } })()"_s
              .arg(SearchResultsSupport::call(source, candidates, detect, debug));

    std::vector<double> times;
    std::vector<double> pageTimes;
    std::vector<double> cpuTimes;
    QString text;
    for (int i = 0; i < (print ? 1 : runs); ++i) {
        const double cpuBefore = rendererCpuMs();
        QElapsedTimer timer;
        timer.start();
        const QJsonObject run
            = QJsonDocument::fromJson(browser.runScript(call, true, 60000).toString().toUtf8())
                  .object();
        times.push_back(timer.nsecsElapsed() / 1e6);
        cpuTimes.push_back(rendererCpuMs() - cpuBefore);
        if (run.contains(u"error")) {
            std::fprintf(
                stderr, "searchresults-bench: %s\n", qPrintable(run.value(u"error").toString()));
            return 2;
        }
        pageTimes.push_back(run.value(u"ms").toDouble());
        text = run.value(u"answer").toString();
    }
    const QJsonObject answer = QJsonDocument::fromJson(text.toUtf8()).object();
    if (answer.isEmpty()) {
        std::fprintf(stderr, "searchresults-bench: the script gave no answer\n");
        return 2;
    }
    const QList<SearchResultsSupport::Result> listed = SearchResultsSupport::listedResults(answer);
    if (json) {
        printLine(text);
    } else if (print) {
        for (const SearchResultsSupport::Result &result : listed)
            printLine(titles ? result.url + u'\t' + result.title : result.url);
    } else {
        std::printf(
            "searchresults_ms %.2f in_page_ms %.2f renderer_cpu_ms %.2f first_ms %.2f runs %d "
            "results %lld method %s engine \"%s\" next %s\n",
            median(times), median(pageTimes), median(cpuTimes), times.front(), runs,
            qlonglong(listed.size()), qPrintable(answer.value(u"method").toString()),
            qPrintable(answer.value(u"engine").toString()),
            qPrintable(answer.value(u"next").toString()));
    }
    return listed.isEmpty() ? 1 : 0;
}
