#include "MainListHarvest.h"

#include "WebBrowser.h"

#include <QProgressDialog>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString MainListHarvest::Title = u"Harvest Main List"_s;

MainListHarvest::MainListHarvest(HarvestOption option, const LinkRewrites &rewrites,
    const PagePoolOptions &poolOptions, QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , m_option(option)
    , m_rewrites(rewrites)
    , m_poolOptions(poolOptions)
    , m_dialogParent(dialogParent)
{
    m_poolOptions.read = PagePoolOptions::Read::Html;
}

MainListHarvest::~MainListHarvest()
{
    if (m_pool)
        m_pool->cancel();
    delete m_dialog;
}

QUrl MainListHarvest::addressOf(const QString &entry, QString *reason)
{
    const QUrl address = WebBrowser::addressFromUserInput(entry);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid()) {
        *reason = u"not an address"_s;
        return {};
    }
    if (scheme == u"file"_s)
        return address;
    // A page needs a server to come from.
    if ((scheme == u"http"_s || scheme == u"https"_s) && !address.host().isEmpty())
        return address;
    *reason = u"not a web page or a file"_s;
    return {};
}

void MainListHarvest::start(const QStringList &entries)
{
    m_entries = entries;
    m_pending.assign(entries.size(), std::nullopt);
    m_running = true;

    m_dialog = new QProgressDialog(m_dialogParent);
    m_dialog->setObjectName(u"dlgHarvestProgress"_s);
    m_dialog->setWindowTitle(Title);
    m_dialog->setAccessibleName(Title);
    m_dialog->setLabelText(progressText(0, total(), QString()));
    m_dialog->setCancelButtonText(u"Cancel"_s);
    m_dialog->setRange(0, std::max(1, total()));
    m_dialog->setValue(0);
    // The dialog shows at once and stays until the harvest ends: the harvest closes it.
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setWindowModality(Qt::NonModal);
    connect(m_dialog, &QProgressDialog::canceled, this, &MainListHarvest::cancel);
    m_dialog->show();

    m_pool = std::make_unique<PagePool>(m_poolOptions, nullptr);
    connect(m_pool.get(), &PagePool::pageDone, this, &MainListHarvest::handlePageDone);
    connect(m_pool.get(), &PagePool::idle, this, &MainListHarvest::handleIdle);
    bool anyQueued = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QString reason;
        const QUrl address = addressOf(entries.at(i), &reason);
        if (!address.isValid()) {
            m_failures.append({ i, reason });
            m_pending[i] = QList<HarvestedLink>();
            ++m_done;
            continue;
        }
        m_pool->add(i, address);
        anyQueued = true;
    }
    updateProgress(QString());
    if (!anyQueued) {
        // Nothing to load: the end comes from the event loop, as it would after a load.
        QMetaObject::invokeMethod(this, &MainListHarvest::handleIdle, Qt::QueuedConnection);
    }
}

void MainListHarvest::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_pool->cancel();
    end();
}

void MainListHarvest::handlePageDone(const PageOutcome &outcome)
{
    const qsizetype index = outcome.id;
    if (!m_running || index < 0 || index >= m_entries.size())
        return;
    ++m_done;
    QList<HarvestedLink> pageLinks;
    if (!outcome.ok) {
        m_failures.append({ index, outcome.error });
    } else {
        const HarvestProfile &profile = ProfileFor(m_option);
        const BatchPageHarvest harvest
            = HarvestPageText(profile, outcome.html, m_rewrites, outcome.baseUrl);
        if (harvest.notAPage) {
            m_failures.append({ index, NotAPageReason(profile.warningName) });
        } else {
            pageLinks.reserve(harvest.links.size());
            for (const QString &link : harvest.links)
                pageLinks.append({ link, QString(), outcome.address });
        }
    }
    m_pending[index] = std::move(pageLinks);
    // The links of the pages done in the list's order join the harvest.
    while (m_nextInOrder < m_pending.size() && m_pending[m_nextInOrder]) {
        for (HarvestedLink &link : *m_pending[m_nextInOrder]) {
            if (m_rewrites.skipDuplicates && !m_seen.firstTime(link.url)) {
                ++m_duplicatesSkipped;
                continue;
            }
            m_links.append(std::move(link));
        }
        // A page taken in keeps an empty list as its mark.
        m_pending[m_nextInOrder]->clear();
        ++m_nextInOrder;
    }
    updateProgress(outcome.address.toDisplayString());
}

void MainListHarvest::handleIdle()
{
    if (m_running && m_pool->isIdle())
        end();
}

void MainListHarvest::end()
{
    if (!m_running)
        return;
    m_running = false;
    // Cancelled: the pages done after a gap in the list's order still count.
    for (; m_nextInOrder < m_pending.size(); ++m_nextInOrder) {
        if (!m_pending[m_nextInOrder])
            continue;
        for (HarvestedLink &link : *m_pending[m_nextInOrder]) {
            if (m_rewrites.skipDuplicates && !m_seen.firstTime(link.url)) {
                ++m_duplicatesSkipped;
                continue;
            }
            m_links.append(std::move(link));
        }
    }
    m_pending.clear();
    if (m_dialog) {
        m_dialog->disconnect(this);
        m_dialog->hide();
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    Q_EMIT finished();
}

void MainListHarvest::updateProgress(const QString &address)
{
    if (!m_dialog)
        return;
    m_dialog->setValue(std::min(m_done, m_dialog->maximum()));
    m_dialog->setLabelText(progressText(m_done, total(), address));
}

QList<MainListHarvest::Failure> MainListHarvest::failures() const
{
    QList<std::pair<qsizetype, QString>> sorted = m_failures;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Failure> list;
    list.reserve(sorted.size());
    for (const auto &[index, reason] : sorted)
        list.append({ m_entries.value(index), reason });
    return list;
}

QString MainListHarvest::failureMessage(const QList<Failure> &failures)
{
    const qsizetype count = failures.size();
    QString text = count == 1 ? u"1 page could not be harvested:"_s
                              : u"%1 pages could not be harvested:"_s.arg(count);
    const qsizetype shown = std::min<qsizetype>(count, FailuresShown);
    for (qsizetype i = 0; i < shown; ++i)
        text += u"\n%1: %2"_s.arg(failures.at(i).address, failures.at(i).reason);
    if (count > shown)
        text += u"\nand %1 more"_s.arg(count - shown);
    return text;
}

QString MainListHarvest::progressText(int done, int total, const QString &address)
{
    QString text = u"%1 of %2 pages done"_s.arg(done).arg(total);
    if (!address.isEmpty())
        text += u"\n"_s + address;
    return text;
}
