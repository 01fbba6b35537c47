#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class SearchableList;
struct FindState;

// The Find windows: "Find" over the main list and "Find Link" over the harvested links. The two
// are one window on two lists; they differ in the list, the two values of FindState they keep (the
// search text and the last match), the caption, the layout and the help topics.
//
// Find First searches from the first entry, Find Next after the last match; neither wraps
// around. The last match is kept when the list changes and when the window is hidden, so a Find
// Next goes on after it. Close hides the window and keeps the box's text; the window's own close
// box unloads it (closedByUser), and the next showing makes a fresh one.
class frmFind : public QWidget
{
    Q_OBJECT

public:
    enum class Kind {
        Urls, // "Find", over the main list
        Links, // "Find Link", over the harvested links
    };

    // F1 on the Find window's controls opens this help topic; the Find Link window's carry none.
    static constexpr int HelpTopic = 40;
    static const QString NotFoundTitle;
    static const QString NotFoundSuffix;

    // The window has no owner: it stands beside the list's window, not on top of it.
    frmFind(Kind kind, FindState &state, SearchableList &list, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

    // Searches the list for the search text, from the entry after the last match. A match is
    // selected and made current (the list's click handling runs); none shows "… Not Found".
    void FindInList();
    // Find Next, as its button and F3 run it: the text in the box, after the last match.
    void findNext();

Q_SIGNALS:
    // The window's own close box closed it: it is to be unloaded.
    void closedByUser();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void handleFindFirst();
    void handleFindNext();
    void handleClose();

    Kind m_kind;
    SearchableList &m_list;
    QString &m_searchText;
    qsizetype &m_foundIndex;

    QLabel *Label1 = nullptr;
    QLineEdit *txtSearch = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *FindNext = nullptr;
    QPushButton *CancelButton = nullptr;
};
