#include "StartUp.h"

#include "BrowserEnvironment.h"
#include "Dialogs.h"
#include "HelpViewer.h"
#include "ProgramIcon.h"
#include "SearchableList.h"
#include "frmAbout.h"
#include "frmFind.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace
{

// The main window's list for the Find window, which start-up loads before the main window: an
// empty list until the main window is there.
class MainListSearch : public SearchableList
{
public:
    explicit MainListSearch(const QPointer<frmTavrin> &main)
        : m_main(main)
    {
    }

    qsizetype entryCount() const override { return m_main ? list().entryCount() : 0; }
    QString entryText(qsizetype index) const override
    {
        return m_main ? list().entryText(index) : QString();
    }
    void markSelected(qsizetype index) override
    {
        if (m_main)
            list().markSelected(index);
    }
    void makeCurrent(qsizetype index) override
    {
        if (m_main)
            list().makeCurrent(index);
    }
    qsizetype findEntry(qsizetype start, const QString &searchText) const override
    {
        return m_main ? list().findEntry(start, searchText) : -1;
    }

private:
    SearchableList &list() const { return m_main->mainListSearch(); }

    const QPointer<frmTavrin> &m_main;
};

} // namespace

StartUp::StartUp(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_programFolder(
          programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder)
    , m_mainListSearch(std::make_unique<MainListSearch>(m_main))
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

    // Every window without a picture of its own shows the program's.
    QApplication::setWindowIcon(ProgramIcon::icon());

    // 1. The Find window. The collection keeps the order of loading, which is the order in which
    // the end unloads the windows. It searches the main list, which comes with the main window
    // (step 3): it reaches the list only when the user searches.
    loadFindUrl();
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
    connect(m_main, &frmTavrin::helpIndexRequested, this, &StartUp::showHelpIndex);
    connect(m_main, &frmTavrin::helpContentsRequested, this, &StartUp::showHelpContents);
    addHelpKey(m_main);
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
    addHelpKey(m_links);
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

frmFind *StartUp::findUrlWindow() const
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

frmFind *StartUp::findLinkWindow() const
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
    if (!m_links)
        return;
    if (!m_findLink) {
        m_findLink = new frmFind(frmFind::Kind::Links, m_state, m_links->linkListSearch());
        m_forms.add(m_findLink);
        connect(m_findLink, &frmFind::closedByUser, this,
            [this, window = m_findLink.data()] { unloadClosedFind(window); });
        addHelpKey(m_findLink);
    }
    m_findLink->show();
    m_findLink->raise();
    m_findLink->activateWindow();
}

frmFind *StartUp::loadFindUrl()
{
    m_findUrl = new frmFind(frmFind::Kind::Urls, m_state, *m_mainListSearch);
    m_forms.add(m_findUrl);
    connect(m_findUrl, &frmFind::closedByUser, this,
        [this, window = m_findUrl.data()] { unloadClosedFind(window); });
    addHelpKey(m_findUrl);
    return m_findUrl;
}

void StartUp::unloadClosedFind(frmFind *window)
{
    if (window == m_findUrl)
        m_findUrl = nullptr;
    if (window == m_findLink)
        m_findLink = nullptr;
    m_forms.unload(window);
}

void StartUp::showFindUrl()
{
    if (!m_main)
        return;
    if (!m_findUrl)
        loadFindUrl();
    m_findUrl->show();
    m_findUrl->raise();
    m_findUrl->activateWindow();
}

void StartUp::showAbout()
{
    if (!m_about) {
        m_about = new frmAbout(m_main);
        m_forms.add(m_about);
        connect(m_about, &frmAbout::makerAddressChosen, m_main, &frmTavrin::setAddressText);
        addHelpKey(m_about);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void StartUp::addHelpKey(QWidget *window)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setObjectName(u"helpKey"_s);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this,
        [this] { showHelpTopic(helpTopicOf(QApplication::focusWidget())); });
}

HelpViewer *StartUp::loadHelp()
{
    if (m_help)
        return m_help;
    if (!m_main)
        return nullptr;
    auto viewer = std::make_unique<HelpViewer>(m_main->helpFilePath());
    if (!viewer->problem().isEmpty()) {
        // Tried again next time: the file may be put back meanwhile.
        Dialogs::messageBox(
            m_main, viewer->problem(), Dialogs::Buttons::Ok, Dialogs::Icon::Exclamation, u"Help"_s);
        return nullptr;
    }
    m_help = viewer.release();
    m_forms.add(m_help);
    return m_help;
}

HelpViewer *StartUp::helpViewer() const
{
    return m_help;
}

void StartUp::showHelpIndex()
{
    if (HelpViewer *viewer = loadHelp())
        viewer->showIndex();
}

void StartUp::showHelpContents()
{
    if (HelpViewer *viewer = loadHelp())
        viewer->showContents();
}

void StartUp::showHelpTopic(int topic)
{
    HelpViewer *viewer = loadHelp();
    if (!viewer)
        return;
    // A control without a number, or a number the help lacks, opens the contents.
    if (topic <= 0 || !viewer->showTopic(topic))
        viewer->showContents();
}
