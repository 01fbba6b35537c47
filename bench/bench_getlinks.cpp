// GetLinks over generated pages of 1, 10 and 100 MB, with no yield: the scan alone, in MB/s of
// page text (1 MB = 1,000,000 bytes of the page's UTF-8 file, on both paths, so the figures of
// the two paths compare directly).
//
//   bench_getlinks [--page-dir=DIR] [Google Benchmark options]
//
// The pages are DIR/page-<N>mb.html (default: the source tree's bench/out); a missing page is
// written by bench/genpage first. The UTF-16 path scans a QString decoded from the page before
// timing starts, as the program scans the text the browser hands it; the UTF-8 path scans the
// file's bytes, as webtavrin-harvest does.

#include "TagScanner.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

QString g_pageDir = QStringLiteral(BENCH_PAGE_DIR);

struct Page {
    QByteArray utf8;
    QString text; // decoded once, outside the timing
    QString error;
};

// Each page is read (and made, if missing) once per run, on first use.
const Page &pageOfSize(int megabytes)
{
    static std::map<int, std::unique_ptr<Page>> pages;
    std::unique_ptr<Page> &slot = pages[megabytes];
    if (slot)
        return *slot;
    slot = std::make_unique<Page>();
    const QString path = QDir(g_pageDir).filePath(u"page-%1mb.html"_s.arg(megabytes));
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(g_pageDir);
        std::fprintf(stderr, "writing %s\n", qPrintable(path));
        const int status = QProcess::execute(
            QStringLiteral(GENPAGE_SCRIPT), { QString::number(megabytes), path });
        if (status != 0) {
            slot->error = u"bench/genpage failed for "_s + path;
            return *slot;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        slot->error = u"cannot read "_s + path;
        return *slot;
    }
    slot->utf8 = file.readAll();
    slot->text = QString::fromUtf8(slot->utf8);
    return *slot;
}

const QString kBegin = QStringLiteral("body");
const QString kEnd = QStringLiteral("</body>");
const QString kIgnore = QStringLiteral("None");
const QString kKey = QStringLiteral("href=");

template <typename Scan> void runScan(benchmark::State &state, const Page &page, Scan scan)
{
    if (!page.error.isEmpty()) {
        state.SkipWithError(qPrintable(page.error));
        return;
    }
    QStringList links;
    // One scan before timing: it checks the page and leaves a full list, so every timed scan
    // pays the same emptying of the previous result, as repeated harvests do.
    const qsizetype found = scan(links);
    if (found <= 0) {
        state.SkipWithError("the page gave no links");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(scan(links));
        benchmark::ClobberMemory();
    }
    const double megabytes = double(page.utf8.size()) / 1e6;
    state.counters["links"] = double(found);
    state.counters["MB/s"]
        = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * page.utf8.size());
}

void BM_GetLinks(benchmark::State &state)
{
    const Page &page = pageOfSize(int(state.range(0)));
    runScan(state, page, [&page](QStringList &links) {
        return GetLinks(page.text, kBegin, kEnd, 0, kIgnore, kKey, links);
    });
}

void BM_GetLinksUtf8(benchmark::State &state)
{
    const Page &page = pageOfSize(int(state.range(0)));
    runScan(state, page, [&page](QStringList &links) {
        return GetLinks(PageText::fromUtf8(page.utf8), kBegin, kEnd, 0, kIgnore, kKey, links);
    });
}

BENCHMARK(BM_GetLinks)
    ->ArgName("MB")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLinksUtf8)
    ->ArgName("MB")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Take our own option out before Google Benchmark reads the rest.
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        const char prefix[] = "--page-dir=";
        if (std::strncmp(argv[i], prefix, sizeof prefix - 1) == 0)
            g_pageDir = QString::fromLocal8Bit(argv[i] + sizeof prefix - 1);
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
