#include "Addresses.h"
#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "HarvestProfiles.h"
#include "MainWindowTestSupport.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmAbout.h"
#include "frmTavrin.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// The About window through the real program: shown from the Help menu, dismissed by its button,
// by Escape and by the maker's address.
class TestFrmAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowAsDesigned();
    void noticeWrittenOnceEachShowing();
    void noticeWrittenWhenShownWithoutActivation();
    void makerAddressGoesToAddressBoxWithoutLoading_data();
    void makerAddressGoesToAddressBoxWithoutLoading();
    void escapeHides();

private:
    frmAbout *showAbout();
    template <typename T> T *child(QWidget *window, const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    std::unique_ptr<StartUp> m_startUp;
};

void TestFrmAbout::initTestCase()
{
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(QUrl(u"about:blank"_s), 30000), WebBrowser::LoadResult::Loaded);
}

void TestFrmAbout::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(startProgram(*m_startUp, 30000));
}

void TestFrmAbout::cleanup()
{
    m_startUp.reset();
    QVERIFY(!Dialogs::hasPendingAnswers());
}

frmAbout *TestFrmAbout::showAbout()
{
    m_startUp->mainWindow()->findChild<QAction *>(u"mnuHelpAbout"_s)->trigger();
    frmAbout *about = m_startUp->aboutWindow();
    // The offscreen platform drops the activation that comes with the first showing of a dialog
    // of another window; a second request goes through, as a window manager's would.
    if (about && !about->isActiveWindow()) {
        about->activateWindow();
        if (!QTest::qWaitFor([about] { return about->isActiveWindow(); }))
            qWarning("the About window did not become active");
    }
    return about;
}

void TestFrmAbout::windowAsDesigned()
{
    frmAbout *about = showAbout();
    QVERIFY(about);
    QVERIFY(!about->isModal());
    // A title and nothing else on the frame: no close box, no minimise or maximise button.
    const Qt::WindowFlags flags = about->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags
        & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowSystemMenuHint)));
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(about->palette().color(QPalette::Window), QColor(Qt::white));

    for (const char *name : { "Label1", "Label2" }) {
        auto *label = child<QLabel>(about, name);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSizeF(), 8.25);
        QCOMPARE(label->font().family(), u"Verdana"_s);
        QCOMPARE(label->font().styleHint(), QFont::SansSerif);
    }
    // The program's picture, drawn large.
    const QPixmap picture = child<QLabel>(about, "Image1")->pixmap();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.deviceIndependentSize().height() >= 140);
    QVERIFY(picture.toImage().pixelColor(picture.width() / 3, picture.height() / 3).alpha() > 0);

    auto *link = child<QLabel>(about, "link");
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(link->focusPolicy() & Qt::TabFocus);

    // Every control has a name a screen reader reads.
    const QList<std::pair<const char *, QString>> names { { "bntClose", u"Close"_s },
        { "Label1", u"Web Tavrin"_s }, { "Label2", u"Version 2.0"_s },
        { "link", Addresses::MakerAboutAddress }, { "Label3", frmAbout::CopyrightNotice },
        { "Image1", u"Web Tavrin"_s } };
    for (const auto &[name, expected] : names) {
        QAccessibleInterface *control
            = QAccessible::queryAccessibleInterface(child<QWidget>(about, name));
        QCOMPARE(control->text(QAccessible::Name).remove(u'&'), expected);
    }
}

void TestFrmAbout::noticeWrittenOnceEachShowing()
{
    frmAbout *about = showAbout();
    auto *notice = child<QLabel>(about, "Label3");
    QTRY_COMPARE(notice->text(), u"Copyright © 2026 Ostrel"_s);
    QVERIFY(notice->geometry().top() > child<QLabel>(about, "Label2")->geometry().bottom());

    for (int showing = 0; showing < 3; ++showing) {
        QTest::mouseClick(child<QPushButton>(about, "bntClose"), Qt::LeftButton);
        QVERIFY(about->isHidden());
        m_startUp->mainWindow()->activateWindow();
        QTRY_VERIFY(m_startUp->mainWindow()->isActiveWindow());
        // The same window again, loaded once.
        QCOMPARE(showAbout(), about);
        QVERIFY(about->isActiveWindow());
        QCOMPARE(notice->text(), u"Copyright © 2026 Ostrel"_s);
        QCOMPARE(notice->text().count(u'©'), 1);
    }
}

void TestFrmAbout::noticeWrittenWhenShownWithoutActivation()
{
    // Shown and not (yet) active, as under a window manager that keeps new windows from taking
    // the focus: the notice is there all the same.
    m_startUp->mainWindow()->findChild<QAction *>(u"mnuHelpAbout"_s)->trigger();
    frmAbout *about = m_startUp->aboutWindow();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QVERIFY(!about->isActiveWindow());
    QCOMPARE(child<QLabel>(about, "Label3")->text(), frmAbout::CopyrightNotice);
}

void TestFrmAbout::makerAddressGoesToAddressBoxWithoutLoading_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("click") << false;
    QTest::newRow("Tab and Enter") << true;
}

void TestFrmAbout::makerAddressGoesToAddressBoxWithoutLoading()
{
    QFETCH(bool, byKeyboard);
    frmTavrin *main = m_startUp->mainWindow();
    main->selectOption(HarvestOption::Google);
    const QUrl shown = main->browser()->location();
    frmAbout *about = showAbout();
    auto *link = child<QLabel>(about, "link");
    if (byKeyboard) {
        child<QPushButton>(about, "bntClose")->setFocus();
        QTest::keyClick(about, Qt::Key_Tab);
        QTRY_VERIFY(link->hasFocus());
        QTest::keyClick(link, Qt::Key_Return);
    } else {
        // On the first letters of the address.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    }

    QTRY_VERIFY(about->isHidden());
    QCOMPARE(child<QLineEdit>(main, "txtAddress")->text(), u"www.ostrel.example"_s);
    QCOMPARE(main->selectedOption(), HarvestOption::Google);
    QTest::qWait(300);
    QVERIFY(!main->browser()->isLoading());
    QCOMPARE(main->browser()->location(), shown);
}

void TestFrmAbout::escapeHides()
{
    frmAbout *about = showAbout();
    QTest::keyClick(about, Qt::Key_Escape);
    QVERIFY(about->isHidden());
    // Hidden, not unloaded.
    QCOMPARE(m_startUp->aboutWindow(), about);
    QVERIFY(m_startUp->mainWindow()->isVisible());
}

TAVRIN_BROWSER_TEST_MAIN(TestFrmAbout)
#include "tst_frmabout.moc"
