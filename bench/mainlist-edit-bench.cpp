// The main list's editing on a list of 1,000,000 addresses, kept packed as Open List leaves it,
// in a list view on the offscreen platform:
//   BM_RemoveDuplicates   Remove Duplicates (one address in ten is a duplicate).
//   BM_SkipDuplicates     an append of 1,000 harvested links with Skip Duplicates on (half of
//                         them already in the list).
//   BM_UndoAppend         Ctrl+Z of an append of 100,000 entries.
// Targets: the first two under 0.5 s, the undo under 0.2 s. Quote the medians
// (--benchmark_repetitions=5 --benchmark_report_aggregates_only=true).

#include "ListEditing.h"
#include "SharedState.h"
#include "TextListModel.h"

#include <QApplication>
#include <QListView>
#include <QUndoStack>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr int Addresses = 1000000;

QString address(int i)
{
    return u"http://www.example-%1.com/articles/2024/page-%2.html?ref=list"_s
        .arg(i % 9973, 4, 10, QChar(u'0'))
        .arg(i, 7, 10, QChar(u'0'));
}

// One address in ten repeats an earlier one, with its host in capitals.
PackedList listWithDuplicates()
{
    QStringList entries;
    entries.reserve(Addresses);
    for (int i = 0; i < Addresses; ++i)
        entries.append(
            i % 10 == 9 ? address(i - 5).replace(u"www.example"_s, u"WWW.EXAMPLE"_s) : address(i));
    return PackedList::fromStrings(entries);
}

struct Window {
    SharedState state;
    QListView view;
    TextListModel model;
    bool skip = false;
    MainListEditor editor;

    Window()
        : editor(state, &view, &model, { [] {}, [this] { return skip; }, [](const QString &) {} })
    {
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.resize(400, 300);
        view.show();
    }
};

void BM_RemoveDuplicates(benchmark::State &state)
{
    const PackedList list = listWithDuplicates();
    Window window;
    for (auto _ : state) {
        state.PauseTiming();
        window.model.setPacked(list);
        window.editor.undoStack()->clear();
        state.ResumeTiming();
        window.editor.removeDuplicates();
        QCoreApplication::processEvents();
    }
    state.counters["left"] = double(window.model.count());
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkipDuplicates(benchmark::State &state)
{
    const PackedList list = listWithDuplicates();
    QStringList batch;
    for (int i = 0; i < 1000; ++i)
        batch.append(i % 2 ? address(i * 997) : u"http://new.example/%1"_s.arg(i));
    Window window;
    window.skip = true;
    for (auto _ : state) {
        state.PauseTiming();
        window.model.setPacked(list);
        window.editor.undoStack()->clear();
        state.ResumeTiming();
        window.editor.append(batch, u"Append"_s);
        QCoreApplication::processEvents();
    }
    state.counters["appended"] = double(window.model.count() - list.size());
}
BENCHMARK(BM_SkipDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoAppend(benchmark::State &state)
{
    const PackedList list = listWithDuplicates();
    QStringList batch;
    for (int i = 0; i < 100000; ++i)
        batch.append(u"http://appended.example/%1"_s.arg(i));
    Window window;
    window.model.setPacked(list);
    for (auto _ : state) {
        state.PauseTiming();
        window.editor.append(batch, u"Append"_s);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window.editor.undoStack()->undo();
        QCoreApplication::processEvents();
    }
    state.counters["entries"] = double(window.model.count());
}
BENCHMARK(BM_UndoAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
