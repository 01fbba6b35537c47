// Find in a main list of 1,000,000 addresses (about 67 MB of UTF-8), kept packed as the main
// window keeps it: a text that only the last entry holds, in capitals where the list has small
// letters; the same with a text beyond ASCII; and a text that no entry holds.
//
// For comparison: the same searches over the list as a string per entry (as the harvested links
// are kept), and the plain definition (every entry decoded and put in lower case).
//
// `findlist-bench --write-list FILE` writes the list's lines (CR LF after each) to FILE, and
// `findlist-bench --texts` prints the three search texts, one a line, for bench/findlist-time to
// time `grep -i -F -m1` with.

#include "ListSearch.h"
#include "PackedList.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

constexpr int Addresses = 1000000;

// Every entry has a number of its own (7919 and 104729 are prime to 10^6), so a text with the
// last entry's number is held by it alone.
unsigned hostNumber(int i)
{
    return unsigned((qint64(i) * 7919 + 13) % 1000000);
}

unsigned itemNumber(int i)
{
    return unsigned((qint64(i) * 104729 + 7) % 1000000);
}

// Realistic addresses of a few shapes; one in a thousand holds letters beyond ASCII.
QByteArray address(int i)
{
    char buffer[160];
    const unsigned host = hostNumber(i);
    const unsigned item = itemNumber(i);
    if (i == Addresses - 1) {
        std::snprintf(buffer, sizeof buffer,
            "http://www.example-shop-%06u.com/catalog/z\xc3\xbcrich/item?id=%06u&ref=abc", host,
            item);
    } else if (i % 1000 == 500) {
        std::snprintf(buffer, sizeof buffer,
            "http://www.example-shop-%06u.com/st\xc3\xa4"
            "dte/m\xc3\xbc"
            "nchen/stra\xc3\x9f"
            "e?id=%06u",
            host, item);
    } else {
        switch (i % 4) {
        case 0:
            std::snprintf(buffer, sizeof buffer,
                "http://www.example-shop-%06u.com/catalog/item?id=%06u&ref=abc", host, item);
            break;
        case 1:
            std::snprintf(buffer, sizeof buffer,
                "https://shop%06u.example.net/products/%06u/details.html", host, item);
            break;
        case 2:
            std::snprintf(buffer, sizeof buffer,
                "http://www.example-shop-%06u.com/search?q=garden+chair&page=%u", host, item % 50);
            break;
        default:
            std::snprintf(buffer, sizeof buffer,
                "https://blog.example-%06u.org/2024/05/%06u-notes-on-harvesting-links.html", host,
                item);
            break;
        }
    }
    return QByteArray(buffer);
}

PackedList makeList()
{
    PackedList list;
    for (int i = 0; i < Addresses; ++i)
        list.appendUtf8(address(i));
    return list;
}

struct Texts {
    QString last; // ASCII, in the last entry only
    QString lastBeyondAscii; // with a letter beyond ASCII, in the last entry only
    QString none; // in no entry
};

Texts searchTexts()
{
    const int last = Addresses - 1;
    return {
        u"EXAMPLE-SHOP-%1.COM/CATALOG"_s.arg(hostNumber(last), 6, 10, QChar(u'0')),
        u"Z\u00DCRICH/ITEM?ID=%1"_s.arg(itemNumber(last), 6, 10, QChar(u'0')),
        u"example-shop-1000000.com"_s,
    };
}

struct Fixture {
    PackedList packed = makeList();
    QStringList texts = packed.toStrings();
    Texts search = searchTexts();
};

// Made in main() after the application, and gone before it.
std::unique_ptr<Fixture> g_fixture;

template <typename List>
void runFind(benchmark::State &state, const List &list, const QString &text, qsizetype expected)
{
    for (auto _ : state) {
        const qsizetype found = ListSearch::find(list, 0, text);
        benchmark::DoNotOptimize(found);
        if (found != expected) {
            state.SkipWithError("the search found another entry");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_fixture->packed.lines().size());
}

void BM_FindLast(benchmark::State &state)
{
    runFind(state, g_fixture->packed, g_fixture->search.last, Addresses - 1);
}

void BM_FindLastBeyondAscii(benchmark::State &state)
{
    runFind(state, g_fixture->packed, g_fixture->search.lastBeyondAscii, Addresses - 1);
}

void BM_FindNone(benchmark::State &state)
{
    runFind(state, g_fixture->packed, g_fixture->search.none, -1);
}

void BM_FindLastInTexts(benchmark::State &state)
{
    runFind(state, g_fixture->texts, g_fixture->search.last, Addresses - 1);
}

void BM_FindLastBeyondAsciiInTexts(benchmark::State &state)
{
    runFind(state, g_fixture->texts, g_fixture->search.lastBeyondAscii, Addresses - 1);
}

// The definition, every entry made a text and put in lower case.
void BM_FindLastByDefinition(benchmark::State &state)
{
    const PackedList &list = g_fixture->packed;
    const QString lower = g_fixture->search.last.toLower();
    for (auto _ : state) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < list.size() && found < 0; ++i) {
            if (list.at(i).toLower().contains(lower))
                found = i;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * list.lines().size());
}

BENCHMARK(BM_FindLast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindLastBeyondAscii)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindNone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindLastInTexts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindLastBeyondAsciiInTexts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindLastByDefinition)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int writeList(const QString &path)
{
    const PackedList list = makeList();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(list.lines().data(), list.lines().size()) != list.lines().size()) {
        std::fprintf(stderr, "findlist-bench: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

int printTexts()
{
    const Texts texts = searchTexts();
    for (const QString &text : { texts.last, texts.lastBeyondAscii, texts.none })
        std::printf("%s\n", text.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-list") == 0)
        return writeList(QString::fromLocal8Bit(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "--texts") == 0)
        return printTexts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_fixture = std::make_unique<Fixture>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}
