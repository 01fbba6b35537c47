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
    , m_programFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                              : programFolder)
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
        || QCoreApplication::applicationName() == QFileInfo(QCoreApplication::applicationFilePath()).fileName())
        QCoreApplication::setApplicationName(u"Web Tavrin"_s);
    // Desktops without an icon theme of their own still get pictures on the buttons.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor"_s)
        QIcon::setFallbackThemeName(u"Adwaita"_s);

    const QString problem = browserComponentProblem();
    if (!problem.isEmpty()) {
        Dialogs::messageBox(nullptr, problem, Dialogs::Buttons::Ok, Dialogs::Icon::Critical);
        return false;
    }

    // 1.
    m_findUrl = new frmFindURL;
    m_forms.add(m_findUrl);
    // 2.
    m_state.UrlFoundIndex = -1;
    m_state.LinkFoundIndex = -1;
    // 3.
    m_main = new frmTavrin(m_state, m_forms, m_programFolder);
    connect(m_main, &frmTavrin::findUrlRequested, this, &StartUp::showFindUrl);
    connect(m_main, &frmTavrin::aboutRequested, this, &StartUp::showAbout);
    connect(m_main, &frmTavrin::programEnding, this, &StartUp::ended);
    m_main->Initialize();
    // 4.
    m_state.ListFileKnown = false;
    m_state.ListSaved = true;
    // 5.
    m_links = new frmLinks(m_state, *m_main);
    m_forms.add(m_links);
    connect(m_main, &frmTavrin::viewLinksRequested, this, &StartUp::showLinks);
    connect(m_links, &frmLinks::findLinkRequested, this, &StartUp::showFindLink);
    // A harvest that is scanning ends before any window is unloaded.
    m_main->beforeShutdown = [links = QPointer<frmLinks>(m_links)](const auto &unload) {
        return links && links->endHarvestThen(unload);
    };
    // 6.
    m_state.LinksHarvested = false;
    // 7.
    m_main->showMaximized();
    return true;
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
