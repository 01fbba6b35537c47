/*
 * Serves webtavrin-render --batch: request records arrive on non-blocking standard input, each
 * input's pages load in one PagePool, and an answer record is written for every finished page. A
 * record with a profiles header adds search result profiles; any other names an id and an input.
 * Each load gets a fresh internal key, which m_inputs maps back to the harvester's id. A finished
 * page can queue the same input's next results page under a new key. The batch ends with status 0
 * once input has ended and the pool is idle, or with 2 on an unreadable request or failed output.
 */
#include "RenderBatch.h"

#include "BatchRecords.h"
#include "RenderInput.h"
#include "RenderOutput.h"
#include "ResultPages.h"
#include "ResultProfiles.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

class RenderBatch : public QObject
{
public:
    // Non-blocking input lets readRequests drain everything available and stop at EAGAIN without
    // stalling the event loop; the notifier calls it again whenever more is readable.
    explicit RenderBatch(const RenderBatchSettings &settings)
        : m_settings(settings)
        , m_requests(u"profiles"_s)
    {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &RenderBatch::readRequests);
    }

    // The status last passed to quit; runRenderBatch falls back on it when exec gives 0.
    int status() const { return m_status; }

private:
    // An input of the harvester's, and the pages of it loaded so far.
    struct Input {
        // The harvester's id, echoed in every answer for this input; -1 when the header has no
        // integer id.
        qint64 id = 0;
        // Built with the settings' page count; markRead records each loaded address and follow()
        // decides on the next one.
        ResultPages pages;
    };

    void readRequests()
    {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got > 0) {
                QList<BatchRecord> requests;
                // Each chunk goes to the record reader, and the records it gives back are taken in
                // order; a feed failure ends the batch with status 2 and the reader's error.
                if (!m_requests.feed(QByteArrayView(buffer, got), requests))
                    return quit(2, m_requests.error());
                for (const BatchRecord &request : std::as_const(requests))
                    take(request);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // Nothing more for now: the notifier fires again when data arrives.
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // The harvester has no more requests: the pages in hand are finished first.
            m_notifier->setEnabled(false);
            // Reached on end of input and on any other read error alike.
            m_requestsEnded = true;
            // With no pool or nothing loading, no page is left to wait for; otherwise poolIdle
            // quits after the last page.
            if (!m_pool || m_pool->isIdle())
                quit(0, {});
            return;
        }
    }

    void take(const BatchRecord &request)
    {
        if (request.header.contains(u"profiles"_s)) {
            // The pool keeps a pointer to m_profiles, so these profiles are seen by pages loaded
            // later.
            m_profiles.add(ParseProfileFile(request.payload, u"the harvester's profiles"_s));
            return;
        }
        const qint64 id = request.header.value(u"id"_s).toInteger(-1);
        const QString input = request.header.value(u"input"_s).toString();
        QString error;
        const QUrl address = renderAddress(input, &error);
        // An input that gives no address is answered at once as a failed, last record and nothing
        // is queued.
        if (!address.isValid()) {
            QJsonObject answer { { u"id"_s, id }, { u"ok"_s, false }, { u"last"_s, true },
                { u"error"_s, error } };
            write(batchHeaderLine(answer));
            return;
        }
        add(Input { id, ResultPages(m_settings.pages) }, address);
    }

    void add(Input input, const QUrl &address)
    {
        // Created on the first page, so a batch of only profiles or bad inputs never starts a
        // pool.
        if (!m_pool) {
            m_pool = std::make_unique<PagePool>(m_settings.pool, &m_profiles);
            connect(m_pool.get(), &PagePool::pageDone, this, &RenderBatch::pageDone);
            connect(m_pool.get(), &PagePool::idle, this, &RenderBatch::poolIdle);
        }
        input.pages.markRead(address);
        // Keys start at 1 and only grow, so an input that goes on to a further page never reuses
        // one.
        const qint64 key = m_nextKey++;
        m_inputs.insert(key, input);
        m_pool->add(key, address);
    }

    void pageDone(const PageOutcome &outcome)
    {
        // Taken out of the table: if a next page follows, the input goes back in under a new key.
        Input input = m_inputs.take(outcome.id);
        const bool results = m_settings.pool.read == PagePoolOptions::Read::Results;
        QJsonObject answer { { u"id"_s, input.id }, { u"ok"_s, outcome.ok },
            { u"page"_s, outcome.address.toString(QUrl::FullyEncoded) } };
        QByteArray html;
        QUrl next;
        if (!outcome.ok) {
            answer.insert(u"error"_s, outcome.error);
        } else if (results) {
            const SearchResultsPage &page = outcome.results;
            InsertSearchResults(answer, page);
            answer.insert(u"next"_s, page.next);
            next = QUrl(page.next);
        } else {
            // The HTML follows the header line as UTF-8, and htmlBytes tells the reader how many
            // bytes to take.
            html = outcome.html.toUtf8();
            answer.insert(u"base"_s, QString::fromUtf8(outcome.baseUrl.toEncoded()));
            answer.insert(u"htmlBytes"_s, html.size());
            answer.insert(u"next"_s, outcome.next);
            next = QUrl(outcome.next);
        }
        // The next results page is loaded as one more page of the same input, unless it goes
        // round to a page already read.
        const QUrl follow = outcome.ok ? input.pages.follow(next) : QUrl();
        // Tells the harvester that no further record comes for this id.
        answer.insert(u"last"_s, follow.isEmpty());
        write(batchHeaderLine(answer) + html);
        if (!follow.isEmpty())
            add(std::move(input), follow);
    }

    void poolIdle()
    {
        // Idle gaps while requests may still come are ignored; only after end of input does idle
        // end the batch.
        if (m_requestsEnded && m_pool->isIdle())
            quit(0, {});
    }

    void write(const QByteArray &bytes)
    {
        // The harvester has gone: nobody wants the pages any more.
        if (!printOut(bytes))
            quit(2, {});
    }

    void quit(int status, const QString &error)
    {
        // Any pages still loading are cancelled before the event loop stops.
        if (!error.isEmpty())
            printMessage(u"the page renderer: %1"_s.arg(error));
        m_status = status;
        if (m_pool)
            m_pool->cancel();
        QCoreApplication::exit(status);
    }

    RenderBatchSettings m_settings;
    BatchRecordReader m_requests;
    std::unique_ptr<QSocketNotifier> m_notifier;
    ResultProfiles m_profiles;
    std::unique_ptr<PagePool> m_pool;
    QHash<qint64, Input> m_inputs;
    qint64 m_nextKey = 1;
    bool m_requestsEnded = false;
    int m_status = 0;
};

} // namespace

int runRenderBatch(const RenderBatchSettings &settings)
{
    RenderBatch batch(settings);
    const int status = QCoreApplication::exec();
    return status != 0 ? status : batch.status();
}
