#pragma once

#include "HarvestDispatch.h"
#include "LinksMainWindow.h"
#include "ListFileHost.h"
#include "ListFileStatus.h"
#include "MainListHarvest.h"
#include "WebBrowser.h"

#include <QMainWindow>
#include <QSize>

#include <memory>

class ListFileOperations;
class MainListEditor;
class QAction;
class QSettings;
class TextListModel;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class RecoveryJournal;
class QSplitter;
class SearchableList;
class ShownPageHarvest;
class WindowPlace;

// The main window: the browser with its toolbar and address box, the engine options, the main
// list of URLs with its list buttons, the View Links button, two status labels and the menus.
//
// At the end of the program it only asks: Exit and its close ask about an unsaved list (once)
// and then request the end (endRequested); start-up ends what runs and unloads the windows.
class frmTavrin : public QMainWindow, public ListFileHost, public LinksMainWindow
{
    Q_OBJECT

public:
    // Design caption, and the one that the engine options and a double click in the list give.
    static const QString DesignCaption;
    static const QString ChosenCaption;
    // F1 on the Search Results option opens this help topic.
    static constexpr int SearchResultsHelpTopic = 105;

    // Loads the window hidden; Initialize has not run yet.
    frmTavrin(const QString &programFolder, QWidget *parent = nullptr);
    ~frmTavrin() override;

    // Puts the instructions page into the address box, sets the help file and runs Go. (The
    // window lays itself out at every resize; this does not size it.)
    void Initialize();
    // Shows the window as the program starts: where the user left it at the end of the last run
    // (size, place, maximised or not, and the split between the list and the browser), else
    // maximised, with its frame inside the screen's available area when it is restored.
    void showAtStart();
    // Keeps the window's size, place, state and split in the program's settings for the next run.
    void saveWindowPlace() const;
    // Loads the address box's text in the browser (nothing when it is empty).
    void Go();
    // The File menu's Exit: asks about an unsaved list, then requests the end.
    void Exit();
    // The window's part in unloading every window: its close goes ahead without a question.
    // Start-up calls it once the end is under way; the window is unloaded right after.
    void closeForUnload();

    // What the address box shows after a load of `location` ends: the address without its first
    // seven characters when it holds "http://" anywhere and is longer than that.
    static QString rewrittenAddress(const QString &location);

    // --- For the View Links window and the other windows ---------------------------------------

    // The main list's file: whether Save List knows it and whether the list differs from it.
    ListFileStatus &listFileStatus() { return m_listFileStatus; }
    const ListFileStatus &listFileStatus() const { return m_listFileStatus; }

    // What a harvest reads from this window: the shown page, the selected option, the address
    // box and the Harvest menu's choices.
    HarvestInputs &harvestInputs() override;
    // The selected option of the "Browse Search Engine" frame.
    HarvestOption selectedOption() const;
    // Selects the option (as a click would, but without its handler).
    void selectOption(HarvestOption option);
    QString addressText() const;
    void setAddressText(const QString &text);
    // The choices of the Harvest menu (the base address comes with the page).
    LinkRewrites linkRewrites() const;
    WebBrowser *browser() const { return m_browser; }

    // Harvest > Harvest Main List...: every address of the main list harvested in hidden pages
    // with the selected option (see MainListHarvest), the result handed on through
    // mainListHarvested. An empty list is said in a message instead. Does nothing while one runs.
    void harvestMainList();
    [[nodiscard]] bool isHarvestingMainList() const { return bool(m_mainListHarvest); }
    // The harvest under way, or null.
    MainListHarvest *mainListHarvest() const { return m_mainListHarvest.get(); }

    qsizetype mainListCount() const;
    QString mainListEntry(qsizetype index) const;
    // Appends the entries at the end of the main list, as one step of its undo history, and when
    // there were any updates the count label and shows the Find and Save buttons with their
    // labels. With Skip Duplicates on, only the addresses that the list does not hold yet. Any
    // entries given mark the list unsaved, also when Skip Duplicates leaves none to add; from
    // there ListSaved follows the history (see MainListEditor).
    void appendToMainList(const QStringList &entries) override;
    QUrl shownPageAddress() const override;
    void loadLink(const QString &address) override;
    // Makes the entry current, as the Find window does on a match; the list's click runs.
    void setMainListCurrent(qsizetype index);
    // lstURL as the Find window searches it.
    SearchableList &mainListSearch();

    QString programFolder() const { return m_programFolder; }
    QString helpFilePath() const { return m_helpFile; }
    // The address of the local instructions page, as Initialize puts it into the address box.
    QString instructionsPagePath() const;

    // --- ListFileHost -------------------------------------------------------------------------
    QStringList mainListEntries() const override;
    void setMainListEntries(const QStringList &entries) override;
    PackedList mainListPacked() const override;
    void setMainListPacked(const PackedList &entries) override;
    QString linkFileText() const override;
    void setLinkFileText(const QString &text) override;
    void setCountCaption(const QString &caption) override;
    void showListButtons() override;
    void mainListMatchesFile() override;
    QString lastListFolder() const override;
    void rememberListFolder(const QString &folder) override;
    QWidget *dialogParent() override { return this; }

    // --- Recovery of the main list ------------------------------------------------------------

    // Puts the list that a run which did not end normally held in place of the main list: not
    // saved, with the list file it belonged to (when it had one) in the file box and for Save
    // List, and with a history that starts here.
    void restoreMainList(const PackedList &entries, bool listFileKnown, const QString &basePath);
    // Records every change of the main list in the journal from now on; null records nothing.
    void setRecoveryJournal(RecoveryJournal *journal);
    // A notice in the status box, with the whole of it in the box's tooltip.
    void showStatusNotice(const QString &text, const QString &details);

    // The program's own settings file (the Harvest menu's choices).
    static std::unique_ptr<QSettings> programSettings();
    MainListEditor *mainListEditor() const { return m_listEditor; }

Q_SIGNALS:
    // btnLinks and View Links (Ctrl+H): show the View Links window.
    void viewLinksRequested();
    // The browser shows another document, or the shown one changed its address.
    void shownPageChanged();
    // btnFind and Find (Ctrl+F): show the Find window over the main list.
    void findUrlRequested();
    // Find Next (F3): the next match of the Find window when it is open; else the window itself.
    void findNextRequested();
    // Harvest Main List has shown its progress dialog (a window of its own, for F1).
    void mainListHarvestStarted(QWidget *progress);
    // Harvest Main List has ended, by itself or by Cancel: what it gave, for View Links.
    void mainListHarvested(const MainListHarvestResult &result);
    // Help > About Web Tavrin.
    void aboutRequested();
    // Help > Index (topics) or Help > Contents; the help viewer comes separately.
    void helpIndexRequested();
    void helpContentsRequested();
    // Exit or the close went ahead (an unsaved list was asked about): the program is to end.
    // Emitted once. The window stays until closeForUnload.
    void endRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void OpenList();
    void SaveList();
    void SaveListAs();

private:
    void createToolbar();
    void createAddressRow();
    void createEngineFrame();
    void createListArea();
    void createBrowser();
    void createStatusBar();
    void createLayout();
    void createMenus();
    void setTabOrder();
    // A button with a picture, of the size it was drawn at.
    QPushButton *createGraphicalButton(const QString &name, const QString &toolTip,
        const QString &iconName, int standardIcon, QSize size, bool lightBlue = true);
    // The label that names the list button to its left.
    QLabel *createButtonLabel(const QString &name, const QString &caption);
    bool askExitAnyways();
    void requestEnd();
    void handleMainListHarvestEnded();
    // Stops Harvest Main List without a word (the program ends).
    void dropMainListHarvest();

    // The toolbar's commands, from its buttons and from the Browse menu.
    void goBack();
    void goForward();
    void stop();
    void refresh();
    // Ctrl+L and F6: the address box, its text selected.
    void focusAddressBox();

    void handleDownloadBegin();
    void handleDownloadComplete();
    void handleLoadProgress(int percent);
    void handleRendererStopped();
    void handleFileDownload(const WebBrowser::FileDownload &download);
    // What the browser refused the page, in LblStatus2.
    void showBrowserNote(const QString &note);
    void handleOptionClicked(int option);
    void handleListClick(const QModelIndex &index);
    void handleListDoubleClick(const QModelIndex &index);
    void handleAddressEnter();
    void openMakerPage(const QString &address);

    // How far the end of the program has come: the question is asked once, and the window's
    // close goes ahead only once start-up unloads it.
    enum class Ending {
        None, // running
        Requested, // Exit or the close went ahead; start-up may wait for a harvest to end
        Unloading, // start-up is unloading the windows
    };

    ListFileStatus m_listFileStatus;
    QString m_programFolder;
    QString m_helpFile;
    Ending m_ending = Ending::None;
    // What the browser last refused the shown page, said in LblStatus2 (see showBrowserNote).
    QString m_browserNote;
    // The reads of the shown page for a harvest, with the profile faults told in this run.
    std::unique_ptr<ShownPageHarvest> m_shownPage;
    // Open List, Save List and Save List As of the buttons and the File menu.
    std::unique_ptr<ListFileOperations> m_listFileOperations;
    std::unique_ptr<SearchableList> m_mainListSearch;
    MainListEditor *m_listEditor = nullptr;
    RecoveryJournal *m_journal = nullptr;
    std::unique_ptr<MainListHarvest> m_mainListHarvest;
    QAction *mnuHarvestMainList = nullptr;
    QAction *mnuHarvestResolve = nullptr;
    QAction *mnuHarvestUnwrap = nullptr;
    QAction *mnuHarvestSkipDuplicates = nullptr;
    QAction *mnuBrowseStop = nullptr;

    QWidget *m_client = nullptr;
    // The band of the list area, View Links and the engine frame, above the browser.
    QWidget *m_band = nullptr;
    QSplitter *m_splitter = nullptr;
    // The window's size, place and split between runs.
    std::unique_ptr<WindowPlace> m_place;
    QPushButton *btnBack = nullptr;
    QPushButton *btnForward = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnHome = nullptr;
    QLineEdit *txtAddress = nullptr;
    QPushButton *m_go = nullptr;
    QGroupBox *frameSearchEngine = nullptr;
    // The engine options, each with its HarvestOption as its id.
    QButtonGroup *m_options = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLineEdit *txtLinkFile = nullptr;
    QListView *lstURL = nullptr;
    TextListModel *m_mainList = nullptr;
    QLabel *lblCount = nullptr;
    QPushButton *btnStart = nullptr;
    QLabel *lblOpen = nullptr;
    QPushButton *btnSave = nullptr;
    QLabel *lblSave = nullptr;
    QPushButton *btnFind = nullptr;
    QLabel *lblFind = nullptr;
    QPushButton *btnLinks = nullptr;
    WebBrowser *m_browser = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *LblStatus2 = nullptr;
};
