// View Links on a large page, the way the user meets it: the program runs, the browser shows the
// page, and the clock runs from the press of View Links to the filled list, with the scanner
// yielding to the event loop at every tag. Alongside:
//  - how long a click waits for its handler while the page is being scanned (a probe button
//    receives a click every few milliseconds during each scan);
//  - the same harvest by `webtavrin-harvest --render` on the same page, for the ratio;
//  - appending 100,000 links to the main list, layout and painting included.
//
//     viewlinks-bench PAGE [RUNS]
//
// Prints one line per run and the medians. bench/viewlinks-time generates the page and runs it.

#include "BrowserEnvironment.h"
#include "HarvestProfiles.h"
#include "SharedState.h"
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: viewlinks-bench PAGE [RUNS]\n");
        return 2;
    }
    const QString pagePath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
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
    StartUp startUp(QStringLiteral(TAVRIN_BIN_DIR));
    if (!startUp.Main())
        return 1;
    frmTavrin *main = startUp.mainWindow();
    frmLinks *links = startUp.linksWindow();
    SharedState &state = startUp.state();
    auto *btnLinks = main->findChild<QPushButton *>(u"btnLinks"_s);
    auto *close = links->findChild<QPushButton *>(u"OKButton"_s);
    auto *wait = links->findChild<QLabel *>(u"lblWait"_s);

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
    const auto scanning = [&] { return links->isHarvesting() && !state.FoundLinks.isEmpty(); };
    QTimer clicker;
    clicker.setInterval(5);
    QObject::connect(&clicker, &QTimer::timeout, &probe, [&] {
        if (clickOutstanding || !scanning())
            return;
        clickOutstanding = true;
        clickClock.start();
        postClick(&probe);
    });

    std::vector<double> harvest;
    std::vector<double> read;
    std::vector<double> latencyMedians;
    std::vector<double> latencyMax;
    qsizetype listed = -1;
    for (int i = 0; i < runs; ++i) {
        if (links->isVisible())
            close->click();
        waitUntil([&] { return !links->isHarvesting(); }, timeoutMs);
        state.FoundLinks.clear();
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

        clock.start();
        btnLinks->click();
        const bool done = waitUntil(
            [&] { return state.LinksHarvested && !links->isHarvesting() && wait->isHidden(); },
            timeoutMs);
        const double ms = clock.nsecsElapsed() / 1e6;
        clicker.stop();
        readWatch.stop();
        if (!done) {
            std::fprintf(stderr, "viewlinks-bench: the harvest did not end\n");
            return 1;
        }
        listed = links->links().size();
        harvest.push_back(ms);
        read.push_back(readMs);
        latencyMedians.push_back(median(latencies));
        latencyMax.push_back(maximum(latencies));
        std::printf("view links run %d: %.0f ms (page read %.0f ms, scan and list %.0f ms), "
                    "%lld links; clicks during the scan: %zu, median %.2f ms, max %.2f ms\n",
            i + 1, ms, readMs, ms - readMs, qlonglong(listed), latencies.size(),
            latencyMedians.back(), latencyMax.back());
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
    many.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        many.append(u"http://www.site%1.example/some/path/page%2.html"_s.arg(i % 977).arg(i));
    auto *lstURL = main->findChild<QListView *>(u"lstURL"_s);
    std::vector<double> append;
    for (int i = 0; i < runs; ++i) {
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
    std::printf("  100,000 links appended to the main list: %.1f ms\n", median(append));

    // For bench/viewlinks-time.
    std::printf("viewlinks_ms %.1f read_ms %.1f render_ms %.1f bare_ms %.1f click_median_ms %.3f "
                "click_max_ms %.3f append_ms %.1f links %lld render_links %lld\n",
        harvestMedian, median(read), renderMedian, median(bare), median(latencyMedians),
        maximum(latencyMax), median(append), qlonglong(listed), qlonglong(renderLinks));
    // The program is done; no need to unload the windows one by one.
    std::fflush(stdout);
    return listed == renderLinks ? 0 : 3;
}
