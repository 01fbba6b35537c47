/*
 * Drives the frmTavrin main window through Qt Test and checks its controls, menus, accessible
 * names, tab order, keyboard shortcuts, load status, address rewriting, search engine options and
 * main list. initTestCase writes an instructions page and a second page into one temporary folder
 * and loads a WebBrowser once. init and cleanup wrap every test. init builds a fresh window on
 * that folder. cleanup deletes it and requires that every queued Dialogs answer was used and no
 * message was shown. Pages load asynchronously, so tests watch the browser's downloadBegin and
 * downloadComplete signals and wait with QTRY_ macros or QSignalSpy rather than reading results
 * straight after a call.
 */
#include "Addresses.h"
#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "TestSupport.h"
#include "WebBrowser.h"
#include "WidgetTestSupport.h"
#include "frmTavrin.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

class TestFrmTavrin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase once before all tests, and runs init and cleanup around each test
    // slot, including each data row.
    void initTestCase();
    void init();
    void cleanup();

    // Each slot ending in _data adds named rows, and Qt Test runs the slot of the same name once
    // per row, fetching its columns with QFETCH.
    void shouldHaveDefaultValues_data();
    void shouldHaveDefaultValues();
    void menus_data();
    void menus();
    void everyControlHasAnAccessibleName();
    void valueLabelsReadAsTheirValue_data();
    void valueLabelsReadAsTheirValue();
    void tabOrderRunsTopLeftToBottomRight();

    void initializeLoadsTheInstructions();
    void homeKeepsTheWindowAsItIs();

    void keys_data();
    void keys();
    void addressKeysSelectTheAddress_data();
    void addressKeysSelectTheAddress();
    void escapeStopsOnlyWhileLoading();
    void browserKeysGoBackForwardAndReload();

    void goWithEmptyAddressDoesNothing();
    void downloadStatusAndAddressRewriting();
    void rewrittenAddress_data();
    void rewrittenAddress();
    void backWithNoEarlierPage();

    void engineOptions_data();
    void engineOptions();
    void enterSelectsAllLinksAndLoads();

    void listClickAndDoubleClick();
    void appendToMainListInOneBatch();

private:
    // Every window gets the temporary folder's path; initializeLoadsTheInstructions shows that the
    // help file path is derived from it.
    frmTavrin *makeWindow();
    void showActive();
    // Looks up a descendant of the window by object name; the result is null if no descendant of
    // that name has type T.
    template <typename T> T *control(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }

    // Holds the pages written by initTestCase for the whole run; QTemporaryDir removes it when the
    // test object is destroyed.
    QTemporaryDir m_folder;
    // QPointer goes null if the window is destroyed during a test, so cleanup's delete then does
    // nothing.
    QPointer<frmTavrin> m_window;
    QUrl m_instructions;
    QUrl m_second;
};

void TestFrmTavrin::initTestCase()
{
    // QVERIFY returns from the slot on failure, so no page is written into an invalid folder.
    QVERIFY(m_folder.isValid());
    m_instructions = writeInstructionsPage(m_folder.path());
    // An empty URL here means the instructions page could not be written.
    QVERIFY(!m_instructions.isEmpty());
    // A second local page gives the tests a later history entry and a target that is not the
    // instructions page.
    m_second = QUrl::fromLocalFile(m_folder.filePath(u"second.htm"_s));
    QVERIFY(writeFile(m_second.toLocalFile(), "<html><body><p>second</p></body></html>"));

    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    // The warm-up may wait up to 20 seconds, twice the 10 seconds later direct loads get.
    QCOMPARE(warmUp.loadAndWait(m_instructions, 20000), WebBrowser::LoadResult::Loaded);
}

void TestFrmTavrin::init()
{
    // Armed per test, after the warm-up in initTestCase, so the first start's warnings never fail
    // a test.
    failOnUnexpectedWarnings();
    // Each test starts with no queued answers or recorded messages, which is what the checks in
    // cleanup compare against.
    Dialogs::reset();
    m_window = makeWindow();
}

void TestFrmTavrin::cleanup()
{
    // Deleted before the Dialogs checks, so anything the window shows while being destroyed is
    // counted too.
    delete m_window;
    // A test that queues an answer must trigger the dialog that takes it; one that expects a
    // message must take it itself.
    QVERIFY(!Dialogs::hasPendingAnswers());
    QCOMPARE(Dialogs::takeShownMessages().size(), 0);
}

frmTavrin *TestFrmTavrin::makeWindow()
{
    return new frmTavrin(m_folder.path());
}

void TestFrmTavrin::shouldHaveDefaultValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    // The size a graphical button keeps wherever the layout puts it; the others follow the window.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("lightBlue");

    // Sizes are given in twips and divided by 15 with rounding: the toolbar's 800x600 becomes
    // 53x40 pixels, the list's 405x375 becomes 27x25. An invalid size skips the fixed-size check.
    // lightBlue means the Button palette colour is exactly (192, 192, 255).
    const auto row = [](const char *name, const QString &caption, const QString &toolTip,
                         QSize twips = {}, bool hidden = false, bool lightBlue = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << caption << toolTip
                            << (twips.isValid() ? twips / 15 : QSize()) << hidden << lightBlue;
    };
    const QSize toolbarButton(800, 600);
    const QSize listButton(405, 375);
    // The five toolbar buttons have no caption, only a tooltip, a picture and the light blue
    // background.
    row("btnBack", {}, u"Back"_s, toolbarButton, false, true);
    row("btnForward", {}, u"Forward"_s, toolbarButton, false, true);
    row("btnStop", {}, u"Whoa!"_s, toolbarButton, false, true);
    row("btnRefresh", {}, u"Give it to me again"_s, toolbarButton, false, true);
    row("btnHome", {}, u"If All Else Fails, View the Instructions"_s, toolbarButton, false, true);
    row("txtAddress", {}, u"Enter a Web Page Address"_s);
    row("Go", u"G&o"_s, u"Open Web Page"_s);
    row("frameSearchEngine", u"Browse Search Engine"_s,
        u"Please select a Search Engine, then press Go"_s);
    row("optYahoo", u"Yahoo!"_s, {});
    row("optGoogle", u"Google"_s, {});
    row("optExcite", u"Excite"_s, {});
    row("optDMOZ", u"DMOZ"_s, {});
    row("optAltavista", u"Altavista"_s, {});
    row("optNone", u"All Links"_s, {});
    row("optResults", u"Search Results"_s, {});
    row("Frame1", u"Main List Of URLs"_s, {});
    row("txtLinkFile", {}, {});
    row("lstURL", {}, {});
    row("lblCount", {}, {});
    row("btnStart", {}, u"Open List of URL's You're Collecting"_s, listButton, false, true);
    row("lblOpen", u"Open List"_s, {});
    // Save and Find start hidden with their labels; listClickAndDoubleClick shows they appear once
    // the list has entries.
    row("btnSave", {}, u"Save the List of URL's you're collecting"_s, listButton, true, true);
    row("lblSave", u"Save List"_s, {}, {}, true);
    row("btnFind", {}, u"Search through the list of URL's"_s, listButton, true, true);
    row("lblFind", u"Search List"_s, {}, {}, true);
    // Its caption beside its picture.
    row("btnLinks", u"View Links"_s, u"Click to View Links on the browser page"_s);
    // The browser and the two status labels start with neither text nor tooltip.
    row("WebBrowser", {}, {});
    row("lblStatus", {}, {});
    row("LblStatus2", {}, {});
}

void TestFrmTavrin::shouldHaveDefaultValues()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(QSize, size);
    QFETCH(bool, hidden);
    QFETCH(bool, lightBlue);

    // Every row also checks the window's title and icon.
    QCOMPARE(m_window->windowTitle(), u"Web Tavrin"_s);
    QVERIFY(!m_window->windowIcon().isNull());
    auto *widget = m_window->findChild<QWidget *>(name);
    QVERIFY(widget);
    // The caption comes from whichever of the four widget kinds this is; any other kind keeps an
    // empty text, so its row's caption must be empty.
    QString text;
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        text = box->title();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        text = edit->text();
    QCOMPARE(text, caption);
    QCOMPARE(widget->toolTip(), toolTip);
    // Only rows with a size must keep it fixed, with minimum and maximum equal.
    if (size.isValid()) {
        QCOMPARE(widget->minimumSize(), size);
        QCOMPARE(widget->maximumSize(), size);
    }
    QCOMPARE(widget->isHidden(), hidden);
    // A button without a caption must show a picture; btnLinks has both, so its name is tested on
    // its own.
    if (auto *button = qobject_cast<QAbstractButton *>(widget);
        button && (text.isEmpty() || name == u"btnLinks"_s))
        QVERIFY2(!button->icon().isNull(), "a graphical button shows a picture");
    // The comparison runs both ways: a row marked false must not have the light blue background.
    QCOMPARE(widget->palette().color(QPalette::Button) == QColor(192, 192, 255), lightBlue);
    // All seven options sit directly in the search engine frame, and only All Links starts
    // checked.
    if (auto *option = qobject_cast<QRadioButton *>(widget)) {
        QCOMPARE(option->parentWidget()->objectName(), u"frameSearchEngine"_s);
        QCOMPARE(option->isChecked(), name == u"optNone"_s);
    }
    // The frame holds the file box and the list.
    if (name == u"txtLinkFile"_s || name == u"lstURL"_s)
        QCOMPARE(widget->parentWidget(), control<QWidget>("Frame1"));
    // The default option matches the checked optNone button.
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);
}

// Separators are actions with empty text, so their captions are QString() while their object names
// are still listed in order.
void TestFrmTavrin::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("File") << u"mnuFile"_s
                          << QStringList { u"mnuFileOpenList"_s, u"mnuFileSaveList"_s,
                                 u"mnuFileSaveListAs"_s, u"mnuFileDashFind"_s, u"mnuFileFind"_s,
                                 u"mnuFileFindNext"_s, u"mnuFileDashExit"_s, u"mnuFileExit"_s }
                          << QStringList { u"&Open List"_s, u"&Save List"_s, u"Save List &As..."_s,
                                 QString(), u"&Find..."_s, u"Find &Next"_s, QString(), u"&Exit"_s };
    QTest::newRow("Browse") << u"mnuBrowse"_s
                            << QStringList { u"mnuBrowseBack"_s, u"mnuBrowseForward"_s,
                                   u"mnuBrowseStop"_s, u"mnuBrowseRefresh"_s, u"mnuBrowseDash"_s,
                                   u"mnuBrowseAddress"_s }
                            << QStringList { u"&Back"_s, u"&Forward"_s, u"&Stop"_s, u"&Refresh"_s,
                                   QString(), u"&Address Box"_s };
    QTest::newRow("Harvest") << u"mnuHarvest"_s
                             << QStringList { u"mnuHarvestViewLinks"_s, u"mnuHarvestMainList"_s,
                                    u"mnuHarvestDash"_s, u"mnuHarvestResolve"_s,
                                    u"mnuHarvestUnwrap"_s, u"mnuHarvestSkipDuplicates"_s }
                             << QStringList { u"&View Links"_s, u"Harvest &Main List..."_s,
                                    QString(), u"&Resolve Relative Links"_s,
                                    u"&Unwrap Redirect Links"_s, u"Skip &Duplicates"_s };
    // Help lists the submenu under the same name as the menu in the Ostrel row, where its three
    // items are checked.
    QTest::newRow("Help") << u"mnuHelp"_s
                          << QStringList { u"mnuHelpIndex"_s, u"mnuHelpContents"_s, u"DashOff"_s,
                                 u"mnuHelpOstrel"_s, u"mnuHelpAbout"_s }
                          << QStringList { u"&Index"_s, u"&Contents"_s, QString(),
                                 u"&Ostrel On The Web"_s, u"&About Web Tavrin"_s };
    QTest::newRow("Ostrel") << u"mnuHelpOstrel"_s
                            << QStringList { u"mnuHelpOstrelHome"_s, u"mnuHelpOstrelDownload"_s,
                                   u"mnuHelpOstrelContact"_s }
                            << QStringList { u"&Home"_s, u"&Download"_s, u"&Contact Us"_s };
}

void TestFrmTavrin::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, captions);

    // Looks the menu up by object name and compares its actions, separators included, in order.
    auto *shown = m_window->findChild<QMenu *>(menu);
    QVERIFY(shown);
    QStringList names;
    QStringList texts;
    for (QAction *action : shown->actions()) {
        names.append(action->objectName());
        texts.append(action->text());
    }
    QCOMPARE(names, items);
    QCOMPARE(texts, captions);
    QStringList bar;
    // Every row also checks the four menu bar titles and their order.
    for (QAction *action : m_window->menuBar()->actions())
        bar.append(action->text());
    QCOMPARE(bar, (QStringList { u"&File"_s, u"&Browse"_s, u"H&arvest"_s, u"&Help"_s }));
}

void TestFrmTavrin::everyControlHasAnAccessibleName()
{
    // Shown first so the accessibility interfaces describe a live window.
    m_window->show();
    const QList<QWidget *> widgets = m_window->centralWidget()->findChildren<QWidget *>();
    int checked = 0;
    for (QWidget *widget : widgets) {
        // Unnamed widgets, the page view inside the browser and Qt's internal qt_ children are
        // skipped.
        if (widget->objectName().isEmpty() || widget->objectName() == u"webEngineView"_s
            || widget->objectName().startsWith(u"qt_"_s))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        // A label that shows a value reads as its value; before the first one it still says
        // what it is for.
        const auto *label = qobject_cast<QLabel *>(widget);
        // A control passes with a Name; a value label with no text yet passes with a Description
        // instead.
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty()
                || (label && label->text().isEmpty()
                    && !accessible->text(QAccessible::Description).isEmpty()),
            qPrintable(widget->objectName()));
        // Counts the checked widgets so that an empty search cannot pass the loop vacuously.
        ++checked;
    }
    // The 25 is a lower bound on the named controls that must be found.
    QVERIFY(checked >= 25);
    // btnHome's accessible name equals its tooltip, and txtLinkFile has a name although its
    // tooltip is empty.
    QCOMPARE(
        QAccessible::queryAccessibleInterface(control<QWidget>("btnHome"))->text(QAccessible::Name),
        u"If All Else Fails, View the Instructions"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(control<QWidget>("txtLinkFile"))
                 ->text(QAccessible::Name),
        u"List file name"_s);
}

void TestFrmTavrin::valueLabelsReadAsTheirValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // What a screen reader reads for the label as a page starts loading, once it has loaded and
    // once two entries have been appended to the main list.
    QTest::addColumn<QStringList>("read");

    // The status reads Loading... at the start and Complete after the load, and the append leaves
    // it at Complete.
    QTest::newRow("lblStatus") << u"lblStatus"_s << u"Load status"_s
                               << QStringList { u"Loading..."_s, u"Complete"_s, u"Complete"_s };
    // The second status label shows the address being loaded, then clears once it has loaded.
    QTest::newRow("LblStatus2") << u"LblStatus2"_s << u"Address being loaded"_s
                                << QStringList { m_second.toLocalFile(), QString(), QString() };
    // The count stays empty while pages load and reads 2 once two entries are appended.
    QTest::newRow("lblCount") << u"lblCount"_s << u"Number of URLs in the list"_s
                              << QStringList { QString(), QString(), u"2"_s };
}

void TestFrmTavrin::valueLabelsReadAsTheirValue()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QStringList, read);

    m_window->show();
    auto *label = m_window->findChild<QLabel *>(name);
    QVERIFY(label);
    QStringList names;
    QStringList texts;
    QStringList descriptions;
    // Records the accessible name, the visible text and the description together, so the three
    // lists stay in step.
    const auto readLabel = [&] {
        names.append(accessibleText(label, QAccessible::Name));
        texts.append(label->text());
        descriptions.append(accessibleText(label, QAccessible::Description));
    };
    // Connected after the window's own handlers: these run once the labels have changed.
    auto *browser = control<WebBrowser>("WebBrowser");
    // Connections made with this object as context are removed when it is destroyed at the end of
    // the slot, so later loads do not call the lambda with its captured locals.
    const QObject reading;
    connect(browser, &WebBrowser::downloadBegin, &reading, readLabel);
    connect(browser, &WebBrowser::downloadComplete, &reading, readLabel);
    control<QLineEdit>("txtAddress")->setText(m_second.toLocalFile());
    // Called directly instead of clicking Go, so the address goes to the browser exactly as set.
    m_window->Go();
    // Two readings: one at downloadBegin, one at downloadComplete.
    QTRY_COMPARE(names.size(), 2);
    m_window->appendToMainList({ u"www.example.org/1"_s, u"www.example.org/2"_s });
    // The third reading follows the append straight away, so the count label must already be
    // updated when appendToMainList returns.
    readLabel();
    QCOMPARE(names, read);
    // The accessible name equals the visible text at each of the three moments, and the
    // description never changes.
    QCOMPARE(names, texts);
    QCOMPARE(descriptions, QStringList(read.size(), description));
}

void TestFrmTavrin::tabOrderRunsTopLeftToBottomRight()
{
    const QStringList expected = { u"btnBack"_s, u"btnForward"_s, u"btnStop"_s, u"btnRefresh"_s,
        u"btnHome"_s, u"txtAddress"_s, u"Go"_s, u"txtLinkFile"_s, u"lstURL"_s, u"btnStart"_s,
        u"btnSave"_s, u"btnFind"_s, u"btnLinks"_s, u"optYahoo"_s, u"optGoogle"_s, u"optExcite"_s,
        u"optDMOZ"_s, u"optAltavista"_s, u"optNone"_s, u"optResults"_s, u"WebBrowser"_s };
    QStringList order;
    QWidget *widget = control<QWidget>("btnBack");
    // Walks the focus chain from btnBack, skipping widgets not in the list such as labels and
    // internal children, and stops after as many entries as expected. If Go came before
    // txtAddress, index 5 would read Go and the comparison would fail.
    for (int i = 0; i < expected.size() && widget; ++i) {
        order.append(widget->objectName());
        widget = widget->nextInFocusChain();
        while (widget && !expected.contains(widget->objectName()))
            widget = widget->nextInFocusChain();
    }
    QCOMPARE(order, expected);
}

void TestFrmTavrin::initializeLoadsTheInstructions()
{
    // The size is set before Initialize so the test can show that Initialize keeps it.
    m_window->resize(1000, 700);
    auto *browser = control<WebBrowser>("WebBrowser");
    // Captured before Initialize, which must not move the browser.
    const QRect browserPlace = browser->geometry();
    QSignalSpy complete(browser, &WebBrowser::downloadComplete);
    m_window->Initialize();

    // The layout, not Initialize, places the window's controls.
    QCOMPARE(m_window->size(), QSize(1000, 700));
    QCOMPARE(browser->geometry(), browserPlace);
    // The help file is tavrin.qch in the folder passed to the window.
    QCOMPARE(m_window->helpFilePath(), QDir(m_folder.path()).filePath(u"tavrin.qch"_s));
    // Checked before waiting: while the page loads, the label shows the instructions page path.
    QCOMPARE(control<QLabel>("LblStatus2")->text(), m_window->instructionsPagePath());
    // Exactly one load completes, the instructions page.
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(browser->location(), m_instructions);
    // After loading, the address box shows the page URL as display text.
    QCOMPARE(m_window->addressText(), m_instructions.toDisplayString());
    QCOMPARE(control<QLabel>("lblStatus")->text(), u"Complete"_s);
    QCOMPARE(control<QLabel>("LblStatus2")->text(), QString());
}

void TestFrmTavrin::homeKeepsTheWindowAsItIs()
{
    m_window->show();
    m_window->resize(900, 650);
    // QTRY waits because the window system may apply a shown window's resize later.
    QTRY_COMPARE(m_window->size(), QSize(900, 650));
    control<QLineEdit>("txtAddress")->setText(m_second.toString());
    m_window->Go();
    auto *browser = control<WebBrowser>("WebBrowser");
    QTRY_COMPARE(browser->location(), m_second);

    // Spied only after the first load, so the count covers the Home load alone.
    QSignalSpy complete(browser, &WebBrowser::downloadComplete);
    control<QAbstractButton>("btnHome")->click();
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(browser->location(), m_instructions);
    // The window stays as big as the user made it.
    QCOMPARE(m_window->size(), QSize(900, 650));
}

// Keyboard tests need an active window for focus and shortcuts to work; QVERIFY fails the test if
// it never becomes active.
void TestFrmTavrin::showActive()
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

// focus names the control that has focus when the key is sent, showing each shortcut works from
// the list, the address box, the link file box and the page. fileDialog marks actions that open a
// file dialog.
void TestFrmTavrin::keys_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("fileDialog");

    const auto row = [](const char *name, QKeySequence key, const QString &focus,
                         const QString &action, bool fileDialog = false) {
        QTest::newRow(name) << key << focus << action << fileDialog;
    };
    const QString list = u"lstURL"_s;
    const QString page = u"WebBrowser"_s;
    row("Ctrl+O", QKeySequence(Qt::CTRL | Qt::Key_O), list, u"mnuFileOpenList"_s, true);
    row("Ctrl+S", QKeySequence(Qt::CTRL | Qt::Key_S), list, u"mnuFileSaveList"_s, true);
    row("Ctrl+Shift+S", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), u"txtAddress"_s,
        u"mnuFileSaveListAs"_s, true);
    row("Ctrl+Q", QKeySequence(Qt::CTRL | Qt::Key_Q), list, u"mnuFileExit"_s);
    row("Ctrl+F", QKeySequence(Qt::CTRL | Qt::Key_F), list, u"mnuFileFind"_s);
    row("F3", QKeySequence(Qt::Key_F3), list, u"mnuFileFindNext"_s);
    row("Ctrl+L", QKeySequence(Qt::CTRL | Qt::Key_L), list, u"mnuBrowseAddress"_s);
    // In the page rows the key is sent to whichever child of the browser takes focus.
    row("Ctrl+L in the page", QKeySequence(Qt::CTRL | Qt::Key_L), page, u"mnuBrowseAddress"_s);
    row("F6", QKeySequence(Qt::Key_F6), u"txtLinkFile"_s, u"mnuBrowseAddress"_s);
    row("Alt+Left", QKeySequence(Qt::ALT | Qt::Key_Left), list, u"mnuBrowseBack"_s);
    row("Alt+Right", QKeySequence(Qt::ALT | Qt::Key_Right), page, u"mnuBrowseForward"_s);
    row("F5 in the page", QKeySequence(Qt::Key_F5), page, u"mnuBrowseRefresh"_s);
    row("Ctrl+H", QKeySequence(Qt::CTRL | Qt::Key_H), u"txtAddress"_s, u"mnuHarvestViewLinks"_s);
    row("Ctrl+H in the page", QKeySequence(Qt::CTRL | Qt::Key_H), page, u"mnuHarvestViewLinks"_s);
}

void TestFrmTavrin::keys()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, focus);
    QFETCH(QString, action);
    QFETCH(bool, fileDialog);

    // The spy is attached before Initialize so the instructions load is not missed.
    QSignalSpy loaded(control<WebBrowser>("WebBrowser"), &WebBrowser::downloadComplete);
    m_window->Initialize();
    // The browser holds a loaded page before any key is sent.
    QTRY_COMPARE(loaded.count(), 1);
    showActive();
    // The menu shows the key beside the item.
    auto *item = m_window->findChild<QAction *>(action);
    QVERIFY(item);
    // The shortcut must be listed on the action, which is how the menu shows it.
    QVERIFY(item->shortcuts().contains(key));

    // Every item of the menus, to see that the key runs that one alone.
    QList<std::pair<QAction *, std::shared_ptr<QSignalSpy>>> spies;
    // Every leaf menu action is spied; submenu entries are skipped, and the DashOff separator
    // lacks the mnu prefix, so it is excluded too.
    for (QAction *each : m_window->findChildren<QAction *>()) {
        if (!each->objectName().startsWith(u"mnu"_s) || each->menu())
            continue;
        spies.append({ each, std::make_shared<QSignalSpy>(each, &QAction::triggered) });
    }
    // viewLinksRequested is counted so that only the View Links key emits it.
    QSignalSpy views(m_window, &frmTavrin::viewLinksRequested);
    if (fileDialog)
        Dialogs::setNextFileName(QString()); // cancelled

    // control takes a const char *, hence the Latin-1 conversion.
    QWidget *target = control<QWidget>(focus.toLatin1().constData());
    target->setFocus();
    // Focus may land on a child of the target, such as the browser's inner view.
    QTRY_VERIFY(
        QApplication::focusWidget() == target || target->isAncestorOf(QApplication::focusWidget()));
    // Sent to whatever holds focus, as a real keypress would be.
    QTest::keySequence(QApplication::focusWidget(), key);

    // The matching action must trigger exactly once and every other one not at all, which catches
    // overlapping shortcuts.
    for (const auto &[each, spy] : spies)
        QCOMPARE(spy->count(), each == item ? 1 : 0);
    // A dialog row makes exactly one file request; every other row makes none.
    QCOMPARE(Dialogs::takeFileRequests().size(), fileDialog ? 1 : 0);
    QCOMPARE(views.count(), action == u"mnuHarvestViewLinks"_s ? 1 : 0);
}

void TestFrmTavrin::addressKeysSelectTheAddress_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Ctrl+L") << QKeySequence(Qt::CTRL | Qt::Key_L);
    QTest::newRow("F6") << QKeySequence(Qt::Key_F6);
}

// Both keys move focus from the list to the address box and select its whole text.
void TestFrmTavrin::addressKeysSelectTheAddress()
{
    QFETCH(QKeySequence, key);
    showActive();
    auto *address = control<QLineEdit>("txtAddress");
    address->setText(u"www.example.org/page"_s);
    auto *list = control<QListView>("lstURL");
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QTest::keySequence(list, key);
    QVERIFY(address->hasFocus());
    // The whole address is selected, not only the part after the cursor.
    QCOMPARE(address->selectedText(), u"www.example.org/page"_s);
    // Typing replaces it.
    QTest::keyClicks(address, u"other.example"_s);
    QCOMPARE(address->text(), u"other.example"_s);
}

void TestFrmTavrin::escapeStopsOnlyWhileLoading()
{
    LoopbackServer server;
    // The server accepts requests for /never but never answers, so the load stays in progress.
    server.addSilentPath(u"/never"_s);
    QVERIFY(server.start());
    showActive();
    auto *browser = control<WebBrowser>("WebBrowser");
    auto *stop = m_window->findChild<QAction *>(u"mnuBrowseStop"_s);
    // Stop is disabled while nothing is loading.
    QVERIFY(!stop->isEnabled());

    // Not loading: Escape is the focused control's own.
    auto *list = control<QListView>("lstURL");
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QSignalSpy stopped(stop, &QAction::triggered);
    int escapesSeen = 0;
    // Counts Escape presses that reach the list; returning false lets each event continue to the
    // list.
    const auto watch = [&escapesSeen](QObject *, QEvent *event) {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            ++escapesSeen;
        return false;
    };
    // A local QObject subclass that forwards eventFilter to the lambda, since installEventFilter
    // needs a QObject.
    struct Watcher : QObject {
        std::function<bool(QObject *, QEvent *)> watch;
        bool eventFilter(QObject *object, QEvent *event) override { return watch(object, event); }
    } watcher;
    watcher.watch = watch;
    list->installEventFilter(&watcher);
    QTest::keyClick(list, Qt::Key_Escape);
    // While idle, Escape reaches the list and Stop stays untriggered.
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(escapesSeen, 1);

    // Loading a page that never answers: Escape stops it.
    QSignalSpy complete(browser, &WebBrowser::downloadComplete);
    control<QLineEdit>("txtAddress")->setText(server.url(u"/never"_s).toString());
    m_window->Go();
    QTRY_VERIFY(browser->isLoading());
    // Stop is enabled only once the load has started.
    QTRY_VERIFY(stop->isEnabled());
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // While loading, the Stop shortcut takes Escape before the list sees it, so escapesSeen stays
    // at 1.
    QTest::keyClick(list, Qt::Key_Escape);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(escapesSeen, 1);
    // Stopping ends the load with one downloadComplete and disables Stop again.
    QTRY_VERIFY(!browser->isLoading());
    QTRY_COMPARE(complete.count(), 1);
    QVERIFY(!stop->isEnabled());
    // Removed while the watcher still exists; it is destroyed at the end of the slot.
    list->removeEventFilter(&watcher);
    server.stop();
}

void TestFrmTavrin::browserKeysGoBackForwardAndReload()
{
    showActive();
    auto *browser = control<WebBrowser>("WebBrowser");
    // Two loads build a history of instructions page, then second page.
    QCOMPARE(browser->loadAndWait(m_instructions, 10000), WebBrowser::LoadResult::Loaded);
    QCOMPARE(browser->loadAndWait(m_second, 10000), WebBrowser::LoadResult::Loaded);
    auto *list = control<QListView>("lstURL");
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());

    // Alt+Left goes back to the instructions page.
    QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE(browser->location(), m_instructions);
    // Each navigation must finish before the next key, so Forward sees a settled history.
    QTRY_VERIFY(!browser->isLoading());
    QTest::keyClick(list, Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE(browser->location(), m_second);
    QTRY_VERIFY(!browser->isLoading());

    // Spied only for the reload, so the count covers F5 alone.
    QSignalSpy begin(browser, &WebBrowser::downloadBegin);
    QTest::keyClick(list, Qt::Key_F5);
    QTRY_COMPARE(begin.count(), 1);
    QTRY_VERIFY(!browser->isLoading());
    // A reload begins a load but keeps the same location.
    QCOMPARE(browser->location(), m_second);
}

void TestFrmTavrin::goWithEmptyAddressDoesNothing()
{
    auto *browser = control<WebBrowser>("WebBrowser");
    QSignalSpy begin(browser, &WebBrowser::downloadBegin);
    // Preset so any write to the label during Go would show.
    control<QLabel>("LblStatus2")->setText(u"before"_s);
    control<QAbstractButton>("Go")->click();
    // Gives a load time to start, since loads begin asynchronously.
    QTest::qWait(100);
    QCOMPARE(begin.count(), 0);
    QCOMPARE(control<QLabel>("LblStatus2")->text(), u"before"_s);
    // The status label is never touched, so it stays empty.
    QCOMPARE(control<QLabel>("lblStatus")->text(), QString());
}

void TestFrmTavrin::downloadStatusAndAddressRewriting()
{
    LoopbackServer server;
    server.addPage(u"/page.htm"_s, "<html><body><p>served</p></body></html>");
    QVERIFY(server.start());

    auto *browser = control<WebBrowser>("WebBrowser");
    auto *status = control<QLabel>("lblStatus");
    QStringList seen;
    QList<Qt::CursorShape> cursors;
    // Records the status and cursor at each signal: Loading... with a wait cursor at begin, and
    // Complete plus the address with an arrow at complete.
    connect(browser, &WebBrowser::downloadBegin, this, [&] {
        seen.append(status->text());
        cursors.append(m_window->cursor().shape());
    });
    connect(browser, &WebBrowser::downloadComplete, this, [&] {
        seen.append(status->text() + u" "_s + m_window->addressText());
        cursors.append(m_window->cursor().shape());
    });

    // A host and port without a scheme go to the browser as typed.
    const QString typed = server.url(u"/page.htm"_s).toString().mid(7);
    control<QLineEdit>("txtAddress")->setText(typed);
    control<QAbstractButton>("Go")->click();
    // The label shows the typed address as soon as Go is clicked.
    QCOMPARE(control<QLabel>("LblStatus2")->text(), typed);
    QTRY_COMPARE(seen.size(), 2);
    // Two loads in a row for one page: each shows its status and rewrites the address.
    control<QAbstractButton>("btnRefresh")->click();
    QTRY_COMPARE(seen.size(), 4);
    QCOMPARE(seen,
        QStringList(
            { u"Loading..."_s, u"Complete "_s + typed, u"Loading..."_s, u"Complete "_s + typed }));
    QCOMPARE(cursors,
        QList<Qt::CursorShape>(
            { Qt::WaitCursor, Qt::ArrowCursor, Qt::WaitCursor, Qt::ArrowCursor }));
    // The address label is cleared after the load.
    QCOMPARE(control<QLabel>("LblStatus2")->text(), QString());

    // A local file address stays as it is; so does a failed load's address.
    control<QLineEdit>("txtAddress")->setText(m_second.toLocalFile());
    m_window->Go();
    QTRY_COMPARE(seen.size(), 6);
    QCOMPARE(m_window->addressText(), m_second.toString());
    // The arrow cursor is restored after this load too.
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    server.stop();
}

void TestFrmTavrin::rewrittenAddress_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("shown");

    QTest::newRow("http address") << u"http://www.example.org/a"_s << u"www.example.org/a"_s;
    QTest::newRow("one character after") << u"http://x"_s << u"x"_s;
    QTest::newRow("exactly http://") << u"http://"_s << u"http://"_s;
    QTest::newRow("https with http:// in its query")
        << u"https://a.example/?u=http://b.example/"_s << u"/a.example/?u=http://b.example/"_s;
    QTest::newRow("scheme in capitals")
        << u"HTTP://WWW.EXAMPLE.ORG/"_s << u"HTTP://WWW.EXAMPLE.ORG/"_s;
    QTest::newRow("https") << u"https://a.example/"_s << u"https://a.example/"_s;
    QTest::newRow("file") << u"file:///tmp/http.htm"_s << u"file:///tmp/http.htm"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestFrmTavrin::rewrittenAddress()
{
    QFETCH(QString, location);
    QFETCH(QString, shown);
    QCOMPARE(frmTavrin::rewrittenAddress(location), shown);
}

void TestFrmTavrin::backWithNoEarlierPage()
{
    auto *browser = control<WebBrowser>("WebBrowser");
    QSignalSpy begin(browser, &WebBrowser::downloadBegin);
    // With no history, Back and Forward start no load.
    control<QAbstractButton>("btnBack")->click();
    control<QAbstractButton>("btnForward")->click();
    QTest::qWait(100);
    QCOMPARE(begin.count(), 0);
    // The status stays empty because no load began.
    QCOMPARE(control<QLabel>("lblStatus")->text(), QString());

    // With an earlier page, Back goes there.
    QCOMPARE(browser->loadAndWait(m_instructions, 10000), WebBrowser::LoadResult::Loaded);
    QCOMPARE(browser->loadAndWait(m_second, 10000), WebBrowser::LoadResult::Loaded);
    control<QAbstractButton>("btnBack")->click();
    QTRY_COMPARE(browser->location(), m_instructions);
    QTRY_COMPARE(m_window->addressText(), m_instructions.toString());
}

void TestFrmTavrin::engineOptions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<HarvestOption>("option");
    QTest::addColumn<QString>("host");
    QTest::newRow("Yahoo") << u"optYahoo"_s << HarvestOption::Yahoo << u"www.yahoo.com"_s;
    QTest::newRow("Excite") << u"optExcite"_s << HarvestOption::Excite << u"www.excite.com"_s;
    QTest::newRow("Altavista") << u"optAltavista"_s << HarvestOption::Altavista
                               << u"www.altavista.com"_s;
    QTest::newRow("DMOZ") << u"optDMOZ"_s << HarvestOption::DMOZ << u"www.dmoz.org"_s;
    QTest::newRow("Google") << u"optGoogle"_s << HarvestOption::Google << u"www.google.com"_s;
}

void TestFrmTavrin::engineOptions()
{
    QFETCH(QString, button);
    QFETCH(HarvestOption, option);
    QFETCH(QString, host);

    m_window->show();
    auto *browser = control<WebBrowser>("WebBrowser");
    QSignalSpy begin(browser, &WebBrowser::downloadBegin);
    auto *clicked = m_window->findChild<QRadioButton *>(button);
    // Clicks 5 pixels in, at half height, which lands on the button's left side.
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, clicked->height() / 2));
    QVERIFY(clicked->isChecked());
    QCOMPARE(m_window->selectedOption(), option);
    QVERIFY(!control<QRadioButton>("optNone")->isChecked());
    // Choosing an engine puts its host in the address box.
    QCOMPARE(m_window->addressText(), host);
    // The title gains two trailing spaces.
    QCOMPARE(m_window->windowTitle(), u"Web Tavrin  "_s);
    // Nothing loads until Go.
    QTest::qWait(100);
    QCOMPARE(begin.count(), 0);
    QCOMPARE(control<QLabel>("LblStatus2")->text(), QString());

    // All Links has no handler of its own.
    control<QRadioButton>("optNone")->click();
    QCOMPARE(m_window->addressText(), host);
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);

    // Selecting the option checks its button, and only that one, without the click's handler.
    m_window->setAddressText(u"kept"_s);
    // selectOption checks the button without running the click handler, so the address is not
    // replaced.
    m_window->selectOption(option);
    QVERIFY(clicked->isChecked());
    QVERIFY(!control<QRadioButton>("optNone")->isChecked());
    QCOMPARE(m_window->selectedOption(), option);
    QCOMPARE(m_window->addressText(), u"kept"_s);
}

void TestFrmTavrin::enterSelectsAllLinksAndLoads()
{
    m_window->show();
    control<QRadioButton>("optGoogle")->click();
    auto *address = control<QLineEdit>("txtAddress");
    address->setText(m_second.toLocalFile());
    auto *browser = control<WebBrowser>("WebBrowser");
    QSignalSpy complete(browser, &WebBrowser::downloadComplete);
    // Return selects All Links at once, before the load finishes.
    QTest::keyClick(address, Qt::Key_Return);
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(browser->location(), m_second);
}

void TestFrmTavrin::listClickAndDoubleClick()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The entries are a file URL and a bare host name.
    m_window->appendToMainList({ m_second.toString(), u"www.example.org"_s });
    QCOMPARE(m_window->mainListCount(), 2);
    QCOMPARE(control<QLabel>("lblCount")->text(), u"2"_s);
    // Appending entries shows the Save and Find buttons and their labels, which start hidden.
    for (const char *name : { "btnFind", "btnSave", "lblFind", "lblSave" })
        QVERIFY2(!control<QWidget>(name)->isHidden(), name);
    QCOMPARE(m_window->windowTitle(), u"Web Tavrin"_s);

    auto *list = control<QListView>("lstURL");
    auto *browser = control<WebBrowser>("WebBrowser");
    QSignalSpy begin(browser, &WebBrowser::downloadBegin);
    control<QRadioButton>("optDMOZ")->click();
    // The engine click changed the title, so it is reset here to show whether the list click
    // changes it.
    m_window->setWindowTitle(u"Web Tavrin"_s);

    // A click shows the entry and selects All Links, without loading.
    const QModelIndex second = list->model()->index(1, 0);
    // Clicks the centre of the second row's cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    QCOMPARE(m_window->addressText(), u"www.example.org"_s);
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);
    // A single click leaves the title unchanged.
    QCOMPARE(m_window->windowTitle(), u"Web Tavrin"_s);
    QTest::qWait(100);
    QCOMPARE(begin.count(), 0);

    // A double click loads it too.
    control<QRadioButton>("optYahoo")->click();
    m_window->setWindowTitle(u"Web Tavrin"_s);
    const QModelIndex first = list->model()->index(0, 0);
    // The press that starts a double click comes first, as from a real mouse.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    QCOMPARE(m_window->addressText(), m_second.toString());
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);
    // A double click sets the title with two trailing spaces, as an engine click does.
    QCOMPARE(m_window->windowTitle(), u"Web Tavrin  "_s);
    QTRY_COMPARE(browser->location(), m_second);

    // Making an entry current, as the Find window does, runs the click.
    control<QRadioButton>("optGoogle")->click();
    m_window->setMainListCurrent(1);
    QCOMPARE(m_window->addressText(), u"www.example.org"_s);
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);
    QCOMPARE(list->currentIndex().row(), 1);
}

void TestFrmTavrin::appendToMainListInOneBatch()
{
    m_window->show();
    auto *list = control<QListView>("lstURL");
    // Counts rowsInserted signals to show how many batches reach the model.
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QStringList many;
    many.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        many.append(u"http://example.org/%1"_s.arg(i));
    m_window->appendToMainList(many);
    // An empty append inserts nothing, so the count stays at one.
    m_window->appendToMainList({});
    // All 100000 rows arrive in a single rowsInserted.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_window->mainListCount(), 100000);
    QCOMPARE(control<QLabel>("lblCount")->text(), u"100000"_s);
    // Index 99999 is the last entry.
    QCOMPARE(m_window->mainListEntry(99999), u"http://example.org/99999"_s);
    m_window->setMainListCurrent(99999);
    // Making the last entry current runs the click handler, which shows the entry in the address
    // box.
    QCOMPARE(m_window->addressText(), u"http://example.org/99999"_s);
}

// The moc output included below is required because TestFrmTavrin is declared with Q_OBJECT in
// this .cpp file.
TAVRIN_BROWSER_TEST_MAIN(TestFrmTavrin)
#include "tst_frmtavrin.moc"
