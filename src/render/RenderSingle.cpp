/*
 * Renders one input in a page pool of one page. SingleRender starts the first page from its
 * constructor, and each pageDone either prints the page and reads the next one through read(), or
 * ends the event loop through quit(). With records, ResultPages decides which next-page link is
 * followed; without records, only the first page is printed. runRenderSingle first reads the
 * profiles when records are asked for, then runs the loop.
 */
#include "RenderSingle.h"

#include "PagePool.h"
#include "RenderOutput.h"
#include "ResultPages.h"
#include "ResultProfiles.h"
#include "SearchResultsReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

class SingleRender : public QObject
{
public:
    // ResultPages is sized to the pages asked for only with records; the text alone never goes
    // past the first page.
    SingleRender(const RenderSingleSettings &settings, const ResultProfiles &profiles)
        : m_settings(settings)
        , m_pool(poolOptions(settings), &profiles)
        , m_pages(settings.records ? settings.pages : 1)
    {
        // Connected before read() starts the first page, so no outcome is missed.
        connect(&m_pool, &PagePool::pageDone, this, &SingleRender::pageDone);
        read(settings.address);
    }

    int status() const { return m_status; }

private:
    static PagePoolOptions poolOptions(const RenderSingleSettings &settings)
    {
        PagePoolOptions options;
        options.jobs = 1;
        options.timeoutSeconds = settings.timeoutSeconds;
        options.read
            = settings.results ? PagePoolOptions::Read::Results : PagePoolOptions::Read::Html;
        // The input's pages are read one after the other in the same page of the browser.
        options.recycleAfter = std::max(settings.pages, 1);
        return options;
    }

    void read(const QUrl &address)
    {
        // The id given to add() is the count after marking, which pageDone reads back as the
        // page's number; a first page's failure is told apart by that number being 1.
        m_pages.markRead(address);
        // The search results come with the link to the next page; the text alone needs it only
        // when one more page may follow.
        m_pool.add(m_pages.count(), address, m_settings.records && m_pages.hasRoom());
    }

    void pageDone(const PageOutcome &outcome)
    {
        const qsizetype page = outcome.id;
        // A failure while the next page's link was read leaves the page's text standing.
        const bool pageRead
            = outcome.loaded && (outcome.ok || outcome.stage == PageOutcome::Stage::NextLink);
        // An outcome that loaded, with ok false and stage NextLink, still counts as read: its
        // record is printed after a message about the missing link.
        if (!pageRead) {
            const QString error = singlePageError(outcome, m_pool.options().timeoutSeconds);
            // The first page's failure is the command's; a later one ends the pages.
            if (page == 1)
                return quit(failWith(u"cannot render %1: %2"_s.arg(m_settings.input, error)));
            printMessage(u"page %1: %2"_s.arg(QString::number(page), error));
            return quit(0);
        }
        if (!m_settings.records) {
            QByteArray bytes;
            if (m_settings.withBase)
                bytes = outcome.baseUrl.toEncoded() + '\n';
            bytes += outcome.html.toUtf8();
            return quit(printOut(bytes) ? 0 : failedOutput());
        }

        // A record is one compact JSON line, followed by the page's HTML when the text is asked
        // for. htmlBytes gives that HTML's UTF-8 length, so a reader can tell where the next
        // record starts; with results nothing follows the line.
        QJsonObject header { { u"page"_s, outcome.location.toString(QUrl::FullyEncoded) } };
        QByteArray html;
        if (m_settings.results) {
            InsertSearchResults(header, outcome.results);
        } else {
            html = outcome.html.toUtf8();
            header.insert(u"base"_s, QString::fromUtf8(outcome.baseUrl.toEncoded()));
            header.insert(u"htmlBytes"_s, html.size());
        }
        if (outcome.stage == PageOutcome::Stage::NextLink) {
            printMessage(u"page %1: cannot find the link to the next page: %2"_s.arg(
                QString::number(page), singlePageError(outcome, m_pool.options().timeoutSeconds)));
        }
        const QString next = m_settings.results ? outcome.results.next : outcome.next;
        header.insert(u"next"_s, next);
        if (!printOut(QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' + html))
            return quit(failedOutput());
        // An empty address from follow() leaves no page to go on to, so the pages end with status
        // 0.
        const QUrl follow = m_pages.follow(QUrl(next));
        if (follow.isEmpty())
            return quit(0);
        read(follow);
    }

    void quit(int status)
    {
        // The status is kept as well as passed to exit(), so runRenderSingle can return it when
        // exec() itself gives 0.
        m_status = status;
        QCoreApplication::exit(status);
    }

    RenderSingleSettings m_settings;
    PagePool m_pool;
    ResultPages m_pages;
    int m_status = 0;
};

} // namespace

int runRenderSingle(const RenderSingleSettings &settings)
{
    ResultProfiles profiles;
    if (settings.records) {
        QFile in;
        // Standard input holds the profiles; a failure to open it, or any profile error, ends the
        // command with the first error's text.
        if (!in.open(stdin, QIODevice::ReadOnly))
            return failWith(u"cannot read the search result profiles"_s);
        profiles.add(ParseProfileFile(in.readAll(), u"the harvester's profiles"_s));
        if (!profiles.errors().isEmpty())
            return failWith(profiles.errors().constFirst().text());
    }
    SingleRender render(settings, profiles);
    const int status = QCoreApplication::exec();
    return status != 0 ? status : render.status();
}

QString singlePageError(const PageOutcome &outcome, int timeoutSeconds)
{
    using Failure = PageOutcome::Failure;
    using Stage = PageOutcome::Stage;
    const QString address = outcome.address.toDisplayString();
    const auto timedOut = [&](const QString &what) {
        return u"%1 %2 did not finish within %3 seconds"_s.arg(
            what, address, QString::number(timeoutSeconds));
    };
    // The checks run in order: a bad address first, whatever the stage, then a load that timed
    // out, then any other load failure. For example stage Text, loaded, TimedOut and 30 seconds
    // give "reading the text of ADDRESS did not finish within 30 seconds".
    if (outcome.failure == Failure::NotAnAddress)
        return u"not a file or an http, https or file address"_s;
    if (outcome.stage == Stage::Load && outcome.failure == Failure::TimedOut)
        return timedOut(u"loading"_s);
    // The load ended without the page asked for: it failed, the server answered with an error
    // page, or a download took the page's place.
    if (outcome.stage == Stage::Load || !outcome.loaded)
        return u"could not load %1"_s.arg(address);
    switch (outcome.stage) {
    case Stage::Text:
        if (outcome.failure == Failure::TimedOut)
            return timedOut(u"reading the text of"_s);
        if (outcome.failure == Failure::RendererStopped)
            return u"the page renderer stopped while reading %1"_s.arg(address);
        return u"the browser gave no text for %1"_s.arg(address);
    case Stage::Results:
    case Stage::NextLink:
        if (outcome.failure == Failure::TimedOut)
            return timedOut(u"reading the results of"_s);
        // A stopped renderer is worded as the results reader words it; any other failure carries
        // the reader's own error text.
        return u"cannot read the results of %1: %2"_s.arg(address,
            outcome.failure == Failure::RendererStopped
                ? SearchResultsReader::readFailure(WebBrowser::ReadResult::RendererStopped, 0)
                : outcome.readError);
    case Stage::Load:
    case Stage::Done:
        break;
    }
    return {};
}
