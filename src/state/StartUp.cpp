#include "StartUp.h"

#include "BrowserEnvironment.h"
#include "Dialogs.h"
#include "frmAbout.h"
#include "frmFindLink.h"
#include "frmFindURL.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

using namespace Qt::StringLiterals;

StartUp::StartUp(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_programFolder(
          programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder)
{
}

StartUp::~StartUp()
{
    // Windows that the event loop did not get round to destroying.
    QList<QPointer<QWidget>> loaded;
    for (QWidget *window : m_forms.windows())
        loaded.append(window);
    for (const QPointer<QWidget> &window : std::as_const(loaded))
        delete window.data();
}

bool StartUp::Main()
{
    if (QCoreApplication::applicationName().isEmpty()
        || QCoreApplication::applicationName()
            == QFileInfo(QCoreApplication::applicationFilePath()).fileName())
        QCoreApplication::setApplicationName(u"Web Tavrin"_s);
    // Desktops without an icon theme of their own still get pictures on the buttons.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor"_s)
        QIcon::setFallbackThemeName(u"Adwaita"_s);

    const QString problem = browserComponentProblem();
    if (!problem.isEmpty()) {
        Dialogs::messageBox(nullptr, problem, Dialogs::Buttons::Ok, Dialogs::Icon::Critical);
        return false;
    }

    // 1. The Find window. The collection keeps the order of loading, which is the order in which
    // the end unloads the windows.
    m_findUrl = new frmFindURL;
    m_forms.add(m_findUrl);
    // 2. Before any window can search: the first search of each list starts at its first entry.
    m_state.UrlFoundIndex = -1;
    m_state.LinkFoundIndex = -1;
    // 3. The main window, hidden. Its Initialize starts loading the instructions page now, so the
    // page loads while the rest of start-up runs.
    m_main = new frmTavrin(m_state, m_programFolder);
    m_forms.add(m_main);
    connect(m_main, &frmTavrin::findUrlRequested, this, &StartUp::showFindUrl);
    connect(m_main, &frmTavrin::aboutRequested, this, &StartUp::showAbout);
    connect(m_main, &frmTavrin::endRequested, this, &StartUp::handleEndRequested);
    m_main->Initialize();
    // 4. A fresh run has no list file (Save List asks for a name) and nothing to lose (Exit right
    // after start-up asks nothing). Set before step 7 shows the window, where the user can reach
    // Exit.
    m_state.ListFileKnown = false;
    m_state.ListSaved = true;
    // 5. View Links after the main window: it reads the harvest's inputs from it and appends to
    // its list. Loaded hidden, so nothing is harvested yet.
    m_links = new frmLinks(m_state, *m_main);
    m_forms.add(m_links);
    connect(m_main, &frmTavrin::viewLinksRequested, this, &StartUp::showLinks);
    connect(m_links, &frmLinks::findLinkRequested, this, &StartUp::showFindLink);
    // 6. The View Links window holds no harvest: its first showing harvests the shown page.
    m_state.LinksHarvested = false;
    // 7. Shown last, maximised as designed: every window and value the user can reach from it is
    // in place.
    m_main->showMaximized();
    return true;
}

void StartUp::handleEndRequested()
{
    // A harvest under way holds the page it scans and fills View Links: no window is unloaded
    // under it. Close ends it at the scan's next tag; the windows go once it has unwound.
    if (m_links && m_links->isHarvesting()) {
        connect(m_links, &frmLinks::harvestEnded, this, &StartUp::unloadAndEnd,
            Qt::SingleShotConnection);
        m_links->Close();
        return;
    }
    unloadAndEnd();
}

void StartUp::unloadAndEnd()
{
    UnloadAllForms();
    Q_EMIT ended();
}

void StartUp::UnloadAllForms()
{
    const QList<QWidget *> loaded = m_forms.windows();
    for (QWidget *window : loaded) {
        if (window != m_main)
            m_forms.unload(window);
    }
    // The main window last: its own close may be what runs this, and it goes ahead only now.
    if (m_main) {
        m_main->closeForUnload();
        m_forms.unload(m_main);
    }
}

frmTavrin *StartUp::mainWindow() const
{
    return m_main;
}

frmFindURL *StartUp::findUrlWindow() const
{
    return m_findUrl;
}

frmAbout *StartUp::aboutWindow() const
{
    return m_about;
}

frmLinks *StartUp::linksWindow() const
{
    return m_links;
}

frmFindLink *StartUp::findLinkWindow() const
{
    return m_findLink;
}

void StartUp::showLinks()
{
    if (!m_links)
        return;
    // Its activation harvests the page the browser shows.
    m_links->show();
    m_links->raise();
    m_links->activateWindow();
}

void StartUp::showFindLink()
{
    if (!m_findLink) {
        m_findLink = new frmFindLink;
        m_forms.add(m_findLink);
    }
    m_findLink->show();
    m_findLink->raise();
    m_findLink->activateWindow();
}

void StartUp::showFindUrl()
{
    if (!m_findUrl) {
        m_findUrl = new frmFindURL;
        m_forms.add(m_findUrl);
    }
    m_findUrl->show();
    m_findUrl->raise();
    m_findUrl->activateWindow();
}

void StartUp::showAbout()
{
    if (!m_about) {
        m_about = new frmAbout(m_main);
        m_forms.add(m_about);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}
