#include "frmTavrin.h"

#include "Addresses.h"
#include "Dialogs.h"
#include "Forms.h"
#include "HarvestProfiles.h"
#include "ListFileOperations.h"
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
#include <QStyle>

using namespace Qt::StringLiterals;

const QString frmTavrin::DesignCaption = u"Web Tavrin"_s;
const QString frmTavrin::ChosenCaption = u"Web Tavrin  "_s;

namespace
{

// The screen height that the design positions of the browser and status labels were drawn for.
constexpr double DesignScreenHeight = 9000.0;

const QColor LightBlue(192, 192, 255);

QIcon themeIcon(const QString &name, QStyle::StandardPixmap fallback, const QStyle *style)
{
    return QIcon::fromTheme(name, style->standardIcon(fallback));
}

} // namespace

frmTavrin::frmTavrin(
    SharedState &state, Forms &forms, const QString &programFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_forms(forms)
    , m_programFolder(programFolder)
{
    setObjectName(u"frmTavrin"_s);
    setWindowTitle(DesignCaption);
    setWindowIcon(
        QIcon::fromTheme(u"web-browser"_s, style()->standardIcon(QStyle::SP_DriveNetIcon)));
    // The window's design position and size; Initialize sizes it to the screen and start-up
    // shows it maximised.
    setGeometry(twipsToPixels(165), twipsToPixels(735), twipsToPixels(4680), twipsToPixels(3195));

    createControls();
    createMenus();
    setTabOrder();
    m_listFileOperations = std::make_unique<ListFileOperations>(m_state, *this, m_programFolder);
    m_forms.add(this);
}

frmTavrin::~frmTavrin() = default;

// The design sizes were drawn for a smaller system font than today's desktops use: a caption
// that does not fit its control at the usual font gets a smaller one, down to a readable limit,
// rather than being cut off ("Googl", "All Link").
static void shrinkFontToFit(QWidget *widget)
{
    QFont font = widget->font();
    const qreal smallest = 6.5;
    if (font.pointSizeF() <= 0)
        return; // a font sized in pixels: leave it as the style set it
    while (widget->sizeHint().width() > widget->width() && font.pointSizeF() - 0.5 >= smallest) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        widget->setFont(font);
    }
}

int frmTavrin::twipsToPixels(double twips)
{
    return ::twipsToPixels(twips);
}

void frmTavrin::placeTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(
        twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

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
    shrinkFontToFit(label);
    return label;
}

QRadioButton *frmTavrin::createOption(const QString &name, const QString &caption, int left,
    int top, int width, int height, int helpTopic)
{
    auto *option = new QRadioButton(caption, frameSearchEngine);
    option->setObjectName(name);
    option->setProperty(HelpTopicProperty, helpTopic);
    placeTwips(option, left, top, width, height);
    shrinkFontToFit(option);
    m_options->addButton(option);
    return option;
}

void frmTavrin::createControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(u"client"_s);
    setCentralWidget(m_client);

    // Toolbar.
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

    // Engine options.
    frameSearchEngine = new QGroupBox(u"Browse Search Engine"_s, m_client);
    frameSearchEngine->setObjectName(u"frameSearchEngine"_s);
    frameSearchEngine->setToolTip(u"Please select a Search Engine, then press Go"_s);
    frameSearchEngine->setProperty(HelpTopicProperty, 25);
    placeTwips(frameSearchEngine, 8460, 585, 2580, 1530);
    m_options = new QButtonGroup(this);
    m_options->setExclusive(true);
    optYahoo = createOption(u"optYahoo"_s, u"Yahoo!"_s, 270, 300, 870, 255, 25);
    optGoogle = createOption(u"optGoogle"_s, u"Google"_s, 1500, 300, 825, 285, 25);
    optExcite = createOption(u"optExcite"_s, u"Excite"_s, 270, 700, 855, 315, 25);
    optDMOZ = createOption(u"optDMOZ"_s, u"DMOZ"_s, 1500, 700, 900, 285, 25);
    optAltavista = createOption(u"optAltavista"_s, u"Altavista"_s, 270, 1100, 975, 300, 25);
    optNone = createOption(u"optNone"_s, u"All Links"_s, 1515, 1185, 975, 195, 100);
    optNone->setChecked(true);

    // The list area. The frame is drawn around the file box and the list, which are not its
    // children; they are created after it so that they lie on top.
    Frame1 = new QGroupBox(u"Main List Of URLs"_s, m_client);
    Frame1->setObjectName(u"Frame1"_s);
    placeTwips(Frame1, 75, 795, 4155, 1935);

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
    lblOpen = createButtonLabel(u"lblOpen"_s, u"Open List"_s, 4785, 1200, 810, 240);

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

    m_browser = new WebBrowser(m_client);
    m_browser->setObjectName(u"WebBrowser"_s);
    m_browser->setAccessibleName(u"Web page"_s);
    placeTwips(m_browser, 45, 2790, 11805, 4575);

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

    connect(btnBack, &QPushButton::clicked, this, [this] { m_browser->goBack(); });
    connect(btnForward, &QPushButton::clicked, this, [this] { m_browser->goForward(); });
    connect(btnStop, &QPushButton::clicked, m_browser, &WebBrowser::stop);
    connect(btnRefresh, &QPushButton::clicked, m_browser, &WebBrowser::refresh);
    connect(btnHome, &QPushButton::clicked, this, &frmTavrin::Initialize);
    connect(m_go, &QPushButton::clicked, this, &frmTavrin::Go);
    connect(txtAddress, &QLineEdit::returnPressed, this, &frmTavrin::handleAddressEnter);

    // Each engine option puts its engine's home host into the address box.
    for (const HarvestProfile &profile : HarvestProfiles) {
        if (profile.homeHost.isEmpty())
            continue;
        auto *option = m_client->findChild<QRadioButton *>(profile.optionButton.toString());
        Q_ASSERT(option);
        const QString host = profile.homeHost.toString();
        connect(option, &QRadioButton::clicked, this, [this, host] { handleEngineOption(host); });
    }

    connect(lstURL, &QListView::clicked, this, &frmTavrin::handleListClick);
    connect(lstURL, &QListView::doubleClicked, this, &frmTavrin::handleListDoubleClick);

    connect(btnStart, &QPushButton::clicked, this, &frmTavrin::OpenList);
    connect(btnSave, &QPushButton::clicked, this, &frmTavrin::SaveList);
    connect(btnFind, &QPushButton::clicked, this, &frmTavrin::findUrlRequested);
    connect(btnLinks, &QPushButton::clicked, this, &frmTavrin::viewLinksRequested);

    connect(m_browser, &WebBrowser::downloadBegin, this, &frmTavrin::handleDownloadBegin);
    connect(m_browser, &WebBrowser::downloadComplete, this, &frmTavrin::handleDownloadComplete);
}

void frmTavrin::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"menuBar"_s);

    QMenu *mnuFile = bar->addMenu(u"&File"_s);
    mnuFile->setObjectName(u"mnuFile"_s);
    mnuFile->menuAction()->setObjectName(u"mnuFile"_s);
    QAction *open = mnuFile->addAction(u"&Open List"_s, this, &frmTavrin::OpenList);
    open->setObjectName(u"mnuFileOpenList"_s);
    QAction *save = mnuFile->addAction(u"&Save List"_s, this, &frmTavrin::SaveList);
    save->setObjectName(u"mnuFileSaveList"_s);
    QAction *saveAs = mnuFile->addAction(u"Save List &As..."_s, this, &frmTavrin::SaveListAs);
    saveAs->setObjectName(u"mnuFileSaveListAs"_s);
    QAction *exit = mnuFile->addAction(u"&Exit"_s, this, &frmTavrin::Exit);
    exit->setObjectName(u"mnuFileExit"_s);

    QMenu *mnuHelp = bar->addMenu(u"&Help"_s);
    mnuHelp->setObjectName(u"mnuHelp"_s);
    mnuHelp->menuAction()->setObjectName(u"mnuHelp"_s);
    QAction *index = mnuHelp->addAction(u"&Index"_s, this, &frmTavrin::helpIndexRequested);
    index->setObjectName(u"mnuHelpIndex"_s);
    QAction *contents = mnuHelp->addAction(u"&Contents"_s, this, &frmTavrin::helpContentsRequested);
    contents->setObjectName(u"mnuHelpContents"_s);
    QAction *dash = mnuHelp->addSeparator();
    dash->setObjectName(u"DashOff"_s);

    QMenu *ostrel = mnuHelp->addMenu(u"&Ostrel On The Web"_s);
    ostrel->setObjectName(u"mnuHelpOstrel"_s);
    ostrel->menuAction()->setObjectName(u"mnuHelpOstrel"_s);
    QAction *home
        = ostrel->addAction(u"&Home"_s, this, [this] { openMakerPage(Addresses::MakerHomePage); });
    home->setObjectName(u"mnuHelpOstrelHome"_s);
    QAction *download = ostrel->addAction(
        u"&Download"_s, this, [this] { openMakerPage(Addresses::MakerDownloadPage); });
    download->setObjectName(u"mnuHelpOstrelDownload"_s);
    QAction *contact = ostrel->addAction(
        u"&Contact Us"_s, this, [this] { openMakerPage(Addresses::MakerContactPage); });
    contact->setObjectName(u"mnuHelpOstrelContact"_s);

    QAction *about = mnuHelp->addAction(u"&About Web Tavrin"_s, this, &frmTavrin::aboutRequested);
    about->setObjectName(u"mnuHelpAbout"_s);
}

void frmTavrin::setTabOrder()
{
    // Top left to bottom right: the toolbar and the address row, then the band below it from
    // left to right (list area, View Links, engine options), then the browser.
    const QList<QWidget *> order = { btnBack, btnForward, btnStop, btnRefresh, btnHome, txtAddress,
        m_go, txtLinkFile, lstURL, btnStart, btnSave, btnFind, btnLinks, optYahoo, optGoogle,
        optExcite, optDMOZ, optAltavista, optNone, m_browser };
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void frmTavrin::setScreenSizeProvider(std::function<QSize()> provider)
{
    m_screenSize = std::move(provider);
}

QSize frmTavrin::screenSizePixels() const
{
    if (m_screenSize)
        return m_screenSize();
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown ? shown->geometry().size() : QSize(800, 600);
}

QString frmTavrin::programFolder() const
{
    return m_programFolder;
}

QString frmTavrin::helpFilePath() const
{
    return m_helpFile;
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
    m_helpFile = QDir(m_programFolder).filePath(u"tavrin.qch"_s);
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
    optNone->setChecked(true);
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

void frmTavrin::handleEngineOption(const QString &host)
{
    txtAddress->setText(host);
    setWindowTitle(ChosenCaption);
}

void frmTavrin::handleListClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    txtAddress->setText(m_mainList->entry(index.row()));
    optNone->setChecked(true);
}

void frmTavrin::handleListDoubleClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    txtAddress->setText(m_mainList->entry(index.row()));
    setWindowTitle(ChosenCaption);
    optNone->setChecked(true);
    Go();
}

void frmTavrin::openMakerPage(const QString &address)
{
    txtAddress->setText(address);
    Go();
}

QString frmTavrin::selectedOption() const
{
    const QAbstractButton *checked = m_options->checkedButton();
    return checked ? checked->objectName() : QString();
}

void frmTavrin::selectOption(const QString &objectName)
{
    for (QAbstractButton *option : m_options->buttons()) {
        if (option->objectName() == objectName)
            option->setChecked(true);
    }
}

QString frmTavrin::addressText() const
{
    return txtAddress->text();
}

void frmTavrin::setAddressText(const QString &text)
{
    txtAddress->setText(text);
}

WebBrowser *frmTavrin::browser() const
{
    return m_browser;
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
    if (entries.isEmpty())
        return;
    m_mainList->append(entries);
    setCountCaption(QString::number(m_mainList->count()));
    showListButtons();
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

// --- ListFileHost ----------------------------------------------------------------------------

QStringList frmTavrin::mainListEntries() const
{
    return m_mainList->entries();
}

void frmTavrin::setMainListEntries(const QStringList &entries)
{
    m_mainList->setPacked(PackedList::fromStrings(entries));
}

PackedList frmTavrin::mainListPacked() const
{
    return m_mainList->packed();
}

void frmTavrin::setMainListPacked(const PackedList &entries)
{
    m_mainList->setPacked(entries);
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

QWidget *frmTavrin::dialogParent()
{
    return this;
}

// --- List file operations ----------------------------------------------------------------------

void frmTavrin::OpenList()
{
    m_listFileOperations->OpenList();
}

void frmTavrin::SaveList()
{
    m_listFileOperations->SaveList();
}

void frmTavrin::SaveListAs()
{
    m_listFileOperations->SaveListAs();
}

// --- Shut-down ---------------------------------------------------------------------------------

bool frmTavrin::askExitAnyways()
{
    return Dialogs::messageBox(this, u"List not saved. Exit anyways?"_s, Dialogs::Buttons::YesNo,
               Dialogs::Icon::None, u"Unsaved Data"_s)
        == Dialogs::AnswerYes;
}

void frmTavrin::Exit()
{
    if (m_unloading)
        return;
    if (!m_state.ListSaved && !askExitAnyways())
        return;
    m_state.ListSaved = true;
    const auto unload = [this] { endProgram(); };
    if (beforeShutdown && beforeShutdown(unload))
        return;
    unload();
}

void frmTavrin::endProgram()
{
    // Once only, however many ways lead here (a put-off unloading that finished already).
    if (m_ended)
        return;
    m_ended = true;
    UnloadAllForms();
    Q_EMIT programEnding();
}

void frmTavrin::closeEvent(QCloseEvent *event)
{
    // Unloading from UnloadAllForms: the question has been settled already.
    if (m_unloading) {
        event->accept();
        return;
    }
    if (!m_state.ListSaved && !askExitAnyways()) {
        event->ignore();
        return;
    }
    m_unloading = true;
    const auto unload = [this] { endProgram(); };
    // Put off: the window is unloaded once what runs has ended.
    if (beforeShutdown && beforeShutdown(unload)) {
        event->ignore();
        return;
    }
    event->accept();
    endProgram();
}

void frmTavrin::UnloadAllForms()
{
    // From here on this window's close does not ask again.
    const bool closingAlready = m_unloading;
    m_unloading = true;
    const QList<QWidget *> loaded = m_forms.windows();
    for (QWidget *window : loaded) {
        if (window != this)
            m_forms.unload(window);
    }
    if (!closingAlready)
        close();
    m_forms.unload(this);
}
