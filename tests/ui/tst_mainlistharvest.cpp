// Harvest Main List in the running program: every address of the main list harvested in hidden
// pages, the links in the View Links window with the page of each, the pages that failed in one
// message, and Cancel part-way.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "LinkListModel.h"
#include "MainListHarvest.h"
#include "SharedState.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <QAction>
#include <QElapsedTimer>
#include <QListView>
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
    void cancelKeepsWhatWasHarvested();
    void failureMessage_data();
    void failureMessage();

private:
    frmTavrin *main() const { return m_startUp->mainWindow(); }
    QStringList viewLinksRows() const { return m_startUp->linksWindow()->links(); }
    void waitForEnd();

    LoopbackServer m_server;
    std::unique_ptr<StartUp> m_startUp;
};

void TestMainListHarvest::initTestCase()
{
    m_server.addPage(u"/a.html"_s,
        pageWithLinks({ u"http://one.example/a1"_s, u"/relative"_s, u"http://both.example/"_s,
            u"http://one.example/a2"_s }));
    m_server.addPage(u"/b.html"_s,
        pageWithLinks({ u"HTTP://BOTH.example/"_s, u"http://two.example/b1"_s }));
    m_server.addSilentPath(u"/silent.html"_s);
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
    QVERIFY(m_startUp->Main());
    QSignalSpy loaded(main()->browser(), &WebBrowser::downloadComplete);
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !main()->browser()->isLoading(), LoadTimeoutMs);
}

void TestMainListHarvest::cleanup()
{
    m_startUp.reset();
    QVERIFY2(!Dialogs::hasPendingAnswers(), "a queued answer was never asked for");
}

void TestMainListHarvest::waitForEnd()
{
    QTRY_VERIFY_WITH_TIMEOUT(
        !main()->isHarvestingMainList() && m_startUp->linksWindow()->isVisible(), LoadTimeoutMs);
}

void TestMainListHarvest::harvestsEveryAddress_data()
{
    QTest::addColumn<bool>("skipDuplicates");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("duplicates kept")
        << false
        << QStringList { u"http://one.example/a1"_s, u"http://both.example/"_s,
               u"http://one.example/a2"_s, u"HTTP://BOTH.example/"_s, u"http://two.example/b1"_s };
    QTest::newRow("Skip Duplicates")
        << true
        << QStringList { u"http://one.example/a1"_s, u"http://both.example/"_s,
               u"http://one.example/a2"_s, u"http://two.example/b1"_s };
}

void TestMainListHarvest::harvestsEveryAddress()
{
    QFETCH(bool, skipDuplicates);
    QFETCH(QStringList, rows);

    main()->findChild<QAction *>(u"mnuHarvestSkipDuplicates"_s)->setChecked(skipDuplicates);
    const QUrl shown = main()->browser()->location();
    const QUrl a = m_server.url(u"/a.html"_s);
    const QUrl b = m_server.url(u"/b.html"_s);
    const QString missing = m_server.url(u"/missing.html"_s).toString();
    main()->setMainListEntries({ a.toString(), u"mailto:someone@example.com"_s, missing,
        b.toString() });

    Dialogs::setNextAnswer(Dialogs::AnswerOk);
    QAction *item = main()->findChild<QAction *>(u"mnuHarvestMainList"_s);
    QVERIFY(item);
    item->trigger();
    QVERIFY(main()->isHarvestingMainList());
    QVERIFY(!item->isEnabled());
    auto *progress = main()->findChild<QProgressDialog *>(u"dlgHarvestProgress"_s);
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    waitForEnd();
    QVERIFY(item->isEnabled());

    // The pages' links in the list's order, each with its page in the row's tooltip.
    frmLinks *links = m_startUp->linksWindow();
    QCOMPARE(viewLinksRows(), rows);
    auto *list = links->findChild<QListView *>(u"listLinks"_s);
    for (int row = 0; row < rows.size(); ++row) {
        const QString tip = list->model()->index(row, 0).data(Qt::ToolTipRole).toString();
        const QUrl page = rows.at(row).contains(u"two.example"_s) || rows.at(row).startsWith(u"HTTP"_s)
            ? b
            : a;
        QVERIFY2(tip.contains(page.toDisplayString()), qPrintable(tip));
    }
    // The harvest does not count as the shown page's: coming back to View Links keeps it.
    QVERIFY(m_startUp->state().LinksHarvested);

    // The pages that failed, in the list's order, in one message.
    const QList<Dialogs::ShownMessage> shown = Dialogs::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, u"Harvest Main List"_s);
    QCOMPARE(shown.first().prompt,
        u"2 pages could not be harvested:\nmailto:someone@example.com: not a web page or a file\n"_s
            + missing + u": HTTP 404"_s);
    // The shown page stayed as it was.
    QCOMPARE(main()->browser()->location(), shown);
}

void TestMainListHarvest::cancelKeepsWhatWasHarvested()
{
    QStringList entries { m_server.url(u"/a.html"_s).toString(),
        m_server.url(u"/b.html"_s).toString() };
    for (int i = 0; i < 6; ++i)
        entries.append(m_server.url(u"/silent.html?%1"_s.arg(i)).toString());
    main()->setMainListEntries(entries);
    main()->findChild<QAction *>(u"mnuHarvestMainList"_s)->trigger();
    auto *progress = main()->findChild<QProgressDialog *>(u"dlgHarvestProgress"_s);
    QVERIFY(progress);
    // The two pages that answer are done; the others hang.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() == 2, LoadTimeoutMs);
    QVERIFY(progress->labelText().startsWith(u"2 of 8 pages done"_s));

    QElapsedTimer clock;
    clock.start();
    auto *cancel = progress->findChild<QPushButton *>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    waitForEnd();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(viewLinksRows(),
        QStringList({ u"http://one.example/a1"_s, u"http://both.example/"_s,
            u"http://one.example/a2"_s, u"HTTP://BOTH.example/"_s, u"http://two.example/b1"_s }));
    // Pages not harvested are no failures.
    QVERIFY(Dialogs::takeShownMessages().isEmpty());
}

void TestMainListHarvest::failureMessage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("last");
    QTest::newRow("one") << 1 << u"1 page could not be harvested:\nhttp://p0/: HTTP 404"_s;
    QTest::newRow("twenty") << 20 << u"http://p19/: HTTP 404"_s;
    QTest::newRow("twenty-five") << 25 << u"http://p19/: HTTP 404\nand 5 more"_s;
}

void TestMainListHarvest::failureMessage()
{
    QFETCH(int, count);
    QFETCH(QString, last);
    QList<MainListHarvest::Failure> failures;
    for (int i = 0; i < count; ++i)
        failures.append({ u"http://p%1/"_s.arg(i), u"HTTP 404"_s });
    const QString message = MainListHarvest::failureMessage(failures);
    QVERIFY2(message.endsWith(last), qPrintable(message));
    QCOMPARE(message.count(u'\n'), std::min(count, 20) + (count > 20 ? 1 : 0));
}

TAVRIN_BROWSER_TEST_MAIN(TestMainListHarvest)
#include "tst_mainlistharvest.moc"
