#include "frmLinks.h"

#include "ListEditing.h"
#include "ListViewSearch.h"

#include "CaptionFit.h"
#include "Dialogs.h"
#include "SharedState.h"
#include "TextListModel.h"
#include "Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString frmLinks::Caption = u"View Links"_s;
const QString frmLinks::WaitCaption = u"Please Wait..."_s;

frmLinks::frmLinks(SharedState &state, LinksMainWindow &main, QWidget *parent)
    // A title bar without a system menu or any of its buttons: the window's own buttons close it,
    // and each of them ends in Close. The window system can close it all the same (closeEvent).
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_state(state)
    , m_main(main)
    , m_dispatch(state, *this)
{
    setObjectName(u"frmLinks"_s);
    setWindowTitle(Caption);
    setWindowIcon(
        QIcon::fromTheme(u"insert-link"_s, style()->standardIcon(QStyle::SP_FileDialogListView)));
    // Place of the window's frame, size of its client area.
    move(twipsToPixels(4065), twipsToPixels(1545));
    resize(twipsToPixels(7425), twipsToPixels(6255));

    createControls();
    setTabOrder();
}

frmLinks::~frmLinks()
{
    // The end of the program waits for harvestEnded before it unloads the windows.
    Q_ASSERT(!m_dispatch.isHarvesting());
}

QPushButton *frmLinks::createButton(
    const QString &name, const QString &caption, int left, int top, int width, int height)
{
    auto *button = new CaptionButton(caption, this);
    button->setObjectName(name);
    button->setProperty(HelpTopicProperty, HelpTopic);
    button->setAutoDefault(false);
    placeTwips(button, left, top, width, height);
    return button;
}

void frmLinks::createControls()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    placeTwips(Image1, 135, 75, 240, 240);
    Image1->setPixmap(windowIcon().pixmap(Image1->size()));
    Image1->setAlignment(Qt::AlignCenter);

    lblWait = new QLabel(WaitCaption, this);
    lblWait->setObjectName(u"lblWait"_s);
    placeTwips(lblWait, 585, 105, 3690, 225);
    lblWait->hide();

    OKButton = createButton(u"OKButton"_s, u"Close"_s, 6075, 75, 1215, 375);
    btnAppend = createButton(
        u"btnAppend"_s, u"Append All Links to the Main List"_s, 6075, 800, 1215, 705);
    bntAppendSelected = createButton(
        u"bntAppendSelected"_s, u"Append Only Selected Links"_s, 6075, 1900, 1215, 675);
    btnFind = createButton(u"btnFind"_s, u"Find Link"_s, 5130, 3765, 1300, 400);
    btnRemove = createButton(u"btnRemove"_s, u"Remove Link(s)"_s, 5160, 4380, 1300, 400);
    btnAdd = createButton(u"btnAdd"_s, u"Add Link"_s, 5130, 4980, 1300, 400);

    m_links = new TextListModel(this);
    listLinks = new QListView(this);
    listLinks->setObjectName(u"listLinks"_s);
    listLinks->setAccessibleName(u"Harvested links"_s);
    listLinks->setModel(m_links);
    listLinks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height, so the view never measures a large harvest entry by entry.
    listLinks->setUniformItemSizes(true);
    placeTwips(listLinks, 90, 390, 4875, 5325);

    txtLink = new QLineEdit(this);
    txtLink->setObjectName(u"txtLink"_s);
    txtLink->setAccessibleName(u"New link"_s);
    placeTwips(txtLink, 75, 5850, 5970, 285);
    txtLink->hide();

    lblCount = new QLabel(this);
    lblCount->setObjectName(u"lblCount"_s);
    // The count is the label's text and so what a screen reader reads; what it counts is said
    // beside it.
    lblCount->setAccessibleDescription(u"Number of harvested links"_s);
    placeTwips(lblCount, 5115, 555, 930, 285);

    connect(OKButton, &QPushButton::clicked, this, &frmLinks::handleClose);
    connect(btnAppend, &QPushButton::clicked, this, &frmLinks::handleAppendAll);
    connect(bntAppendSelected, &QPushButton::clicked, this, &frmLinks::handleAppendSelected);
    connect(btnFind, &QPushButton::clicked, this, &frmLinks::findLinkRequested);
    connect(btnRemove, &QPushButton::clicked, this, &frmLinks::handleRemove);
    connect(btnAdd, &QPushButton::clicked, this, &frmLinks::handleAddLink);
    connect(txtLink, &QLineEdit::returnPressed, this, &frmLinks::handleLinkEnter);
    connect(listLinks, &QListView::clicked, this, &frmLinks::handleListClick);
    ListEditing::addLinkListActions(listLinks, m_links);
    m_linkSearch = std::make_unique<ListViewSearch>(
        listLinks, m_links, [this](qsizetype row) { setListIndex(row); });
}

void frmLinks::setTabOrder()
{
    const QList<QWidget *> order = { OKButton, btnAppend, bntAppendSelected, btnFind, btnRemove,
        btnAdd, listLinks, txtLink };
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// --- The list ----------------------------------------------------------------------------------

QStringList frmLinks::links() const
{
    return m_links->entries();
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
    if (row < 0 || row >= m_links->count())
        return;
    const QModelIndex index = m_links->index(int(row));
    listLinks->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    listLinks->scrollTo(index);
    handleListClick();
}

SearchableList &frmLinks::linkListSearch()
{
    return *m_linkSearch;
}

void frmLinks::updateCount()
{
    lblCount->setText(QString::number(m_links->count()));
}

// --- Handlers ----------------------------------------------------------------------------------

void frmLinks::Close()
{
    m_state.LinksHarvested = false;
    txtLink->hide();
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
    // The box's text is added as it stands, also when it is empty.
    m_links->set(m_links->count(), txtLink->text());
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

void frmLinks::handleRemove()
{
    m_links->removeSortedRows(selectedRows());
    updateCount();
}

void frmLinks::appendToMainList(const QStringList &entries)
{
    // The main list takes every entry, unless the user chose to skip the addresses it holds.
    if (entries.isEmpty())
        return;
    m_main.appendToMainList(entries);
    m_state.ListSaved = false;
}

void frmLinks::handleAppendAll()
{
    appendToMainList(m_links->entries());
    Close();
}

void frmLinks::handleAppendSelected()
{
    const QList<qsizetype> rows = selectedRows();
    QStringList entries;
    entries.reserve(rows.size());
    for (qsizetype row : rows)
        entries.append(m_links->entry(row));
    appendToMainList(entries);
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
}

bool frmLinks::isHarvesting() const
{
    return m_dispatch.isHarvesting();
}

const QString &frmLinks::PageHtml() const
{
    return m_dispatch.PageHtml();
}

// --- HarvestWindow -----------------------------------------------------------------------------

HarvestOption frmLinks::selectedOption() const
{
    return m_main.selectedOption();
}

QString frmLinks::addressText() const
{
    return m_main.addressText();
}

PageRead frmLinks::pageHtml()
{
    return m_main.pageHtml();
}

LinkRewrites frmLinks::linkRewrites() const
{
    return m_main.linkRewrites();
}

void frmLinks::clearLinks()
{
    m_links->clear();
}

void frmLinks::setLink(qsizetype k, const QString &link)
{
    m_links->set(k, link);
}

qsizetype frmLinks::linkCount() const
{
    return m_links->count();
}

void frmLinks::setCountCaption(const QString &caption)
{
    lblCount->setText(caption);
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
