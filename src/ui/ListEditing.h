#pragma once

#include "PackedList.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QAction;
class QListView;
class QUndoStack;
class RecoveryJournal;
class TextListModel;
struct ListFileStatus;

namespace ListEditing
{

// The entries of the selected rows, top to bottom; the current entry when none is selected.
QStringList chosenEntries(const QAbstractItemView *view, const TextListModel *model);
// The same for any list view: the texts (Qt::EditRole) of the rows as the view's model has them,
// filtered or not.
QStringList chosenEntries(const QAbstractItemView *view);
// Puts the chosen entries on the clipboard, one a line.
void copyChosen(const QAbstractItemView *view, const TextListModel *model);
void copyChosen(const QAbstractItemView *view);
// The non-empty lines of a text, each without the spaces around it.
QStringList nonEmptyLines(const QString &text);
// The list without the entries at the rows (ascending), still packed.
PackedList withoutRows(const PackedList &list, const QList<qsizetype> &rows);

// Copy (Ctrl+C) and Select All (Ctrl+A) on a list of harvested links, by key and by context
// menu. The actions belong to the view and act on the rows it shows.
void addLinkListActions(QListView *view);

} // namespace ListEditing

// The main list's editing beyond the list file: copy, paste, delete, remove duplicates, drag and
// drop, and an undo history of every change. The history's clean state is the list as its file
// holds it, so ListSaved follows it: an undo back to the saved list makes it saved again. Every
// change of the model, done, undone or redone here or made elsewhere, is recorded by the recovery
// journal when there is one.
class MainListEditor : public QObject
{
    Q_OBJECT

public:
    struct Hooks {
        // After every change: the count and the list buttons, as an append updates them.
        std::function<void()> changed;
        // Whether appends skip the addresses that the list already holds.
        std::function<bool()> skipDuplicates;
        // A list file dropped on the list: opened as Open List opens a chosen file.
        std::function<void(const QString &path)> openListFile;
    };

    MainListEditor(ListFileStatus &status, QListView *view, TextListModel *model, Hooks hooks,
        QObject *parent = nullptr);

    // Appends the entries in one step of the history (with Skip Duplicates, only the addresses
    // that are new to the list, once each). Returns how many were appended.
    qsizetype append(const QStringList &entries, const QString &what);

    void copy();
    void paste();
    void deleteCurrent();
    void removeDuplicates();

    QUndoStack *undoStack() const { return m_undo; }
    // The list is what its file holds (opened, or saved): after an open the history starts
    // afresh, after a save its present state is the clean one.
    void listOpened();
    void listSaved();
    // The list was restored after a run that did not end normally: its history starts afresh,
    // and no step of it is the list's file.
    void listRestored();

    // Where every change of the list (of the model, whoever makes it) is recorded from now on;
    // null for none.
    void setJournal(RecoveryJournal *journal);
    RecoveryJournal *journal() const { return m_journal; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showContextMenu(const QPoint &position);
    void run(class QUndoCommand *command);
    bool handleDrop(class QDropEvent *event);
    void handleCleanChanged(bool clean);

    ListFileStatus &m_status;
    QListView *m_view;
    TextListModel *m_model;
    Hooks m_hooks;
    QUndoStack *m_undo;
    RecoveryJournal *m_journal = nullptr;
    QAction *m_copy;
    QAction *m_paste;
    QAction *m_delete;
    QAction *m_removeDuplicates;
    QAction *m_undoAction;
    QAction *m_redoAction;
};
