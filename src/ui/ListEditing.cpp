#include "ListEditing.h"

#include "ListDuplicates.h"
#include "ListFileStatus.h"
#include "RecoveryJournal.h"
#include "TextListModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace ListEditing
{

QStringList chosenEntries(const QAbstractItemView *view, const TextListModel *model)
{
    QList<int> rows;
    if (const QItemSelectionModel *selection = view->selectionModel()) {
        for (const QModelIndex &index : selection->selectedRows())
            rows.append(index.row());
    }
    if (rows.isEmpty() && view->currentIndex().isValid())
        rows.append(view->currentIndex().row());
    std::sort(rows.begin(), rows.end());
    QStringList entries;
    entries.reserve(rows.size());
    for (int row : std::as_const(rows))
        entries.append(model->entry(row));
    return entries;
}

QStringList chosenEntries(const QAbstractItemView *view)
{
    QList<int> rows;
    if (const QItemSelectionModel *selection = view->selectionModel()) {
        for (const QModelIndex &index : selection->selectedRows())
            rows.append(index.row());
    }
    if (rows.isEmpty() && view->currentIndex().isValid())
        rows.append(view->currentIndex().row());
    std::sort(rows.begin(), rows.end());
    QStringList entries;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return entries;
    entries.reserve(rows.size());
    for (int row : std::as_const(rows))
        entries.append(model->index(row, 0).data(Qt::EditRole).toString());
    return entries;
}

namespace
{

void copyEntries(const QStringList &entries)
{
    if (!entries.isEmpty())
        QGuiApplication::clipboard()->setText(entries.join(u'\n'));
}

} // namespace

void copyChosen(const QAbstractItemView *view, const TextListModel *model)
{
    copyEntries(chosenEntries(view, model));
}

void copyChosen(const QAbstractItemView *view)
{
    copyEntries(chosenEntries(view));
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        line = line.trimmed();
        if (!line.isEmpty())
            lines.append(line.toString());
    }
    return lines;
}

PackedList withoutRows(const PackedList &list, const QList<qsizetype> &rows)
{
    PackedList kept;
    const qsizetype count = list.size();
    kept.byteSpace(0, list.lines().size(), count - rows.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (next < rows.size() && rows.at(next) == i) {
            ++next;
            continue;
        }
        kept.appendUtf8(list.utf8At(i));
    }
    return kept;
}

namespace
{

// Gives the list the action, with its keys working only while the list has the focus: elsewhere
// the keys are the text boxes' and the page's.
QAction *attachToView(
    QAction *action, QAbstractItemView *view, const QString &name, const QKeySequence &keys = {})
{
    action->setObjectName(name);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(action);
    return action;
}

QAction *addViewAction(
    QAbstractItemView *view, const QString &text, const QString &name, const QKeySequence &keys)
{
    return attachToView(new QAction(text, view), view, name, keys);
}

} // namespace

void addLinkListActions(QListView *view)
{
    QAction *copy = addViewAction(view, u"&Copy"_s, u"mnuLinksCopy"_s, QKeySequence::Copy);
    QObject::connect(copy, &QAction::triggered, view, [view] { copyChosen(view); });
    QAction *selectAll
        = addViewAction(view, u"Select &All"_s, u"mnuLinksSelectAll"_s, QKeySequence::SelectAll);
    QObject::connect(selectAll, &QAction::triggered, view, &QAbstractItemView::selectAll);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setDefaultDropAction(Qt::CopyAction);
}

} // namespace ListEditing

namespace
{

// Each command changes the model, which tells the recovery journal, if there is one, what it
// changed: an undo or a redo is recorded as the change it makes.

// Entries appended at the end: undone by cutting the list back, which keeps a packed list packed.
// While the entries are in the list the step holds no copy of them (the list's tail is the
// copy), so a long session of appends costs the history next to nothing; an undo takes them
// back out of the list for a redo.
class AppendCommand : public QUndoCommand
{
public:
    AppendCommand(TextListModel *model, QStringList entries, const QString &what)
        : QUndoCommand(what)
        , m_model(model)
        , m_entries(std::move(entries))
        , m_countBefore(model->count())
    {
    }
    void redo() override
    {
        m_model->append(m_entries);
        m_entries = {};
    }
    void undo() override
    {
        m_entries = m_model->entriesFrom(m_countBefore);
        m_model->truncate(m_countBefore);
    }

private:
    TextListModel *m_model;
    // The entries while they are out of the list: before the first redo and after an undo.
    QStringList m_entries;
    qsizetype m_countBefore;
};

class DeleteCommand : public QUndoCommand
{
public:
    DeleteCommand(TextListModel *model, qsizetype row)
        : QUndoCommand(u"Delete"_s)
        , m_model(model)
        , m_row(row)
        , m_text(model->entry(row))
    {
    }
    void redo() override { m_model->removeAt(m_row); }
    void undo() override { m_model->insert(m_row, m_text); }

private:
    TextListModel *m_model;
    qsizetype m_row;
    QString m_text;
};

// Rows taken out of the list: the whole list before and after, both packed, and shared rather
// than copied. The model tells the rows alone, and the journal records them.
class RemoveRowsCommand : public QUndoCommand
{
public:
    RemoveRowsCommand(
        TextListModel *model, PackedList before, QList<qsizetype> rows, const QString &what)
        : QUndoCommand(what)
        , m_model(model)
        , m_before(std::move(before))
        , m_after(ListEditing::withoutRows(m_before, rows))
        , m_rows(std::move(rows))
    {
    }
    void redo() override { m_model->setPackedWithoutRows(m_after, m_rows); }
    void undo() override { m_model->setPackedWithRows(m_before, m_rows); }

private:
    TextListModel *m_model;
    PackedList m_before;
    PackedList m_after;
    QList<qsizetype> m_rows;
};

} // namespace

MainListEditor::MainListEditor(
    ListFileStatus &status, QListView *view, TextListModel *model, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_status(status)
    , m_view(view)
    , m_model(model)
    , m_hooks(std::move(hooks))
    , m_undo(new QUndoStack(this))
{
    auto add = [this](const QString &text, const QString &name, const QKeySequence &keys,
                   void (MainListEditor::*slot)()) {
        QAction *action = ListEditing::addViewAction(m_view, text, name, keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_copy = add(u"&Copy"_s, u"mnuListCopy"_s, QKeySequence::Copy, &MainListEditor::copy);
    m_paste = add(u"&Paste"_s, u"mnuListPaste"_s, QKeySequence::Paste, &MainListEditor::paste);
    m_delete = add(
        u"&Delete"_s, u"mnuListDelete"_s, QKeySequence::Delete, &MainListEditor::deleteCurrent);
    m_removeDuplicates = add(u"&Remove Duplicates"_s, u"mnuListRemoveDuplicates"_s, {},
        &MainListEditor::removeDuplicates);
    m_undoAction = ListEditing::attachToView(m_undo->createUndoAction(m_view, u"&Undo"_s), m_view,
        u"mnuListUndo"_s, QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction = ListEditing::attachToView(m_undo->createRedoAction(m_view, u"&Redo"_s), m_view,
        u"mnuListRedo"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    // Saved exactly when the list is back where its file is.
    connect(m_undo, &QUndoStack::cleanChanged, this, &MainListEditor::handleCleanChanged);
    // Every change, done, undone or redone, shows in the count and the buttons.
    connect(m_undo, &QUndoStack::indexChanged, this, [this] {
        if (m_hooks.changed)
            m_hooks.changed();
    });

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &MainListEditor::showContextMenu);

    // Entries drag out with their addresses; links, text and list files drop in.
    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::CopyAction);
    m_view->viewport()->installEventFilter(this);
}

void MainListEditor::run(QUndoCommand *command)
{
    m_undo->push(command);
}

qsizetype MainListEditor::append(const QStringList &entries, const QString &what)
{
    QStringList added = entries;
    if (m_hooks.skipDuplicates && m_hooks.skipDuplicates())
        added = NewEntries(m_model->packed(), entries);
    if (added.isEmpty())
        return 0;
    const qsizetype count = added.size();
    run(new AppendCommand(m_model, std::move(added), what));
    return count;
}

void MainListEditor::copy()
{
    ListEditing::copyChosen(m_view, m_model);
}

void MainListEditor::paste()
{
    append(ListEditing::nonEmptyLines(QGuiApplication::clipboard()->text()), u"Paste"_s);
}

void MainListEditor::deleteCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid() || current.row() >= m_model->count())
        return;
    run(new DeleteCommand(m_model, current.row()));
}

void MainListEditor::removeDuplicates()
{
    const PackedList before = m_model->packed();
    const QList<qsizetype> rows = DuplicateRows(before);
    if (rows.isEmpty())
        return;
    run(new RemoveRowsCommand(m_model, before, rows, u"Remove Duplicates"_s));
}

void MainListEditor::listOpened()
{
    m_undo->clear();
    m_status.ListSaved = true;
}

void MainListEditor::listSaved()
{
    m_undo->setClean();
    m_status.ListSaved = true;
}

void MainListEditor::listRestored()
{
    m_undo->clear();
    // No step of the new history is the list's file.
    m_undo->resetClean();
    m_status.ListSaved = false;
}

void MainListEditor::setJournal(RecoveryJournal *journal)
{
    if (m_journal)
        disconnect(m_model, &TextListModel::listChanged, m_journal, nullptr);
    m_journal = journal;
    // The journal follows the model rather than these commands: whatever else appends to the main
    // list (View Links, a harvest of many pages) is recorded as well.
    if (m_journal)
        connect(m_model, &TextListModel::listChanged, m_journal, &RecoveryJournal::recordChange);
}

void MainListEditor::handleCleanChanged(bool clean)
{
    m_status.ListSaved = clean;
    if (m_journal)
        m_journal->savedChanged(clean);
}

void MainListEditor::showContextMenu(const QPoint &position)
{
    QMenu menu(m_view);
    menu.setObjectName(u"mnuListContext"_s);
    menu.addAction(m_copy);
    menu.addAction(m_paste);
    menu.addAction(m_delete);
    menu.addAction(m_removeDuplicates);
    menu.addSection(u"Edit"_s);
    menu.addAction(m_undoAction);
    menu.addAction(m_redoAction);
    m_copy->setEnabled(!ListEditing::chosenEntries(m_view, m_model).isEmpty());
    m_delete->setEnabled(m_view->currentIndex().isValid());
    m_paste->setEnabled(!QGuiApplication::clipboard()->text().trimmed().isEmpty());
    menu.exec(m_view->viewport()->mapToGlobal(position));
    m_copy->setEnabled(true);
    m_delete->setEnabled(true);
    m_paste->setEnabled(true);
}

bool MainListEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        // Entries dragged within the list stay where they are.
        if (drag->source() != m_view
            && (drag->mimeData()->hasUrls() || drag->mimeData()->hasText())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop:
        return handleDrop(static_cast<QDropEvent *>(event));
    default:
        return QObject::eventFilter(watched, event);
    }
}

bool MainListEditor::handleDrop(QDropEvent *event)
{
    if (event->source() == m_view) {
        event->ignore();
        return true;
    }
    const QMimeData *data = event->mimeData();
    QStringList entries;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // A list file opens as Open List would open it.
        for (const QUrl &url : urls) {
            if (url.isLocalFile() && url.toLocalFile().endsWith(u".txt"_s)) {
                event->setDropAction(Qt::CopyAction);
                event->accept();
                if (m_hooks.openListFile)
                    m_hooks.openListFile(url.toLocalFile());
                return true;
            }
        }
        for (const QUrl &url : urls) {
            if (!url.isLocalFile() && url.isValid())
                entries.append(url.toString(QUrl::FullyEncoded));
        }
    }
    if (entries.isEmpty() && data->hasText())
        entries = ListEditing::nonEmptyLines(data->text());
    if (entries.isEmpty()) {
        event->ignore();
        return true;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    append(entries, u"Drop"_s);
    return true;
}
