#include "Addresses.h"
#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "SharedState.h"
#include "WebBrowser.h"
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
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text) : u"(no accessible interface)"_s;
}

} // namespace

class TestFrmTavrin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void shouldHaveDefaultValues_data();
    void shouldHaveDefaultValues();
    void menus_data();
    void menus();
    void everyControlHasAnAccessibleName();
    void valueLabelsReadAsTheirValue_data();
    void valueLabelsReadAsTheirValue();
    void tabOrderRunsTopLeftToBottomRight();

    void initializeLaysOutByScreen_data();
    void initializeLaysOutByScreen();
    void homeLaysOutAgainAfterResize();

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
    frmTavrin *makeWindow();
    template <typename T> T *control(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }

    QTemporaryDir m_folder;
    SharedState m_state;
    QPointer<frmTavrin> m_window;
    QUrl m_instructions;
    QUrl m_second;
};

void TestFrmTavrin::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkpath(u"tavrinhelp"_s));
    QFile page(m_folder.filePath(u"tavrinhelp/index.htm"_s));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Instructions</h1></body></html>");
    page.close();
    m_instructions = QUrl::fromLocalFile(page.fileName());
    QFile second(m_folder.filePath(u"second.htm"_s));
    QVERIFY(second.open(QIODevice::WriteOnly));
    second.write("<html><body><p>second</p></body></html>");
    second.close();
    m_second = QUrl::fromLocalFile(second.fileName());

    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(m_instructions, 20000), WebBrowser::LoadResult::Loaded);
}

void TestFrmTavrin::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    m_state = SharedState();
    m_state.applyStartValues();
    m_window = makeWindow();
}

void TestFrmTavrin::cleanup()
{
    delete m_window;
    QVERIFY(!Dialogs::hasPendingAnswers());
    QCOMPARE(Dialogs::takeShownMessages().size(), 0);
}

frmTavrin *TestFrmTavrin::makeWindow()
{
    return new frmTavrin(m_state, m_folder.path());
}

void TestFrmTavrin::shouldHaveDefaultValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("lightBlue");

    const auto row = [](const char *name, const QString &caption, const QString &toolTip,
                         QRect twips, bool hidden = false, bool lightBlue = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << caption << toolTip << twips << hidden
                            << lightBlue;
    };
    row("btnBack", {}, u"Back"_s, { 0, 0, 800, 600 }, false, true);
    row("btnForward", {}, u"Forward"_s, { 780, 0, 800, 600 }, false, true);
    row("btnStop", {}, u"Whoa!"_s, { 1575, 0, 800, 600 }, false, true);
    row("btnRefresh", {}, u"Give it to me again"_s, { 2340, 0, 800, 600 }, false, true);
    row("btnHome", {}, u"If All Else Fails, View the Instructions"_s, { 3120, 0, 800, 600 }, false,
        true);
    row("txtAddress", {}, u"Enter a Web Page Address"_s, { 6000, 0, 4935, 300 });
    row("Go", u"G&o"_s, u"Open Web Page"_s, { 11055, 15, 615, 300 });
    row("frameSearchEngine", u"Browse Search Engine"_s,
        u"Please select a Search Engine, then press Go"_s, { 8460, 585, 2580, 1530 });
    row("optYahoo", u"Yahoo!"_s, {}, { 270, 300, 870, 255 });
    row("optGoogle", u"Google"_s, {}, { 1500, 300, 825, 285 });
    row("optExcite", u"Excite"_s, {}, { 270, 700, 855, 315 });
    row("optDMOZ", u"DMOZ"_s, {}, { 1500, 700, 900, 285 });
    row("optAltavista", u"Altavista"_s, {}, { 270, 1100, 975, 300 });
    row("optNone", u"All Links"_s, {}, { 1515, 1185, 975, 195 });
    row("Frame1", u"Main List Of URLs"_s, {}, { 75, 795, 4155, 1935 });
    row("txtLinkFile", {}, {}, { 165, 1005, 3975, 285 });
    row("lstURL", {}, {}, { 210, 1365, 3975, 1230 });
    row("lblCount", {}, {}, { 4335, 810, 1425, 240 });
    row("btnStart", {}, u"Open List of URL's You're Collecting"_s, { 4335, 1140, 405, 375 }, false,
        true);
    row("lblOpen", u"Open List"_s, {}, { 4785, 1200, 810, 240 });
    row("btnSave", {}, u"Save the List of URL's you're collecting"_s, { 4380, 1725, 405, 375 },
        true, true);
    row("lblSave", u"Save List"_s, {}, { 4785, 1785, 705, 255 }, true);
    row("btnFind", {}, u"Search through the list of URL's"_s, { 4350, 2295, 405, 375 }, true, true);
    row("lblFind", u"Search List"_s, {}, { 4785, 2370, 915, 285 }, true);
    row("btnLinks", {}, u"Click to View Links on the browser page"_s, { 6600, 2145, 1470, 525 });
    row("WebBrowser", {}, {}, { 45, 2790, 11805, 4575 });
    row("lblStatus", {}, {}, { 90, 7410, 1575, 255 });
    row("LblStatus2", {}, {}, { 1740, 7410, 3015, 255 });
}

void TestFrmTavrin::shouldHaveDefaultValues()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(QRect, twips);
    QFETCH(bool, hidden);
    QFETCH(bool, lightBlue);

    QCOMPARE(m_window->windowTitle(), u"Web Tavrin"_s);
    QVERIFY(!m_window->windowIcon().isNull());
    auto *widget = m_window->findChild<QWidget *>(name);
    QVERIFY(widget);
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
    QCOMPARE(widget->geometry(),
        QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    QCOMPARE(widget->isHidden(), hidden);
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && text.isEmpty())
        QVERIFY2(!button->icon().isNull(), "a graphical button shows a picture");
    QCOMPARE(widget->palette().color(QPalette::Button) == QColor(192, 192, 255), lightBlue);
    if (auto *option = qobject_cast<QRadioButton *>(widget)) {
        QCOMPARE(option->parentWidget()->objectName(), u"frameSearchEngine"_s);
        QCOMPARE(option->isChecked(), name == u"optNone"_s);
    }
    if (name == u"txtLinkFile"_s || name == u"lstURL"_s)
        QVERIFY(widget->parentWidget() != control<QWidget>("Frame1"));
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);
}

void TestFrmTavrin::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("File") << u"mnuFile"_s
                          << QStringList { u"mnuFileOpenList"_s, u"mnuFileSaveList"_s,
                                 u"mnuFileSaveListAs"_s, u"mnuFileExit"_s }
                          << QStringList { u"&Open List"_s, u"&Save List"_s, u"Save List &As..."_s,
                                 u"&Exit"_s };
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
    QCOMPARE(m_window->findChild<QMenu *>(u"mnuFile"_s)->title(), u"&File"_s);
    QCOMPARE(m_window->findChild<QMenu *>(u"mnuHelp"_s)->title(), u"&Help"_s);
}

void TestFrmTavrin::everyControlHasAnAccessibleName()
{
    m_window->show();
    const QList<QWidget *> widgets = m_window->centralWidget()->findChildren<QWidget *>();
    int checked = 0;
    for (QWidget *widget : widgets) {
        if (widget->objectName().isEmpty() || widget->objectName() == u"webEngineView"_s
            || widget->objectName().startsWith(u"qt_"_s))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        // A label that shows a value reads as its value; before the first one it still says
        // what it is for.
        const auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty()
                || (label && label->text().isEmpty()
                    && !accessible->text(QAccessible::Description).isEmpty()),
            qPrintable(widget->objectName()));
        ++checked;
    }
    QVERIFY(checked >= 25);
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

    QTest::newRow("lblStatus") << u"lblStatus"_s << u"Load status"_s
                               << QStringList { u"Loading..."_s, u"Complete"_s, u"Complete"_s };
    QTest::newRow("LblStatus2") << u"LblStatus2"_s << u"Address being loaded"_s
                                << QStringList { m_second.toLocalFile(), QString(), QString() };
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
    const auto readLabel = [&] {
        names.append(accessibleText(label, QAccessible::Name));
        texts.append(label->text());
        descriptions.append(accessibleText(label, QAccessible::Description));
    };
    // Connected after the window's own handlers: these run once the labels have changed.
    auto *browser = control<WebBrowser>("WebBrowser");
    const QObject reading;
    connect(browser, &WebBrowser::downloadBegin, &reading, readLabel);
    connect(browser, &WebBrowser::downloadComplete, &reading, readLabel);
    control<QLineEdit>("txtAddress")->setText(m_second.toLocalFile());
    m_window->Go();
    QTRY_COMPARE(names.size(), 2);
    m_window->appendToMainList({ u"www.example.org/1"_s, u"www.example.org/2"_s });
    readLabel();
    QCOMPARE(names, read);
    QCOMPARE(names, texts);
    QCOMPARE(descriptions, QStringList(read.size(), description));
}

void TestFrmTavrin::tabOrderRunsTopLeftToBottomRight()
{
    const QStringList expected = { u"btnBack"_s, u"btnForward"_s, u"btnStop"_s, u"btnRefresh"_s,
        u"btnHome"_s, u"txtAddress"_s, u"Go"_s, u"txtLinkFile"_s, u"lstURL"_s, u"btnStart"_s,
        u"btnSave"_s, u"btnFind"_s, u"btnLinks"_s, u"optYahoo"_s, u"optGoogle"_s, u"optExcite"_s,
        u"optDMOZ"_s, u"optAltavista"_s, u"optNone"_s, u"WebBrowser"_s };
    QStringList order;
    QWidget *widget = control<QWidget>("btnBack");
    for (int i = 0; i < expected.size() && widget; ++i) {
        order.append(widget->objectName());
        widget = widget->nextInFocusChain();
        while (widget && !expected.contains(widget->objectName()))
            widget = widget->nextInFocusChain();
    }
    QCOMPARE(order, expected);
}

void TestFrmTavrin::initializeLaysOutByScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1024 x 768") << QSize(1024, 768);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
}

void TestFrmTavrin::initializeLaysOutByScreen()
{
    QFETCH(QSize, screen);
    m_window->setScreenSizeProvider([screen] { return screen; });
    auto *browser = control<WebBrowser>("WebBrowser");
    QSignalSpy complete(browser, &WebBrowser::downloadComplete);
    m_window->Initialize();

    const double H = screen.height() * 15.0;
    const double W = screen.width() * 15.0;
    QCOMPARE(m_window->size(), screen);
    QCOMPARE(browser->geometry(),
        QRect(3, int(float(2790.0 / 9000.0 * H) / 15), int(float(W - 90) / 15),
            int(float(4575.0 / 9000.0 * H) / 15)));
    const int statusTop = int(float(7410.0 / 9000.0 * H) / 15);
    QCOMPARE(control<QLabel>("lblStatus")->geometry(), QRect(6, statusTop, 105, 17));
    QCOMPARE(control<QLabel>("LblStatus2")->geometry(), QRect(116, statusTop, 201, 17));
    // Nothing else moves.
    QCOMPARE(control<QWidget>("btnLinks")->geometry(), QRect(440, 143, 98, 35));
    // The status labels stay below the browser.
    QVERIFY(statusTop >= browser->geometry().bottom());

    QCOMPARE(m_window->helpFilePath(), QDir(m_folder.path()).filePath(u"tavrin.qch"_s));
    QCOMPARE(control<QLabel>("LblStatus2")->text(), m_window->instructionsPagePath());
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(browser->location(), m_instructions);
    QCOMPARE(m_window->addressText(), m_instructions.toDisplayString());
    QCOMPARE(control<QLabel>("lblStatus")->text(), u"Complete"_s);
    QCOMPARE(control<QLabel>("LblStatus2")->text(), QString());
}

void TestFrmTavrin::homeLaysOutAgainAfterResize()
{
    const QSize screen(1280, 800);
    m_window->setScreenSizeProvider([screen] { return screen; });
    m_window->show();
    m_window->resize(400, 300);
    control<QLineEdit>("txtAddress")->setText(m_second.toString());
    m_window->Go();
    auto *browser = control<WebBrowser>("WebBrowser");
    QTRY_COMPARE(browser->location(), m_second);

    QSignalSpy complete(browser, &WebBrowser::downloadComplete);
    control<QAbstractButton>("btnHome")->click();
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(browser->location(), m_instructions);
    QCOMPARE(m_window->frameGeometry().size(), screen);
    QCOMPARE(browser->height(), int(float(4575.0 / 9000.0 * 800 * 15) / 15));
}

void TestFrmTavrin::goWithEmptyAddressDoesNothing()
{
    auto *browser = control<WebBrowser>("WebBrowser");
    QSignalSpy begin(browser, &WebBrowser::downloadBegin);
    control<QLabel>("LblStatus2")->setText(u"before"_s);
    control<QAbstractButton>("Go")->click();
    QTest::qWait(100);
    QCOMPARE(begin.count(), 0);
    QCOMPARE(control<QLabel>("LblStatus2")->text(), u"before"_s);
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
    QCOMPARE(control<QLabel>("LblStatus2")->text(), QString());

    // A local file address stays as it is; so does a failed load's address.
    control<QLineEdit>("txtAddress")->setText(m_second.toLocalFile());
    m_window->Go();
    QTRY_COMPARE(seen.size(), 6);
    QCOMPARE(m_window->addressText(), m_second.toString());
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
    control<QAbstractButton>("btnBack")->click();
    control<QAbstractButton>("btnForward")->click();
    QTest::qWait(100);
    QCOMPARE(begin.count(), 0);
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
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, clicked->height() / 2));
    QVERIFY(clicked->isChecked());
    QCOMPARE(m_window->selectedOption(), option);
    QVERIFY(!control<QRadioButton>("optNone")->isChecked());
    QCOMPARE(m_window->addressText(), host);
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
    QTest::keyClick(address, Qt::Key_Return);
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(browser->location(), m_second);
}

void TestFrmTavrin::listClickAndDoubleClick()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->appendToMainList({ m_second.toString(), u"www.example.org"_s });
    QCOMPARE(m_window->mainListCount(), 2);
    QCOMPARE(control<QLabel>("lblCount")->text(), u"2"_s);
    for (const char *name : { "btnFind", "btnSave", "lblFind", "lblSave" })
        QVERIFY2(!control<QWidget>(name)->isHidden(), name);
    QCOMPARE(m_window->windowTitle(), u"Web Tavrin"_s);

    auto *list = control<QListView>("lstURL");
    auto *browser = control<WebBrowser>("WebBrowser");
    QSignalSpy begin(browser, &WebBrowser::downloadBegin);
    control<QRadioButton>("optDMOZ")->click();
    m_window->setWindowTitle(u"Web Tavrin"_s);

    // A click shows the entry and selects All Links, without loading.
    const QModelIndex second = list->model()->index(1, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    QCOMPARE(m_window->addressText(), u"www.example.org"_s);
    QCOMPARE(m_window->selectedOption(), HarvestOption::AllLinks);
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
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QStringList many;
    many.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        many.append(u"http://example.org/%1"_s.arg(i));
    m_window->appendToMainList(many);
    m_window->appendToMainList({});
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_window->mainListCount(), 100000);
    QCOMPARE(control<QLabel>("lblCount")->text(), u"100000"_s);
    QCOMPARE(m_window->mainListEntry(99999), u"http://example.org/99999"_s);
    m_window->setMainListCurrent(99999);
    QCOMPARE(m_window->addressText(), u"http://example.org/99999"_s);
}

TAVRIN_BROWSER_TEST_MAIN(TestFrmTavrin)
#include "tst_frmtavrin.moc"
