/*
 * Runs the built webtavrin-harvest program as a separate process and checks its exit status,
 * standard output and standard error against tables of expected bytes. Each _data slot fills a
 * table, and its partner slot replays every row, either writing the page to a temporary file or
 * feeding it on standard input. initTestCase has to run first: it sets the program's path and
 * checks the shared temporary folder that several slots write fixed file names into.
 * copyWithScriptRenderer stages renderer failures by placing a copy of the program beside a shell
 * script that stands in for webtavrin-render. Signal handling and peak memory are checked on the
 * child process with POSIX calls.
 */
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Runs the real webtavrin-harvest as a script would.
class TestHarvestCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase first, then these private slots in declaration order, running
    // each _data slot to fill the table for the slot that follows it.
    void initTestCase();
    void harvest_data();
    void harvest();
    void help();
    void helpFirst_data();
    void helpFirst();
    void failedWrites_data();
    void failedWrites();
    void rendererEnds_data();
    void rendererEnds();
    void brokenProfiles_data();
    void brokenProfiles();
    void renderedBaseAddress();
    void batch_data();
    void batch();
    void listIsStreamed();
    void interrupted_data();
    void interrupted();
    void boundedMemory();
    void batchRendererEnds_data();
    void batchRendererEnds();

private:
    QString copyWithScriptRenderer(
        const QTemporaryDir &dir, const QByteArray &script, const QByteArray &pageText);

    // Absolute path of the built program, set by initTestCase before any other slot runs; every
    // slot that starts the real program, rather than a copy, reads it.
    QString m_program;
    // One temporary folder for the whole run, deleted along with the test object; slots reuse
    // fixed names in it, so each harvest row overwrites the page.html of the row before.
    QTemporaryDir m_dir;
};

void TestHarvestCommand::initTestCase()
{
    // TAVRIN_BIN_DIR has to expand to a string literal, since it is pasted into QStringLiteral;
    // the program is looked for under this fixed name in that folder.
    m_program = QStringLiteral(TAVRIN_BIN_DIR) + u"/webtavrin-harvest"_s;
    // A missing program fails initTestCase, which stops every later slot, and the failure message
    // names the path that was looked for.
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    QVERIFY(m_dir.isValid());
}

// A copy of the program in dir whose webtavrin-render is the shell script, and dir's page.html
// holding pageText: the copy's path, or nothing when they cannot be written.
QString TestHarvestCommand::copyWithScriptRenderer(
    const QTemporaryDir &dir, const QByteArray &script, const QByteArray &pageText)
{
    // The copy has to lie in the same folder as the script, because the renderer is found beside
    // the program, so each caller passes a fresh folder.
    const QString program = dir.filePath(u"webtavrin-harvest"_s);
    QFile renderer(dir.filePath(u"webtavrin-render"_s));
    QFile page(dir.filePath(u"page.html"_s));
    // Any failing step returns the empty string, which callers check with isEmpty. QFile::copy
    // fails when the target already exists. The script gets a shebang line, so the kernel runs it
    // with /bin/sh. flush puts its bytes on disk before the owner execute bit is added.
    if (!QFile::copy(m_program, program) || !renderer.open(QIODevice::WriteOnly)
        || renderer.write("#!/bin/sh\n" + script) < 0 || !renderer.flush()
        || !renderer.setPermissions(renderer.permissions() | QFile::ExeOwner)
        || !page.open(QIODevice::WriteOnly) || page.write(pageText) != pageText.size())
        return {};
    // The renderer and page files are closed by their destructors on return, so both are complete
    // before the caller starts the copy.
    return program;
}

void TestHarvestCommand::harvest_data()
{
    // Each row gives the page bytes, the options, whether the page goes through standard input,
    // and the exact exit status and standard output expected.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("viaStdin");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error"); // a part of standard error; empty: none at all
    // In output and error, @PAGE stands for the input as given: the page's path, or "-".

    const QByteArray mixed = "<html><body>\r\n<a href=http://a.com/>A</a><a href=rel.html>"
                             "<a href=\"HTTPS://B.com/x\"><a href=><a href=ftp://c.com>"
                             "<a href=http://a.com/></body></html>";
    QTest::newRow("http links in page order, duplicates kept")
        << mixed << QStringList {} << false << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    QTest::newRow("raw prints every entry")
        << mixed << QStringList { u"--raw"_s } << false << 0
        << QByteArray("http://a.com\nrel.html\nHTTPS://B.com/x\n\nftp://c.com\nhttp://a.com\n")
        << QByteArray();
    // A link far longer than the output block is written in slices; an emoji straddles the
    // first slice boundary, so it must not be split into two halves.
    const QByteArray longLink
        = "http://l/" + QByteArray(16384 - 10, 'q') + "\xf0\x9f\x98\x80" + QByteArray(200000, 'r');
    QTest::newRow("a link of hundreds of kilobytes")
        << "<body><a href=\"" + longLink + "\"><a href=http://n/></body>" << QStringList {} << false
        << 0 << longLink + "\nhttp://n\n"
        << QByteArray();
    // Both standard-input rows leave the page path off the command line; harvest() writes the page
    // into the process and closes the channel, so the program reads to end of file.
    QTest::newRow("standard input by -")
        << mixed << QStringList { u"-"_s } << true << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    QTest::newRow("standard input by default")
        << mixed << QStringList {} << true << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    // Status 0 with empty output: a region that holds no link is a finished scan, unlike the
    // missing-region rows below, which exit with 1.
    QTest::newRow("nothing found is still a scan")
        << QByteArray("<body><p>none</body>") << QStringList {} << false << 0 << QByteArray()
        << QByteArray();

    // The page's bytes are in the declared single-byte encoding, while the expected output holds
    // the UTF-8 forms of the same characters, so the output is UTF-8 whatever encoding the page
    // was written in.
    QTest::newRow("declared windows-1252")
        << QByteArray(
               "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\"><body>"
               "<a href=http://caf\xE9.fr/\x80></body>")
        << QStringList {} << false << 0 << QByteArray("http://caf\xC3\xA9.fr/\xE2\x82\xAC\n")
        << QByteArray();
    // Browsers read iso-8859-1 as windows-1252, so 0x80 is the euro sign.
    QTest::newRow("declared iso-8859-1")
        << QByteArray("<meta charset='ISO-8859-1'><body><a href=http://x.fr/\x80\xE9></body>")
        << QStringList {} << false << 0 << QByteArray("http://x.fr/\xE2\x82\xAC\xC3\xA9\n")
        << QByteArray();
    // With neither a declaration nor a byte-order mark, UTF-8 bytes are expected back unchanged.
    QTest::newRow("utf-8 without declaration")
        << QByteArray("<body><a href=http://caf\xC3\xA9.fr></body>") << QStringList {} << false << 0
        << QByteArray("http://caf\xC3\xA9.fr\n") << QByteArray();
    // The meta tag names windows-1252, yet the expected output equals the page's own UTF-8 bytes,
    // so the byte-order mark decides the encoding over the declaration.
    QTest::newRow("utf-8 byte-order mark over a declaration")
        << QByteArray(
               "\xEF\xBB\xBF<meta charset=windows-1252><body><a href=http://caf\xC3\xA9.fr></body>")
        << QStringList {} << false << 0 << QByteArray("http://caf\xC3\xA9.fr\n") << QByteArray();
    // The page text follows the FF FE mark as UTF-16. size() counts 16-bit units, so size() * 2
    // bytes are copied from the raw buffer. The expected line is the same UTF-8 address as in the
    // rows above.
    const QString utf16Page = u"<body><a href=http://caf\u00e9.fr></body>"_s;
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(utf16Page.utf16()), utf16Page.size() * 2);
    QTest::newRow("utf-16 byte-order mark")
        << utf16 << QStringList {} << false << 0 << QByteArray("http://caf\xC3\xA9.fr\n")
        << QByteArray();

    // Three candidate regions: a link inside each table and one between the two <br clear=all>
    // tags. The rows below choose among them with --begin, --end and --last.
    const QByteArray regions = "<table><a href=http://1></table><table><a href=http://2></table>"
                               "<br clear=all><a href=http://3><br clear=all>";
    // Expected: status 0 and nothing printed. The last </table> is followed at once by <br
    // clear=all>, so the region between them holds no link, and an empty region is still a scan.
    QTest::newRow("--last") << regions
                            << QStringList { u"--begin"_s, u"</table>"_s, u"--end"_s,
                                   u"<br clear=all>"_s, u"--last"_s }
                            << false << 0 << QByteArray() << QByteArray();
    QTest::newRow("custom region")
        << regions << QStringList { u"--begin"_s, u"<TABLE>"_s, u"--end"_s, u"</table>"_s } << false
        << 0 << QByteArray("http://1\n") << QByteArray();
    QTest::newRow("--ignore") << QByteArray(
        "<body><a href=http://www.google.com/x><a href=http://y.org></body>")
                              << QStringList { u"--ignore"_s, u"GOOGLE.com"_s } << false << 0
                              << QByteArray("http://y.org\n") << QByteArray();
    // --key names the attribute whose value is harvested instead of href; the href value r is
    // relative and would print nothing anyway.
    QTest::newRow("--key") << QByteArray("<body><a href=r onmouseover=\"http://z.net\"></body>")
                           << QStringList { u"--key"_s, u"onmouseover="_s } << false << 0
                           << QByteArray("http://z.net\n") << QByteArray();

    // Status 1 for a page lacking its region: this page has no body text at all. Only the
    // program's name prefix is checked, because the rest of the message is not pinned down here.
    QTest::newRow("begin missing")
        << QByteArray("<html><a href=http://x></html>") << QStringList {} << false << 1
        << QByteArray() << QByteArray("webtavrin-harvest: ");
    // The only </body> comes before <body>, so no end tag follows the begin text, and the message
    // names that end tag.
    QTest::newRow("end missing after begin")
        << QByteArray("</body><body><a href=http://x>") << QStringList {} << false << 1
        << QByteArray() << QByteArray("</body>");
    // An empty file is not an empty scan: with no begin text to find, it exits with 1, like a page
    // missing its markers.
    QTest::newRow("empty page") << QByteArray() << QStringList {} << false << 1 << QByteArray()
                                << QByteArray("webtavrin-harvest: ");
    // Status 2 marks a wrong command line, as against 1 for a page that cannot be scanned.
    QTest::newRow("unknown option") << mixed << QStringList { u"--bogus"_s } << false << 2
                                    << QByteArray() << QByteArray("--bogus");
    // viaStdin is true, so no path is appended and --begin really has nothing after it; if the
    // page's path were appended, it would be taken as the value.
    QTest::newRow("option without its value") << mixed << QStringList { u"--begin"_s } << true << 2
                                              << QByteArray() << QByteArray("--begin");
    // A day is the longest timeout; more would overflow the timers' milliseconds.
    QTest::newRow("timeout of a day")
        << mixed << QStringList { u"--timeout"_s, u"86400"_s } << false << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    // 86400 seconds is 86,400,000 milliseconds and is accepted, while one second more is refused
    // by the one-day cap.
    QTest::newRow("timeout past a day") << mixed << QStringList { u"--timeout"_s, u"86401"_s }
                                        << false << 2 << QByteArray() << QByteArray("--timeout");
    // 2147484 seconds would be 2,147,484,000 milliseconds, just past the int limit of
    // 2,147,483,647; it is refused with the same --timeout message as any value past a day.
    QTest::newRow("timeout past an int of milliseconds")
        << mixed << QStringList { u"--timeout"_s, u"2147484"_s } << false << 2 << QByteArray()
        << QByteArray("--timeout");
    // Zero, and in the next row a fraction, are refused too: the value must be a whole number of
    // seconds from 1.
    QTest::newRow("timeout of no time") << mixed << QStringList { u"--timeout"_s, u"0"_s } << false
                                        << 2 << QByteArray() << QByteArray("--timeout");
    QTest::newRow("timeout not a number") << mixed << QStringList { u"--timeout"_s, u"1.5"_s }
                                          << false << 2 << QByteArray() << QByteArray("--timeout");

    // Options are written one way only: the forms other tools accept are unknown options here.
    const auto unknown = [](const char *option) {
        // Builds the whole one-line message, with the prefix, the argument as given and the hint,
        // so these rows check its full text.
        return "webtavrin-harvest: unknown option " + QByteArray(option) + " (see --help)\n";
    };
    // Every form that other parsers would split or expand is taken whole as one unknown argument,
    // and the message repeats it unchanged.
    QTest::newRow("--name=value") << mixed << QStringList { u"--engine=google"_s } << false << 2
                                  << QByteArray() << unknown("--engine=google");
    QTest::newRow("--flag=value") << mixed << QStringList { u"--raw=1"_s } << false << 2
                                  << QByteArray() << unknown("--raw=1");
    QTest::newRow("-name for --name") << mixed << QStringList { u"-engine"_s, u"google"_s } << false
                                      << 2 << QByteArray() << unknown("-engine");
    QTest::newRow("-help") << mixed << QStringList { u"-help"_s } << false << 2 << QByteArray()
                           << unknown("-help");
    QTest::newRow("--h") << mixed << QStringList { u"--h"_s } << false << 2 << QByteArray()
                         << unknown("--h");
    QTest::newRow("short options run together")
        << mixed << QStringList { u"-hx"_s } << false << 2 << QByteArray() << unknown("-hx");
    QTest::newRow("-- does not end the options")
        << mixed << QStringList { u"--"_s } << false << 2 << QByteArray() << unknown("--");
    // The input - comes first and --raw after it, and the raw list is printed, so options are read
    // after an input as well as before it.
    QTest::newRow("options after the input")
        << mixed << QStringList { u"-"_s, u"--raw"_s } << true << 0
        << QByteArray("http://a.com\nrel.html\nHTTPS://B.com/x\n\nftp://c.com\nhttp://a.com\n")
        << QByteArray();

    // A value is the next argument whatever it looks like.
    QTest::newRow("an option's name as a value")
        << QByteArray(
               "<a href=http://before.example/>--raw<a href=rel.html><a href=http://after.example/>"
               "</body>")
        << QStringList { u"--begin"_s, u"--raw"_s } << false << 0
        << QByteArray("http://after.example\n") << QByteArray();
    QTest::newRow("- as a value") << QByteArray(
        "<body><a href=http://a-b.example/><a href=http://c.example/></body>")
                                  << QStringList { u"--ignore"_s, u"-"_s } << false << 0
                                  << QByteArray("http://c.example\n") << QByteArray();
    // -h is taken as the end tag, not as help: the status is 1, and the message quotes the default
    // begin text body beside the end tag -h.
    QTest::newRow("-h as a value")
        << mixed << QStringList { u"--end"_s, u"-h"_s } << false << 1 << QByteArray()
        << QByteArray(
               "webtavrin-harvest: the page has no \"body\" followed by the end tag \"-h\"\n");

    // An option given again replaces its value; each --timeout must be good all the same.
    QTest::newRow("last --begin wins")
        << mixed << QStringList { u"--begin"_s, u"nothere"_s, u"--begin"_s, u"body"_s } << false
        << 0 << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    // Engine names are matched without regard to case: ALL replaces nope, and the all engine gives
    // the same output as the default harvest of mixed.
    QTest::newRow("last --engine wins")
        << mixed << QStringList { u"--engine"_s, u"nope"_s, u"--engine"_s, u"ALL"_s } << false << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    // The last value is the one judged, so an unknown engine given last fails even after a known
    // one.
    QTest::newRow("last --engine unknown")
        << mixed << QStringList { u"--engine"_s, u"all"_s, u"--engine"_s, u"nope"_s } << false << 2
        << QByteArray() << QByteArray("webtavrin-harvest: unknown engine nope (see --help)\n");
    // Each --timeout is checked when it is read, so a later good value does not rescue an earlier
    // bad one.
    QTest::newRow("a bad --timeout before a good one")
        << mixed << QStringList { u"--timeout"_s, u"abc"_s, u"--timeout"_s, u"5"_s } << false << 2
        << QByteArray() << QByteArray("--timeout");

    // The checks of the whole line, in their order.
    const QByteArray notWithEngine = "webtavrin-harvest: --engine does not go with --begin, --end, "
                                     "--last, --ignore or --key\n";
    // --engine with any region option is refused with one message that lists them all.
    QTest::newRow("engine with a begin text")
        << mixed << QStringList { u"--engine"_s, u"google"_s, u"--begin"_s, u"x"_s } << false << 2
        << QByteArray() << notWithEngine;
    // The refusal does not depend on order: --last given before the engine all is refused the same
    // way.
    QTest::newRow("--last before the engine all")
        << mixed << QStringList { u"--last"_s, u"--engine"_s, u"all"_s } << false << 2
        << QByteArray() << notWithEngine;
    // An unknown engine name is reported before the empty begin text, which fixes one step in the
    // order of the whole-line checks.
    QTest::newRow("unknown engine before the empty begin")
        << mixed << QStringList { u"--engine"_s, u"nope"_s, u"--begin"_s, u""_s } << false << 2
        << QByteArray() << QByteArray("webtavrin-harvest: unknown engine nope (see --help)\n");
    const QByteArray emptyMarker
        = "webtavrin-harvest: the begin text and the end tag may not be empty\n";
    // An empty begin text or end tag is refused; in the next row the empty end is told before the
    // bad key, because the marker check comes first.
    QTest::newRow("empty begin") << mixed << QStringList { u"--begin"_s, u""_s } << false << 2
                                 << QByteArray() << emptyMarker;
    QTest::newRow("empty end before a bad key")
        << mixed << QStringList { u"--end"_s, u""_s, u"--key"_s, u"h"_s } << false << 2
        << QByteArray() << emptyMarker;
    const QByteArray badKey = "webtavrin-harvest: the key must name an attribute, such as href=\n";
    // Both h and, in the next row, a> are refused as keys; the message gives href= as an example
    // of the expected form.
    QTest::newRow("one-letter key")
        << mixed << QStringList { u"--key"_s, u"h"_s } << false << 2 << QByteArray() << badKey;
    QTest::newRow("key with >") << mixed << QStringList { u"--key"_s, u"a>"_s } << false << 2
                                << QByteArray() << badKey;
    const QByteArray renderStdin
        = "webtavrin-harvest: --render needs a file or an address, not standard input\n";
    // With no input given, the page would come from standard input, which --render cannot load, so
    // the default input is refused just as an explicit - is.
    QTest::newRow("render standard input")
        << mixed << QStringList { u"--render"_s } << true << 2 << QByteArray() << renderStdin;
    // --dump on standard input is refused with the same message as --render.
    QTest::newRow("dump standard input by -")
        << mixed << QStringList { u"--dump"_s, u"-"_s } << true << 2 << QByteArray() << renderStdin;

    // The rewrites of today's pages.
    const QByteArray today
        = "<body><a href=../up.html><a href=\"/url?q=http://t.example/&amp;sa=U\"><a href=#top>"
          "<a href=javascript:go()><a href=\"https://Www.Example.com/a\"><a href=sub/x?y#z>"
          "<a href=\"https://www.example.com/a\"><a href=\"https://www.example.com/A\"></body>";
    // Without rewrites only the three absolute https links are printed: the relative, fragment,
    // javascript and wrapper links are dropped, and the repeat that differs only in host case
    // stays.
    const QByteArray todayPlain
        = "https://Www.Example.com/a\nhttps://www.example.com/a\nhttps://www.example.com/A\n";
    QTest::newRow("rewrites off: as always")
        << today << QStringList {} << false << 0 << todayPlain << QByteArray();
    // Worked against the base /d/p.html: ../up.html climbs to /up.html, /url?... keeps the host
    // root with &amp; read as &, sub/x?y#z lands in /d/ with its query and fragment, and #top and
    // javascript:go() give no web address and drop out.
    QTest::newRow("--base resolves relative links")
        << today << QStringList { u"--base"_s, u"http://h.example/d/p.html?q=1"_s } << false << 0
        << QByteArray("http://h.example/up.html\nhttp://h.example/url?q=http://t.example/&sa=U\n"
                      "https://Www.Example.com/a\nhttp://h.example/d/sub/x?y#z\n"
                      "https://www.example.com/a\nhttps://www.example.com/A\n")
        << QByteArray();
    // With --raw, the entries that resolve to no http address are printed as written, while x
    // still resolves against the base.
    QTest::newRow("--base with --raw keeps what resolves to no web address")
        << QByteArray("<body><a href=#top><a href=javascript:go()><a href=x></body>")
        << QStringList { u"--raw"_s, u"--base"_s, u"https://h.example/"_s } << false << 0
        << QByteArray("#top\njavascript:go()\nhttps://h.example/x\n") << QByteArray();
    // --unwrap takes the target out of the /url?q= wrapper even without a base; it is printed
    // first because the wrapper is the first link that yields an address.
    QTest::newRow("--unwrap") << today << QStringList { u"--unwrap"_s } << false << 0
                              << "http://t.example/\n" + todayPlain << QByteArray();
    QTest::newRow("--unique") << today << QStringList { u"--unique"_s } << false << 0
                              << QByteArray(
                                     "https://Www.Example.com/a\nhttps://www.example.com/A\n")
                              << QByteArray();
    QTest::newRow("all three, from standard input")
        << today
        << QStringList { u"--unique"_s, u"--unwrap"_s, u"--base"_s, u"http://www.google.com/s"_s }
        << true << 0
        << QByteArray("http://www.google.com/up.html\nhttp://t.example/\n"
                      "https://Www.Example.com/a\nhttp://www.google.com/sub/x?y#z\n"
                      "https://www.example.com/A\n")
        << QByteArray();
    // A file has no base address of its own.
    QTest::newRow("--resolve without a base keeps the links")
        << today << QStringList { u"--resolve"_s } << false << 0 << todayPlain << QByteArray();
    // With two --base values, only the second is used to resolve x.
    QTest::newRow("the last --base wins")
        << QByteArray("<body><a href=x></body>")
        << QStringList { u"--base"_s, u"http://one.example/"_s, u"--base"_s,
               u"http://two.example/"_s }
        << false << 0 << QByteArray("http://two.example/x\n") << QByteArray();
    // The host of the base is printed in lower case, yet a and A both stay because their paths
    // differ; b lies outside the <p> region and is not printed.
    QTest::newRow("rewrites with a custom region")
        << QByteArray("<p><a href=a><a href=A></p><a href=b>")
        << QStringList { u"--begin"_s, u"<p>"_s, u"--end"_s, u"</p>"_s, u"--base"_s,
               u"http://H.example/"_s }
        << false << 0 << QByteArray("http://h.example/a\nhttp://h.example/A\n") << QByteArray();
    // The message shared by every rewrite option given with an engine, the results engine included
    // further down.
    const QByteArray rewritesNotWithEngine = "webtavrin-harvest: --engine does not go with --base, "
                                             "--resolve, --unwrap or --unique\n";
    QTest::newRow("--unique with an engine")
        << mixed << QStringList { u"--engine"_s, u"google"_s, u"--unique"_s } << false << 2
        << QByteArray() << rewritesNotWithEngine;
    QTest::newRow("--unwrap before the engine all")
        << mixed << QStringList { u"--unwrap"_s, u"--engine"_s, u"all"_s } << false << 2
        << QByteArray() << rewritesNotWithEngine;
    QTest::newRow("--base with an engine")
        << mixed << QStringList { u"--engine"_s, u"yahoo"_s, u"--base"_s, u"http://h.example/"_s }
        << false << 2 << QByteArray() << rewritesNotWithEngine;
    // The message repeats the refused value as given, the empty one included.
    const auto badBase = [](const char *base) {
        return "webtavrin-harvest: --base needs an absolute http or https address, not "
            + QByteArray(base) + '\n';
    };
    // The refused bases: no scheme, a scheme other than http or https, no host, an empty host, a
    // space in the host, a bare name, and the empty string.
    for (const char *base : { "/relative/path", "ftp://files.example/", "file:///tmp/", "http://",
             "http:///no-host", "h.example", "http://bad host.example/", "" }) {
        QTest::addRow("--base %s", base)
            << mixed << QStringList { u"--base"_s, QString::fromLatin1(base) } << false << 2
            << QByteArray() << badBase(base);
    }
    QTest::newRow("--base without its value")
        << mixed << QStringList { u"--base"_s } << true << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: option --base needs a value\n");

    // The first argument that cannot be taken ends the reading: what follows it is not looked at.
    QTest::newRow("unknown option before --help")
        << mixed << QStringList { u"--bogus"_s, u"--help"_s } << true << 2 << QByteArray()
        << unknown("--bogus");
    // A bad --timeout is refused as it is read, before --help is reached, so the help is not
    // shown.
    QTest::newRow("bad timeout before --help")
        << mixed << QStringList { u"--timeout"_s, u"0"_s, u"--help"_s } << true << 2 << QByteArray()
        << QByteArray(
               "webtavrin-harvest: --timeout needs a whole number of seconds from 1 to 86400\n");
    // The first bad argument in order is the one told: here the timeout, and in the next row the
    // unknown option.
    QTest::newRow("bad timeout before an unknown option")
        << mixed << QStringList { u"--timeout"_s, u"0"_s, u"--bogus"_s } << true << 2
        << QByteArray() << QByteArray("--timeout needs");
    QTest::newRow("unknown option before a bad timeout")
        << mixed << QStringList { u"--bogus"_s, u"--timeout"_s, u"0"_s } << true << 2
        << QByteArray() << unknown("--bogus");
    // The inputs a and b are never opened: the unknown option after them stops the run before any
    // page is read.
    QTest::newRow("inputs before an unknown option")
        << mixed << QStringList { u"a"_s, u"b"_s, u"--bogus"_s } << true << 2 << QByteArray()
        << unknown("--bogus");
    // How the addresses are printed: alone, with their titles, or as JSON. The tag scanner's
    // harvests have no titles.
    QTest::newRow("--format lines is as always")
        << mixed << QStringList { u"--format"_s, u"lines"_s } << false << 0
        << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n") << QByteArray();
    // Each tsv line holds the page as given, the address and an empty title, separated by tabs;
    // harvest() replaces @PAGE before comparing.
    QTest::newRow("--format tsv") << mixed << QStringList { u"--format"_s, u"tsv"_s } << false << 0
                                  << QByteArray("@PAGE\thttp://a.com\t\n@PAGE\tHTTPS://B.com/x\t\n"
                                                "@PAGE\thttp://a.com\t\n")
                                  << QByteArray();
    QTest::newRow("--format jsonl")
        << mixed << QStringList { u"--format"_s, u"jsonl"_s } << false << 0
        << QByteArray("{\"page\":\"@PAGE\",\"url\":\"http://a.com\",\"title\":\"\"}\n"
                      "{\"page\":\"@PAGE\",\"url\":\"HTTPS://B.com/x\",\"title\":\"\"}\n"
                      "{\"page\":\"@PAGE\",\"url\":\"http://a.com\",\"title\":\"\"}\n")
        << QByteArray();
    // From standard input, the page field is -.
    QTest::newRow("--format jsonl from standard input")
        << QByteArray("<body><a href=http://a.com/></body>")
        << QStringList { u"--format"_s, u"jsonl"_s } << true << 0
        << QByteArray("{\"page\":\"-\",\"url\":\"http://a.com\",\"title\":\"\"}\n") << QByteArray();
    // What JSON and a tab-separated line cannot hold as it stands.
    const QByteArray awkward
        = "<body><a href=http://q.example/a\"b\\c\x01\xC3\xA9\xF0\x9F\x98\x80></body>";
    QTest::newRow("--format jsonl escapes")
        << awkward << QStringList { u"--format"_s, u"jsonl"_s } << false << 0
        << QByteArray("{\"page\":\"@PAGE\",\"url\":\"http://q.example/a\\\"b\\\\c\\u0001\xC3\xA9"
                      "\xF0\x9F\x98\x80\",\"title\":\"\"}\n")
        << QByteArray();
    // An engine's harvest, from its fixture page and the list the window shows for it.
    const auto fixture = [](const char *name) {
        // The fixtures lie two folders above TEST_DATA_DIR, in harvest/data; cleanPath folds the
        // .. parts.
        QFile file(QDir::cleanPath(
            QStringLiteral(TEST_DATA_DIR "/../../harvest/data/") + QString::fromLatin1(name)));
        // An unreadable fixture gives an empty page, which then fails its row rather than the
        // table.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray googleLinks = fixture("google.links");
    // The Google fixture's list must hold four addresses, since the next rows build their
    // expectations from it.
    QVERIFY(googleLinks.count('\n') == 4);
    // The expected tsv is derived from the list: each line break becomes a tab and a break for the
    // empty title, and each http gets the page and a tab in front. This holds only while each line
    // contains http once, at its start.
    QTest::newRow("--format tsv with an engine")
        << fixture("google.htm")
        << QStringList { u"--engine"_s, u"google"_s, u"--format"_s, u"tsv"_s } << false << 0
        << QByteArray(googleLinks).replace("\n", "\t\n").replace("http", "@PAGE\thttp")
        << QByteArray();
    // The same derivation for jsonl: the empty title field and closing brace go before each break,
    // and the opening page and url fields go before each http.
    QTest::newRow("--format jsonl with an engine")
        << fixture("google.htm")
        << QStringList { u"--engine"_s, u"google"_s, u"--format"_s, u"jsonl"_s } << false << 0
        << QByteArray(googleLinks)
               .replace("\n", "\",\"title\":\"\"}\n")
               .replace("http", "{\"page\":\"@PAGE\",\"url\":\"http")
        << QByteArray();
    QTest::newRow("--format with --raw and --unique")
        << mixed << QStringList { u"--raw"_s, u"--unique"_s, u"--format"_s, u"tsv"_s } << false << 0
        << QByteArray("@PAGE\thttp://a.com\t\n@PAGE\trel.html\t\n@PAGE\tHTTPS://B.com/x\t\n"
                      "@PAGE\t\t\n@PAGE\tftp://c.com\t\n")
        << QByteArray();
    QTest::newRow("--format with a custom region")
        << regions
        << QStringList { u"--begin"_s, u"<TABLE>"_s, u"--end"_s, u"</table>"_s, u"--format"_s,
               u"jsonl"_s }
        << false << 0 << QByteArray("{\"page\":\"@PAGE\",\"url\":\"http://1\",\"title\":\"\"}\n")
        << QByteArray();
    QTest::newRow("the last --format wins")
        << mixed << QStringList { u"--format"_s, u"jsonl"_s, u"--format"_s, u"tsv"_s } << false << 0
        << QByteArray("@PAGE\thttp://a.com\t\n@PAGE\tHTTPS://B.com/x\t\n@PAGE\thttp://a.com\t\n")
        << QByteArray();
    const auto badFormat = [](const char *format) {
        return "webtavrin-harvest: unknown format " + QByteArray(format)
            + ": lines, tsv or jsonl (see --help)\n";
    };
    // Only the three lower-case names lines, tsv and jsonl are known; the message names the
    // refused value and the allowed ones.
    QTest::newRow("--format xml") << mixed << QStringList { u"--format"_s, u"xml"_s } << false << 2
                                  << QByteArray() << badFormat("xml");
    QTest::newRow("--format in capitals") << mixed << QStringList { u"--format"_s, u"TSV"_s }
                                          << false << 2 << QByteArray() << badFormat("TSV");
    QTest::newRow("--format empty") << mixed << QStringList { u"--format"_s, u""_s } << false << 2
                                    << QByteArray() << badFormat("");
    QTest::newRow("--format without its value")
        << mixed << QStringList { u"--format"_s } << true << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: option --format needs a value\n");
    // A bad --format is refused as it is read, before --help, like a bad timeout.
    QTest::newRow("a bad --format before --help")
        << mixed << QStringList { u"--format"_s, u"csv"_s, u"--help"_s } << true << 2
        << QByteArray() << badFormat("csv");

    // --pages, --profiles and --engine results, refused before any browser starts.
    const QByteArray badPages
        = "webtavrin-harvest: --pages needs a whole number of pages from 1 to 1000\n";
    // Each value is given with --render, so only the count is at fault: zero, past 1000, negative,
    // a word, a decimal and the empty string.
    for (const char *pages : { "0", "1001", "-1", "two", "2.0", "" }) {
        QTest::addRow("--pages %s", pages)
            << mixed << QStringList { u"--render"_s, u"--pages"_s, QString::fromLatin1(pages) }
            << false << 2 << QByteArray() << badPages;
    }
    // --pages alone is refused, because it needs --render or --engine results.
    QTest::newRow("--pages without the browser")
        << mixed << QStringList { u"--pages"_s, u"2"_s } << false << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: --pages follows the next-page links in the browser: it "
                      "goes with --render or --engine results\n");
    QTest::newRow("--pages with --dump")
        << mixed << QStringList { u"--dump"_s, u"--pages"_s, u"2"_s } << false << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: --pages does not go with --dump\n");
    QTest::newRow("--profiles without results or pages")
        << mixed << QStringList { u"--render"_s, u"--profiles"_s, u"/tmp"_s } << false << 2
        << QByteArray()
        << QByteArray("webtavrin-harvest: --profiles goes with --engine results or --pages\n");
    // --engine results, like --render, needs a file or an address, so standard input is refused.
    QTest::newRow("--engine results from standard input")
        << mixed << QStringList { u"--engine"_s, u"results"_s } << true << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: --engine results reads the page in the browser: it needs "
                      "a file or an address, not standard input\n");
    QTest::newRow("--engine results with --raw")
        << mixed << QStringList { u"--engine"_s, u"results"_s, u"--raw"_s } << false << 2
        << QByteArray()
        << QByteArray("webtavrin-harvest: --engine results does not go with --raw\n");
    // --engine results shares the rewrite refusal of the other engines; the next row shows it also
    // shares the region refusal, with its name in mixed case.
    QTest::newRow("--engine results with --unique")
        << mixed << QStringList { u"--engine"_s, u"results"_s, u"--unique"_s } << false << 2
        << QByteArray() << rewritesNotWithEngine;
    QTest::newRow("--engine results with a begin text")
        << mixed << QStringList { u"--engine"_s, u"Results"_s, u"--begin"_s, u"x"_s } << false << 2
        << QByteArray() << notWithEngine;
    // result is not taken as short for results: only the full name is an engine.
    QTest::newRow("--engine result is no engine")
        << mixed << QStringList { u"--engine"_s, u"result"_s } << false << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: unknown engine result (see --help)\n");

    // --input - takes the list from standard input, so a page input - on the same line is refused.
    QTest::newRow("standard input for the list and a page")
        << mixed << QStringList { u"--input"_s, u"-"_s, u"-"_s } << true << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: standard input cannot hold both the list of inputs and "
                      "a page\n");
    // With several inputs, a - among them is still refused for --render.
    QTest::newRow("--render of standard input among other inputs")
        << mixed << QStringList { u"--render"_s, u"a.html"_s, u"-"_s } << true << 2 << QByteArray()
        << QByteArray(
               "webtavrin-harvest: --render needs a file or an address, not standard input\n");
    // --jobs takes whole numbers from 1 to 64: 0, 65, a word and the empty string fail.
    for (const char *jobs : { "0", "65", "x", "" }) {
        QTest::addRow("--jobs %s", jobs)
            << mixed << QStringList { u"--jobs"_s, QString::fromLatin1(jobs) } << false << 2
            << QByteArray()
            << QByteArray("webtavrin-harvest: --jobs needs a whole number of pages from 1 to 64\n");
    }
    QTest::newRow("--per-host 0")
        << mixed << QStringList { u"--per-host"_s, u"0"_s } << false << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: --per-host needs a whole number of pages from 1 to 64\n");
    // --delay takes a number of seconds from 0 to 3600 that may have a fraction, as 0.25 below
    // shows; negative values, past an hour, nan, inf and a unit suffix are refused.
    for (const char *delay : { "-1", "3601", "nan", "inf", "1s" }) {
        QTest::addRow("--delay %s", delay)
            << mixed << QStringList { u"--delay"_s, QString::fromLatin1(delay) } << false << 2
            << QByteArray()
            << QByteArray("webtavrin-harvest: --delay needs a number of seconds from 0 to 3600\n");
    }
    // They are taken by a run of one file too, where they change nothing.
    QTest::newRow("--jobs, --per-host, --delay and --quiet on a file")
        << mixed
        << QStringList { u"--jobs"_s, u"1"_s, u"--per-host"_s, u"3"_s, u"--delay"_s, u"0.25"_s,
               u"--quiet"_s }
        << false << 0 << QByteArray("http://a.com\nHTTPS://B.com/x\nhttp://a.com\n")
        << QByteArray();

    // A second --timeout without a value fails even though the first was good; viaStdin keeps the
    // page path from being taken as that value.
    QTest::newRow("value missing after a good timeout")
        << mixed << QStringList { u"--timeout"_s, u"5"_s, u"--timeout"_s } << true << 2
        << QByteArray() << QByteArray("webtavrin-harvest: option --timeout needs a value\n");
}

void TestHarvestCommand::harvest()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, options);
    QFETCH(bool, viaStdin);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);

    // Every row uses the same page.html in m_dir, overwritten each time.
    const QString path = m_dir.filePath(u"page.html"_s);
    // given is what the program prints as the page name: - for standard input, otherwise the path
    // in the file system's encoding.
    const QByteArray given = viaStdin ? QByteArray("-") : QFile::encodeName(path);
    output.replace("@PAGE", given);
    error.replace("@PAGE", given);
    QProcess process;
    QStringList arguments = options;
    // On standard input, the page is written only after the process has started, and the channel
    // is closed so the program reads to end of file.
    if (viaStdin) {
        process.start(m_program, arguments);
        QVERIFY(process.waitForStarted());
        process.write(page);
        process.closeWriteChannel();
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(page);
        file.close();
        // Options that take no input of their own come first, as a user types them.
        arguments.append(path);
        // The path goes after the options, so a last option that wants a value would take the
        // path; the rows that test a missing value use viaStdin instead.
        process.start(m_program, arguments);
    }
    // Thirty seconds bound a hung run; on failure the QProcess destructor kills the process.
    QVERIFY(process.waitForFinished(30000));
    const QByteArray err = process.readAllStandardError();
    // The exit status is checked before the code, so a crash is reported as a crash rather than as
    // a wrong code.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(process.readAllStandardOutput(), output);
    // An empty expectation means standard error must be empty; otherwise the expected text only
    // has to appear in it, and the error must still be a single line.
    if (error.isEmpty()) {
        QCOMPARE(err, QByteArray());
    } else {
        QVERIFY2(err.contains(error), err.constData());
        QCOMPARE(err.count('\n'), 1); // one line
    }
}

void TestHarvestCommand::help()
{
    QProcess process;
    // --help prints the usage to standard output with status 0.
    process.start(m_program, { u"--help"_s });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().startsWith("Usage: webtavrin-harvest"));

    // A path that does not exist is a usage error with status 2, and the message names the file.
    process.start(m_program, { m_dir.filePath(u"no such page.html"_s) });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("no such page.html"));
}

void TestHarvestCommand::helpFirst_data()
{
    QTest::addColumn<QStringList>("options");

    QTest::newRow("-h") << QStringList { u"-h"_s };
    QTest::newRow("after the input") << QStringList { u"page.html"_s, u"--help"_s };
    QTest::newRow("before an unknown option") << QStringList { u"--help"_s, u"--bogus"_s };
    QTest::newRow("before a second input") << QStringList { u"a"_s, u"--help"_s, u"b"_s };
    QTest::newRow("before a bad timeout") << QStringList { u"--help"_s, u"--timeout"_s, u"0"_s };
    QTest::newRow("before an option without its value") << QStringList { u"-h"_s, u"--begin"_s };
    // The checks of the whole line come after the reading, which the help ends.
    QTest::newRow("after an unknown engine")
        << QStringList { u"--engine"_s, u"nope"_s, u"--help"_s };
    QTest::newRow("with render from standard input") << QStringList { u"--render"_s, u"-h"_s };
}

// --help shows the help and does nothing else, unless an argument before it was refused.
void TestHarvestCommand::helpFirst()
{
    QFETCH(QStringList, options);

    QProcess process;
    // The reference help text comes from a plain --help run, so each row must print exactly the
    // same bytes.
    process.start(m_program, { u"--help"_s });
    QVERIFY(process.waitForFinished(30000));
    const QByteArray usage = process.readAllStandardOutput();
    QVERIFY(usage.startsWith("Usage: webtavrin-harvest"));

    process.start(m_program, options);
    process.closeWriteChannel(); // a harvest of standard input would end at once, not hang
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Status 0 and an empty standard error, even where an argument after --help, or the whole-line
    // checks, would have failed.
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), usage);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestHarvestCommand::failedWrites_data()
{
    QTest::addColumn<int>("linkCount");
    // A short list fails only when it is flushed, a long one while it is written.
    QTest::newRow("fails at the flush") << 3;
    QTest::newRow("fails while writing") << 20000;
}

// Output that does not reach its file is an error, not a scan.
void TestHarvestCommand::failedWrites()
{
    QFETCH(int, linkCount);
    // /dev/full opens normally but fails every write with a no-space error, which these rows rely
    // on.
    if (!QFile::exists(u"/dev/full"_s))
        QSKIP("no /dev/full here");
    // Builds linkCount anchors with distinct addresses, each printing its own line: 3 give a few
    // dozen bytes, and 20000 give hundreds of kilobytes.
    QByteArray page = "<body>";
    for (int i = 0; i < linkCount; ++i)
        page += "<a href=http://site.example/" + QByteArray::number(i) + ">";
    page += "</body>";
    const QString path = m_dir.filePath(u"links.html"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(page);
    file.close();

    QProcess process;
    process.setStandardOutputFile(u"/dev/full"_s);
    process.start(m_program, { path });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Status 2 and a single error line beginning with "cannot write"; standard output goes to the
    // device, so there is nothing to compare.
    QCOMPARE(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(
        err.startsWith("webtavrin-harvest: cannot write") && err.count('\n') == 1, err.constData());
}

void TestHarvestCommand::rendererEnds_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("options"); // before the page
    QTest::addColumn<QByteArray>("message"); // the whole of standard error

    // kill -9 $$ kills the shell running the script, so the program sees its renderer end by a
    // signal.
    QTest::newRow("crash") << QByteArray("kill -9 $$\n") << QStringList { u"--render"_s }
                           << QByteArray("webtavrin-harvest: the page renderer crashed\n");
    // An exit status with nothing on standard error is reported with that status.
    QTest::newRow("silent failure")
        << QByteArray("exit 3\n") << QStringList { u"--render"_s }
        << QByteArray("webtavrin-harvest: the page renderer exited with status 3\n");
    // A renderer that says why needs no second word.
    QTest::newRow("failure it explains")
        << QByteArray("echo 'webtavrin-harvest: cannot render x' >&2\nexit 2\n")
        << QStringList { u"--render"_s } << QByteArray("webtavrin-harvest: cannot render x\n");
    // Of two --timeout options the last counts; --dump renders without --render.
    QTest::newRow("the last timeout is passed on")
        << QByteArray("echo \"$1 $2 $3\" >&2\nexit 2\n")
        << QStringList { u"--timeout"_s, u"5"_s, u"--timeout"_s, u"7"_s, u"--dump"_s }
        << QByteArray("--timeout 7 --\n");
}

// --render runs webtavrin-render beside the program; however that ends, the user hears of it.
// Here the renderer is a script beside a copy of the program.
void TestHarvestCommand::rendererEnds()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, message);

    // A fresh folder for each row, since the copy and its script sit in it and QFile::copy would
    // not overwrite them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program
        = copyWithScriptRenderer(dir, script, "<body><a href=http://a.example/></body>");
    QVERIFY(!program.isEmpty());
    const QString page = dir.filePath(u"page.html"_s);

    QProcess process;
    // The options come before the page; the last row's --dump renders without --render.
    process.start(program, options + QStringList { page });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Every row fails with status 2 and prints nothing, and standard error is compared whole, so
    // no second message may be added.
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // In the timeout row the script echoes its first three arguments, so "--timeout 7 --" shows
    // that the last value is passed on and that -- comes before the page.
    QCOMPARE(process.readAllStandardError(), message);
}

void TestHarvestCommand::brokenProfiles_data()
{
    QTest::addColumn<QStringList>("files"); // name=text, in the folder of --profiles
    // The whole of standard error, or its start when it ends in ": " (Qt's words for a JSON
    // syntax error follow); @ is the folder.
    QTest::addColumn<QByteArray>("error");

    // A valid profile file; in the first two rows it sits beside a broken one and adds nothing to
    // the error.
    const QString good = u"good.json={\"version\": 1, \"profiles\": [{\"name\": \"G\", "
                         "\"hosts\": [\"g.example\"], \"results\": [\"a\"]}]}"_s;
    QTest::newRow("not JSON") << QStringList { good, u"bad.json={\n\"profiles\": [\n}"_s }
                              << QByteArray("webtavrin-harvest: @/bad.json:3: not valid JSON: ");
    QTest::newRow("an unknown key")
        << QStringList { u"bad.json={\"profiles\": [\n{\"name\": \"X\", \"hosts\": "
                         u"[\"x.example\"],\n"
                         "\"reslts\": [\"a\"]}]}"_s,
               good }
        << QByteArray("webtavrin-harvest: @/bad.json:3: profile \"X\": unknown key \"reslts\"; a "
                      "profile has \"name\", \"hosts\", \"paths\", \"pageTest\", \"results\", "
                      "\"exclude\", \"adLabels\", \"block\", \"redirects\" and \"next\"\n");
    // Both files are broken and each gets its own line: a holds a top-level array instead of an
    // object, and b holds a profile lacking both hosts and pageTest.
    QTest::newRow("two broken files, each told")
        << QStringList { u"a.json=[]"_s, u"b.json={\"profiles\": [{\"name\": \"B\"}]}"_s }
        << QByteArray(
               "webtavrin-harvest: @/a.json:1: a profile file is an object: {\"version\": 1, "
               "\"profiles\": [...]}\n"
               "webtavrin-harvest: @/b.json:1: profile \"B\": the profile needs \"hosts\" or "
               "a \"pageTest\" to apply to any page\n");
    // The single entry - makes brokenProfiles point --profiles at a folder that is never created.
    QTest::newRow("no such folder")
        << QStringList { u"-"_s } << QByteArray("webtavrin-harvest: @: is not a folder\n");
}

// A broken profile in the folder of --profiles is a usage error, told before any page is read
// (the page here is not even there).
void TestHarvestCommand::brokenProfiles()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.filePath(u"profiles"_s);
    // The entry - selects the missing folder instead of writing files.
    if (files == QStringList { u"-"_s }) {
        folder = dir.filePath(u"missing"_s);
    } else {
        QVERIFY(QDir().mkpath(folder));
        for (const QString &file : std::as_const(files)) {
            // Each entry is split at its first =: the left part is the file name, and the rest,
            // including any later =, is written as UTF-8.
            QFile out(QDir(folder).filePath(file.section(u'=', 0, 0)));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.section(u'=', 1).toUtf8());
        }
    }
    QProcess process;
    // absent.html is never created, so a message about it instead of the profile error would mean
    // the page was read first.
    process.start(m_program,
        { u"--engine"_s, u"results"_s, u"--profiles"_s, folder, dir.filePath(u"absent.html"_s) });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray told = process.readAllStandardError();
    // @ is replaced with the folder path in the file system's encoding, the form the program
    // prints.
    error.replace("@", QFile::encodeName(folder));
    // An expectation ending in colon-space is only a prefix, and the message must still be one
    // line.
    if (error.endsWith(": "))
        QVERIFY2(told.startsWith(error) && told.count('\n') == 1, told.constData());
    else
        QCOMPARE(told, error);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

// --render with --resolve takes the rendered document's base address, its <base href>, which a
// file page cannot give otherwise; --base wins over it. The page loads nothing: its links are
// only read.
void TestHarvestCommand::renderedBaseAddress()
{
    // It starts the embedded browser, so it runs as its own serial test, tst_harvestcommand_render.
    if (!qEnvironmentVariableIsSet("TAVRIN_RENDER_TESTS"))
        QSKIP("starts the browser: runs as tst_harvestcommand_render");
    const QString page = m_dir.filePath(u"based.html"_s);
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<html><head><base href=\"http://base.example/dir/\"></head><body>"
               "<a href=../up.html>up</a><a href=sub/x.html>x</a><a href=#top>top</a>"
               "<a href=\"/url?q=http://t.example/p&amp;sa=U\">t</a>"
               "<a href=\"HTTP://BASE.EXAMPLE/up.html\">again</a>"
               // a named image shadows document.baseURI for the page's own scripts
               "<img name=baseURI alt=\"\"></body></html>");
    file.close();

    // run returns status, output and error as one tuple, so each call is checked with one
    // QCOMPARE; the two-minute wait allows for the browser starting.
    const auto run = [this](const QStringList &options) {
        QProcess process;
        process.start(m_program, options);
        process.waitForFinished(120000);
        return std::tuple(
            process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError());
    };
    QCOMPARE(run({ u"--render"_s, u"--resolve"_s, u"--unwrap"_s, u"--unique"_s, page }),
        std::tuple(0,
            QByteArray("http://base.example/up.html\nhttp://base.example/dir/sub/x.html\n"
                       "http://t.example/p\n"),
            QByteArray()));
    // --base replaces the page's own base: ../up.html from /a/ climbs to the root, the wrapper
    // stays wrapped with &amp; read as &, and the upper-case link is printed as written because no
    // --unique is given.
    QCOMPARE(run({ u"--render"_s, u"--base"_s, u"https://other.example/a/"_s, page }),
        std::tuple(0,
            QByteArray("https://other.example/up.html\nhttps://other.example/a/sub/x.html\n"
                       "https://other.example/url?q=http://t.example/p&sa=U\n"
                       "HTTP://BASE.EXAMPLE/up.html\n"),
            QByteArray()));
    // Without a rewrite the rendered page harvests as it always did.
    QCOMPARE(run({ u"--render"_s, page }),
        std::tuple(0, QByteArray("HTTP://BASE.EXAMPLE/up.html\n"), QByteArray()));
}

void TestHarvestCommand::batch_data()
{
    QTest::addColumn<QStringList>("arguments"); // @ is the folder of the pages
    QTest::addColumn<QByteArray>("list"); // given on standard input (with --input -)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output"); // @ is the folder
    QTest::addColumn<QByteArray>("error"); // the whole of standard error; @ is the folder

    // a.html and b.html share an address; c.html has the custom region's marker <p>, the others
    // not; g.html is a Google page; missing.html is not there.
    QTest::newRow("files in the order given")
        << QStringList { u"@/b.html"_s, u"@/a.html"_s } << QByteArray() << 0
        << QByteArray("http://shared.example\nhttp://b.example\nhttp://a.example\n"
                      "http://shared.example\n")
        << QByteArray("webtavrin-harvest: 2 pages done, 0 failed, 4 links printed\n");
    // The list's comment lines, its blank line and the commented-out b are skipped. The spaces,
    // tab and carriage return around a name are trimmed, and the last name counts even though no
    // line break ends it.
    QTest::newRow("a list: comments, blank lines, spaces, no last line break")
        << QStringList { u"--input"_s, u"-"_s }
        << QByteArray("# the pages\n\n  @/a.html\t\r\n#@/b.html\n@/b.html") << 0
        << QByteArray("http://a.example\nhttp://shared.example\nhttp://shared.example\n"
                      "http://b.example\n")
        << QByteArray("webtavrin-harvest: 2 pages done, 0 failed, 4 links printed\n");
    // b.html from the arguments is harvested before a.html from the list.
    QTest::newRow("the arguments' inputs come before the list's")
        << QStringList { u"--input"_s, u"-"_s, u"@/b.html"_s } << QByteArray("@/a.html\n") << 0
        << QByteArray("http://shared.example\nhttp://b.example\nhttp://a.example\n"
                      "http://shared.example\n")
        << QByteArray("webtavrin-harvest: 2 pages done, 0 failed, 4 links printed\n");
    // The repeated shared.example in b and the whole second a.html print nothing, yet all three
    // inputs count as done.
    QTest::newRow("--unique holds across the inputs")
        << QStringList { u"--unique"_s, u"@/a.html"_s, u"@/b.html"_s, u"@/a.html"_s }
        << QByteArray() << 0
        << QByteArray("http://a.example\nhttp://shared.example\nhttp://b.example\n")
        << QByteArray("webtavrin-harvest: 3 pages done, 0 failed, 3 links printed\n");
    // The unreadable file gets its own line with the system's error text, status 2 and one failure
    // in the summary, while both other files are printed.
    QTest::newRow("a file that cannot be read does not stop the others")
        << QStringList { u"@/a.html"_s, u"@/missing.html"_s, u"@/b.html"_s } << QByteArray() << 2
        << QByteArray("http://a.example\nhttp://shared.example\nhttp://shared.example\n"
                      "http://b.example\n")
        << QByteArray("webtavrin-harvest: cannot read @/missing.html: No such file or directory\n"
                      "webtavrin-harvest: 2 pages done, 1 failed, 4 links printed\n");
    // A list that cannot be read counts as one failed input, and a.html from the arguments is
    // still harvested.
    QTest::newRow("a list that cannot be read does not stop the others")
        << QStringList { u"--input"_s, u"@/missing.list"_s, u"@/a.html"_s } << QByteArray() << 2
        << QByteArray("http://a.example\nhttp://shared.example\n")
        << QByteArray("webtavrin-harvest: cannot read the list @/missing.list: No such file or "
                      "directory\n"
                      "webtavrin-harvest: 1 pages done, 1 failed, 2 links printed\n");
    // c.html holds <p> and is harvested; a.html does not, so it fails with status 1 and its path
    // is named in the message.
    QTest::newRow("markers missing: status 1, the input named")
        << QStringList { u"--begin"_s, u"<p>"_s, u"@/c.html"_s, u"@/a.html"_s } << QByteArray() << 1
        << QByteArray("http://c.example\n")
        << QByteArray("webtavrin-harvest: @/a.html: the page has no \"<p>\" followed by the end "
                      "tag \"</body>\"\n"
                      "webtavrin-harvest: 1 pages done, 1 failed, 1 links printed\n");
    // One input fails with 2 and another with 1, and the run exits with 2.
    QTest::newRow("the worst status wins")
        << QStringList { u"--begin"_s, u"<p>"_s, u"@/missing.html"_s, u"@/a.html"_s }
        << QByteArray() << 2 << QByteArray()
        << QByteArray("webtavrin-harvest: cannot read @/missing.html: No such file or directory\n"
                      "webtavrin-harvest: @/a.html: the page has no \"<p>\" followed by the end "
                      "tag \"</body>\"\n"
                      "webtavrin-harvest: 0 pages done, 2 failed, 0 links printed\n");
    // a.html is not a Google page and fails with 1; g.html's four links come from the fixture
    // list, which batch() puts in place of GOOGLE.
    QTest::newRow("an engine on each page")
        << QStringList { u"--engine"_s, u"google"_s, u"@/a.html"_s, u"@/g.html"_s } << QByteArray()
        << 1 << QByteArray("GOOGLE")
        << QByteArray("webtavrin-harvest: @/a.html: This page is not a Google Directory Listing "
                      "or a Google Search Results page\n"
                      "webtavrin-harvest: 1 pages done, 1 failed, 4 links printed\n");
    // In tsv each line names the file it came from, and a failed file adds no line to standard
    // output.
    QTest::newRow("tsv names the page of each address")
        << QStringList { u"--format"_s, u"tsv"_s, u"@/a.html"_s, u"@/missing.html"_s }
        << QByteArray() << 2
        << QByteArray("@/a.html\thttp://a.example\t\n@/a.html\thttp://shared.example\t\n")
        << QByteArray("webtavrin-harvest: cannot read @/missing.html: No such file or directory\n"
                      "webtavrin-harvest: 1 pages done, 1 failed, 2 links printed\n");
    // In jsonl a failed input becomes a record with page and error fields, placed among the
    // others, and the error is also told on standard error.
    QTest::newRow("jsonl tells a failed input in its place")
        << QStringList { u"--format"_s, u"jsonl"_s, u"--input"_s, u"-"_s }
        << QByteArray("@/missing.html\n@/c.html\n") << 2
        << QByteArray(
               "{\"page\":\"@/missing.html\",\"error\":\"cannot read @/missing.html: No such "
               "file or directory\"}\n"
               "{\"page\":\"@/c.html\",\"url\":\"http://c.example\",\"title\":\"\"}\n")
        << QByteArray("webtavrin-harvest: cannot read @/missing.html: No such file or directory\n"
                      "webtavrin-harvest: 1 pages done, 1 failed, 1 links printed\n");
    // A list holding only a comment is a run of no inputs: status 0 and a summary of zeros.
    QTest::newRow("an empty list")
        << QStringList { u"--input"_s, u"-"_s } << QByteArray("# nothing\n") << 0 << QByteArray()
        << QByteArray("webtavrin-harvest: 0 pages done, 0 failed, 0 links printed\n");
}

// Runs of several inputs: each is harvested as it would be alone, in the order given, and a
// failure is told and counted without stopping the others.
void TestHarvestCommand::batch()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, list);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::pair<const char *, QByteArray> pages[] = {
        { "a.html", "<body><a href='http://a.example/'><a href='http://shared.example/'></body>" },
        { "b.html", "<body><a href='http://shared.example/'><a href='http://b.example/'></body>" },
        { "c.html", "<body><p>none<a href='http://c.example/'></body>" },
    };
    for (const auto &[name, text] : pages) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // g.html is the Google fixture, copied so that it has a name in the same folder as the other
    // pages.
    QVERIFY(
        QFile::copy(QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../../harvest/data/google.htm")),
            dir.filePath(u"g.html"_s)));
    const QByteArray folder = QFile::encodeName(dir.path());
    // @ stands for the folder in the arguments, list, output and error alike.
    for (QString &argument : arguments)
        argument.replace(u'@', dir.path());
    list.replace('@', folder);
    // GOOGLE is a marker: the expected output is read from the fixture's link list instead.
    if (output == "GOOGLE") {
        // The links that the window lists for the Google fixture.
        QFile links(
            QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../../harvest/data/google.links")));
        QVERIFY(links.open(QIODevice::ReadOnly));
        output = links.readAll();
    }
    output.replace('@', folder);
    error.replace('@', folder);

    QProcess process;
    process.start(m_program, arguments);
    // The list is written even for rows without --input -, where it is empty or unused; closing
    // the channel gives end of file to a list read from standard input.
    QVERIFY(process.waitForStarted());
    process.write(list);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    // Output and error are compared before the status, so a failing run shows first what it
    // printed.
    QCOMPARE(out, output);
    QCOMPARE(err, error);
    QCOMPARE(process.exitCode(), exitCode);
}

// Each input of a list is harvested as soon as its line has come: a long list is never read
// whole first.
void TestHarvestCommand::listIsStreamed()
{
    const QString page = m_dir.filePath(u"streamed.html"_s);
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<body><a href=http://streamed.example/></body>");
    file.close();

    QProcess process;
    process.start(m_program, { u"--input"_s, u"-"_s });
    QVERIFY(process.waitForStarted());
    // One line is written and the channel left open: the link must appear while more of the list
    // could still arrive.
    process.write(QFile::encodeName(page) + '\n');
    QByteArray out;
    // The first argument is re-evaluated on each try, so out gathers output across tries until it
    // equals the line, for up to 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(
        out += process.readAllStandardOutput(), QByteArray("http://streamed.example\n"), 30000);
    // Still running: the program has printed the first page's link and is waiting for the next
    // line, not for end of file.
    QCOMPARE(process.state(), QProcess::Running);
    process.write(QFile::encodeName(page) + '\n');
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    // Only the second page's line is new here, since the first was already read into out.
    QCOMPARE(process.readAllStandardOutput(), QByteArray("http://streamed.example\n"));
    QCOMPARE(process.exitCode(), 0);
}

void TestHarvestCommand::interrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    // 130 and 143 are 128 plus the signal numbers 2 and 15; the NormalExit check in interrupted()
    // means the program exits with these codes itself.
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

// A run stopped while it waits for its list ends at once, with whole lines written and its
// count told.
void TestHarvestCommand::interrupted()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    const QString page = m_dir.filePath(u"many.html"_s);
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray text = "<body>";
    // 3000 distinct links per page, with the page listed 20 times, give 60000 lines, so counting
    // line breaks shows whether every link was printed.
    for (int i = 0; i < 3000; ++i)
        text += "<a href=http://site.example/" + QByteArray::number(i) + ">";
    file.write(text + "</body>");
    file.close();

    QProcess process;
    process.start(m_program, { u"--input"_s, u"-"_s });
    QVERIFY(process.waitForStarted());
    // The channel stays open after these 20 lines, so once they are harvested the program is
    // waiting for more of the list.
    for (int i = 0; i < 20; ++i)
        process.write(QFile::encodeName(page) + '\n');
    QByteArray out;
    // Waits until all 60000 lines have arrived; on timeout, the message gives the count seen and
    // the standard error so far.
    QTRY_VERIFY2_WITH_TIMEOUT((out += process.readAllStandardOutput()).count('\n') == 20 * 3000,
        qPrintable(QString::number(out.count('\n'))
            + QString::fromLocal8Bit(process.readAllStandardError())),
        30000);
    ::kill(pid_t(process.processId()), signal);
    // The signal arrives while the program waits on its still-open list, and it must end within
    // ten seconds.
    QVERIFY(process.waitForFinished(10000));
    out += process.readAllStandardOutput();
    // NormalExit with status 130 or 143 means the program caught the signal and exited on its own
    // rather than being killed by it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(out.count('\n'), 20 * 3000);
    // The last page's last link ends the output, and the summary still counts all 20 pages.
    QVERIFY(out.endsWith("http://site.example/2999\n"));
    QCOMPARE(process.readAllStandardError(),
        QByteArray("webtavrin-harvest: 20 pages done, 0 failed, 60000 links printed\n"));
}

// The memory of a run does not grow with the number of its inputs: ten times the pages take
// about the same peak.
void TestHarvestCommand::boundedMemory()
{
    // AddressSanitizer holds freed blocks back and keeps shadow memory: its peak says nothing of
    // what the program keeps.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the peak size of an AddressSanitizer build is the sanitizer's");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("the peak size of an AddressSanitizer build is the sanitizer's");
#endif
#endif
    // A long name makes a list that a run holding it whole would show in its memory.
    const QString folder = m_dir.filePath(QString(150, u'n'));
    QVERIFY(QDir().mkpath(folder));
    const QString page = folder + u"/small.html"_s;
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<body><a href=http://one.example/><a href=http://two.example/></body>");
    file.close();
    // Each list line is the m_dir path plus a slash, 150 n's, /small.html and a line break: at
    // least 163 bytes, so 20000 lines come to over 3 MB.
    const QByteArray line = QFile::encodeName(page) + '\n';
    const QByteArray program = QFile::encodeName(m_program);

    // The peak resident size of a run over count inputs, in kilobytes, from the kernel's own
    // account of the finished child.
    const auto peakKb = [&](int count) -> long {
        // A fresh folder for each call holds the list file and is removed when the lambda returns.
        QTemporaryDir dir;
        QFile list(dir.filePath(u"list"_s));
        // -1 marks any failure, and the caller checks that both results are positive.
        if (!list.open(QIODevice::WriteOnly))
            return -1;
        for (int i = 0; i < count; ++i)
            list.write(line);
        list.close();
        const QByteArray listPath = QFile::encodeName(list.fileName());
        // fork and execl are used rather than QProcess, so wait4 returns the resource use of
        // exactly this child.
        const pid_t child = ::fork();
        if (child == 0) {
            // The child's output and errors go to /dev/null, so nothing from the run reaches the
            // test's own streams.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execl(program.constData(), program.constData(), "--quiet", "--input",
                listPath.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        struct rusage usage = {};
        // Only a child that exited with status 0 gives a size: a failed exec ends with 127, a
        // signal fails WIFEXITED, and each returns -1.
        if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0)
            return -1;
        // ru_maxrss is the peak resident size, counted in kilobytes on Linux.
        return usage.ru_maxrss;
    };
    // 1000 and 20000 inputs: twenty times as many pages in the second run.
    const long few = peakKb(1000);
    const long many = peakKb(20000);
    QVERIFY(few > 0 && many > 0);
    // The larger run may use less than 20% more: with few at 40000 kB the limit is 48000 kB, and
    // integer division keeps the limit in whole kilobytes.
    QVERIFY2(many < few * 12 / 10,
        qPrintable(u"1000 inputs: %1 kB, 20000 inputs: %2 kB"_s.arg(few).arg(many)));
}

void TestHarvestCommand::batchRendererEnds_data()
{
    QTest::addColumn<QByteArray>("script"); // the renderer, a shell script
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error"); // the whole of standard error; @ is the folder
    QTest::addColumn<QStringList>("options");

    // The renderer answers the first page, then ends in the middle of the others.
    const QByteArray answerFirst = "read request\n"
                                   "printf '{\"id\":1,\"ok\":true,\"last\":true,\"page\":\"p\","
                                   "\"base\":\"\",\"htmlBytes\":44}\\n'\n"
                                   "printf \"<body><a href='http://one.example/x'></body>\"\n";
    // answerFirst reads one request, prints a record for id 1 with htmlBytes 44, then exactly 44
    // bytes of HTML: 6 for <body>, 31 for the anchor and 7 for </body>. The kill comes after that,
    // so page a and the file are done, and b and c fail.
    QTest::newRow("a crash fails the pages it had")
        << answerFirst + "kill -9 $$\n"
        << 2 << QByteArray("http://one.example/x\nhttp://file.example/x\n")
        << QByteArray("webtavrin-harvest: http://127.0.0.1:9/b: the page renderer crashed\n"
                      "webtavrin-harvest: http://127.0.0.1:9/c: the page renderer crashed\n"
                      "webtavrin-harvest: 2 pages done, 2 failed, 2 links printed\n")
        << QStringList();
    // The script exits with 0 after the first answer, so b and c never get records, and each fails
    // with its own message even though the renderer exited cleanly.
    QTest::newRow("an end without the answers")
        << answerFirst + "exit 0\n"
        << 2 << QByteArray("http://one.example/x\nhttp://file.example/x\n")
        << QByteArray("webtavrin-harvest: http://127.0.0.1:9/b: the page renderer ended before "
                      "its pages were done\n"
                      "webtavrin-harvest: http://127.0.0.1:9/c: the page renderer ended before "
                      "its pages were done\n"
                      "webtavrin-harvest: 2 pages done, 2 failed, 2 links printed\n")
        << QStringList();
    // The first line is not a JSON object, and every page given to the renderer fails with that
    // reason; sleep 5 keeps the renderer alive, so its exit is not what gets reported.
    QTest::newRow("an answer that cannot be read")
        << QByteArray("read request\necho 'not a record'\nsleep 5\n") << 2
        << QByteArray("http://file.example/x\n")
        << QByteArray("webtavrin-harvest: http://127.0.0.1:9/a: the page renderer gave an answer "
                      "that cannot be read: a record's line is not a JSON object\n"
                      "webtavrin-harvest: http://127.0.0.1:9/b: the page renderer gave an answer "
                      "that cannot be read: a record's line is not a JSON object\n"
                      "webtavrin-harvest: http://127.0.0.1:9/c: the page renderer gave an answer "
                      "that cannot be read: a record's line is not a JSON object\n"
                      "webtavrin-harvest: 1 pages done, 3 failed, 1 links printed\n")
        << QStringList();
    // The script answers out of order: id 2 (the failed b) first, then id 1, then id 4 after a
    // third request. Ids 1, 2 and 4 are the places of a, b and c among the four inputs. The output
    // keeps the input order, and b's failure carries the renderer's error text.
    QTest::newRow("a page that failed, in its place")
        << QByteArray("read a; read b\n"
                      "printf '{\"id\":2,\"ok\":false,\"last\":true,\"error\":\"HTTP 404\"}\\n'\n"
                      "printf '{\"id\":1,\"ok\":true,\"last\":true,\"page\":\"p\",\"base\":\"\","
                      "\"htmlBytes\":44}\\n'\n"
                      "printf \"<body><a href='http://one.example/x'></body>\"\n"
                      "read c\n"
                      "printf '{\"id\":4,\"ok\":true,\"last\":true,\"page\":\"p\",\"base\":\"\","
                      "\"htmlBytes\":44}\\n'\n"
                      "printf \"<body><a href='http://one.example/x'></body>\"\n")
        << 2 << QByteArray("http://one.example/x\nhttp://file.example/x\nhttp://one.example/x\n")
        << QByteArray("webtavrin-harvest: cannot render http://127.0.0.1:9/b: HTTP 404\n"
                      "webtavrin-harvest: 3 pages done, 1 failed, 3 links printed\n")
        << QStringList();
    // Each page has its time-out: a renderer that answers nothing for far longer has hung.
    QTest::newRow("a renderer that hangs")
        << QByteArray("read request\nsleep 300\n") << 2 << QByteArray("http://file.example/x\n")
        << QByteArray(
               "webtavrin-harvest: http://127.0.0.1:9/a: the page renderer stopped answering\n"
               "webtavrin-harvest: http://127.0.0.1:9/b: the page renderer stopped answering\n"
               "webtavrin-harvest: http://127.0.0.1:9/c: the page renderer stopped answering\n"
               "webtavrin-harvest: 1 pages done, 3 failed, 1 links printed\n")
        << QStringList { u"--timeout"_s, u"1"_s };
}

// The pages of a run of several inputs go to one renderer; however it ends, each of its pages is
// answered for and the files between them are harvested. Here the renderer is a script beside a
// copy of the program.
void TestHarvestCommand::batchRendererEnds()
{
    QFETCH(QByteArray, script);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    QFETCH(QStringList, options);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program
        = copyWithScriptRenderer(dir, script, "<body><a href='http://file.example/x'></body>");
    QVERIFY(!program.isEmpty());
    const QString page = dir.filePath(u"page.html"_s);

    QProcess process;
    // The options come first, and the file sits third, between b and c; the addresses only go to
    // the script, which fetches nothing.
    process.start(program,
        options
            + QStringList { u"http://127.0.0.1:9/a"_s, u"http://127.0.0.1:9/b"_s, page,
                u"http://127.0.0.1:9/c"_s });
    // Sixty seconds cover the hanging-renderer row, where --timeout 1 must end the wait long
    // before the script's 300-second sleep is over.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardOutput(), output);
    QCOMPARE(process.readAllStandardError(), error);
    QCOMPARE(process.exitCode(), exitCode);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication and runs the private slots; the moc include
// supplies the slot tables that Q_OBJECT declares.
QTEST_GUILESS_MAIN(TestHarvestCommand)
#include "tst_harvestcommand.moc"
