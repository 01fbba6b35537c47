#pragma once

#include "FindState.h"
#include "Forms.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class frmAbout;
class frmFind;
class frmLinks;
class frmTavrin;
class HelpViewer;
class RecoveryFolder;
class RecoveryJournal;
class SearchableList;
struct RecoveryOrphan;

// The program's start and end: owns the windows and what the Find windows keep, loads them in
// their order and shows the main window; at the end (Exit or the main window's close, which ask
// about an unsaved list) it ends a running harvest, unloads every window and emits ended(). The
// windows reach each other through the one instance made here.
class StartUp : public QObject
{
    Q_OBJECT

public:
    // programFolder is the folder that holds the program (the instructions pages, the help file);
    // empty means the folder of the running program.
    explicit StartUp(const QString &programFolder = {}, QObject *parent = nullptr);
    ~StartUp() override;

    // Loads the Find window, the main window (which starts loading the instructions page) and the
    // View Links window, offers to restore the main list of a run that did not end normally,
    // starts this run's recovery journal, and shows the main window maximised. False, after telling
    // the user, when the web browser component cannot be started; nothing is loaded then.
    bool Main();

    // The search texts and last matches of the Find windows, kept while they are unloaded.
    FindState &findState() { return m_findState; }
    Forms &forms() { return m_forms; }
    QString programFolder() const { return m_programFolder; }

    frmTavrin *mainWindow() const;
    // The Find window over the main list; null once its close box unloaded it, until its next
    // showing.
    frmFind *findUrlWindow() const;
    // Loaded at its first showing; null before that and after it is unloaded.
    frmAbout *aboutWindow() const;
    frmLinks *linksWindow() const;
    // Loaded at its first showing; null before that and after it is unloaded.
    frmFind *findLinkWindow() const;

    // Show the window, modeless, loading it first when it is not loaded.
    void showFindUrl();
    // F3 in the main window: Find Next in the open Find window over the main list; the window
    // itself when it is not open.
    void findNextUrl();
    void showAbout();
    // The View Links window, whose activation harvests the shown page.
    void showLinks();
    void showFindLink();

    // The help viewer, at its index, at its contents page, or at a numbered topic (the contents
    // when the help has no such topic). A missing or unreadable help file is named in a message
    // box instead. The viewer is loaded at its first showing and kept until the end.
    void showHelpIndex();
    void showHelpContents();
    void showHelpTopic(int topic);
    // Null before the first showing.
    HelpViewer *helpViewer() const;

    // Unloads every window loaded at the moment: the others in the order they were loaded, then
    // the main window, whose close goes ahead without a question.
    void UnloadAllForms();

    // The main list's recovery journal of this run, and the folder of the journals; null when
    // recovery is off.
    RecoveryJournal *recoveryJournal() const { return m_journal.get(); }
    RecoveryFolder *recoveryFolder() const { return m_recoveryFolder.get(); }
    // For tests: stops recording as an abnormal end would, leaving the journal for the next run
    // and releasing its lock.
    void abandonRecovery();

Q_SIGNALS:
    // Every window is unloaded and the run is over: the program ends its event loop here. (Ending
    // it from inside start-up's own code would also end every later event loop of a test, which
    // has no running loop to end.)
    void ended();

private:
    // The main window's Exit or close went ahead.
    void handleEndRequested();
    void unloadAndEnd();
    frmFind *loadFindUrl();
    // A Find window's close box closed it: it is unloaded, and made anew at its next showing.
    void unloadClosedFind(frmFind *window);
    // F1 in the window opens the help at the focused control's topic.
    void addHelpKey(QWidget *window);
    // The viewer, loaded when needed; null (after telling the user) when the help file fails.
    HelpViewer *loadHelp();
    // Offers the list of a run that did not end normally and starts this run's journal; the
    // reason when recovery is off.
    QString startRecovery();
    // Whether the user took the orphan's list.
    bool offerRestore(const RecoveryOrphan &orphan);
    // Says once, in the status box and a message, that recovery is off and why.
    void tellRecoveryOff(const QString &reason);
    // The run ends normally: its journal and its lock go.
    void endRecovery();

    FindState m_findState;
    Forms m_forms;
    QString m_programFolder;
    // The main list as the Find window searches it; the main window comes after the Find window.
    std::unique_ptr<SearchableList> m_mainListSearch;
    QPointer<frmFind> m_findUrl;
    QPointer<frmTavrin> m_main;
    QPointer<frmAbout> m_about;
    QPointer<frmLinks> m_links;
    QPointer<frmFind> m_findLink;
    QPointer<HelpViewer> m_help;
    std::unique_ptr<RecoveryFolder> m_recoveryFolder;
    std::unique_ptr<RecoveryJournal> m_journal;
    bool m_recoveryOffTold = false;
};
