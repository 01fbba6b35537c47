#pragma once

#include "HarvestDispatch.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class TextListModel;
struct SharedState;
class frmTavrin;

// What the View Links window reads from the main window and what it does to it.
class LinksMainWindow
{
public:
    virtual ~LinksMainWindow() = default;

    // The selected option of the "Browse Search Engine" frame.
    virtual HarvestOption selectedOption() const = 0;
    // The text of the address box.
    virtual QString addressText() const = 0;
    // The HTML text of the document the browser shows, or why it could not be read.
    virtual PageRead pageHtml() = 0;
    // Appends the entries at the end of the main list, in order, and when there were any shows
    // the new count and the list's Find and Save buttons with their labels.
    virtual void appendToMainList(const QStringList &entries) = 0;
};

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

    // The window as the program loads it, reading from and appending to the main window.
    frmLinks(SharedState &state, frmTavrin &main, QWidget *parent = nullptr);
    // The same with any main window.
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

    // Whether a harvest is under way (waiting for the page, asking, or scanning).
    bool isHarvesting() const;
    // Ends a harvest that is under way and runs `then` once it has unwound, then returns true.
    // Without a harvest under way it returns false and leaves `then` to the caller. Shut-down
    // uses it so that no window is unloaded under a running scan.
    bool endHarvestThen(std::function<void()> then);

    // The harvest's text of the last page (PageHtml).
    const QString &PageHtml() const;

Q_SIGNALS:
    // btnFind: show the Find Link window beside this one.
    void findLinkRequested();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    frmLinks(SharedState &state, std::unique_ptr<LinksMainWindow> ownedMain, LinksMainWindow *main,
        QWidget *parent);
    void createControls();
    void setTabOrder();
    QPushButton *createButton(
        const QString &name, const QString &caption, int left, int top, int width, int height);
    void placeTwips(QWidget *widget, int left, int top, int width, int height);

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
    std::unique_ptr<LinksMainWindow> m_ownedMain;
    LinksMainWindow &m_main;
    HarvestDispatch m_dispatch;

    // An activation is queued and has not run yet.
    bool m_activationQueued = false;
    // The window counts as active: an activation ran since it was last shown or deactivated.
    // The window system's own activation of a newly shown window then adds nothing.
    bool m_countedActive = false;
    // An activation came while a harvest was still unwinding; it runs once that one has ended.
    bool m_activationWaiting = false;
    // Runs once the harvest under way has ended (shut-down).
    std::function<void()> m_afterHarvest;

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
    QLineEdit *txtLink = nullptr;
    QLabel *lblCount = nullptr;
};
