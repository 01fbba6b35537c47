// The decisions behind what pages may do and what the status boxes say, without a browser: the
// browser's own tests (tst_browserpolicy, tst_browserwindow) show them at work on real pages.

#include "BrowserStatus.h"
#include "PageRules.h"
#include "WebBrowser.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using End = WebBrowser::LoadOutcome::End;
using DownloadState = WebBrowser::FileDownload::State;

// Data-driven Qt Test cases. Each test slot has a _data partner that adds columns and named rows,
// and QTest runs the slot once per row, reading that row's values with QFETCH. The folder tree
// built in initTestCase is shared by every row of every test.
class TestPageRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before any test slot, so the fixture exists for all rows. If one of
    // its checks fails, no test slot runs.
    void initTestCase();

    void ownPagesReadOnlyTheirFolder_data();
    void ownPagesReadOnlyTheirFolder();
    void newWindowTarget_data();
    void newWindowTarget();
    void dialogTitle_data();
    void dialogTitle();

    void failureReason_data();
    void failureReason();
    void statusAfterLoad_data();
    void statusAfterLoad();
    void fileDownloadStatus_data();
    void fileDownloadStatus();

private:
    // Turns a path relative to the temporary folder into a file: URL, so rows can name files by
    // their place in the fixture. For example, "other/page.htm" becomes the file: URL of that file
    // under m_dir.
    QUrl file(const QString &relative) const
    {
        return QUrl::fromLocalFile(m_dir.filePath(relative));
    }

    // QTemporaryDir removes the folder and its contents when the test object is destroyed, so
    // nothing is left behind between runs.
    QTemporaryDir m_dir;
    // Absolute path of tavrinhelp, given to PageRules as the program's own folder. It is empty
    // until initTestCase sets it.
    QString m_own;
};

void TestPageRules::initTestCase()
{
    // If the temporary folder could not be made, every path below would point nowhere, so the run
    // stops here.
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    // mkpath also creates missing parents, so "tavrinhelp/pictures" makes tavrinhelp as well.
    for (const QString &folder : { u"tavrinhelp/pictures"_s, u"tavrinhelp-copy"_s, u"other"_s })
        QVERIFY(dir.mkpath(folder));
    for (const QString &name :
        { u"tavrinhelp/index.htm"_s, u"tavrinhelp/tavrin.css"_s, u"tavrinhelp/pictures/a.png"_s,
            u"tavrinhelp-copy/index.htm"_s, u"other/secret.txt"_s, u"other/page.htm"_s }) {
        // Opening for writing creates an empty file. The QFile closes when it goes out of scope at
        // the end of each pass.
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A link inside the folder that leads out of it.
    QVERIFY(
        QFile::link(dir.filePath(u"other/secret.txt"_s), dir.filePath(u"tavrinhelp/out.txt"_s)));
    // There is no trailing separator, so a plain string prefix would also match tavrinhelp-copy.
    // The "begins alike" rows expect that folder to count as outside.
    m_own = dir.filePath(u"tavrinhelp"_s);
}

void TestPageRules::ownPagesReadOnlyTheirFolder_data()
{
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QUrl>("target");
    // Expected result of isOwnPage for the page.
    QTest::addColumn<bool>("ownPage");
    // Expected result of mayReadLocalFile for the page reading the target.
    QTest::addColumn<bool>("mayRead");

    const QUrl index = file(u"tavrinhelp/index.htm"_s);
    QTest::newRow("own page, its style sheet")
        << index << file(u"tavrinhelp/tavrin.css"_s) << true << true;
    QTest::newRow("own page, a picture further in")
        << index << file(u"tavrinhelp/pictures/a.png"_s) << true << true;
    QTest::newRow("own page, a file outside")
        << index << file(u"other/secret.txt"_s) << true << false;
    // The path starts inside the folder, but .. leads back out to other/secret.txt, so the read is
    // refused.
    QTest::newRow("own page, back out with ..")
        << index << file(u"tavrinhelp/../other/secret.txt"_s) << true << false;
    // out.txt lies in the folder but is a link to other/secret.txt, so the target only shows as
    // outside once the link is followed.
    QTest::newRow("own page, a link that leads out")
        << index << file(u"tavrinhelp/out.txt"_s) << true << false;
    // The folder name shares its first characters with tavrinhelp. Being inside must be judged by
    // whole path components, not by a string prefix.
    QTest::newRow("own page, a folder whose name only begins alike")
        << index << file(u"tavrinhelp-copy/index.htm"_s) << true << false;
    // A target that would lie inside the folder but does not exist is still refused.
    QTest::newRow("own page, a file that is not there")
        << index << file(u"tavrinhelp/missing.css"_s) << true << false;
    QTest::newRow("own page, the web")
        << index << QUrl(u"http://www.example.org/x.css"_s) << true << false;
    // Only own pages may read local files. A local page elsewhere is refused both for its
    // neighbour and for the own folder.
    QTest::newRow("another local page, its neighbour")
        << file(u"other/page.htm"_s) << file(u"other/secret.txt"_s) << false << false;
    QTest::newRow("another local page, the own pages' folder")
        << file(u"other/page.htm"_s) << file(u"tavrinhelp/tavrin.css"_s) << false << false;
    QTest::newRow("a page in a folder named alike")
        << file(u"tavrinhelp-copy/index.htm"_s) << file(u"tavrinhelp/tavrin.css"_s) << false
        << false;
    // The URL path ends like the own index page, but it is not a file: URL, so the page does not
    // count as own.
    QTest::newRow("a web page") << QUrl(u"http://www.example.org/tavrinhelp/index.htm"_s)
                                << file(u"tavrinhelp/tavrin.css"_s) << false << false;
    // The path is that of the own index page, but the host is "server", so the page is not own
    // even though the path matches.
    QTest::newRow("a file on another host")
        << QUrl(u"file://server"_s + file(u"tavrinhelp/index.htm"_s).path())
        << file(u"tavrinhelp/tavrin.css"_s) << false << false;
}

void TestPageRules::ownPagesReadOnlyTheirFolder()
{
    QFETCH(QUrl, page);
    QFETCH(QUrl, target);
    QFETCH(bool, ownPage);
    QFETCH(bool, mayRead);
    QCOMPARE(PageRules::isOwnPage(page, m_own), ownPage);
    QCOMPARE(PageRules::mayReadLocalFile(page, target, m_own), mayRead);
    // Without a folder of its own the program has no own pages.
    QVERIFY(!PageRules::isOwnPage(page, QString()));
    // With an empty folder, every read is refused, whatever the page and target.
    QVERIFY(!PageRules::mayReadLocalFile(page, target, QString()));
}

void TestPageRules::newWindowTarget_data()
{
    QTest::addColumn<QUrl>("opener");
    QTest::addColumn<QUrl>("requested");
    QTest::addColumn<QUrl>("target");

    const QUrl web(u"https://www.example.org/page"_s);
    const QUrl local = file(u"other/page.htm"_s);
    // The query and fragment are expected back unchanged in the target.
    const QUrl there(u"http://there.example/x?y=1#z"_s);
    // Both web and local openers may open web addresses, and the requested URL is returned as it
    // is.
    QTest::newRow("web to web") << web << there << there;
    QTest::newRow("local to web") << local << there << there;
    QTest::newRow("local to local")
        << local << file(u"other/secret.txt"_s) << file(u"other/secret.txt"_s);
    // A web page may not open a local file. Like every refused row, it expects an empty QUrl.
    QTest::newRow("web to a local file") << web << file(u"other/secret.txt"_s) << QUrl();
    // An http address with an empty host is refused even though its scheme is allowed.
    QTest::newRow("web address without a host") << web << QUrl(u"http:///x"_s) << QUrl();
    // about:, empty, data:, javascript:, chrome: and qrc: URLs are all refused, whichever opener
    // asks.
    QTest::newRow("empty window") << web << QUrl(u"about:blank"_s) << QUrl();
    QTest::newRow("nothing") << web << QUrl() << QUrl();
    QTest::newRow("data") << local << QUrl(u"data:text/html,<b>x</b>"_s) << QUrl();
    QTest::newRow("script") << local << QUrl(u"javascript:alert(1)"_s) << QUrl();
    QTest::newRow("the browser's own page") << web << QUrl(u"chrome://crash"_s) << QUrl();
    QTest::newRow("the program's resources")
        << local << QUrl(u"qrc:/serializer/pageHtml.js"_s) << QUrl();
}

void TestPageRules::newWindowTarget()
{
    QFETCH(QUrl, opener);
    QFETCH(QUrl, requested);
    QFETCH(QUrl, target);
    QCOMPARE(PageRules::newWindowTarget(opener, requested), target);
}

void TestPageRules::dialogTitle_data()
{
    QTest::addColumn<QUrl>("origin");
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QString>("title");

    // The title uses the origin's host, not the page's.
    QTest::newRow("web page") << QUrl(u"https://www.example.org/"_s)
                              << QUrl(u"https://www.example.org/a/b.htm"_s) << u"www.example.org"_s;
    // When a frame's origin differs from the page, the origin's host is used.
    QTest::newRow("frame of another host")
        << QUrl(u"https://ads.example.net/"_s) << QUrl(u"https://www.example.org/a/b.htm"_s)
        << u"ads.example.net"_s;
    // The origin has no host, so the title falls back to the page's file name.
    QTest::newRow("local page") << QUrl(u"file:///"_s) << file(u"other/page.htm"_s)
                                << u"page.htm"_s;
    // Neither URL gives a name, so the fixed text "Web page" is used.
    QTest::newRow("nothing to name") << QUrl() << QUrl(u"data:text/html,x"_s) << u"Web page"_s;
}

void TestPageRules::dialogTitle()
{
    QFETCH(QUrl, origin);
    QFETCH(QUrl, page);
    QFETCH(QString, title);
    QCOMPARE(PageRules::dialogTitle(origin, page), title);
}

void TestPageRules::failureReason_data()
{
    // Each row gives the error number together with its net:: name.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("host not found")
        << -105 << u"net::ERR_NAME_NOT_RESOLVED"_s << u"host not found"_s;
    QTest::newRow("refused") << -102 << u"net::ERR_CONNECTION_REFUSED"_s << u"refused"_s;
    QTest::newRow("timed out") << -118 << u"net::ERR_CONNECTION_TIMED_OUT"_s << u"timed out"_s;
    // The two certificate errors share the same short reason.
    QTest::newRow("certificate of another name")
        << -200 << u"net::ERR_CERT_COMMON_NAME_INVALID"_s << u"certificate"_s;
    QTest::newRow("certificate of nobody known")
        << -202 << u"net::ERR_CERT_AUTHORITY_INVALID"_s << u"certificate"_s;
    QTest::newRow("local page to the web")
        << -138 << u"net::ERR_NETWORK_ACCESS_DENIED"_s << u"not allowed from a local page"_s;
    QTest::newRow("missing file") << -6 << u"net::ERR_FILE_NOT_FOUND"_s << u"file not found"_s;
    // An error without a phrase of its own is spelled from its name:
    // "net::ERR_CONTENT_DECODING_FAILED" gives "content decoding failed".
    QTest::newRow("an error without words of ours")
        << -330 << u"net::ERR_CONTENT_DECODING_FAILED"_s << u"content decoding failed"_s;
    // With no name, the number itself is shown, as in "error -999".
    QTest::newRow("an error without a name") << -999 << QString() << u"error -999"_s;
}

void TestPageRules::failureReason()
{
    QFETCH(int, error);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QCOMPARE(WebBrowser::failureReason(error, name), reason);
}

void TestPageRules::statusAfterLoad_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("status");

    // A local page reports HTTP status 0 and is shown as plain Complete.
    QTest::newRow("local page") << int(End::Complete) << 0 << QString() << u"Complete"_s;
    QTest::newRow("web page") << int(End::Complete) << 200 << QString() << u"Complete"_s;
    // 200 and 304 show plain Complete, while 404 and 500 add the code in parentheses.
    QTest::newRow("moved, then found") << int(End::Complete) << 304 << QString() << u"Complete"_s;
    QTest::newRow("not found") << int(End::Complete) << 404 << QString() << u"Complete (404)"_s;
    QTest::newRow("server error") << int(End::Complete) << 500 << QString() << u"Complete (500)"_s;
    // A failed load puts its reason after "Failed: ".
    QTest::newRow("refused") << int(End::Failed) << 0 << u"refused"_s << u"Failed: refused"_s;
    QTest::newRow("certificate") << int(End::Failed) << 0 << u"certificate"_s
                                 << u"Failed: certificate"_s;
    QTest::newRow("stopped") << int(End::Stopped) << 0 << QString() << u"Stopped"_s;
}

void TestPageRules::statusAfterLoad()
{
    QFETCH(int, end);
    QFETCH(int, httpStatus);
    QFETCH(QString, reason);
    QFETCH(QString, status);
    // end is stored in the table as an int and cast back to End. The braces fill the outcome in
    // the order end, HTTP status, reason.
    QCOMPARE(BrowserStatus::afterLoad({ End(end), httpStatus, reason }), status);
}

void TestPageRules::fileDownloadStatus_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("status");

    QTest::newRow("just begun") << int(DownloadState::InProgress) << qint64(0) << qint64(5000)
                                << QString() << u"Downloading 0%"_s;
    // 1000 of 3000 is 33.3%, and it is shown as the whole number 33.
    QTest::newRow("part way") << int(DownloadState::InProgress) << qint64(1000) << qint64(3000)
                              << QString() << u"Downloading 33%"_s;
    // Past the announced size (a server that said too little) never reads over 100%.
    QTest::newRow("more than announced") << int(DownloadState::InProgress) << qint64(9000)
                                         << qint64(3000) << QString() << u"Downloading 100%"_s;
    // A total of -1 means the size is unknown, so the bytes received are shown instead of a
    // percentage.
    QTest::newRow("size unknown") << int(DownloadState::InProgress) << qint64(2048) << qint64(-1)
                                  << QString()
                                  << u"Downloading "_s + QLocale().formattedDataSize(2048);
    QTest::newRow("saved") << int(DownloadState::Saved) << qint64(3000) << qint64(3000) << QString()
                           << u"Saved"_s;
    // For a cancelled download, the byte counts play no part in the text.
    QTest::newRow("cancelled") << int(DownloadState::Cancelled) << qint64(10) << qint64(3000)
                               << QString() << u"Download cancelled"_s;
    // A failed download puts its reason after "Failed: ", as a failed page load does.
    QTest::newRow("failed") << int(DownloadState::Failed) << qint64(10) << qint64(3000)
                            << u"network disconnected"_s << u"Failed: network disconnected"_s;
}

void TestPageRules::fileDownloadStatus()
{
    QFETCH(int, state);
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, reason);
    QFETCH(QString, status);
    // Only the four fields the rows vary are set; any other field keeps its default.
    WebBrowser::FileDownload download;
    download.state = DownloadState(state);
    download.received = received;
    download.total = total;
    download.reason = reason;
    QCOMPARE(BrowserStatus::fileDownload(download), status);
}

// QTEST_MAIN supplies main(), which runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPageRules)
#include "tst_pagerules.moc"
