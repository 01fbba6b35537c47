#include "PagePool.h"

#include "ResultProfiles.h"
#include "SearchResultsReader.h"
#include "WebBrowser.h"

#include <QPointer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{

// The pages are laid out as on a desktop, as the main window shows them: the recognition of
// search results goes by where things stand.
constexpr QSize DesktopPageSize(1280, 900);

// The browser gives each site a renderer process of its own, and a page that loads another site
// than its last one changes process: about as much work as the page itself. So a free page takes
// a page of the host it last loaded when one is ready among the next few in the queue. Looking
// no further, and passing a page over only a few times, keeps the pages in about the order they
// were added.
constexpr int AffinityLookahead = 8;

// Past a day a timeout would overflow the timers.
constexpr int LongestTimeoutSeconds = 86400;

} // namespace

struct PagePool::Slot {
    WebBrowser *page = nullptr; // owned
    int loads = 0; // loads started in this page
    bool busy = false;
    QString host; // of the page's last load: its renderer holds that host's site
    // Changes when a page's work ends, so that a late answer for it is dropped.
    quint64 token = 0;
    Job job;
    // What the page's work has come to so far; its stage says where it stands.
    PageOutcome outcome;
    QTimer deadline;
};

PagePool::PagePool(const PagePoolOptions &options, const ResultProfiles *profiles, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_profiles(profiles)
{
    m_options.jobs = std::max(1, m_options.jobs);
    m_options.perHost = std::max(1, m_options.perHost);
    m_options.delayMs = std::max(0, m_options.delayMs);
    m_options.timeoutSeconds = std::clamp(m_options.timeoutSeconds, 1, LongestTimeoutSeconds);
    m_options.recycleAfter = std::max(1, m_options.recycleAfter);
    m_clock.start();
    m_wake.setSingleShot(true);
    // A host's delay is a promise to its server: never early.
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &PagePool::schedule);
    for (int i = 0; i < m_options.jobs; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->deadline.setSingleShot(true);
        Slot *s = slot.get();
        connect(&slot->deadline, &QTimer::timeout, this, [this, s] { handleTimeout(*s); });
        m_slots.push_back(std::move(slot));
    }
}

PagePool::~PagePool()
{
    for (const std::unique_ptr<Slot> &slot : m_slots) {
        ++slot->token;
        slot->deadline.stop();
        if (slot->page) {
            slot->page->disconnect(this);
            slot->page->stop();
            delete slot->page;
            slot->page = nullptr;
        }
    }
}

void PagePool::add(qint64 id, const QUrl &address)
{
    add(id, address, m_options.findNext);
}

void PagePool::add(qint64 id, const QUrl &address, bool findNext)
{
    Job job;
    job.id = id;
    job.address = address;
    job.findNext = findNext;
    job.order = m_nextOrder++;
    // A local file has no server to spare: each is a host of its own.
    const QString host = address.host().toLower();
    job.host = host.isEmpty() ? u"#%1"_s.arg(job.order) : host;
    Host &entry = m_hosts[job.host];
    if (entry.queue.empty())
        m_heads.emplace(job.order, job.host);
    entry.queue.push_back(std::move(job));
    ++m_queued;
    m_idleOwed = true;
    schedule();
}

qint64 PagePool::rendererProcessId(qint64 id) const
{
    for (const std::unique_ptr<Slot> &slot : m_slots) {
        if (slot->busy && slot->job.id == id && slot->page)
            return slot->page->rendererProcessId();
    }
    return 0;
}

void PagePool::cancel()
{
    m_wake.stop();
    for (const std::unique_ptr<Slot> &slot : m_slots) {
        if (!slot->busy)
            continue;
        slot->busy = false;
        ++slot->token;
        slot->deadline.stop();
        // A page stopped halfway may still end its load later: a new page takes its place.
        discardPage(*slot);
    }
    m_hosts.clear();
    m_heads.clear();
    m_queued = 0;
    m_running = 0;
    m_idleOwed = false;
}

void PagePool::schedule()
{
    while (m_running < m_options.jobs && !m_heads.empty()) {
        const qint64 now = m_clock.elapsed();
        qint64 wait = std::numeric_limits<qint64>::max();
        auto chosen = m_heads.end();
        int looked = 0;
        // Hosts at their limit are passed over, and a few ready ones after the first (see
        // AffinityLookahead), so this walks a few entries at most.
        for (auto it = m_heads.begin(); it != m_heads.end(); ++it) {
            const Host &host = m_hosts[it->second];
            if (host.running >= m_options.perHost)
                continue;
            if (m_options.delayMs > 0 && host.lastStartMs >= 0) {
                const qint64 ready = host.lastStartMs + m_options.delayMs;
                if (ready > now) {
                    wait = std::min(wait, ready - now);
                    continue;
                }
            }
            if (chosen == m_heads.end()) {
                chosen = it;
                // A page passed over a few times goes next, wherever it loads.
                if (host.queue.front().passedOver >= AffinityLookahead)
                    break;
            }
            // A free page whose renderer holds this host's site loads it without a new process.
            if (freeSlotOf(it->second)) {
                if (chosen != it)
                    ++m_hosts[chosen->second].queue.front().passedOver;
                chosen = it;
                break;
            }
            if (++looked >= AffinityLookahead)
                break;
        }
        if (chosen == m_heads.end()) {
            if (wait != std::numeric_limits<qint64>::max()
                && (!m_wake.isActive() || m_wake.remainingTime() > wait))
                m_wake.start(int(wait));
            return;
        }
        const QString key = chosen->second;
        m_heads.erase(chosen);
        Host &host = m_hosts[key];
        Job job = std::move(host.queue.front());
        host.queue.pop_front();
        if (!host.queue.empty())
            m_heads.emplace(host.queue.front().order, key);
        ++host.running;
        host.lastStartMs = now;
        --m_queued;
        ++m_running;
        Slot *free = freeSlotOf(key);
        if (!free) {
            // A fresh page, else any free one.
            for (const std::unique_ptr<Slot> &slot : m_slots) {
                if (!slot->busy && (!free || !slot->page))
                    free = slot.get();
            }
        }
        Q_ASSERT(free);
        start(*free, std::move(job));
    }
}

PagePool::Slot *PagePool::freeSlotOf(const QString &host) const
{
    for (const std::unique_ptr<Slot> &slot : m_slots) {
        if (!slot->busy && slot->page && slot->host == host)
            return slot.get();
    }
    return nullptr;
}

WebBrowser *PagePool::makePage(Slot &slot)
{
    auto *page = new WebBrowser(nullptr, WebBrowser::Mode::Unattended);
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(DesktopPageSize);
    // The links are in the markup; only the search results go by where things stand.
    page->setLayoutWanted(m_options.read == PagePoolOptions::Read::Results);
    Slot *s = &slot;
    connect(page, &WebBrowser::downloadComplete, this, [this, s] { handleLoadEnd(*s); });
    connect(page, &WebBrowser::rendererStopped, this, [this, s] { handleRendererStopped(*s); });
    slot.page = page;
    slot.loads = 0;
    slot.host.clear();
    return page;
}

void PagePool::discardPage(Slot &slot)
{
    if (!slot.page)
        return;
    slot.page->disconnect(this);
    slot.page->stop();
    // Not at once: the page may be the one whose signal is being answered.
    slot.page->deleteLater();
    slot.page = nullptr;
}

void PagePool::start(Slot &slot, Job job)
{
    // A page that has loaded its share, or that is loading on its own (a script that moved it
    // after it was read), makes way for a fresh one.
    if (slot.page && (slot.loads >= m_options.recycleAfter || slot.page->isLoading()))
        discardPage(slot);
    WebBrowser *page = slot.page ? slot.page : makePage(slot);
    slot.job = std::move(job);
    slot.host = slot.job.host;
    slot.busy = true;
    slot.outcome = PageOutcome();
    slot.outcome.id = slot.job.id;
    slot.outcome.address = slot.job.address;
    ++slot.loads;
    slot.deadline.start(m_options.timeoutSeconds * 1000);
    if (!page->navigate(slot.job.address)) {
        // Not from inside add(): the caller hears of the page after add() has returned.
        const quint64 token = slot.token;
        Slot *s = &slot;
        QMetaObject::invokeMethod(
            this,
            [this, s, token] {
                if (s->busy && s->token == token)
                    fail(*s, PageOutcome::Failure::NotAnAddress, u"not an address"_s, false);
            },
            Qt::QueuedConnection);
    }
}

void PagePool::handleLoadEnd(Slot &slot)
{
    if (!slot.busy || slot.outcome.stage != PageOutcome::Stage::Load)
        return;
    const WebBrowser::LoadOutcome load = slot.page->lastLoad();
    PageOutcome &outcome = slot.outcome;
    outcome.loaded = load.succeeded;
    outcome.httpStatus = load.httpStatus;
    outcome.location = slot.page->location();
    if (load.end != WebBrowser::LoadOutcome::End::Complete) {
        fail(slot, PageOutcome::Failure::LoadFailed,
            load.reason.isEmpty() ? u"the load was stopped"_s : load.reason, true);
        return;
    }
    // A server's error page is no page of links.
    if (load.httpStatus >= 400) {
        fail(slot, PageOutcome::Failure::LoadFailed, u"HTTP %1"_s.arg(load.httpStatus), false);
        return;
    }
    const quint64 token = slot.token;
    Slot *s = &slot;
    if (m_options.read == PagePoolOptions::Read::Html) {
        outcome.stage = PageOutcome::Stage::Text;
        slot.page->readPageHtmlAsync([this, s, token](const WebBrowser::PageText &text) {
            if (!s->busy || s->token != token)
                return;
            if (text.result != WebBrowser::ReadResult::Read) {
                fail(*s, PageOutcome::Failure::Unread, u"the browser gave no text for the page"_s,
                    false);
                return;
            }
            s->outcome.html = text.html;
            s->outcome.baseUrl = text.baseUrl;
            if (s->job.findNext && m_profiles)
                readNext(*s);
            else
                succeed(*s);
        });
        return;
    }
    outcome.stage = PageOutcome::Stage::Results;
    if (!m_profiles) {
        outcome.readError = u"no search result profiles"_s;
        fail(slot, PageOutcome::Failure::Unread, outcome.readError, false);
        return;
    }
    readResults(slot, m_options.detect, [this](Slot &done, SearchResultsReader::Outcome read) {
        if (!read.ok) {
            done.outcome.readError = read.error;
            fail(done, PageOutcome::Failure::Unread, read.error, false);
            return;
        }
        done.outcome.results = std::move(read.page);
        succeed(done);
    });
}

void PagePool::readResults(
    Slot &slot, bool detect, std::function<void(Slot &, SearchResultsReader::Outcome)> done)
{
    const quint64 token = slot.token;
    Slot *s = &slot;
    // The address of the document whose results are read (after any redirection): the
    // candidates and the redirect forms that name no host go by it.
    const QUrl location = slot.page->location();
    const SearchResultsReader reader(*m_profiles);
    slot.page->readSearchResultsAsync(reader.candidates(location), detect,
        [this, s, token, location, done = std::move(done)](const WebBrowser::ScriptAnswer &answer) {
            if (!s->busy || s->token != token)
                return;
            const SearchResultsReader reader(*m_profiles);
            done(*s, reader.finish(answer, location, m_options.timeoutSeconds * 1000));
        });
}

void PagePool::readNext(Slot &slot)
{
    // The results script finds the next page along with the results; the profiles alone are
    // tried, as only that link is wanted. A page whose link cannot be read is the last: its text
    // stands.
    slot.outcome.stage = PageOutcome::Stage::NextLink;
    readResults(slot, false, [this](Slot &done, SearchResultsReader::Outcome read) {
        if (read.ok) {
            done.outcome.next = read.page.next;
        } else {
            done.outcome.failure = PageOutcome::Failure::Unread;
            done.outcome.readError = read.error;
        }
        succeed(done);
    });
}

void PagePool::handleRendererStopped(Slot &slot)
{
    if (!slot.busy)
        return;
    fail(slot, PageOutcome::Failure::RendererStopped, u"the page renderer stopped"_s, true);
}

void PagePool::handleTimeout(Slot &slot)
{
    if (!slot.busy)
        return;
    // A page that kept the browser busy may keep its renderer busy: it goes.
    fail(slot, PageOutcome::Failure::TimedOut, timedOut(), true);
}

QString PagePool::timedOut() const
{
    return u"timed out after %1 s"_s.arg(m_options.timeoutSeconds);
}

void PagePool::succeed(Slot &slot)
{
    slot.outcome.ok = true;
    if (slot.outcome.failure == PageOutcome::Failure::None)
        slot.outcome.stage = PageOutcome::Stage::Done;
    finish(slot, false);
}

void PagePool::fail(
    Slot &slot, PageOutcome::Failure failure, const QString &error, bool discardPage)
{
    slot.outcome.ok = false;
    slot.outcome.failure = failure;
    slot.outcome.error = error;
    finish(slot, discardPage);
}

void PagePool::finish(Slot &slot, bool discard)
{
    const PageOutcome outcome = std::move(slot.outcome);
    slot.outcome = PageOutcome();
    slot.busy = false;
    ++slot.token;
    slot.deadline.stop();
    if (discard)
        discardPage(slot);
    const auto host = m_hosts.find(slot.job.host);
    if (host != m_hosts.end()) {
        --host->running;
        // A host without pages keeps its entry only while its delay runs.
        if (host->running == 0 && host->queue.empty()
            && (m_options.delayMs == 0
                || m_clock.elapsed() - host->lastStartMs >= m_options.delayMs))
            m_hosts.erase(host);
    }
    --m_running;
    // Hosts whose delay has passed are let go now and then, so that the table does not grow with
    // the number of hosts.
    if (m_options.delayMs > 0 && m_hosts.size() > 4 * qsizetype(m_options.jobs) + 64) {
        const qint64 now = m_clock.elapsed();
        for (auto it = m_hosts.begin(); it != m_hosts.end();) {
            if (it->running == 0 && it->queue.empty() && now - it->lastStartMs >= m_options.delayMs)
                it = m_hosts.erase(it);
            else
                ++it;
        }
    }

    QPointer<PagePool> self(this);
    // The next page starts before the caller hears of this one, so that the pool keeps working
    // while the caller works on the outcome.
    schedule();
    Q_EMIT pageDone(outcome);
    if (!self)
        return;
    if (m_idleOwed && isIdle()) {
        m_idleOwed = false;
        Q_EMIT idle();
    }
}
