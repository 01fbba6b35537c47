#pragma once

#include "SearchResults.h"
#include "SearchResultsReader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ResultProfiles;
class WebBrowser;

struct PagePoolOptions {
    int jobs = 4; // pages loading at once
    int perHost = 2; // pages of one host at once
    int delayMs = 0; // between two load starts of one host
    int timeoutSeconds = 30; // each page: load and read together
    // A hidden page is replaced (its renderer's memory freed) after this many loads.
    int recycleAfter = 25;
    enum class Read { Html, Results } read = Read::Html;
    bool detect = true; // with Read::Results: detection when no profile finds results
    // With Read::Html: the link to the next results page is looked for too (the profiles' next
    // page selectors, else the links that any result page has), for a harvest of several pages.
    bool findNext = false;
};

struct PageOutcome {
    // Where a page's work stood when it ended.
    enum class Stage {
        Load,
        Text, // Read::Html: reading its text
        Results, // Read::Results: reading its search results
        NextLink, // Read::Html with findNext: reading the link to the next results page
        Done, // all of it went
    };
    // How it failed.
    enum class Failure {
        None,
        NotAnAddress, // nothing the browser can load
        LoadFailed, // the load failed or was stopped, or the server answered with an error page
        TimedOut, // the page's time ran out
        RendererStopped,
        Unread, // the browser gave no text, or no results that could be read (see readError)
    };

    qint64 id = 0;
    QUrl address; // as added
    bool ok = false;
    QString error; // when !ok, for the user: "timed out after 30 s", "HTTP 404",
                   // "the page renderer stopped", the load error's text...
    // The stage and the failure, for a caller that words a failure its own way. A next results
    // page's link that cannot be read leaves the page ok, its text standing (stage NextLink,
    // failure Unread, next empty); a time-out or a stopped renderer while that link is read
    // fails the page, yet keeps its text and base address.
    Stage stage = Stage::Load;
    Failure failure = Failure::None;
    QString readError; // Failure::Unread while the results or the next link were read: why
    // How the load ended: whether the page asked for is shown without an error of any kind
    // (WebBrowser::LoadOutcome::succeeded: a download that took the page's place is one, yet the
    // page is read all the same), the server's status (0 when it did not answer over HTTP), and
    // the address of the document shown, after any redirection.
    bool loaded = false;
    int httpStatus = 0;
    QUrl location;
    QString html; // Read::Html: the serializer's text, as View Links reads it
    QUrl baseUrl; // Read::Html: the document's base address
    QString next; // Read::Html with findNext: the next results page, empty for none
    SearchResultsPage results; // Read::Results (finished: unwrapped, each address once)
};

// Many pages at once, in hidden pages of the embedded browser: the batch core of the window's
// Harvest Main List and of the command line's renderer. Pages are loaded and read without nested
// event loops, so the program stays responsive while they work. Every page is a WebBrowser in
// its unattended mode, held to the same rules as the page the window shows.
//
// The limits: at most jobs pages at once, at most perHost of one host (local files have no
// host and no such limit), and delayMs between two load starts of one host. A page gets
// timeoutSeconds for its load and its read together. A page is replaced after recycleAfter
// loads, and after a time-out or a stopped renderer, so that the renderers' memory does not grow
// with the number of pages.
class PagePool : public QObject
{
    Q_OBJECT

public:
    // The profiles (for Read::Results) must outlive the pool; they may be null for Read::Html.
    PagePool(
        const PagePoolOptions &options, const ResultProfiles *profiles, QObject *parent = nullptr);
    // Stops every load and deletes its pages. Never delete the pool from inside its signals.
    ~PagePool() override;

    // Queued; starts when the limits allow (at once, when they do).
    void add(qint64 id, const QUrl &address);
    // The same, with the link to the next results page looked for or not (see
    // PagePoolOptions::findNext) for this page alone.
    void add(qint64 id, const QUrl &address, bool findNext);
    [[nodiscard]] int queued() const { return m_queued; }
    [[nodiscard]] int running() const { return m_running; }
    // Nothing queued or running.
    [[nodiscard]] bool isIdle() const { return m_queued == 0 && m_running == 0; }
    // Drops the queue and stops the running loads at once: no pageDone for them, and no idle().
    void cancel();

    [[nodiscard]] const PagePoolOptions &options() const { return m_options; }

    // For tests: the process id of the renderer of a running page (0 when the page is not
    // running or has no renderer yet).
    [[nodiscard]] qint64 rendererProcessId(qint64 id) const;

Q_SIGNALS:
    // In completion order, exactly once for each added id (unless cancelled).
    void pageDone(const PageOutcome &outcome);
    // The last page is done: nothing is queued or running any more.
    void idle();

private:
    struct Job {
        qint64 id = 0;
        QUrl address;
        QString host; // the key of the per-host limits
        bool findNext = false;
        qint64 order = 0;
        int passedOver = 0; // times a later page went first while this one could start
    };
    struct Host {
        std::deque<Job> queue;
        int running = 0;
        qint64 lastStartMs = -1;
    };
    struct Slot;

    void schedule();
    void start(Slot &slot, Job job);
    void handleLoadEnd(Slot &slot);
    // Reads the page's search results and calls done with them, unless the page's work ended
    // meanwhile.
    void readResults(
        Slot &slot, bool detect, std::function<void(Slot &, SearchResultsReader::Outcome)> done);
    void readNext(Slot &slot);
    void handleRendererStopped(Slot &slot);
    void handleTimeout(Slot &slot);
    // Ends the page's work with what its outcome holds; ok, or failed with the error.
    void succeed(Slot &slot);
    void fail(Slot &slot, PageOutcome::Failure failure, const QString &error, bool discardPage);
    void finish(Slot &slot, bool discardPage);
    void discardPage(Slot &slot);
    WebBrowser *makePage(Slot &slot);
    // A free page whose last load was of the host, if any.
    [[nodiscard]] Slot *freeSlotOf(const QString &host) const;
    [[nodiscard]] QString timedOut() const;

    PagePoolOptions m_options;
    const ResultProfiles *m_profiles = nullptr;
    std::vector<std::unique_ptr<Slot>> m_slots;
    QHash<QString, Host> m_hosts;
    // The first queued page of each host, by the order of adding: the next page to start is the
    // first whose host the limits allow.
    std::map<qint64, QString> m_heads;
    qint64 m_nextOrder = 0;
    int m_queued = 0;
    int m_running = 0;
    // A page was added since the last idle(): idle() is owed once the pool runs dry.
    bool m_idleOwed = false;
    QElapsedTimer m_clock;
    // Wakes the pool when a host's delay has passed.
    QTimer m_wake;
};
