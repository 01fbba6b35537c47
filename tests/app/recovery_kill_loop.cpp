// The program as the recovery kill test drives it: it starts as a user starts it (answering Yes
// when it offers a list to restore), then edits its main list at random (appends as View Links
// makes them, pastes, deletes, undos and redos) until it is killed.
//
//     recovery_kill_loop SEED ENTRIES     edit a list that grows to about ENTRIES entries
//     recovery_kill_loop --idle           start, say what it holds, and change nothing
//
// It prints, one line each, flushed at once:
//     start COUNT HASH ASKED MS           the list after start-up; ASKED: entries the question
//                                         offered, or -1 when it asked nothing; MS: how long the
//                                         start-up took, the restore included (milliseconds)
//     will N COUNT HASH                   the list that change N is about to make
//     done N TIME                         change N is made (TIME: CLOCK_MONOTONIC, milliseconds)
// Each change is first made on a list of the helper's own, with the same editing but no journal:
// its list is printed before the program's list changes, so whatever the journal can hold has
// been printed by the time it is written.

#include "BrowserEnvironment.h"
#include "Dialogs.h"
#include "ListEditing.h"
#include "ListFileStatus.h"
#include "StartUp.h"
#include "TextListModel.h"
#include "frmTavrin.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>
#include <QTimer>
#include <QUndoStack>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace
{

qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QByteArray hashOf(const PackedList &list)
{
    return QByteArray::number(quint64(qHash(list.lines(), 0)), 16);
}

// One list with its editing: the program's, whose appends come as View Links makes them, or the
// helper's own copy.
struct Editing {
    frmTavrin *window;
    QListView *view;
    MainListEditor *editor;
};

class Driver : public QObject
{
public:
    Driver(frmTavrin *main, quint32 seed, qsizetype target)
        : m_random(seed)
        , m_target(target)
        , m_real { main, main->findChild<QListView *>(u"lstURL"_s), main->mainListEditor() }
        , m_main(main)
    {
        m_shadowModel.setPacked(main->mainListPacked());
        m_shadowView.setModel(&m_shadowModel);
        m_shadowEditor = new MainListEditor(m_status, &m_shadowView, &m_shadowModel, {}, this);
        m_shadow = { nullptr, &m_shadowView, m_shadowEditor };
        connect(&m_timer, &QTimer::timeout, this, &Driver::change);
        m_timer.start(10);
    }

private:
    void change()
    {
        const qsizetype size = m_shadowModel.count();
        QUndoStack *undo = m_shadowEditor->undoStack();
        int choice = m_random.bounded(100);
        if (choice >= 65 && choice < 80 && !undo->canUndo())
            choice = 0;
        if (choice >= 80 && !undo->canRedo())
            choice = size > 0 ? 50 : 0;
        if (choice >= 50 && choice < 65 && size == 0)
            choice = 0;

        // What the change is, worked out once for both lists.
        enum class Kind { Append, Paste, Delete, Undo, Redo } kind;
        QStringList added;
        qsizetype row = 0;
        if (choice < 50) {
            kind = choice < 35 ? Kind::Append : Kind::Paste;
            // Large batches while the list grows, small ones once it is there.
            const int most = size < m_target ? 4000 : 20;
            for (int i = m_random.bounded(1, most); i > 0; --i)
                added.append(u"http://www.example-%1.com/p/%2?r=%3"_s.arg(m_random.bounded(500))
                                 .arg(++m_made)
                                 .arg(m_random.bounded(1000000)));
        } else if (choice < 65) {
            kind = Kind::Delete;
            row = m_random.bounded(size);
        } else {
            kind = choice < 80 ? Kind::Undo : Kind::Redo;
        }

        auto apply = [&](const Editing &list) {
            switch (kind) {
            case Kind::Append:
                if (list.window)
                    list.window->appendToMainList(added);
                else
                    list.editor->append(added, u"Append"_s);
                break;
            case Kind::Paste:
                QGuiApplication::clipboard()->setText(added.join(u'\n'));
                list.editor->paste();
                break;
            case Kind::Delete:
                list.view->setCurrentIndex(list.view->model()->index(int(row), 0));
                list.editor->deleteCurrent();
                break;
            case Kind::Undo:
                list.editor->undoStack()->undo();
                break;
            case Kind::Redo:
                list.editor->undoStack()->redo();
                break;
            }
        };

        ++m_change;
        apply(m_shadow);
        const PackedList expected = m_shadowModel.packed();
        const QByteArray hash = hashOf(expected);
        say("will " + QByteArray::number(m_change) + ' ' + QByteArray::number(expected.size()) + ' '
            + hash);
        apply(m_real);
        say("done " + QByteArray::number(m_change) + ' ' + QByteArray::number(monotonicMs()));
        if (hashOf(m_main->mainListPacked()) != hash) {
            say("mismatch " + QByteArray::number(m_change));
            std::exit(3);
        }
    }

    QRandomGenerator m_random;
    qsizetype m_target;
    Editing m_real;
    frmTavrin *m_main;
    ListFileStatus m_status;
    TextListModel m_shadowModel;
    QListView m_shadowView;
    MainListEditor *m_shadowEditor = nullptr;
    Editing m_shadow {};
    QTimer m_timer;
    qint64 m_change = 0;
    qint64 m_made = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool idle = args.value(1) == u"--idle";
    if (!idle && args.size() != 3) {
        std::fputs("usage: recovery_kill_loop SEED ENTRIES | --idle\n", stderr);
        return 2;
    }

    // The list a killed run left is taken back.
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    QElapsedTimer startTime;
    startTime.start();
    StartUp startUp(QStringLiteral(TAVRIN_BIN_DIR));
    if (!startUp.Main())
        return 1;
    const qint64 startMs = startTime.elapsed();
    frmTavrin *main = startUp.mainWindow();
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    qsizetype offered = -1;
    for (const Dialogs::ShownMessage &message : shown) {
        const qsizetype at = message.prompt.indexOf(u"it held ("_s);
        if (at >= 0)
            offered = message.prompt.mid(at + 9).section(u' ', 0, 0).toLongLong();
        else
            say("message " + message.prompt.toUtf8().replace('\n', ' '));
    }
    const PackedList list = main->mainListPacked();
    say("start " + QByteArray::number(list.size()) + ' ' + hashOf(list) + ' '
        + QByteArray::number(offered) + ' ' + QByteArray::number(startMs));
    if (idle)
        return app.exec();

    Driver driver(main, args.at(1).toUInt(), args.at(2).toLongLong());
    return app.exec();
}
