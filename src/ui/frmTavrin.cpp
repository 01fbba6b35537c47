#include "frmTavrin.h"

#include "HelpViewer.h"
#include "ListEditing.h"
#include "ListViewSearch.h"
#include "ProgramIcon.h"

#include "Addresses.h"
#include "CaptionFit.h"
#include "Dialogs.h"
#include "HarvestProfiles.h"
#include "ListFileOperations.h"
#include "RecoveryJournal.h"
#include "SharedState.h"
#include "TextListModel.h"
#include "Twips.h"
#include "WebBrowser.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>

#include <array>

using namespace Qt::StringLiterals;

const QString frmTavrin::DesignCaption = u"Web Tavrin"_s;
const QString frmTavrin::ChosenCaption = u"Web Tavrin  "_s;

namespace
{

// The screen height that the design positions of the browser and status labels were drawn for.
constexpr double DesignScreenHeight = 9000.0;

const QColor LightBlue(192, 192, 255);

// How long a harvest waits for the browser to hand over the page. Reading a page of tens of
// megabytes takes seconds; giving up early would list nothing and say nothing.
constexpr int PageReadTimeoutMs = 30000;

// Where each engine option sits in its frame, in twips, and the help topic F1 opens on it; in the
// order the Tab key visits them. Their names and captions come from the harvest profiles.
struct OptionPlace {
    HarvestOption option;
    int left;
    int top;
    int width;
    int height;
    int helpTopic;
};

constexpr std::array<OptionPlace, 6> OptionPlaces { {
    { HarvestOption::Yahoo, 270, 300, 870, 255, 25 },
    { HarvestOption::Google, 1500, 300, 825, 285, 25 },
    { HarvestOption::Excite, 270, 700, 855, 315, 25 },
    { HarvestOption::DMOZ, 1500, 700, 900, 285, 25 },
    { HarvestOption::Altavista, 270, 1100, 975, 300, 25 },
    { HarvestOption::AllLinks, 1515, 1185, 975, 195, 100 },
} };

// A menu of the menu bar or of another menu; the menu and the action that opens it share the name.
template <typename Parent>
QMenu *addNamedMenu(Parent *parent, const QString &caption, const QString &name)
{
    QMenu *menu = parent->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

QAction *named(QAction *action, const QString &name)
{
    action->setObjectName(name);
    return action;
}

QIcon themeIcon(const QString &name, QStyle::StandardPixmap fallback, const QStyle *style)
{
    return QIcon::fromTheme(name, style->standardIcon(fallback));
}

// The browser's answer as the harvest takes it, with the reason the user reads when the page
// could not be read.
PageRead pageReadOf(const WebBrowser::PageText &text)
{
    switch (text.result) {
    case WebBrowser::ReadResult::Read:
        return PageRead::text(text.html, text.baseUrl);
    case WebBrowser::ReadResult::TimedOut:
        return PageRead::failure(u"the browser did not hand over its text within %1 seconds."_s.arg(
            PageReadTimeoutMs / 1000));
    case WebBrowser::ReadResult::Failed:
        return PageRead::failure(u"the browser gave no text for it."_s);
    case WebBrowser::ReadResult::Closed:
        break;
    }
    // The windows went away while the page was read: there is nobody to harvest for.
    return PageRead::closed();
}

} // namespace

frmTavrin::frmTavrin(SharedState &state, const QString &programFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_programFolder(programFolder)
{
    setObjectName(u"frmTavrin"_s);
    setWindowTitle(DesignCaption);
    setWindowIcon(ProgramIcon::icon());
    // The window's design position and size; Initialize sizes it to the screen and start-up
    // shows it maximised.
    placeTwips(this, 165, 735, 4680, 3195);

    m_client = new QWidget(this);
    m_client->setObjectName(u"client"_s);
    setCentralWidget(m_client);
    // Top left to bottom right. The order of creation is the order of the controls on the screen
    // where they overlap, and the order in which a screen reader meets them.
    createToolbar();
    createAddressRow();
    createEngineFrame();
    createListArea();
    createBrowser();
    createStatusBar();
    createMenus();
    setTabOrder();
    m_listFileOperations = std::make_unique<ListFileOperations>(m_state, *this, m_programFolder);
    m_listEditor = new MainListEditor(m_state, lstURL, m_mainList,
        { [this] {
             setCountCaption(QString::number(m_mainList->count()));
             showListButtons();
         },
            [this] { return mnuHarvestSkipDuplicates->isChecked(); },
            [this](const QString &path) {
                m_listFileOperations->OpenListFile(path);
                if (m_journal)
                    m_journal->listFileChanged();
            } },
        this);
}

frmTavrin::~frmTavrin() = default;

QPushButton *frmTavrin::createGraphicalButton(const QString &name, const QString &toolTip,
    const QString &iconName, int standardIcon, int left, int top, int width, int height,
    bool lightBlue)
{
    auto *button = new QPushButton(m_client);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    // A picture and no caption: screen readers read the tooltip.
    button->setAccessibleName(toolTip);
    button->setIcon(themeIcon(iconName, QStyle::StandardPixmap(standardIcon), style()));
    placeTwips(button, left, top, width, height);
    const int side = qMax(16, qMin(button->width(), button->height()) - 10);
    button->setIconSize(QSize(side, side));
    if (lightBlue) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, LightBlue);
        button->setPalette(palette);
        button->setAutoFillBackground(true);
    }
    return button;
}

QLabel *frmTavrin::createButtonLabel(
    const QString &name, const QString &caption, int left, int top, int width, int height)
{
    auto *label = new QLabel(caption, m_client);
    label->setObjectName(name);
    placeTwips(label, left, top, width, height);
    fitCaptionFont(label);
    return label;
}

void frmTavrin::createToolbar()
{
    btnBack = createGraphicalButton(
        u"btnBack"_s, u"Back"_s, u"go-previous"_s, QStyle::SP_ArrowBack, 0, 0, 800, 600);
    btnForward = createGraphicalButton(
        u"btnForward"_s, u"Forward"_s, u"go-next"_s, QStyle::SP_ArrowForward, 780, 0, 800, 600);
    btnStop = createGraphicalButton(
        u"btnStop"_s, u"Whoa!"_s, u"process-stop"_s, QStyle::SP_BrowserStop, 1575, 0, 800, 600);
    btnRefresh = createGraphicalButton(u"btnRefresh"_s, u"Give it to me again"_s, u"view-refresh"_s,
        QStyle::SP_BrowserReload, 2340, 0, 800, 600);
    btnHome = createGraphicalButton(u"btnHome"_s, u"If All Else Fails, View the Instructions"_s,
        u"go-home"_s, QStyle::SP_DirHomeIcon, 3120, 0, 800, 600);

    // The browser comes later, below the list area.
    connect(btnBack, &QPushButton::clicked, this, [this] { m_browser->goBack(); });
    connect(btnForward, &QPushButton::clicked, this, [this] { m_browser->goForward(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { m_browser->stop(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { m_browser->refresh(); });
    connect(btnHome, &QPushButton::clicked, this, &frmTavrin::Initialize);
}

void frmTavrin::createAddressRow()
{
    txtAddress = new QLineEdit(m_client);
    txtAddress->setObjectName(u"txtAddress"_s);
    txtAddress->setToolTip(u"Enter a Web Page Address"_s);
    txtAddress->setAccessibleName(u"Enter a Web Page Address"_s);
    txtAddress->setProperty(HelpTopicProperty, 85);
    placeTwips(txtAddress, 6000, 0, 4935, 300);

    m_go = new QPushButton(u"G&o"_s, m_client);
    m_go->setObjectName(u"Go"_s);
    m_go->setToolTip(u"Open Web Page"_s);
    m_go->setProperty(HelpTopicProperty, 85);
    placeTwips(m_go, 11055, 15, 615, 300);

    connect(m_go, &QPushButton::clicked, this, &frmTavrin::Go);
    connect(txtAddress, &QLineEdit::returnPressed, this, &frmTavrin::handleAddressEnter);
}

void frmTavrin::createEngineFrame()
{
    auto *frame = new QGroupBox(u"Browse Search Engine"_s, m_client);
    frame->setObjectName(u"frameSearchEngine"_s);
    frame->setToolTip(u"Please select a Search Engine, then press Go"_s);
    frame->setProperty(HelpTopicProperty, 25);
    placeTwips(frame, 8460, 585, 2580, 1530);

    m_options = new QButtonGroup(this);
    m_options->setExclusive(true);
    for (const OptionPlace &place : OptionPlaces) {
        const HarvestProfile &profile = ProfileFor(place.option);
        auto *option = new QRadioButton(profile.caption.toString(), frame);
        option->setObjectName(profile.optionButton.toString());
        option->setProperty(HelpTopicProperty, place.helpTopic);
        placeTwips(option, place.left, place.top, place.width, place.height);
        fitCaptionFont(option);
        m_options->addButton(option, int(place.option));
    }
    selectOption(HarvestOption::AllLinks);

    connect(m_options, &QButtonGroup::idClicked, this, &frmTavrin::handleOptionClicked);
}

void frmTavrin::createListArea()
{
    // The frame is drawn around the file box and the list, which are not its children; they are
    // created after it so that they lie on top.
    auto *frame = new QGroupBox(u"Main List Of URLs"_s, m_client);
    frame->setObjectName(u"Frame1"_s);
    placeTwips(frame, 75, 795, 4155, 1935);

    txtLinkFile = new QLineEdit(m_client);
    txtLinkFile->setObjectName(u"txtLinkFile"_s);
    txtLinkFile->setAccessibleName(u"List file name"_s);
    txtLinkFile->setProperty(HelpTopicProperty, 30);
    placeTwips(txtLinkFile, 165, 1005, 3975, 285);

    m_mainList = new TextListModel(this);
    // The main list can grow to a million entries, and is saved and opened whole: it keeps them
    // packed from the start, so appends and saves never make a string per entry.
    m_mainList->setPacked({});
    lstURL = new QListView(m_client);
    lstURL->setObjectName(u"lstURL"_s);
    lstURL->setAccessibleName(u"Main List Of URLs"_s);
    lstURL->setProperty(HelpTopicProperty, 30);
    lstURL->setModel(m_mainList);
    lstURL->setSelectionMode(QAbstractItemView::SingleSelection);
    lstURL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height, so the view never measures a large list entry by entry.
    lstURL->setUniformItemSizes(true);
    placeTwips(lstURL, 210, 1365, 3975, 1230);

    lblCount = new QLabel(m_client);
    lblCount->setObjectName(u"lblCount"_s);
    // A label that shows a value keeps its text as its accessible name, so a screen reader
    // reads the value (and hears of each change); what the value is goes into its description.
    lblCount->setAccessibleDescription(u"Number of URLs in the list"_s);
    placeTwips(lblCount, 4335, 810, 1425, 240);

    btnStart = createGraphicalButton(u"btnStart"_s, u"Open List of URL's You're Collecting"_s,
        u"document-open"_s, QStyle::SP_DialogOpenButton, 4335, 1140, 405, 375);
    btnStart->setProperty(HelpTopicProperty, 30);
    createButtonLabel(u"lblOpen"_s, u"Open List"_s, 4785, 1200, 810, 240);

    btnSave = createGraphicalButton(u"btnSave"_s, u"Save the List of URL's you're collecting"_s,
        u"document-save"_s, QStyle::SP_DialogSaveButton, 4380, 1725, 405, 375);
    btnSave->setProperty(HelpTopicProperty, 35);
    btnSave->hide();
    lblSave = createButtonLabel(u"lblSave"_s, u"Save List"_s, 4785, 1785, 705, 255);
    lblSave->hide();

    btnFind = createGraphicalButton(u"btnFind"_s, u"Search through the list of URL's"_s,
        u"edit-find"_s, QStyle::SP_FileDialogContentsView, 4350, 2295, 405, 375);
    btnFind->setProperty(HelpTopicProperty, 40);
    btnFind->hide();
    lblFind = createButtonLabel(u"lblFind"_s, u"Search List"_s, 4785, 2370, 915, 285);
    lblFind->hide();

    btnLinks = createGraphicalButton(u"btnLinks"_s, u"Click to View Links on the browser page"_s,
        u"insert-link"_s, QStyle::SP_FileDialogListView, 6600, 2145, 1470, 525, false);
    btnLinks->setProperty(HelpTopicProperty, 45);

    connect(lstURL, &QListView::clicked, this, &frmTavrin::handleListClick);
    connect(lstURL, &QListView::doubleClicked, this, &frmTavrin::handleListDoubleClick);
    m_mainListSearch = std::make_unique<ListViewSearch>(
        lstURL, m_mainList, [this](qsizetype index) { setMainListCurrent(index); });
    connect(btnStart, &QPushButton::clicked, this, &frmTavrin::OpenList);
    connect(btnSave, &QPushButton::clicked, this, &frmTavrin::SaveList);
    connect(btnFind, &QPushButton::clicked, this, &frmTavrin::findUrlRequested);
    connect(btnLinks, &QPushButton::clicked, this, &frmTavrin::viewLinksRequested);
}

void frmTavrin::createBrowser()
{
    m_browser = new WebBrowser(m_client);
    m_browser->setObjectName(u"WebBrowser"_s);
    m_browser->setAccessibleName(u"Web page"_s);
    placeTwips(m_browser, 45, 2790, 11805, 4575);

    connect(m_browser, &WebBrowser::downloadBegin, this, &frmTavrin::handleDownloadBegin);
    connect(m_browser, &WebBrowser::downloadComplete, this, &frmTavrin::handleDownloadComplete);
}

void frmTavrin::createStatusBar()
{
    lblStatus = new QLabel(m_client);
    lblStatus->setObjectName(u"lblStatus"_s);
    lblStatus->setAccessibleDescription(u"Load status"_s);
    lblStatus->setFrameStyle(QFrame::Box | QFrame::Plain);
    placeTwips(lblStatus, 90, 7410, 1575, 255);
    LblStatus2 = new QLabel(m_client);
    LblStatus2->setObjectName(u"LblStatus2"_s);
    LblStatus2->setAccessibleDescription(u"Address being loaded"_s);
    LblStatus2->setFrameStyle(QFrame::Box | QFrame::Plain);
    placeTwips(LblStatus2, 1740, 7410, 3015, 255);
}

void frmTavrin::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"menuBar"_s);

    QMenu *mnuFile = addNamedMenu(bar, u"&File"_s, u"mnuFile"_s);
    named(mnuFile->addAction(u"&Open List"_s, this, &frmTavrin::OpenList), u"mnuFileOpenList"_s);
    named(mnuFile->addAction(u"&Save List"_s, this, &frmTavrin::SaveList), u"mnuFileSaveList"_s);
    named(mnuFile->addAction(u"Save List &As..."_s, this, &frmTavrin::SaveListAs),
        u"mnuFileSaveListAs"_s);
    named(mnuFile->addAction(u"&Exit"_s, this, &frmTavrin::Exit), u"mnuFileExit"_s);

    // How a harvest treats today's pages; every item is off at the first start, and the choices
    // are kept from one run to the next.
    QMenu *mnuHarvest = addNamedMenu(bar, u"H&arvest"_s, u"mnuHarvest"_s);
    const std::unique_ptr<QSettings> settings = programSettings();
    auto addSetting = [&](const QString &caption, const QString &name, const QString &key) {
        QAction *item = named(mnuHarvest->addAction(caption), name);
        item->setCheckable(true);
        item->setChecked(settings->value(key, false).toBool());
        connect(item, &QAction::toggled, this,
            [key](bool on) { programSettings()->setValue(key, on); });
        return item;
    };
    mnuHarvestResolve = addSetting(
        u"&Resolve Relative Links"_s, u"mnuHarvestResolve"_s, u"Harvest/ResolveRelativeLinks"_s);
    mnuHarvestUnwrap = addSetting(
        u"&Unwrap Redirect Links"_s, u"mnuHarvestUnwrap"_s, u"Harvest/UnwrapRedirectLinks"_s);
    mnuHarvestSkipDuplicates = addSetting(
        u"Skip &Duplicates"_s, u"mnuHarvestSkipDuplicates"_s, u"Harvest/SkipDuplicates"_s);

    QMenu *mnuHelp = addNamedMenu(bar, u"&Help"_s, u"mnuHelp"_s);
    named(mnuHelp->addAction(u"&Index"_s, this, &frmTavrin::helpIndexRequested), u"mnuHelpIndex"_s);
    named(mnuHelp->addAction(u"&Contents"_s, this, &frmTavrin::helpContentsRequested),
        u"mnuHelpContents"_s);
    named(mnuHelp->addSeparator(), u"DashOff"_s);

    QMenu *ostrel = addNamedMenu(mnuHelp, u"&Ostrel On The Web"_s, u"mnuHelpOstrel"_s);
    named(ostrel->addAction(u"&Home"_s, this, [this] { openMakerPage(Addresses::MakerHomePage); }),
        u"mnuHelpOstrelHome"_s);
    named(ostrel->addAction(
              u"&Download"_s, this, [this] { openMakerPage(Addresses::MakerDownloadPage); }),
        u"mnuHelpOstrelDownload"_s);
    named(ostrel->addAction(
              u"&Contact Us"_s, this, [this] { openMakerPage(Addresses::MakerContactPage); }),
        u"mnuHelpOstrelContact"_s);

    named(mnuHelp->addAction(u"&About Web Tavrin"_s, this, &frmTavrin::aboutRequested),
        u"mnuHelpAbout"_s);
}

void frmTavrin::setTabOrder()
{
    // Top left to bottom right: the toolbar and the address row, then the band below it from
    // left to right (list area, View Links, engine options), then the browser.
    QList<QWidget *> order = { btnBack, btnForward, btnStop, btnRefresh, btnHome, txtAddress, m_go,
        txtLinkFile, lstURL, btnStart, btnSave, btnFind, btnLinks };
    for (QAbstractButton *option : m_options->buttons())
        order.append(option);
    order.append(m_browser);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

QSize frmTavrin::screenSizePixels() const
{
    if (m_screenSize)
        return m_screenSize();
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown ? shown->geometry().size() : QSize(800, 600);
}

QString frmTavrin::instructionsPagePath() const
{
    return QDir::toNativeSeparators(QDir(m_programFolder).filePath(u"tavrinhelp/index.htm"_s));
}

void frmTavrin::Initialize()
{
    // The window, like the rest, is measured in twips; H and W are read at each step.
    const auto screenWidth = [this] { return screenSizePixels().width() * TwipsPerPixel; };
    const auto screenHeight = [this] { return screenSizePixels().height() * TwipsPerPixel; };

    // 1. The window takes the screen's size, its frame included.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(twipsToPixels(screenWidth()) - frame.width(),
        twipsToPixels(screenHeight()) - frame.height());
    // 2.-5. The browser keeps its design share of the screen height.
    const float browserLeft = 45.0f;
    const float browserTop = float(2790.0 / DesignScreenHeight * screenHeight());
    const float browserWidth = float(screenWidth() - 90.0);
    const float browserHeight = float(4575.0 / DesignScreenHeight * screenHeight());
    m_browser->setGeometry(twipsToPixels(browserLeft), twipsToPixels(browserTop),
        twipsToPixels(browserWidth), twipsToPixels(browserHeight));
    // 6. So do the status labels.
    const float statusTop = float(7410.0 / DesignScreenHeight * screenHeight());
    lblStatus->move(lblStatus->x(), twipsToPixels(statusTop));
    LblStatus2->move(LblStatus2->x(), twipsToPixels(statusTop));
    // 7. The local instructions page.
    txtAddress->setText(instructionsPagePath());
    // 8. The help file beside the program.
    m_helpFile = QDir(m_programFolder).filePath(HelpViewer::FileName);
    // 9.
    Go();
}

void frmTavrin::Go()
{
    const QString address = txtAddress->text();
    if (address.isEmpty())
        return;
    LblStatus2->setText(address);
    // A text that makes no address loads nothing; the steps after it run all the same.
    m_browser->navigate(address);
    if (m_browser->isHidden())
        m_browser->show();
}

void frmTavrin::handleAddressEnter()
{
    selectOption(HarvestOption::AllLinks);
    Go();
}

QString frmTavrin::rewrittenAddress(const QString &location)
{
    if (location.contains(u"http://"_s, Qt::CaseSensitive) && location.size() > 7)
        return location.mid(7);
    return location;
}

void frmTavrin::handleDownloadBegin()
{
    lblStatus->setText(u"Loading..."_s);
    setCursor(Qt::WaitCursor);
}

void frmTavrin::handleDownloadComplete()
{
    txtAddress->setText(rewrittenAddress(m_browser->locationURL()));
    lblStatus->setText(u"Complete"_s);
    // setText rather than clear(): only setText tells a screen reader the label changed.
    LblStatus2->setText(QString());
    unsetCursor();
}

void frmTavrin::handleOptionClicked(int option)
{
    // Each engine option puts its engine's home host into the address box; All Links has no
    // host and changes nothing.
    const QStringView host = ProfileFor(HarvestOption(option)).homeHost;
    if (host.isEmpty())
        return;
    txtAddress->setText(host.toString());
    setWindowTitle(ChosenCaption);
}

void frmTavrin::handleListClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    txtAddress->setText(m_mainList->entry(index.row()));
    selectOption(HarvestOption::AllLinks);
}

void frmTavrin::handleListDoubleClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    txtAddress->setText(m_mainList->entry(index.row()));
    setWindowTitle(ChosenCaption);
    selectOption(HarvestOption::AllLinks);
    Go();
}

void frmTavrin::openMakerPage(const QString &address)
{
    txtAddress->setText(address);
    Go();
}

HarvestOption frmTavrin::selectedOption() const
{
    const int checked = m_options->checkedId();
    return checked < 0 ? HarvestOption::AllLinks : HarvestOption(checked);
}

void frmTavrin::selectOption(HarvestOption option)
{
    m_options->button(int(option))->setChecked(true);
}

QString frmTavrin::addressText() const
{
    return txtAddress->text();
}

void frmTavrin::setAddressText(const QString &text)
{
    txtAddress->setText(text);
}

PageRead frmTavrin::pageHtml()
{
    // Nothing of this window is touched after the wait: only the browser's answer is used.
    return pageReadOf(m_browser->readPageHtml(PageReadTimeoutMs));
}

qsizetype frmTavrin::mainListCount() const
{
    return m_mainList->count();
}

QString frmTavrin::mainListEntry(qsizetype index) const
{
    return m_mainList->entry(index);
}

void frmTavrin::appendToMainList(const QStringList &entries)
{
    // One step of the list's history; the count and the buttons follow it.
    m_listEditor->append(entries, u"Append"_s);
}

LinkRewrites frmTavrin::linkRewrites() const
{
    LinkRewrites rewrites;
    rewrites.resolveRelative = mnuHarvestResolve->isChecked();
    rewrites.unwrapRedirects = mnuHarvestUnwrap->isChecked();
    rewrites.skipDuplicates = mnuHarvestSkipDuplicates->isChecked();
    return rewrites;
}

void frmTavrin::mainListMatchesFile()
{
    m_listEditor->listSaved();
    // Its file holds it now: nothing to restore.
    if (m_journal)
        m_journal->clear();
}

void frmTavrin::restoreMainList(
    const PackedList &entries, bool listFileKnown, const QString &basePath)
{
    m_listEditor->listRestored();
    m_mainList->setPacked(entries);
    setCountCaption(QString::number(entries.size()));
    showListButtons();
    m_state.ListFileKnown = listFileKnown;
    if (listFileKnown) {
        m_state.ListBasePath = basePath;
        setLinkFileText(QDir::toNativeSeparators(basePath + u".txt"_s));
    }
    m_state.ListSaved = false;
}

void frmTavrin::setRecoveryJournal(RecoveryJournal *journal)
{
    m_journal = journal;
    if (journal) {
        journal->setSource({ [this] { return m_mainList->packed(); },
            [this] {
                return RecoveryJournal::ListFileState { m_state.ListFileKnown,
                    m_state.ListFileKnown ? m_state.ListBasePath : QString() };
            },
            [this] { return m_state.ListSaved; } });
    }
    m_listEditor->setJournal(journal);
}

void frmTavrin::showStatusNotice(const QString &text, const QString &details)
{
    lblStatus->setText(text);
    lblStatus->setToolTip(details);
}

std::unique_ptr<QSettings> frmTavrin::programSettings()
{
    return std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, u"Ostrel"_s, u"Web Tavrin"_s);
}

void frmTavrin::setMainListCurrent(qsizetype index)
{
    if (index < 0 || index >= m_mainList->count())
        return;
    const QModelIndex current = m_mainList->index(int(index));
    lstURL->setCurrentIndex(current);
    lstURL->scrollTo(current);
    handleListClick(current);
}

SearchableList &frmTavrin::mainListSearch()
{
    return *m_mainListSearch;
}

// --- ListFileHost ----------------------------------------------------------------------------

QStringList frmTavrin::mainListEntries() const
{
    return m_mainList->entries();
}

void frmTavrin::setMainListEntries(const QStringList &entries)
{
    setMainListPacked(PackedList::fromStrings(entries));
}

PackedList frmTavrin::mainListPacked() const
{
    return m_mainList->packed();
}

void frmTavrin::setMainListPacked(const PackedList &entries)
{
    // A list from its file: its history starts here, and there is nothing to restore.
    m_listEditor->listOpened();
    m_mainList->setPacked(entries);
    if (m_journal)
        m_journal->clear();
}

QString frmTavrin::linkFileText() const
{
    return txtLinkFile->text();
}

void frmTavrin::setLinkFileText(const QString &text)
{
    txtLinkFile->setText(text);
}

void frmTavrin::setCountCaption(const QString &caption)
{
    lblCount->setText(caption);
}

void frmTavrin::showListButtons()
{
    btnFind->show();
    btnSave->show();
    lblFind->show();
    lblSave->show();
}

// --- List file operations ----------------------------------------------------------------------

void frmTavrin::OpenList()
{
    m_listFileOperations->OpenList();
    if (m_journal)
        m_journal->listFileChanged();
}

void frmTavrin::SaveList()
{
    m_listFileOperations->SaveList();
    if (m_journal)
        m_journal->listFileChanged();
}

void frmTavrin::SaveListAs()
{
    m_listFileOperations->SaveListAs();
    if (m_journal)
        m_journal->listFileChanged();
}

// --- The end of the program --------------------------------------------------------------------

bool frmTavrin::askExitAnyways()
{
    return Dialogs::messageBox(this, u"List not saved. Exit anyways?"_s, Dialogs::Buttons::YesNo,
               Dialogs::Icon::None, u"Unsaved Data"_s)
        == Dialogs::AnswerYes;
}

void frmTavrin::requestEnd()
{
    m_ending = Ending::Requested;
    Q_EMIT endRequested();
}

void frmTavrin::Exit()
{
    // Asked and answered already: the end is under way.
    if (m_ending != Ending::None)
        return;
    if (!m_state.ListSaved && !askExitAnyways())
        return;
    // The list is given up: nothing asks about it any more.
    m_state.ListSaved = true;
    requestEnd();
}

void frmTavrin::closeEvent(QCloseEvent *event)
{
    if (m_ending == Ending::None) {
        // No leaves everything as it was; ListSaved stays as it is either way.
        if (!m_state.ListSaved && !askExitAnyways()) {
            event->ignore();
            return;
        }
        // Start-up unloads the windows from here (closeForUnload) unless a harvest must end first.
        requestEnd();
    }
    // The window goes with the others, never ahead of them: while start-up waits for a harvest to
    // end, a close keeps it as it is and asks nothing.
    event->setAccepted(m_ending == Ending::Unloading);
}

void frmTavrin::closeForUnload()
{
    m_ending = Ending::Unloading;
    // From inside this window's own closeEvent the close is already under way and this returns
    // at once; the event then goes ahead.
    close();
}
