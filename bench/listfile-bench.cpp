// Open List and Save List of a list of 1,000,000 addresses (about 60 MB), against `cp` of the same
// file, with a list window on screen that must keep answering.
//
// BM_MakeListOnly, for comparison: what a list of a string per entry costs before any reading,
// only making the million texts. The list window keeps its list packed, as the main window does.
//
// `listfile-bench --first-open FILE` times one Open List of FILE in a fresh process, the first
// after the program starts; `--write-list FILE` writes the benchmarks' list to FILE.
//
// Counters: max_gap_ms is the longest time the window's event loop went without running while the
// operation was under way (a timer ticks every 5 ms); after_ms is how long the window then takes
// to scroll to the end of the new list and paint it.

#include "Dialogs.h"
#include "ListFile.h"
#include "ListFileHost.h"
#include "ListFileOperations.h"
#include "ListFileStatus.h"
#include "TextListModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr int Addresses = 1000000;

QStringList makeAddresses()
{
    QStringList entries;
    entries.reserve(Addresses);
    for (int i = 0; i < Addresses; ++i) {
        entries.append(u"http://www.example-%1.com/articles/2024/page-%2.html?ref=list"_s
                           .arg(i % 9973, 4, 10, QChar(u'0'))
                           .arg(i, 7, 10, QChar(u'0')));
    }
    return entries;
}

// A window with the controls the list operations use: the list, the file box, the count label.
class ListWindow : public QWidget, public ListFileHost
{
public:
    ListWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_file);
        layout->addWidget(m_count);
        layout->addWidget(m_view);
        m_view->setUniformItemSizes(true);
        m_view->setModel(&m_model);
        resize(800, 600);
    }

    QListView *view() const { return m_view; }

    QStringList mainListEntries() const override { return m_model.entries(); }
    void setMainListEntries(const QStringList &entries) override
    {
        m_model.setPacked(PackedList::fromStrings(entries));
    }
    PackedList mainListPacked() const override { return m_model.packed(); }
    void setMainListPacked(const PackedList &entries) override { m_model.setPacked(entries); }
    qsizetype mainListCount() const { return m_model.count(); }
    QString linkFileText() const override { return m_file->text(); }
    void setLinkFileText(const QString &text) override { m_file->setText(text); }
    void setCountCaption(const QString &caption) override { m_count->setText(caption); }
    void showListButtons() override { }
    QWidget *dialogParent() override { return this; }

private:
    QLineEdit *m_file = new QLineEdit;
    QLabel *m_count = new QLabel;
    QListView *m_view = new QListView;
    TextListModel m_model;
};

struct Fixture {
    QTemporaryDir dir;
    QStringList entries = makeAddresses();
    QString listPath = dir.filePath(u"list.txt"_s);
    ListFileStatus status;
    ListWindow window;
    ListFileOperations ops { status, window };

    Fixture()
    {
        window.show();
        QCoreApplication::processEvents();
        const ListFile listFile;
        if (!listFile.save(listPath, entries).ok)
            std::abort();
    }
};

// Made in main() after the application, and gone before it.
std::unique_ptr<Fixture> g_fixture;

Fixture &fixture()
{
    return *g_fixture;
}

// Longest stretch without a timer tick on the window's thread while `work` runs.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start()
    {
        m_maxGap = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_maxGap);
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_maxGap = std::max(m_maxGap, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
};

double paintEndOfList(QListView *view)
{
    QElapsedTimer clock;
    clock.start();
    view->scrollToBottom();
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    return double(clock.elapsed());
}

void BM_ReadListFile(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        std::optional<ListFile::PackedReadResult> read(ListFile::readPacked(f.listPath));
        state.PauseTiming(); // freeing the list is no part of reading it
        if (!read->ok || read->entries.size() != Addresses)
            state.SkipWithError("read failed");
        read.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(f.listPath).size());
}

// What a list of a string per entry costs before any reading: a million new texts of the same
// lengths in a new list.
void BM_MakeListOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QStringList made;
        for (const QString &entry : std::as_const(f.entries))
            made.append(QString(entry.constData(), entry.size()));
        // Freed outside the timing; what is left at the end of the step is an empty list.
        state.PauseTiming();
        QStringList().swap(made);
        state.ResumeTiming();
    }
}

void BM_SaveListFile(benchmark::State &state)
{
    Fixture &f = fixture();
    const ListFile listFile;
    const PackedList packed = PackedList::fromStrings(f.entries);
    for (auto _ : state) {
        if (!listFile.save(f.listPath, packed).ok)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(f.listPath).size());
}

void BM_OpenList(benchmark::State &state)
{
    Fixture &f = fixture();
    GapMeter gaps;
    double maxGap = 0;
    double after = 0;
    // Each Open List after the first replaces a list of the same size, as reopening a list does.
    for (auto _ : state) {
        f.status.ListSaved = true;
        Dialogs::setNextFileName(f.listPath);
        gaps.start();
        f.ops.OpenList();
        maxGap = std::max(maxGap, gaps.stop());
        state.PauseTiming();
        after = std::max(after, paintEndOfList(f.window.view()));
        if (f.window.mainListCount() != Addresses)
            state.SkipWithError("open failed");
        state.ResumeTiming();
    }
    state.counters["max_gap_ms"] = maxGap;
    state.counters["after_ms"] = after;
}

void BM_SaveList(benchmark::State &state)
{
    Fixture &f = fixture();
    f.window.setMainListEntries(f.entries);
    // The list view lays out the new list before the save starts, as it would have long before
    // a user saves it.
    paintEndOfList(f.window.view());
    f.status.ListFileKnown = true;
    f.status.ListBasePath = f.listPath.chopped(4);
    GapMeter gaps;
    double maxGap = 0;
    for (auto _ : state) {
        f.status.ListSaved = false;
        gaps.start();
        f.ops.SaveList();
        maxGap = std::max(maxGap, gaps.stop());
        if (!f.status.ListSaved)
            state.SkipWithError("save failed");
    }
    state.counters["max_gap_ms"] = maxGap;
    state.counters["after_ms"] = paintEndOfList(f.window.view());
}

// The yardstick: copying the same file with cp (page cache warm, as for the operations); with
// range(0) set, the copy is then also synced to the disk, as every save is.
void BM_CpListFile(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString copy = f.dir.filePath(u"copy.txt"_s);
    for (auto _ : state) {
        if (QProcess::execute(u"cp"_s, { f.listPath, copy }) != 0)
            state.SkipWithError("cp failed");
        if (state.range(0)) {
            QFile copied(copy);
            if (!copied.open(QIODevice::ReadWrite) || ::fsync(copied.handle()) != 0)
                state.SkipWithError("fsync failed");
        }
    }
    QFile::remove(copy);
}

// One Open List of `path` in this process, before anything else has used its memory, as the first
// Open List after the program starts. Prints "open_ms max_gap_ms after_ms".
int firstOpenList(const QString &path)
{
    ListFileStatus status;
    ListWindow window;
    window.show();
    QCoreApplication::processEvents();
    ListFileOperations ops(status, window);
    Dialogs::setNextFileName(path);
    GapMeter gaps;
    QElapsedTimer clock;
    gaps.start();
    clock.start();
    ops.OpenList();
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    const double maxGap = gaps.stop();
    const double after = paintEndOfList(window.view());
    if (window.mainListCount() != Addresses)
        return 1;
    std::printf("%.1f %.0f %.0f\n", openMs, maxGap, after);
    return 0;
}

// Writes the list of the benchmarks to `path`.
int writeList(const QString &path)
{
    const ListFile listFile;
    return listFile.save(path, makeAddresses()).ok ? 0 : 1;
}

} // namespace

BENCHMARK(BM_CpListFile)
    ->ArgName("fsync")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_ReadListFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MakeListOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SaveListFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SaveList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--first-open") == 0)
        return firstOpenList(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--write-list") == 0)
        return writeList(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_fixture = std::make_unique<Fixture>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}
