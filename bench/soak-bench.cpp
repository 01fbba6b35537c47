// A long session in one run of the program: the main window's browser shows page after page from
// a loopback server, View Links harvests each and Append All adds the harvest to the main list,
// as a user collecting addresses for an afternoon does. Every hundred pages it writes down the
// resident memory of the whole program (its own process and the browser's processes) and the
// longest stall of the event loop meanwhile.
//
//     soak-bench [--pages N] [--warmup N] [--every N] [--seed N] [--json FILE]
//
// --warmup pages (100) come first and are not counted; then two runs of --pages (1000) each.
// The memory after the second run against the memory after the first says whether the session
// keeps something of every page; the stalls say whether a long session gets slower to answer.
// bench/soak-time runs it, with the settings, data and cache folders in a folder of its own.
//
// The pages are made on request from their number alone (the same page for the same number and
// seed), so the server holds nothing from one page to the next: sizes from a few kilobytes to
// most of a megabyte, from no link to several hundred, absolute links among relative ones,
// mail addresses and fragments. Each harvest must list exactly the page's absolute links.

#include "BenchSupport.h"
#include "BrowserEnvironment.h"
#include "ListEditing.h"
#include "ProgramSupport.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

using bench::maximum;
using bench::median;
using bench::StallWatch;
using bench::waitUntil;

constexpr int TimeoutMs = 120000;
constexpr int TickMs = 10;

// --- The pages -----------------------------------------------------------------------------------

const char *const Words[] = { "about", "account", "archive", "autumn", "balance", "basket",
    "bridge", "budget", "camera", "castle", "climate", "coffee", "column", "concert", "credit",
    "culture", "debate", "design", "digital", "domain", "economy", "energy", "engine", "evening",
    "factor", "family", "feature", "filter", "flight", "forest", "format", "garden", "global",
    "growth", "harbor", "health", "history", "island", "journal", "kitchen", "language", "library",
    "machine", "market", "meadow", "memory", "method", "mirror", "museum", "network", "number",
    "office", "orange", "packet", "palace", "planet", "policy", "portal", "quarter", "record",
    "region", "report", "review", "river", "school", "season", "server", "silver", "spring",
    "station", "stream", "studio", "summer", "system", "theory", "ticket", "travel", "valley",
    "vector", "village", "volume", "weather", "window", "winter", "writer", "yellow", "café",
    "Zürich", "Kraków", "Ελλάδα", "Москва", "東京" };
constexpr int WordCount = int(sizeof(Words) / sizeof(Words[0]));

struct Page {
    QByteArray html;
    int links = 0; // the absolute http and https links, which the harvest lists
};

// Page `number` of the session: the same bytes for the same number and seed. `self` is the
// server's address, which some links point back to.
Page makePage(int number, quint32 seed, const QByteArray &self)
{
    std::mt19937 random(seed * 1000003u + quint32(number));
    const auto below = [&random](int n) { return int(random() % quint32(std::max(n, 1))); };
    const auto between = [&below](int low, int high) { return low + below(high - low + 1); };
    const auto word = [&]() -> QByteArray { return Words[below(WordCount)]; };

    // Most pages are small or middling; one in ten is large.
    const int sizeClass = below(20);
    const int size = sizeClass < 11 ? between(3000, 30000)
        : sizeClass < 18            ? between(30000, 200000)
                                    : between(200000, 800000);
    const int linkClass = below(10);
    const int anchors = linkClass < 2 ? between(0, 10)
        : linkClass < 8               ? between(10, 150)
                                      : between(150, 600);

    Page page;
    QByteArray &html = page.html;
    html.reserve(size + anchors * 160 + 1000);
    html += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + word() + ' ' + word()
        + " - page " + QByteArray::number(number)
        + "</title>\n<style>body{font-family:sans-serif;margin:2em}p{line-height:1.4}"
          ".nav a{margin-right:1em}</style>\n</head>\n<body>\n<h1>"
        + word() + ' ' + word() + "</h1>\n<div class=nav>";

    const auto paragraph = [&](int bytes) {
        html += "<p>";
        const qsizetype end = html.size() + bytes;
        while (html.size() < end) {
            html += word();
            html += below(12) ? " " : ". ";
        }
        html += "</p>\n";
    };
    const auto anchor = [&]() {
        const int form = below(100);
        QByteArray address;
        if (form < 70) {
            address = (below(3) ? "http://www." : "https://") + word() + '-'
                + QByteArray::number(below(400)) + ".example/" + word() + '/' + word() + '-'
                + QByteArray::number(below(100000)) + ".html";
            if (below(3) == 0)
                address += "?id=" + QByteArray::number(below(1000000)) + "&amp;ref=" + word();
            ++page.links;
        } else if (form < 76) {
            address = self + "/page/" + QByteArray::number(below(100000));
            ++page.links;
        } else if (form < 88) {
            address = '/' + word() + '/' + word() + ".html";
        } else if (form < 94) {
            address = "mailto:" + word() + "@" + word() + ".example";
        } else {
            address = '#' + word();
        }
        html += "<a href=\"" + address + "\"" + (below(4) ? "" : " class=\"ext\"") + ">" + word()
            + ' ' + word() + "</a>";
    };

    // The navigation bar takes a few of the anchors; the rest stand in the text between
    // paragraphs, evenly through the page.
    const int navigation = std::min(anchors, 8);
    for (int i = 0; i < navigation; ++i)
        anchor();
    html += "</div>\n";
    const int inText = anchors - navigation;
    const int textBytes = std::max(0, size - int(html.size()) - inText * 110 - 100);
    const int groups = std::max(1, inText / 6 + 1);
    for (int g = 0, placed = 0; g < groups; ++g) {
        paragraph(textBytes / groups);
        const int upTo = int(qint64(inText) * (g + 1) / groups);
        if (placed < upTo) {
            html += "<ul>";
            for (; placed < upTo; ++placed) {
                html += "<li>";
                anchor();
                html += "</li>";
            }
            html += "</ul>\n";
        }
    }
    html += "<footer>" + word() + " &copy; 2026</footer>\n</body></html>\n";
    return page;
}

// An HTTP/1.0 server on 127.0.0.1 that answers /page/N with page N, made on request.
class PageServer : public QObject
{
public:
    explicit PageServer(quint32 seed)
        : m_seed(seed)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool start()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        m_self = "http://127.0.0.1:" + QByteArray::number(m_server.serverPort());
        return true;
    }
    QUrl url(int number) const
    {
        return QUrl(QString::fromLatin1(m_self + "/page/" + QByteArray::number(number)));
    }
    const QByteArray &self() const { return m_self; }

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray request = socket->property("request").toByteArray() + socket->readAll();
            if (!request.contains("\r\n\r\n")) {
                socket->setProperty("request", request);
                return;
            }
            const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
            const QByteArray path = line.size() > 1 ? line.at(1) : QByteArray();
            bool isNumber = false;
            const int number = path.startsWith("/page/") ? path.mid(6).toInt(&isNumber) : 0;
            QByteArray answer;
            if (isNumber) {
                const QByteArray body = makePage(number, m_seed, m_self).html;
                answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                         "Content-Length: "
                    + QByteArray::number(body.size())
                    + "\r\nCache-Control: max-age=600\r\nConnection: close\r\n\r\n" + body;
            } else {
                answer = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: "
                         "9\r\nConnection: close\r\n\r\nNot found";
            }
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    quint32 m_seed;
    QByteArray m_self;
};

// --- Memory --------------------------------------------------------------------------------------

// A field of /proc/PID/status or smaps_rollup in kB ("VmRSS:", "Pss:"); -1 when missing.
qint64 procField(const QString &file, const QByteArray &name)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// This process and every process below it (the browser's helper processes).
std::vector<int> processTree()
{
    std::map<int, std::vector<int>> children;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            children[after.at(1).toInt()].push_back(pid);
    }
    std::vector<int> tree { int(getpid()) };
    for (size_t i = 0; i < tree.size(); ++i) {
        for (int child : children[tree[i]])
            tree.push_back(child);
    }
    return tree;
}

struct Memory {
    double rssMb = 0; // every process of the tree, summed
    double pssMb = 0; // the same with shared pages split between their sharers
    double programRssMb = 0; // the program's own process
    double browserRssMb = 0; // the browser's processes
    double heapMb = 0; // the program's allocations in use (malloc)
    double heapArenaMb = 0; // what malloc holds from the system for them
    int processes = 0;
};

Memory measureMemory()
{
    Memory memory;
    const int self = int(getpid());
    for (int pid : processTree()) {
        const QString base = u"/proc/"_s + QString::number(pid);
        const qint64 rss = procField(base + u"/status"_s, "VmRSS:");
        if (rss < 0)
            continue; // gone meanwhile, or a thread-less zombie
        const qint64 pss = procField(base + u"/smaps_rollup"_s, "Pss:");
        memory.rssMb += rss / 1024.0;
        memory.pssMb += std::max<qint64>(pss, 0) / 1024.0;
        (pid == self ? memory.programRssMb : memory.browserRssMb) += rss / 1024.0;
        ++memory.processes;
    }
    const struct mallinfo2 heap = mallinfo2();
    memory.heapMb = (heap.uordblks + heap.hblkhd) / 1048576.0;
    memory.heapArenaMb = (heap.arena + heap.hblkhd) / 1048576.0;
    return memory;
}

} // namespace

int main(int argc, char *argv[])
{
    // The program's settings, data and cache go to a folder of the run's own, unless the caller
    // chose them (bench/soak-time does).
    QTemporaryDir home;
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    }
    prepareBrowserEnvironment();
    QApplication app(argc, argv);

    int pagesPerRun = 1000;
    int warmup = 100;
    int every = 100;
    quint32 seed = 1;
    QString jsonPath;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const QString value = args.value(i + 1);
        if (arg == u"--pages"_s)
            pagesPerRun = value.toInt();
        else if (arg == u"--warmup"_s)
            warmup = value.toInt();
        else if (arg == u"--every"_s)
            every = value.toInt();
        else if (arg == u"--seed"_s)
            seed = value.toUInt();
        else if (arg == u"--json"_s)
            jsonPath = value;
        else {
            std::fprintf(stderr,
                "usage: soak-bench [--pages N] [--warmup N] [--every N] [--seed N] "
                "[--json FILE]\n");
            return 2;
        }
        ++i;
    }
    if (pagesPerRun < 1 || warmup < 0 || every < 1) {
        std::fprintf(stderr, "soak-bench: --pages and --every take a positive number\n");
        return 2;
    }

    PageServer server(seed);
    if (!server.start()) {
        std::fprintf(stderr, "soak-bench: the loopback server did not start\n");
        return 1;
    }

    QElapsedTimer startClock;
    startClock.start();
    const bench::Program program = bench::startProgram();
    if (!program.startUp)
        return 1;
    frmTavrin *main = program.main;
    frmLinks *links = program.links;
    auto *btnLinks = main->findChild<QPushButton *>(u"btnLinks"_s);
    auto *btnAppend = links->findChild<QPushButton *>(u"btnAppend"_s);
    auto *wait = links->findChild<QLabel *>(u"lblWait"_s);
    if (!btnLinks || !btnAppend || !wait) {
        std::fprintf(stderr, "soak-bench: the windows lack their controls\n");
        return 1;
    }
    if (!waitUntil(
            [&] {
                return !main->browser()->isLoading() && main->browser()->location().isLocalFile();
            },
            TimeoutMs)) {
        std::fprintf(stderr, "soak-bench: the instructions page did not load\n");
        return 1;
    }
    std::printf(
        "program started, instructions page shown, in %lld ms\n", qlonglong(startClock.elapsed()));

    // The event loop's stalls: how late a timer that asks for every 10 ms comes, and how much of
    // that the program's own thread spent working, or ready and waiting for a core (the rest it
    // was blocked: in a call that waits, or the timer came late).
    StallWatch stalls(TickMs);

    bool loaded = false;
    QUrl expected;
    QObject::connect(main->browser(), &WebBrowser::downloadComplete, main,
        [&] { loaded = main->browser()->location() == expected; });

    QJsonArray samples;
    std::vector<double> loadMs, harvestMs, appendMs;
    qsizetype mismatches = 0;
    qsizetype totalLinks = 0;
    const int total = warmup + 2 * pagesPerRun;

    stalls.start();
    QElapsedTimer runClock;
    runClock.start();
    for (int i = 0; i < total; ++i) {
        const Page page = makePage(i, seed, server.self());
        expected = server.url(i);
        loaded = false;

        QElapsedTimer clock;
        clock.start();
        main->setAddressText(expected.toString());
        main->Go();
        if (!waitUntil([&] { return loaded && !main->browser()->isLoading(); }, TimeoutMs)) {
            std::fprintf(stderr, "soak-bench: page %d did not load\n", i);
            return 1;
        }
        loadMs.push_back(clock.nsecsElapsed() / 1e6);

        clock.start();
        btnLinks->click();
        if (!waitUntil(
                [&] {
                    return links->LinksHarvested() && !links->isHarvesting() && wait->isHidden();
                },
                TimeoutMs)) {
            std::fprintf(stderr, "soak-bench: the harvest of page %d did not end\n", i);
            return 1;
        }
        harvestMs.push_back(clock.nsecsElapsed() / 1e6);
        const qsizetype listed = links->links().size();
        if (listed != page.links && ++mismatches <= 5) {
            std::fprintf(stderr, "soak-bench: page %d listed %lld links, it holds %d\n", i,
                qlonglong(listed), page.links);
        }
        totalLinks += listed;

        clock.start();
        const qsizetype before = main->mainListCount();
        btnAppend->click();
        if (!waitUntil([&] { return links->isHidden(); }, TimeoutMs)
            || main->mainListCount() != before + listed) {
            std::fprintf(
                stderr, "soak-bench: Append All of page %d did not reach the main list\n", i);
            return 1;
        }
        appendMs.push_back(clock.nsecsElapsed() / 1e6);

        // Figures at the end of the warm-up and every `every` pages after it.
        const int done = i + 1;
        if (done < warmup || (done - warmup) % every != 0)
            continue;
        // A moment of quiet, as between two pages of a user, then the figures.
        const double stall = stalls.longest;
        const double stallCpu = stalls.longestCpu;
        const double stallWait = stalls.longestWait;
        const double busy = stalls.busiest;
        const double own = stalls.longestOwn;
        const int over100 = stalls.over100;
        const int over200 = stalls.over200;
        waitUntil([] { return false; }, 500);
        const Memory memory = measureMemory();
        const PackedList packed = main->mainListPacked();
        QJsonObject sample {
            { u"pages"_s, done - warmup },
            { u"rss_mb"_s, memory.rssMb },
            { u"pss_mb"_s, memory.pssMb },
            { u"program_rss_mb"_s, memory.programRssMb },
            { u"browser_rss_mb"_s, memory.browserRssMb },
            { u"heap_mb"_s, memory.heapMb },
            { u"heap_arena_mb"_s, memory.heapArenaMb },
            { u"processes"_s, memory.processes },
            { u"list_entries"_s, double(packed.size()) },
            { u"list_mb"_s, packed.lines().size() / 1048576.0 },
            { u"undo_steps"_s, main->mainListEditor()->undoStack()->count() },
            { u"stall_max_ms"_s, stall },
            { u"stall_max_cpu_ms"_s, stallCpu },
            { u"stall_max_wait_ms"_s, stallWait },
            { u"busy_max_ms"_s, busy },
            { u"stall_own_max_ms"_s, own },
            { u"stalls_over_100"_s, over100 },
            { u"stalls_over_200"_s, over200 },
            { u"load_median_ms"_s, median(loadMs) },
            { u"harvest_median_ms"_s, median(harvestMs) },
            { u"append_median_ms"_s, median(appendMs) },
            { u"append_max_ms"_s, maximum(appendMs) },
            { u"elapsed_s"_s, runClock.elapsed() / 1000.0 },
        };
        samples.append(sample);
        std::printf("%s %5d: rss %7.1f MB (program %6.1f, browser %6.1f in %d), pss %7.1f MB, "
                    "heap %6.1f/%6.1f MB; list %lld entries %5.1f MB, %d undo steps; stall max "
                    "%6.1f ms (cpu %5.1f, waiting for a core %5.1f), busiest %5.1f ms, without "
                    "waiting %6.1f ms, >=100: %d, "
                    ">=200: %d; median load "
                    "%5.0f harvest %5.0f "
                    "append %5.1f ms; %5.0f s\n",
            done == warmup ? "warm-up" : "pages  ", done - warmup, memory.rssMb,
            memory.programRssMb, memory.browserRssMb, memory.processes - 1, memory.pssMb,
            memory.heapMb, memory.heapArenaMb, qlonglong(packed.size()),
            packed.lines().size() / 1048576.0, main->mainListEditor()->undoStack()->count(), stall,
            stallCpu, stallWait, busy, own, over100, over200, median(loadMs), median(harvestMs),
            median(appendMs), runClock.elapsed() / 1000.0);
        std::fflush(stdout);
        loadMs.clear();
        harvestMs.clear();
        appendMs.clear();
        // The quiet moment and the measuring are not the session's: the stall count starts anew.
        stalls.reset();
    }
    stalls.stop();

    std::printf("%d pages (%d warm-up), %lld links listed and appended, %lld harvests that "
                "differed from their page\n",
        total, warmup, qlonglong(totalLinks), qlonglong(mismatches));
    if (!jsonPath.isEmpty()) {
        QFile out(jsonPath);
        const QJsonObject result {
            { u"pages_per_run"_s, pagesPerRun },
            { u"warmup"_s, warmup },
            { u"every"_s, every },
            { u"seed"_s, double(seed) },
            { u"links"_s, double(totalLinks) },
            { u"mismatches"_s, double(mismatches) },
            { u"samples"_s, samples },
        };
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(result).toJson()) < 0) {
            std::fprintf(stderr, "soak-bench: cannot write %s\n", qPrintable(jsonPath));
            return 1;
        }
    }
    std::fflush(stdout);
    // The program is done; no need to unload the windows one by one.
    return mismatches == 0 ? 0 : 3;
}
