#include "TextListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The list model behind both windows' lists, checked by Qt's model tester through a table of
// edits, starting from both of its storages: every edit must give the same entries whether the
// list was packed (as after Open List) or held as strings, and announce itself correctly.
class TestTextListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void edits_data();
    void edits();
    void packedListIsSharedUntilChanged();
    void longEntryShownCutEntryKeptWhole();
};

namespace
{

QStringList split(QStringView list)
{
    QStringList out;
    for (QStringView part : list.split(u',', Qt::SkipEmptyParts))
        out.append(part.toString());
    return out;
}

// Runs one edit, written as "op:argument": a (append the comma-separated batch), s (set
// "row=text"), r (remove the comma-separated ascending rows), c (clear), e (set the entries),
// p (set the entries packed), t (keep the first n), i (insert "row=text"), d (remove one row).
// Applies the same edit to the expected list.
void apply(TextListModel &model, QStringList &expected, QStringView edit)
{
    const QChar op = edit.front();
    const QStringView argument = edit.size() > 2 ? edit.sliced(2) : QStringView();
    switch (op.unicode()) {
    case u'a':
        model.append(split(argument));
        expected += split(argument);
        break;
    case u's': {
        const qsizetype eq = argument.indexOf(u'=');
        const qsizetype row = argument.first(eq).toLongLong();
        const QString text = argument.sliced(eq + 1).toString();
        model.set(row, text);
        if (row >= 0 && row < expected.size())
            expected[row] = text;
        else
            expected.append(text);
        break;
    }
    case u'r': {
        QList<qsizetype> rows;
        for (const QString &row : split(argument))
            rows.append(row.toLongLong());
        model.removeSortedRows(rows);
        for (qsizetype k = rows.size() - 1; k >= 0; --k)
            expected.removeAt(rows.at(k));
        break;
    }
    case u't': {
        const qsizetype count = argument.toLongLong();
        model.truncate(count);
        if (count >= 0 && count < expected.size())
            expected.resize(count);
        break;
    }
    case u'i': {
        const qsizetype eq = argument.indexOf(u'=');
        const qsizetype row = argument.first(eq).toLongLong();
        const QString text = argument.sliced(eq + 1).toString();
        model.insert(row, text);
        expected.insert(qBound<qsizetype>(0, row, expected.size()), text);
        break;
    }
    case u'd': {
        const qsizetype row = argument.toLongLong();
        model.removeAt(row);
        if (row >= 0 && row < expected.size())
            expected.removeAt(row);
        break;
    }
    case u'c':
        model.clear();
        expected.clear();
        break;
    case u'e':
        model.setEntries(split(argument));
        expected = split(argument);
        break;
    case u'p':
        model.setPacked(PackedList::fromStrings(split(argument)));
        expected = split(argument);
        break;
    default:
        QFAIL("unknown edit");
    }
}

} // namespace

void TestTextListModel::edits_data()
{
    QTest::addColumn<bool>("startPacked");
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("edits");

    const QStringList five { u"http://a/"_s, u"http://b/"_s, u"c"_s, u"d"_s, u"é"_s };
    const struct {
        const char *name;
        QStringList edits;
    } scripts[] = {
        { "append a batch", { u"a:x,y,z"_s } },
        { "append nothing", { u"a:"_s } },
        { "set inside", { u"s:0=first"_s, u"s:4=last"_s } },
        { "set past the end appends", { u"s:5=next"_s, u"s:99=far"_s } },
        { "remove one", { u"r:2"_s } },
        { "remove adjacent rows", { u"r:1,2,3"_s } },
        { "remove runs and singles", { u"r:0,2,3,4"_s } },
        { "remove everything", { u"r:0,1,2,3,4"_s, u"a:again"_s } },
        { "clear, then clear again", { u"c"_s, u"c"_s, u"a:x"_s } },
        { "packed again after edits", { u"r:0"_s, u"p:p1,p2"_s, u"a:p3"_s, u"s:1=q"_s } },
        { "strings again", { u"e:e1,e2,e3"_s, u"r:1"_s, u"s:0=f"_s } },
        { "empty texts", { u"s:1="_s, u"a:x"_s } },
        // The undo of an append, and of a deletion: the entries after move along.
        { "cut back after an append", { u"a:x,y"_s, u"t:5"_s, u"t:2"_s, u"t:9"_s, u"a:z"_s } },
        { "cut to nothing", { u"t:0"_s, u"a:x"_s } },
        { "delete and put back", { u"d:0"_s, u"i:0=http://a/"_s, u"d:4"_s, u"i:4=é"_s } },
        { "delete in the middle", { u"d:2"_s, u"d:2"_s, u"d:9"_s, u"d:-1"_s } },
        { "insert at the ends and past them",
            { u"i:0=first"_s, u"i:6=last"_s, u"i:99=far"_s, u"i:-3=front"_s, u"i:3="_s } },
    };
    for (const bool packed : { false, true }) {
        for (const auto &script : scripts) {
            QTest::addRow("%s, %s", packed ? "packed" : "strings", script.name)
                << packed << five << script.edits;
        }
    }
}

void TestTextListModel::edits()
{
    QFETCH(bool, startPacked);
    QFETCH(QStringList, start);
    QFETCH(QStringList, edits);

    TextListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    if (startPacked)
        model.setPacked(PackedList::fromStrings(start));
    else
        model.setEntries(start);
    QStringList expected = start;

    for (const QString &edit : std::as_const(edits)) {
        // A packed list stays packed through the history's edits.
        const bool keepsPacking = model.isPacked() && QStringView(u"tid").contains(edit.front());
        apply(model, expected, edit);
        if (keepsPacking)
            QVERIFY(model.isPacked());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(model.entries(), expected);
        QCOMPARE(model.rowCount(), int(expected.size()));
        for (qsizetype row = 0; row < expected.size(); ++row) {
            QCOMPARE(model.entry(row), expected.at(row));
            QCOMPARE(model.data(model.index(int(row))).toString(), expected.at(row));
        }
        QCOMPARE(model.packed().toStrings(), expected);
    }
}

void TestTextListModel::packedListIsSharedUntilChanged()
{
    const PackedList list = PackedList::fromStrings({ u"a"_s, u"b"_s });
    TextListModel model;
    model.setPacked(list);
    // Handing the list out shares its block: a save writes the bytes the model holds.
    QCOMPARE(static_cast<const void *>(model.packed().lines().data()),
        static_cast<const void *>(list.lines().data()));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.set(0, u"z"_s);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(list.toStrings(), QStringList({ u"a"_s, u"b"_s }));
    QCOMPARE(model.entries(), QStringList({ u"z"_s, u"b"_s }));
}

// A link of megabytes is shown cut short (a view lays out a row's whole text at every paint),
// but the entry stays whole.
void TestTextListModel::longEntryShownCutEntryKeptWhole()
{
    const QString longLink = u"http://x/"_s + QString(2'000'000, u'q');
    const QString astral = QString(TextListModel::ShownLength - 1, u'a') + u"\U0001F600b"_s;
    TextListModel model;
    model.append({ longLink, astral });
    const QString shown = model.data(model.index(0)).toString();
    QCOMPARE(shown.size(), TextListModel::ShownLength + 1);
    QVERIFY(longLink.startsWith(shown.chopped(1)));
    QCOMPARE(shown.back(), QChar(0x2026));
    QCOMPARE(model.data(model.index(0), Qt::AccessibleTextRole).toString(), shown);
    QCOMPARE(model.data(model.index(0), Qt::EditRole).toString(), longLink);
    QCOMPARE(model.entry(0), longLink);
    // The cut never splits a character in two.
    QCOMPARE(model.data(model.index(1)).toString(),
        QString(TextListModel::ShownLength - 1, u'a') + QChar(0x2026));
}

QTEST_GUILESS_MAIN(TestTextListModel)
#include "tst_textlistmodel.moc"
