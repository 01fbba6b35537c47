// The page serializer against the browser's own innerHTML on one large page.
//
//     serializer-bench PAGE [ROUNDS]
//
// Loads PAGE in the embedded browser, then times ROUNDS reads of each (alternating, each through
// the same script call and answer path) and prints the median of each and their ratio.

#include "BenchSupport.h"
#include "BrowserEnvironment.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

using bench::median;

int main(int argc, char *argv[])
{
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: serializer-bench PAGE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    WebBrowser browser;
    const QUrl page
        = QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    if (browser.loadAndWait(page, 120000) != WebBrowser::LoadResult::Loaded) {
        std::fprintf(stderr, "serializer-bench: cannot load %s\n", argv[1]);
        return 2;
    }

    const int timeoutMs = 120000;
    std::vector<double> ours;
    std::vector<double> native;
    qsizetype oursSize = 0;
    qsizetype nativeSize = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QString text = browser.pageHtml(timeoutMs);
        ours.push_back(timer.nsecsElapsed() / 1e6);
        oursSize = text.size();

        timer.restart();
        const QString inner
            = browser
                  .runScript(QStringLiteral("document.documentElement.innerHTML"), false, timeoutMs)
                  .toString();
        native.push_back(timer.nsecsElapsed() / 1e6);
        nativeSize = inner.size();
    }
    // A script of one's own to compare, in the program's script world: SERIALIZER_VARIANT=FILE.
    const QString variantPath = qEnvironmentVariable("SERIALIZER_VARIANT");
    if (!variantPath.isEmpty()) {
        QFile file(variantPath);
        if (file.open(QIODevice::ReadOnly)) {
            const QString source = QString::fromUtf8(file.readAll());
            std::vector<double> variant;
            QVariant last;
            for (int i = 0; i < rounds; ++i) {
                QElapsedTimer timer;
                timer.start();
                last = browser.runScript(
                    source, !qEnvironmentVariableIsSet("SERIALIZER_VARIANT_MAIN"), timeoutMs);
                variant.push_back(timer.nsecsElapsed() / 1e6);
            }
            std::printf("variant_ms %.1f result %s\n", median(variant),
                qPrintable(last.toString().left(200)));
        }
    }
    if (oursSize == 0 || nativeSize == 0) {
        std::fprintf(stderr, "serializer-bench: a read gave no text\n");
        return 2;
    }
    const double oursMs = median(ours);
    const double nativeMs = median(native);
    std::printf("serializer_ms %.1f innerhtml_ms %.1f ratio %.2f serializer_chars %lld "
                "innerhtml_chars %lld rounds %d\n",
        oursMs, nativeMs, oursMs / nativeMs, qlonglong(oursSize), qlonglong(nativeSize), rounds);
    return 0;
}
