// View Links on a large page, the way the user meets it: the program runs, the browser shows the
// page, and the clock runs from the press of View Links to the filled list, with the scanner
// yielding to the event loop at every tag. Alongside:
//  - how long a click waits for its handler while the page is being scanned (a probe button
//    receives a click every few milliseconds during each scan);
//  - the longest stall of the event loop from the press to the filled list, page read included:
//    the longest wait of a 5 ms timer; then the first paint of the filled list, which lays out
//    the text of every row in view;
//  - the same harvest by `webtavrin-harvest --render` on the same page, for the ratio;
//  - appending 100,000 links to the main list, layout and painting included.
//
//     viewlinks-bench PAGE [RUNS] [--no-append]
//
// Prints one line per run and the medians. bench/viewlinks-time generates the page and runs it;
// bench/hostile-pages runs it on hostile pages, without the appending (--no-append), which does
// not depend on the page.

#include "BenchSupport.h"
#include "BrowserEnvironment.h"
#include "HarvestProfiles.h"
#include "ProgramSupport.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

using bench::maximum;
using bench::median;
using bench::waitUntil;

void postClick(QWidget *target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(target,
        new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(target,
        new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {}));
}

} // namespace

int main(int argc, char *argv[])
{
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    QStringList positional = QCoreApplication::arguments().mid(1);
    const bool withAppend = !positional.removeAll(u"--no-append"_s);
    if (positional.isEmpty()) {
        std::fprintf(stderr, "usage: viewlinks-bench PAGE [RUNS] [--no-append]\n");
        return 2;
    }
    const QString pagePath = QFileInfo(positional.at(0)).absoluteFilePath();
    const int runs = positional.size() > 1 ? std::max(1, positional.at(1).toInt()) : 5;
    const int timeoutMs = 300000;

    // --- The reference: webtavrin-harvest --render, start to end ------------------------------
    const QString harvester = QStringLiteral(TAVRIN_BIN_DIR "/webtavrin-harvest");
    std::vector<double> render;
    qsizetype renderLinks = -1;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(harvester, { u"--render"_s, u"--timeout"_s, u"300"_s, pagePath });
        if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
            std::fprintf(stderr, "viewlinks-bench: webtavrin-harvest --render failed: %s\n",
                process.readAllStandardError().constData());
            return 1;
        }
        render.push_back(clock.elapsed());
        renderLinks = process.readAllStandardOutput().count('\n');
        std::printf(
            "render run %d: %.0f ms, %lld links\n", i + 1, render.back(), qlonglong(renderLinks));
        std::fflush(stdout);
    }

    // --- The program ---------------------------------------------------------------------------
    const bench::Program program = bench::startProgram();
    if (!program.startUp)
        return 1;
    frmTavrin *main = program.main;
    frmLinks *links = program.links;
    auto *btnLinks = main->findChild<QPushButton *>(u"btnLinks"_s);
    auto *close = links->findChild<QPushButton *>(u"OKButton"_s);
    auto *wait = links->findChild<QLabel *>(u"lblWait"_s);
    auto *listLinks = links->findChild<QListView *>(u"listLinks"_s);

    if (!waitUntil([&] { return !main->browser()->isLoading(); }, timeoutMs))
        return 1;
    const QUrl page = QUrl::fromLocalFile(pagePath);
    bool loaded = false;
    QObject::connect(main->browser(), &WebBrowser::downloadComplete, main,
        [&] { loaded = main->browser()->location() == page; });
    QElapsedTimer loadClock;
    loadClock.start();
    main->setAddressText(page.toString());
    main->Go();
    if (!waitUntil([&] { return loaded && !main->browser()->isLoading(); }, timeoutMs)) {
        std::fprintf(stderr, "viewlinks-bench: the page did not load\n");
        return 1;
    }

    std::printf("page loaded in the browser in %lld ms\n", qlonglong(loadClock.elapsed()));
    // A window of the program that the user clicks while the page is being scanned.
    QPushButton probe(u"probe"_s);
    probe.setGeometry(20, 20, 120, 40);
    probe.show();
    QElapsedTimer clickClock;
    bool clickOutstanding = false;
    std::vector<double> latencies;
    QObject::connect(&probe, &QPushButton::clicked, &probe, [&] {
        latencies.push_back(clickClock.nsecsElapsed() / 1e6);
        clickOutstanding = false;
    });
    // The scan under way: the harvest's buffer holds the links of this run's scan, which starts
    // by emptying it. The buffer keeps the last run's links while the page is read, so a run
    // counts as scanning once the buffer has left the size it had before the run.
    qsizetype bufferBefore = 0;
    bool bufferRefilled = false;
    const auto scanning = [&] {
        if (!links->isHarvesting())
            return false;
        bufferRefilled = bufferRefilled || links->FoundLinks().size() != bufferBefore;
        return bufferRefilled && !links->FoundLinks().isEmpty();
    };
    QTimer clicker;
    clicker.setInterval(5);
    QObject::connect(&clicker, &QTimer::timeout, &probe, [&] {
        if (clickOutstanding || !scanning())
            return;
        clickOutstanding = true;
        clickClock.start();
        postClick(&probe);
    });

    // The event loop's stalls: the longest wait of a timer that asks for every 5 ms.
    QElapsedTimer stallClock;
    double lastTick = 0;
    double longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &probe, [&] {
        const double now = stallClock.nsecsElapsed() / 1e6;
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    std::vector<double> harvest;
    std::vector<double> read;
    std::vector<double> stalls;
    std::vector<double> paints;
    std::vector<double> latencyMedians;
    std::vector<double> latencyMax;
    qsizetype listed = -1;
    for (int i = 0; i < runs; ++i) {
        if (links->isVisible())
            close->click();
        waitUntil([&] { return !links->isHarvesting(); }, timeoutMs);
        bufferBefore = links->FoundLinks().size();
        bufferRefilled = false;
        latencies.clear();
        clickOutstanding = false;
        double readMs = -1;
        QTimer readWatch;
        readWatch.setInterval(1);
        QElapsedTimer clock;
        QObject::connect(&readWatch, &QTimer::timeout, &probe, [&] {
            if (readMs < 0 && scanning()) {
                readMs = clock.nsecsElapsed() / 1e6;
                readWatch.stop();
            }
        });
        readWatch.start();
        clicker.start();
        lastTick = 0;
        longestGap = 0;
        ticker.start();

        clock.start();
        stallClock.start();
        btnLinks->click();
        const bool done = waitUntil(
            [&] { return links->LinksHarvested() && !links->isHarvesting() && wait->isHidden(); },
            timeoutMs);
        const double ms = clock.nsecsElapsed() / 1e6;
        ticker.stop();
        longestGap = std::max(longestGap, stallClock.nsecsElapsed() / 1e6 - lastTick);
        clicker.stop();
        readWatch.stop();
        if (!done) {
            std::fprintf(stderr, "viewlinks-bench: the harvest did not end\n");
            return 1;
        }
        // The view lays out its rows on a later turn of the event loop, and may paint later
        // still; both are done here at once, the painting into a pixmap, which needs no screen.
        QElapsedTimer paintClock;
        paintClock.start();
        listLinks->doItemsLayout();
        listLinks->viewport()->grab();
        paints.push_back(paintClock.nsecsElapsed() / 1e6);
        listed = links->links().size();
        harvest.push_back(ms);
        read.push_back(readMs);
        latencyMedians.push_back(median(latencies));
        latencyMax.push_back(maximum(latencies));
        stalls.push_back(longestGap);
        std::printf("view links run %d: %.0f ms (page read %.0f ms, scan and list %.0f ms), "
                    "%lld links; clicks during the scan: %zu, median %.2f ms, max %.2f ms; "
                    "longest stall %.1f ms; the list painted in %.1f ms\n",
            i + 1, ms, readMs, ms - readMs, qlonglong(listed), latencies.size(),
            latencyMedians.back(), latencyMax.back(), longestGap, paints.back());
        std::fflush(stdout);
    }

    // --- The same harvest without the window and without yields -------------------------------
    // The page read as the window reads it, then the scan, the rewriting and the listing.
    std::vector<double> bare;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QString html = main->browser()->pageHtml(timeoutMs);
        QStringList found;
        const qsizetype count = HarvestPage(ProfileFor(HarvestOption::AllLinks), html, found);
        const QStringList listed = ListedLinks(found, count);
        bare.push_back(clock.nsecsElapsed() / 1e6);
        std::printf("bare harvest run %d: %.0f ms, %lld links\n", i + 1, bare.back(),
            qlonglong(listed.size()));
    }

    // --- 100,000 links into the main list ------------------------------------------------------
    QStringList many;
    if (withAppend) {
        many.reserve(100000);
        for (int i = 0; i < 100000; ++i)
            many.append(u"http://www.site%1.example/some/path/page%2.html"_s.arg(i % 977).arg(i));
    }
    auto *lstURL = main->findChild<QListView *>(u"lstURL"_s);
    std::vector<double> append;
    for (int i = 0; withAppend && i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        main->appendToMainList(many);
        const double appended = clock.nsecsElapsed() / 1e6;
        lstURL->scrollToBottom();
        const double scrolled = clock.nsecsElapsed() / 1e6;
        // Until the list is laid out and painted.
        lstURL->viewport()->repaint();
        QCoreApplication::processEvents();
        append.push_back(clock.nsecsElapsed() / 1e6);
        std::printf("append run %d: %.1f ms (append %.1f, scroll %.1f, paint %.1f), main list "
                    "%lld entries\n",
            i + 1, append.back(), appended, scrolled - appended, append.back() - scrolled,
            qlonglong(main->mainListCount()));
    }

    const double harvestMedian = median(harvest);
    const double renderMedian = median(render);
    std::printf("\nmedians over %d runs, page %s\n", runs, qPrintable(pagePath));
    std::printf("  View Links to filled list: %.0f ms (page read %.0f ms), %lld links\n",
        harvestMedian, median(read), qlonglong(listed));
    std::printf("  webtavrin-harvest --render: %.0f ms, %lld links\n", renderMedian,
        qlonglong(renderLinks));
    std::printf("  ratio: %.2f (target: at most 3)\n", harvestMedian / renderMedian);
    std::printf("  the same harvest in the program without window and yields: %.0f ms, "
                "ratio %.2f\n",
        median(bare), harvestMedian / median(bare));
    std::printf("  click answered during the scan: median %.2f ms, worst run's max %.2f ms "
                "(target: within 100 ms)\n",
        median(latencyMedians), maximum(latencyMax));
    std::printf("  longest stall of the event loop from the press to the filled list: median "
                "%.1f ms, worst %.1f ms\n",
        median(stalls), maximum(stalls));
    std::printf("  the filled list's first paint: median %.1f ms, worst %.1f ms\n", median(paints),
        maximum(paints));
    if (withAppend)
        std::printf("  100,000 links appended to the main list: %.1f ms\n", median(append));

    // For bench/viewlinks-time and bench/hostile-pages.
    std::printf("viewlinks_ms %.1f read_ms %.1f render_ms %.1f bare_ms %.1f click_median_ms %.3f "
                "click_max_ms %.3f stall_median_ms %.1f stall_max_ms %.1f paint_median_ms %.1f "
                "paint_max_ms %.1f append_ms %.1f links %lld render_links %lld\n",
        harvestMedian, median(read), renderMedian, median(bare), median(latencyMedians),
        maximum(latencyMax), median(stalls), maximum(stalls), median(paints), maximum(paints),
        median(append), qlonglong(listed), qlonglong(renderLinks));
    // The program is done; no need to unload the windows one by one.
    std::fflush(stdout);
    return listed == renderLinks ? 0 : 3;
}
