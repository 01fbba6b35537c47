// The main list's editing with its recovery journal: after every step of a script of changes, the
// journal on the disk gives back the list as the editing (or anything else that changed the list)
// left it.

#include "JournalFormat.h"
#include "JournalTestSupport.h"
#include "ListEditing.h"
#include "ListFileStatus.h"
#include "RecoveryJournal.h"
#include "TextListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Base path the "open" step records for the list's file; the journal's base path must equal it
// while the file is known.
const QString OpenedFile = u"/lists/opened"_s;

} // namespace

// Each data row gets a fresh view, model, editor and journal from init, runs its script one step
// at a time, and checks the journal file after every step.
class TestMainListRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void journalFollowsEveryChange_data();
    void journalFollowsEveryChange();

private:
    // Runs one step of a script; see journalFollowsEveryChange_data.
    void step(const QString &step);

    // Holds the journal's file; cleanup resets it last, after the journal that writes into it is
    // gone.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Editor and journal callbacks both read this; the "open" and "save" steps set its flags the
    // way the window would.
    ListFileStatus m_status;
    std::unique_ptr<QListView> m_view;
    std::unique_ptr<TextListModel> m_model;
    std::unique_ptr<MainListEditor> m_editor;
    std::unique_ptr<RecoveryJournal> m_journal;
};

void TestMainListRecovery::init()
{
    // Any warning logged during a row, matched by ".*", fails that row.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The status is a plain member and is not rebuilt between rows, so it is reset here by hand.
    m_status = ListFileStatus();
    m_view = std::make_unique<QListView>();
    m_model = std::make_unique<TextListModel>();
    // As the main window keeps it.
    m_model->setPacked({});
    m_view->setModel(m_model.get());
    m_editor = std::make_unique<MainListEditor>(
        m_status, m_view.get(), m_model.get(), MainListEditor::Hooks {});
    m_journal = std::make_unique<RecoveryJournal>(m_dir->filePath(u"run.journal"_s));
    // The journal must start before it is wired up; a failed start ends init and fails the row.
    QVERIFY(m_journal->start(nullptr));
    // The journal reads the packed list, the file state and the saved flag through these three
    // callbacks, so what it writes follows m_model and m_status.
    m_journal->setSource({ [this] { return m_model->packed(); },
        [this] {
            // The base path goes out only while the file is known; a new run's list reports an
            // empty path.
            return RecoveryJournal::ListFileState { m_status.ListFileKnown,
                m_status.ListFileKnown ? m_status.ListBasePath : QString() };
        },
        [this] { return m_status.ListSaved; } });
    // From here on the editor's changes reach the journal.
    m_editor->setJournal(m_journal.get());
}

void TestMainListRecovery::cleanup()
{
    // The journal goes first, then the editor that was given a pointer to it, then the view before
    // the model it shows.
    m_journal.reset();
    m_editor.reset();
    m_view.reset();
    m_model.reset();
    m_dir.reset();
}

void TestMainListRecovery::step(const QString &step)
{
    // The first word names the step and the rest are its texts; an empty step gives an empty name
    // and fails as unknown.
    const QStringList words = step.split(u' ', Qt::SkipEmptyParts);
    const QString what = words.value(0);
    const QStringList texts = words.mid(1);
    if (what == u"append") {
        m_editor->append(texts, u"Append"_s);
    } else if (what == u"many") {
        // Many addresses, one in three already in the list with its host in capitals.
        QStringList batch;
        // With "many 6": host-0, host-1, HOST-0 in capitals, host-3, host-4, HOST-3. A count that
        // is not a number gives 0 and an empty batch.
        for (int i = 0; i < texts.value(0).toInt(); ++i)
            batch.append(i % 3 == 2 ? u"HTTP://HOST-%1.EXAMPLE/"_s.arg(i - 2)
                                    : u"http://host-%1.example/"_s.arg(i));
        m_editor->append(batch, u"Append"_s);
    } else if (what == u"direct") {
        // Straight onto the list, past its editing and history, as another window or job may.
        m_model->append(texts);
    } else if (what == u"replace") {
        // Replaces the whole list on the model, past the editor and its undo stack.
        m_model->setPacked(PackedList::fromStrings(texts));
    } else if (what == u"paste") {
        QGuiApplication::clipboard()->setText(texts.join(u"\n"_s));
        // Paste reads the system clipboard, so the texts go there first, one per line.
        m_editor->paste();
    } else if (what == u"drop") {
        QMimeData data;
        data.setText(texts.join(u"\n"_s));
        const QPoint at(5, 5);
        // The drop counts only if the viewport accepts the drag enter first; both events go to the
        // same point.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &dropped);
        QVERIFY(dropped.isAccepted());
    } else if (what == u"delete") {
        // The given row becomes current, and deleteCurrent removes that row.
        m_view->setCurrentIndex(m_model->index(texts.value(0).toInt()));
        m_editor->deleteCurrent();
    } else if (what == u"dedupe") {
        m_editor->removeDuplicates();
    } else if (what == u"undo") {
        m_editor->undoStack()->undo();
    } else if (what == u"redo") {
        m_editor->undoStack()->redo();
    } else if (what == u"open") {
        // As Open List leaves the window: the file's list, its file known, saved.
        m_editor->listOpened();
        m_model->setPacked(PackedList::fromStrings(texts));
        // The journal is cleared only after the opened file's list is in the model.
        m_journal->clear();
        m_status.ListFileKnown = true;
        m_status.ListBasePath = OpenedFile;
        m_status.ListSaved = true;
        m_editor->listSaved();
        // Called after the status names the opened file, so the journal sees the new file state.
        m_journal->listFileChanged();
    } else if (what == u"save") {
        m_status.ListSaved = true;
        m_editor->listSaved();
        m_journal->clear();
    } else {
        // A misspelled step fails the row instead of being skipped.
        QFAIL(qPrintable(u"unknown step: "_s + step));
    }
}

void TestMainListRecovery::journalFollowsEveryChange_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("appends from View Links")
        << u"append a b c; append d"_s << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
    QTest::newRow("paste and drop")
        << u"append x; paste y z; drop w"_s << QStringList { u"x"_s, u"y"_s, u"z"_s, u"w"_s };
    // a b c; delete 1 gives a c; undo gives a b c; delete 0 gives b c; undo gives a b c; redo
    // gives b c.
    QTest::newRow("delete, undo and redo")
        << u"append a b c; delete 1; undo; delete 0; undo; redo"_s
        << QStringList { u"b"_s, u"c"_s };
    QTest::newRow("undo back to the empty list of a new run")
        << u"append a b; undo"_s << QStringList {};
    QTest::newRow("remove duplicates, undo, redo, undo")
        << u"append http://a/ http://b/ HTTP://A/ http://b/; dedupe; undo; redo; undo"_s
        << QStringList { u"http://a/"_s, u"http://b/"_s, u"HTTP://A/"_s, u"http://b/"_s };
    // Every i with i % 3 == 2 is a capitals copy of i - 2, which dedupe removes. Row 7 is host-7,
    // deleted first, and no capitals copy of it exists.
    QStringList unique;
    for (int i = 0; i < 5000; ++i) {
        if (i % 3 != 2 && i != 7)
            unique.append(u"http://host-%1.example/"_s.arg(i));
    }
    QTest::newRow("remove duplicates of a long list, undo, redo")
        << u"many 5000; delete 7; dedupe; undo; redo"_s << unique;
    QTest::newRow("open a list file and edit it")
        << u"append junk; open f1 f2 f3; delete 0; append f4"_s
        << QStringList { u"f2"_s, u"f3"_s, u"f4"_s };
    QTest::newRow("open a list file and change nothing")
        << u"append junk; open f1 f2"_s << QStringList { u"f1"_s, u"f2"_s };
    // After save, appending c and undoing returns to the saved a b. A second undo empties the
    // list, which is no longer saved.
    QTest::newRow("save, then undo past the save")
        << u"append a b; save; append c; undo; undo"_s << QStringList {};
    QTest::newRow("save, change, undo back to the saved list")
        << u"append a b; save; delete 0; undo"_s << QStringList { u"a"_s, u"b"_s };
    // Appending c after the undo drops b from the redo stack, so redo changes nothing.
    QTest::newRow("a new change drops what could be redone")
        << u"append a; append b; undo; append c; redo"_s << QStringList { u"a"_s, u"c"_s };
    // a, then b c added directly, delete 0 leaves b c, and d is added. Undo puts a back at row 0
    // and keeps the direct entries.
    QTest::newRow("appends made on the list itself, between edits")
        << u"append a; direct b c; delete 0; direct d; undo"_s
        << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
    QTest::newRow("list replaced as a whole, then edited")
        << u"append a b; replace x y z; delete 1; direct w"_s
        << QStringList { u"x"_s, u"z"_s, u"w"_s };
    QTest::newRow("delete everything one by one")
        << u"append a b c; delete 2; delete 1; delete 0; undo"_s << QStringList { u"a"_s };
}

void TestMainListRecovery::journalFollowsEveryChange()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);

    // Steps are separated by ';' and trimmed before they run.
    for (const QString &part : script.split(u';')) {
        step(part.trimmed());
        // Each step's list is on the disk once the journal has written it.
        m_journal->flush();
        const JournalFormat::Content content = readJournal(m_journal->path());
        QVERIFY(!content.damaged);
        const QString where = u"after \"%1\""_s.arg(part.trimmed());
        // A saved list needs no recovery: the journal may hold no list, or one marked saved.
        if (m_status.ListSaved) {
            // The list is its file's (or the empty list of a new run): nothing to restore.
            QVERIFY2(!content.hasList || content.saved, qPrintable(where));
        } else {
            // Unsaved: the journal must hold exactly the model's entries, unsaved, with the same
            // file state.
            QVERIFY2(content.hasList && !content.saved, qPrintable(where));
            QVERIFY2(content.entries.toStrings() == m_model->entries(), qPrintable(where));
            QCOMPARE(content.listFileKnown, m_status.ListFileKnown);
            if (m_status.ListFileKnown)
                QCOMPARE(content.listBasePath, m_status.ListBasePath);
        }
    }
    // Once every step has passed its journal check, the list must end as the row expects.
    QCOMPARE(m_model->entries(), expected);
}

QTEST_MAIN(TestMainListRecovery)
#include "tst_mainlistrecovery.moc"
