// The View Links window with a stand-in main window: its controls, its list editing, the appends
// and how its activation runs the harvest, also while a scan is under way.

#include "Dialogs.h"
#include "MainListHarvest.h"
#include "SearchableList.h"
#include "WidgetTestSupport.h"
#include "frmLinks.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// The main window as far as the View Links window uses it, the harvest's inputs included.
class FakeMainWindow : public LinksMainWindow, public HarvestInputs
{
public:
    HarvestInputs &harvestInputs() override { return *this; }
    HarvestOption selectedOption() const override { return option; }
    QString addressText() const override { return address; }
    PageRead pageHtml() override
    {
        ++pageReads;
        if (onPageRead)
            onPageRead();
        PageRead read = PageRead::text(html);
        read.address = shown;
        read.title = title;
        return read;
    }
    LinkRewrites linkRewrites() const override { return rewrites; }
    void appendToMainList(const QStringList &entries) override
    {
        ++appendCalls;
        mainList.append(entries);
        // As the main window: entries given leave the list differing from its file.
        if (!entries.isEmpty())
            listSaved = false;
    }
    QUrl shownPageAddress() const override { return shown; }
    void loadLink(const QString &link) override { loaded.append(link); }

    HarvestOption option = HarvestOption::AllLinks;
    QString address = u"www.example.org/links.html"_s;
    QString html;
    // The document the browser shows, as the page read gives it.
    QUrl shown = QUrl(u"http://www.example.org/links.html"_s);
    QString title;
    LinkRewrites rewrites;
    // The links that a double click loaded in the browser.
    QStringList loaded;
    // Runs when the harvest reads the page: what it starts happens during the scan.
    std::function<void()> onPageRead;
    int pageReads = 0;
    int appendCalls = 0;
    QStringList mainList;
    // The main list has no changes that are missing from its file (the main window's ListSaved).
    bool listSaved = true;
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

} // namespace

class TestFrmLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void shouldHaveDefaultValues_data();
    void shouldHaveDefaultValues();
    void windowHasNoCloseBoxAndTabsInOrder();
    void layoutKeepsArrangement_data();
    void layoutKeepsArrangement();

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

    void countText_data();
    void countText();
    void countSaysDuplicatesSkipped();
    void captionNamesThePage_data();
    void captionNamesThePage();
    void staleNoticeAndHarvestAgain();
    void mainListHarvestTakesThePlaceOfTheList_data();
    void mainListHarvestTakesThePlaceOfTheList();
    void filterShowsMatchingLinks_data();
    void filterShowsMatchingLinks();
    void appendsTakeShownLinks_data();
    void appendsTakeShownLinks();
    void removeAndAddWhileFiltered();
    void findLinkSearchesShownLinks();
    void keysAndDoubleClick_data();
    void keysAndDoubleClick();
    void saveLinksAs_data();
    void saveLinksAs();
    void saveAsksBeforeReplacing_data();
    void saveAsksBeforeReplacing();
    void failedSaveIsSaid();
    void realSaveDialog();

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

    // The real file dialog keeps its settings in the user's settings folder: a folder of the
    // test's own.
    QTemporaryDir m_settingsHome;
    FakeMainWindow m_main;
    std::unique_ptr<frmLinks> m_window;
};

void TestFrmLinks::initTestCase()
{
    QVERIFY(m_settingsHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsHome.path()));
}

void TestFrmLinks::init()
{
    // The real file dialog lays itself out as it shows, which the headless platform remarks on;
    // the window's own layout never changes its limits while shown, so anything else fails.
    if (QTest::currentTestFunction() == QByteArrayView("realSaveDialog")) {
        QTest::failOnWarning(QRegularExpression(u"^(?!This plugin does not support).*"_s,
            QRegularExpression::DotMatchesEverythingOption));
    } else {
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }
    Dialogs::reset();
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
    m_window = std::make_unique<frmLinks>(m_main);
}

void TestFrmLinks::showAndHarvest()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->LinksHarvested() && !m_window->isHarvesting());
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
    QTest::addColumn<QSize>("twips"); // the design size a button keeps; empty for the others
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("helpTopic");
    // What a screen reader reads for the control, and what it says the control is for.
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("description");

    const auto row
        = [](const char *name, const QString &caption, QSize twips, bool shown, int helpTopic,
              const QString &accessibleName, const QString &description = {}) {
              QTest::newRow(name) << QString::fromLatin1(name) << caption << twips << shown
                                  << helpTopic << accessibleName << description;
          };
    row("OKButton", u"Close"_s, { 1215, 375 }, true, 45, u"Close"_s);
    row("btnAppend", u"Append All Links to the Main List"_s, { 1215, 705 }, true, 45,
        u"Append All Links to the Main List"_s);
    row("bntAppendSelected", u"Append Only Selected Links"_s, { 1215, 675 }, true, 45,
        u"Append Only Selected Links"_s);
    row("btnSaveLinks", u"Save Links As..."_s, { 1215, 495 }, true, 45, u"Save Links As..."_s);
    row("btnFind", u"Find Link"_s, { 1300, 400 }, true, 45, u"Find Link"_s);
    row("btnRemove", u"Remove Link(s)"_s, { 1300, 400 }, true, 45, u"Remove Link(s)"_s);
    row("btnAdd", u"Add Link"_s, { 1300, 400 }, true, 45, u"Add Link"_s);
    // The notice and its button show only while the browser shows another page.
    row("lblStale", u"The browser shows another page: press Harvest Again"_s, {}, false, 0,
        u"The browser shows another page: press Harvest Again"_s,
        u"The list comes from a page the browser no longer shows"_s);
    row("btnHarvestAgain", u"Harvest Again"_s, {}, false, 45, u"Harvest Again"_s);
    row("lblFilter", u"Filter:"_s, {}, true, 0, u"Filter:"_s);
    row("txtFilter", {}, {}, true, 45, u"Filter links"_s,
        u"Shows only the links that contain this text"_s);
    // F1 on the list opens the window's topic.
    row("listLinks", {}, {}, true, 45, u"Harvested links"_s);
    row("txtLink", {}, {}, false, 0, u"New link"_s);
    // The count and the status read as themselves (nothing before the first harvest).
    row("lblCount", {}, {}, true, 0, {}, u"Number of harvested links"_s);
    row("lblStatus", {}, {}, true, 0, {}, u"What the harvest found"_s);
    // Beside the status; enabled only while a Search Results harvest has a next page.
    row("btnNextPage", u"&Next Page"_s, {}, true, 110, u"Next Page"_s,
        u"Loads the next page of search results and adds its results to the list"_s);
    row("lblWait", u"Please Wait..."_s, {}, false, 0, u"Please Wait..."_s);
    row("Image1", {}, { 240, 240 }, true, 0, {});
}

void TestFrmLinks::shouldHaveDefaultValues()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QSize, twips);
    QFETCH(bool, shown);
    QFETCH(int, helpTopic);
    QFETCH(QString, accessibleName);
    QFETCH(QString, description);

    QWidget *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), m_window.get());
    // 15 twips a pixel.
    if (twips.isValid())
        QCOMPARE(control->size(), QSize(twips.width() / 15, twips.height() / 15));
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
    // The design's place and size, which hold every control; it is also the smallest size.
    QCOMPARE(m_window->pos(), QPoint(4065 / 15, 1545 / 15));
    QCOMPARE(m_window->size(), QSize(7425 / 15, 6255 / 15));
    QCOMPARE(m_window->minimumSize(), QSize(7425 / 15, 6255 / 15));

    // The Tab key's order: the design's, each new control beside the ones it belongs to;
    // txtLink and Harvest Again take part while they are shown.
    child<QLineEdit>("txtLink")->show();
    child<QPushButton>("btnHarvestAgain")->show();
    const QStringList expected = { u"OKButton"_s, u"btnAppend"_s, u"bntAppendSelected"_s,
        u"btnSaveLinks"_s, u"btnFind"_s, u"btnRemove"_s, u"btnAdd"_s, u"btnHarvestAgain"_s,
        u"txtFilter"_s, u"listLinks"_s, u"btnNextPage"_s, u"txtLink"_s };
    QStringList order;
    QWidget *w = child<QWidget>("OKButton");
    do {
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(m_window.get()))
            order.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != child<QWidget>("OKButton"));
    QCOMPARE(order, expected);
}

void TestFrmLinks::layoutKeepsArrangement_data()
{
    QTest::addColumn<QSize>("size");
    // The design size is also the smallest.
    QTest::newRow("design size") << QSize(7425 / 15, 6255 / 15);
    QTest::newRow("large") << QSize(1100, 800);
    QTest::newRow("narrow and tall") << QSize(7425 / 15, 900);
}

void TestFrmLinks::layoutKeepsArrangement()
{
    QFETCH(QSize, size);
    m_main.html = pageWithLinks(3);
    showAndHarvest();
    // Every control at once, those shown only at times included.
    for (const char *name : { "txtLink", "lblStale", "btnHarvestAgain", "lblWait" })
        child<QWidget>(name)->show();
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_window->layout()->activate();

    const QStringList names { u"Image1"_s, u"lblWait"_s, u"OKButton"_s, u"btnAppend"_s,
        u"bntAppendSelected"_s, u"btnSaveLinks"_s, u"btnFind"_s, u"btnRemove"_s, u"btnAdd"_s,
        u"lblCount"_s, u"lblStale"_s, u"btnHarvestAgain"_s, u"lblFilter"_s, u"txtFilter"_s,
        u"listLinks"_s, u"lblStatus"_s, u"btnNextPage"_s, u"txtLink"_s };
    QHash<QString, QRect> at;
    for (const QString &name : names) {
        QWidget *control = m_window->findChild<QWidget *>(name);
        QVERIFY2(control && control->isVisible(), qPrintable(name));
        at.insert(name, control->geometry());
        // Inside the window, whole.
        QVERIFY2(m_window->rect().contains(control->geometry()), qPrintable(name));
        QVERIFY2(!control->geometry().isEmpty(), qPrintable(name));
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (qsizetype j = i + 1; j < names.size(); ++j) {
            QVERIFY2(!at.value(names.at(i)).intersects(at.value(names.at(j))),
                qPrintable(names.at(i) + u" overlaps "_s + names.at(j)));
        }
    }
    const auto above = [&](const char *upper, const char *lower) {
        return at.value(QString::fromLatin1(upper)).bottom()
            < at.value(QString::fromLatin1(lower)).top();
    };
    const auto leftOf = [&](const char *left, const char *right) {
        return at.value(QString::fromLatin1(left)).right()
            < at.value(QString::fromLatin1(right)).left();
    };
    // The design's arrangement: the picture and "Please Wait..." at the top left; the list below
    // them with its filter above it; the buttons to the list's right, Close and the appends in
    // the outer column, Find, Remove and Add lower and further left; the count between the list
    // and the appends; the add-link box across the bottom.
    QVERIFY(leftOf("Image1", "lblWait"));
    QVERIFY(above("lblWait", "lblStale"));
    QVERIFY(above("lblStale", "txtFilter"));
    QVERIFY(above("txtFilter", "listLinks"));
    QVERIFY(leftOf("lblFilter", "txtFilter"));
    QVERIFY(leftOf("lblStale", "btnHarvestAgain"));
    QVERIFY(above("listLinks", "lblStatus"));
    QVERIFY(above("listLinks", "btnNextPage"));
    QVERIFY(leftOf("lblStatus", "btnNextPage"));
    for (const char *button : { "OKButton", "btnAppend", "bntAppendSelected", "btnSaveLinks",
             "btnFind", "btnRemove", "btnAdd", "lblCount" })
        QVERIFY2(leftOf("listLinks", button), button);
    QVERIFY(above("OKButton", "btnAppend"));
    QVERIFY(above("btnAppend", "bntAppendSelected"));
    QVERIFY(above("bntAppendSelected", "btnSaveLinks"));
    QVERIFY(above("btnSaveLinks", "btnFind"));
    QVERIFY(above("btnFind", "btnRemove"));
    QVERIFY(above("btnRemove", "btnAdd"));
    QVERIFY(at.value(u"btnFind"_s).left() < at.value(u"btnAppend"_s).left());
    QVERIFY(leftOf("lblCount", "btnAppend"));
    QVERIFY(above("lblStatus", "txtLink"));
    QVERIFY(above("btnAdd", "txtLink"));
    // A label that wraps shows all its lines.
    for (const char *name : { "lblStale", "lblCount", "lblStatus" }) {
        auto *label = child<QLabel>(name);
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), name);
    }
    // The list takes the room the window gives.
    if (size.width() > 7425 / 15)
        QVERIFY(at.value(u"listLinks"_s).width() > 4875 / 15);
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
    QCOMPARE(countLabel()->text(), u"5 links"_s);
    QVERIFY(child<QLabel>("lblWait")->isHidden());
    QCOMPARE(m_window->PageHtml(), m_main.html);
    QCOMPARE(m_main.pageReads, 1);
    // Today's harvests say nothing in the status label, and no filter hides a link.
    QCOMPARE(child<QLabel>("lblStatus")->text(), QString());
    QCOMPARE(m_window->shownLinks(), m_window->links());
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
        QVERIFY(m_window->LinksHarvested());
    } else {
        QVERIFY(m_window->isHidden());
        QVERIFY(m_window->links().isEmpty());
        QVERIFY(!m_window->LinksHarvested());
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
    QCOMPARE(countLabel()->text(), u"3 links"_s);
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
    QVERIFY(!m_window->LinksHarvested());
    QVERIFY(child<QLineEdit>("txtLink")->isHidden());
    // Closed, never unloaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    // The list waits hidden with its contents; the next showing harvests the page shown then.
    QCOMPARE(m_window->links(), linksOf(2));
    m_main.html = pageWithLinks(5);
    showAndHarvest();
    QCOMPARE(m_window->links(), linksOf(5));
    QCOMPARE(countLabel()->text(), u"5 links"_s);
    QCOMPARE(m_main.pageReads, 2);
}

void TestFrmLinks::countLabelReadsAsTheCount()
{
    // A screen reader reads the count itself, after each change, and hears what it counts.
    m_main.html = pageWithLinks(3);
    showAndHarvest();
    QLabel *count = countLabel();
    QCOMPARE(accessibleText(count, QAccessible::Name), u"3 links"_s);
    QCOMPARE(accessibleText(count, QAccessible::Description), u"Number of harvested links"_s);

    QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>("txtLink"), u"http://added.example"_s);
    QTest::keyClick(child<QLineEdit>("txtLink"), Qt::Key_Return);
    QCOMPARE(accessibleText(count, QAccessible::Name), u"4 links"_s);

    clickRow(0);
    QTest::mouseClick(child<QPushButton>("btnRemove"), Qt::LeftButton);
    QCOMPARE(accessibleText(count, QAccessible::Name), u"3 links"_s);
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
    QCOMPARE(countLabel()->text(), u"2 links"_s);
    QVERIFY(box->isHidden());
    QVERIFY(box->text().isEmpty());

    // Enter in the empty box adds an empty entry; the keypad's Enter does the same.
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(m_window->links().size(), 3);
    QCOMPARE(m_window->links().last(), QString());
    QCOMPARE(countLabel()->text(), u"3 links"_s);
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
    QCOMPARE(countLabel()->text(), frmLinks::countText(left.size(), left.size(), false, 0));
}

void TestFrmLinks::appendAll()
{
    m_main.html = pageWithLinks(3);
    m_main.mainList = { u"http://site.example/1"_s };
    showAndHarvest();
    QTest::mouseClick(child<QPushButton>("btnAppend"), Qt::LeftButton);
    // Nothing is compared with the main list: the duplicate goes in.
    QCOMPARE(m_main.mainList, QStringList { u"http://site.example/1"_s } + linksOf(3));
    QVERIFY(!m_main.listSaved);
    QVERIFY(!m_window->LinksHarvested());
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
    QCOMPARE(countLabel()->text(), u"0 links"_s);
    QTest::mouseClick(child<QPushButton>("btnAppend"), Qt::LeftButton);
    QCOMPARE(m_main.appendCalls, 0);
    QVERIFY(m_main.listSaved);
    QVERIFY(m_window->isHidden());
    QVERIFY(!m_window->LinksHarvested());
}

void TestFrmLinks::appendSelected()
{
    m_main.html = pageWithLinks(5);
    showAndHarvest();
    auto *appendSelected = child<QPushButton>("bntAppendSelected");

    // Nothing selected: nothing at all happens.
    QTest::mouseClick(appendSelected, Qt::LeftButton);
    QCOMPARE(m_main.appendCalls, 0);
    QVERIFY(m_main.listSaved);

    clickRow(3);
    clickRow(1, Qt::ControlModifier);
    QTest::mouseClick(appendSelected, Qt::LeftButton);
    QCOMPARE(
        m_main.mainList, QStringList({ u"http://site.example/1"_s, u"http://site.example/3"_s }));
    QVERIFY(!m_main.listSaved);
    // The window stays open with its list and selection; pressing again appends again.
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->LinksHarvested());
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

void TestFrmLinks::mainListHarvestTakesThePlaceOfTheList_data()
{
    // What the window was doing when the harvest of the main list ended.
    QTest::addColumn<QString>("before");
    QTest::newRow("hidden") << u"hidden"_s;
    QTest::newRow("holding a harvest, filtered") << u"holding"_s;
    QTest::newRow("scanning the shown page") << u"scanning"_s;
}

void TestFrmLinks::mainListHarvestTakesThePlaceOfTheList()
{
    QFETCH(QString, before);
    MainListHarvestResult result;
    result.links = { { u"http://a.example/1"_s, QString(), QUrl(u"http://list.example/a"_s) },
        { u"http://b.example/2"_s, u"Two"_s, QUrl(u"http://list.example/b"_s) } };
    result.duplicatesSkipped = 3;
    result.status = u"Main list: 2 pages, 1 could not be harvested"_s;
    result.failureMessage = u"1 page could not be harvested:\nhttp://c.example/: HTTP 404"_s;
    Dialogs::setNextAnswer(Dialogs::AnswerOk);

    if (before == u"holding") {
        m_main.html = pageWithLinks(3);
        showAndHarvest();
        child<QLineEdit>("txtFilter")->setText(u"site"_s);
        m_window->showMainListHarvest(result);
    } else if (before == u"scanning") {
        // The scan under way gives way: nothing of it is listed.
        m_main.html = pageWithLinks(20000);
        bool scanning = false;
        m_main.onPageRead = [&] {
            QTimer::singleShot(0, m_window.get(), [&] {
                scanning = m_window->isHarvesting();
                m_window->showMainListHarvest(result);
            });
        };
        m_window->show();
        QTRY_VERIFY(scanning);
        m_main.onPageRead = {};
    } else {
        m_window->showMainListHarvest(result);
    }
    QTRY_VERIFY(!m_window->isHarvesting() && m_window->isVisible());
    QCOMPARE(m_window->links(), QStringList({ u"http://a.example/1"_s, u"http://b.example/2"_s }));
    QCOMPARE(m_window->shownLinks(), m_window->links());
    QVERIFY(m_window->LinksHarvested());
    QCOMPARE(m_window->windowTitle(), frmLinks::MainListCaption);
    QCOMPARE(countLabel()->text(), u"2 links, 3 duplicates skipped"_s);
    QCOMPARE(child<QLabel>("lblStatus")->text(), result.status);
    QVERIFY(child<QLabel>("lblWait")->isHidden());
    QCOMPARE(list()->model()->index(1, 0).data(Qt::ToolTipRole).toString(),
        u"<qt>Two<br>From http://list.example/b</qt>"_s);

    // The pages that failed, over the window, once the list shows.
    QList<Dialogs::ShownMessage> shown;
    QTRY_VERIFY((shown += Dialogs::takeShownMessages()).size() == 1);
    QCOMPARE(shown.first().title, u"Harvest Main List"_s);
    QCOMPARE(shown.first().prompt, result.failureMessage);
    QCOMPARE(shown.first().icon, Dialogs::Icon::Exclamation);

    // Whatever page the browser shows, the list is not one page's: no Harvest Again, and coming
    // back keeps it.
    m_main.shown = QUrl(u"http://elsewhere.example/"_s);
    m_window->checkShownPage();
    QVERIFY(child<QPushButton>("btnHarvestAgain")->isHidden());
    const int reads = m_main.pageReads;
    m_window->hide();
    m_window->show();
    QTest::qWait(50);
    QCOMPARE(m_main.pageReads, reads);
    QCOMPARE(m_window->links().size(), 2);

    // Close gives it up: the next showing harvests the shown page.
    m_main.html = pageWithLinks(3);
    QTest::mouseClick(child<QPushButton>("OKButton"), Qt::LeftButton);
    showAndHarvest();
    QCOMPARE(m_window->links(), linksOf(3));
    QCOMPARE(m_window->windowTitle(), frmLinks::captionFor(m_main.shown, QString()));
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
    QVERIFY(!m_window->LinksHarvested());
    QVERIFY(m_window->links().isEmpty());
    QVERIFY(child<QLabel>("lblWait")->isHidden());
    QVERIFY(m_window->FoundLinks().isEmpty());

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
    QVERIFY(!m_main.listSaved);
    QVERIFY(m_window->isHidden());
    QVERIFY(!m_window->LinksHarvested());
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
    QVERIFY(m_window->LinksHarvested());
    QCOMPARE(m_window->links(), linksOf(7));
    QCOMPARE(countLabel()->text(), u"7 links"_s);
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
    // What the window held as it went.
    bool linksHarvested = true;
    bool foundLinksLeft = true;
    connect(m_window.get(), &frmLinks::harvestEnded, this, [&] {
        ++unloads;
        QVERIFY(!m_window->isHarvesting());
        linksHarvested = m_window->LinksHarvested();
        foundLinksLeft = !m_window->FoundLinks().isEmpty();
        // The window may go from here on.
        m_window.release()->deleteLater();
    });
    QPointer<frmLinks> window(m_window.get());
    m_window->show();
    QTRY_VERIFY(!window);
    QVERIFY(scanning);
    QCOMPARE(endedDuringScan, 0);
    QCOMPARE(unloads, 1);
    QVERIFY(!linksHarvested);
    QVERIFY(!foundLinksLeft);
}

void TestFrmLinks::countText_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("filtering");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << 0 << 0 << false << 0 << u"0 links"_s;
    QTest::newRow("one") << 1 << 1 << false << 0 << u"1 link"_s;
    QTest::newRow("many") << 25 << 25 << false << 0 << u"25 links"_s;
    QTest::newRow("duplicates skipped")
        << 25 << 25 << false << 3 << u"25 links, 3 duplicates skipped"_s;
    QTest::newRow("one duplicate skipped")
        << 2 << 2 << false << 1 << u"2 links, 1 duplicate skipped"_s;
    QTest::newRow("filtered") << 4 << 25 << true << 0 << u"4 of 25 links"_s;
    QTest::newRow("filtered to none") << 0 << 25 << true << 0 << u"0 of 25 links"_s;
    QTest::newRow("filtered, all shown") << 25 << 25 << true << 0 << u"25 of 25 links"_s;
    QTest::newRow("filtered, duplicates skipped")
        << 4 << 25 << true << 2 << u"4 of 25 links, 2 duplicates skipped"_s;
}

void TestFrmLinks::countText()
{
    QFETCH(int, shown);
    QFETCH(int, total);
    QFETCH(bool, filtering);
    QFETCH(int, skipped);
    QFETCH(QString, text);
    QCOMPARE(frmLinks::countText(shown, total, filtering, skipped), text);
}

void TestFrmLinks::countSaysDuplicatesSkipped()
{
    // Skip Duplicates on a page with two links twice (one in capitals) and one relative link
    // twice: only the listed links count.
    m_main.rewrites.skipDuplicates = true;
    m_main.html = pageWithLinks(3).replace(u"</p>"_s,
        u"<a href=http://site.example/1>again</a><a href=HTTP://SITE.EXAMPLE/2>again</a>"
        "<a href=relative.html>r</a></p>"_s);
    showAndHarvest();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(m_window->links(), linksOf(3));
    QCOMPARE(countLabel()->text(), u"3 links, 2 duplicates skipped"_s);
    // The user's edits change the count; what the harvest skipped stays said.
    clickRow(0);
    QTest::keyClick(list(), Qt::Key_Delete);
    QCOMPARE(countLabel()->text(), u"2 links, 2 duplicates skipped"_s);

    // A new harvest without skipping says nothing of duplicates.
    closeBy(CloseWay::Button);
    m_main.rewrites.skipDuplicates = false;
    showAndHarvest();
    QCOMPARE(countLabel()->text(), u"5 links"_s);
}

void TestFrmLinks::captionNamesThePage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QUrl>("address");
    QTest::addColumn<QString>("caption");

    const QUrl address(u"http://books.example/liste?q=b%C3%A4r"_s);
    QTest::newRow("the title") << u"Books & more"_s << address << u"View Links - Books & more"_s;
    QTest::newRow("the title's spaces folded")
        << u"  Two\n   lines "_s << address << u"View Links - Two lines"_s;
    QTest::newRow("no title: the address, as shown to people")
        << QString() << address << u"View Links - http://books.example/liste?q=bär"_s;
    QTest::newRow("a title of spaces: the address")
        << u"   "_s << QUrl(u"file:///tmp/page.htm"_s) << u"View Links - file:///tmp/page.htm"_s;
    QTest::newRow("neither") << QString() << QUrl() << u"View Links"_s;
    QTest::newRow("a long title is cut")
        << QString(400, u'x') << address << u"View Links - "_s + QString(150, u'x') + QChar(0x2026);
}

void TestFrmLinks::captionNamesThePage()
{
    QFETCH(QString, title);
    QFETCH(QUrl, address);
    QFETCH(QString, caption);

    QCOMPARE(frmLinks::captionFor(address, title), caption);
    m_main.title = title;
    m_main.shown = address;
    m_main.html = pageWithLinks(2);
    showAndHarvest();
    QCOMPARE(m_window->windowTitle(), caption);
    QCOMPARE(m_window->harvestedPage(), address);

    // Closed, the window holds no harvest and names no page.
    closeBy(CloseWay::Button);
    QCOMPARE(m_window->windowTitle(), u"View Links"_s);
    QVERIFY(m_window->harvestedPage().isEmpty());

    // While the next harvest reads the page, it names none: the list no longer comes from the
    // page it named.
    QString captionDuringRead;
    m_main.onPageRead = [&] { captionDuringRead = m_window->windowTitle(); };
    showAndHarvest();
    QCOMPARE(captionDuringRead, u"View Links"_s);
    QCOMPARE(m_window->windowTitle(), caption);

    // A harvest that ends closed (not the engine's page) names none either.
    closeBy(CloseWay::Button);
    m_main.option = HarvestOption::Google;
    m_main.address = u"www.google.com"_s;
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    m_window->show();
    QTRY_VERIFY(!Dialogs::hasPendingAnswers());
    QTRY_VERIFY(m_window->isHidden() && !m_window->isHarvesting());
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);
    QCOMPARE(m_window->windowTitle(), u"View Links"_s);
    QVERIFY(m_window->harvestedPage().isEmpty());
}

void TestFrmLinks::staleNoticeAndHarvestAgain()
{
    const QUrl first(u"http://one.example/page"_s);
    const QUrl second(u"http://two.example/other"_s);
    m_main.shown = first;
    m_main.title = u"First"_s;
    m_main.html = pageWithLinks(2);
    showAndHarvest();
    auto *notice = child<QLabel>("lblStale");
    auto *again = child<QPushButton>("btnHarvestAgain");
    QVERIFY(notice->isHidden() && again->isHidden());

    // The browser goes on to another page: the window says so, and keeps its list.
    QTest::keyClicks(child<QLineEdit>("txtFilter"), u"site"_s);
    m_main.shown = second;
    m_window->checkShownPage();
    QVERIFY(notice->isVisible() && again->isVisible());
    QCOMPARE(notice->text(), u"The browser shows another page: press Harvest Again"_s);
    QCOMPARE(m_window->windowTitle(), u"View Links - First"_s);
    QCOMPARE(m_window->links(), linksOf(2));
    // Back on the harvested page, the notice goes.
    m_main.shown = first;
    m_window->checkShownPage();
    QVERIFY(notice->isHidden() && again->isHidden());
    // One address spelt two ways is one page.
    m_main.shown = QUrl(u"http://one.example/p%61ge"_s);
    m_window->checkShownPage();
    QVERIFY(notice->isHidden());
    // A place in the page is the page.
    m_main.shown = QUrl(u"http://one.example/page#part"_s);
    m_window->checkShownPage();
    QVERIFY(notice->isHidden());
    // The same path with another query is another page.
    m_main.shown = QUrl(u"http://one.example/page?p=2"_s);
    m_window->checkShownPage();
    QVERIFY(notice->isVisible());
    m_main.shown = first;
    m_window->checkShownPage();

    // Harvest Again harvests the page shown now, in the open window, the filter kept.
    m_main.shown = second;
    m_main.title = u"Second"_s;
    m_main.html = pageWithLinks(5);
    m_window->checkShownPage();
    QTest::mouseClick(again, Qt::LeftButton);
    QTRY_COMPARE(m_main.pageReads, 2);
    QTRY_VERIFY(m_window->LinksHarvested() && !m_window->isHarvesting());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->links(), linksOf(5));
    QCOMPARE(m_window->windowTitle(), u"View Links - Second"_s);
    QCOMPARE(m_window->harvestedPage(), second);
    QVERIFY(notice->isHidden() && again->isHidden());
    QCOMPARE(child<QLineEdit>("txtFilter")->text(), u"site"_s);
    QCOMPARE(countLabel()->text(), u"5 of 5 links"_s);

    // Coming back to the window after the browser moved on shows the notice too.
    m_main.shown = first;
    QWidget other;
    other.show();
    other.activateWindow();
    if (QTest::qWaitForWindowActive(&other)) {
        m_window->activateWindow();
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(m_main.pageReads, 2);
    }

    // Close forgets the page: a hidden window holds no harvest to be stale.
    closeBy(CloseWay::Button);
    m_window->checkShownPage();
    QVERIFY(notice->isHidden() && again->isHidden());
}

void TestFrmLinks::filterShowsMatchingLinks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("shown"); // indexes into the page's links

    QTest::newRow("part of a path") << u"STRASSE"_s << QList<int> { 1 };
    QTest::newRow("non-ASCII capitals find small letters") << u"ÜBER"_s << QList<int> { 2, 3 };
    QTest::newRow("small letters find capitals") << u"überall"_s << QList<int> { 3 };
    QTest::newRow("final sigma") << u"ΣΊΣΥΦΟΣ"_s << QList<int> { 4 };
    QTest::newRow("every link") << u"http"_s << QList<int> { 0, 1, 2, 3, 4 };
    QTest::newRow("none") << u"nowhere"_s << QList<int> {};
}

void TestFrmLinks::filterShowsMatchingLinks()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, shown);

    const QStringList links { u"http://a.example/start"_s, u"http://b.example/Strasse"_s,
        u"http://c.example/über"_s, u"http://d.example/ÜBERALL"_s, u"http://e.example/σίσυφος"_s };
    QString html = u"<html><body>"_s;
    for (const QString &link : links)
        html += u"<a href=\"%1\">x</a>"_s.arg(link);
    m_main.html = html + u"</body></html>"_s;
    showAndHarvest();
    QCOMPARE(m_window->links(), links);

    // Ctrl+F goes to the filter box, wherever the focus is.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    list()->setFocus();
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
    auto *filter = child<QLineEdit>("txtFilter");
    QCOMPARE(QApplication::focusWidget(), filter);
    // Typed as the keyboard would (QTest types Latin-1 letters only).
    filter->insert(typed);
    QStringList expected;
    for (int i : shown)
        expected.append(links.at(i));
    QCOMPARE(m_window->shownLinks(), expected);
    QCOMPARE(list()->model()->rowCount(), int(expected.size()));
    QCOMPARE(countLabel()->text(), u"%1 of 5 links"_s.arg(expected.size()));
    QCOMPARE(accessibleText(countLabel(), QAccessible::Name), countLabel()->text());
    // The list keeps every link.
    QCOMPARE(m_window->links(), links);

    // Cleared, every link shows again.
    filter->clear();
    QCOMPARE(m_window->shownLinks(), links);
    QCOMPARE(countLabel()->text(), u"5 links"_s);
}

void TestFrmLinks::appendsTakeShownLinks_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("Append All") << true;
    QTest::newRow("Append Only Selected") << false;
}

void TestFrmLinks::appendsTakeShownLinks()
{
    QFETCH(bool, all);
    m_main.html = pageWithLinks(12);
    showAndHarvest();
    // Shown: 1, 10, 11.
    QTest::keyClicks(child<QLineEdit>("txtFilter"), u"/1"_s);
    QCOMPARE(m_window->shownLinks(),
        QStringList({ u"http://site.example/1"_s, u"http://site.example/10"_s,
            u"http://site.example/11"_s }));
    if (all) {
        QTest::mouseClick(child<QPushButton>("btnAppend"), Qt::LeftButton);
        QCOMPARE(m_main.mainList,
            QStringList({ u"http://site.example/1"_s, u"http://site.example/10"_s,
                u"http://site.example/11"_s }));
        QVERIFY(m_window->isHidden());
        QVERIFY(!m_window->LinksHarvested());
        QVERIFY(!m_main.listSaved);
        return;
    }
    // The shown rows 0 and 2 are the list's entries 1 and 11.
    clickRow(0);
    clickRow(2, Qt::ControlModifier);
    QCOMPARE(m_window->selectedRows(), QList<qsizetype>({ 0, 2 }));
    QTest::mouseClick(child<QPushButton>("bntAppendSelected"), Qt::LeftButton);
    QCOMPARE(
        m_main.mainList, QStringList({ u"http://site.example/1"_s, u"http://site.example/11"_s }));
    QVERIFY(m_window->isVisible());
    // Selected rows the filter hides are not appended: the selection is of what is shown.
    child<QLineEdit>("txtFilter")->clear();
    list()->selectAll();
    QTest::keyClicks(child<QLineEdit>("txtFilter"), u"/10"_s);
    QTest::mouseClick(child<QPushButton>("bntAppendSelected"), Qt::LeftButton);
    QCOMPARE(m_main.mainList.mid(2), QStringList { u"http://site.example/10"_s });
}

void TestFrmLinks::removeAndAddWhileFiltered()
{
    m_main.html = pageWithLinks(6);
    showAndHarvest();
    auto *filter = child<QLineEdit>("txtFilter");
    // Remove takes the selected shown row, not the row at its place in the whole list.
    filter->setText(u"/3"_s);
    clickRow(0);
    QTest::mouseClick(child<QPushButton>("btnRemove"), Qt::LeftButton);
    QCOMPARE(m_window->shownLinks(), QStringList());
    QCOMPARE(countLabel()->text(), u"0 of 5 links"_s);
    filter->clear();
    QCOMPARE(m_window->links(),
        QStringList({ u"http://site.example/0"_s, u"http://site.example/1"_s,
            u"http://site.example/2"_s, u"http://site.example/4"_s, u"http://site.example/5"_s }));

    // Add Link: a link the filter lets through keeps the filter ...
    filter->setText(u"site"_s);
    QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>("txtLink"), u"http://site.example/new"_s);
    QTest::keyClick(child<QLineEdit>("txtLink"), Qt::Key_Return);
    QCOMPARE(filter->text(), u"site"_s);
    QCOMPARE(m_window->shownLinks().constLast(), u"http://site.example/new"_s);
    QCOMPARE(countLabel()->text(), u"6 of 6 links"_s);
    // ... one it would hide clears the filter, so the user sees the link added.
    QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>("txtLink"), u"http://other.example/"_s);
    QTest::keyClick(child<QLineEdit>("txtLink"), Qt::Key_Return);
    QCOMPARE(filter->text(), QString());
    QCOMPARE(m_window->shownLinks().constLast(), u"http://other.example/"_s);
    QCOMPARE(countLabel()->text(), u"7 links"_s);
}

void TestFrmLinks::findLinkSearchesShownLinks()
{
    m_main.html = pageWithLinks(30);
    showAndHarvest();
    // Shown: 2, 12, 20..29.
    QTest::keyClicks(child<QLineEdit>("txtFilter"), u"2"_s);
    SearchableList &search = m_window->linkListSearch();
    QCOMPARE(search.entryCount(), 12);
    QCOMPARE(search.entryText(1), u"http://site.example/12"_s);
    // The search goes by the shown rows: "7" is found as shown row 9 (27), not at 7.
    const qsizetype found = search.findEntry(0, u"7"_s);
    QCOMPARE(found, 9);
    QCOMPARE(search.findEntry(found + 1, u"7"_s), -1);
    search.markSelected(found);
    search.makeCurrent(found);
    QCOMPARE(m_window->listIndex(), 9);
    QCOMPARE(m_window->selectedRows(), QList<qsizetype> { 9 });
    QCOMPARE(list()->currentIndex().data().toString(), u"http://site.example/27"_s);
    // Without the filter the search takes every row again.
    child<QLineEdit>("txtFilter")->clear();
    QCOMPARE(search.entryCount(), 30);
    QCOMPARE(search.findEntry(0, u"7"_s), 7);
}

void TestFrmLinks::keysAndDoubleClick_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Delete on the list") << u"delete"_s;
    QTest::newRow("Delete in the filter box edits it") << u"delete in box"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("Escape in the add-link box") << u"escape in box"_s;
    QTest::newRow("double click") << u"double click"_s;
    QTest::newRow("Ctrl+S") << u"save"_s;
}

void TestFrmLinks::keysAndDoubleClick()
{
    QFETCH(QString, action);
    m_main.html = pageWithLinks(4);
    showAndHarvest();
    // The window's keys work while it is the active window.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    clickRow(1);
    clickRow(2, Qt::ControlModifier);

    if (action == u"delete") {
        QTest::keyClick(list(), Qt::Key_Delete);
        QCOMPARE(m_window->links(),
            QStringList({ u"http://site.example/0"_s, u"http://site.example/3"_s }));
        QCOMPARE(countLabel()->text(), u"2 links"_s);
    } else if (action == u"delete in box") {
        auto *filter = child<QLineEdit>("txtFilter");
        QTest::keyClicks(filter, u"site"_s);
        filter->setCursorPosition(0);
        QTest::keyClick(filter, Qt::Key_Delete);
        QCOMPARE(filter->text(), u"ite"_s);
        QCOMPARE(m_window->links(), linksOf(4));
    } else if (action == u"escape" || action == u"escape in box") {
        QWidget *target = list();
        if (action == u"escape in box") {
            QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
            QTest::keyClicks(child<QLineEdit>("txtLink"), u"typed"_s);
            target = child<QLineEdit>("txtLink");
        }
        QTest::keyClick(target, Qt::Key_Escape);
        // As Close: no harvest held, the add box hidden with its text kept.
        QVERIFY(m_window->isHidden());
        QVERIFY(!m_window->LinksHarvested());
        QVERIFY(child<QLineEdit>("txtLink")->isHidden());
        if (action == u"escape in box")
            QCOMPARE(child<QLineEdit>("txtLink")->text(), u"typed"_s);
    } else if (action == u"double click") {
        QListView *view = list();
        const QRect rect = view->visualRect(view->model()->index(3, 0));
        // The press that starts a double click comes first, as from a real mouse.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(m_main.loaded, QStringList { u"http://site.example/3"_s });
        // The window and its harvest stay.
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->links(), linksOf(4));
    } else {
        Dialogs::setNextFileName(QString());
        QTest::keyClick(list(), Qt::Key_S, Qt::ControlModifier);
        const QList<Dialogs::FileRequest> requests = Dialogs::takeFileRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().title, u"Save Links As"_s);
        QVERIFY(requests.first().filter.startsWith(u"Plain text (*.txt);;CSV (*.csv)"_s));
        QCOMPARE(requests.first().initialDir,
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }
}

void TestFrmLinks::saveLinksAs_data()
{
    QTest::addColumn<QString>("typed"); // the name typed into the dialog
    QTest::addColumn<QString>("filter"); // the filter left selected
    QTest::addColumn<QString>("file"); // the file written
    QTest::addColumn<QString>("kind");

    QTest::newRow("plain text by its filter")
        << u"links"_s << u"Plain text (*.txt)"_s << u"links.txt"_s << u"text"_s;
    QTest::newRow("csv by its filter")
        << u"links"_s << u"CSV (*.csv)"_s << u"links.csv"_s << u"csv"_s;
    QTest::newRow("json by its extension")
        << u"links.json"_s << u"Plain text (*.txt)"_s << u"links.json"_s << u"json"_s;
    QTest::newRow("markdown by its filter")
        << u"links"_s << u"Markdown list (*.md *.markdown)"_s << u"links.md"_s << u"markdown"_s;
    QTest::newRow("html by its extension")
        << u"links.HTM"_s << u"CSV (*.csv)"_s << u"links.HTM"_s << u"html"_s;
}

void TestFrmLinks::saveLinksAs()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, file);
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    m_main.shown = QUrl(u"http://results.example/search?q=bread"_s);
    m_main.html = pageWithLinks(12);
    showAndHarvest();
    // The links shown: 1, 10, 11.
    QTest::keyClicks(child<QLineEdit>("txtFilter"), u"/1"_s);
    Dialogs::setNextFileChoice(dir.filePath(typed), filter);
    QTest::mouseClick(child<QPushButton>("btnSaveLinks"), Qt::LeftButton);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());

    QFile saved(dir.filePath(file));
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(saved.fileName()));
    const QByteArray bytes = saved.readAll();
    const QStringList shown { u"http://site.example/1"_s, u"http://site.example/10"_s,
        u"http://site.example/11"_s };
    const QString page = u"http://results.example/search?q=bread"_s;
    if (kind == u"text") {
        QCOMPARE(bytes, shown.join(u'\n').toUtf8() + '\n');
    } else if (kind == u"csv") {
        QString expected = u"url,title,page\r\n"_s;
        for (const QString &link : shown)
            expected += link + u","_s + u","_s + page + u"\r\n"_s;
        QCOMPARE(QString::fromUtf8(bytes), expected);
    } else if (kind == u"json") {
        const QJsonArray array = QJsonDocument::fromJson(bytes).array();
        QCOMPARE(array.size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            QCOMPARE(array.at(i).toObject().value(u"url"_s).toString(), shown.at(i));
            QCOMPARE(array.at(i).toObject().value(u"title"_s).toString(), QString());
            QCOMPARE(array.at(i).toObject().value(u"page"_s).toString(), page);
        }
    } else if (kind == u"markdown") {
        QCOMPARE(QString::fromUtf8(bytes),
            u"- [http\\:\\/\\/site\\.example\\/1](<http://site.example/1>)\n"
            "- [http\\:\\/\\/site\\.example\\/10](<http://site.example/10>)\n"
            "- [http\\:\\/\\/site\\.example\\/11](<http://site.example/11>)\n"_s);
    } else {
        for (const QString &link : shown)
            QVERIFY(bytes.contains(u"<li><a href=\"%1\">%1</a></li>"_s.arg(link).toUtf8()));
        QVERIFY(!bytes.contains("site.example/2"));
    }
    // Nothing else was written.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { file });
}

void TestFrmLinks::saveAsksBeforeReplacing_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << Dialogs::AnswerYes;
    QTest::newRow("no") << Dialogs::AnswerNo;
}

void TestFrmLinks::saveAsksBeforeReplacing()
{
    QFETCH(int, answer);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name is typed without its extension: the file the filter adds it to exists.
    const QString existing = dir.filePath(u"links.csv"_s);
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    m_main.html = pageWithLinks(2);
    showAndHarvest();
    Dialogs::setNextFileChoice(dir.filePath(u"links"_s), u"CSV (*.csv)"_s);
    Dialogs::setNextAnswer(answer);
    QTest::mouseClick(child<QPushButton>("btnSaveLinks"), Qt::LeftButton);
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().prompt,
        u"Do you want to replace the existing \r\n"_s + QDir::toNativeSeparators(existing)
            + u"?"_s);
    QCOMPARE(shown.first().buttons, Dialogs::Buttons::YesNo);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (answer == Dialogs::AnswerYes)
        QVERIFY(bytes.startsWith("url,title,page\r\nhttp://site.example/0,"));
    else
        QCOMPARE(bytes, QByteArray("kept"));
}

void TestFrmLinks::failedSaveIsSaid()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder that cannot be written: a file stands where the folder should be (even the
    // administrator cannot write there), or a folder without write permission.
    QFile blocker(dir.filePath(u"not-a-folder"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList targets { dir.filePath(u"not-a-folder/links.txt"_s) };
    const QString locked = dir.filePath(u"locked"_s);
    QVERIFY(QDir(dir.path()).mkdir(u"locked"_s));
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    if (geteuid() != 0)
        targets.append(locked + u"/links.txt"_s);

    m_main.html = pageWithLinks(2);
    showAndHarvest();
    for (const QString &target : std::as_const(targets)) {
        Dialogs::setNextFileChoice(target, u"Plain text (*.txt)"_s);
        Dialogs::setNextAnswer(Dialogs::AnswerOk);
        QTest::mouseClick(child<QPushButton>("btnSaveLinks"), Qt::LeftButton);
        const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, u"Save Links As"_s);
        QCOMPARE(shown.first().icon, Dialogs::Icon::Exclamation);
        QVERIFY2(shown.first().prompt.startsWith(u"The links are not saved.\r\n"_s),
            qPrintable(shown.first().prompt));
        QVERIFY2(shown.first().prompt.contains(QDir::toNativeSeparators(target)),
            qPrintable(shown.first().prompt));
        QVERIFY(!QFile::exists(target));
        // The window and its harvest are as they were.
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->links(), linksOf(2));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestFrmLinks::realSaveDialog()
{
    // The real save dialog once: the user types a name without extension and chooses CSV.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    m_main.html = pageWithLinks(3);
    showAndHarvest();
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || answered || dialog->objectName() != u"saveFileDialog"_s)
            return;
        answered = true;
        QCOMPARE(dialog->windowTitle(), u"Save Links As"_s);
        QCOMPARE(dialog->nameFilters().size(), 5);
        QCOMPARE(dialog->selectedNameFilter(), u"Plain text (*.txt)"_s);
        dialog->setDirectory(dir.path());
        dialog->selectNameFilter(u"CSV (*.csv)"_s);
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(name);
        name->setText(u"harvest"_s);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    poll.start();
    QTest::mouseClick(child<QPushButton>("btnSaveLinks"), Qt::LeftButton);
    poll.stop();
    QVERIFY(answered);
    QFile saved(dir.filePath(u"harvest.csv"_s));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(),
        QByteArray("url,title,page\r\n"
                   "http://site.example/0,,http://www.example.org/links.html\r\n"
                   "http://site.example/1,,http://www.example.org/links.html\r\n"
                   "http://site.example/2,,http://www.example.org/links.html\r\n"));
}

QTEST_MAIN(TestFrmLinks)
#include "tst_frmlinks.moc"
