/*
 * Tests editing of the program's lists by sending real key, mouse, context-menu and drop events to
 * the main window's list, and to the View Links list in the last test. After each step a test
 * checks the entries, the lblCount label, the ListSaved flag and the undo stack. init clears the
 * program settings and starts the program fresh through StartUp, then waits for its window to show
 * and its browser to go idle. cleanup destroys the program and fails if a queued dialog answer was
 * never asked for. The helpers focusList, press, chooseFromContextMenu and drop turn user gestures
 * into events on the list's viewport.
 */
#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "ListEditing.h"
#include "StartUp.h"
#include "TextListModel.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QLineEdit>
#include <QMenuBar>

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>

#include <memory>

using namespace Qt::StringLiterals;

// The lists' editing through the real windows: keys, the context menu, the clipboard, drops, the
// undo history and the Harvest menu's settings.
class TestMainListEditing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void keysEditTheListAndUndo();
    void contextMenuRemovesDuplicates();
    void undoBackToSavedListIsSaved();
    void drops_data();
    void drops();
    void droppedListFileOpensAsOpenList();
    void skipDuplicatesOnAppendAndPaste();
    void harvestSettingsKeptAcrossRestart();
    void harvestedListCopiesAndSelectsAll();

private:
    // Valid only between init and cleanup, since cleanup resets m_startUp and each test's helpers
    // go through it.
    frmTavrin *main() const { return m_startUp->mainWindow(); }
    QListView *mainList() const { return main()->findChild<QListView *>(u"lstURL"_s); }
    // Looks the action up by object name among all of owner's descendants; qFatal ends the whole
    // run instead of returning null, so callers dereference the result directly.
    QAction *action(QWidget *owner, const char *name) const
    {
        auto *found = owner->findChild<QAction *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no action %s", name);
        return found;
    }
    // A row of -1 only focuses the list, with no click, so the current index and the selection
    // stay as they were.
    void focusList(QListView *list, int row);
    // Uses the first key combination of the platform's binding for the standard key, so Copy
    // becomes the shortcut the list itself would see.
    void press(QWidget *target, QKeySequence::StandardKey key);
    // Opens the list's context menu, triggers the item and closes the menu.
    void chooseFromContextMenu(QListView *list, const QString &caption);
    // Sends a drag-enter event and then a drop event at a fixed viewport point; each must be
    // accepted, or the test fails before the entries are compared.
    void drop(QMimeData *data);

    // Holds the list files that the tests save and drop; it lasts for the whole test case and is
    // removed with the object.
    QTemporaryDir m_dir;
    std::unique_ptr<StartUp> m_startUp;
};

// Runs once before any init, so this first page load happens before failOnUnexpectedWarnings is in
// force.
void TestMainListEditing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    WebBrowser warmUp;
    // Waits up to 30000 ms for about:blank to finish loading.
    QCOMPARE(warmUp.loadAndWait(QUrl(u"about:blank"_s), 30000), WebBrowser::LoadResult::Loaded);
}

void TestMainListEditing::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    // Each test starts as a first start: every Harvest item off.
    frmTavrin::programSettings()->clear();
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    // Main returns false when the program could not start; QVERIFY then aborts this test before
    // main() is used.
    QVERIFY(m_startUp->Main());
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    // Waits until the start page has finished loading, so no test races that load.
    QTRY_VERIFY_WITH_TIMEOUT(!main()->browser()->isLoading(), 30000);
}

void TestMainListEditing::cleanup()
{
    // The program is ended before the check, so answers asked for while it closes also count.
    m_startUp.reset();
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

void TestMainListEditing::focusList(QListView *list, int row)
{
    QWidget *window = list->window();
    window->activateWindow();
    // Key clicks go to the focus widget of the active window, so the window must really be active
    // before keys are sent.
    QTRY_VERIFY(window->isActiveWindow());
    list->setFocus();
    if (row >= 0) {
        // Clicks the centre of the row's rectangle, which makes that row current and selected.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(list->model()->index(row, 0)).center());
    }
}

void TestMainListEditing::press(QWidget *target, QKeySequence::StandardKey key)
{
    const QKeyCombination combination = QKeySequence(key)[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

void TestMainListEditing::chooseFromContextMenu(QListView *list, const QString &caption)
{
    bool chosen = false;
    // Queued with zero delay, so it runs once an event loop turns. The result is read only after
    // sendEvent returns, so the menu must be handled while that call is still running.
    QTimer::singleShot(0, this, [&] {
        // Waits for the popup to appear before reading it; the next line reads the same popup
        // again for use.
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        for (QAction *item : menu->actions()) {
            // The '&' mnemonic markers are removed before comparing, and disabled items never
            // match.
            if (item->text().remove(u'&') == caption && item->isEnabled()) {
                menu->setActiveAction(item);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
                return;
            }
        }
        // With no enabled match, the menu is closed so that sendEvent can return; chosen stays
        // false, and the check below reports the caption.
        menu->close();
    });
    // The event is aimed at row 0, so the list needs at least one row.
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    QVERIFY2(chosen, qPrintable(caption));
}

void TestMainListEditing::drop(QMimeData *data)
{
    QWidget *viewport = mainList()->viewport();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
    QVERIFY(dropped.isAccepted());
}

void TestMainListEditing::keysEditTheListAndUndo()
{
    // Set as if a list had been opened, so the list counts as saved and the history is empty.
    main()->setMainListEntries(
        { u"http://a.example/"_s, u"http://b.example/"_s, u"http://c.example/"_s });
    QVERIFY(m_startUp->mainWindow()->listFileStatus().ListSaved);
    focusList(mainList(), 1);

    press(mainList(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"http://b.example/"_s);

    // Delete removes the selected row b: 3 entries become 2, the list is unsaved and the count
    // reads 2.
    press(mainList(), QKeySequence::Delete);
    QCOMPARE(
        main()->mainListEntries(), QStringList({ u"http://a.example/"_s, u"http://c.example/"_s }));
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
    QCOMPARE(main()->findChild<QLabel *>(u"lblCount"_s)->text(), u"2"_s);

    // The padding, the CRLF line ends and the blank or space-only lines are dropped, so only d and
    // e are appended after a and c.
    QGuiApplication::clipboard()->setText(u"  http://d.example/ \r\n\r\n   \nhttp://e.example/"_s);
    press(mainList(), QKeySequence::Paste);
    QCOMPARE(main()->mainListEntries(),
        QStringList({ u"http://a.example/"_s, u"http://c.example/"_s, u"http://d.example/"_s,
            u"http://e.example/"_s }));
    QCOMPARE(main()->findChild<QLabel *>(u"lblCount"_s)->text(), u"4"_s);

    // Back through the history to the list as opened, which is saved again; then forward.
    QTest::keyClick(mainList(), Qt::Key_Z, Qt::ControlModifier);
    // The first undo takes back the paste, the second the delete, which returns to the list as
    // opened.
    QTest::keyClick(mainList(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(main()->mainListEntries(),
        QStringList({ u"http://a.example/"_s, u"http://b.example/"_s, u"http://c.example/"_s }));
    QVERIFY(m_startUp->mainWindow()->listFileStatus().ListSaved);
    QCOMPARE(main()->findChild<QLabel *>(u"lblCount"_s)->text(), u"3"_s);
    // Redo reapplies the delete: 2 entries, unsaved again.
    QTest::keyClick(mainList(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(main()->mainListEntries().size(), 2);
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);

    // Nothing selected, nothing current: Copy leaves the clipboard alone.
    main()->setMainListEntries({ u"x"_s });
    // The new list has no current row and no selection, and focusing without a click keeps it that
    // way.
    QGuiApplication::clipboard()->setText(u"kept"_s);
    mainList()->setFocus();
    press(mainList(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"kept"_s);
    // Open List starts a fresh history.
    QVERIFY(!main()->mainListEditor()->undoStack()->canUndo());
}

void TestMainListEditing::contextMenuRemovesDuplicates()
{
    const QStringList entries { u"http://Example.COM/a"_s, u"http://example.com/a"_s,
        u"http://example.com/A"_s, u"plain"_s, u"plain"_s, u"HTTP://EXAMPLE.com/a"_s };
    main()->setMainListEntries(entries);
    focusList(mainList(), 0);
    chooseFromContextMenu(mainList(), u"Remove Duplicates"_s);
    // The host's case makes no other address; the path's does.
    QCOMPARE(main()->mainListEntries(),
        QStringList({ u"http://Example.COM/a"_s, u"http://example.com/A"_s, u"plain"_s }));
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
    QCOMPARE(main()->findChild<QLabel *>(u"lblCount"_s)->text(), u"3"_s);

    // The undo item's caption names the command it takes back.
    chooseFromContextMenu(mainList(), u"Undo Remove Duplicates"_s);
    QCOMPARE(main()->mainListEntries(), entries);
    // The first list was set as saved, so undoing back to it is saved again.
    QVERIFY(m_startUp->mainWindow()->listFileStatus().ListSaved);
}

void TestMainListEditing::undoBackToSavedListIsSaved()
{
    const QString file = m_dir.filePath(u"saved.txt"_s);
    main()->appendToMainList({ u"http://one.example/"_s });
    // The flag is cleared by hand so that Save As has an unsaved list to save.
    m_startUp->mainWindow()->listFileStatus().ListSaved = false; // as View Links leaves it
    // The queued file name answers the save dialog, so no window waits for input.
    Dialogs::setNextFileName(file);
    action(main(), "mnuFileSaveListAs")->trigger();
    QVERIFY(m_startUp->mainWindow()->listFileStatus().ListSaved);

    // Appended from View Links after the save, then undone: the list is its file again.
    main()->appendToMainList({ u"http://two.example/"_s });
    m_startUp->mainWindow()->listFileStatus().ListSaved = false;
    focusList(mainList(), -1);
    // Undoes the append of two, which returns the list to exactly what was saved.
    QTest::keyClick(mainList(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(main()->mainListEntries(), QStringList({ u"http://one.example/"_s }));
    QVERIFY(m_startUp->mainWindow()->listFileStatus().ListSaved);
    // Further back than the save: unsaved.
    QTest::keyClick(mainList(), Qt::Key_Z, Qt::ControlModifier);
    // This second undo goes before the first append, so the list is empty.
    QVERIFY(main()->mainListEntries().isEmpty());
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
}

void TestMainListEditing::drops_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("appended");
    // Both urls and text are given; the expected entry has the space encoded as %20, unlike the
    // text.
    QTest::newRow("a link from a page")
        << QList<QUrl> { QUrl(u"http://drop.example/a b"_s) } << u"http://drop.example/a b"_s
        << QStringList { u"http://drop.example/a%20b"_s };
    // With text empty, drops() never calls setText, so only the URI list is dropped.
    QTest::newRow("a URI list") << QList<QUrl> {
        QUrl(u"https://x.example/"_s), QUrl(u"https://y.example/"_s)
    } << QString() << QStringList { u"https://x.example/"_s, u"https://y.example/"_s };
    // With no URLs, the text's lines are trimmed and the blank line is dropped.
    QTest::newRow("lines of text") << QList<QUrl>() << u"one.example\n\n two.example \n"_s
                                   << QStringList { u"one.example"_s, u"two.example"_s };
}

void TestMainListEditing::drops()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QStringList, appended);
    // A first entry shows that drops append rather than replace.
    main()->setMainListEntries({ u"first"_s });
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    drop(&data);
    QCOMPARE(main()->mainListEntries(), QStringList { u"first"_s } + appended);
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);
    // One step of the history.
    QCOMPARE(main()->mainListEditor()->undoStack()->count(), 1);
}

void TestMainListEditing::droppedListFileOpensAsOpenList()
{
    const QString file = m_dir.filePath(u"dropped.txt"_s);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Two lines with CRLF ends; each becomes one entry.
    out.write("http://from.file/1\r\nhttp://from.file/2\r\n");
    out.close();
    // An unsaved list makes opening the dropped file ask first.
    main()->appendToMainList({ u"unsaved"_s });
    QVERIFY(!m_startUp->mainWindow()->listFileStatus().ListSaved);

    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file) });
    Dialogs::setNextAnswer(Dialogs::AnswerNo);
    drop(&data);
    // first() needs at least one shown message, so the test depends on the question having been
    // asked.
    QCOMPARE(Dialogs::takeShownMessages().first().prompt,
        u"List not saved. Open another list anyways?"_s);
    QCOMPARE(main()->mainListEntries(), QStringList({ u"unsaved"_s }));

    // With Yes, the file replaces the list, counts as saved and known, and starts a fresh history.
    Dialogs::setNextAnswer(Dialogs::AnswerYes);
    drop(&data);
    QCOMPARE(main()->mainListEntries(),
        QStringList({ u"http://from.file/1"_s, u"http://from.file/2"_s }));
    QVERIFY(m_startUp->mainWindow()->listFileStatus().ListSaved);
    QVERIFY(m_startUp->mainWindow()->listFileStatus().ListFileKnown);
    QVERIFY(!main()->mainListEditor()->undoStack()->canUndo());
}

void TestMainListEditing::skipDuplicatesOnAppendAndPaste()
{
    main()->setMainListEntries({ u"http://example.com/a"_s });
    action(main(), "mnuHarvestSkipDuplicates")->setChecked(true);
    QCOMPARE(main()->linkRewrites().skipDuplicates, true);
    main()->appendToMainList({ u"HTTP://EXAMPLE.com/a"_s, u"http://new.example/"_s,
        u"http://new.example/"_s, u"http://example.com/A"_s });
    QCOMPARE(main()->mainListEntries(),
        QStringList(
            { u"http://example.com/a"_s, u"http://new.example/"_s, u"http://example.com/A"_s }));

    QGuiApplication::clipboard()->setText(u"http://new.example/\nhttp://third.example/"_s);
    focusList(mainList(), 0);
    // new.example is already present, so only third.example is added, making 4 entries.
    press(mainList(), QKeySequence::Paste);
    QCOMPARE(main()->mainListEntries().size(), 4);
    QCOMPARE(main()->mainListEntries().last(), u"http://third.example/"_s);

    // Everything already there: no step, no change.
    const int steps = main()->mainListEditor()->undoStack()->count();
    // Appending only entries already present pushes no undo step.
    main()->appendToMainList({ u"http://third.example/"_s });
    QCOMPARE(main()->mainListEditor()->undoStack()->count(), steps);
}

void TestMainListEditing::harvestSettingsKeptAcrossRestart()
{
    // Off at the first start.
    for (const char *name : { "mnuHarvestResolve", "mnuHarvestUnwrap", "mnuHarvestSkipDuplicates" })
        QVERIFY(!action(main(), name)->isChecked());
    QAction *harvest = action(main(), "mnuHarvest");
    QVERIFY(main()->menuBar()->actions().contains(harvest));
    QCOMPARE(harvest->text(), u"H&arvest"_s);
    action(main(), "mnuHarvestResolve")->setChecked(true);
    action(main(), "mnuHarvestSkipDuplicates")->setChecked(true);

    // The old program is destroyed before a new one starts, and init's settings clear does not run
    // again, so the checked items must come back from the settings.
    m_startUp.reset();
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(m_startUp->Main());
    QVERIFY(action(main(), "mnuHarvestResolve")->isChecked());
    QVERIFY(!action(main(), "mnuHarvestUnwrap")->isChecked());
    QVERIFY(action(main(), "mnuHarvestSkipDuplicates")->isChecked());
    const LinkRewrites rewrites = main()->linkRewrites();
    QVERIFY(rewrites.resolveRelative && !rewrites.unwrapRedirects && rewrites.skipDuplicates);

    // In the program's own settings file, in the user's settings folder.
    const std::unique_ptr<QSettings> settings = frmTavrin::programSettings();
    // The settings file must lie under the folder named by XDG_CONFIG_HOME.
    QVERIFY(settings->fileName().startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))));
    QCOMPARE(settings->value(u"Harvest/ResolveRelativeLinks"_s).toBool(), true);
}

void TestMainListEditing::harvestedListCopiesAndSelectsAll()
{
    // The harvested list of the View Links window, filled through Add Link.
    frmLinks *links = m_startUp->linksWindow();
    // All Links harvests the page shown in the main window into View Links.
    main()->selectOption(HarvestOption::AllLinks);
    QTest::mouseClick(main()->findChild<QPushButton *>(u"btnLinks"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_startUp->linksWindow()->LinksHarvested() && !links->isHarvesting(), 30000);
    auto *list = links->findChild<QListView *>(u"listLinks"_s);
    // The harvest's own rows come first; the two added links follow at rows before and before + 1.
    const int before = list->model()->rowCount();
    for (const QString &entry : { u"http://l1.example/"_s, u"http://l2.example/"_s }) {
        // Each Add click opens txtLink, and Return confirms the typed address.
        QTest::mouseClick(links->findChild<QPushButton *>(u"btnAdd"_s), Qt::LeftButton);
        auto *box = links->findChild<QLineEdit *>(u"txtLink"_s);
        box->setText(entry);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Row before + 1 is the second added link, l2.
    focusList(list, before + 1);
    press(list, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"http://l2.example/"_s);
    press(list, QKeySequence::SelectAll);
    QCOMPARE(links->selectedRows().size(), before + 2);
    // With every row selected, the context menu's Copy puts all links on the clipboard, one per
    // line.
    chooseFromContextMenu(list, u"Copy"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), links->links().join(u'\n'));

    // Entries dragged out carry their addresses.
    std::unique_ptr<QMimeData> dragged(list->model()->mimeData(
        { list->model()->index(before, 0), list->model()->index(before + 1, 0) }));
    // mimeData returns a new object owned by the caller, so it is held in a unique_ptr; its URLs
    // are those of the two added rows in order.
    QCOMPARE(dragged->urls(),
        QList<QUrl>({ QUrl(u"http://l1.example/"_s), QUrl(u"http://l2.example/"_s) }));
}

// Provides the program's main function, which runs this test class.
TAVRIN_BROWSER_TEST_MAIN(TestMainListEditing)
#include "tst_mainlistediting.moc"
