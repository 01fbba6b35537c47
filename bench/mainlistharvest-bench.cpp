// Harvest Main List through the running program, the way the user meets it: the main list holds
// the addresses, Harvest Main List... is chosen, and the clock runs from the choice to the filled
// View Links window. Meanwhile a timer that asks for every 5 ms measures the event loop's longest
// stall: how long the window at worst did not answer.
//
//     mainlistharvest-bench ADDRESSES_FILE [RUNS]
//
// Prints one line per run and the medians. bench/mainlistharvest-time writes the pages, serves
// them on the loopback interface and runs it.

#include "BrowserEnvironment.h"
#include "Dialogs.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the event loop until done() holds; false after timeoutMs.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    const QStringList positional = QCoreApplication::arguments().mid(1);
    if (positional.isEmpty()) {
        std::fprintf(stderr, "usage: mainlistharvest-bench ADDRESSES_FILE [RUNS]\n");
        return 2;
    }
    QFile file(positional.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mainlistharvest-bench: cannot read %s\n", qPrintable(file.fileName()));
        return 2;
    }
    const QStringList addresses
        = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const int runs = positional.size() > 1 ? std::max(1, positional.at(1).toInt()) : 5;
    const int timeoutMs = 3600 * 1000;

    StartUp startUp(QStringLiteral(TAVRIN_BIN_DIR));
    if (!startUp.Main())
        return 1;
    frmTavrin *main = startUp.mainWindow();
    frmLinks *links = startUp.linksWindow();
    auto *harvestList = main->findChild<QAction *>(u"mnuHarvestMainList"_s);
    auto *close = links->findChild<QPushButton *>(u"OKButton"_s);
    if (!harvestList || !close) {
        std::fprintf(stderr, "mainlistharvest-bench: the program has no Harvest Main List\n");
        return 1;
    }
    if (!waitUntil([&] { return !main->browser()->isLoading(); }, 60000))
        return 1;
    main->setMainListEntries(addresses);

    // The event loop's stalls: the longest wait of a timer that asks for every 5 ms.
    QElapsedTimer stallClock;
    stallClock.start();
    double lastTick = 0;
    double longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, main, [&] {
        const double now = stallClock.nsecsElapsed() / 1e6;
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    std::vector<double> times;
    std::vector<double> stalls;
    qsizetype linkCount = 0;
    qsizetype failures = 0;
    for (int i = 0; i < runs; ++i) {
        if (links->isVisible())
            close->click();
        QCoreApplication::processEvents();
        // Pages that fail are named in a message box at the end; the bench answers it.
        Dialogs::reset();
        Dialogs::setNextAnswer(Dialogs::AnswerOk);
        longestGap = 0;
        lastTick = stallClock.nsecsElapsed() / 1e6;
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        harvestList->trigger();
        if (!waitUntil([&] { return !main->isHarvestingMainList() && links->isVisible(); },
                timeoutMs)) {
            std::fprintf(stderr, "mainlistharvest-bench: the harvest did not end\n");
            return 1;
        }
        times.push_back(clock.elapsed());
        ticker.stop();
        stalls.push_back(longestGap);
        linkCount = links->links().size();
        failures = 0;
        for (const Dialogs::ShownMessage &message : Dialogs::takeShownMessages())
            failures += message.prompt.count(u'\n');
        std::printf("run %d: %.0f ms, %.1f pages/s, longest stall %.1f ms, %lld links, "
                    "%lld failures\n",
            i + 1, times.back(), addresses.size() * 1000.0 / times.back(), stalls.back(),
            qlonglong(linkCount), qlonglong(failures));
        std::fflush(stdout);
    }
    const double harvestMs = median(times);
    std::printf("harvest_ms %.1f pages_per_s %.2f stall_median_ms %.2f stall_max_ms %.2f links %lld "
                "failures %lld\n",
        harvestMs, addresses.size() * 1000.0 / harvestMs, median(stalls),
        *std::max_element(stalls.begin(), stalls.end()), qlonglong(linkCount), qlonglong(failures));
    return 0;
}
