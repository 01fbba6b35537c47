// Harvest Main List in the running program: every address of the main list harvested in hidden
// pages, the links in the View Links window with the page of each, the pages that failed in one
// message, Cancel part-way, and the end of the program while pages load.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "MainListHarvest.h"
#include "MainWindowTestSupport.h"
#include "ResultProfiles.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace
{

constexpr int LoadTimeoutMs = 30000;

QByteArray pageWithLinks(const QStringList &links)
{
    QByteArray html = "<!DOCTYPE html><html><head><title>links</title></head><body>\n";
    for (const QString &link : links)
        html += "<p><a href=\"" + link.toUtf8() + "\">" + link.toUtf8() + "</a></p>\n";
    return html + "</body></html>\n";
}

// The same server under a second host name: the pool loads at most two pages of one host at once.
QUrl onSecondHost(QUrl address)
{
    address.setHost(u"localhost"_s);
    return address;
}

} // namespace

class TestMainListHarvest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void harvestsEveryAddress_data();
    void harvestsEveryAddress();
    void searchResultsOfEachPage();
    void cancelKeepsWhatWasHarvested_data();
    void cancelKeepsWhatWasHarvested();
    void emptyListIsSaid();
    void endOfProgramStopsTheHarvest();

    void failureMessage_data();
    void failureMessage();
    void progressText_data();
    void progressText();

private:
    frmTavrin *main() const { return m_startUp->mainWindow(); }
    frmLinks *links() const { return m_startUp->linksWindow(); }
    QAction *harvestItem() const { return main()->findChild<QAction *>(u"mnuHarvestMainList"_s); }
    QProgressDialog *progress() const
    {
        return main()->findChild<QProgressDialog *>(u"dlgHarvestProgress"_s);
    }
    // Waits for the harvest's end: the View Links window shows its links.
    void waitForEnd();
    // The message boxes shown until `count` have come.
    QList<Dialogs::ShownMessage> waitForMessages(int count);
    QStringList tooltips() const;

    LoopbackServer m_server;
    std::unique_ptr<StartUp> m_startUp;
};

void TestMainListHarvest::initTestCase()
{
    m_server.addPage(u"/a.html"_s,
        pageWithLinks({ u"http://one.example/a1"_s, u"/relative"_s, u"http://both.example/x"_s,
            u"http://one.example/a2"_s }));
    m_server.addPage(
        u"/b.html"_s, pageWithLinks({ u"HTTP://BOTH.example/x"_s, u"http://two.example/b1"_s }));
    m_server.addSilentPath(u"/silent.html"_s);
    m_server.addPage(u"/search.html"_s,
        "<html><head><title>search</title></head><body>"
        "<a href=\"http://example.com/menu\">menu</a><div id=\"results\">"
        "<h3><a href=\"http://example.com/one\">One</a></h3>"
        "<h3><a href=\"/go?to=http%3A%2F%2Fexample.com%2Ftwo\">Two</a></h3></div></body></html>");
    m_server.addPage(u"/plain.html"_s, "<html><body><p>No links here.</p></body></html>");
    QVERIFY(m_server.start());
    // Chromium's first start prints its own notes; later warnings are faults.
    WebBrowser warmUp;
    QCOMPARE(warmUp.loadAndWait(m_server.url(u"/a.html"_s), LoadTimeoutMs),
        WebBrowser::LoadResult::Loaded);
}

void TestMainListHarvest::init()
{
    failOnUnexpectedWarnings();
    Dialogs::reset();
    m_startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(startProgram(*m_startUp, LoadTimeoutMs));
    // The load's end has written the address box.
    QTRY_VERIFY_WITH_TIMEOUT(main()->addressText().startsWith(u"file:"_s), LoadTimeoutMs);
    // The Harvest menu's choices are kept from one run to the next: each test starts without.
    for (const char *name : { "mnuHarvestResolve", "mnuHarvestUnwrap", "mnuHarvestSkipDuplicates" })
        main()->findChild<QAction *>(QLatin1StringView(name))->setChecked(false);
}

void TestMainListHarvest::cleanup()
{
    m_startUp.reset();
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

void TestMainListHarvest::waitForEnd()
{
    QTRY_VERIFY_WITH_TIMEOUT(
        !main()->isHarvestingMainList() && links()->isVisible(), LoadTimeoutMs);
}

QList<Dialogs::ShownMessage> TestMainListHarvest::waitForMessages(int count)
{
    QList<Dialogs::ShownMessage> shown;
    // The caller compares what came.
    (void)QTest::qWaitFor(
        [&] {
            shown += Dialogs::takeShownMessages();
            return shown.size() >= count;
        },
        LoadTimeoutMs);
    return shown;
}

QStringList TestMainListHarvest::tooltips() const
{
    const QAbstractItemModel *model = links()->findChild<QListView *>(u"listLinks"_s)->model();
    QStringList tips;
    for (int row = 0; row < model->rowCount(); ++row)
        tips.append(model->index(row, 0).data(Qt::ToolTipRole).toString());
    return tips;
}

void TestMainListHarvest::harvestsEveryAddress_data()
{
    QTest::addColumn<bool>("skipDuplicates");
    QTest::addColumn<bool>("resolve");
    // The links, each with the page it came from ("a" or "b"); {server} is the loopback server.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("count");

    QTest::newRow("duplicates kept")
        << false << false
        << QStringList { u"a http://one.example/a1"_s, u"a http://both.example/x"_s,
               u"a http://one.example/a2"_s, u"b HTTP://BOTH.example/x"_s,
               u"b http://two.example/b1"_s }
        << u"5 links"_s;
    QTest::newRow("Skip Duplicates: once over all the pages")
        << true << false
        << QStringList { u"a http://one.example/a1"_s, u"a http://both.example/x"_s,
               u"a http://one.example/a2"_s, u"b http://two.example/b1"_s }
        << u"4 links, 1 duplicate skipped"_s;
    QTest::newRow("relative links against each page")
        << false << true
        << QStringList { u"a http://one.example/a1"_s, u"a {server}/relative"_s,
               u"a http://both.example/x"_s, u"a http://one.example/a2"_s,
               u"b HTTP://BOTH.example/x"_s, u"b http://two.example/b1"_s }
        << u"6 links"_s;
}

void TestMainListHarvest::harvestsEveryAddress()
{
    QFETCH(bool, skipDuplicates);
    QFETCH(bool, resolve);
    QFETCH(QStringList, rows);
    QFETCH(QString, count);

    main()->findChild<QAction *>(u"mnuHarvestSkipDuplicates"_s)->setChecked(skipDuplicates);
    main()->findChild<QAction *>(u"mnuHarvestResolve"_s)->setChecked(resolve);
    const QUrl shownPage = main()->browser()->location();
    main()->setAddressText(u"www.typed.example"_s);
    QSignalSpy shownLoads(main()->browser(), &WebBrowser::downloadBegin);
    const QUrl a = m_server.url(u"/a.html"_s);
    const QUrl b = onSecondHost(m_server.url(u"/b.html"_s));
    const QString missing = m_server.url(u"/missing.html"_s).toString();
    // A blank entry names no page: it is passed over, not counted.
    main()->setMainListEntries(
        { a.toString(), u"mailto:someone@example.com"_s, u" "_s, missing, b.toString() });

    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    QAction *item = harvestItem();
    QVERIFY(item);
    QCOMPARE(item->text().remove(u'&'), u"Harvest Main List..."_s);
    item->trigger();
    QVERIFY(main()->isHarvestingMainList());
    QVERIFY(!item->isEnabled());
    QProgressDialog *dialog = progress();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->accessibleName(), u"Harvest Main List"_s);
    QCOMPARE(dialog->findChild<QProgressBar *>()->accessibleName(), u"Pages harvested"_s);
    QVERIFY(
        !dialog->findChild<QLabel *>(u"lblHarvestProgress"_s)->accessibleDescription().isEmpty());
    QCOMPARE(dialog->maximum(), 4);
    waitForEnd();
    QVERIFY(item->isEnabled());
    QVERIFY(!progress());

    // The pages' links in the list's order, each with its page in the row's tooltip.
    QStringList expected;
    QStringList pages;
    for (const QString &row : std::as_const(rows)) {
        expected.append(row.mid(2).replace(u"{server}"_s, m_server.url(QString()).toString()));
        pages.append((row.startsWith(u'a') ? a : b).toDisplayString());
    }
    QCOMPARE(links()->links(), expected);
    const QStringList tips = tooltips();
    for (qsizetype row = 0; row < tips.size(); ++row)
        QVERIFY2(tips.at(row).contains(u"From "_s + pages.at(row)), qPrintable(tips.at(row)));
    QCOMPARE(links()->findChild<QLabel *>(u"lblCount"_s)->text(), count);
    QCOMPARE(links()->findChild<QLabel *>(u"lblStatus"_s)->text(),
        u"Main list: 4 pages, 2 could not be harvested"_s);
    QCOMPARE(links()->windowTitle(), frmLinks::MainListCaption);
    QVERIFY(m_startUp->linksWindow()->LinksHarvested());

    // The pages that failed, in the list's order, in one message.
    const QList<Dialogs::ShownMessage> shown = waitForMessages(1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, u"Harvest Main List"_s);
    QCOMPARE(shown.first().prompt,
        u"2 pages could not be harvested:\nmailto:someone@example.com: not a web page or a file\n"_s
            + missing + u": HTTP 404"_s);

    // The shown page stayed as it was.
    QCOMPARE(main()->browser()->location(), shownPage);
    QCOMPARE(main()->addressText(), u"www.typed.example"_s);
    QCOMPARE(shownLoads.count(), 0);

    // View Links again keeps the harvest, and does not take it for one of the shown page.
    m_startUp->showLinks();
    QTest::qWait(200);
    QCOMPARE(links()->links(), expected);
    QVERIFY(!links()->findChild<QPushButton *>(u"btnHarvestAgain"_s)->isVisible());
}

void TestMainListHarvest::searchResultsOfEachPage()
{
    // A profile of the user's for the loopback server's result page.
    const QString folder = UserProfilesFolder();
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(u"loopback.json"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 1, "profiles": [{"name": "Loopback", "hosts": ["127.0.0.1"],
        "pageTest": "#results", "results": ["#results h3 a"],
        "redirects": [{"path": "/go", "param": "to"}]}]})");
    file.close();

    main()->selectOption(HarvestOption::SearchResults);
    const QUrl search = m_server.url(u"/search.html"_s);
    const QUrl plain = m_server.url(u"/plain.html"_s);
    main()->setMainListEntries({ search.toString(), plain.toString() });
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    harvestItem()->trigger();
    waitForEnd();
    QVERIFY(QFile::remove(file.fileName()));

    // The results with their titles, the engine's redirect unwrapped; the page without results
    // is said.
    QCOMPARE(links()->links(),
        QStringList({ u"http://example.com/one"_s, u"http://example.com/two"_s }));
    const QStringList tips = tooltips();
    QCOMPARE(tips.size(), 2);
    QCOMPARE(tips.at(0), u"<qt>One<br>From "_s + search.toDisplayString() + u"</qt>"_s);
    QCOMPARE(tips.at(1), u"<qt>Two<br>From "_s + search.toDisplayString() + u"</qt>"_s);
    const QList<Dialogs::ShownMessage> shown = waitForMessages(1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().prompt,
        u"1 page could not be harvested:\n"_s + plain.toString() + u": no search results found"_s);
}

void TestMainListHarvest::cancelKeepsWhatWasHarvested_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void TestMainListHarvest::cancelKeepsWhatWasHarvested()
{
    QFETCH(bool, escape);
    const auto silentRequests
        = [this, before = m_server.requestedPaths().count(u"/silent.html"_s)] {
              return m_server.requestedPaths().count(u"/silent.html"_s) - before;
          };
    // Two hosts, so that four pages load at once: a and b answer, the silent pages never do.
    QStringList entries { m_server.url(u"/a.html"_s).toString(),
        onSecondHost(m_server.url(u"/b.html"_s)).toString() };
    for (int i = 0; i < 6; ++i) {
        const QUrl silent = m_server.url(u"/silent.html?%1"_s.arg(i));
        entries.append((i % 2 ? onSecondHost(silent) : silent).toString());
    }
    main()->setMainListEntries(entries);
    harvestItem()->trigger();
    QProgressDialog *dialog = progress();
    QVERIFY(dialog);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->value(), 2, LoadTimeoutMs);
    QVERIFY2(
        dialog->labelText().startsWith(u"2 of 8 pages done\n"_s), qPrintable(dialog->labelText()));
    // Four at a time: the next pages wait for the silent ones.
    QTRY_COMPARE_WITH_TIMEOUT(silentRequests(), 4, LoadTimeoutMs);
    QTest::qWait(300);
    QCOMPARE(silentRequests(), 4);

    // The main window answers meanwhile.
    auto *address = main()->findChild<QLineEdit *>(u"txtAddress"_s);
    address->clear();
    QTest::keyClicks(address, u"typed"_s);
    QCOMPARE(main()->addressText(), u"typed"_s);

    QElapsedTimer clock;
    clock.start();
    auto *cancel = dialog->findChild<QPushButton *>(u"btnCancelHarvest"_s);
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), u"Cancel"_s);
    if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(cancel, Qt::LeftButton);
    waitForEnd();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(harvestItem()->isEnabled());
    QCOMPARE(links()->links(),
        QStringList({ u"http://one.example/a1"_s, u"http://both.example/x"_s,
            u"http://one.example/a2"_s, u"HTTP://BOTH.example/x"_s, u"http://two.example/b1"_s }));
    QCOMPARE(links()->findChild<QLabel *>(u"lblStatus"_s)->text(),
        u"Main list: cancelled after 2 of 8 pages"_s);
    // Pages not harvested are no failures: nothing is said.
    QTest::qWait(100);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
    // No page is left loading: nothing more reaches the server.
    QTest::qWait(300);
    QCOMPARE(silentRequests(), 4);
}

void TestMainListHarvest::emptyListIsSaid()
{
    main()->setMainListEntries({ u""_s, u"  "_s });
    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    harvestItem()->trigger();
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().prompt, u"The main list holds no addresses to harvest."_s);
    QVERIFY(!main()->isHarvestingMainList());
    QVERIFY(!progress());
    QVERIFY(harvestItem()->isEnabled());
}

void TestMainListHarvest::endOfProgramStopsTheHarvest()
{
    main()->setMainListEntries({ m_server.url(u"/silent.html?end"_s).toString() });
    harvestItem()->trigger();
    QVERIFY(main()->isHarvestingMainList());
    QSignalSpy ended(m_startUp.get(), &StartUp::ended);
    main()->findChild<QAction *>(u"mnuFileExit"_s)->trigger();
    QTRY_COMPARE(ended.count(), 1);
    // Nothing is said of the pages, and nothing is listed.
    QTest::qWait(100);
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
}

void TestMainListHarvest::failureMessage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("none") << 0 << QString() << QString();
    QTest::newRow("one") << 1 << u"1 page could not be harvested:\n"_s
                         << u"could not be harvested:\nhttp://p0/: HTTP 404"_s;
    QTest::newRow("twenty, all shown")
        << 20 << u"20 pages could not be harvested:\n"_s << u"\nhttp://p19/: HTTP 404"_s;
    QTest::newRow("twenty-one: the rest counted")
        << 21 << u"21 pages"_s << u"\nhttp://p19/: HTTP 404\nand 1 more"_s;
    QTest::newRow("a thousand") << 1000 << u"1000 pages"_s << u"p19/: HTTP 404\nand 980 more"_s;
}

void TestMainListHarvest::failureMessage()
{
    QFETCH(int, count);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QList<MainListHarvest::Failure> failures;
    for (int i = 0; i < count; ++i)
        failures.append({ u"http://p%1/"_s.arg(i), u"HTTP 404"_s });
    const QString message = MainListHarvest::failureMessage(failures);
    QVERIFY2(message.startsWith(start) && message.endsWith(end), qPrintable(message));
    // One line each for at most twenty, besides the first and the count of the rest.
    QCOMPARE(message.count(u'\n'), std::min(count, 20) + (count > 20 ? 1 : 0));
}

void TestMainListHarvest::progressText_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("at the start") << 0 << 1 << QString() << u"0 of 1 page done"_s;
    QTest::newRow("with the last address")
        << 3 << 10 << u"http://a.example/"_s << u"3 of 10 pages done\nhttp://a.example/"_s;
    const QString longAddress = u"http://long.example/"_s + QString(200, u'x') + u"/end"_s;
    QTest::newRow("a long address keeps its ends") << 1 << 2 << longAddress
                                                   << u"1 of 2 pages done\nhttp://long.example/"_s
            + QString(25, u'x') + QChar(0x2026) + QString(40, u'x') + u"/end"_s;
}

void TestMainListHarvest::progressText()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(MainListHarvest::progressText(done, total, address), text);
}

TAVRIN_BROWSER_TEST_MAIN(TestMainListHarvest)
#include "tst_mainlistharvest.moc"
