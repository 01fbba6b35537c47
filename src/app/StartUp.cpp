#include "StartUp.h"

#include "BrowserEnvironment.h"
#include "Dialogs.h"
#include "HelpViewer.h"
#include "ProgramIcon.h"
#include "RecoveryFolder.h"
#include "RecoveryJournal.h"
#include "SearchableList.h"
#include "frmAbout.h"
#include "frmFind.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QShortcut>
#include <QStandardPaths>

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
    // Whatever ends the run here ends it normally: Exit and the close have asked about the list.
    endRecovery();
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
    // Before the first page: the browser tells pages whether the desktop looks dark.
    followDesktopColorScheme();

    // 1. The Find window. The collection keeps the order of loading, which is the order in which
    // the end unloads the windows. It searches the main list, which comes with the main window
    // (step 2): it reaches the list only when the user searches. The first search of each list
    // starts at its first entry (FindState's start values).
    loadFindUrl();
    // 2. The main window, hidden. Its Initialize starts loading the instructions page now, so the
    // page loads while the rest of start-up runs. A fresh run has no list file (Save List asks
    // for a name) and nothing to lose (Exit right after start-up asks nothing): its
    // ListFileStatus starts so, before step 4 shows the window, where the user can reach Exit.
    m_main = new frmTavrin(m_programFolder);
    m_forms.add(m_main);
    connect(m_main, &frmTavrin::findUrlRequested, this, &StartUp::showFindUrl);
    connect(m_main, &frmTavrin::findNextRequested, this, &StartUp::findNextUrl);
    connect(m_main, &frmTavrin::aboutRequested, this, &StartUp::showAbout);
    connect(m_main, &frmTavrin::endRequested, this, &StartUp::handleEndRequested);
    connect(m_main, &frmTavrin::helpIndexRequested, this, &StartUp::showHelpIndex);
    connect(m_main, &frmTavrin::helpContentsRequested, this, &StartUp::showHelpContents);
    addHelpKey(m_main);
    m_main->Initialize();
    // 3. View Links after the main window: it reads the harvest's inputs from it and appends to
    // its list. Loaded hidden and holding no harvest, so nothing is harvested until its first
    // showing harvests the shown page.
    m_links = new frmLinks(*m_main);
    m_forms.add(m_links);
    connect(m_main, &frmTavrin::viewLinksRequested, this, &StartUp::showLinks);
    connect(m_main, &frmTavrin::shownPageChanged, m_links, &frmLinks::checkShownPage);
    connect(m_links, &frmLinks::findLinkRequested, this, &StartUp::showFindLink);
    // Harvest Main List fills the View Links window; F1 in its progress dialog opens its topic.
    connect(m_main, &frmTavrin::mainListHarvested, m_links, &frmLinks::showMainListHarvest);
    connect(m_main, &frmTavrin::mainListHarvestStarted, this, &StartUp::addHelpKey);
    addHelpKey(m_links);
    // The list of a run that did not end normally is offered before the main window can be used,
    // and this run's journal records the main list from here on.
    const QString recoveryOff = startRecovery();
    // 4. Shown last, maximised as designed, or as the user left it in the last run: every window
    // and value the user can reach from it is in place.
    m_main->showAtStart();
    if (!recoveryOff.isEmpty())
        tellRecoveryOff(recoveryOff);
    return true;
}

QString StartUp::startRecovery()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return u"the program has no folder for its data"_s;
    m_recoveryFolder = std::make_unique<RecoveryFolder>(QDir(data).filePath(u"recovery"_s));
    QString problem;
    if (!m_recoveryFolder->startRun(&problem)) {
        m_recoveryFolder.reset();
        return problem;
    }

    const std::optional<RecoveryOrphan> orphan = m_recoveryFolder->takeOrphan();
    const bool restored = orphan && offerRestore(*orphan);

    m_journal = std::make_unique<RecoveryJournal>(m_recoveryFolder->runJournalPath());
    if (!m_journal->start(&problem)) {
        m_journal.reset();
        // The restored list has no journal of this run: the old one stays for a later run.
        if (restored)
            m_recoveryFolder->leaveOrphan(*orphan);
        return problem;
    }
    connect(m_journal.get(), &RecoveryJournal::failed, this, &StartUp::tellRecoveryOff);
    m_main->setRecoveryJournal(m_journal.get());
    if (restored) {
        // The old journal goes only once this run's holds the list on the disk.
        m_journal->recordWholeList();
        m_journal->flush();
        if (m_journal->isRecording())
            m_recoveryFolder->removeOrphan(*orphan);
        else
            m_recoveryFolder->leaveOrphan(*orphan);
    }
    return {};
}

namespace
{

QString changesCount(qsizetype count)
{
    return count == 1 ? u"1 change"_s : u"%1 changes"_s.arg(count);
}

} // namespace

bool StartUp::offerRestore(const RecoveryOrphan &orphan)
{
    const JournalFormat::Content &content = orphan.content;
    if (!content.hasList || content.saved) {
        // Damaged before anything it could restore.
        const QString folder = QDir::toNativeSeparators(m_recoveryFolder->path());
        const bool kept = m_recoveryFolder->discardOrphan(orphan);
        Dialogs::messageBox(m_main,
            u"Web Tavrin did not end normally, and its recovery journal is damaged: %1 to the "
            "main list could not be restored."_s.arg(changesCount(content.lostChanges))
                + (kept ? u" A copy of the journal is kept in %1."_s.arg(folder) : QString()),
            Dialogs::Buttons::Ok, Dialogs::Icon::Exclamation, u"Web Tavrin"_s);
        return false;
    }
    const QString prompt
        = u"Web Tavrin did not end normally. Restore the main list it held (%1 entries, not saved)?"_s
              .arg(content.entries.size());
    if (Dialogs::messageBox(
            m_main, prompt, Dialogs::Buttons::YesNo, Dialogs::Icon::Question, u"Web Tavrin"_s)
        != Dialogs::AnswerYes) {
        m_recoveryFolder->discardOrphan(orphan);
        return false;
    }
    m_main->restoreMainList(content.entries, content.listFileKnown, content.listBasePath);
    if (content.lostChanges > 0) {
        Dialogs::messageBox(m_main,
            u"The main list is restored as it was before its last %1: the end of the recovery "
            "journal is damaged, and %2 could not be restored."_s.arg(
                changesCount(content.lostChanges),
                content.lostChanges == 1 ? u"that change"_s : u"those changes"_s),
            Dialogs::Buttons::Ok, Dialogs::Icon::Exclamation, u"Web Tavrin"_s);
    }
    return true;
}

void StartUp::tellRecoveryOff(const QString &reason)
{
    if (m_recoveryOffTold || !m_main)
        return;
    m_recoveryOffTold = true;
    const QString details = u"Recovery is off: %1.\nIf Web Tavrin ends abnormally, an unsaved main "
                            "list cannot be restored: save the list to keep it."_s.arg(reason);
    m_main->showStatusNotice(u"Recovery off"_s, details);
    Dialogs::messageBox(
        m_main, details, Dialogs::Buttons::Ok, Dialogs::Icon::Exclamation, u"Web Tavrin"_s);
    // A page that finished loading meanwhile wrote its state over it.
    if (m_main)
        m_main->showStatusNotice(u"Recovery off"_s, details);
}

void StartUp::endRecovery()
{
    if (m_main)
        m_main->setRecoveryJournal(nullptr);
    if (m_journal)
        m_journal->finish();
    m_journal.reset();
    if (m_recoveryFolder)
        m_recoveryFolder->endRun();
    m_recoveryFolder.reset();
}

void StartUp::abandonRecovery()
{
    if (m_main)
        m_main->setRecoveryJournal(nullptr);
    if (m_journal)
        m_journal->abandon();
    m_journal.reset();
    m_recoveryFolder.reset();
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
    // The end was asked about: the list is saved or given up, and nothing is left to restore.
    endRecovery();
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
        m_findLink = new frmFind(frmFind::Kind::Links, m_findState, m_links->linkListSearch());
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
    m_findUrl = new frmFind(frmFind::Kind::Urls, m_findState, *m_mainListSearch);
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

void StartUp::findNextUrl()
{
    // Find Next belongs to an open Find window; without one there is nothing to go on from, and
    // the window comes up to ask what to find.
    if (m_findUrl && m_findUrl->isVisible()) {
        m_findUrl->findNext();
        return;
    }
    showFindUrl();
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
