// The main window's layout through the real window: it follows the window's size, the splitter
// gives the main list room, and the window opens inside the screen where the user left it. The
// headless screen is 1280 x 1024 pixels here.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "WebBrowser.h"
#include "frmTavrin.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// The controls that lie side by side in the window, each whole: none may cover another.
const QStringList PlacedControls { u"btnBack"_s, u"btnForward"_s, u"btnStop"_s, u"btnRefresh"_s,
    u"btnHome"_s, u"txtAddress"_s, u"Go"_s, u"Frame1"_s, u"lblCount"_s, u"btnStart"_s, u"lblOpen"_s,
    u"btnSave"_s, u"lblSave"_s, u"btnFind"_s, u"lblFind"_s, u"btnLinks"_s, u"frameSearchEngine"_s,
    u"WebBrowser"_s, u"lblStatus"_s, u"LblStatus2"_s };
const QStringList Options { u"optYahoo"_s, u"optGoogle"_s, u"optExcite"_s, u"optDMOZ"_s,
    u"optAltavista"_s, u"optNone"_s, u"optResults"_s };

// The rows of the list that show whole.
int wholeRows(const QListView *list)
{
    int rows = 0;
    const QRect viewport = list->viewport()->rect();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (viewport.contains(list->visualRect(list->model()->index(row, 0))))
            ++rows;
    }
    return rows;
}

QStringList manyAddresses(int count)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses.append(u"http://www.example.org/page/%1"_s.arg(i));
    return addresses;
}

} // namespace

class TestMainWindowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layoutFollowsTheWindow_data();
    void layoutFollowsTheWindow();
    void neverSmallerThanItsMinimum();
    void splitterGivesTheListRoom();
    void optionsFillTheirFrameInTableOrder();

    void opensMaximisedInsideTheScreen();
    void remembersItsPlaceAcrossRestart_data();
    void remembersItsPlaceAcrossRestart();
    void placeOffTheScreenComesBack();

private:
    // The window alone, shown in its normal state.
    frmTavrin *showWindow(QSize size);
    void start();
    void exitAndWait();
    // The control's rectangle in the window's coordinates.
    QRect placeOf(const QString &name) const;
    QWidget *control(const QString &name) const;

    QTemporaryDir m_folder;
    QPointer<frmTavrin> m_window;
    std::unique_ptr<StartUp> m_startUp;
};

void TestMainWindowLayout::initTestCase()
{
    QVERIFY(m_folder.isValid());
    const QUrl instructions = writeInstructionsPage(m_folder.path());
    QVERIFY(!instructions.isEmpty());
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(instructions, 30000), WebBrowser::LoadResult::Loaded);
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 1024));
}

void TestMainWindowLayout::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    // Every test starts as the first run did: no remembered place.
    const std::unique_ptr<QSettings> settings = frmTavrin::programSettings();
    settings->remove(u"Window"_s);
}

void TestMainWindowLayout::cleanup()
{
    delete m_window;
    m_startUp.reset();
    QVERIFY(!Dialogs::hasPendingAnswers());
}

frmTavrin *TestMainWindowLayout::showWindow(QSize size)
{
    m_window = new frmTavrin(m_folder.path());
    // Every control in sight: the list buttons appear with the first entries.
    m_window->appendToMainList(manyAddresses(200));
    m_window->resize(size);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("the main window did not show");
    return m_window;
}

void TestMainWindowLayout::start()
{
    m_startUp = std::make_unique<StartUp>(m_folder.path());
    QVERIFY(m_startUp->Main());
    m_window = m_startUp->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->browser()->isLoading(), 30000);
}

void TestMainWindowLayout::exitAndWait()
{
    QSignalSpy ended(m_startUp.get(), &StartUp::ended);
    m_window->findChild<QAction *>(u"mnuFileExit"_s)->trigger();
    QCOMPARE(ended.count(), 1);
    QTRY_VERIFY(!m_startUp->mainWindow());
    m_startUp.reset();
}

QWidget *TestMainWindowLayout::control(const QString &name) const
{
    auto *found = m_window->findChild<QWidget *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

QRect TestMainWindowLayout::placeOf(const QString &name) const
{
    const QWidget *widget = control(name);
    return QRect(widget->mapTo(m_window, QPoint(0, 0)), widget->size());
}

void TestMainWindowLayout::layoutFollowsTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows"); // at least this many rows of the main list show whole

    QTest::newRow("800 x 600, the smallest") << QSize(800, 600) << 6;
    QTest::newRow("1280 x 960") << QSize(1280, 960) << 12;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << 12;
}

void TestMainWindowLayout::layoutFollowsTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(int, rows);
    showWindow(size);
    QTRY_COMPARE(m_window->size(), size);
    const QRect client(m_window->centralWidget()->mapTo(m_window, QPoint(0, 0)),
        m_window->centralWidget()->size());

    // Every control whole inside the window, and none over another.
    for (const QString &name : PlacedControls) {
        QVERIFY2(control(name)->isVisible(), qPrintable(name));
        QVERIFY2(client.contains(placeOf(name)), qPrintable(name));
    }
    for (qsizetype i = 0; i < PlacedControls.size(); ++i) {
        for (qsizetype j = i + 1; j < PlacedControls.size(); ++j) {
            QVERIFY2(!placeOf(PlacedControls[i]).intersects(placeOf(PlacedControls[j])),
                qPrintable(PlacedControls[i] + u" covers "_s + PlacedControls[j]));
        }
    }
    // The frames hold theirs, each whole and apart.
    const QList<std::pair<QString, QStringList>> frames {
        { u"Frame1"_s, { u"txtLinkFile"_s, u"lstURL"_s } }, { u"frameSearchEngine"_s, Options }
    };
    for (const auto &[frame, inside] : frames) {
        for (const QString &name : inside) {
            QVERIFY2(placeOf(frame).contains(placeOf(name)), qPrintable(name));
            for (const QString &other : inside) {
                QVERIFY2(name == other || !placeOf(name).intersects(placeOf(other)),
                    qPrintable(name + u" covers "_s + other));
            }
        }
    }
    // No caption is cut off.
    for (const QString &name : Options
            + QStringList { u"lblOpen"_s, u"lblSave"_s, u"lblFind"_s, u"btnLinks"_s, u"Go"_s }) {
        QVERIFY2(control(name)->width() >= control(name)->sizeHint().width(), qPrintable(name));
        QVERIFY2(
            control(name)->height() >= control(name)->minimumSizeHint().height(), qPrintable(name));
    }

    // As drawn: the toolbar and the address row at the top; the list area at the left of the
    // band below, then its buttons, View Links and the engine frame; the browser below the band;
    // the status boxes at the bottom, side by side.
    const QStringList toolbar { u"btnBack"_s, u"btnForward"_s, u"btnStop"_s, u"btnRefresh"_s,
        u"btnHome"_s, u"txtAddress"_s, u"Go"_s };
    for (qsizetype i = 1; i < toolbar.size(); ++i)
        QVERIFY2(
            placeOf(toolbar[i - 1]).right() < placeOf(toolbar[i]).left(), qPrintable(toolbar[i]));
    const QStringList band { u"Frame1"_s, u"lblCount"_s, u"btnLinks"_s, u"frameSearchEngine"_s };
    for (const QString &name : band)
        QVERIFY2(placeOf(u"btnHome"_s).bottom() < placeOf(name).top(), qPrintable(name));
    for (qsizetype i = 1; i < band.size(); ++i)
        QVERIFY2(placeOf(band[i - 1]).right() < placeOf(band[i]).left(), qPrintable(band[i]));
    QVERIFY(placeOf(u"btnStart"_s).right() < placeOf(u"lblOpen"_s).left());
    QVERIFY(placeOf(u"btnStart"_s).bottom() < placeOf(u"btnSave"_s).top());
    QVERIFY(placeOf(u"btnSave"_s).bottom() < placeOf(u"btnFind"_s).top());
    const QRect browser = placeOf(u"WebBrowser"_s);
    int bandBottom = 0;
    for (const QString &name : band)
        bandBottom = qMax(bandBottom, placeOf(name).bottom());
    QVERIFY(bandBottom < browser.top());
    QVERIFY(browser.bottom() < placeOf(u"lblStatus"_s).top());
    QCOMPARE(placeOf(u"lblStatus"_s).top(), placeOf(u"LblStatus2"_s).top());
    QVERIFY(placeOf(u"lblStatus"_s).right() < placeOf(u"LblStatus2"_s).left());

    // No empty band: the list reaches down to the splitter, the browser starts right under it.
    QVERIFY2(browser.top() - placeOf(u"Frame1"_s).bottom() <= 16,
        qPrintable(u"%1 pixels between the list and the browser"_s.arg(
            browser.top() - placeOf(u"Frame1"_s).bottom())));
    // The band and the browser take the whole width, and the list takes what the band spares.
    QVERIFY(client.right() - placeOf(u"frameSearchEngine"_s).right() <= 8);
    QVERIFY(client.right() - browser.right() <= 8);
    QVERIFY(placeOf(u"Frame1"_s).width() >= size.width() - 560);

    QVERIFY2(wholeRows(m_window->findChild<QListView *>(u"lstURL"_s)) >= rows,
        qPrintable(u"%1 rows"_s.arg(wholeRows(m_window->findChild<QListView *>(u"lstURL"_s)))));
}

void TestMainWindowLayout::neverSmallerThanItsMinimum()
{
    showWindow(QSize(1000, 800));
    m_window->resize(640, 480);
    QTest::qWait(50);
    QCOMPARE(m_window->minimumSize(), QSize(800, 600));
    QVERIFY(m_window->width() >= 800);
    QVERIFY(m_window->height() >= 600);
}

void TestMainWindowLayout::splitterGivesTheListRoom()
{
    showWindow(QSize(1280, 900));
    auto *list = m_window->findChild<QListView *>(u"lstURL"_s);
    auto *browser = m_window->browser();
    auto *splitter = m_window->findChild<QSplitter *>(u"splitter"_s);
    QVERIFY(splitter);
    QCOMPARE(splitter->orientation(), Qt::Vertical);
    QCOMPARE(splitter->widget(1), browser);
    QTRY_VERIFY(list->height() > 0);
    const int listHeight = list->height();
    const int browserHeight = browser->height();
    const int rowsBefore = wholeRows(list);

    // The handle dragged 150 pixels down, as with the mouse.
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(0, 150));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());

    QTRY_COMPARE(list->height(), listHeight + 150);
    QCOMPARE(browser->height(), browserHeight - 150);
    QVERIFY(wholeRows(list) >= rowsBefore + 6);

    // The band keeps its share when the window grows.
    const int bandShare = 1000 * splitter->sizes().at(0) / (splitter->height());
    m_window->resize(1280, 1000);
    QTRY_COMPARE(m_window->height(), 1000);
    QTRY_VERIFY(qAbs(1000 * splitter->sizes().at(0) / splitter->height() - bandShare) <= 20);
}

void TestMainWindowLayout::optionsFillTheirFrameInTableOrder()
{
    showWindow(QSize(1280, 900));
    // Two a row, in the order of the options' table; the seventh alone at the left of its row.
    for (int i = 0; i < Options.size(); i += 2) {
        const QRect left = placeOf(Options[i]);
        if (i + 1 < Options.size()) {
            const QRect right = placeOf(Options[i + 1]);
            QCOMPARE(left.top(), right.top());
            QVERIFY(left.right() < right.left());
        }
        if (i > 0)
            QVERIFY(placeOf(Options[i - 2]).bottom() < left.top());
        QCOMPARE(left.left(), placeOf(Options[0]).left());
    }
}

void TestMainWindowLayout::opensMaximisedInsideTheScreen()
{
    start();
    const QRect available = m_window->screen()->availableGeometry();
    QVERIFY(m_window->isMaximized());
    QVERIFY(available.contains(m_window->frameGeometry()));
    // The start size on this screen shows at least a dozen rows of the list.
    m_window->appendToMainList(manyAddresses(100));
    auto *list = m_window->findChild<QListView *>(u"lstURL"_s);
    QTRY_VERIFY2(wholeRows(list) >= 12, qPrintable(u"%1 rows"_s.arg(wholeRows(list))));

    // Restored, the window keeps its frame on the screen too.
    m_window->showNormal();
    QTRY_VERIFY(!m_window->isMaximized());
    QTRY_VERIFY(m_window->frameGeometry().size().width() < available.width());
    QVERIFY2(available.contains(m_window->frameGeometry()),
        qPrintable(u"%1,%2 %3x%4"_s.arg(m_window->frameGeometry().x())
                       .arg(m_window->frameGeometry().y())
                       .arg(m_window->frameGeometry().width())
                       .arg(m_window->frameGeometry().height())));
    QVERIFY(m_window->width() >= 800 && m_window->height() >= 600);
    // The list was taken for saved (nothing to ask at the end).
    m_startUp->mainWindow()->listFileStatus().ListSaved = true;
}

void TestMainWindowLayout::remembersItsPlaceAcrossRestart_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("maximised") << true;
    QTest::newRow("restored, moved and resized") << false;
}

void TestMainWindowLayout::remembersItsPlaceAcrossRestart()
{
    QFETCH(bool, maximised);
    start();
    if (!maximised) {
        m_window->showNormal();
        QTRY_VERIFY(!m_window->isMaximized());
        m_window->setGeometry(120, 90, 900, 700);
        QTRY_COMPARE(m_window->geometry(), QRect(120, 90, 900, 700));
    }
    auto *splitter = m_window->findChild<QSplitter *>(u"splitter"_s);
    QList<int> sizes = splitter->sizes();
    sizes = { sizes[0] + 100, sizes[1] - 100 };
    splitter->setSizes(sizes);
    QCOMPARE(splitter->sizes(), sizes);
    const QRect geometry = m_window->geometry();
    exitAndWait();

    // The next run.
    start();
    QCOMPARE(m_window->isMaximized(), maximised);
    QTRY_COMPARE(m_window->geometry(), geometry);
    QCOMPARE(m_window->findChild<QSplitter *>(u"splitter"_s)->sizes(), sizes);
}

void TestMainWindowLayout::placeOffTheScreenComesBack()
{
    // A place on a screen that is gone (a second monitor unplugged since).
    start();
    m_window->showNormal();
    QTRY_VERIFY(!m_window->isMaximized());
    m_window->setGeometry(3000, 2500, 900, 700);
    QTRY_COMPARE(m_window->geometry().topLeft(), QPoint(3000, 2500));
    exitAndWait();

    start();
    QVERIFY(!m_window->isMaximized());
    QTRY_VERIFY(m_window->screen()->availableGeometry().contains(m_window->frameGeometry()));
    QCOMPARE(m_window->size(), QSize(900, 700));
}

TAVRIN_BROWSER_TEST_MAIN_WITH(TestMainWindowLayout, useOffscreenScreen(1280, 1024), )
#include "tst_mainwindowlayout.moc"
