/*
 * Builds the Find or Find Link window over a SearchableList. The constructor binds m_searchText
 * and m_foundIndex as references to the FindState fields for its kind, so every search writes
 * straight into that shared state and a new window picks up where the last one stopped. Find
 * First, Enter, Find Next and F3 copy the box's text into that state and run FindInList.
 * FindInList searches from the entry after the last match, then either selects and makes current
 * the match or shows a message. Close only hides the window, while the window's own close box
 * emits closedByUser.
 */
#include "frmFind.h"

#include "Dialogs.h"
#include "FindState.h"
#include "SearchableList.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

using namespace Qt::StringLiterals;

// The not-found message is the search text followed by this suffix, under this title: for example,
// "abc" gives "abc Not Found" in a box titled "Find".
const QString frmFind::NotFoundTitle = u"Find"_s;
const QString frmFind::NotFoundSuffix = u" Not Found"_s;

namespace
{

// Where each window draws a control, in twips: left, top, width, height.
struct Place {
    int left, top, width, height;
};

struct Layout {
    Place label, box, findFirst, findNext, close;
};

constexpr Layout FindLayout {
    { 915, 135, 855, 210 },
    { 105, 465, 2520, 330 },
    { 2790, 90, 855, 375 },
    { 2790, 510, 855, 375 },
    { 2790, 930, 855, 375 },
};

// Differs from FindLayout only in its left edges: the label and buttons sit 15 twips further right
// and the box 30 twips; tops and sizes are the same.
constexpr Layout FindLinkLayout {
    { 930, 135, 855, 210 },
    { 135, 465, 2520, 330 },
    { 2805, 90, 855, 375 },
    { 2805, 510, 855, 375 },
    { 2805, 930, 855, 375 },
};

void place(QWidget *widget, const Place &p)
{
    placeTwips(widget, p.left, p.top, p.width, p.height);
}

} // namespace

// The two reference members keep pointing into state, so the FindState must outlive the window.
frmFind::frmFind(Kind kind, FindState &state, SearchableList &list, QWidget *parent)
    // A window icon (the application's), no maximise button.
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_kind(kind)
    , m_list(list)
    , m_searchText(kind == Kind::Urls ? state.UrlSearchText : state.LinkSearchText)
    , m_foundIndex(kind == Kind::Urls ? state.UrlFoundIndex : state.LinkFoundIndex)
{
    setObjectName(kind == Kind::Urls ? u"frmFindURL"_s : u"frmFindLink"_s);
    setWindowTitle(kind == Kind::Urls ? u"Find"_s : u"Find Link"_s);
    placeTwips(this, 2775, 3765, 3810, 1365);
    createControls();
}

void frmFind::createControls()
{
    const Layout &layout = m_kind == Kind::Urls ? FindLayout : FindLinkLayout;

    Label1 = new QLabel(u"Find What?"_s, this);
    Label1->setObjectName(u"Label1"_s);
    place(Label1, layout.label);

    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(u"txtSearch"_s);
    place(txtSearch, layout.box);
    // The label names the box, for screen readers too.
    Label1->setBuddy(txtSearch);

    OKButton = new QPushButton(u"&Find First"_s, this);
    OKButton->setObjectName(u"OKButton"_s);
    place(OKButton, layout.findFirst);
    FindNext = new QPushButton(u"Find &Next"_s, this);
    FindNext->setObjectName(u"FindNext"_s);
    place(FindNext, layout.findNext);
    CancelButton = new QPushButton(u"&Close"_s, this);
    CancelButton->setObjectName(u"CancelButton"_s);
    place(CancelButton, layout.close);

    // Only the Find window's controls get the help topic; Find Link's carry none.
    if (m_kind == Kind::Urls) {
        for (QWidget *control :
            { static_cast<QWidget *>(OKButton), static_cast<QWidget *>(FindNext),
                static_cast<QWidget *>(CancelButton), static_cast<QWidget *>(txtSearch) })
            control->setProperty(HelpTopicProperty, HelpTopic);
    }

    // Tab runs from the box through Find First and Find Next to Close.
    setTabOrder(txtSearch, OKButton);
    setTabOrder(OKButton, FindNext);
    setTabOrder(FindNext, CancelButton);

    connect(OKButton, &QPushButton::clicked, this, &frmFind::handleFindFirst);
    connect(FindNext, &QPushButton::clicked, this, &frmFind::handleFindNext);
    connect(CancelButton, &QPushButton::clicked, this, &frmFind::handleClose);
    // Enter in the box starts again from the first entry; F3 goes on to the next match.
    connect(txtSearch, &QLineEdit::returnPressed, this, &frmFind::handleFindFirst);
    auto *findNextKey = new QShortcut(QKeySequence(Qt::Key_F3), this);
    findNextKey->setObjectName(u"findNextKey"_s);
    connect(findNextKey, &QShortcut::activated, this, &frmFind::findNext);
}

// Resetting the last match to -1 makes FindInList start at entry 0, since qMax(-1 + 1, 0) is 0.
void frmFind::handleFindFirst()
{
    m_searchText = txtSearch->text();
    m_foundIndex = -1;
    FindInList();
}

// The last match is kept, but the box is read again, so edited text is searched from the entry
// after that match.
void frmFind::handleFindNext()
{
    m_searchText = txtSearch->text();
    FindInList();
}

void frmFind::findNext()
{
    handleFindNext();
}

// Clears the kept search text but not the box; hiding does not raise closedByUser, so the window
// is not unloaded.
void frmFind::handleClose()
{
    m_searchText.clear();
    hide();
}

void frmFind::FindInList()
{
    // An empty search text does nothing at all, not even the not-found message.
    if (m_searchText.isEmpty())
        return;
    // Copies: the list's click handling and the message box run the event loop's work, which may
    // change the values kept in FindState.
    const QString searchText = m_searchText;
    // For example, a last match of 4 gives start 5. If the last match was the final entry, start
    // equals entryCount, nothing is searched and the message shows, since there is no wrap-around.
    const qsizetype start = qMax<qsizetype>(m_foundIndex + 1, 0);
    if (start < m_list.entryCount()) {
        const qsizetype found = m_list.findEntry(start, searchText);
        if (found >= 0) {
            // The match is selected before makeCurrent runs the list's click handling, and it is
            // stored only after both calls.
            m_list.markSelected(found);
            m_list.makeCurrent(found);
            m_foundIndex = found;
            return;
        }
    }
    // Reached both when no entry after start matches and when start lies past the end.
    Dialogs::messageBox(this, searchText + NotFoundSuffix, Dialogs::Buttons::Ok,
        Dialogs::Icon::None, NotFoundTitle);
}

bool frmFind::event(QEvent *event)
{
    // Each activation gives the box the focus, so the user can type at once.
    if (event->type() == QEvent::WindowActivate)
        txtSearch->setFocus(Qt::ActiveWindowFocusReason);
    return QWidget::event(event);
}

void frmFind::closeEvent(QCloseEvent *event)
{
    // Accepting lets the window close; the signal tells its owner to unload it.
    event->accept();
    Q_EMIT closedByUser();
}
