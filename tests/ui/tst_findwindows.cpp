/*
 * Drives the Find windows through the running program: each test starts it with startProgram,
 * fills the main list or the View Links list through the program's own paths, and presses Find
 * First, Find Next, Enter or F3 as a user would. Results are read from the shared find state in
 * StartUp::findState(), which holds the last match and search text for each list, from the list's
 * current and selected rows, and from the Not Found messages that Dialogs records. The state
 * outlives the Find windows themselves, which can be hidden and shown again or closed and made
 * afresh. A timer answers any message box that no test expects, so a test fails instead of
 * hanging.
 */
#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "HarvestProfiles.h"
#include "MainWindowTestSupport.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "frmFind.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Upper bound, in milliseconds, for waits on a load or a harvest.
constexpr int LoadTimeoutMs = 30000;

// MainPacked fills the main list as setMainListEntries does, MainStrings as appendToMainList does,
// and Links fills the View Links list through a harvest and Add Link.
enum class ListKind { MainPacked, MainStrings, Links };

} // namespace

// Needed so ListKind can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(ListKind)

// The Find windows through the real program: start-up, the main window with its browser and the
// View Links window, driven by their buttons and keys.
class TestFindWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void searches_data();
    void searches();
    void mainListMatchFillsAddressBoxWithoutNavigating();
    void harvestedListKeepsEarlierSelection();
    void harvestedListFilteredSearchesShownLinks();
    void lastMatchOutlivesListChangesAndClose();
    void emptyTextFindsNothing();
    void closeBoxMakesFreshWindow();
    void activationFocusesSearchBox();
    void realNotFoundBox();
    void controlsNamedAndHelped();
    void findKeysOfTheMainWindow();

private:
    // Fills the list through the program's own paths and shows its Find window.
    frmFind *fillAndShowFind(ListKind kind, const QStringList &entries);
    // Runs a harvest of the blank page, then types each entry in through Add Link.
    void fillLinks(const QStringList &entries);
    // Both main kinds use the main window's lstURL; Links uses the View Links window's listLinks.
    QListView *listOf(ListKind kind) const;
    // The last match in the shared find state for that kind's list; -1 when there is none.
    qsizetype foundIndex(ListKind kind) const;
    // qFatal stops the run at once when a control is missing, instead of crashing later on a null
    // pointer.
    template <typename T> T *child(QWidget *window, const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    QTemporaryDir m_dir;
    // A local page with no links, so a harvest of it gives an empty list.
    QUrl m_blankPage;
    std::unique_ptr<StartUp> m_startUp;
    // A box that no answer was queued for would wait for a click forever: it is answered and
    // the test fails instead, unless the test drives a real box itself.
    QTimer m_unexpectedBoxes;
    // Set by a test that answers a real box itself, so that the timer leaves the box alone; init
    // clears it.
    bool m_realBoxExpected = false;
    // The text of the last box the timer answered; cleanup fails the test when it is not empty.
    QString m_unexpectedBox;
};

void TestFindWindows::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFile(m_dir.filePath(u"blank.htm"_s),
        "<html><head><title>Blank</title></head><body><p>No links here.</p></body></html>"));
    m_blankPage = QUrl::fromLocalFile(m_dir.filePath(u"blank.htm"_s));
    // Every 200 ms, looks only for a modal QMessageBox and clicks its first button, whichever that
    // is, recording its text for cleanup.
    m_unexpectedBoxes.setInterval(200);
    connect(&m_unexpectedBoxes, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || m_realBoxExpected)
            return;
        m_unexpectedBox = box->text();
        box->buttons().first()->click();
    });
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(m_blankPage, LoadTimeoutMs), WebBrowser::LoadResult::Loaded);
}

void TestFindWindows::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    // The timer starts before StartUp is built, so a box shown during start-up is caught too.
    m_realBoxExpected = false;
    m_unexpectedBox.clear();
    m_unexpectedBoxes.start();
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(startProgram(*m_startUp, LoadTimeoutMs));
}

void TestFindWindows::cleanup()
{
    // The program is torn down before the timer stops, so a box shown while it closes is still
    // answered.
    m_startUp.reset();
    m_unexpectedBoxes.stop();
    QVERIFY2(m_unexpectedBox.isEmpty(), qPrintable(u"unexpected box: "_s + m_unexpectedBox));
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

void TestFindWindows::findKeysOfTheMainWindow()
{
    frmTavrin *main = m_startUp->mainWindow();
    // Activates the window and waits, up to qWaitFor's default time, until it is active; the
    // result is whether it became active.
    const auto activate = [](QWidget *window) {
        window->activateWindow();
        return QTest::qWaitFor([window] { return window->isActiveWindow(); });
    };
    QVERIFY(activate(main));
    auto *list = child<QListView>(main, "lstURL");

    // Ctrl+F: the Find window over the main list, also while the Search List button is hidden.
    QVERIFY(child<QWidget>(main, "btnFind")->isHidden());
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    frmFind *find = m_startUp->findUrlWindow();
    QVERIFY(find->isVisible());
    QCOMPARE(find->kind(), frmFind::Kind::Urls);
    // Close hides the window without destroying it, so the same pointer is used below.
    child<QPushButton>(find, "CancelButton")->click();
    QVERIFY(find->isHidden());

    // F3 with no Find window open: nothing to go on from, so the window comes up to ask.
    QVERIFY(activate(main));
    QTest::keyClick(list, Qt::Key_F3);
    QVERIFY(find->isVisible());
    // -1: no match has been made yet.
    QCOMPARE(m_startUp->findState().UrlFoundIndex, -1);

    // With the window open, F3 in the main window and in the Find window go on to the next match.
    main->appendToMainList({ u"http://a.example/1"_s, u"http://b.example/"_s,
        u"http://a.example/2"_s, u"http://a.example/3"_s });
    QVERIFY(activate(find));
    auto *search = child<QLineEdit>(find, "txtSearch");
    QTRY_VERIFY(search->hasFocus());
    QTest::keyClicks(search, u"a.example"_s);
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 0);
    QVERIFY(activate(main));
    QTest::keyClick(list, Qt::Key_F3);
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 2);
    QCOMPARE(list->currentIndex().row(), 2);
    QCOMPARE(main->addressText(), u"http://a.example/2"_s);
    QVERIFY(activate(find));
    QTest::keyClick(search, Qt::Key_F3);
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 3);
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    QTest::keyClick(search, Qt::Key_F3);
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().prompt, u"a.example Not Found"_s);
}

QListView *TestFindWindows::listOf(ListKind kind) const
{
    if (kind == ListKind::Links)
        return m_startUp->linksWindow()->findChild<QListView *>(u"listLinks"_s);
    return m_startUp->mainWindow()->findChild<QListView *>(u"lstURL"_s);
}

qsizetype TestFindWindows::foundIndex(ListKind kind) const
{
    return kind == ListKind::Links ? m_startUp->findState().LinkFoundIndex
                                   : m_startUp->findState().UrlFoundIndex;
}

void TestFindWindows::fillLinks(const QStringList &entries)
{
    // A harvest of a page without links, then each entry through Add Link and Enter.
    frmTavrin *main = m_startUp->mainWindow();
    // AllLinks, so the harvest below collects every link; the blank page has none.
    main->selectOption(HarvestOption::AllLinks);
    QSignalSpy complete(main->browser(), &WebBrowser::downloadComplete);
    main->setAddressText(m_blankPage.toString());
    main->Go();
    // The wait also needs the location to be the blank page, not just some completed load.
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && main->browser()->location() == m_blankPage
            && !main->browser()->isLoading(),
        LoadTimeoutMs);
    QTest::mouseClick(child<QPushButton>(main, "btnLinks"), Qt::LeftButton);
    frmLinks *links = m_startUp->linksWindow();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_startUp->linksWindow()->LinksHarvested() && !links->isHarvesting(), LoadTimeoutMs);
    QCOMPARE(links->links(), QStringList());
    // Each entry is added by Add Link, typed into txtLink and committed with Return; the
    // comparison afterwards also checks their order.
    for (const QString &entry : entries) {
        QTest::mouseClick(child<QPushButton>(links, "btnAdd"), Qt::LeftButton);
        auto *box = child<QLineEdit>(links, "txtLink");
        box->setText(entry);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QCOMPARE(links->links(), entries);
}

frmFind *TestFindWindows::fillAndShowFind(ListKind kind, const QStringList &entries)
{
    frmTavrin *main = m_startUp->mainWindow();
    switch (kind) {
    case ListKind::MainPacked:
        // As Open List leaves it: the entries packed.
        main->setMainListEntries(entries);
        break;
    case ListKind::MainStrings:
        // As appends from View Links leave a fresh list: one text per entry.
        main->appendToMainList(entries);
        break;
    case ListKind::Links:
        fillLinks(entries);
        // View Links' own Find button opens the Find Link window, which is returned.
        QTest::mouseClick(child<QPushButton>(m_startUp->linksWindow(), "btnFind"), Qt::LeftButton);
        return m_startUp->findLinkWindow();
    }
    if (entries.isEmpty())
        m_startUp->showFindUrl(); // the Find button shows only once the list has entries
    else
        QTest::mouseClick(child<QPushButton>(main, "btnFind"), Qt::LeftButton);
    return m_startUp->findUrlWindow();
}

void TestFindWindows::searches_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    // F: Find First, N: Find Next, E: Enter in the box; each followed by the entry found, or
    // "-" for the Not Found box.
    QTest::addColumn<QString>("steps");

    // For pAgE, rows 0 (Page) and 2 (PAGE) match and row 1 does not: F0 N2, then no match beyond 2
    // twice, F0 again, N2, and Enter, which acts as Find First, gives 0.
    const QStringList mixedCase { u"http://a.example/Page"_s, u"http://b.example/other"_s,
        u"http://c.example/PAGE"_s };
    // ÜBER matches über in row 0 and ÜBERALL in row 2, so case is ignored beyond ASCII; überall
    // matches only row 2.
    const QStringList german { u"http://x.example/über"_s, u"http://y.example/plain"_s,
        u"http://z.example/ÜBERALL"_s };
    const QList<std::pair<const char *, ListKind>> kinds { { "main, packed", ListKind::MainPacked },
        { "main, strings", ListKind::MainStrings }, { "links", ListKind::Links } };
    for (const auto &[name, kind] : kinds) {
        QTest::addRow("%s: letters in either case", name)
            << kind << mixedCase << u"pAgE"_s << u"F0 N2 N- N- F0 N2 E0"_s;
        QTest::addRow("%s: capitals find small non-ASCII letters", name)
            << kind << german << u"ÜBER"_s << u"F0 N2 N-"_s;
        QTest::addRow("%s: small letters find non-ASCII capitals", name)
            << kind << german << u"überall"_s << u"F2 N- F2"_s;
        // With no earlier match, Find Next starts from the top and finds other in row 1.
        QTest::addRow("%s: Find Next before any Find First", name)
            << kind << mixedCase << u"other"_s << u"N1 N-"_s;
        QTest::addRow("%s: empty list", name) << kind << QStringList() << u"x"_s << u"F- N-"_s;
        QTest::addRow("%s: the text as typed is not found", name)
            << kind << mixedCase << u"Nowhere Else"_s << u"F-"_s;
    }
}

void TestFindWindows::searches()
{
    QFETCH(ListKind, kind);
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    QFETCH(QString, steps);

    frmFind *find = fillAndShowFind(kind, entries);
    QVERIFY(find);
    QTRY_VERIFY(find->isVisible());
    auto *box = child<QLineEdit>(find, "txtSearch");
    box->setText(text);
    QListView *list = listOf(kind);

    for (const QString &step : steps.split(u' ')) {
        const QChar action = step.at(0);
        // The rest of the step: a row number, or - when the Not Found box is expected.
        const QStringView expected = QStringView(step).mid(1);
        // The answer is queued before the click, so the box that follows has one.
        if (expected == u"-")
            Dialogs::setNextAnswer(Dialogs::AnswerOk);
        // Taken before the click, to check that Find Next without a match keeps the old index.
        const qsizetype before = foundIndex(kind);
        if (action == u'F')
            QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
        else if (action == u'N')
            QTest::mouseClick(child<QPushButton>(find, "FindNext"), Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Return);

        const auto shown = Dialogs::takeShownMessages();
        if (expected == u"-") {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().title, u"Find"_s);
            QCOMPARE(shown.first().prompt, text + u" Not Found"_s);
            QCOMPARE(shown.first().buttons, Dialogs::Buttons::Ok);
            QCOMPARE(shown.first().icon, Dialogs::Icon::None);
            // Not Found leaves the last match as it was (Find First has just cleared it).
            QCOMPARE(foundIndex(kind), action == u'N' ? before : qsizetype(-1));
        } else {
            // A match shows no box and sets the found index, the current row and the selection to
            // that row.
            const int row = expected.toInt();
            QVERIFY2(shown.isEmpty(), qPrintable(step));
            QCOMPARE(foundIndex(kind), qsizetype(row));
            QCOMPARE(list->currentIndex().row(), row);
            QVERIFY(list->selectionModel()->isRowSelected(row));
        }
        // After every step, the shared search text for the list equals the text in the box.
        QCOMPARE(kind == ListKind::Links ? m_startUp->findState().LinkSearchText
                                         : m_startUp->findState().UrlSearchText,
            text);
    }
}

void TestFindWindows::mainListMatchFillsAddressBoxWithoutNavigating()
{
    frmTavrin *main = m_startUp->mainWindow();
    const QUrl shown = main->browser()->location();
    // Google is chosen first, so the checks below show that a match changed the option.
    main->selectOption(HarvestOption::Google);
    frmFind *find = fillAndShowFind(
        ListKind::MainPacked, { u"http://one.example/"_s, u"www.two.example/path"_s });
    // ONE is found in row 0; Find Next for TWO goes on from there and finds row 1.
    child<QLineEdit>(find, "txtSearch")->setText(u"ONE"_s);
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    child<QLineEdit>(find, "txtSearch")->setText(u"TWO"_s);
    QTest::mouseClick(child<QPushButton>(find, "FindNext"), Qt::LeftButton);

    // The address box takes the entry as it stands, without a scheme added.
    QCOMPARE(child<QLineEdit>(main, "txtAddress")->text(), u"www.two.example/path"_s);
    QCOMPARE(main->selectedOption(), HarvestOption::AllLinks);
    QVERIFY(child<QRadioButton>(main, "optNone")->isChecked());
    // One selection: the earlier match is no longer selected.
    const QModelIndexList selected = listOf(ListKind::MainPacked)->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 1);
    // Nothing is loaded until the user presses Go.
    QTest::qWait(300);
    QVERIFY(!main->browser()->isLoading());
    QCOMPARE(main->browser()->location(), shown);
}

void TestFindWindows::harvestedListKeepsEarlierSelection()
{
    frmFind *find = fillAndShowFind(ListKind::Links,
        { u"http://a1.example/"_s, u"http://b2.example/"_s, u"http://c3.example/"_s,
            u"http://d4.example/"_s });
    frmLinks *links = m_startUp->linksWindow();
    QListView *list = listOf(ListKind::Links);
    links->activateWindow();
    QTRY_VERIFY(links->isActiveWindow());
    // The user's own click selects row 0 before the search.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
        list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(links->selectedRows(), QList<qsizetype>({ 0 }));

    child<QLineEdit>(find, "txtSearch")->setText(u"C3"_s);
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    // In the View Links list a match is added to the selection instead of replacing it, so rows 0
    // and 2 are selected and row 2 is current; C3 matches c3.
    QCOMPARE(links->selectedRows(), QList<qsizetype>({ 0, 2 }));
    QCOMPARE(links->listIndex(), 2);

    // Append Only Selected Links takes the found entry with the one selected before.
    QTest::mouseClick(child<QPushButton>(links, "bntAppendSelected"), Qt::LeftButton);
    // Both selected entries are appended, in list order.
    QCOMPARE(m_startUp->mainWindow()->mainListEntries(),
        QStringList({ u"http://a1.example/"_s, u"http://c3.example/"_s }));
}

void TestFindWindows::harvestedListFilteredSearchesShownLinks()
{
    // With the View Links filter on, Find Link searches the links the list shows, and a match is
    // the row the user sees.
    frmFind *find = fillAndShowFind(ListKind::Links,
        { u"http://news.example/a"_s, u"http://shop.example/a"_s, u"http://news.example/b"_s,
            u"http://shop.example/b"_s });
    QTRY_VERIFY(find->isVisible());
    frmLinks *links = m_startUp->linksWindow();
    // The filter leaves two shown rows, shop/a at 0 and shop/b at 1.
    child<QLineEdit>(links, "txtFilter")->setText(u"shop"_s);
    QCOMPARE(links->shownLinks(),
        QStringList({ u"http://shop.example/a"_s, u"http://shop.example/b"_s }));

    auto *box = child<QLineEdit>(find, "txtSearch");
    box->setText(u"/B"_s);
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    // /B matches shop/b, found as shown row 1, not as row 3 of the whole list.
    QCOMPARE(m_startUp->findState().LinkFoundIndex, 1);
    QCOMPARE(links->listIndex(), 1);
    QCOMPARE(listOf(ListKind::Links)->currentIndex().data().toString(), u"http://shop.example/b"_s);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());

    // A link the filter hides is not found.
    box->setText(u"news"_s);
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);

    // The filter cleared, the same search finds it.
    child<QLineEdit>(links, "txtFilter")->clear();
    // With the filter cleared, Find First for news finds row 0.
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    QCOMPARE(m_startUp->findState().LinkFoundIndex, 0);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
    // Append Only Selected takes the rows found, as shown: the earlier match and this one.
    QTest::mouseClick(child<QPushButton>(links, "bntAppendSelected"), Qt::LeftButton);
    // Appended in list order: news/a (row 0) before shop/b (now row 3).
    QCOMPARE(m_startUp->mainWindow()->mainListEntries(),
        QStringList({ u"http://news.example/a"_s, u"http://shop.example/b"_s }));
}

void TestFindWindows::lastMatchOutlivesListChangesAndClose()
{
    frmTavrin *main = m_startUp->mainWindow();
    QStringList five;
    for (int i = 0; i < 5; ++i)
        five.append(u"http://item%1.example/"_s.arg(i));
    frmFind *find = fillAndShowFind(ListKind::MainPacked, five);
    auto *box = child<QLineEdit>(find, "txtSearch");
    box->setText(u"item"_s);
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    // Find First makes 0, and three Find Next clicks make 3.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(child<QPushButton>(find, "FindNext"), Qt::LeftButton);
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 3);

    // A shorter list (as Open List gives): the last match lies beyond its end.
    main->setMainListEntries(five.mid(0, 2));
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    // With two entries, nothing lies after row 3, so Not Found is shown and the index stays 3.
    QTest::mouseClick(child<QPushButton>(find, "FindNext"), Qt::LeftButton);
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 3);

    // Closed and shown again: the box keeps its text, the search text is emptied.
    QTest::mouseClick(child<QPushButton>(find, "CancelButton"), Qt::LeftButton);
    QVERIFY(find->isHidden());
    QCOMPARE(m_startUp->findState().UrlSearchText, QString());
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 3);

    // A longer list: Find Next goes on after the old match.
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(u"http://item%1.example/"_s.arg(i));
    main->setMainListEntries(ten);
    QTest::mouseClick(child<QPushButton>(main, "btnFind"), Qt::LeftButton);
    // Cancel only hid the window, so the Find button shows the same one again.
    QCOMPARE(m_startUp->findUrlWindow(), find);
    QTRY_VERIFY(find->isVisible());
    QCOMPARE(box->text(), u"item"_s);
    // Goes on from the old match 3 to row 4, which also fills the address box.
    QTest::mouseClick(child<QPushButton>(find, "FindNext"), Qt::LeftButton);
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 4);
    QCOMPARE(child<QLineEdit>(main, "txtAddress")->text(), ten.at(4));
}

void TestFindWindows::emptyTextFindsNothing()
{
    frmFind *find = fillAndShowFind(ListKind::MainStrings, { u"a"_s, u"b"_s, u"c"_s });
    auto *box = child<QLineEdit>(find, "txtSearch");
    // c is row 2; the address box then holds what that match put in it.
    box->setText(u"c"_s);
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 2);
    const QString address = child<QLineEdit>(m_startUp->mainWindow(), "txtAddress")->text();

    box->clear();
    // An empty box finds nothing and leaves the index at 2, with no box shown.
    QTest::mouseClick(child<QPushButton>(find, "FindNext"), Qt::LeftButton);
    QCOMPARE(m_startUp->findState().UrlFoundIndex, 2);
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    // Find First still starts afresh; nothing is shown or selected.
    QCOMPARE(m_startUp->findState().UrlFoundIndex, -1);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
    QCOMPARE(listOf(ListKind::MainStrings)->currentIndex().row(), 2);
    QCOMPARE(child<QLineEdit>(m_startUp->mainWindow(), "txtAddress")->text(), address);
}

void TestFindWindows::closeBoxMakesFreshWindow()
{
    // The same course for the main list's Find window and for the Find Link window.
    for (ListKind kind : { ListKind::MainPacked, ListKind::Links }) {
        frmFind *find = fillAndShowFind(kind, { u"http://only.example/"_s });
        QTRY_VERIFY(find->isVisible());
        child<QLineEdit>(find, "txtSearch")->setText(u"only"_s);
        QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
        QCOMPARE(foundIndex(kind), 0);

        QPointer<frmFind> closed = find;
        // close() destroys the window: the QPointer becomes null, StartUp drops it from its forms
        // and its accessor returns null.
        QVERIFY(find->close());
        QTRY_VERIFY(!closed);
        QVERIFY(!m_startUp->forms().contains(closed));
        // The shared values stay as they were.
        QCOMPARE(foundIndex(kind), 0);

        if (kind == ListKind::Links) {
            QVERIFY(!m_startUp->findLinkWindow());
            QTest::mouseClick(
                child<QPushButton>(m_startUp->linksWindow(), "btnFind"), Qt::LeftButton);
            find = m_startUp->findLinkWindow();
        } else {
            QVERIFY(!m_startUp->findUrlWindow());
            QTest::mouseClick(
                child<QPushButton>(m_startUp->mainWindow(), "btnFind"), Qt::LeftButton);
            find = m_startUp->findUrlWindow();
        }
        QVERIFY(find);
        QTRY_VERIFY(find->isVisible());
        // A new window, with an empty search box.
        QCOMPARE(child<QLineEdit>(find, "txtSearch")->text(), QString());
        QVERIFY(m_startUp->forms().contains(find));
        // Find Next goes on after the match the closed window made.
        child<QLineEdit>(find, "txtSearch")->setText(u"only"_s);
        // The old match 0 is kept, so Find Next in the one-entry list finds nothing after it and
        // shows Not Found.
        Dialogs::setNextAnswer(Dialogs::AnswerOk);
        QTest::mouseClick(child<QPushButton>(find, "FindNext"), Qt::LeftButton);
        QCOMPARE(Dialogs::takeShownMessages().size(), 1);
    }
}

void TestFindWindows::activationFocusesSearchBox()
{
    frmFind *find = fillAndShowFind(ListKind::MainPacked, { u"x"_s });
    auto *box = child<QLineEdit>(find, "txtSearch");
    QTRY_VERIFY(find->isActiveWindow());
    QTRY_VERIFY(box->hasFocus());

    // The focus moved on, another window was active, and the Find window comes back.
    child<QPushButton>(find, "FindNext")->setFocus();
    QVERIFY(!box->hasFocus());
    m_startUp->mainWindow()->activateWindow();
    QTRY_VERIFY(m_startUp->mainWindow()->isActiveWindow());
    find->activateWindow();
    QTRY_VERIFY(find->isActiveWindow());
    QTRY_VERIFY(box->hasFocus());
}

void TestFindWindows::realNotFoundBox()
{
    frmFind *find = fillAndShowFind(ListKind::MainPacked, { u"x"_s });
    child<QLineEdit>(find, "txtSearch")->setText(u"Zed"_s);
    // The timer for unexpected boxes leaves this box alone.
    m_realBoxExpected = true;
    QString title;
    QString text;
    // Start values unlike the expected ones, so the checks fail if the lambda never reads the box.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QList<QAbstractButton *> buttons;
    QAccessible::Role role = QAccessible::NoRole;
    // Queued before the click; it runs inside the Not Found box's own event loop, reads the box,
    // and presses OK.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        role = QAccessible::queryAccessibleInterface(box)->role();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(child<QPushButton>(find, "OKButton"), Qt::LeftButton);
    QCOMPARE(title, u"Find"_s);
    QCOMPARE(text, u"Zed Not Found"_s);
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons.size(), 1);
    // A screen reader announces it as any message box.
    QCOMPARE(role, QAccessible::AlertMessage);
    // The real box is recorded by Dialogs as well.
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);
}

void TestFindWindows::controlsNamedAndHelped()
{
    // Both Find windows are open, one for the main list and one for View Links.
    frmFind *findUrl = fillAndShowFind(ListKind::MainPacked, { u"x"_s });
    frmFind *findLink = fillAndShowFind(ListKind::Links, { u"y"_s });
    QCOMPARE(findUrl->windowTitle(), u"Find"_s);
    QCOMPARE(findLink->windowTitle(), u"Find Link"_s);
    QVERIFY(!(findUrl->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!findUrl->windowIcon().isNull());

    const QList<std::pair<const char *, QString>> names { { "txtSearch", u"Find What?"_s },
        { "OKButton", u"Find First"_s }, { "FindNext", u"Find Next"_s },
        { "CancelButton", u"Close"_s } };
    for (frmFind *find : { findUrl, findLink }) {
        QCOMPARE(child<QLabel>(find, "Label1")->buddy(), child<QLineEdit>(find, "txtSearch"));
        for (const auto &[name, accessibleName] : names) {
            QWidget *control = child<QWidget>(find, name);
            // The accessible name, with the & marks of keyboard shortcuts removed.
            QCOMPARE(QAccessible::queryAccessibleInterface(control)
                         ->text(QAccessible::Name)
                         .remove(u'&'),
                accessibleName);
            // F1 opens the finding topic from the Find window only.
            QCOMPARE(control->property(HelpTopicProperty).toInt(),
                find == findUrl ? frmFind::HelpTopic : 0);
        }
    }
}

TAVRIN_BROWSER_TEST_MAIN(TestFindWindows)
#include "tst_findwindows.moc"
