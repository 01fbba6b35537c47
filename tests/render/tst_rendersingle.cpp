#include "PagePool.h"
#include "RenderInput.h"
#include "RenderSingle.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// webtavrin-render with one input, without the browser: the address it makes of the input, and
// how it words a page that could not be read, by where the page pool's work ended.
class TestRenderSingle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void renderAddress_data();
    void renderAddress();
    void pageError_data();
    void pageError();

private:
    QTemporaryDir m_dir;
};

void TestRenderSingle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFile(m_dir.filePath(u"warm.htm"_s), "<p>warm</p>"));
}

void TestRenderSingle::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestRenderSingle::renderAddress_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QUrl>("expected");

    const QString existing = m_dir.filePath(u"warm.htm"_s);
    QTest::newRow("http") << u"http://127.0.0.1:1/x"_s << QUrl(u"http://127.0.0.1:1/x"_s);
    QTest::newRow("https") << u"https://a.example/"_s << QUrl(u"https://a.example/"_s);
    QTest::newRow("file address") << u"file:///tmp/x.htm"_s << QUrl(u"file:///tmp/x.htm"_s);
    QTest::newRow("path") << existing << QUrl::fromLocalFile(existing);
    QTest::newRow("missing path") << m_dir.filePath(u"missing.htm"_s) << QUrl();
    QTest::newRow("other scheme") << u"ftp://a.example/"_s << QUrl();
    // Nothing to load from: refused rather than waited for.
    QTest::newRow("http without a host") << u"http://"_s << QUrl();
    QTest::newRow("https path without a host") << u"https:///x.htm"_s << QUrl();
}

void TestRenderSingle::renderAddress()
{
    QFETCH(QString, input);
    QFETCH(QUrl, expected);
    QCOMPARE(::renderAddress(input), expected);
}

void TestRenderSingle::pageError_data()
{
    using Stage = PageOutcome::Stage;
    using Failure = PageOutcome::Failure;
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("readError");
    QTest::addColumn<QString>("expected"); // "@" stands for the page's address

    QTest::newRow("not an address") << Stage::Load << Failure::NotAnAddress << false << QString()
                                    << u"not a file or an http, https or file address"_s;
    QTest::newRow("load failed") << Stage::Load << Failure::LoadFailed << false << QString()
                                 << u"could not load @"_s;
    QTest::newRow("renderer stopped while loading")
        << Stage::Load << Failure::RendererStopped << false << QString() << u"could not load @"_s;
    QTest::newRow("load timed out") << Stage::Load << Failure::TimedOut << false << QString()
                                    << u"loading @ did not finish within 7 seconds"_s;
    // A download took the page's place: the pool reads what the page shows, which is not it.
    QTest::newRow("no page, its text read")
        << Stage::Done << Failure::None << false << QString() << u"could not load @"_s;
    QTest::newRow("no page, its text timed out")
        << Stage::Text << Failure::TimedOut << false << QString() << u"could not load @"_s;
    QTest::newRow("text timed out") << Stage::Text << Failure::TimedOut << true << QString()
                                    << u"reading the text of @ did not finish within 7 seconds"_s;
    QTest::newRow("renderer stopped while the text was read")
        << Stage::Text << Failure::RendererStopped << true << QString()
        << u"the page renderer stopped while reading @"_s;
    QTest::newRow("no text") << Stage::Text << Failure::Unread << true << QString()
                             << u"the browser gave no text for @"_s;
    QTest::newRow("results timed out")
        << Stage::Results << Failure::TimedOut << true << QString()
        << u"reading the results of @ did not finish within 7 seconds"_s;
    QTest::newRow("results unread")
        << Stage::Results << Failure::Unread << true
        << u"the browser gave no results for the page"_s
        << u"cannot read the results of @: the browser gave no results for the page"_s;
    QTest::newRow("renderer stopped while the results were read")
        << Stage::Results << Failure::RendererStopped << true << QString()
        << u"cannot read the results of @: the page renderer stopped while the results were read"_s;
    QTest::newRow("next link timed out")
        << Stage::NextLink << Failure::TimedOut << true << QString()
        << u"reading the results of @ did not finish within 7 seconds"_s;
    QTest::newRow("next link unread")
        << Stage::NextLink << Failure::Unread << true << u"a profile's answer is no JSON"_s
        << u"cannot read the results of @: a profile's answer is no JSON"_s;
}

void TestRenderSingle::pageError()
{
    QFETCH(PageOutcome::Stage, stage);
    QFETCH(PageOutcome::Failure, failure);
    QFETCH(bool, loaded);
    QFETCH(QString, readError);
    QFETCH(QString, expected);

    PageOutcome outcome;
    // As the address shows to the user: without its password.
    outcome.address = QUrl(u"http://user:secret@127.0.0.1:1/a.htm?q=1"_s);
    outcome.stage = stage;
    outcome.failure = failure;
    outcome.loaded = loaded;
    outcome.readError = readError;
    QCOMPARE(singlePageError(outcome, 7),
        expected.replace(u'@', u"http://user@127.0.0.1:1/a.htm?q=1"_s));
}

QTEST_GUILESS_MAIN(TestRenderSingle)
#include "tst_rendersingle.moc"
