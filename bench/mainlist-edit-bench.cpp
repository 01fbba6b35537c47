// The main list's editing on a list of 1,000,000 addresses, kept packed as Open List leaves it,
// in a list view on the offscreen platform:
//   BM_RemoveDuplicates   Remove Duplicates (one address in ten is a duplicate).
//   BM_SkipDuplicates     an append of 1,000 harvested links with Skip Duplicates on (half of
//                         them already in the list).
//   BM_UndoAppend         Ctrl+Z of an append of 100,000 entries.
// Targets: the first two under 0.5 s, the undo under 0.2 s. Quote the medians
// (--benchmark_repetitions=5 --benchmark_report_aggregates_only=true).
//
// The same operations with the recovery journal recording them and without, in turns (counters
// with_ms, without_ms and their ratio; recording may cost at most 10 % of the operation):
//   BM_Append100k             an append of 100,000 entries to the list, the journal already
//                             holding the list (as after any earlier change).
//   BM_Append100kAfterOpen    the same as the first change after Open List or Save List, when
//                             the journal writes the whole list.
//   BM_RemoveDuplicatesJournal  Remove Duplicates, the journal holding the list.
// The times are the list thread's, as the user waits for it; writer_ms is what the journal's own
// thread then takes to write and sync the change (nobody waits for it).
//   BM_JournalSize            1,000 changes of every kind to the list: the journal's largest
//                             size over the list file's (target: under 3).

#include "BenchSupport.h"
#include "ListEditing.h"
#include "ListFileStatus.h"
#include "RecoveryJournal.h"
#include "TextListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace
{

using bench::median;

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
    ListFileStatus status;
    QListView view;
    TextListModel model;
    bool skip = false;
    MainListEditor editor;
    QTemporaryDir folder;
    std::unique_ptr<RecoveryJournal> journal;

    explicit Window(bool recording = false)
        : editor(status, &view, &model, { [] {}, [this] { return skip; }, [](const QString &) {} })
    {
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.resize(400, 300);
        view.show();
        if (recording) {
            journal = std::make_unique<RecoveryJournal>(folder.filePath(u"bench.journal"_s));
            if (!journal->start(nullptr))
                qFatal("cannot start the journal in %s", qPrintable(folder.path()));
            journal->setSource({ [this] { return model.packed(); },
                [] { return RecoveryJournal::ListFileState {}; },
                [this] { return status.ListSaved; } });
            editor.setJournal(journal.get());
        }
    }

    // As Open List leaves the list: its own history, and nothing in the journal. With `base`, the
    // journal then holds the whole list, as after any change.
    void open(const PackedList &list, bool base)
    {
        editor.listOpened();
        // A list of its own, as a list read from its file is: the first change copies nothing.
        PackedList own = list;
        own.appendUtf8("x");
        own.truncate(list.size());
        model.setPacked(own);
        if (journal) {
            journal->clear();
            if (base) {
                status.ListSaved = false;
                journal->recordWholeList();
            }
            journal->flush();
        }
    }
};

// The time this thread has run, in milliseconds.
double threadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QStringList appendedBatch()
{
    QStringList batch;
    for (int i = 0; i < 100000; ++i)
        batch.append(u"http://appended.example/%1"_s.arg(i));
    return batch;
}

// An operation on the list with the journal recording it and without, in turns in one window, so
// that a busy machine slows both alike. The benchmark's time is the operation with the journal
// (wall time, until the view has taken the change); the counters give the medians of both, of the
// list thread's CPU time, and of what the journal's thread then took to write the change.
template <typename Operation>
void withAndWithout(benchmark::State &state, bool base, Operation operation)
{
    const PackedList list = listWithDuplicates();
    Window window(true);
    RecoveryJournal *journal = window.journal.get();
    std::vector<double> wall[2], cpu[2], writer;
    int turn = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const int recording = (turn++ % 2);
            window.editor.setJournal(recording ? journal : nullptr);
            window.open(list, base);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuMs();
            operation(window);
            // The view lays the change out when its timers come round.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            wall[recording].push_back(double(timer.nsecsElapsed()) / 1e6);
            cpu[recording].push_back(threadCpuMs() - cpuBefore);
            if (recording) {
                QElapsedTimer written;
                written.start();
                journal->flush();
                writer.push_back(double(written.nsecsElapsed()) / 1e6);
                state.SetIterationTime(wall[1].back() / 1e3);
            }
        }
    }
    state.counters["without_ms"] = median(wall[0]);
    state.counters["with_ms"] = median(wall[1]);
    state.counters["ratio"] = median(wall[1]) / median(wall[0]);
    state.counters["cpu_ratio"] = median(cpu[1]) / median(cpu[0]);
    state.counters["writer_ms"] = median(writer);
    state.counters["entries"] = double(window.model.count());
}

void BM_Append100k(benchmark::State &state)
{
    const QStringList batch = appendedBatch();
    withAndWithout(state, true, [&](Window &window) { window.editor.append(batch, u"Append"_s); });
}
BENCHMARK(BM_Append100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_Append100kAfterOpen(benchmark::State &state)
{
    const QStringList batch = appendedBatch();
    withAndWithout(state, false, [&](Window &window) { window.editor.append(batch, u"Append"_s); });
}
BENCHMARK(BM_Append100kAfterOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_RemoveDuplicatesJournal(benchmark::State &state)
{
    withAndWithout(state, true, [](Window &window) { window.editor.removeDuplicates(); });
}
BENCHMARK(BM_RemoveDuplicatesJournal)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

void BM_JournalSize(benchmark::State &state)
{
    const PackedList list = listWithDuplicates();
    Window window(true);
    QListView &view = window.view;
    double largest = 0;
    double rewrites = 0;
    for (auto _ : state) {
        window.open(list, false);
        QRandomGenerator random(1);
        for (int change = 0; change < 1000; ++change) {
            const int kind = random.bounded(10);
            QUndoStack *undo = window.editor.undoStack();
            if (kind < 4 || window.model.count() == 0) {
                QStringList batch;
                for (int i = random.bounded(1, 400); i > 0; --i)
                    batch.append(u"http://harvested.example/%1/%2"_s.arg(change).arg(i));
                window.editor.append(batch, u"Append"_s);
            } else if (kind < 7) {
                view.setCurrentIndex(window.model.index(random.bounded(int(window.model.count()))));
                window.editor.deleteCurrent();
            } else if (kind < 9 && undo->canUndo()) {
                undo->undo();
            } else if (undo->canRedo()) {
                undo->redo();
            } else {
                window.editor.removeDuplicates();
            }
            if (change % 20 == 19) {
                window.journal->flush();
                largest = std::max(largest,
                    double(window.journal->fileBytes())
                        / double(window.model.packed().lines().size()));
            }
        }
        window.journal->flush();
        rewrites = double(window.journal->rewrites());
    }
    state.counters["largest_over_list"] = largest;
    state.counters["rewrites"] = rewrites;
    state.counters["entries"] = double(window.model.count());
}
BENCHMARK(BM_JournalSize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1);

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
