// The link rewrites of a harvest, with Google Benchmark:
//
//   rewrites-bench [--page=FILE] [Google Benchmark options]
//
// - BM_DuplicateRows/N and BM_NewEntries/N: Remove Duplicates over a main list of N addresses,
//   and an append of 10,000 links to it that skips those the list holds, on the list's packed
//   UTF-8 bytes. A tenth of the addresses repeat an earlier one with the host in other letters.
// - BM_SkipDuplicates/N: the same duplicates over a QStringList, as a harvest drops them.
// - BM_Rewrite<what>: each rewrite alone and all three over the links of one harvest of FILE
//   (default: the source tree's bench/out/page-10mb-today.html, which bench/rewrites-time writes
//   with bench/genpage --relative 0.3 --redirects 0.05).

#include "LinkRewrites.h"
#include "ListDuplicates.h"
#include "PackedList.h"
#include "TagScanner.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>

#include <cstring>

using namespace Qt::StringLiterals;

namespace
{

QString g_page = QStringLiteral(BENCH_PAGE_DIR "/page-10mb-today.html");

// A main list of realistic addresses; every tenth repeats an earlier one, its host in capitals.
QStringList mainList(qsizetype count)
{
    QRandomGenerator random(20240501);
    static const char *const words[] = { "news", "blog", "shop", "docs", "forum", "garden", "river",
        "market", "planet", "signal", "harbor", "winter", "yellow", "velvet" };
    const auto word = [&] { return QString::fromLatin1(words[random.bounded(14)]); };
    QStringList list;
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i % 10 == 9) {
            const QString earlier = list.at(random.bounded(i));
            const qsizetype hostEnd = earlier.indexOf(u'/', 8);
            list.append(earlier.first(hostEnd).toUpper() + earlier.sliced(hostEnd));
        } else {
            list.append(u"https://www.%1%2.example.com/%3/%4-%5.html?id=%6"_s.arg(
                word(), word(), word(), word(), word(), QString::number(random.bounded(1000000))));
        }
    }
    return list;
}

void BM_DuplicateRows(benchmark::State &state)
{
    const PackedList list = PackedList::fromStrings(mainList(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<qsizetype> rows = DuplicateRows(list);
        found = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["duplicates"] = double(found);
}
BENCHMARK(BM_DuplicateRows)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_NewEntries(benchmark::State &state)
{
    const QStringList all = mainList(state.range(0) + 10000);
    const PackedList list = PackedList::fromStrings(all.first(state.range(0)));
    const QStringList batch = all.sliced(state.range(0));
    for (auto _ : state) {
        const QStringList added = NewEntries(list, batch);
        benchmark::DoNotOptimize(added.constData());
    }
}
BENCHMARK(BM_NewEntries)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkipDuplicates(benchmark::State &state)
{
    const QStringList list = mainList(state.range(0));
    for (auto _ : state) {
        const QStringList kept = SkipDuplicates(list);
        benchmark::DoNotOptimize(kept.constData());
    }
}
BENCHMARK(BM_SkipDuplicates)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

const QStringList &pageLinks()
{
    static const QStringList links = [] {
        QStringList found;
        QFile file(g_page);
        if (!file.open(QIODevice::ReadOnly))
            return found;
        const QByteArray bytes = file.readAll();
        GetLinks(
            PageText::fromUtf8(bytes), u"body"_s, u"</body>"_s, 0, u"None"_s, u"href="_s, found);
        return found;
    }();
    return links;
}

void runRewrite(benchmark::State &state, bool resolve, bool unwrap, bool unique)
{
    const QStringList &links = pageLinks();
    if (links.isEmpty()) {
        state.SkipWithError(qPrintable(u"no links in "_s + g_page));
        return;
    }
    LinkRewrites rewrites;
    rewrites.resolveRelative = resolve;
    rewrites.base = QUrl(u"http://example.com/dir/"_s);
    rewrites.unwrapRedirects = unwrap;
    rewrites.skipDuplicates = unique;
    for (auto _ : state) {
        const QStringList rewritten = RewriteLinks(links, rewrites);
        benchmark::DoNotOptimize(rewritten.constData());
    }
    state.counters["links"] = double(links.size());
}

void BM_RewriteResolve(benchmark::State &state)
{
    runRewrite(state, true, false, false);
}
void BM_RewriteUnwrap(benchmark::State &state)
{
    runRewrite(state, false, true, false);
}
void BM_RewriteUnique(benchmark::State &state)
{
    runRewrite(state, false, false, true);
}
void BM_RewriteAll(benchmark::State &state)
{
    runRewrite(state, true, true, true);
}
BENCHMARK(BM_RewriteResolve)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RewriteUnwrap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RewriteUnique)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RewriteAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Our own option first; Google Benchmark refuses what it does not know.
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--page=", 7) == 0)
            g_page = QString::fromLocal8Bit(argv[i] + 7);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
