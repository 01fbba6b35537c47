#pragma once

#include "Forms.h"
#include "SharedState.h"

#include <QObject>
#include <QPointer>
#include <QString>

class frmAbout;
class frmFindLink;
class frmFindURL;
class frmLinks;
class frmTavrin;

// The program's start and end: owns the shared state and the windows, loads them in their order
// and shows the main window; at the end (Exit or the main window's close, which ask about an
// unsaved list) it ends a running harvest, unloads every window and emits ended(). The windows
// reach each other through the one instance made here.
class StartUp : public QObject
{
    Q_OBJECT

public:
    // programFolder is the folder that holds the program (the instructions pages, the help file);
    // empty means the folder of the running program.
    explicit StartUp(const QString &programFolder = {}, QObject *parent = nullptr);
    ~StartUp() override;

    // Loads the Find window, the main window (which starts loading the instructions page) and the
    // View Links window, gives the shared state its start values between those steps and shows
    // the main window maximised. False, after telling the user, when the web browser component
    // cannot be started; nothing is loaded then.
    bool Main();

    SharedState &state() { return m_state; }
    Forms &forms() { return m_forms; }
    QString programFolder() const { return m_programFolder; }

    frmTavrin *mainWindow() const;
    frmFindURL *findUrlWindow() const;
    // Loaded at its first showing; null before that and after it is unloaded.
    frmAbout *aboutWindow() const;
    frmLinks *linksWindow() const;
    // Loaded at its first showing; null before that and after it is unloaded.
    frmFindLink *findLinkWindow() const;

    // Show the window, modeless, loading it first when it is not loaded.
    void showFindUrl();
    void showAbout();
    // The View Links window, whose activation harvests the shown page.
    void showLinks();
    void showFindLink();

    // Unloads every window loaded at the moment: the others in the order they were loaded, then
    // the main window, whose close goes ahead without a question.
    void UnloadAllForms();

Q_SIGNALS:
    // Every window is unloaded and the run is over: the program ends its event loop here. (Ending
    // it from inside start-up's own code would also end every later event loop of a test, which
    // has no running loop to end.)
    void ended();

private:
    // The main window's Exit or close went ahead.
    void handleEndRequested();
    void unloadAndEnd();

    SharedState m_state;
    Forms m_forms;
    QString m_programFolder;
    QPointer<frmFindURL> m_findUrl;
    QPointer<frmTavrin> m_main;
    QPointer<frmAbout> m_about;
    QPointer<frmLinks> m_links;
    QPointer<frmFindLink> m_findLink;
};
