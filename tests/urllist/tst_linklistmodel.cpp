// The View Links window's list model and its filter, without the window: what a row shows and
// tells, which rows the filter lets through, and the batches a harvest and a removal make.

#include "LinkListModel.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Each address becomes a link with no title and with the given page, which is empty when none is
// passed.
QList<HarvestedLink> linksOf(const QStringList &urls, const QUrl &page = {})
{
    QList<HarvestedLink> links;
    for (const QString &url : urls)
        links.append({ url, QString(), page });
    return links;
}

// The EditRole text of every row, in row order. It works on the list model or the filter model
// alike.
QStringList shownOf(const QAbstractItemModel &model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.index(row, 0).data(Qt::EditRole).toString());
    return shown;
}

} // namespace

class TestLinkListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void rowShowsAddressAndTellsTitleAndPage_data();
    void rowShowsAddressAndTellsTitleAndPage();
    void filterShowsMatchingRows_data();
    void filterShowsMatchingRows();
    void filterFollowsListChanges();
    void batchIsOneInsertion();
    void removeSortedRows_data();
    void removeSortedRows();
    void dragCarriesShownRowsAddresses();
};

void TestLinkListModel::init()
{
    // Any warning the models raise fails the test.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestLinkListModel::rowShowsAddressAndTellsTitleAndPage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QUrl>("page");
    // description is the expected AccessibleDescriptionRole text.
    QTest::addColumn<QString>("toolTip"); // empty: none
    QTest::addColumn<QString>("description");

    // The page is percent-encoded UTF-8, yet the expected texts show bär, so the page is shown
    // decoded.
    const QUrl page(u"http://results.example/search?q=b%C3%A4r"_s);
    // With neither a title nor a page there is no tooltip: the variant is invalid, not just empty.
    QTest::newRow("neither") << QString() << QUrl() << QString() << QString();
    QTest::newRow("page only: today's harvests")
        << QString() << page << u"<qt>From http://results.example/search?q=bär</qt>"_s
        << u"From http://results.example/search?q=bär"_s;
    // Runs of white space in the title fold to single spaces. The tooltip joins the title and the
    // page with <br>, and the description joins them with a line break.
    QTest::newRow("title and page")
        << u"  Bread\n  and   butter "_s << page
        << u"<qt>Bread and butter<br>From http://results.example/search?q=bär</qt>"_s
        << u"Bread and butter\nFrom http://results.example/search?q=bär"_s;
    // A title that looks like markup shows as it is, never as markup.
    QTest::newRow("markup in the title")
        << u"<b>bold</b> & <img src=x>"_s << QUrl()
        << u"<qt>&lt;b&gt;bold&lt;/b&gt; &amp; &lt;img src=x&gt;</qt>"_s
        << u"<b>bold</b> & <img src=x>"_s;
}

void TestLinkListModel::rowShowsAddressAndTellsTitleAndPage()
{
    QFETCH(QString, title);
    QFETCH(QUrl, page);
    QFETCH(QString, toolTip);
    QFETCH(QString, description);

    LinkListModel model;
    model.append({ { u"http://a.example/x"_s, title, page } });
    const QModelIndex row = model.index(0, 0);
    // Display and edit both show the address, never the title.
    QCOMPARE(row.data(Qt::DisplayRole).toString(), u"http://a.example/x"_s);
    QCOMPARE(row.data(Qt::EditRole).toString(), u"http://a.example/x"_s);
    QCOMPARE(row.data(Qt::ToolTipRole).toString(), toolTip);
    // A row with no title and no page gives an invalid variant, so the view shows no tooltip at
    // all.
    QCOMPARE(row.data(Qt::ToolTipRole).isValid(), !toolTip.isEmpty());
    QCOMPARE(row.data(Qt::AccessibleDescriptionRole).toString(), description);
    // The custom roles give back the title and page exactly as stored, unfolded.
    QCOMPARE(row.data(LinkListModel::TitleRole).toString(), title);
    QCOMPARE(row.data(LinkListModel::PageRole).toUrl(), page);
}

void TestLinkListModel::filterShowsMatchingRows_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");

    const QStringList mixed { u"http://a.example/Page"_s, u"http://b.example/other"_s,
        u"HTTP://C.EXAMPLE/PAGE"_s };
    const QStringList german { u"http://x.example/über"_s, u"http://y.example/plain"_s,
        u"http://z.example/ÜBERALL"_s, u"http://w.example/uber"_s };
    const QStringList greek { u"http://g.example/σίσυφος"_s, u"http://g.example/ΣΊΣΥΦΟΣ"_s,
        u"http://g.example/sisyphus"_s };
    // An empty filter lets every row through in list order.
    QTest::newRow("empty filter: every row") << mixed << QString() << mixed;
    QTest::newRow("letters in either case")
        << mixed << u"pAgE"_s << QStringList { mixed.at(0), mixed.at(2) };
    // ÜBER finds über and ÜBERALL, but not uber, because the case-insensitive match leaves accents
    // alone.
    QTest::newRow("capitals find small non-ASCII letters")
        << german << u"ÜBER"_s << QStringList { german.at(0), german.at(2) };
    QTest::newRow("small letters find non-ASCII capitals")
        << german << u"überall"_s << QStringList { german.at(2) };
    // Case folding, not lower case: the final sigma and the capital sigma fold alike.
    QTest::newRow("final sigma") << greek << u"ΣΊΣΥΦΟΣ"_s << greek.first(2);
    // The match removes no accents, so uber finds only the entry spelled without one.
    QTest::newRow("a letter with its accent is another letter")
        << german << u"uber"_s << QStringList { german.at(3) };
    QTest::newRow("nothing matches") << mixed << u"nowhere"_s << QStringList();
    // The filter is one substring, space included. It is not split into words that could match
    // separately.
    QTest::newRow("the text as a whole, not its words")
        << mixed << u"b.example other"_s << QStringList();
    // The match can fall anywhere in the address, including the middle of the host.
    QTest::newRow("a part of the host") << mixed << u"C.EX"_s << QStringList { mixed.at(2) };
}

void TestLinkListModel::filterShowsMatchingRows()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);

    LinkListModel model;
    model.append(linksOf(entries));
    LinkFilterModel filtered;
    filtered.setSourceModel(&model);
    filtered.setFilterText(filter);
    QCOMPARE(shownOf(filtered), shown);
    // isFiltering is true only while the filter text is not empty.
    QCOMPARE(filtered.isFiltering(), !filter.isEmpty());
    // The static matches function decides each entry the same way the filter model does.
    for (const QString &entry : entries)
        QCOMPARE(LinkFilterModel::matches(entry, filter), shown.contains(entry));

    // Cleared, every row shows again.
    filtered.setFilterText(QString());
    // Clearing the filter brings the rows back in their original order.
    QCOMPARE(shownOf(filtered), entries);
}

void TestLinkListModel::filterFollowsListChanges()
{
    LinkListModel model;
    model.append(linksOf({ u"http://keep.example/1"_s, u"http://drop.example/2"_s,
        u"http://keep.example/3"_s, u"http://keep.example/4"_s }));
    LinkFilterModel filtered;
    filtered.setSourceModel(&model);
    filtered.setFilterText(u"keep"_s);
    // Rows 0, 2 and 3 of the list contain keep.
    QCOMPARE(filtered.rowCount(), 3);
    // Shown row 1 is the list's row 2.
    QCOMPARE(filtered.sourceRows({ 2, 1 }), (QList<qsizetype> { 2, 3 }));

    // New rows are filtered as they arrive, and KEEP matches keep regardless of case.
    model.append(linksOf({ u"http://drop.example/5"_s, u"http://KEEP.example/6"_s }));
    QCOMPARE(shownOf(filtered),
        QStringList({ u"http://keep.example/1"_s, u"http://keep.example/3"_s,
            u"http://keep.example/4"_s, u"http://KEEP.example/6"_s }));
    // The shown rows are keep/1, keep/3, keep/4 and KEEP/6 at list rows 0, 2, 3 and 5. Shown rows
    // 0 and 2 are therefore list rows 0 and 3, which removes keep/1 and keep/4.
    model.removeSortedRows(filtered.sourceRows({ 0, 2 }));
    QCOMPARE(model.entries(),
        QStringList({ u"http://drop.example/2"_s, u"http://keep.example/3"_s,
            u"http://drop.example/5"_s, u"http://KEEP.example/6"_s }));
    QCOMPARE(
        shownOf(filtered), QStringList({ u"http://keep.example/3"_s, u"http://KEEP.example/6"_s }));
}

void TestLinkListModel::batchIsOneInsertion()
{
    // A harvest of tens of thousands of links is one insertion for the view and the filter: row
    // by row, the filter's bookkeeping would make it quadratic.
    LinkListModel model;
    LinkFilterModel filtered;
    filtered.setSourceModel(&model);
    // The spy counts insertions seen on the filter model, which passes on the list model's
    // insertion.
    QSignalSpy inserted(&filtered, &QAbstractItemModel::rowsInserted);
    QStringList urls;
    for (int i = 0; i < 50000; ++i)
        urls.append(u"http://site.example/%1"_s.arg(i));
    model.append(linksOf(urls, QUrl(u"http://page.example/"_s)));
    // All 50000 rows arrive through one rowsInserted signal, not one signal per row.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(filtered.rowCount(), 50000);
    // The last link of the batch keeps the page it was harvested from.
    QCOMPARE(model.link(49999).page, QUrl(u"http://page.example/"_s));
}

void TestLinkListModel::removeSortedRows_data()
{
    QTest::addColumn<int>("size");
    // rows are ascending list rows, the order removeSortedRows expects.
    QTest::addColumn<QList<qsizetype>>("rows");

    QTest::newRow("one run") << 10 << QList<qsizetype> { 3, 4, 5 };
    QTest::newRow("first and last") << 10 << QList<qsizetype> { 0, 9 };
    QTest::newRow("all") << 5 << QList<qsizetype> { 0, 1, 2, 3, 4 };
    // An empty list of rows leaves the model unchanged.
    QTest::newRow("none") << 5 << QList<qsizetype> {};
    QList<qsizetype> everyOther;
    // Every even row from 0 to 198 is removed from 201 rows. That is 100 separate one-row runs,
    // and 101 rows stay.
    for (qsizetype i = 0; i < 200; i += 2)
        everyOther.append(i);
    // Beyond the runs removed one by one: the list is rebuilt once.
    QTest::newRow("a hundred runs") << 201 << everyOther;
}

void TestLinkListModel::removeSortedRows()
{
    QFETCH(int, size);
    QFETCH(QList<qsizetype>, rows);

    QList<HarvestedLink> links;
    for (int i = 0; i < size; ++i)
        links.append({ u"http://site.example/%1"_s.arg(i), u"title %1"_s.arg(i), {} });
    LinkListModel model;
    model.append(links);
    LinkFilterModel filtered;
    filtered.setSourceModel(&model);
    // The removal goes through the list model while the filter is attached, so the filter has to
    // follow it.
    model.removeSortedRows(rows);

    QList<HarvestedLink> expected;
    for (int i = 0; i < size; ++i) {
        if (!rows.contains(i))
            expected.append(links.at(i));
    }
    QCOMPARE(model.count(), expected.size());
    // The filter has no text, so it must show every remaining row.
    QCOMPARE(filtered.rowCount(), int(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Each row keeps its own title.
        QCOMPARE(model.link(i).url, expected.at(i).url);
        // Titles are compared too, so a removal that shifted titles against their addresses would
        // show here.
        QCOMPARE(model.link(i).title, expected.at(i).title);
        QCOMPARE(filtered.index(int(i), 0).data(Qt::EditRole).toString(), expected.at(i).url);
    }
}

void TestLinkListModel::dragCarriesShownRowsAddresses()
{
    LinkListModel model;
    model.append(linksOf({ u"http://a.example/"_s, u"http://b.example/"_s, u"not an address b"_s,
        u"http://c.b/"_s }));
    LinkFilterModel filtered;
    filtered.setSourceModel(&model);
    filtered.setFilterText(u"b"_s);
    // Shown: b.example, "not an address b", c.b.
    const std::unique_ptr<QMimeData> data(
        filtered.mimeData({ filtered.index(2, 0), filtered.index(1, 0) }));
    QVERIFY(data);
    // The indexes were passed in reverse order, yet the text lists the addresses in row order, one
    // per line.
    QCOMPARE(data->text(), u"not an address b\nhttp://c.b/"_s);
    // Only the web address is carried as a URL. The text that is not an address is carried only in
    // the plain text.
    QCOMPARE(data->urls(), QList<QUrl> { QUrl(u"http://c.b/"_s) });
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestLinkListModel)
#include "tst_linklistmodel.moc"
