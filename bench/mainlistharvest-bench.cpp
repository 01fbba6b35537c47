// Harvest Main List through the running program, the way the user meets it: the main list holds
// the addresses, Harvest Main List... is chosen, and the clock runs from the choice to the filled
// View Links window. Meanwhile a timer that asks for every 5 ms measures the event loop's stalls:
// how late it comes at worst, and how much of that the program's thread spent waiting for a core
// (on a shared machine other programs take the cores too).
//
//     mainlistharvest-bench ADDRESSES_FILE
//
// One harvest a run of the program; prints one line of figures ("harvest_ms ..."), which
// bench/mainlistharvest-time reads. That script writes the pages, serves them on the loopback
// interface and runs this a few times.

#include "BenchSupport.h"
#include "BrowserEnvironment.h"
#include "Dialogs.h"
#include "ProgramSupport.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

using bench::StallWatch;
using bench::waitUntil;

constexpr int TickMs = 5;

} // namespace

int main(int argc, char *argv[])
{
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    const QStringList positional = QCoreApplication::arguments().mid(1);
    if (positional.size() != 1) {
        std::fprintf(stderr, "usage: mainlistharvest-bench ADDRESSES_FILE\n");
        return 2;
    }
    QFile file(positional.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(
            stderr, "mainlistharvest-bench: cannot read %s\n", qPrintable(file.fileName()));
        return 2;
    }
    const QStringList addresses
        = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    constexpr int TimeoutMs = 3600 * 1000;

    const bench::Program program = bench::startProgram();
    if (!program.startUp)
        return 1;
    frmTavrin *main = program.main;
    frmLinks *links = program.links;
    auto *harvestList = main->findChild<QAction *>(u"mnuHarvestMainList"_s);
    if (!harvestList) {
        std::fprintf(stderr, "mainlistharvest-bench: the program has no Harvest Main List\n");
        return 1;
    }
    // The instructions page first, as at any start: the harvest is timed alone.
    if (!waitUntil(
            [&] {
                return !main->browser()->isLoading() && main->browser()->location().isLocalFile();
            },
            60000)) {
        std::fprintf(stderr, "mainlistharvest-bench: the instructions page did not load\n");
        return 1;
    }
    main->setMainListEntries(addresses);
    waitUntil([] { return false; }, 500);

    // The stalls: how late a timer that asks for every 5 ms comes.
    StallWatch stalls(TickMs);

    // Pages that fail are named in a message box at the end; the bench answers it.
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    // From the event loop, as a click on the menu runs it: its own work counts as a stall too.
    QTimer::singleShot(0, harvestList, &QAction::trigger);
    if (!waitUntil(
            [&] { return links->isVisible() && !main->isHarvestingMainList(); }, TimeoutMs)) {
        std::fprintf(stderr, "mainlistharvest-bench: the harvest did not end\n");
        return 1;
    }
    const double harvestMs = clock.elapsed();
    // The failure message comes from the event loop right after.
    waitUntil([] { return false; }, 200);
    stalls.stop();
    qsizetype failures = 0;
    // "N pages could not be harvested:" and the first of them.
    for (const Dialogs::ShownMessage &message : Dialogs::takeShownMessages())
        failures += message.prompt.section(u' ', 0, 0).toLongLong();
    std::printf("harvest_ms %.1f pages %lld pages_per_s %.2f stall_ms %.2f stall_wait_ms %.2f "
                "stall_own_ms %.2f stalls_over_100 %d links %lld failures %lld\n",
        harvestMs, qlonglong(addresses.size()), addresses.size() * 1000.0 / harvestMs,
        stalls.longest, stalls.longestWait, stalls.longestOwn, stalls.over100,
        qlonglong(links->links().size()), qlonglong(failures));
    std::fflush(stdout);
    return 0;
}
