#pragma once

#include "HarvestDispatch.h"
#include "LinksMainWindow.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class SearchableList;
class TextListModel;
struct SharedState;

// The View Links window: the links harvested from the page the main window shows. The user adds,
// removes and selects links and appends all of them, or the selected ones, to the main list.
// Start-up loads it hidden; it is only ever hidden until the program ends.
//
// Each activation runs the harvest (HarvestDispatch), which keeps a harvest the window already
// holds. While the page is scanned the window's events keep running, so Close or Append All
// during a scan ends the scan at its next tag and drops what it found. A close by the window
// system (its close shortcut, the task bar) is Close as well.
class frmLinks : public QWidget, private HarvestWindow
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString WaitCaption;
    // F1 on the six buttons opens this help topic.
    static constexpr int HelpTopic = 45;

    // The window reads the harvest's inputs from the main window and appends to its list. The
    // main window stays loaded while a harvest runs: the end of the program waits for it.
    frmLinks(SharedState &state, LinksMainWindow &main, QWidget *parent = nullptr);
    ~frmLinks() override;

    // Close: forget the harvest, hide the add-link box (keeping its text) and hide the window.
    void Close() override;

    // The entries of listLinks, first to last.
    QStringList links() const;
    // The rows of listLinks that are selected, in ascending order.
    QList<qsizetype> selectedRows() const;
    // The current entry of listLinks (the one last clicked or found), or -1.
    qsizetype listIndex() const;
    // Makes the entry current and selected, as a click on it does (the Find Link window's match).
    void setListIndex(qsizetype row);
    // listLinks as the Find Link window searches it.
    SearchableList &linkListSearch();

    // Whether a harvest is under way (waiting for the page, asking, or scanning). Close ends it:
    // the scan stops at its next tag and harvestEnded follows once it has unwound.
    bool isHarvesting() const;

    // The harvest's text of the last page (PageHtml).
    const QString &PageHtml() const;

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
    void setTabOrder();
    QPushButton *createButton(
        const QString &name, const QString &caption, int left, int top, int width, int height);

    void handleClose();
    void handleAddLink();
    void handleLinkEnter();
    void handleListClick();
    void handleRemove();
    void handleAppendAll();
    void handleAppendSelected();
    void appendToMainList(const QStringList &entries);
    void updateCount();

    void queueActivation();
    void runActivation();

    // --- HarvestWindow --------------------------------------------------------------------
    HarvestOption selectedOption() const override;
    QString addressText() const override;
    PageRead pageHtml() override;
    LinkRewrites linkRewrites() const override;
    void clearLinks() override;
    void setLink(qsizetype k, const QString &link) override;
    qsizetype linkCount() const override;
    void setCountCaption(const QString &caption) override;
    void setWaitVisible(bool visible) override;
    void hideWindow() override;
    int askYesNo(const QString &title, const QString &prompt) override;
    void warn(const QString &title, const QString &prompt) override;
    bool yieldDuringScan() override;

    SharedState &m_state;
    LinksMainWindow &m_main;
    HarvestDispatch m_dispatch;

    // An activation is queued and has not run yet.
    bool m_activationQueued = false;
    // The window counts as active: an activation ran since it was last shown or deactivated.
    // The window system's own activation of a newly shown window then adds nothing.
    bool m_countedActive = false;
    // An activation came while a harvest was still unwinding; it runs once that one has ended.
    bool m_activationWaiting = false;

    QLabel *Image1 = nullptr;
    QLabel *lblWait = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *btnAppend = nullptr;
    QPushButton *bntAppendSelected = nullptr;
    QPushButton *btnFind = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnAdd = nullptr;
    QListView *listLinks = nullptr;
    TextListModel *m_links = nullptr;
    std::unique_ptr<SearchableList> m_linkSearch;
    QLineEdit *txtLink = nullptr;
    QLabel *lblCount = nullptr;
};
