#pragma once

#include "BatchHarvest.h"
#include "HarvestDispatch.h"
#include "PagePool.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QProgressDialog;
class QWidget;

// Harvest Main List: every address of the main list loaded in hidden pages of a PagePool (not in
// the page the window shows), a few at once, and each page harvested with the option chosen in
// the "Browse Search Engine" frame as View Links harvests the shown page. A progress dialog says
// how far it has come and offers Cancel, which stops at once and keeps what was harvested. The
// window's events run all along: nothing waits in a nested loop.
class MainListHarvest : public QObject
{
    Q_OBJECT

public:
    struct Failure {
        QString address; // as the main list holds it
        QString reason;
        bool operator==(const Failure &) const = default;
    };
    // The closing message names at most this many failures.
    static constexpr int FailuresShown = 20;
    static const QString Title;

    // The dialog's parent is the main window; the harvest goes with its parent.
    MainListHarvest(HarvestOption option, const LinkRewrites &rewrites,
        const PagePoolOptions &poolOptions, QWidget *dialogParent, QObject *parent = nullptr);
    ~MainListHarvest() override;

    // Starts the harvest of the entries, in their order, and shows the progress dialog; returns
    // at once. finished() follows, also for an empty list.
    void start(const QStringList &entries);
    // Stops the loads under way and drops the rest; finished() follows at once.
    void cancel();
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool wasCancelled() const { return m_cancelled; }

    [[nodiscard]] int total() const { return int(m_entries.size()); }
    [[nodiscard]] int done() const { return m_done; }
    // The links, in the order of the main list and of each page; each address once when the
    // rewrites skip duplicates. Each names the page it came from.
    [[nodiscard]] const QList<HarvestedLink> &links() const { return m_links; }
    // How many links Skip Duplicates left out.
    [[nodiscard]] qsizetype duplicatesSkipped() const { return m_duplicatesSkipped; }
    // The pages that gave nothing, in the order of the main list.
    [[nodiscard]] QList<Failure> failures() const;
    [[nodiscard]] QProgressDialog *progressDialog() const { return m_dialog; }

    // The message that lists the failures: each address with its reason, at most FailuresShown
    // of them, then "and N more".
    static QString failureMessage(const QList<Failure> &failures);
    // The dialog's text: how many pages are done of how many, and the address of the last.
    static QString progressText(int done, int total, const QString &address);
    // The address to load for a main list entry, as the address box makes it of typed text; an
    // invalid one, with *reason saying why, when the entry names no web page or file.
    static QUrl addressOf(const QString &entry, QString *reason);

Q_SIGNALS:
    // The harvest has ended, by itself or by Cancel: links() and failures() hold what it gave.
    void finished();

private:
    void handlePageDone(const PageOutcome &outcome);
    void handleIdle();
    void end();
    void updateProgress(const QString &address);

    HarvestOption m_option;
    LinkRewrites m_rewrites;
    PagePoolOptions m_poolOptions;
    QPointer<QWidget> m_dialogParent;
    std::unique_ptr<PagePool> m_pool;
    QStringList m_entries;
    // What each page gave, by its place in the main list, so that the links keep the list's
    // order whatever order the pages end in. The links are taken in order as soon as the pages
    // before them are done.
    QList<std::optional<QList<HarvestedLink>>> m_pending;
    qsizetype m_nextInOrder = 0;
    QList<std::pair<qsizetype, QString>> m_failures;
    QList<HarvestedLink> m_links;
    BatchDuplicates m_seen;
    qsizetype m_duplicatesSkipped = 0;
    int m_done = 0;
    bool m_running = false;
    bool m_cancelled = false;
    QProgressDialog *m_dialog = nullptr;
};
