#pragma once

#include "BatchHarvest.h"
#include "HarvestDispatch.h"
#include "PagePool.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QLabel;
class QWidget;
class ResultProfiles;

// What Harvest Main List hands the View Links window when it ends.
struct MainListHarvestResult {
    // In the order of the main list, and of each page; each names the page it came from.
    QList<HarvestedLink> links;
    // How many links Skip Duplicates left out.
    qsizetype duplicatesSkipped = 0;
    // What the window's status label says of the harvest.
    QString status;
    // The message that names the pages that gave nothing; empty when every page gave its links.
    QString failureMessage;
};

// Harvest Main List: every address of the main list loaded in hidden pages of a PagePool (never
// in the page the window shows), four at a time, and each page harvested with the option chosen
// in the "Browse Search Engine" frame as View Links harvests the shown page, without its
// question or warning boxes: what a box would say becomes the page's failure. A progress dialog
// says how far it has come and offers Cancel, which stops at once and keeps what was harvested.
// Nothing waits in a nested event loop: the program's windows answer all along.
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
    // Pages loading at once.
    static constexpr int PagesAtOnce = 4;
    // F1 in the progress dialog opens this help topic.
    static constexpr int HelpTopic = 115;
    static const QString Title;

    // The pool's limits for the option: four pages at once, the rest as the pool has them.
    static PagePoolOptions poolOptionsFor(HarvestOption option);

    // profiles serve the Search Results option (null for the others); the harvest keeps them for
    // as long as its pages are read. The progress dialog's parent is dialogParent.
    MainListHarvest(HarvestOption option, const LinkRewrites &rewrites,
        std::unique_ptr<ResultProfiles> profiles, const PagePoolOptions &poolOptions,
        QWidget *dialogParent, QObject *parent = nullptr);
    // Stops what runs, without finished().
    ~MainListHarvest() override;

    // Starts the harvest of the entries, in their order, and shows the progress dialog; returns
    // at once. Blank entries name no page and are passed over. finished() follows from the event
    // loop, also when no entry could be loaded.
    void start(const QStringList &entries);
    // Stops the loads under way and drops the rest; finished() follows at once.
    void cancel();
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool wasCancelled() const { return m_cancelled; }

    // The addresses to harvest, and how many of them are done (harvested or failed).
    [[nodiscard]] int total() const { return int(m_entries.size()); }
    [[nodiscard]] int done() const { return m_done; }
    // The links taken so far, in the order of the main list and of each page (those of a page
    // join once the pages before it are done); each address once when the rewrites skip
    // duplicates.
    [[nodiscard]] const QList<HarvestedLink> &links() const { return m_links; }
    [[nodiscard]] qsizetype duplicatesSkipped() const { return m_duplicatesSkipped; }
    // The pages that gave nothing, in the order of the main list.
    [[nodiscard]] QList<Failure> failures() const;
    // Once finished: the links, the status and the failures, for the View Links window. Takes
    // the links out of the harvest.
    [[nodiscard]] MainListHarvestResult takeResult();
    // Null once the harvest has ended.
    [[nodiscard]] QProgressDialog *progressDialog() const { return m_dialog; }

    // The message that lists the failures: each address with its reason, at most FailuresShown
    // of them, then how many more there are. Empty for none.
    static QString failureMessage(const QList<Failure> &failures);
    // The dialog's text: how many pages are done of how many, and the address of the last.
    static QString progressText(int done, int total, const QString &address);
    // What the View Links window's status label says of a harvest of `total` pages.
    static QString statusText(int done, int total, qsizetype failed, bool cancelled);
    // The address to load for a main list entry, as the address box makes one of typed text; an
    // invalid one, with *reason saying why, when the entry names no web page or file.
    static QUrl addressOf(const QString &entry, QString *reason);

Q_SIGNALS:
    // The harvest has ended, by itself or by Cancel. Never delete the harvest from inside it:
    // its pool may be the sender (deleteLater()).
    void finished();

private:
    void createDialog();
    void handlePageDone(const PageOutcome &outcome);
    void handleIdle();
    // The links of the page at `index` of the entries, or its failure.
    std::optional<QList<HarvestedLink>> linksOf(const PageOutcome &outcome, qsizetype index);
    // Takes the links of the pages done, in the list's order, up to the first that is not.
    void takeInOrder(bool pastGaps);
    void end();
    void updateProgress(const QString &address);

    HarvestOption m_option;
    LinkRewrites m_rewrites;
    std::unique_ptr<ResultProfiles> m_profiles;
    PagePoolOptions m_poolOptions;
    QPointer<QWidget> m_dialogParent;
    std::unique_ptr<PagePool> m_pool;
    // The non-blank entries of the main list, as it held them.
    QStringList m_entries;
    // What each page gave, by its place in m_entries, so that the links keep the list's order
    // whatever order the pages end in. A page taken in is emptied; m_nextInOrder is the first
    // not taken yet.
    QList<std::optional<QList<HarvestedLink>>> m_pending;
    qsizetype m_nextInOrder = 0;
    QList<std::pair<qsizetype, QString>> m_failures;
    QList<HarvestedLink> m_links;
    BatchDuplicates m_seen;
    qsizetype m_duplicatesSkipped = 0;
    int m_done = 0;
    bool m_running = false;
    bool m_cancelled = false;
    QPointer<QProgressDialog> m_dialog;
    QLabel *m_label = nullptr;
};
