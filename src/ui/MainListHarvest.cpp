/*
 * Harvests every non-blank entry of the main list through a PagePool and gathers the links in the
 * list's order. start() sizes m_pending, which has one slot per entry, then shows the progress
 * dialog and queues each valid address under its index. Entries that are no address become
 * failures at once. Each pageDone fills its slot through linksOf(), and takeInOrder() moves
 * finished slots into m_links up to the first unfinished one. Duplicates are skipped across all
 * pages with m_seen. The pool's idle signal, or cancel(), leads to end(), which takes what
 * remains, closes the dialog and emits finished(); takeResult() then turns the state into the View
 * Links window's links, status and failure message.
 */
#include "MainListHarvest.h"

#include "HarvestProfiles.h"
#include "ResultProfiles.h"
#include "Twips.h"
#include "WebBrowser.h"

#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

// Serves as both the progress dialog's window title and its accessible name.
const QString MainListHarvest::Title = u"Harvest Main List"_s;

namespace
{

// The progress dialog grows with its text: a long address is shown with its middle left out.
constexpr qsizetype LongestShownAddress = 90;

// Picks the word form for a count: 1 gives "1 page", 3 gives "3 pages".
QString pages(qsizetype n)
{
    return n == 1 ? u"1 page"_s : u"%1 pages"_s.arg(n);
}

// Keeps an address within 90 characters. A 200-character address becomes its first 45 characters,
// an ellipsis and its last 44, which is 90 in all.
QString shortened(const QString &address)
{
    if (address.size() <= LongestShownAddress)
        return address;
    qsizetype head = LongestShownAddress / 2;
    qsizetype tail = LongestShownAddress - head - 1;
    // Never half of a character outside the Basic Multilingual Plane.
    if (address.at(head - 1).isHighSurrogate())
        --head;
    // The tail starts at size() - tail. If that character is the low half of a pair, the tail
    // drops it, so the pair is never split.
    if (address.at(address.size() - tail).isLowSurrogate())
        --tail;
    return address.first(head) + QChar(0x2026) + address.last(tail);
}

} // namespace

// Only jobs and read are set here; every other limit keeps PagePoolOptions' defaults.
PagePoolOptions MainListHarvest::poolOptionsFor(HarvestOption option)
{
    PagePoolOptions options;
    options.jobs = PagesAtOnce;
    options.read = option == HarvestOption::SearchResults ? PagePoolOptions::Read::Results
                                                          : PagePoolOptions::Read::Html;
    return options;
}

MainListHarvest::MainListHarvest(HarvestOption option, const LinkRewrites &rewrites,
    std::unique_ptr<ResultProfiles> profiles, const PagePoolOptions &poolOptions,
    QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , m_option(option)
    , m_rewrites(rewrites)
    , m_profiles(std::move(profiles))
    , m_poolOptions(poolOptions)
    , m_dialogParent(dialogParent)
{
    // The option decides what is read of each page; results need profiles to be read with.
    const bool results = option == HarvestOption::SearchResults;
    // The option overrides whatever read mode the caller's poolOptions carried, so the pool always
    // reads what linksOf() expects for this option.
    m_poolOptions.read = results ? PagePoolOptions::Read::Results : PagePoolOptions::Read::Html;
    // Results mode passes m_profiles.get() to the pool, so an empty set is made here rather than
    // handing the pool a null pointer.
    if (results && !m_profiles)
        m_profiles = std::make_unique<ResultProfiles>();
}

MainListHarvest::~MainListHarvest()
{
    // The pool goes before the profiles it reads with.
    m_pool.reset();
    // m_dialog becomes null once the dialog is gone, for example after end()'s deleteLater(), and
    // deleting null does nothing.
    delete m_dialog.data();
}

QUrl MainListHarvest::addressOf(const QString &entry, QString *reason)
{
    const QUrl address = WebBrowser::addressFromUserInput(entry);
    if (!address.isValid()) {
        *reason = u"not an address"_s;
        return {};
    }
    // Lower-casing makes the scheme test case-blind. A file address needs no host, while http and
    // https need one; any other scheme fails with the second reason.
    const QString scheme = address.scheme().toLower();
    if (scheme == u"file"_s)
        return address;
    // A web page needs a server to come from.
    if ((scheme == u"http"_s || scheme == u"https"_s) && !address.host().isEmpty())
        return address;
    *reason = u"not a web page or a file"_s;
    return {};
}

void MainListHarvest::createDialog()
{
    auto *dialog = new QProgressDialog(m_dialogParent);
    m_dialog = dialog;
    dialog->setObjectName(u"dlgHarvestProgress"_s);
    dialog->setWindowTitle(Title);
    dialog->setAccessibleName(Title);
    dialog->setProperty(HelpTopicProperty, HelpTopic);
    // The main window stays in use while the pages load: browsing, the lists, the menus.
    dialog->setWindowModality(Qt::NonModal);

    m_label = new QLabel(dialog);
    m_label->setObjectName(u"lblHarvestProgress"_s);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAccessibleDescription(
        u"How many pages of the main list are harvested, and the last one done"_s);
    dialog->setLabel(m_label);
    auto *bar = new QProgressBar(dialog);
    bar->setObjectName(u"barHarvestProgress"_s);
    bar->setAccessibleName(u"Pages harvested"_s);
    dialog->setBar(bar);
    // The dialog's own button: one put in its place would leave the dialog two Escape keys, which
    // then cancel nothing.
    if (auto *cancel = dialog->findChild<QPushButton *>()) {
        cancel->setObjectName(u"btnCancelHarvest"_s);
        cancel->setText(u"Cancel"_s);
        cancel->setAccessibleName(u"Cancel"_s);
        cancel->setAccessibleDescription(
            u"Stops the harvest and keeps the links harvested so far"_s);
    }

    // Shown at once, and kept until the harvest ends: the harvest closes it.
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // With no entries the range would be 0..0, which a progress bar shows as busy; a maximum of 1
    // keeps it a plain bar at 0.
    dialog->setRange(0, std::max(1, total()));
    dialog->setValue(0);
    dialog->setLabelText(progressText(0, total(), QString()));
    // Cancel, Escape and the window's close box; Escape rejects the dialog when its window is not
    // the active one.
    connect(dialog, &QProgressDialog::canceled, this, &MainListHarvest::cancel);
    connect(dialog, &QDialog::rejected, this, &MainListHarvest::cancel);
    dialog->show();
}

void MainListHarvest::start(const QStringList &entries)
{
    // A harvest runs once: after end() the pool is kept, so a second start() on the same object
    // trips this assertion.
    Q_ASSERT(!m_running && !m_pool);
    m_entries.reserve(entries.size());
    for (const QString &entry : entries) {
        if (!entry.trimmed().isEmpty())
            m_entries.append(entry);
    }
    // An empty optional marks a page not yet done; it is the gap that takeInOrder() stops at.
    m_pending = QList<std::optional<QList<HarvestedLink>>>(m_entries.size());
    m_running = true;
    createDialog();

    m_pool = std::make_unique<PagePool>(m_poolOptions, m_profiles.get());
    connect(m_pool.get(), &PagePool::pageDone, this, &MainListHarvest::handlePageDone);
    connect(m_pool.get(), &PagePool::idle, this, &MainListHarvest::handleIdle);
    bool anyAdded = false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        QString reason;
        const QUrl address = addressOf(m_entries.at(i), &reason);
        if (!address.isValid()) {
            m_failures.append({ i, reason });
            // An unusable entry counts as done with no links, so takeInOrder() can pass over it
            // and the progress counts it.
            m_pending[i] = QList<HarvestedLink>();
            ++m_done;
            continue;
        }
        m_pool->add(i, address);
        anyAdded = true;
    }
    // Takes in the leading unusable entries at once, before any page loads.
    takeInOrder(false);
    updateProgress(QString());
    // Nothing to load: the end comes from the event loop, as it would after the last load.
    if (!anyAdded)
        QMetaObject::invokeMethod(this, &MainListHarvest::handleIdle, Qt::QueuedConnection);
}

void MainListHarvest::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    // The pool is stopped before end(), so finished() is emitted within this call rather than from
    // the event loop.
    m_pool->cancel();
    end();
}

std::optional<QList<HarvestedLink>> MainListHarvest::linksOf(
    const PageOutcome &outcome, qsizetype index)
{
    // A failed load records its reason and returns nullopt. The caller stores an empty list
    // instead, so the page still counts as done.
    if (!outcome.ok) {
        m_failures.append({ index, outcome.error });
        return std::nullopt;
    }
    QList<HarvestedLink> links;
    if (m_poolOptions.read == PagePoolOptions::Read::Results) {
        if (outcome.results.results.isEmpty()) {
            m_failures.append({ index, u"no search results found"_s });
            return std::nullopt;
        }
        links.reserve(outcome.results.results.size());
        for (const SearchResult &result : outcome.results.results)
            links.append({ result.url, result.title, outcome.address });
        return links;
    }
    // Other options harvest the page's HTML with the option's profile. The links carry no title,
    // only the page they came from.
    const HarvestProfile &profile = ProfileFor(m_option);
    const BatchPageHarvest harvest
        = HarvestPageText(profile, outcome.html, m_rewrites, outcome.baseUrl);
    if (harvest.notAPage) {
        m_failures.append({ index, NotAPageReason(profile.warningName) });
        return std::nullopt;
    }
    links.reserve(harvest.links.size());
    for (const QString &link : harvest.links)
        links.append({ link, QString(), outcome.address });
    return links;
}

void MainListHarvest::handlePageDone(const PageOutcome &outcome)
{
    const qsizetype index = outcome.id;
    // Outcomes that come after end() are ignored, because m_pending is then empty. Outcomes for an
    // unknown id, or a second report for a page already filled, are ignored too.
    if (!m_running || index < 0 || index >= m_pending.size() || m_pending[index])
        return;
    ++m_done;
    m_pending[index] = linksOf(outcome, index).value_or(QList<HarvestedLink>());
    takeInOrder(false);
    updateProgress(m_entries.at(index));
}

void MainListHarvest::takeInOrder(bool pastGaps)
{
    // With slots [done, not done, done], a call with pastGaps false takes slot 0 and stops with
    // m_nextInOrder at 1. end() calls with true, which skips slot 1 and takes slot 2.
    for (; m_nextInOrder < m_pending.size(); ++m_nextInOrder) {
        std::optional<QList<HarvestedLink>> &page = m_pending[m_nextInOrder];
        if (!page) {
            if (pastGaps)
                continue;
            return;
        }
        for (HarvestedLink &link : *page) {
            // m_seen spans the whole harvest, so a link already given by an earlier page is
            // counted as skipped and not added.
            if (m_rewrites.skipDuplicates && !m_seen.firstTime(link.url)) {
                ++m_duplicatesSkipped;
                continue;
            }
            m_links.append(std::move(link));
        }
        // An empty list still marks the page as done.
        page->clear();
    }
}

void MainListHarvest::handleIdle()
{
    // The idle signal may be stale, or may come through the queued call after cancel(). Ending
    // only while running, and only with the pool really idle, avoids a second or early end.
    if (m_running && m_pool->isIdle())
        end();
}

void MainListHarvest::end()
{
    if (!m_running)
        return;
    m_running = false;
    // After Cancel the pages done beyond one that was not still count.
    takeInOrder(true);
    m_pending.clear();
    if (m_dialog) {
        // Dropping the dialog's connections first means its canceled or rejected signals, while it
        // closes, can no longer reach cancel().
        m_dialog->disconnect(this);
        m_dialog->hide();
        m_dialog->deleteLater();
        m_dialog = nullptr;
        m_label = nullptr;
    }
    Q_EMIT finished();
}

void MainListHarvest::updateProgress(const QString &address)
{
    if (!m_dialog)
        return;
    // Clamping keeps the value within the dialog's range; that range's maximum is at least 1 even
    // for an empty list.
    m_dialog->setValue(std::min(m_done, m_dialog->maximum()));
    m_dialog->setLabelText(progressText(m_done, total(), address));
}

QList<MainListHarvest::Failure> MainListHarvest::failures() const
{
    // Failures are recorded in the order they happen: unusable entries first, then pages as they
    // end. Sorting by entry index puts them in the main list's order.
    QList<std::pair<qsizetype, QString>> sorted = m_failures;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Failure> list;
    list.reserve(sorted.size());
    for (const auto &[index, reason] : sorted)
        list.append({ m_entries.value(index), reason });
    return list;
}

MainListHarvestResult MainListHarvest::takeResult()
{
    MainListHarvestResult result;
    // The links are moved out, so a second call returns no links but the same status and failures.
    result.links = std::exchange(m_links, {});
    result.duplicatesSkipped = m_duplicatesSkipped;
    const QList<Failure> failed = failures();
    result.status = statusText(m_done, total(), failed.size(), m_cancelled);
    result.failureMessage = failureMessage(failed);
    return result;
}

QString MainListHarvest::failureMessage(const QList<Failure> &failures)
{
    const qsizetype count = failures.size();
    if (count == 0)
        return {};
    QString text = pages(count) + u" could not be harvested:"_s;
    // With 23 failures the message names 20 of them, one per line, and ends with "and 3 more".
    const qsizetype shown = std::min<qsizetype>(count, FailuresShown);
    for (qsizetype i = 0; i < shown; ++i)
        text += u"\n%1: %2"_s.arg(failures.at(i).address, failures.at(i).reason);
    if (count > shown)
        text += u"\nand %1 more"_s.arg(count - shown);
    return text;
}

QString MainListHarvest::progressText(int done, int total, const QString &address)
{
    // A done count of 3 out of 10 reads "3 of 10 pages done", and 0 out of 1 reads "0 of 1 page
    // done".
    QString text = u"%1 of %2 done"_s.arg(done).arg(pages(total));
    if (!address.isEmpty())
        text += u"\n"_s + shortened(address);
    return text;
}

QString MainListHarvest::statusText(int done, int total, qsizetype failed, bool cancelled)
{
    // Gives "Main list: cancelled after 3 of 10 pages" or "Main list: 10 pages", followed by ", 2
    // could not be harvested" when there are failures.
    QString text = cancelled ? u"Main list: cancelled after %1 of %2"_s.arg(done).arg(pages(total))
                             : u"Main list: %1"_s.arg(pages(total));
    if (failed > 0)
        text += u", %1 could not be harvested"_s.arg(failed);
    return text;
}
