// The main list's undo history over many steps: every state comes back through undo and redo,
// and a long session of appends does not keep a second copy of the list in the history.

#include "ListEditing.h"
#include "ListFileStatus.h"
#include "TextListModel.h"

#include <QListView>
#include <QTest>
#include <QUndoStack>

#include <malloc.h>

using namespace Qt::StringLiterals;

namespace
{

// Appended batch `b`: `count` addresses of a realistic length, none of them in another batch.
QStringList batch(int b, int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i) {
        entries.append(
            u"http://www.host-%1.example/section/page-%2.html?ref=session&id=%3"_s.arg(i % 37)
                .arg(b)
                .arg(i));
    }
    return entries;
}

// What the program has allocated and not freed, mapped blocks included.
qint64 heapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool HeapFiguresAreMalloc = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool HeapFiguresAreMalloc = false;
#else
constexpr bool HeapFiguresAreMalloc = true;
#endif
#else
constexpr bool HeapFiguresAreMalloc = true;
#endif

struct Editing {
    ListFileStatus status;
    QListView view;
    TextListModel model;
    MainListEditor editor { status, &view, &model, {} };

    explicit Editing(bool packed)
    {
        // The main window keeps its list packed; a list edited in place is kept as strings.
        if (packed)
            model.setPacked({});
        else
            model.setEntries({});
        view.setModel(&model);
    }
};

} // namespace

class TestListHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyStateComesBack_data();
    void everyStateComesBack();
    void longSessionOfAppends();
};

void TestListHistory::everyStateComesBack_data()
{
    // The steps: "aN" appends N entries (every third one a repeat of an earlier one), "u" undo,
    // "r" redo, "x" Remove Duplicates.
    QTest::addColumn<bool>("packed");
    QTest::addColumn<QString>("steps");

    for (const bool packed : { true, false }) {
        const char *form = packed ? "packed" : "strings";
        QTest::addRow("%s: appends undone and redone", form) << packed << u"a3 a4 u u r r"_s;
        QTest::addRow("%s: an append after an undo drops the redo", form)
            << packed << u"a3 a2 u a5 r u u r r"_s;
        QTest::addRow("%s: Remove Duplicates between appends", form)
            << packed << u"a6 a6 x a4 u u u r r r u x"_s;
        QTest::addRow("%s: empty and single appends", form) << packed << u"a0 a1 u a1 u u r"_s;
    }
}

void TestListHistory::everyStateComesBack()
{
    QFETCH(bool, packed);
    QFETCH(QString, steps);
    Editing editing(packed);

    // The states the history has stepped through, and where it stands.
    QList<QStringList> states { {} };
    qsizetype at = 0;
    int made = 0;
    for (const QString &step : steps.split(u' ')) {
        if (step.startsWith(u'a')) {
            QStringList entries;
            for (int i = 0, n = step.mid(1).toInt(); i < n; ++i, ++made) {
                entries.append(made % 3 == 2 && made > 0
                        ? u"http://again.example/%1"_s.arg(made / 6)
                        : u"http://new.example/%1"_s.arg(made));
            }
            QCOMPARE(editing.editor.append(entries, u"Append"_s), entries.size());
            if (!entries.isEmpty()) {
                states.resize(at + 1);
                states.append(states.at(at) + entries);
                ++at;
            }
        } else if (step == u"u"_s) {
            editing.editor.undoStack()->undo();
            at = std::max<qsizetype>(0, at - 1);
        } else if (step == u"r"_s) {
            editing.editor.undoStack()->redo();
            at = std::min(at + 1, states.size() - 1);
        } else if (step == u"x"_s) {
            QStringList kept;
            for (const QString &entry : states.at(at)) {
                if (!kept.contains(entry))
                    kept.append(entry);
            }
            editing.editor.removeDuplicates();
            if (kept != states.at(at)) {
                states.resize(at + 1);
                states.append(kept);
                ++at;
            }
        }
        QVERIFY2(editing.model.entries() == states.at(at), qPrintable(u"after "_s + step));
        QCOMPARE(qsizetype(editing.editor.undoStack()->index()), at);
    }
}

void TestListHistory::longSessionOfAppends()
{
    constexpr int Batches = 200;
    constexpr int PerBatch = 500;

    // What the list itself takes, its room to grow included: the same appends to a bare list.
    qint64 listAlone = 0;
    {
        TextListModel bare;
        bare.setPacked({});
        const qint64 before = heapInUse();
        for (int b = 0; b < Batches; ++b)
            bare.append(batch(b, PerBatch));
        listAlone = heapInUse() - before;
    }

    Editing editing(true);
    const qint64 before = heapInUse();
    for (int b = 0; b < Batches; ++b)
        QCOMPARE(editing.editor.append(batch(b, PerBatch), u"Append"_s), PerBatch);
    QCOMPARE(editing.model.count(), Batches * PerBatch);
    QCOMPARE(editing.editor.undoStack()->count(), Batches);

    // The history may add a little for each step, not the appended entries over again: as
    // strings they would take about twice what the list takes.
    const qint64 allowed = listAlone + Batches * 2048 + 2 * 1024 * 1024;
    const auto checkHeap = [&](const char *when) {
        const qint64 grown = heapInUse() - before;
        if (HeapFiguresAreMalloc && grown > allowed) {
            QFAIL(qPrintable(u"%1: the heap grew by %2 MB, the list alone by %3 MB"_s.arg(
                QString::fromLatin1(when), QString::number(grown / 1048576.0, 'f', 1),
                QString::number(listAlone / 1048576.0, 'f', 1))));
        }
    };
    checkHeap("after the appends");

    // Every step comes back, the last first; then forward again, where the list is the only copy.
    for (int b = Batches - 1; b >= 0; --b) {
        editing.editor.undoStack()->undo();
        QCOMPARE(editing.model.count(), qsizetype(b) * PerBatch);
    }
    for (int b = 0; b < Batches; ++b) {
        editing.editor.undoStack()->redo();
        QCOMPARE(editing.model.entriesFrom(qsizetype(b) * PerBatch), batch(b, PerBatch));
    }
    checkHeap("after undo and redo of every append");
}

QTEST_MAIN(TestListHistory)
#include "tst_listhistory.moc"
