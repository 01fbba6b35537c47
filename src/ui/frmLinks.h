#pragma once

#include "HarvestDispatch.h"
#include "LinksMainWindow.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

class LinkFilterModel;
class LinkListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class SearchableList;
struct MainListHarvestResult;

// The View Links window: the links harvested from the page the main window shows. The user adds,
// removes and selects links and appends all of them, or the selected ones, to the main list.
// Start-up loads it hidden; it is only ever hidden until the program ends.
//
// Each activation runs the harvest (HarvestDispatch), which keeps a harvest the window already
// holds. While the page is scanned the window's events keep running, so Close or Append All
// during a scan ends the scan at its next tag and drops what it found. A close by the window
// system (its close shortcut, the task bar) is Close as well.
//
// The caption names the page the list came from. When the main window's browser goes on to show
// another page, the window says so and offers Harvest Again, which harvests the page shown then.
//
// With the Search Results option the status label below the list says which profile served, and
// Next Page (Ctrl+N) adds the results of the next results page, which the main window's browser
// loads, one page a press.
//
// The filter box shows only the links that contain its text; the count says how many of the
// list are shown. Every action of the window takes the rows as they are shown: the appends,
// Remove, Save Links As, the selection and the Find Link window's search.
class frmLinks : public QWidget, private HarvestWindow
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString WaitCaption;
    static const QString StaleNotice;
    // F1 on the buttons, the filter box and the list opens this help topic.
    static constexpr int HelpTopic = 45;
    // F1 on Next Page opens this one.
    static constexpr int NextPageHelpTopic = 110;

    // The window's harvest reads its inputs from the main window (harvestInputs()), and the
    // window appends to its list. The main window stays loaded while a harvest runs: the end of
    // the program waits for it.
    frmLinks(LinksMainWindow &main, QWidget *parent = nullptr);
    ~frmLinks() override;

    // Close: forget the harvest, hide the add-link box (keeping its text) and hide the window.
    void Close() override;

    // Every entry of listLinks, first to last, shown or not.
    QStringList links() const;
    // The entries that the filter lets through, first to last.
    QStringList shownLinks() const;
    // The rows of listLinks that are selected, as the list shows them (while the filter is on,
    // row 0 is the first shown entry), in ascending order.
    QList<qsizetype> selectedRows() const;
    // The current entry of listLinks as the list shows it (the one last clicked or found), or -1.
    qsizetype listIndex() const;
    // Makes the shown entry current and selected, as a click on it does (the Find Link window's
    // match).
    void setListIndex(qsizetype row);
    // listLinks as the Find Link window searches it: the shown entries.
    SearchableList &linkListSearch();

    // The page the list came from (empty while the window holds no harvest, or when the browser
    // did not say).
    QUrl harvestedPage() const { return m_harvestedPage; }

    // The count label's text: "N links", "N of M links" while the filter hides some, with ",
    // K duplicates skipped" when Skip Duplicates left some out of the harvest.
    static QString countText(
        qsizetype shown, qsizetype total, bool filtering, qsizetype duplicatesSkipped);
    // The caption for a harvest of the page: "View Links - " and the page's title, else its
    // address; "View Links" for neither.
    static QString captionFor(const QUrl &address, const QString &title);

    // Whether a harvest is under way (waiting for the page, asking, or scanning). Close ends it:
    // the scan stops at its next tag and harvestEnded follows once it has unwound.
    bool isHarvesting() const;

    // The harvest's text of the last page (PageHtml).
    const QString &PageHtml() const;
    // Whether the window holds a harvest, which its next activations keep (see
    // HarvestDispatch::LinksHarvested).
    bool LinksHarvested() const;
    // The found-links buffer of the last scan (see HarvestDispatch::FoundLinks).
    const QStringList &FoundLinks() const;

    // The links of a harvest of the main list, in place of the list's entries: the window then
    // holds a harvest (LinksHarvested), as after View Links, and shows; it names no one page, so
    // the browser may show any page meanwhile. Each row's tooltip names its page. The pages that
    // gave nothing are named in a message after. A harvest of the shown page under way gives way
    // (as Close ends it) and the links are listed once it has unwound.
    void showMainListHarvest(const MainListHarvestResult &result);
    // The caption while the window holds a harvest of the main list.
    static const QString MainListCaption;

public Q_SLOTS:
    // The main window's browser shows another page, or changed the shown one's address: the
    // notice and Harvest Again show while the list comes from a page other than the one shown.
    void checkShownPage();

Q_SIGNALS:
    // btnFind: show the Find Link window beside this one.
    void findLinkRequested();
    // An activation has run to its end: the harvest it ran, if any, has unwound and none is
    // under way. From here on the window may be unloaded.
    void harvestEnded();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createLayout();
    void createKeys();
    void setTabOrder();
    QPushButton *createButton(
        const QString &name, const QString &caption, int widthTwips, int heightTwips);

    void handleClose();
    void handleAddLink();
    void handleLinkEnter();
    void handleListClick();
    void handleListDoubleClick(const QModelIndex &index);
    void handleRemove();
    void handleAppendAll();
    void handleAppendSelected();
    void handleSaveLinks();
    void handleHarvestAgain();
    // Next Page and Ctrl+N: the next results page of a Search Results harvest (see
    // HarvestDispatch::NextPage), run from the event loop as an activation is.
    void handleNextPage();
    void runNextPage();
    void handleFilterChanged(const QString &text);
    void focusFilter();
    void appendToMainList(const QStringList &entries);
    void updateCount();
    // The page the list comes from is gone: the caption names none and no notice shows.
    void forgetHarvestedPage();
    void listMainListHarvest(const MainListHarvestResult &result);

    void queueActivation();
    void runActivation();

    // --- HarvestWindow --------------------------------------------------------------------
    void setNextPageAvailable(bool available) override;
    void clearLinks() override;
    void setLink(qsizetype k, const QString &link) override;
    void appendLinks(const QList<HarvestedLink> &links) override;
    qsizetype linkCount() const override;
    void clearCount() override;
    void showCount(qsizetype duplicatesSkipped) override;
    void setHarvestedPage(const QUrl &address, const QString &title) override;
    void setStatus(const QString &text) override;
    void setWaitVisible(bool visible) override;
    void hideWindow() override;
    int askYesNo(const QString &title, const QString &prompt) override;
    void warn(const QString &title, const QString &prompt) override;
    bool yieldDuringScan() override;

    LinksMainWindow &m_main;
    HarvestDispatch m_dispatch;

    // An activation is queued and has not run yet.
    bool m_activationQueued = false;
    // The window counts as active: an activation ran since it was last shown or deactivated.
    // The window system's own activation of a newly shown window then adds nothing.
    bool m_countedActive = false;
    // An activation came while a harvest was still unwinding; it runs once that one has ended.
    bool m_activationWaiting = false;
    // Next Page is queued and has not run yet.
    bool m_nextPageQueued = false;

    // The page the list came from; empty while the window holds no harvest.
    QUrl m_harvestedPage;
    // The count label shows the count (it is empty while a harvest reads and scans the page).
    bool m_countShown = false;
    qsizetype m_duplicatesSkipped = 0;

    QLabel *Image1 = nullptr;
    QLabel *lblWait = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *btnAppend = nullptr;
    QPushButton *bntAppendSelected = nullptr;
    QPushButton *btnSaveLinks = nullptr;
    QPushButton *btnFind = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnAdd = nullptr;
    QLabel *lblStale = nullptr;
    QPushButton *btnHarvestAgain = nullptr;
    QPushButton *btnNextPage = nullptr;
    QLabel *lblFilter = nullptr;
    QLineEdit *txtFilter = nullptr;
    QListView *listLinks = nullptr;
    LinkListModel *m_links = nullptr;
    LinkFilterModel *m_shown = nullptr;
    std::unique_ptr<SearchableList> m_linkSearch;
    QLabel *lblStatus = nullptr;
    QLineEdit *txtLink = nullptr;
    QLabel *lblCount = nullptr;
};
