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
// printed for each page as it finishes (see BatchRecords.h and RenderBatch.h).
//
// Exit status 0 with the text or the records on standard output, 2 with a one-line message on
// standard error when the (first) page cannot be read.

#include "BrowserEnvironment.h"
#include "HarvestOptions.h"
#include "PageRenderer.h"
#include "RenderBatch.h"
#include "ResultProfiles.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

void say(const QString &message)
{
    std::fprintf(stderr, "webtavrin-harvest: %s\n", qPrintable(message));
}

int fail(const QString &message)
{
    say(message);
    return 2;
}

bool write(const QByteArray &bytes)
{
    const size_t written = std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    return written == size_t(bytes.size()) && std::fflush(stdout) == 0;
}

int failedWrite()
{
    return fail(
        u"cannot write the page's text: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// The pages of --records, one after the other in one browser.
int printRecords(
    const QString &input, const QUrl &first, int timeoutSeconds, int pages, bool results)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return fail(u"cannot read the search result profiles"_s);
    ResultProfiles profiles;
    profiles.add(ParseProfileFile(in.readAll(), u"the harvester's profiles"_s));
    if (!profiles.errors().isEmpty())
        return fail(profiles.errors().constFirst().text());

    PageSession session(timeoutSeconds);
    // The text alone needs no layout; the next page's link is found without it.
    session.setLayoutWanted(results);
    QUrl address = first;
    QSet<QUrl> visited;
    for (int page = 1; page <= pages; ++page) {
        // The first page's failure is the command's; a later one ends the pages.
        const auto failed = [&](const QString &error) {
            if (page == 1)
                return fail(u"cannot render %1: %2"_s.arg(input, error));
            say(u"page %1: %2"_s.arg(QString::number(page), error));
            return 0;
        };
        visited.insert(address.adjusted(QUrl::RemoveFragment));
        QString error;
        if (!session.load(address, &error))
            return failed(error);
        QJsonObject header { { u"page"_s, session.location().toString(QUrl::FullyEncoded) } };
        QByteArray html;
        if (!results) {
            const RenderedPage text = session.readHtml();
            if (!text.ok)
                return failed(text.error);
            html = text.html.toUtf8();
            header.insert(u"base"_s, QString::fromUtf8(text.baseUrl.toEncoded()));
            header.insert(u"htmlBytes"_s, html.size());
        }
        QString next;
        if (results || page < pages) {
            // The page script finds the next page's link along with the results; for a harvest
            // of the text only that link is wanted, so only the profiles are tried.
            const PageSession::Results found = session.readResults(profiles, results);
            if (!found.ok && results)
                return failed(found.error);
            if (!found.ok) {
                say(u"page %1: cannot find the link to the next page: %2"_s.arg(
                    QString::number(page), found.error));
            }
            if (results) {
                InsertSearchResults(header, found.page);
            }
            next = found.page.next;
        }
        header.insert(u"next"_s, next);
        if (!write(QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' + html))
            return failedWrite();
        if (next.isEmpty() || page == pages)
            break;
        address = QUrl(next);
        // A next link back to a page already read would go round in a circle.
        if (visited.contains(address.adjusted(QUrl::RemoveFragment)))
            break;
    }
    return 0;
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
    bool withBase = false;
    bool records = false;
    bool results = false;
    int pages = 1;
    bool batch = false;
    RenderBatchSettings batchSettings;
    QString input;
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
                return fail(u"--timeout needs a whole number of seconds from 1 to %1"_s.arg(
                    MaxTimeoutSeconds));
        } else if (arg == u"--pages" && i + 1 < arguments.size()) {
            bool ok = false;
            pages = arguments.at(++i).toInt(&ok);
            if (!ok || pages <= 0 || pages > MaxPages)
                return fail(u"--pages needs a whole number of pages from 1 to %1"_s.arg(MaxPages));
        } else if (arg == u"--batch") {
            batch = true;
        } else if ((arg == u"--jobs" || arg == u"--per-host" || arg == u"--delay-ms")
            && i + 1 < arguments.size()) {
            const int high = arg == u"--delay-ms" ? MaxDelaySeconds * 1000 : MaxJobs;
            const std::optional<int> value
                = number(arguments.at(++i), arg == u"--delay-ms" ? 0 : 1, high);
            if (!value)
                return fail(u"%1 needs a whole number from %2 to %3"_s.arg(arg)
                                .arg(arg == u"--delay-ms" ? 0 : 1)
                                .arg(high));
            (arg == u"--jobs"              ? batchSettings.pool.jobs
                    : arg == u"--per-host" ? batchSettings.pool.perHost
                                           : batchSettings.pool.delayMs)
                = *value;
        } else if (arg == u"--with-base") {
            withBase = true;
        } else if (arg == u"--records") {
            records = true;
        } else if (arg == u"--results") {
            results = true;
        } else if (arg == u"--html") {
            results = false;
        } else if (arg == u"--" && i + 1 < arguments.size()) {
            input = arguments.at(++i);
        } else {
            input = arg;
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
    if (input.isEmpty())
        return fail(u"--render needs a file or an address"_s);

    QString error;
    const QUrl address = renderAddress(input, &error);
    if (!address.isValid())
        return fail(u"cannot render %1: %2"_s.arg(input, error));
    if (records)
        return printRecords(input, address, timeoutSeconds, pages, results);

    const RenderedPage page = renderPage(address, timeoutSeconds);
    if (!page.ok)
        return fail(u"cannot render %1: %2"_s.arg(input, page.error));

    QByteArray bytes;
    if (withBase)
        bytes = page.baseUrl.toEncoded() + '\n';
    bytes += page.html.toUtf8();
    if (!write(bytes))
        return failedWrite();
    return 0;
}
