/*
 * Drives the program's start-up object through Main and through the ways the program can end, with
 * the Dialogs seam answering each question it asks. init gives each test function a fresh StartUp,
 * and cleanup destroys it and then checks that no queued answer was left unused. Tests that need
 * the main window call startAndWait first, which waits for the status label to read "Complete".
 * The first test runs before anything has started the browser, so a missing browser helper shows
 * up in start-up itself. The checks cover the order in which windows load, the unsaved-list
 * question on Exit and on the close box, and windows shown on demand.
 */
#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmAbout.h"
#include "frmFind.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

class TestStartUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Declared first so that it runs first: QtTest runs test functions in declaration order, and
    // init leaves out the warm-up only for this one.
    void missingBrowserComponentEndsStartUp();
    void init();
    void cleanup();

    void mainLoadsInOrderAndShowsInstructions();
    void exitRightAfterStartUpAsksNothing();
    void exitWithUnsavedList();
    void closeWithUnsavedList_data();
    void closeWithUnsavedList();
    void realQuestionBoxEnterAnswersNo();
    void windowsShownOnDemand();

private:
    void startAndWait();
    void triggerExit();

    // Made anew in init and reset in cleanup, so each test starts from a StartUp of its own.
    std::unique_ptr<StartUp> m_startUp;
};

void TestStartUp::missingBrowserComponentEndsStartUp()
{
    // Runs first, before anything has started the browser.
    qputenv("QTWEBENGINE_PROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    // With the helper path pointing at nothing, the browser cannot start; the one queued Ok
    // answers the critical box that reports this.
    Dialogs::reset();
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    StartUp startUp(QStringLiteral(TAVRIN_BIN_DIR));
    // Main returns false when start-up ends early.
    QVERIFY(!startUp.Main());
    // Unset before the next init starts a browser, which would otherwise look for its helper at
    // the same missing path.
    qunsetenv("QTWEBENGINE_PROCESS_PATH");
    const auto shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().prompt.contains(u"web browser component could not be started"_s));
    QCOMPARE(shown.first().icon, Dialogs::Icon::Critical);
    // Start-up that fails leaves no main window and no loaded window behind.
    QVERIFY(!startUp.mainWindow());
    QVERIFY(startUp.forms().windows().isEmpty());
}

void TestStartUp::init()
{
    // Chromium's first start prints its own notes; later warnings are faults. The first test
    // runs before anything has started the browser.
    static bool warm = false;
    // warm is static, so the blank page loads only once in the whole run, at the first init that
    // is not the missing-component test's; the warm-up browser is destroyed at the end of this
    // block.
    if (!warm && qstrcmp(QTest::currentTestFunction(), "missingBrowserComponentEndsStartUp") != 0) {
        WebBrowser warmUp;
        QCOMPARE(warmUp.loadAndWait(QUrl(u"about:blank"_s), 20000), WebBrowser::LoadResult::Loaded);
        warm = true;
    }
    // Set after the warm-up, so only warnings raised from here on count.
    failOnUnexpectedWarnings();
    Dialogs::reset();
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
}

void TestStartUp::cleanup()
{
    m_startUp.reset();
    // A leftover queued answer means the program asked fewer questions than the test expected.
    QVERIFY(!Dialogs::hasPendingAnswers());
}

void TestStartUp::startAndWait()
{
    QVERIFY(m_startUp->Main());
    frmTavrin *main = m_startUp->mainWindow();
    QVERIFY(main);
    // Polls for up to 20 s until the status label reads "Complete", the state that the later
    // checks rely on.
    QTRY_COMPARE_WITH_TIMEOUT(
        main->findChild<QLabel *>(u"lblStatus"_s)->text(), u"Complete"_s, 20000);
}

void TestStartUp::triggerExit()
{
    // Goes through the same menu action the user would.
    m_startUp->mainWindow()->findChild<QAction *>(u"mnuFileExit"_s)->trigger();
}

void TestStartUp::mainLoadsInOrderAndShowsInstructions()
{
    startAndWait();
    frmTavrin *main = m_startUp->mainWindow();
    // A fresh start has found nothing, knows no list file, counts its empty list as saved and has
    // harvested no links.
    QCOMPARE(m_startUp->findState().UrlFoundIndex, -1);
    QCOMPARE(m_startUp->findState().LinkFoundIndex, -1);
    QCOMPARE(main->listFileStatus().ListFileKnown, false);
    QCOMPARE(main->listFileStatus().ListSaved, true);
    QCOMPARE(m_startUp->linksWindow()->LinksHarvested(), false);

    // The Find window first, hidden; then the main window, shown maximised; then View Links,
    // hidden.
    const QList<QWidget *> loaded = m_startUp->forms().windows();
    // forms() lists the loaded windows in load order: three after start-up.
    QCOMPARE(loaded.size(), 3);
    QCOMPARE(loaded.at(0), m_startUp->findUrlWindow());
    QCOMPARE(loaded.at(1), main);
    QCOMPARE(loaded.at(2), m_startUp->linksWindow());
    QVERIFY(m_startUp->findUrlWindow()->isHidden());
    QVERIFY(m_startUp->linksWindow()->isHidden());
    QVERIFY(main->isVisible());
    QVERIFY(main->windowState() & Qt::WindowMaximized);
    // The About window is loaded only on demand.
    QVERIFY(!m_startUp->aboutWindow());

    // The instructions page that the build puts beside the program.
    const QUrl instructions
        = QUrl::fromLocalFile(QStringLiteral(TAVRIN_BIN_DIR) + u"/tavrinhelp/index.htm"_s);
    QCOMPARE(main->browser()->location(), instructions);
    // The address box shows the same page in its display form.
    QCOMPARE(main->addressText(), instructions.toDisplayString());
    QVERIFY(main->browser()->pageHtml().contains(u"View Links"_s));
    QCOMPARE(QCoreApplication::applicationName(), u"Web Tavrin"_s);
}

void TestStartUp::exitRightAfterStartUpAsksNothing()
{
    startAndWait();
    QSignalSpy ended(m_startUp.get(), &StartUp::ended);
    QSignalSpy requested(m_startUp->mainWindow(), &frmTavrin::endRequested);
    triggerExit();
    // With a saved list, Exit ends start-up once, and the main window reports the request once.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(Dialogs::takeShownMessages().size(), 0);
    // The windows are gone only some time after Exit returns, so these checks poll.
    QTRY_VERIFY(!m_startUp->mainWindow());
    QTRY_VERIFY(!m_startUp->findUrlWindow());
    QVERIFY(m_startUp->forms().windows().isEmpty());
}

void TestStartUp::exitWithUnsavedList()
{
    startAndWait();
    frmTavrin *main = m_startUp->mainWindow();
    main->appendToMainList({ u"http://a.example/"_s });
    // The flag is set directly, so the test does not rest on the append alone marking the list
    // unsaved.
    m_startUp->mainWindow()->listFileStatus().ListSaved = false;
    QSignalSpy ended(m_startUp.get(), &StartUp::ended);

    // No: everything stays as it was.
    Dialogs::setNextAnswer(Dialogs::AnswerNo);
    triggerExit();
    auto shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().prompt, u"List not saved. Exit anyways?"_s);
    QCOMPARE(shown.first().title, u"Unsaved Data"_s);
    QCOMPARE(shown.first().buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(shown.first().icon, Dialogs::Icon::None);
    // No is the default button, so a hasty answer keeps the list.
    QCOMPARE(shown.first().defaultButton, Dialogs::DefaultButton::No);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListSaved, false);
    QVERIFY(main->isVisible());
    QCOMPARE(main->mainListCount(), 1);
    // All three loaded windows are still there.
    QCOMPARE(m_startUp->forms().windows().size(), 3);

    // The next Exit asks again; Yes asks once only, although the main window closes too.
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    triggerExit();
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);
    QCOMPARE(ended.count(), 1);
    // Yes marks the list saved before the windows close.
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListSaved, true);
    QTRY_VERIFY(!m_startUp->mainWindow());
    QTRY_VERIFY(!m_startUp->findUrlWindow());
    QCOMPARE(Dialogs::takeShownMessages().size(), 0);
}

void TestStartUp::closeWithUnsavedList_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("questions");

    // An answer of 0 queues nothing; questions is how many boxes the close may show.
    QTest::newRow("saved") << true << 0 << true << 0;
    QTest::newRow("unsaved, No") << false << Dialogs::AnswerNo << false << 1;
    QTest::newRow("unsaved, Yes") << false << Dialogs::AnswerYes << true << 1;
}

void TestStartUp::closeWithUnsavedList()
{
    QFETCH(bool, saved);
    QFETCH(int, answer);
    QFETCH(bool, ends);
    QFETCH(int, questions);

    startAndWait();
    frmTavrin *main = m_startUp->mainWindow();
    // The Find window is shown, so the No row can check that it stays visible.
    m_startUp->showFindUrl();
    m_startUp->mainWindow()->listFileStatus().ListSaved = saved;
    QSignalSpy ended(m_startUp.get(), &StartUp::ended);
    // The saved row queues nothing, since no question should come.
    if (answer)
        Dialogs::setNextAnswer(answer);

    // QWidget::close returns whether the window accepted the close, which must match whether
    // start-up ends.
    QCOMPARE(main->close(), ends);
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), questions);
    // The close box asks the same question as Exit, No its default.
    for (const Dialogs::ShownMessage &question : shown) {
        QCOMPARE(question.prompt, u"List not saved. Exit anyways?"_s);
        QCOMPARE(question.defaultButton, Dialogs::DefaultButton::No);
    }
    QCOMPARE(ended.count(), ends ? 1 : 0);
    // The close does not touch the saved state.
    QCOMPARE(m_startUp->mainWindow()->listFileStatus().ListSaved, saved);
    if (ends) {
        QTRY_VERIFY(!m_startUp->mainWindow());
        QTRY_VERIFY(!m_startUp->findUrlWindow());
        QVERIFY(m_startUp->forms().windows().isEmpty());
    } else {
        // A short wait gives any queued close the chance to run before the check that none did.
        QTest::qWait(50);
        QVERIFY(main->isVisible());
        QVERIFY(m_startUp->findUrlWindow()->isVisible());
        QCOMPARE(m_startUp->forms().windows().size(), 3);
    }
}

void TestStartUp::realQuestionBoxEnterAnswersNo()
{
    startAndWait();
    m_startUp->mainWindow()->listFileStatus().ListSaved = false;
    QString seenTitle;
    QString seenText;
    QAbstractButton *defaultButton = nullptr;
    QAbstractButton *noButton = nullptr;
    // A zero-delay timer fires inside the modal box's own event loop, which triggerExit enters and
    // leaves only once the box is answered.
    QTimer::singleShot(0, this, [&] {
        // Polls until the box has become the active modal widget.
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        seenTitle = box->windowTitle();
        seenText = box->text();
        defaultButton = box->defaultButton();
        noButton = box->button(QMessageBox::No);
        QVERIFY(box->button(QMessageBox::Yes));
        // A hasty Enter keeps the list.
        QTest::keyClick(box, Qt::Key_Return);
    });
    triggerExit();
    QCOMPARE(seenTitle, u"Unsaved Data"_s);
    QCOMPARE(seenText, u"List not saved. Exit anyways?"_s);
    QVERIFY(noButton);
    // Enter activates the default button, so No being the default is what keeps the list.
    QCOMPARE(defaultButton, noButton);
    QVERIFY(m_startUp->mainWindow()->isVisible());
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
    // The real box is still recorded by the Dialogs seam.
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);
}

void TestStartUp::windowsShownOnDemand()
{
    startAndWait();
    frmTavrin *main = m_startUp->mainWindow();

    main->findChild<QAction *>(u"mnuHelpAbout"_s)->trigger();
    QVERIFY(m_startUp->aboutWindow());
    QVERIFY(m_startUp->aboutWindow()->isVisible());
    QCOMPARE(m_startUp->aboutWindow()->windowTitle(), u"About Web Tavrin"_s);
    // About adds a fourth window to forms().
    QCOMPARE(m_startUp->forms().windows().size(), 4);

    main->appendToMainList({ u"x"_s });
    // btnFind shows the Find window that start-up loaded hidden.
    main->findChild<QAbstractButton *>(u"btnFind"_s)->click();
    QVERIFY(m_startUp->findUrlWindow()->isVisible());

    // The appended entry is not in any file: Exit asks first.
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    triggerExit();
    QCOMPARE(Dialogs::takeShownMessages().size(), 1);
    // Exit after Yes closes the About window too.
    QTRY_VERIFY(!m_startUp->aboutWindow());
    QTRY_VERIFY(!m_startUp->mainWindow());
}

TAVRIN_BROWSER_TEST_MAIN(TestStartUp)
#include "tst_startup.moc"
