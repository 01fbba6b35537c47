#include "frmTavrin.h"

#include "HelpViewer.h"
#include "ListEditing.h"
#include "ListViewSearch.h"
#include "ProgramIcon.h"

#include "Addresses.h"
#include "BrowserStatus.h"
#include "Dialogs.h"
#include "HarvestProfiles.h"
#include "ListFileOperations.h"
#include "RecoveryJournal.h"
#include "ResultProfiles.h"
#include "ShownPageHarvest.h"
#include "TextListModel.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "WindowPlace.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

const QString frmTavrin::DesignCaption = u"Web Tavrin"_s;
const QString frmTavrin::ChosenCaption = u"Web Tavrin  "_s;

namespace
{

const QColor LightBlue(192, 192, 255);

// The smallest size the window lets itself be made, where every control still shows whole.
constexpr QSize MinimumWindowSize(800, 600);
// The first split between the top band (the list area) and the browser, as weights: on a screen
// 1024 pixels high the main list shows well over a dozen rows, and the browser keeps the most.
const QList<int> DefaultSplit { 400, 600 };

// The folder of the last list file chosen, in the program's settings file.
const QString LastListFolderKey = u"Files/LastListFolder"_s;

// The engine options, in the order the frame shows them (two a row, left to right) and the Tab
// key visits them, with the help topic F1 opens on each. The names and captions of the scanning
// options come from their harvest profiles; Search Results, which has none, names itself here.
struct OptionPlace {
    HarvestOption option;
    int helpTopic;
    QStringView name = {};
    QStringView caption = {};
};

constexpr int OptionColumns = 2;

constexpr std::array OptionPlaces {
    OptionPlace { HarvestOption::Yahoo, 25 },
    OptionPlace { HarvestOption::Google, 25 },
    OptionPlace { HarvestOption::Excite, 25 },
    OptionPlace { HarvestOption::DMOZ, 25 },
    OptionPlace { HarvestOption::Altavista, 25 },
    OptionPlace { HarvestOption::AllLinks, 100 },
    OptionPlace { HarvestOption::SearchResults, frmTavrin::SearchResultsHelpTopic, u"optResults",
        u"Search Results" },
};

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

// The size a control was drawn at, in pixels.
QSize designSize(int widthTwips, int heightTwips)
{
    return QSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
}

} // namespace

frmTavrin::frmTavrin(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_programFolder(programFolder)
{
    setObjectName(u"frmTavrin"_s);
    setWindowTitle(DesignCaption);
    setWindowIcon(ProgramIcon::icon());
    setMinimumSize(MinimumWindowSize);

    m_client = new QWidget(this);
    m_client->setObjectName(u"client"_s);
    setCentralWidget(m_client);
    // Top left to bottom right. The order of creation is the order in which a screen reader
    // meets the controls.
    createToolbar();
    createAddressRow();
    createListArea();
    createEngineFrame();
    createBrowser();
    createStatusBar();
    createLayout();
    m_place = std::make_unique<WindowPlace>(*this, *m_splitter, MinimumWindowSize, DefaultSplit);
    createMenus();
    setTabOrder();
    m_shownPage = std::make_unique<ShownPageHarvest>(*m_browser, m_programFolder,
        ShownPageHarvest::Choices { [this] { return selectedOption(); },
            [this] { return addressText(); }, [this] { return linkRewrites(); },
            [this](const QUrl &address) {
                // As Go shows a load: the address being loaded in the second status box, the
                // address box following once the page is shown.
                LblStatus2->setText(address.toDisplayString());
            } });
    m_listFileOperations = std::make_unique<ListFileOperations>(m_listFileStatus, *this);
    m_listEditor = new MainListEditor(m_listFileStatus, lstURL, m_mainList,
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

frmTavrin::~frmTavrin()
{
    // Its progress dialog is one of the window's children.
    dropMainListHarvest();
}

QPushButton *frmTavrin::createGraphicalButton(const QString &name, const QString &toolTip,
    const QString &iconName, int standardIcon, QSize size, bool lightBlue)
{
    auto *button = new QPushButton(m_client);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    // A picture and no caption: screen readers read the tooltip.
    button->setAccessibleName(toolTip);
    button->setIcon(themeIcon(iconName, QStyle::StandardPixmap(standardIcon), style()));
    // The size it was drawn at; the layout moves it, never squeezes it.
    button->setFixedSize(size);
    const int side = qMax(16, qMin(size.width(), size.height()) - 10);
    button->setIconSize(QSize(side, side));
    if (lightBlue) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, LightBlue);
        button->setPalette(palette);
        button->setAutoFillBackground(true);
    }
    return button;
}

QLabel *frmTavrin::createButtonLabel(const QString &name, const QString &caption)
{
    auto *label = new QLabel(caption, m_client);
    label->setObjectName(name);
    return label;
}

void frmTavrin::createToolbar()
{
    const QSize size = designSize(800, 600);
    btnBack = createGraphicalButton(
        u"btnBack"_s, u"Back"_s, u"go-previous"_s, QStyle::SP_ArrowBack, size);
    btnForward = createGraphicalButton(
        u"btnForward"_s, u"Forward"_s, u"go-next"_s, QStyle::SP_ArrowForward, size);
    btnStop = createGraphicalButton(
        u"btnStop"_s, u"Whoa!"_s, u"process-stop"_s, QStyle::SP_BrowserStop, size);
    btnRefresh = createGraphicalButton(u"btnRefresh"_s, u"Give it to me again"_s, u"view-refresh"_s,
        QStyle::SP_BrowserReload, size);
    btnHome = createGraphicalButton(u"btnHome"_s, u"If All Else Fails, View the Instructions"_s,
        u"go-home"_s, QStyle::SP_DirHomeIcon, size);

    // The browser comes later, below the list area.
    connect(btnBack, &QPushButton::clicked, this, &frmTavrin::goBack);
    connect(btnForward, &QPushButton::clicked, this, &frmTavrin::goForward);
    connect(btnStop, &QPushButton::clicked, this, &frmTavrin::stop);
    connect(btnRefresh, &QPushButton::clicked, this, &frmTavrin::refresh);
    connect(btnHome, &QPushButton::clicked, this, &frmTavrin::Initialize);
}

void frmTavrin::createAddressRow()
{
    txtAddress = new QLineEdit(m_client);
    txtAddress->setObjectName(u"txtAddress"_s);
    txtAddress->setToolTip(u"Enter a Web Page Address"_s);
    txtAddress->setAccessibleName(u"Enter a Web Page Address"_s);
    txtAddress->setProperty(HelpTopicProperty, 85);
    // Never narrower than it was drawn; wider as the window allows.
    txtAddress->setMinimumWidth(designSize(4935, 300).width());

    m_go = new QPushButton(u"G&o"_s, m_client);
    m_go->setObjectName(u"Go"_s);
    m_go->setToolTip(u"Open Web Page"_s);
    m_go->setProperty(HelpTopicProperty, 85);
    m_go->setMinimumWidth(designSize(615, 300).width());

    connect(m_go, &QPushButton::clicked, this, &frmTavrin::Go);
    connect(txtAddress, &QLineEdit::returnPressed, this, &frmTavrin::handleAddressEnter);
}

void frmTavrin::createEngineFrame()
{
    frameSearchEngine = new QGroupBox(u"Browse Search Engine"_s, m_client);
    frameSearchEngine->setObjectName(u"frameSearchEngine"_s);
    frameSearchEngine->setToolTip(u"Please select a Search Engine, then press Go"_s);
    frameSearchEngine->setProperty(HelpTopicProperty, 25);
    frameSearchEngine->setMinimumWidth(designSize(2580, 1530).width());

    // The options fill the frame two a row, in the order of their table.
    auto *grid = new QGridLayout(frameSearchEngine);
    grid->setObjectName(u"optionGrid"_s);
    m_options = new QButtonGroup(this);
    m_options->setExclusive(true);
    for (int i = 0; i < int(OptionPlaces.size()); ++i) {
        const OptionPlace &place = OptionPlaces[size_t(i)];
        const HarvestProfile &profile = ProfileFor(place.option);
        const QStringView caption = place.caption.isEmpty() ? profile.caption : place.caption;
        auto *option = new QRadioButton(caption.toString(), frameSearchEngine);
        option->setObjectName(
            (place.name.isEmpty() ? profile.optionButton : place.name).toString());
        option->setProperty(HelpTopicProperty, place.helpTopic);
        grid->addWidget(option, i / OptionColumns, i % OptionColumns);
        m_options->addButton(option, int(place.option));
    }
    selectOption(HarvestOption::AllLinks);

    connect(m_options, &QButtonGroup::idClicked, this, &frmTavrin::handleOptionClicked);
}

void frmTavrin::createListArea()
{
    // The frame around the file box and the list.
    Frame1 = new QGroupBox(u"Main List Of URLs"_s, m_client);
    Frame1->setObjectName(u"Frame1"_s);
    Frame1->setMinimumWidth(designSize(4155, 1935).width());

    txtLinkFile = new QLineEdit(Frame1);
    txtLinkFile->setObjectName(u"txtLinkFile"_s);
    txtLinkFile->setAccessibleName(u"List file name"_s);
    txtLinkFile->setProperty(HelpTopicProperty, 30);

    m_mainList = new TextListModel(this);
    // The main list can grow to a million entries, and is saved and opened whole: it keeps them
    // packed from the start, so appends and saves never make a string per entry.
    m_mainList->setPacked({});
    lstURL = new QListView(Frame1);
    lstURL->setObjectName(u"lstURL"_s);
    lstURL->setAccessibleName(u"Main List Of URLs"_s);
    lstURL->setProperty(HelpTopicProperty, 30);
    lstURL->setModel(m_mainList);
    lstURL->setSelectionMode(QAbstractItemView::SingleSelection);
    lstURL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height, so the view never measures a large list entry by entry.
    lstURL->setUniformItemSizes(true);
    // However small the top band is made, a few rows stay in sight.
    lstURL->setMinimumHeight(lstURL->fontMetrics().height() * 4);

    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(txtLinkFile);
    frameLayout->addWidget(lstURL, 1);

    lblCount = new QLabel(m_client);
    lblCount->setObjectName(u"lblCount"_s);
    // A label that shows a value keeps its text as its accessible name, so a screen reader
    // reads the value (and hears of each change); what the value is goes into its description.
    lblCount->setAccessibleDescription(u"Number of URLs in the list"_s);
    lblCount->setMinimumWidth(designSize(1425, 240).width());

    const QSize listButton = designSize(405, 375);
    btnStart = createGraphicalButton(u"btnStart"_s, u"Open List of URL's You're Collecting"_s,
        u"document-open"_s, QStyle::SP_DialogOpenButton, listButton);
    btnStart->setProperty(HelpTopicProperty, 30);
    lblOpen = createButtonLabel(u"lblOpen"_s, u"Open List"_s);

    btnSave = createGraphicalButton(u"btnSave"_s, u"Save the List of URL's you're collecting"_s,
        u"document-save"_s, QStyle::SP_DialogSaveButton, listButton);
    btnSave->setProperty(HelpTopicProperty, 35);
    lblSave = createButtonLabel(u"lblSave"_s, u"Save List"_s);

    btnFind = createGraphicalButton(u"btnFind"_s, u"Search through the list of URL's"_s,
        u"edit-find"_s, QStyle::SP_FileDialogContentsView, listButton);
    btnFind->setProperty(HelpTopicProperty, 40);
    lblFind = createButtonLabel(u"lblFind"_s, u"Search List"_s);
    // Hidden until there is a list to save and search; their places stay, so nothing moves when
    // they appear.
    for (QWidget *hidden : { static_cast<QWidget *>(btnSave), static_cast<QWidget *>(lblSave),
             static_cast<QWidget *>(btnFind), static_cast<QWidget *>(lblFind) }) {
        QSizePolicy policy = hidden->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        hidden->setSizePolicy(policy);
        hidden->hide();
    }

    // The one command that matters most says what it does beside its picture.
    btnLinks = createGraphicalButton(u"btnLinks"_s, u"Click to View Links on the browser page"_s,
        u"insert-link"_s, QStyle::SP_FileDialogListView, designSize(1470, 525), false);
    btnLinks->setText(u"View Links"_s);
    btnLinks->setAccessibleName(u"View Links"_s);
    btnLinks->setAccessibleDescription(btnLinks->toolTip());
    btnLinks->setIconSize(btnLinks->iconSize().boundedTo(QSize(24, 24)));
    btnLinks->setFixedSize(btnLinks->size().expandedTo(btnLinks->sizeHint()));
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
    m_browser->setMinimumSize(200, 120);
    // The instructions pages read their own folder (their style sheet); no other page reads files.
    m_browser->setOwnPagesFolder(QDir(m_programFolder).filePath(u"tavrinhelp"_s));

    connect(m_browser, &WebBrowser::downloadBegin, this, &frmTavrin::handleDownloadBegin);
    connect(m_browser, &WebBrowser::downloadComplete, this, &frmTavrin::handleDownloadComplete);
    connect(m_browser, &WebBrowser::locationChanged, this, &frmTavrin::shownPageChanged);
    connect(m_browser, &WebBrowser::downloadComplete, this, &frmTavrin::shownPageChanged);
    connect(m_browser, &WebBrowser::loadProgress, this, &frmTavrin::handleLoadProgress);
    connect(m_browser, &WebBrowser::rendererStopped, this, &frmTavrin::handleRendererStopped);
    connect(m_browser, &WebBrowser::fileDownloadChanged, this, &frmTavrin::handleFileDownload);
    connect(m_browser, &WebBrowser::permissionRefused, this,
        [this](const QString &what, const QString &host) {
            showBrowserNote(u"Refused: %1 asked for %2"_s.arg(host, what));
        });
    connect(m_browser, &WebBrowser::dialogsRefused, this, [this](const QString &host) {
        showBrowserNote(u"Refused: more boxes from %1"_s.arg(host));
    });
}

void frmTavrin::createStatusBar()
{
    // A long status or address never widens the window: the labels take the width they are given,
    // at least the width they were drawn at.
    const auto statusLabel = [this](const QString &name, const QString &description, int width) {
        auto *label = new QLabel(m_client);
        label->setObjectName(name);
        label->setAccessibleDescription(description);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        label->setMinimumSize(
            designSize(width, 255).expandedTo(QSize(0, label->sizeHint().height())));
        return label;
    };
    lblStatus = statusLabel(u"lblStatus"_s, u"Load status"_s, 1575);
    LblStatus2 = statusLabel(u"LblStatus2"_s, u"Address being loaded"_s, 3015);
}

void frmTavrin::createLayout()
{
    // Top to bottom: the toolbar with the address row, the top band and the browser with a
    // splitter between them, the status boxes. Every resize lays them out again in the window.
    auto *window = new QVBoxLayout(m_client);
    window->setContentsMargins(4, 2, 4, 4);
    window->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    for (QWidget *button : { btnBack, btnForward, btnStop, btnRefresh, btnHome })
        top->addWidget(button);
    top->addSpacing(12);
    top->addWidget(txtAddress, 1, Qt::AlignVCenter);
    top->addSpacing(6);
    top->addWidget(m_go, 0, Qt::AlignVCenter);
    window->addLayout(top);

    // The top band: the list area at the left, taking the width to spare; View Links and the
    // engine frame beside it.
    m_band = new QWidget(m_client);
    auto *band = new QHBoxLayout(m_band);
    band->setContentsMargins(0, 0, 0, 0);
    band->addWidget(Frame1, 1);

    auto *listButtons = new QGridLayout;
    listButtons->setVerticalSpacing(4);
    listButtons->addWidget(lblCount, 0, 0, 1, 2);
    const std::array<std::pair<QPushButton *, QLabel *>, 3> rows { { { btnStart, lblOpen },
        { btnSave, lblSave }, { btnFind, lblFind } } };
    int row = 1;
    for (const auto &[button, label] : rows) {
        listButtons->addWidget(button, row, 0);
        listButtons->addWidget(label, row, 1);
        ++row;
    }
    listButtons->setRowStretch(row, 1);
    band->addLayout(listButtons);
    band->addSpacing(12);

    // View Links at the foot of the band, as drawn; the engine frame at its head.
    auto *links = new QVBoxLayout;
    links->addStretch(1);
    links->addWidget(btnLinks);
    band->addLayout(links);
    band->addSpacing(12);
    auto *engines = new QVBoxLayout;
    engines->addWidget(frameSearchEngine);
    engines->addStretch(1);
    band->addLayout(engines);

    // The user decides how tall the list is: the band and the browser share the height, and a
    // resize shares out the change in the proportion of the first split.
    m_splitter = new QSplitter(Qt::Vertical, m_client);
    m_splitter->setObjectName(u"splitter"_s);
    m_splitter->setAccessibleName(u"Between the main list and the browser"_s);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_band);
    m_splitter->addWidget(m_browser);
    m_splitter->setStretchFactor(0, DefaultSplit.at(0));
    m_splitter->setStretchFactor(1, DefaultSplit.at(1));
    m_splitter->setSizes(DefaultSplit);
    window->addWidget(m_splitter, 1);

    auto *status = new QHBoxLayout;
    status->addWidget(lblStatus, 1);
    status->addWidget(LblStatus2, 2);
    window->addLayout(status);
}

void frmTavrin::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"menuBar"_s);

    // The keys people expect show beside the items; they work wherever the focus is in the
    // window, the page included. None is a key of the lists' own (copy, paste, undo, Delete).
    QMenu *mnuFile = addNamedMenu(bar, u"&File"_s, u"mnuFile"_s);
    named(mnuFile->addAction(u"&Open List"_s, this, &frmTavrin::OpenList), u"mnuFileOpenList"_s)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    named(mnuFile->addAction(u"&Save List"_s, this, &frmTavrin::SaveList), u"mnuFileSaveList"_s)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    named(mnuFile->addAction(u"Save List &As..."_s, this, &frmTavrin::SaveListAs),
        u"mnuFileSaveListAs"_s)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    named(mnuFile->addSeparator(), u"mnuFileDashFind"_s);
    // The Find window over the main list, as the Search List button shows it; also before that
    // button appears, when it finds nothing in the empty list and says so.
    named(mnuFile->addAction(u"&Find..."_s, this, &frmTavrin::findUrlRequested), u"mnuFileFind"_s)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    named(mnuFile->addAction(u"Find &Next"_s, this, &frmTavrin::findNextRequested),
        u"mnuFileFindNext"_s)
        ->setShortcut(QKeySequence(Qt::Key_F3));
    named(mnuFile->addSeparator(), u"mnuFileDashExit"_s);
    named(mnuFile->addAction(u"&Exit"_s, this, &frmTavrin::Exit), u"mnuFileExit"_s)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The toolbar's commands, for the keyboard.
    QMenu *mnuBrowse = addNamedMenu(bar, u"&Browse"_s, u"mnuBrowse"_s);
    named(mnuBrowse->addAction(u"&Back"_s, this, &frmTavrin::goBack), u"mnuBrowseBack"_s)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    named(mnuBrowse->addAction(u"&Forward"_s, this, &frmTavrin::goForward), u"mnuBrowseForward"_s)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    // Escape stops a load, and only while one runs: at other times the key is the controls' own.
    mnuBrowseStop
        = named(mnuBrowse->addAction(u"&Stop"_s, this, &frmTavrin::stop), u"mnuBrowseStop"_s);
    mnuBrowseStop->setShortcut(QKeySequence(Qt::Key_Escape));
    mnuBrowseStop->setEnabled(false);
    named(mnuBrowse->addAction(u"&Refresh"_s, this, &frmTavrin::refresh), u"mnuBrowseRefresh"_s)
        ->setShortcut(QKeySequence(Qt::Key_F5));
    named(mnuBrowse->addSeparator(), u"mnuBrowseDash"_s);
    named(mnuBrowse->addAction(u"&Address Box"_s, this, &frmTavrin::focusAddressBox),
        u"mnuBrowseAddress"_s)
        ->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6) });

    // How a harvest treats today's pages; every item is off at the first start, and the choices
    // are kept from one run to the next.
    QMenu *mnuHarvest = addNamedMenu(bar, u"H&arvest"_s, u"mnuHarvest"_s);
    named(mnuHarvest->addAction(u"&View Links"_s, this, &frmTavrin::viewLinksRequested),
        u"mnuHarvestViewLinks"_s)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // Every address of the main list, in pages of their own: the shown page stays as it is.
    mnuHarvestMainList = named(
        mnuHarvest->addAction(u"Harvest &Main List..."_s, this, &frmTavrin::harvestMainList),
        u"mnuHarvestMainList"_s);
    mnuHarvestMainList->setStatusTip(
        u"Harvest every address of the main list with the selected option"_s);
    named(mnuHarvest->addSeparator(), u"mnuHarvestDash"_s);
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

QString frmTavrin::instructionsPagePath() const
{
    return QDir::toNativeSeparators(QDir(m_programFolder).filePath(u"tavrinhelp/index.htm"_s));
}

void frmTavrin::Initialize()
{
    // The window's layout follows its size by itself, at every resize: nothing here sizes the
    // window to the screen or places the browser and the status boxes by the screen's height, and
    // Home leaves the window as big as the user made it.
    // The local instructions page.
    txtAddress->setText(instructionsPagePath());
    // The help file beside the program.
    m_helpFile = QDir(m_programFolder).filePath(HelpViewer::FileName);
    Go();
}

void frmTavrin::showAtStart()
{
    m_place->showAtStart(*programSettings());
}

void frmTavrin::saveWindowPlace() const
{
    m_place->save(*programSettings());
}

QString frmTavrin::lastListFolder() const
{
    return programSettings()->value(LastListFolderKey).toString();
}

void frmTavrin::rememberListFolder(const QString &folder)
{
    programSettings()->setValue(LastListFolderKey, folder);
}

void frmTavrin::goBack()
{
    m_browser->goBack();
}

void frmTavrin::goForward()
{
    m_browser->goForward();
}

void frmTavrin::stop()
{
    m_browser->stop();
}

void frmTavrin::refresh()
{
    m_browser->refresh();
}

void frmTavrin::focusAddressBox()
{
    // Ready to type over, as in every browser.
    txtAddress->setFocus(Qt::ShortcutFocusReason);
    txtAddress->selectAll();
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
    // What the browser said about the page before belongs to that page.
    m_browserNote.clear();
    setCursor(Qt::WaitCursor);
    mnuBrowseStop->setEnabled(true);
}

void frmTavrin::handleLoadProgress(int percent)
{
    lblStatus->setText(BrowserStatus::progress(percent));
}

void frmTavrin::handleDownloadComplete()
{
    txtAddress->setText(rewrittenAddress(m_browser->locationURL()));
    lblStatus->setText(BrowserStatus::afterLoad(m_browser->lastLoad()));
    // setText rather than clear(): only setText tells a screen reader the label changed. A note
    // that the page earned while it loaded (a refused permission) stays to be read.
    LblStatus2->setText(m_browserNote);
    unsetCursor();
    mnuBrowseStop->setEnabled(false);
}

void frmTavrin::handleRendererStopped()
{
    lblStatus->setText(u"Failed: the page renderer stopped"_s);
    // The page is gone; Refresh loads it again in a new renderer.
    LblStatus2->setText(u"Give it to me again (Refresh) reloads the page"_s);
    unsetCursor();
}

void frmTavrin::handleFileDownload(const WebBrowser::FileDownload &download)
{
    // A page that loads has the status boxes; a download takes them when it loads no more.
    if (m_browser->isLoading())
        return;
    lblStatus->setText(BrowserStatus::fileDownload(download));
    LblStatus2->setText(QDir::toNativeSeparators(download.path));
}

void frmTavrin::showBrowserNote(const QString &note)
{
    // Said once; while the page loads, the address stays in the box until the load ends.
    m_browserNote = note;
    if (!m_browser->isLoading())
        LblStatus2->setText(note);
}

void frmTavrin::handleOptionClicked(int option)
{
    // Search Results harvests the result page the user is on already: the address stays.
    if (HarvestOption(option) == HarvestOption::SearchResults)
        return;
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
    loadLink(m_mainList->entry(index.row()));
}

void frmTavrin::loadLink(const QString &address)
{
    txtAddress->setText(address);
    setWindowTitle(ChosenCaption);
    selectOption(HarvestOption::AllLinks);
    Go();
}

QUrl frmTavrin::shownPageAddress() const
{
    return m_browser->location();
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

HarvestInputs &frmTavrin::harvestInputs()
{
    return *m_shownPage;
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
    // The user appended to the list: it is no longer its file's, whether or not Skip Duplicates
    // found anything new in it.
    if (!entries.isEmpty())
        m_listFileStatus.ListSaved = false;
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
    m_listFileStatus.ListFileKnown = listFileKnown;
    if (listFileKnown) {
        m_listFileStatus.ListBasePath = basePath;
        setLinkFileText(QDir::toNativeSeparators(basePath + u".txt"_s));
    }
    m_listFileStatus.ListSaved = false;
}

void frmTavrin::setRecoveryJournal(RecoveryJournal *journal)
{
    m_journal = journal;
    if (journal) {
        journal->setSource({ [this] { return m_mainList->packed(); },
            [this] {
                return RecoveryJournal::ListFileState { m_listFileStatus.ListFileKnown,
                    m_listFileStatus.ListFileKnown ? m_listFileStatus.ListBasePath : QString() };
            },
            [this] { return m_listFileStatus.ListSaved; } });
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

// --- Harvest Main List ---------------------------------------------------------------------------

void frmTavrin::harvestMainList()
{
    if (m_mainListHarvest || m_ending != Ending::None)
        return;
    const QStringList entries = m_mainList->entries();
    if (std::all_of(entries.begin(), entries.end(),
            [](const QString &entry) { return entry.trimmed().isEmpty(); })) {
        Dialogs::messageBox(this, u"The main list holds no addresses to harvest."_s,
            Dialogs::Buttons::Ok, Dialogs::Icon::Exclamation, MainListHarvest::Title);
        return;
    }
    const HarvestOption option = selectedOption();
    std::unique_ptr<ResultProfiles> profiles;
    if (option == HarvestOption::SearchResults) {
        // As View Links says them: the faulty files are left out, the others serve.
        QStringList untold;
        profiles = m_shownPage->readResultProfiles(&untold);
        if (!untold.isEmpty()) {
            Dialogs::messageBox(this, ProfileProblemsPrompt(untold), Dialogs::Buttons::Ok,
                Dialogs::Icon::Exclamation, ProfileProblemsTitle());
        }
        // The program may have begun to end while the box was open.
        if (m_mainListHarvest || m_ending != Ending::None)
            return;
    }
    m_mainListHarvest = std::make_unique<MainListHarvest>(
        option, linkRewrites(), std::move(profiles), MainListHarvest::poolOptionsFor(option), this);
    connect(m_mainListHarvest.get(), &MainListHarvest::finished, this,
        &frmTavrin::handleMainListHarvestEnded);
    mnuHarvestMainList->setEnabled(false);
    m_mainListHarvest->start(entries);
    if (m_mainListHarvest && m_mainListHarvest->progressDialog())
        Q_EMIT mainListHarvestStarted(m_mainListHarvest->progressDialog());
}

void frmTavrin::handleMainListHarvestEnded()
{
    // Its pool may be what is speaking: the harvest goes once the event loop has it back.
    MainListHarvest *harvest = m_mainListHarvest.release();
    harvest->disconnect(this);
    harvest->deleteLater();
    mnuHarvestMainList->setEnabled(true);
    Q_EMIT mainListHarvested(harvest->takeResult());
}

void frmTavrin::dropMainListHarvest()
{
    if (!m_mainListHarvest)
        return;
    m_mainListHarvest->disconnect(this);
    m_mainListHarvest.reset();
    mnuHarvestMainList->setEnabled(true);
}

// --- The end of the program --------------------------------------------------------------------

bool frmTavrin::askExitAnyways()
{
    // Yes throws the list away: Enter answers No.
    return Dialogs::messageBox(this, u"List not saved. Exit anyways?"_s, Dialogs::Buttons::YesNo,
               Dialogs::Icon::None, u"Unsaved Data"_s, Dialogs::DefaultButton::No)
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
    if (!m_listFileStatus.ListSaved && !askExitAnyways())
        return;
    // The list is given up: nothing asks about it any more.
    m_listFileStatus.ListSaved = true;
    requestEnd();
}

void frmTavrin::closeEvent(QCloseEvent *event)
{
    if (m_ending == Ending::None) {
        // No leaves everything as it was; ListSaved stays as it is either way.
        if (!m_listFileStatus.ListSaved && !askExitAnyways()) {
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
    // The next run opens the window where the user leaves it now.
    saveWindowPlace();
    m_ending = Ending::Unloading;
    // The pages of a harvest of the main list go with the window, their links with them.
    dropMainListHarvest();
    // From inside this window's own closeEvent the close is already under way and this returns
    // at once; the event then goes ahead.
    close();
}
