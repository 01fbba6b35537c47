// The View Links window with a stand-in main window: its controls, its list editing, the appends
// and how its activation runs the harvest, also while a scan is under way.

#include "Dialogs.h"
#include "SharedState.h"
#include "frmLinks.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{

// The main window as far as the View Links window uses it.
class FakeMainWindow : public LinksMainWindow
{
public:
    HarvestOption selectedOption() const override { return option; }
    QString addressText() const override { return address; }
    PageRead pageHtml() override
    {
        ++pageReads;
        if (onPageRead)
            onPageRead();
        return PageRead::text(html);
    }
    void appendToMainList(const QStringList &entries) override
    {
        ++appendCalls;
        mainList.append(entries);
    }

    HarvestOption option = HarvestOption::AllLinks;
    QString address = u"www.example.org/links.html"_s;
    QString html;
    // Runs when the harvest reads the page: what it starts happens during the scan.
    std::function<void()> onPageRead;
    int pageReads = 0;
    int appendCalls = 0;
    QStringList mainList;
};

// A page of n anchors to http://site.example/<i>, with a relative and a mailto link besides.
QString pageWithLinks(int n)
{
    QString html = u"<html><head><title>t</title></head><body><p>"_s;
    for (int i = 0; i < n; ++i)
        html += u"<a href=\"http://site.example/%1\">link %1</a> "_s.arg(i);
    html += u"<a href=relative.html>r</a><a href=mailto:a@b.example>m</a></p></body></html>"_s;
    return html;
}

QStringList linksOf(int n)
{
    QStringList links;
    for (int i = 0; i < n; ++i)
        links.append(u"http://site.example/%1"_s.arg(i));
    return links;
}

// The ways the window closes: its Close button, close() as other code of the program calls it,
// and the window system's close (its shortcut, the task bar), which reaches the native window.
enum class CloseWay { Button, CloseCall, WindowSystem };

void addCloseWayRows()
{
    QTest::newRow("Close button") << CloseWay::Button;
    QTest::newRow("close()") << CloseWay::CloseCall;
    QTest::newRow("window system") << CloseWay::WindowSystem;
}

QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text) : u"(no accessible interface)"_s;
}

} // namespace

class TestFrmLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void shouldHaveDefaultValues_data();
    void shouldHaveDefaultValues();
    void windowHasNoCloseBoxAndTabsInOrder();

    void activationHarvestsTheShownPage();
    void showingWithoutActivationStillHarvests();
    void questionAskedOnceForOneShowing_data();
    void questionAskedOnceForOneShowing();
    void comingBackKeepsTheEdits();
    void closeThenShowHarvestsAgain_data();
    void closeThenShowHarvestsAgain();
    void countLabelReadsAsTheCount();

    void addLink();
    void closeKeepsTypedTextInAddBox();
    void ctrlClickKeepsEntrySelected();
    void removeSelected_data();
    void removeSelected();
    void appendAll();
    void appendAllOfEmptyListOnlyCloses();
    void appendSelected();
    void findLinkAsksForFindWindow();

    void closeDuringScanDropsResult_data();
    void closeDuringScanDropsResult();
    void appendAllDuringScan();
    void showAgainDuringScanHarvestsAfterIt();
    void shutdownWaitsForScan();

private:
    // A fresh window, loaded as start-up loads it (hidden, no harvest held).
    void load();
    void showAndHarvest();
    template <typename T> T *child(const char *name) const
    {
        T *widget = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    QLabel *countLabel() const { return child<QLabel>("lblCount"); }
    QListView *list() const { return child<QListView>("listLinks"); }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {});
    void closeBy(CloseWay way);

    SharedState m_state;
    FakeMainWindow m_main;
    std::unique_ptr<frmLinks> m_window;
};

void TestFrmLinks::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    Dialogs::reset();
    m_state = SharedState();
    m_state.applyStartValues();
    m_main = FakeMainWindow();
    load();
}

void TestFrmLinks::cleanup()
{
    if (m_window)
        m_window->hide();
    // Queued activations of this window go with it.
    m_window.reset();
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

void TestFrmLinks::load()
{
    m_window = std::make_unique<frmLinks>(m_state, m_main);
}

void TestFrmLinks::showAndHarvest()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_state.LinksHarvested && !m_window->isHarvesting());
    QTRY_VERIFY(!countLabel()->text().isEmpty());
}

void TestFrmLinks::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    QListView *view = list();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

void TestFrmLinks::closeBy(CloseWay way)
{
    switch (way) {
    case CloseWay::Button:
        QTest::mouseClick(child<QPushButton>("OKButton"), Qt::LeftButton);
        break;
    case CloseWay::CloseCall:
        QVERIFY(m_window->close());
        break;
    case CloseWay::WindowSystem: {
        QVERIFY(m_window->windowHandle());
        QCloseEvent close;
        QCoreApplication::sendEvent(m_window->windowHandle(), &close);
        QVERIFY(close.isAccepted());
        break;
    }
    }
}

void TestFrmLinks::shouldHaveDefaultValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("helpTopic");
    // What a screen reader reads for the control, and what it says the control is for.
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("description");

    const auto row
        = [](const char *name, const QString &caption, QRect twips, bool shown, int helpTopic,
              const QString &accessibleName, const QString &description = {}) {
              QTest::newRow(name) << QString::fromLatin1(name) << caption << twips << shown
                                  << helpTopic << accessibleName << description;
          };
    row("OKButton", u"Close"_s, { 6075, 75, 1215, 375 }, true, 45, u"Close"_s);
    row("btnAppend", u"Append All Links to the Main List"_s, { 6075, 800, 1215, 705 }, true, 45,
        u"Append All Links to the Main List"_s);
    row("bntAppendSelected", u"Append Only Selected Links"_s, { 6075, 1900, 1215, 675 }, true, 45,
        u"Append Only Selected Links"_s);
    row("btnFind", u"Find Link"_s, { 5130, 3765, 1300, 400 }, true, 45, u"Find Link"_s);
    row("btnRemove", u"Remove Link(s)"_s, { 5160, 4380, 1300, 400 }, true, 45, u"Remove Link(s)"_s);
    row("btnAdd", u"Add Link"_s, { 5130, 4980, 1300, 400 }, true, 45, u"Add Link"_s);
    row("listLinks", {}, { 90, 390, 4875, 5325 }, true, 0, u"Harvested links"_s);
    row("txtLink", {}, { 75, 5850, 5970, 285 }, false, 0, u"New link"_s);
    // The count reads as itself (nothing before the first harvest).
    row("lblCount", {}, { 5115, 555, 930, 285 }, true, 0, {}, u"Number of harvested links"_s);
    row("lblWait", u"Please Wait..."_s, { 585, 105, 3690, 225 }, false, 0, u"Please Wait..."_s);
    row("Image1", {}, { 135, 75, 240, 240 }, true, 0, {});
}

void TestFrmLinks::shouldHaveDefaultValues()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    QFETCH(bool, shown);
    QFETCH(int, helpTopic);
    QFETCH(QString, accessibleName);
    QFETCH(QString, description);

    QWidget *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), m_window.get());
    // 15 twips a pixel.
    QCOMPARE(control->geometry(),
        QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    QCOMPARE(!control->isHidden(), shown);
    QCOMPARE(control->property("helpTopic").toInt(), helpTopic);

    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (auto *label = qobject_cast<QLabel *>(control); label && name != u"Image1")
        QCOMPARE(label->text(), caption);
    else if (auto *box = qobject_cast<QLineEdit *>(control))
        QCOMPARE(box->text(), caption);

    if (name == u"listLinks") {
        auto *view = qobject_cast<QListView *>(control);
        QVERIFY(view);
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(view->model()->rowCount(), 0);
    }
    QCOMPARE(accessibleText(control, QAccessible::Name), accessibleName);
    QCOMPARE(accessibleText(control, QAccessible::Description), description);
    if (name == u"Image1") {
        auto *image = qobject_cast<QLabel *>(control);
        QVERIFY(image && !image->pixmap().isNull());
    }
}

void TestFrmLinks::windowHasNoCloseBoxAndTabsInOrder()
{
    QCOMPARE(m_window->objectName(), u"frmLinks"_s);
    QCOMPARE(m_window->windowTitle(), u"View Links"_s);
    QVERIFY(!m_window->windowIcon().isNull());
    QVERIFY(m_window->isHidden());
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::Window);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    for (Qt::WindowType hint : { Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
             Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint })
        QVERIFY2(!(flags & hint), qPrintable(QString::number(int(hint), 16)));
    QCOMPARE(m_window->pos(), QPoint(4065 / 15, 1545 / 15));
    QCOMPARE(m_window->size(), QSize(7425 / 15, 6255 / 15));

    // The Tab key's order; txtLink takes part while it is shown.
    child<QLineEdit>("txtLink")->show();
    const QStringList expected = { u"OKButton"_s, u"btnAppend"_s, u"bntAppendSelected"_s,
        u"btnFind"_s, u"btnRemove"_s, u"btnAdd"_s, u"listLinks"_s, u"txtLink"_s };
    QStringList order;
    QWidget *w = child<QWidget>("OKButton");
    do {
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(m_window.get()))
            order.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != child<QWidget>("OKButton"));
    QCOMPARE(order, expected);
}

void TestFrmLinks::activationHarvestsTheShownPage()
{
    // A link twice, and one beside the http ones that is not listed.
    m_main.html = pageWithLinks(3).replace(u"</p>"_s,
        u"<a href=https://dup.example>d</a>"
        "<a href=ftp://f.example>f</a>"
        "<a href=https://dup.example>d</a></p>"_s);
    showAndHarvest();
    QCOMPARE(m_window->links(), linksOf(3) << u"https://dup.example"_s << u"https://dup.example"_s);
    QCOMPARE(countLabel()->text(), u"5"_s);
    QVERIFY(child<QLabel>("lblWait")->isHidden());
    QCOMPARE(m_window->PageHtml(), m_main.html);
    QCOMPARE(m_main.pageReads, 1);
}

void TestFrmLinks::showingWithoutActivationStillHarvests()
{
    // As on a window system that does not activate a newly shown window.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_main.html = pageWithLinks(2);
    showAndHarvest();
    QCOMPARE(m_window->links(), linksOf(2));
    QCOMPARE(m_main.pageReads, 1);
}

void TestFrmLinks::questionAskedOnceForOneShowing_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << Dialogs::AnswerYes;
    QTest::newRow("no") << Dialogs::AnswerNo;
}

void TestFrmLinks::questionAskedOnceForOneShowing()
{
    QFETCH(int, answer);
    // Google selected on another site's page: the showing and the window system's activation
    // are one activation, so the question comes once.
    m_main.option = HarvestOption::Google;
    m_main.html = u"<html><body><b>Searched the web</b> <a href=http://r.example/1>1</a>"
                  "<div class=nav></div></body></html>"_s;
    Dialogs::setNextAnswer(answer);
    m_window->show();
    m_window->activateWindow();
    QTRY_VERIFY(!Dialogs::hasPendingAnswers());
    // Let any second activation come round.
    QTest::qWait(50);
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, u"What would you like to do?"_s);
    QCOMPARE(shown.first().icon, Dialogs::Icon::Question);
    QCOMPARE(shown.first().buttons, Dialogs::Buttons::YesNo);
    QVERIFY(shown.first().prompt.startsWith(u"Search engine Google is selected"_s));
    if (answer == Dialogs::AnswerYes) {
        QTRY_COMPARE(m_window->links(), QStringList { u"http://r.example/1"_s });
        QVERIFY(m_window->isVisible());
        QVERIFY(m_state.LinksHarvested);
    } else {
        QVERIFY(m_window->isHidden());
        QVERIFY(m_window->links().isEmpty());
        QVERIFY(!m_state.LinksHarvested);
        QCOMPARE(m_main.pageReads, 0);
    }
}

void TestFrmLinks::comingBackKeepsTheEdits()
{
    m_main.html = pageWithLinks(4);
    showAndHarvest();
    clickRow(1);
    QTest::mouseClick(child<QPushButton>("btnRemove"), Qt::LeftButton);
    clickRow(0);
    const QStringList edited = m_window->links();
    QCOMPARE(edited.size(), 3);

    // Away to another window of the program and back; View Links again on the open window.
    m_main.html = pageWithLinks(9);
    QWidget other;
    other.show();
    other.activateWindow();
    // Without a window manager, X11 activates nothing: then only View Links comes again.
    const bool activates = QTest::qWaitForWindowActive(&other);
    if (activates)
        QVERIFY(!m_window->isActiveWindow());
    m_window->show();
    m_window->activateWindow();
    if (activates)
        QTRY_VERIFY(m_window->isActiveWindow());
    QTest::qWait(20);
    QCOMPARE(m_window->links(), edited);
    QCOMPARE(m_window->selectedRows(), QList<qsizetype> { 0 });
    QCOMPARE(countLabel()->text(), u"3"_s);
    QCOMPARE(m_main.pageReads, 1);
}

void TestFrmLinks::closeThenShowHarvestsAgain_data()
{
    QTest::addColumn<CloseWay>("way");
    addCloseWayRows();
}

void TestFrmLinks::closeThenShowHarvestsAgain()
{
    QFETCH(CloseWay, way);
    m_main.html = pageWithLinks(2);
    showAndHarvest();
    QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>("txtLink")->isVisible());

    const QPointer<frmLinks> window(m_window.get());
    closeBy(way);
    QVERIFY(m_window->isHidden());
    QVERIFY(!m_state.LinksHarvested);
    QVERIFY(child<QLineEdit>("txtLink")->isHidden());
    // Closed, never unloaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    // The list waits hidden with its contents; the next showing harvests the page shown then.
    QCOMPARE(m_window->links(), linksOf(2));
    m_main.html = pageWithLinks(5);
    showAndHarvest();
    QCOMPARE(m_window->links(), linksOf(5));
    QCOMPARE(countLabel()->text(), u"5"_s);
    QCOMPARE(m_main.pageReads, 2);
}

void TestFrmLinks::countLabelReadsAsTheCount()
{
    // A screen reader reads the count itself, after each change, and hears what it counts.
    m_main.html = pageWithLinks(3);
    showAndHarvest();
    QLabel *count = countLabel();
    QCOMPARE(accessibleText(count, QAccessible::Name), u"3"_s);
    QCOMPARE(accessibleText(count, QAccessible::Description), u"Number of harvested links"_s);

    QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>("txtLink"), u"http://added.example"_s);
    QTest::keyClick(child<QLineEdit>("txtLink"), Qt::Key_Return);
    QCOMPARE(accessibleText(count, QAccessible::Name), u"4"_s);

    clickRow(0);
    QTest::mouseClick(child<QPushButton>("btnRemove"), Qt::LeftButton);
    QCOMPARE(accessibleText(count, QAccessible::Name), u"3"_s);
    QCOMPARE(accessibleText(count, QAccessible::Description), u"Number of harvested links"_s);
}

void TestFrmLinks::addLink()
{
    m_main.html = pageWithLinks(1);
    showAndHarvest();
    auto *box = child<QLineEdit>("txtLink");
    auto *add = child<QPushButton>("btnAdd");

    QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(box->isVisible());
    QCOMPARE(m_window->focusWidget(), box);
    QTest::keyClicks(box, u"http://site.example/0"_s);
    QTest::keyClick(box, Qt::Key_Return);
    // A link already in the list goes in a second time.
    QCOMPARE(
        m_window->links(), QStringList({ u"http://site.example/0"_s, u"http://site.example/0"_s }));
    QCOMPARE(countLabel()->text(), u"2"_s);
    QVERIFY(box->isHidden());
    QVERIFY(box->text().isEmpty());

    // Enter in the empty box adds an empty entry; the keypad's Enter does the same.
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(m_window->links().size(), 3);
    QCOMPARE(m_window->links().last(), QString());
    QCOMPARE(countLabel()->text(), u"3"_s);
}

void TestFrmLinks::closeKeepsTypedTextInAddBox()
{
    m_main.html = pageWithLinks(1);
    showAndHarvest();
    auto *box = child<QLineEdit>("txtLink");
    QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
    QTest::keyClicks(box, u"half typed"_s);
    QTest::mouseClick(child<QPushButton>("OKButton"), Qt::LeftButton);
    QVERIFY(box->isHidden());

    showAndHarvest();
    QVERIFY(box->isHidden());
    QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
    QCOMPARE(box->text(), u"half typed"_s);
}

void TestFrmLinks::ctrlClickKeepsEntrySelected()
{
    m_main.html = pageWithLinks(4);
    showAndHarvest();
    clickRow(1);
    QCOMPARE(m_window->selectedRows(), QList<qsizetype> { 1 });
    QCOMPARE(m_window->listIndex(), 1);
    clickRow(3, Qt::ControlModifier);
    QCOMPARE(m_window->selectedRows(), QList<qsizetype>({ 1, 3 }));
    // Ctrl+click on a selected entry leaves it selected.
    clickRow(1, Qt::ControlModifier);
    QCOMPARE(m_window->selectedRows(), QList<qsizetype>({ 1, 3 }));
    QCOMPARE(m_window->listIndex(), 1);
    // A plain click selects that entry alone.
    clickRow(2);
    QCOMPARE(m_window->selectedRows(), QList<qsizetype> { 2 });
    // Shift extends from the current entry.
    clickRow(0, Qt::ShiftModifier);
    QCOMPARE(m_window->selectedRows(), QList<qsizetype>({ 0, 1, 2 }));

    // The Find Link window's match makes an entry current and selected.
    m_window->setListIndex(3);
    QCOMPARE(m_window->listIndex(), 3);
    QVERIFY(m_window->selectedRows().contains(3));
}

void TestFrmLinks::removeSelected_data()
{
    QTest::addColumn<QList<int>>("clicks"); // the first plain, the others with Ctrl
    QTest::addColumn<QStringList>("left");

    QTest::newRow("adjacent") << QList<int> { 1, 2, 3 } << QStringList { u"0"_s, u"4"_s, u"5"_s };
    QTest::newRow("first and last")
        << QList<int> { 0, 5 } << QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s };
    QTest::newRow("two runs") << QList<int> { 0, 1, 3, 4 } << QStringList { u"2"_s, u"5"_s };
    QTest::newRow("all") << QList<int> { 0, 1, 2, 3, 4, 5 } << QStringList {};
    QTest::newRow("none") << QList<int> {}
                          << QStringList { u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s };
}

void TestFrmLinks::removeSelected()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, left);

    m_main.html = pageWithLinks(6);
    showAndHarvest();
    for (qsizetype i = 0; i < clicks.size(); ++i)
        clickRow(clicks.at(i), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    countLabel()->clear();
    QTest::mouseClick(child<QPushButton>("btnRemove"), Qt::LeftButton);

    QStringList expected;
    for (const QString &n : left)
        expected.append(u"http://site.example/"_s + n);
    QCOMPARE(m_window->links(), expected);
    // Written again also when nothing was removed.
    QCOMPARE(countLabel()->text(), QString::number(left.size()));
}

void TestFrmLinks::appendAll()
{
    m_main.html = pageWithLinks(3);
    m_main.mainList = { u"http://site.example/1"_s };
    showAndHarvest();
    QTest::mouseClick(child<QPushButton>("btnAppend"), Qt::LeftButton);
    // Nothing is compared with the main list: the duplicate goes in.
    QCOMPARE(m_main.mainList, QStringList { u"http://site.example/1"_s } + linksOf(3));
    QVERIFY(!m_state.ListSaved);
    QVERIFY(!m_state.LinksHarvested);
    QVERIFY(m_window->isHidden());

    // The same page again: a new harvest, the earlier edits gone, and the links appended twice.
    showAndHarvest();
    QCOMPARE(m_main.pageReads, 2);
    QTest::mouseClick(child<QPushButton>("btnAppend"), Qt::LeftButton);
    QCOMPARE(m_main.mainList.size(), 7);
    QCOMPARE(m_main.mainList.mid(4), linksOf(3));
}

void TestFrmLinks::appendAllOfEmptyListOnlyCloses()
{
    m_main.html = u"<html><body><p>no links</p></body></html>"_s;
    showAndHarvest();
    QCOMPARE(countLabel()->text(), u"0"_s);
    QTest::mouseClick(child<QPushButton>("btnAppend"), Qt::LeftButton);
    QCOMPARE(m_main.appendCalls, 0);
    QVERIFY(m_state.ListSaved);
    QVERIFY(m_window->isHidden());
    QVERIFY(!m_state.LinksHarvested);
}

void TestFrmLinks::appendSelected()
{
    m_main.html = pageWithLinks(5);
    showAndHarvest();
    auto *appendSelected = child<QPushButton>("bntAppendSelected");

    // Nothing selected: nothing at all happens.
    QTest::mouseClick(appendSelected, Qt::LeftButton);
    QCOMPARE(m_main.appendCalls, 0);
    QVERIFY(m_state.ListSaved);

    clickRow(3);
    clickRow(1, Qt::ControlModifier);
    QTest::mouseClick(appendSelected, Qt::LeftButton);
    QCOMPARE(
        m_main.mainList, QStringList({ u"http://site.example/1"_s, u"http://site.example/3"_s }));
    QVERIFY(!m_state.ListSaved);
    // The window stays open with its list and selection; pressing again appends again.
    QVERIFY(m_window->isVisible());
    QVERIFY(m_state.LinksHarvested);
    QCOMPARE(m_window->links(), linksOf(5));
    QCOMPARE(m_window->selectedRows(), QList<qsizetype>({ 1, 3 }));
    QTest::mouseClick(appendSelected, Qt::LeftButton);
    QCOMPARE(m_main.mainList.size(), 4);
    QCOMPARE(m_main.mainList.mid(2), m_main.mainList.first(2));
}

void TestFrmLinks::findLinkAsksForFindWindow()
{
    m_main.html = pageWithLinks(1);
    showAndHarvest();
    QSignalSpy spy(m_window.get(), &frmLinks::findLinkRequested);
    QTest::mouseClick(child<QPushButton>("btnFind"), Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    QVERIFY(m_window->isVisible());
}

void TestFrmLinks::closeDuringScanDropsResult_data()
{
    QTest::addColumn<CloseWay>("way");
    addCloseWayRows();
}

void TestFrmLinks::closeDuringScanDropsResult()
{
    QFETCH(CloseWay, way);
    m_main.html = pageWithLinks(20000);
    bool closedDuringScan = false;
    m_main.onPageRead = [&] {
        // Runs at the scan's first yield.
        QTimer::singleShot(0, m_window.get(), [&] {
            closedDuringScan = m_window->isHarvesting() && m_window->isVisible()
                && !child<QLabel>("lblWait")->isHidden();
            closeBy(way);
        });
    };
    m_window->show();
    QTRY_VERIFY(closedDuringScan);
    QTRY_VERIFY(!m_window->isHarvesting());
    QVERIFY(m_window->isHidden());
    QVERIFY(!m_state.LinksHarvested);
    QVERIFY(m_window->links().isEmpty());
    QVERIFY(child<QLabel>("lblWait")->isHidden());
    QVERIFY(m_state.FoundLinks.isEmpty());

    // A later showing harvests anew.
    m_main.onPageRead = {};
    m_main.html = pageWithLinks(3);
    showAndHarvest();
    QCOMPARE(m_window->links(), linksOf(3));
}

void TestFrmLinks::appendAllDuringScan()
{
    m_main.html = pageWithLinks(20000);
    m_main.onPageRead = [&] {
        QTimer::singleShot(0, m_window.get(), [&] {
            // A link the user adds while the page is scanned, then Append All.
            QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
            QTest::keyClicks(child<QLineEdit>("txtLink"), u"http://added.example"_s);
            QTest::keyClick(child<QLineEdit>("txtLink"), Qt::Key_Return);
            QVERIFY(m_window->isHarvesting());
            QTest::mouseClick(child<QPushButton>("btnAppend"), Qt::LeftButton);
        });
    };
    m_window->show();
    QTRY_VERIFY(m_main.appendCalls == 1 && !m_window->isHarvesting());
    QCOMPARE(m_main.mainList, QStringList { u"http://added.example"_s });
    QVERIFY(!m_state.ListSaved);
    QVERIFY(m_window->isHidden());
    QVERIFY(!m_state.LinksHarvested);
    // Nothing of the scan reached the list afterwards.
    QCOMPARE(m_window->links(), QStringList { u"http://added.example"_s });
}

void TestFrmLinks::showAgainDuringScanHarvestsAfterIt()
{
    // Close, then View Links again, while the first scan still runs: the second harvest starts
    // once the first has ended, never over it.
    m_main.html = pageWithLinks(20000);
    m_main.onPageRead = [&] {
        m_main.onPageRead = {};
        QTimer::singleShot(0, m_window.get(), [&] {
            QTest::mouseClick(child<QPushButton>("OKButton"), Qt::LeftButton);
            m_main.html = pageWithLinks(7);
            m_window->show();
            m_window->activateWindow();
        });
    };
    m_window->show();
    QTRY_COMPARE(m_main.pageReads, 2);
    QTRY_VERIFY(!m_window->isHarvesting());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_state.LinksHarvested);
    QCOMPARE(m_window->links(), linksOf(7));
    QCOMPARE(countLabel()->text(), u"7"_s);
    QTest::qWait(20);
    QCOMPARE(m_main.pageReads, 2);
}

void TestFrmLinks::shutdownWaitsForScan()
{
    // As the end of the program does: Close during the scan, then unload the window once
    // harvestEnded says the harvest has unwound, and not before.
    m_main.html = pageWithLinks(20000);
    bool scanning = false;
    int endedDuringScan = -1;
    QSignalSpy ended(m_window.get(), &frmLinks::harvestEnded);
    m_main.onPageRead = [&] {
        QTimer::singleShot(0, m_window.get(), [&] {
            scanning = m_window->isHarvesting();
            m_window->Close();
            endedDuringScan = int(ended.size());
        });
    };
    int unloads = 0;
    connect(m_window.get(), &frmLinks::harvestEnded, this, [&] {
        ++unloads;
        QVERIFY(!m_window->isHarvesting());
        // The window may go from here on.
        m_window.release()->deleteLater();
    });
    QPointer<frmLinks> window(m_window.get());
    m_window->show();
    QTRY_VERIFY(!window);
    QVERIFY(scanning);
    QCOMPARE(endedDuringScan, 0);
    QCOMPARE(unloads, 1);
    QVERIFY(!m_state.LinksHarvested);
    QVERIFY(m_state.FoundLinks.isEmpty());
}

QTEST_MAIN(TestFrmLinks)
#include "tst_frmlinks.moc"
