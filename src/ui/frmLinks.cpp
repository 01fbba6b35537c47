#include "frmLinks.h"

#include "LinkListModel.h"
#include "ListEditing.h"
#include "MainListHarvest.h"

#include "CaptionFit.h"
#include "Dialogs.h"
#include "LinkExport.h"
#include "ListSearch.h"
#include "SearchableList.h"
#include "Twips.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

const QString frmLinks::Caption = u"View Links"_s;
const QString frmLinks::WaitCaption = u"Please Wait..."_s;
const QString frmLinks::MainListCaption = u"View Links - Main List Of URLs"_s;
const QString frmLinks::StaleNotice = u"The browser shows another page: press Harvest Again"_s;

namespace
{

// The longest page name the caption shows: a title can be of any length.
constexpr qsizetype LongestCaptionName = 150;

// The shown rows of listLinks as the Find Link window searches them: indexes are the rows as the
// list shows them, so a match is the row the user sees.
class ShownLinksSearch : public SearchableList
{
public:
    ShownLinksSearch(QListView *view, LinkListModel *links, LinkFilterModel *shown,
        std::function<void(qsizetype)> makeCurrent)
        : m_view(view)
        , m_links(links)
        , m_shown(shown)
        , m_makeCurrent(std::move(makeCurrent))
    {
    }

    qsizetype entryCount() const override { return m_shown->rowCount(); }

    QString entryText(qsizetype index) const override
    {
        return m_shown->index(int(index), 0).data(Qt::EditRole).toString();
    }

    void markSelected(qsizetype index) override
    {
        if (index < 0 || index >= m_shown->rowCount())
            return;
        // The list keeps the entries selected before.
        m_view->selectionModel()->select(
            m_shown->index(int(index), 0), QItemSelectionModel::Select);
    }

    void makeCurrent(qsizetype index) override { m_makeCurrent(index); }

    qsizetype findEntry(qsizetype start, const QString &searchText) const override
    {
        if (!m_shown->isFiltering())
            return ListSearch::find(m_links->entries(), start, searchText);
        QStringList shown;
        shown.reserve(m_shown->rowCount());
        for (int row = 0; row < m_shown->rowCount(); ++row)
            shown.append(entryText(row));
        return ListSearch::find(shown, start, searchText);
    }

private:
    QListView *m_view;
    LinkListModel *m_links;
    LinkFilterModel *m_shown;
    std::function<void(qsizetype)> m_makeCurrent;
};

QString noun(qsizetype n, const QString &one, const QString &many)
{
    return n == 1 ? one : many;
}

// Two forms of one address are one page: the browser and the page may spell its letters
// encoded or not. A link to a place in the page (its fragment) shows the same page.
bool samePage(const QUrl &a, const QUrl &b)
{
    const auto form = QUrl::FullyEncoded | QUrl::RemoveFragment;
    return a.toString(form) == b.toString(form);
}

QSize twipsSize(int width, int height)
{
    return { twipsToPixels(width), twipsToPixels(height) };
}

} // namespace

frmLinks::frmLinks(LinksMainWindow &main, QWidget *parent)
    // A title bar without a system menu or any of its buttons: the window's own buttons close it,
    // and each of them ends in Close. The window system can close it all the same (closeEvent).
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_main(main)
    , m_dispatch(main.harvestInputs(), *this)
{
    setObjectName(u"frmLinks"_s);
    setWindowTitle(Caption);
    setWindowIcon(
        QIcon::fromTheme(u"insert-link"_s, style()->standardIcon(QStyle::SP_FileDialogListView)));

    createControls();
    createLayout();
    createKeys();
    setTabOrder();
    // Place of the window's frame, size of its client area as designed; the layout lets the user
    // make it larger (for long links), never smaller.
    move(twipsToPixels(4065), twipsToPixels(1545));
    resize(minimumSize());
}

frmLinks::~frmLinks()
{
    // The end of the program waits for harvestEnded before it unloads the windows.
    Q_ASSERT(!m_dispatch.isHarvesting());
}

QPushButton *frmLinks::createButton(
    const QString &name, const QString &caption, int widthTwips, int heightTwips)
{
    auto *button = new CaptionButton(caption, this);
    button->setObjectName(name);
    button->setProperty(HelpTopicProperty, HelpTopic);
    button->setAutoDefault(false);
    // The design size: the caption wraps (and shrinks) to fit it.
    button->setFixedSize(twipsSize(widthTwips, heightTwips));
    return button;
}

void frmLinks::createControls()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setFixedSize(twipsSize(240, 240));
    Image1->setPixmap(windowIcon().pixmap(Image1->size()));
    Image1->setAlignment(Qt::AlignCenter);

    lblWait = new QLabel(WaitCaption, this);
    lblWait->setObjectName(u"lblWait"_s);
    lblWait->setMinimumHeight(twipsToPixels(225));
    lblWait->hide();

    OKButton = createButton(u"OKButton"_s, u"Close"_s, 1215, 375);
    btnAppend = createButton(u"btnAppend"_s, u"Append All Links to the Main List"_s, 1215, 705);
    bntAppendSelected
        = createButton(u"bntAppendSelected"_s, u"Append Only Selected Links"_s, 1215, 675);
    btnSaveLinks = createButton(u"btnSaveLinks"_s, u"Save Links As..."_s, 1215, 495);
    btnFind = createButton(u"btnFind"_s, u"Find Link"_s, 1300, 400);
    btnRemove = createButton(u"btnRemove"_s, u"Remove Link(s)"_s, 1300, 400);
    btnAdd = createButton(u"btnAdd"_s, u"Add Link"_s, 1300, 400);

    lblStale = new QLabel(StaleNotice, this);
    lblStale->setObjectName(u"lblStale"_s);
    lblStale->setWordWrap(true);
    lblStale->setAccessibleDescription(u"The list comes from a page the browser no longer shows"_s);
    lblStale->hide();
    btnHarvestAgain = new QPushButton(u"Harvest Again"_s, this);
    btnHarvestAgain->setObjectName(u"btnHarvestAgain"_s);
    btnHarvestAgain->setProperty(HelpTopicProperty, HelpTopic);
    btnHarvestAgain->setAutoDefault(false);
    btnHarvestAgain->hide();

    // Enabled while the list holds a Search Results harvest whose last page has a next one.
    btnNextPage = new QPushButton(u"&Next Page"_s, this);
    btnNextPage->setObjectName(u"btnNextPage"_s);
    btnNextPage->setAccessibleName(u"Next Page"_s);
    btnNextPage->setAccessibleDescription(
        u"Loads the next page of search results and adds its results to the list"_s);
    btnNextPage->setToolTip(u"Add the results of the next results page (Ctrl+N)"_s);
    btnNextPage->setProperty(HelpTopicProperty, NextPageHelpTopic);
    btnNextPage->setAutoDefault(false);
    btnNextPage->setEnabled(false);

    lblFilter = new QLabel(u"Filter:"_s, this);
    lblFilter->setObjectName(u"lblFilter"_s);
    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(u"txtFilter"_s);
    txtFilter->setAccessibleName(u"Filter links"_s);
    txtFilter->setAccessibleDescription(u"Shows only the links that contain this text"_s);
    txtFilter->setPlaceholderText(u"Show only the links that contain..."_s);
    txtFilter->setClearButtonEnabled(true);
    txtFilter->setProperty(HelpTopicProperty, HelpTopic);
    lblFilter->setBuddy(txtFilter);

    m_links = new LinkListModel(this);
    m_shown = new LinkFilterModel(this);
    m_shown->setSourceModel(m_links);
    listLinks = new QListView(this);
    listLinks->setObjectName(u"listLinks"_s);
    listLinks->setAccessibleName(u"Harvested links"_s);
    listLinks->setModel(m_shown);
    listLinks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height, so the view never measures a large harvest entry by entry.
    listLinks->setUniformItemSizes(true);
    listLinks->setMinimumSize(twipsSize(2400, 1500));
    // F1 on the list opens the window's topic, as on its buttons.
    listLinks->setProperty(HelpTopicProperty, HelpTopic);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_s);
    // Its text is what a screen reader reads; what it is, its description.
    lblStatus->setAccessibleDescription(u"What the harvest found"_s);
    lblStatus->setWordWrap(true);
    // A line is kept for it, so that the list does not move when a harvest has something to say.
    lblStatus->setMinimumHeight(lblStatus->fontMetrics().height());

    txtLink = new QLineEdit(this);
    txtLink->setObjectName(u"txtLink"_s);
    txtLink->setAccessibleName(u"New link"_s);
    txtLink->hide();

    lblCount = new QLabel(this);
    lblCount->setObjectName(u"lblCount"_s);
    // The count is the label's text and so what a screen reader reads; what it counts is said
    // beside it.
    lblCount->setAccessibleDescription(u"Number of harvested links"_s);
    lblCount->setWordWrap(true);
    lblCount->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(OKButton, &QPushButton::clicked, this, &frmLinks::handleClose);
    connect(btnAppend, &QPushButton::clicked, this, &frmLinks::handleAppendAll);
    connect(bntAppendSelected, &QPushButton::clicked, this, &frmLinks::handleAppendSelected);
    connect(btnSaveLinks, &QPushButton::clicked, this, &frmLinks::handleSaveLinks);
    connect(btnFind, &QPushButton::clicked, this, &frmLinks::findLinkRequested);
    connect(btnRemove, &QPushButton::clicked, this, &frmLinks::handleRemove);
    connect(btnAdd, &QPushButton::clicked, this, &frmLinks::handleAddLink);
    connect(btnHarvestAgain, &QPushButton::clicked, this, &frmLinks::handleHarvestAgain);
    connect(btnNextPage, &QPushButton::clicked, this, &frmLinks::handleNextPage);
    connect(txtFilter, &QLineEdit::textChanged, this, &frmLinks::handleFilterChanged);
    connect(txtLink, &QLineEdit::returnPressed, this, &frmLinks::handleLinkEnter);
    connect(listLinks, &QListView::clicked, this, &frmLinks::handleListClick);
    connect(listLinks, &QListView::doubleClicked, this, &frmLinks::handleListDoubleClick);
    ListEditing::addLinkListActions(listLinks);
    m_linkSearch = std::make_unique<ShownLinksSearch>(
        listLinks, m_links, m_shown, [this](qsizetype row) { setListIndex(row); });
}

void frmLinks::createLayout()
{
    // The design's arrangement, laid out by the window's size: the picture and "Please Wait..."
    // at the top left, the list below them taking what room there is, the buttons to its right
    // (Close and the appends in the outer column, Find, Remove and Add lower and further left,
    // the count between the list and the appends), the add-link box across the bottom. The
    // notice, the filter box and the status label belong to the list and sit with it.
    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(lblWait, 1);

    auto *notice = new QHBoxLayout;
    notice->addWidget(lblStale, 1);
    notice->addWidget(btnHarvestAgain, 0, Qt::AlignTop);

    auto *filter = new QHBoxLayout;
    filter->addWidget(lblFilter);
    filter->addWidget(txtFilter, 1);

    auto *listColumn = new QVBoxLayout;
    listColumn->addLayout(top);
    listColumn->addLayout(notice);
    listColumn->addLayout(filter);
    listColumn->addWidget(listLinks, 1);
    auto *status = new QHBoxLayout;
    status->addWidget(lblStatus, 1);
    status->addWidget(btnNextPage, 0, Qt::AlignTop);
    listColumn->addLayout(status);

    auto *buttons = new QGridLayout;
    buttons->addWidget(OKButton, 0, 1);
    buttons->addWidget(lblCount, 1, 0);
    buttons->addWidget(btnAppend, 1, 1);
    buttons->addWidget(bntAppendSelected, 2, 1);
    buttons->addWidget(btnSaveLinks, 3, 1);
    buttons->setRowStretch(4, 1);
    buttons->addWidget(btnFind, 5, 0);
    buttons->addWidget(btnRemove, 6, 0);
    buttons->addWidget(btnAdd, 7, 0);
    buttons->setColumnMinimumWidth(0, btnFind->width());

    auto *window = new QGridLayout(this);
    window->addLayout(listColumn, 0, 0);
    window->addLayout(buttons, 0, 1);
    window->addWidget(txtLink, 1, 0, 1, 2);
    window->setColumnStretch(0, 1);
    window->setRowStretch(0, 1);

    // The smallest size is set once, for every control at once (those shown only at times
    // included, the count at its longest): the window then never has to grow, nor its limits to
    // change, when one of them shows.
    window->setSizeConstraint(QLayout::SetNoConstraint);
    const QList<QWidget *> sometimes { lblWait, lblStale, btnHarvestAgain, txtLink };
    for (QWidget *control : sometimes)
        control->setVisible(true);
    lblCount->setText(countText(99999, 99999, true, 99999));
    lblStatus->setText(u"Search Results: detected"_s);
    window->invalidate();
    // Never smaller than the design's size: the notice then wraps onto two lines, not six.
    setMinimumSize(window->totalMinimumSize().expandedTo(twipsSize(7425, 6255)));
    for (QWidget *control : sometimes)
        control->setVisible(false);
    lblCount->clear();
    lblStatus->clear();
}

void frmLinks::createKeys()
{
    // Escape is the Close button, anywhere in the window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(u"keyClose"_s);
    connect(escape, &QShortcut::activated, this, &frmLinks::handleClose);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setObjectName(u"keyFilter"_s);
    connect(find, &QShortcut::activated, this, &frmLinks::focusFilter);
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    next->setObjectName(u"keyNextPage"_s);
    connect(next, &QShortcut::activated, this, &frmLinks::handleNextPage);
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    save->setObjectName(u"keySaveLinks"_s);
    connect(save, &QShortcut::activated, this, &frmLinks::handleSaveLinks);

    // Delete on the list (not in the boxes, where it deletes text), also in its context menu.
    auto *remove = new QAction(u"&Remove Link(s)"_s, listLinks);
    remove->setObjectName(u"mnuLinksRemove"_s);
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    listLinks->addAction(remove);
    connect(remove, &QAction::triggered, this, &frmLinks::handleRemove);
}

void frmLinks::setTabOrder()
{
    // The design's order, with each new control beside the ones it belongs to.
    const QList<QWidget *> order = { OKButton, btnAppend, bntAppendSelected, btnSaveLinks, btnFind,
        btnRemove, btnAdd, btnHarvestAgain, txtFilter, listLinks, btnNextPage, txtLink };
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// --- The list ----------------------------------------------------------------------------------

QStringList frmLinks::links() const
{
    return m_links->entries();
}

QStringList frmLinks::shownLinks() const
{
    QStringList shown;
    shown.reserve(m_shown->rowCount());
    for (int row = 0; row < m_shown->rowCount(); ++row)
        shown.append(m_shown->index(row, 0).data(Qt::EditRole).toString());
    return shown;
}

QList<qsizetype> frmLinks::selectedRows() const
{
    QList<qsizetype> rows;
    const QModelIndexList selected = listLinks->selectionModel()->selectedRows();
    rows.reserve(selected.size());
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

qsizetype frmLinks::listIndex() const
{
    const QModelIndex current = listLinks->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void frmLinks::setListIndex(qsizetype row)
{
    if (row < 0 || row >= m_shown->rowCount())
        return;
    const QModelIndex index = m_shown->index(int(row), 0);
    listLinks->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    listLinks->scrollTo(index);
    handleListClick();
}

SearchableList &frmLinks::linkListSearch()
{
    return *m_linkSearch;
}

QString frmLinks::countText(
    qsizetype shown, qsizetype total, bool filtering, qsizetype duplicatesSkipped)
{
    const QString links = noun(total, u"link"_s, u"links"_s);
    QString text = filtering ? u"%1 of %2 %3"_s.arg(shown).arg(total).arg(links)
                             : u"%1 %2"_s.arg(total).arg(links);
    if (duplicatesSkipped > 0) {
        text += u", %1 %2 skipped"_s.arg(duplicatesSkipped)
                    .arg(noun(duplicatesSkipped, u"duplicate"_s, u"duplicates"_s));
    }
    return text;
}

QString frmLinks::captionFor(const QUrl &address, const QString &title)
{
    QString name = title.simplified();
    if (name.isEmpty())
        name = address.toDisplayString();
    if (name.isEmpty())
        return Caption;
    if (name.size() > LongestCaptionName) {
        QStringView head = QStringView(name).first(LongestCaptionName);
        if (head.back().isHighSurrogate())
            head.chop(1);
        name = head.toString() + QChar(0x2026);
    }
    return Caption + u" - "_s + name;
}

void frmLinks::updateCount()
{
    m_countShown = true;
    lblCount->setText(countText(
        m_shown->rowCount(), m_links->count(), m_shown->isFiltering(), m_duplicatesSkipped));
}

void frmLinks::forgetHarvestedPage()
{
    m_harvestedPage = QUrl();
    setWindowTitle(Caption);
    lblStale->hide();
    btnHarvestAgain->hide();
}

void frmLinks::checkShownPage()
{
    // Only a harvest that names its page can be compared; one under way has not named it yet.
    const bool stale = m_dispatch.LinksHarvested() && !m_dispatch.isHarvesting()
        && !m_harvestedPage.isEmpty() && !samePage(m_main.shownPageAddress(), m_harvestedPage);
    lblStale->setVisible(stale);
    btnHarvestAgain->setVisible(stale);
}

// --- Handlers ----------------------------------------------------------------------------------

void frmLinks::Close()
{
    m_dispatch.dropHarvest();
    // The harvest whose next page it would add is gone.
    btnNextPage->setEnabled(false);
    txtLink->hide();
    // The next showing harvests afresh: no filter of the old list hides the new one's links.
    txtFilter->clear();
    forgetHarvestedPage();
    hide();
}

void frmLinks::handleClose()
{
    Close();
}

void frmLinks::handleAddLink()
{
    txtLink->show();
    txtLink->setFocus(Qt::OtherFocusReason);
}

void frmLinks::handleLinkEnter()
{
    // The box's text is added as it stands, also when it is empty, at the end of the list.
    const QString text = txtLink->text();
    m_links->append({ { text, QString(), QUrl() } });
    // A link the filter would hide is shown: the filter goes.
    if (!LinkFilterModel::matches(text, m_shown->filterText()))
        txtFilter->clear();
    updateCount();
    txtLink->clear();
    txtLink->hide();
}

void frmLinks::handleListClick()
{
    // The entry clicked stays selected: a Ctrl+click does not take the mark off it.
    const QModelIndex current = listLinks->currentIndex();
    if (current.isValid())
        listLinks->selectionModel()->select(current, QItemSelectionModel::Select);
}

void frmLinks::handleListDoubleClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // As a double click on the main list: the main window's browser loads the link.
    m_main.loadLink(index.data(Qt::EditRole).toString());
}

void frmLinks::handleRemove()
{
    m_links->removeSortedRows(m_shown->sourceRows(selectedRows()));
    updateCount();
}

void frmLinks::appendToMainList(const QStringList &entries)
{
    // The main list takes every entry, unless the user chose to skip the addresses it holds; it
    // then differs from its file.
    if (entries.isEmpty())
        return;
    m_main.appendToMainList(entries);
}

void frmLinks::handleAppendAll()
{
    // What the list shows: with the filter on, the links it lets through.
    appendToMainList(shownLinks());
    Close();
}

void frmLinks::handleAppendSelected()
{
    const QList<qsizetype> rows = m_shown->sourceRows(selectedRows());
    QStringList entries;
    entries.reserve(rows.size());
    for (qsizetype row : rows)
        entries.append(m_links->entry(row));
    appendToMainList(entries);
}

void frmLinks::handleSaveLinks()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const Dialogs::FileChoice choice = Dialogs::saveFileChoice(this,
        { u"Save Links As"_s, LinkExport::dialogFilter(), u"links"_s,
            documents.isEmpty() ? QDir::homePath() : documents });
    if (choice.path.isEmpty())
        return;
    const LinkExport::Target target = LinkExport::targetFor(choice.path, choice.filter);
    const QString shownPath = QDir::toNativeSeparators(target.path);
    if (QFileInfo::exists(target.path)
        && Dialogs::messageBox(this,
               u"Do you want to replace the existing \r\n"_s + shownPath + u"?"_s,
               Dialogs::Buttons::YesNo, Dialogs::Icon::Exclamation, u"Web Tavrin"_s)
            != Dialogs::AnswerYes)
        return;

    // The rows as the list shows them, in its order.
    QList<LinkExport::Link> rows;
    rows.reserve(m_shown->rowCount());
    for (int row = 0; row < m_shown->rowCount(); ++row) {
        const HarvestedLink &link
            = m_links->link(m_shown->mapToSource(m_shown->index(row, 0)).row());
        rows.append({ link.url, link.title, link.page.toString(QUrl::FullyEncoded) });
    }
    const LinkExport::SaveResult saved = LinkExport::save(target.path, target.format, rows);
    if (!saved.ok) {
        Dialogs::messageBox(this, u"The links are not saved.\r\n"_s + saved.error,
            Dialogs::Buttons::Ok, Dialogs::Icon::Exclamation, u"Save Links As"_s);
    }
}

void frmLinks::handleHarvestAgain()
{
    if (m_dispatch.isHarvesting())
        return;
    // The window gives up the harvest it holds, as Close does, but stays open: the activation
    // harvests the page the browser shows now. The filter stays.
    m_dispatch.dropHarvest();
    forgetHarvestedPage();
    listLinks->setFocus(Qt::OtherFocusReason);
    queueActivation();
}

void frmLinks::handleNextPage()
{
    // Ctrl+N comes here whether the button is enabled or not.
    if (!btnNextPage->isEnabled() || m_dispatch.isHarvesting() || m_nextPageQueued)
        return;
    // As an activation: the load and the read wait with events running, from the event loop
    // rather than from inside the click.
    m_nextPageQueued = true;
    QMetaObject::invokeMethod(this, &frmLinks::runNextPage, Qt::QueuedConnection);
}

void frmLinks::runNextPage()
{
    m_nextPageQueued = false;
    if (isHidden() || m_dispatch.isHarvesting())
        return;
    m_dispatch.NextPage();
    Q_EMIT harvestEnded();
    // An activation that came meanwhile runs now (it keeps the harvest the window holds).
    if (m_activationWaiting && !isHidden()) {
        m_activationWaiting = false;
        queueActivation();
    }
    checkShownPage();
}

void frmLinks::handleFilterChanged(const QString &text)
{
    m_shown->setFilterText(text);
    if (m_countShown)
        updateCount();
}

void frmLinks::focusFilter()
{
    txtFilter->setFocus(Qt::ShortcutFocusReason);
    txtFilter->selectAll();
}

// --- Activation --------------------------------------------------------------------------------

bool frmLinks::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // A window system that activates a newly shown window does so after its showing has
        // counted as its activation already.
        if (!m_countedActive)
            queueActivation();
        break;
    case QEvent::WindowDeactivate:
        m_countedActive = false;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void frmLinks::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Not every window system makes a newly shown window the active one: the showing counts as
    // the activation, once.
    m_countedActive = false;
    queueActivation();
}

void frmLinks::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_countedActive = false;
}

void frmLinks::closeEvent(QCloseEvent *event)
{
    // The window system's close (its shortcut, the task bar) is the Close button's: without it
    // the window would keep its harvest and the next View Links would show the old page's
    // links. Close during a scan abandons that harvest. The window is only ever hidden, so the
    // close goes ahead as a hide.
    Close();
    event->accept();
}

void frmLinks::queueActivation()
{
    // The harvest runs from the event loop, not inside the showing or the activation that asked
    // for it: it waits for the page, asks and scans with events running.
    if (m_activationQueued)
        return;
    m_activationQueued = true;
    QMetaObject::invokeMethod(this, &frmLinks::runActivation, Qt::QueuedConnection);
}

void frmLinks::runActivation()
{
    m_activationQueued = false;
    if (isHidden())
        return;
    m_countedActive = true;
    if (m_dispatch.isHarvesting()) {
        // The harvest under way runs it once it has unwound (below): a second scan never starts
        // over the first one's buffer.
        m_activationWaiting = true;
        return;
    }
    do {
        m_activationWaiting = false;
        m_dispatch.Activate();
        // The end of the program may unload the windows from here on; it hides this one first,
        // so a waiting activation does not run then.
        Q_EMIT harvestEnded();
    } while (m_activationWaiting && !isHidden());
    m_activationWaiting = false;
    // Coming back to a window that holds a harvest: the browser may have moved on meanwhile.
    checkShownPage();
}

bool frmLinks::isHarvesting() const
{
    return m_dispatch.isHarvesting();
}

const QString &frmLinks::PageHtml() const
{
    return m_dispatch.PageHtml();
}

bool frmLinks::LinksHarvested() const
{
    return m_dispatch.LinksHarvested();
}

const QStringList &frmLinks::FoundLinks() const
{
    return m_dispatch.FoundLinks();
}

// --- Harvest Main List -------------------------------------------------------------------------

void frmLinks::showMainListHarvest(const MainListHarvestResult &result)
{
    if (m_dispatch.isHarvesting()) {
        // The scan stops at its next tag and lists nothing; this list takes its place after.
        Close();
        connect(
            this, &frmLinks::harvestEnded, this, [this, result] { listMainListHarvest(result); },
            Qt::SingleShotConnection);
        return;
    }
    listMainListHarvest(result);
}

void frmLinks::listMainListHarvest(const MainListHarvestResult &result)
{
    // As a harvest of the shown page lists its links: the window holds them from now on, and
    // showing it again keeps them.
    m_dispatch.holdHarvest();
    btnNextPage->setEnabled(false);
    txtLink->hide();
    txtFilter->clear();
    clearLinks();
    clearCount();
    m_links->append(result.links);
    lblStatus->setText(result.status);
    lblWait->hide();
    setWindowTitle(MainListCaption);
    showCount(result.duplicatesSkipped);
    // Activating the window brings it to the front as well.
    show();
    activateWindow();
    if (result.failureMessage.isEmpty())
        return;
    // From the event loop: the message waits for the user, the harvest's end does not.
    QMetaObject::invokeMethod(
        this,
        [this, message = result.failureMessage] {
            if (isVisible())
                warn(MainListHarvest::Title, message);
        },
        Qt::QueuedConnection);
}

// --- HarvestWindow -----------------------------------------------------------------------------

void frmLinks::clearLinks()
{
    m_links->clear();
    // The list no longer comes from the page it named.
    forgetHarvestedPage();
}

void frmLinks::setLink(qsizetype k, const QString &link)
{
    m_links->set(k, { link, QString(), QUrl() });
}

void frmLinks::appendLinks(const QList<HarvestedLink> &links)
{
    m_links->append(links);
}

qsizetype frmLinks::linkCount() const
{
    return m_links->count();
}

void frmLinks::clearCount()
{
    m_countShown = false;
    m_duplicatesSkipped = 0;
    lblCount->setText(QString());
}

void frmLinks::showCount(qsizetype duplicatesSkipped)
{
    m_duplicatesSkipped = duplicatesSkipped;
    updateCount();
}

void frmLinks::setHarvestedPage(const QUrl &address, const QString &title)
{
    m_harvestedPage = address;
    setWindowTitle(captionFor(address, title));
}

void frmLinks::setStatus(const QString &text)
{
    lblStatus->setText(text);
}

void frmLinks::setNextPageAvailable(bool available)
{
    btnNextPage->setEnabled(available);
}

void frmLinks::setWaitVisible(bool visible)
{
    lblWait->setVisible(visible);
}

void frmLinks::hideWindow()
{
    hide();
}

int frmLinks::askYesNo(const QString &title, const QString &prompt)
{
    return Dialogs::messageBox(
        this, prompt, Dialogs::Buttons::YesNo, Dialogs::Icon::Question, title);
}

void frmLinks::warn(const QString &title, const QString &prompt)
{
    Dialogs::messageBox(this, prompt, Dialogs::Buttons::Ok, Dialogs::Icon::Exclamation, title);
}

bool frmLinks::yieldDuringScan()
{
    QCoreApplication::processEvents();
    return true;
}
