// webtavrin-render: loads a page in the embedded browser without showing it and prints the HTML
// text that the View Links window would harvest, in UTF-8. webtavrin-harvest runs it for --render
// and --dump, and for --engine results and --pages, so that a plain harvest never loads the
// browser's libraries.
//
//     webtavrin-render [--timeout SECONDS] [--with-base] [--] INPUT
//     webtavrin-render [--timeout SECONDS] --records (--html | --results) [--pages N] [--] INPUT
//     webtavrin-render --batch [--timeout SECONDS] [--jobs N] [--per-host N] [--delay-ms MS]
//                      (--html | --results) [--pages N]
//
// With --with-base the text is preceded by one line that holds the document's base address (its
// <base href>, else its address), for a harvest that resolves relative links against it.
//
// With --records the search result profiles (a profile file) are read from standard input, and
// a record is printed for each page: one line of JSON, then (with --html) the page's text, as
// many bytes as the line's "htmlBytes" says. The line holds the page's address ("page") and the
// address of the next results page ("next", empty for none); with --html its base address
// ("base"), with --results its search results as the harvest lists them ("engine", "method",
// "results" of "url" and "title", "invalidSelectors"). --pages N follows the next page up to
// N - 1 times; a page that fails after the first is told on standard error and ends the pages,
// those before it stand.
//
// With --batch the inputs come on standard input, many pages load at once, and a record is
// printed for each page as it finishes (see BatchRecords.h and RenderBatch.h). One input is read
// in the same pool of hidden pages, with one page (RenderSingle.h).
//
// Exit status 0 with the text or the records on standard output, 2 with a one-line message on
// standard error when the (first) page cannot be read.

#include "BrowserEnvironment.h"
#include "HarvestOptions.h"
#include "RenderBatch.h"
#include "RenderInput.h"
#include "RenderOutput.h"
#include "RenderSingle.h"

#include <QApplication>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

// Qt's and Chromium's notes are not the command's output; its own errors go to stderr directly.
void keepQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(keepQuiet);
    prepareBrowserEnvironment();
    QApplication app(argc, argv);

    int timeoutSeconds = 30;
    bool results = false;
    int pages = 1;
    bool batch = false;
    RenderBatchSettings batchSettings;
    RenderSingleSettings single;
    // A whole number from low to high after the option, or nothing.
    const auto number = [](const QString &text, int low, int high) -> std::optional<int> {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < low || value > high)
            return std::nullopt;
        return value;
    };
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == u"--timeout" && i + 1 < arguments.size()) {
            bool ok = false;
            timeoutSeconds = arguments.at(++i).toInt(&ok);
            if (!ok || timeoutSeconds <= 0 || timeoutSeconds > MaxTimeoutSeconds)
                return failWith(u"--timeout needs a whole number of seconds from 1 to %1"_s.arg(
                    MaxTimeoutSeconds));
        } else if (arg == u"--pages" && i + 1 < arguments.size()) {
            bool ok = false;
            pages = arguments.at(++i).toInt(&ok);
            if (!ok || pages <= 0 || pages > MaxPages)
                return failWith(
                    u"--pages needs a whole number of pages from 1 to %1"_s.arg(MaxPages));
        } else if (arg == u"--batch") {
            batch = true;
        } else if ((arg == u"--jobs" || arg == u"--per-host" || arg == u"--delay-ms")
            && i + 1 < arguments.size()) {
            const int high = arg == u"--delay-ms" ? MaxDelaySeconds * 1000 : MaxJobs;
            const std::optional<int> value
                = number(arguments.at(++i), arg == u"--delay-ms" ? 0 : 1, high);
            if (!value)
                return failWith(u"%1 needs a whole number from %2 to %3"_s.arg(arg)
                                    .arg(arg == u"--delay-ms" ? 0 : 1)
                                    .arg(high));
            (arg == u"--jobs"              ? batchSettings.pool.jobs
                    : arg == u"--per-host" ? batchSettings.pool.perHost
                                           : batchSettings.pool.delayMs)
                = *value;
        } else if (arg == u"--with-base") {
            single.withBase = true;
        } else if (arg == u"--records") {
            single.records = true;
        } else if (arg == u"--results") {
            results = true;
        } else if (arg == u"--html") {
            results = false;
        } else if (arg == u"--" && i + 1 < arguments.size()) {
            single.input = arguments.at(++i);
        } else {
            single.input = arg;
        }
    }
    if (batch) {
        batchSettings.pool.timeoutSeconds = timeoutSeconds;
        batchSettings.pool.read
            = results ? PagePoolOptions::Read::Results : PagePoolOptions::Read::Html;
        batchSettings.pool.findNext = !results && pages > 1;
        batchSettings.pages = pages;
        return runRenderBatch(batchSettings);
    }
    if (single.input.isEmpty())
        return failWith(u"--render needs a file or an address"_s);

    QString error;
    single.address = renderAddress(single.input, &error);
    if (!single.address.isValid())
        return failWith(u"cannot render %1: %2"_s.arg(single.input, error));
    single.timeoutSeconds = timeoutSeconds;
    single.results = results;
    single.pages = pages;
    return runRenderSingle(single);
}
