#pragma once

#include "ListFileHost.h"

#include <QMainWindow>
#include <QSize>

#include <functional>
#include <memory>

class Forms;
class ListFileOperations;
class TextListModel;
class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QRadioButton;
struct SharedState;
class WebBrowser;

// The main window: the browser with its toolbar and address box, the engine options, the main
// list of URLs with its list buttons, the View Links button, two status labels and the menus.
class frmTavrin : public QMainWindow, public ListFileHost
{
    Q_OBJECT

public:
    // Design caption, and the one that the engine options and a double click in the list give.
    static const QString DesignCaption;
    static const QString ChosenCaption;

    // Loads the window hidden; Initialize has not run yet.
    frmTavrin(
        SharedState &state, Forms &forms, const QString &programFolder, QWidget *parent = nullptr);
    ~frmTavrin() override;

    // Sizes the window to the screen, lays out the browser and the status labels by the screen
    // height, puts the instructions page into the address box, sets the help file and runs Go.
    void Initialize();
    // Loads the address box's text in the browser (nothing when it is empty).
    void Go();
    // The File menu's Exit: asks about an unsaved list, then unloads every window.
    void Exit();
    // Unloads every loaded window, this one included, without asking.
    void UnloadAllForms();

    // What the address box shows after a load of `location` ends: the address without its first
    // seven characters when it holds "http://" anywhere and is longer than that.
    static QString rewrittenAddress(const QString &location);
    // Twips to pixels at 15 twips a pixel; the fraction is dropped.
    static int twipsToPixels(double twips);

    // --- For the View Links window and the other windows ---------------------------------------

    // objectName of the selected engine option: "optNone" (All Links), "optYahoo", "optGoogle",
    // "optExcite", "optDMOZ" or "optAltavista".
    QString selectedOption() const;
    // Selects the option with that objectName (as a click would, but without its handler).
    void selectOption(const QString &objectName);
    QString addressText() const;
    void setAddressText(const QString &text);
    WebBrowser *browser() const;

    qsizetype mainListCount() const;
    QString mainListEntry(qsizetype index) const;
    // Appends the entries at the end of the main list, in one step, and when there were any
    // updates the count label and shows the Find and Save buttons with their labels. Does not
    // touch ListSaved: the caller decides what an append means for the list file.
    void appendToMainList(const QStringList &entries);
    // Makes the entry current, as the Find window does on a match; the list's click runs.
    void setMainListCurrent(qsizetype index);

    QString programFolder() const;
    QString helpFilePath() const;
    // The address of the local instructions page, as Initialize puts it into the address box.
    QString instructionsPagePath() const;

    // Runs once Exit or the close has gone ahead, before the windows are unloaded. It may put the
    // unloading off until something under way has ended (a harvest scanning the page, which must
    // not lose its window under it): it then returns true and calls `unload` itself afterwards.
    std::function<bool(const std::function<void()> &unload)> beforeShutdown;

    // The screen size in pixels that Initialize lays out by; tests give other sizes.
    void setScreenSizeProvider(std::function<QSize()> provider);

    // --- ListFileHost -------------------------------------------------------------------------
    QStringList mainListEntries() const override;
    void setMainListEntries(const QStringList &entries) override;
    PackedList mainListPacked() const override;
    void setMainListPacked(const PackedList &entries) override;
    QString linkFileText() const override;
    void setLinkFileText(const QString &text) override;
    void setCountCaption(const QString &caption) override;
    void showListButtons() override;
    QWidget *dialogParent() override;

Q_SIGNALS:
    // btnLinks: show the View Links window.
    void viewLinksRequested();
    // btnFind: show the Find window.
    void findUrlRequested();
    // Help > About Web Tavrin.
    void aboutRequested();
    // Help > Index (topics) or Help > Contents; the help viewer comes separately.
    void helpIndexRequested();
    void helpContentsRequested();
    // Exit or the close went ahead and every window is unloaded: the program ends.
    void programEnding();

protected:
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void OpenList();
    void SaveList();
    void SaveListAs();

private:
    void createControls();
    void createMenus();
    void setTabOrder();
    QPushButton *createGraphicalButton(const QString &name, const QString &toolTip,
        const QString &iconName, int standardIcon, int left, int top, int width, int height,
        bool lightBlue = true);
    // The label that names the list button to its left.
    QLabel *createButtonLabel(
        const QString &name, const QString &caption, int left, int top, int width, int height);
    QRadioButton *createOption(const QString &name, const QString &caption, int left, int top,
        int width, int height, int helpTopic);
    void placeTwips(QWidget *widget, int left, int top, int width, int height);
    QSize screenSizePixels() const;
    bool askExitAnyways();
    void endProgram();

    void handleDownloadBegin();
    void handleDownloadComplete();
    void handleEngineOption(const QString &host);
    void handleListClick(const QModelIndex &index);
    void handleListDoubleClick(const QModelIndex &index);
    void handleAddressEnter();
    void openMakerPage(const QString &address);

    SharedState &m_state;
    Forms &m_forms;
    QString m_programFolder;
    QString m_helpFile;
    bool m_unloading = false;
    bool m_ended = false;
    std::function<QSize()> m_screenSize;
    // 1 while Open List holds the list file open; kept for the list file operations.
    bool ListFileOpen = false;
    // Open List, Save List and Save List As of the buttons and the File menu.
    std::unique_ptr<ListFileOperations> m_listFileOperations;

    QWidget *m_client = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnForward = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnHome = nullptr;
    QLineEdit *txtAddress = nullptr;
    QPushButton *m_go = nullptr;
    QGroupBox *frameSearchEngine = nullptr;
    QButtonGroup *m_options = nullptr;
    QRadioButton *optYahoo = nullptr;
    QRadioButton *optGoogle = nullptr;
    QRadioButton *optExcite = nullptr;
    QRadioButton *optDMOZ = nullptr;
    QRadioButton *optAltavista = nullptr;
    QRadioButton *optNone = nullptr;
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
