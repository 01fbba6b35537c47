/*
 * Tests the three rewrites applied to harvested links, first alone and then chained: resolving
 * relative links against a base, unwrapping search-engine redirect links, and dropping repeated
 * addresses. Resolving has two implementations, the string shortcut ResolveLink and the QUrl-based
 * ResolveLinkByUrl, and every resolve row plus a generated grid of links checks that they agree.
 * Duplicate detection rests on AddressKey, and the QString, UTF-8 and PackedList helpers must all
 * find the same duplicates through it. The whole-list RewriteLinks is also compared with
 * LinkRewriter fed one link at a time through a SeenAddresses table.
 */
#include "LinkRewrites.h"
#include "ListDuplicates.h"
#include "PackedList.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Resolve Relative Links, Unwrap Redirect Links and Skip Duplicates on plain lists of links.
class TestLinkRewrites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Any warning logged during a row fails that row.
    void init();
    void resolve_data();
    void resolve();
    void shortcutAgreesWithUrl_data();
    void shortcutAgreesWithUrl();
    void unwrap_data();
    void unwrap();
    void addressKey_data();
    void addressKey();
    void duplicates_data();
    void duplicates();
    void duplicatesInALongList();
    void rewriteLinks_data();
    void rewriteLinks();
};

void TestLinkRewrites::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestLinkRewrites::resolve_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected"); // a null string: not listed

    // The page base has a capital letter in its host plus a query and a fragment. Results show the
    // host lower-cased, and the base's query and fragment dropped unless the link is only a query.
    const QString page = u"http://Example.com/dir/page.html?x=1#top"_s;
    const QString none;
    QTest::newRow("../") << page << u"../up.html"_s << u"http://example.com/up.html"_s;
    QTest::newRow("./") << page << u"./here.html"_s << u"http://example.com/dir/here.html"_s;
    QTest::newRow("bare name") << page << u"sub/x.php"_s << u"http://example.com/dir/sub/x.php"_s;
    QTest::newRow("root-relative") << page << u"/root"_s << u"http://example.com/root"_s;
    // Surplus ../ steps stop at the root instead of failing: a/../../../../b climbs from /dir/ to
    // / and ends at /b.
    QTest::newRow("too many ../") << page << u"a/../../../../b"_s << u"http://example.com/b"_s;
    // a/./b/../c/. resolves to /dir/a/c/; the trailing single dot leaves a trailing slash.
    QTest::newRow("dots inside") << page << u"a/./b/../c/."_s << u"http://example.com/dir/a/c/"_s;
    QTest::newRow("//host") << page << u"//Other.ORG/p?q"_s << u"http://other.org/p?q"_s;
    QTest::newRow("//host without a path") << page << u"//other.org"_s << u"http://other.org/"_s;
    // The scheme comes from the base, and a port equal to that scheme's default, 443 for https, is
    // dropped.
    QTest::newRow("//host with the default port")
        << u"https://h.example/"_s << u"//h.example:443/x"_s << u"https://h.example/x"_s;
    QTest::newRow("?q replaces the query")
        << page << u"?q=2&r=3"_s << u"http://example.com/dir/page.html?q=2&r=3"_s;
    QTest::newRow("?q with a fragment")
        << page << u"?q#f"_s << u"http://example.com/dir/page.html?q#f"_s;
    QTest::newRow("empty query") << page << u"?"_s << u"http://example.com/dir/page.html?"_s;
    QTest::newRow("name with a fragment")
        << page << u"other.html#sec"_s << u"http://example.com/dir/other.html#sec"_s;
    // Links that only point back at the page, or that use a scheme other than http(s), give no
    // value. This holds even when a tab splits the scheme name.
    QTest::newRow("#part is the page itself") << page << u"#part"_s << none;
    QTest::newRow("empty is the page itself") << page << QString() << none;
    QTest::newRow("# alone") << page << u"#"_s << none;
    QTest::newRow("javascript:") << page << u"javascript:void(0)"_s << none;
    QTest::newRow("JavaScript: in capitals") << page << u"JavaScript:go('/x')"_s << none;
    QTest::newRow("data:") << page << u"data:text/html,<a href=x>"_s << none;
    QTest::newRow("mailto:") << page << u"mailto:someone@example.com"_s << none;
    QTest::newRow("ftp address") << page << u"ftp://files.example/x"_s << none;
    QTest::newRow("tab inside javascript:") << page << u"java\tscript:x"_s << none;
    // A link that already starts with http: in any letter case comes back verbatim, with no
    // lower-casing and no removal of ../.
    QTest::newRow("begins with http: kept as it is")
        << page << u"HTTP://Keep.ME/As/../Is"_s << u"HTTP://Keep.ME/As/../Is"_s;
    QTest::newRow("relative name beginning with http")
        << page << u"httpdocs/a.html"_s << u"httpdocs/a.html"_s;
    // What a browser sends: UTF-8 percent escapes in the path, the host in punycode.
    QTest::newRow("non-ASCII path")
        << page << u"café/ü.html"_s << u"http://example.com/dir/caf%C3%A9/%C3%BC.html"_s;
    QTest::newRow("non-ASCII host")
        << page << u"//bücher.de/ä"_s << u"http://xn--bcher-kva.de/%C3%A4"_s;
    QTest::newRow("space in the path")
        << page << u"a b.html"_s << u"http://example.com/dir/a%20b.html"_s;
    // Backslashes count as slashes in the path but not in the query, where one is percent-encoded
    // as %5C.
    QTest::newRow("backslashes are slashes")
        << page << u"..\\img\\a.png?x\\y"_s << u"http://example.com/img/a.png?x%5Cy"_s;
    // An existing escape such as %20 is kept as written, not encoded a second time.
    QTest::newRow("percent escapes kept")
        << page << u"a%20b"_s << u"http://example.com/dir/a%20b"_s;

    // A <base href> gives the base, whatever the page's own address.
    QTest::newRow("base href folder") << u"http://cdn.example.net/static/"_s << u"img/a.png"_s
                                      << u"http://cdn.example.net/static/img/a.png"_s;
    // The base's path ends in a name. A query-only link keeps the whole path, while a name
    // replaces the last segment and drops the base's query.
    QTest::newRow("base with a path and a query, empty path")
        << u"https://h.example/a/b?c=d"_s << u"?e"_s << u"https://h.example/a/b?e"_s;
    QTest::newRow("base with a path and a query, name")
        << u"https://h.example/a/b?c=d"_s << u"x"_s << u"https://h.example/a/x"_s;
    // A base with no path behaves as if its path were /.
    QTest::newRow("base without a path")
        << u"http://h.example"_s << u"x"_s << u"http://h.example/x"_s;
    QTest::newRow("base without a path, query")
        << u"http://h.example"_s << u"?q"_s << u"http://h.example/?q"_s;
    // The port and the user info of the base carry over into the result.
    QTest::newRow("base with a port")
        << u"http://h.example:8080/d/"_s << u"../x"_s << u"http://h.example:8080/x"_s;
    QTest::newRow("base with user info")
        << u"http://me@h.example/d/p"_s << u"x"_s << u"http://me@h.example/d/x"_s;
    QTest::newRow("base with non-ASCII path")
        << u"http://h.example/ü/p"_s << u"x"_s << u"http://h.example/%C3%BC/x"_s;

    // DNS takes labels of up to 63 characters and names of up to 253; QUrl refuses longer ones,
    // so they make no web address.
    const QString label63(63, u'e');
    // A label of exactly 63 characters is accepted. A 64-character label, or the 137-character
    // one, gives no value.
    QTest::newRow("//host with a 63-character label")
        << page << u"//d"_s + label63.sliced(1) + u".example/x"_s
        << u"http://d"_s + label63.sliced(1) + u".example/x"_s;
    QTest::newRow("//host with a 137-character label")
        << u"https://www.google.cor/search?q=x"_s << u"//d"_s + QString(136, u'e') + u"/html,x"_s
        << none;
    QTest::newRow("//host with a 64-character label")
        << page << u"//"_s + QString(64, u'e') + u".example/"_s << none;

    // No web base, nothing to resolve against.
    QTest::newRow("local file base") << u"file:///tmp/page.html"_s << u"x.html"_s << none;
    QTest::newRow("local file base, //host")
        << u"file:///tmp/page.html"_s << u"//h.example/x"_s << none;
    QTest::newRow("no base") << QString() << u"x.html"_s << none;
    QTest::newRow("relative base") << u"dir/page.html"_s << u"x.html"_s << none;
}

void TestLinkRewrites::resolve()
{
    QFETCH(QString, base);
    QFETCH(QString, link);
    QFETCH(QString, expected);

    // A null expected string means no value is expected; otherwise the text must match exactly.
    const std::optional<QString> resolved = ResolveLink(link, QUrl(base));
    QCOMPARE(resolved.has_value(), !expected.isNull());
    if (resolved)
        QCOMPARE(*resolved, expected);
    // The string shortcut and QUrl say the same.
    QCOMPARE(ResolveLinkByUrl(link, QUrl(base)), resolved);
}

void TestLinkRewrites::shortcutAgreesWithUrl_data()
{
    QTest::addColumn<QString>("base");

    // The bases stress the shortcut's handling of paths: no path, dot segments, percent escapes
    // and an empty segment from a double slash.
    QTest::newRow("file in a folder") << u"http://Example.com/a/b/c.html?q=1#f"_s;
    QTest::newRow("folder") << u"https://example.com/a/b/"_s;
    QTest::newRow("root") << u"http://example.com/"_s;
    QTest::newRow("no path") << u"http://example.com"_s;
    QTest::newRow("dots in the base") << u"http://example.com/a/./b/../c/d"_s;
    QTest::newRow("encoded base") << u"http://example.com/%7Euser/x%20y/z"_s;
    QTest::newRow("double slash in the base") << u"http://example.com/a//b/c"_s;
}

// Every relative form made of the shortcut's characters resolves alike both ways.
void TestLinkRewrites::shortcutAgreesWithUrl()
{
    QFETCH(QString, base);
    const QUrl url(base);
    // The pieces mix dots, sub-delimiters, a colon that could read as a scheme, escaped unreserved
    // and reserved characters, escaped dots, a multi-byte escape and a non-ASCII letter.
    const QStringList pieces { u""_s, u"."_s, u".."_s, u"a"_s, u"b.c"_s, u"..."_s, u"x;y=1"_s,
        u"p:q"_s, u"~u"_s, u"it's(1)"_s, u"*"_s, u"@"_s, u"%41%7e"_s, u"%2e%2E"_s, u"%2F%3a"_s,
        u"%e2%82%ac"_s, u"é"_s };
    const QStringList starts { u""_s, u"/"_s, u"./"_s, u"../"_s };
    const QStringList ends { u""_s, u"/"_s, u"?"_s, u"?a=1&b=/../"_s, u"#f"_s, u"?#"_s, u"#?/"_s };
    // 4 starts × 17 pieces × 17 pieces × 7 ends give 8092 links per base, well over the 1000 that
    // the last check asks for.
    int compared = 0;
    for (const QString &start : starts) {
        for (const QString &p : pieces) {
            for (const QString &q : pieces) {
                for (const QString &end : ends) {
                    const QString link = start + p + u'/' + q + end;
                    const std::optional<QString> fast = ResolveLink(link, url);
                    const std::optional<QString> slow = ResolveLinkByUrl(link, url);
                    // QFAIL reports the link, the base and both answers, so the first mismatch is
                    // named directly.
                    if (fast != slow)
                        QFAIL(qPrintable(u"%1 against %2: %3 by the shortcut, %4 by QUrl"_s.arg(
                            link, base, fast.value_or(u"(none)"_s), slow.value_or(u"(none)"_s))));
                    ++compared;
                }
            }
        }
    }
    // Guards against the loops running over empty lists and so checking nothing.
    QVERIFY(compared > 1000);
}

void TestLinkRewrites::unwrap_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected"); // the link itself when it is no redirect

    // A redirect on the /url path yields its q or url parameter, percent-decoded, so a%3Fb%3D1
    // becomes a?b=1. The host may be any country domain, with or without www, or absent for a
    // relative link.
    QTest::newRow("google q=")
        << u"https://www.google.com/url?q=https://target.example/a%3Fb%3D1&sa=U&ved=2ah"_s
        << u"https://target.example/a?b=1"_s;
    QTest::newRow("google url=, country domain")
        << u"https://www.google.co.uk/url?sa=t&url=http%3A%2F%2Ft.example%2F%C3%BC&usg=AOv"_s
        << u"http://t.example/ü"_s;
    QTest::newRow("google relative")
        << u"/url?q=http://t.example/x&sa=U"_s << u"http://t.example/x"_s;
    QTest::newRow("google, no www")
        << u"http://google.de/url?q=http://t.example/"_s << u"http://t.example/"_s;
    // The link stays as it was when the decoded target is not an http(s) address, or is not well
    // formed, for example because it still contains a space.
    QTest::newRow("google, broken target") << u"https://www.google.com/url?q=javascript:alert(1)"_s
                                           << u"https://www.google.com/url?q=javascript:alert(1)"_s;
    QTest::newRow("google, target with a space")
        << u"/url?q=http://t.example/a%20b"_s << u"/url?q=http://t.example/a%20b"_s;
    QTest::newRow("google, no target") << u"/url?sa=U"_s << u"/url?sa=U"_s;
    // The host must be the engine's own domain: a longer name ending in it, or a domain that uses
    // it as a sub-domain, is no redirect. The path must also be exactly /url.
    QTest::newRow("not google: look-alike host")
        << u"https://notgoogle.com/url?q=http://x.example/"_s
        << u"https://notgoogle.com/url?q=http://x.example/"_s;
    QTest::newRow("not google: google as a sub-domain")
        << u"https://google.evil.example/url?q=http://x.example/"_s
        << u"https://google.evil.example/url?q=http://x.example/"_s;
    QTest::newRow("not google: other path") << u"https://www.google.com/urls?q=http://x.example/"_s
                                            << u"https://www.google.com/urls?q=http://x.example/"_s;

    // The u parameter carries an a1 prefix before base64 text. The link stays as it was without
    // that prefix, with characters outside base64, or when the decoded target is not http(s).
    QTest::newRow("bing")
        << u"https://www.bing.com/ck/a?!&&p=1f2e&ptn=3&u=a1aHR0cHM6Ly9leGFtcGxlLmNvbS9wYWdlP2E9MSZiPTI&ntb=1"_s
        << u"https://example.com/page?a=1&b=2"_s;
    QTest::newRow("bing relative") << u"/ck/a?!&&u=a1aHR0cHM6Ly9leGFtcGxlLmNvbS9wYWdlP2E9MSZiPTI"_s
                                   << u"https://example.com/page?a=1&b=2"_s;
    QTest::newRow("bing, broken base64") << u"https://www.bing.com/ck/a?u=a1!!notbase64"_s
                                         << u"https://www.bing.com/ck/a?u=a1!!notbase64"_s;
    QTest::newRow("bing, ftp target")
        << u"https://www.bing.com/ck/a?u=a1ZnRwOi8vZmlsZXMuZXhhbXBsZS94"_s
        << u"https://www.bing.com/ck/a?u=a1ZnRwOi8vZmlsZXMuZXhhbXBsZS94"_s;
    QTest::newRow("bing, no a1") << u"https://www.bing.com/ck/a?u=aHR0cHM6Ly9leGFtcGxlLmNvbS8"_s
                                 << u"https://www.bing.com/ck/a?u=aHR0cHM6Ly9leGFtcGxlLmNvbS8"_s;

    // The uddg parameter holds the percent-encoded target. The html sub-domain, a scheme-relative
    // host and a bare relative path all count as redirects, and a bad escape such as %zz leaves
    // the link as it was.
    QTest::newRow("duckduckgo")
        << u"https://duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.org%2Fx%3Fy%3D1&rut=abc"_s
        << u"https://example.org/x?y=1"_s;
    QTest::newRow("duckduckgo //host")
        << u"//duckduckgo.com/l/?uddg=http%3A%2F%2Fa.example%2F&rut=1"_s << u"http://a.example/"_s;
    QTest::newRow("duckduckgo html host")
        << u"https://html.duckduckgo.com/l/?uddg=http%3A%2F%2Fa.example%2F"_s
        << u"http://a.example/"_s;
    QTest::newRow("duckduckgo relative")
        << u"/l/?uddg=http%3A%2F%2Fa.example%2F"_s << u"http://a.example/"_s;
    QTest::newRow("duckduckgo, broken target")
        << u"//duckduckgo.com/l/?uddg=%zz%2F%2Fa"_s << u"//duckduckgo.com/l/?uddg=%zz%2F%2Fa"_s;

    // The target is the RU= path segment up to /RK= or up to the end, percent-decoded with
    // lower-case escapes. A mailto target leaves the link untouched.
    QTest::newRow("yahoo")
        << u"https://r.search.yahoo.com/_ylt=AwrE;_ylu=Y29sbwM/RV=2/RE=1700000000/RO=10/RU=https%3a%2f%2fwww.example.com%2fpath%3fa%3d1/RK=2/RS=abc-"_s
        << u"https://www.example.com/path?a=1"_s;
    QTest::newRow("yahoo, no RK") << u"http://r.search.yahoo.com/RU=http%3a%2f%2fx.example%2f"_s
                                  << u"http://x.example/"_s;
    QTest::newRow("yahoo, broken target")
        << u"https://r.search.yahoo.com/_ylt=A/RU=mailto%3ax%40y.example/RK=2/RS=x"_s
        << u"https://r.search.yahoo.com/_ylt=A/RU=mailto%3ax%40y.example/RK=2/RS=x"_s;

    // The same /url?q= shape on another host is an ordinary link, and a bare name is not a
    // redirect at all.
    QTest::newRow("an ordinary link") << u"http://example.com/url?q=http://x.example/"_s
                                      << u"http://example.com/url?q=http://x.example/"_s;
    QTest::newRow("a name") << u"page.html"_s << u"page.html"_s;
}

void TestLinkRewrites::unwrap()
{
    QFETCH(QString, link);
    QFETCH(QString, expected);

    QCOMPARE(UnwrapRedirect(link), expected);
}

void TestLinkRewrites::addressKey_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");

    // AddressKey lower-cases the ASCII letters of the scheme and of the host, which ends at the
    // first /, ? or #. User info, path, query and fragment keep their case.
    QTest::newRow("scheme and host fold, the rest does not")
        << u"HTTP://Example.COM/Path?Q=A#Frag"_s << u"http://example.com/Path?Q=A#Frag"_s;
    QTest::newRow("user info and port")
        << u"HTTPS://User:Pw@Host.COM:8080/X"_s << u"https://User:Pw@host.com:8080/X"_s;
    QTest::newRow("host ends at ?") << u"http://H.example?A"_s << u"http://h.example?A"_s;
    QTest::newRow("host ends at #") << u"http://H.example#A"_s << u"http://h.example#A"_s;
    // Without // after the colon, only the scheme folds.
    QTest::newRow("scheme without //")
        << u"MAILTO:Bob@Example.com"_s << u"mailto:Bob@Example.com"_s;
    QTest::newRow("no scheme") << u"Rel/Path.HTML"_s << u"Rel/Path.HTML"_s;
    // A scheme must begin with a letter, so 1HTTP: is no scheme and nothing folds.
    QTest::newRow("not a scheme") << u"1HTTP://X.example/"_s << u"1HTTP://X.example/"_s;
    QTest::newRow("only ASCII letters fold") << u"HTTP://BÜCHER.DE/Ä"_s << u"http://bÜcher.de/Ä"_s;
    // A non-ASCII character between letters does not stop the rest of the host from folding.
    QTest::newRow("emoji in the host") << u"http://A😀B.example/"_s << u"http://a😀b.example/"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestLinkRewrites::addressKey()
{
    QFETCH(QString, address);
    QFETCH(QString, key);

    QCOMPARE(AddressKey(address), key);
    // The byte-level key of the UTF-8 is the same key.
    QCOMPARE(AddressKeyUtf8(address.toUtf8()), key.toUtf8());
    // The hashes and comparisons that the sets use agree with the key.
    QVERIFY(SameAddress(QStringView(address), QStringView(key)));
    QCOMPARE(AddressKeyHash(QStringView(address)), AddressKeyHash(QStringView(key)));
    QVERIFY(SameAddress(QByteArrayView(address.toUtf8()), QByteArrayView(key.toUtf8())));
    QCOMPARE(AddressKeyHash(QByteArrayView(address.toUtf8())),
        AddressKeyHash(QByteArrayView(key.toUtf8())));
}

void TestLinkRewrites::duplicates_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QList<qsizetype>>("duplicates");

    // Each row lists the positions of entries that repeat an earlier address under AddressKey; the
    // first occurrence is never listed.
    QTest::newRow("none") << QStringList { u"http://a.example/"_s, u"http://b.example/"_s }
                          << QList<qsizetype> {};
    QTest::newRow("case of the host: the same address") << QStringList { u"http://Host.example/x"_s,
        u"HTTP://HOST.EXAMPLE/x"_s, u"http://host.example/x"_s }
                                                        << QList<qsizetype> { 1, 2 };
    QTest::newRow("case of the path: other addresses") << QStringList { u"http://h.example/Page"_s,
        u"http://h.example/page"_s, u"http://h.example/PAGE"_s }
                                                       << QList<qsizetype> {};
    // Query and fragment are not folded, so ?a and ?A differ, and only the exact repeats at
    // positions 3 and 4 count.
    QTest::newRow("query and fragment compare exactly") << QStringList { u"http://h.example/?a"_s,
        u"http://h.example/?A"_s, u"http://h.example/#a"_s, u"http://h.example/#a"_s,
        u"http://h.example/?a"_s } << QList<qsizetype> { 3, 4 };
    QTest::newRow("first place kept") << QStringList { u"b"_s, u"a"_s, u"b"_s, u"c"_s, u"a"_s,
        u"b"_s } << QList<qsizetype> { 2, 4, 5 };
    // Empty entries are addresses too: the second null string, at position 2, repeats the first.
    QTest::newRow("empty entries")
        << QStringList { QString(), u"x"_s, QString() } << QList<qsizetype> { 2 };
    // Only ASCII letters fold, so Bücher matches bücher, but BÜcher, with a capital non-ASCII
    // letter, does not.
    QTest::newRow("non-ASCII") << QStringList { u"http://Bücher.example/ü"_s,
        u"http://bücher.example/ü"_s, u"http://BÜcher.example/ü"_s }
                               << QList<qsizetype> { 1 };
}

// The QString helpers and the packed-list helpers of the main list find the same duplicates.
void TestLinkRewrites::duplicates()
{
    QFETCH(QStringList, list);
    QFETCH(QList<qsizetype>, duplicates);

    QCOMPARE(DuplicateIndexes(list), duplicates);
    const PackedList packed = PackedList::fromStrings(list);
    QCOMPARE(DuplicateRows(packed), duplicates);

    // kept is the list minus the duplicate positions, in the original order, which is what
    // SkipDuplicates must return.
    QStringList kept;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!duplicates.contains(i))
            kept.append(list.at(i));
    }
    QCOMPARE(SkipDuplicates(list), kept);

    // Appending the list to each of its own beginnings adds what was not there yet.
    for (qsizetype split = 0; split <= list.size(); ++split) {
        const QStringList existing = list.first(split);
        const QStringList batch = list.sliced(split);
        QStringList expected;
        for (qsizetype i = split; i < list.size(); ++i) {
            if (!duplicates.contains(i))
                expected.append(list.at(i));
        }
        QCOMPARE(NewAddresses(existing, batch), expected);
        QCOMPARE(NewEntries(PackedList::fromStrings(existing), batch), expected);
    }
}

// A list long enough for the sets to grow many times; every thousandth address comes back in
// other letter cases of its host, and the paths differ only in case between the two halves.
void TestLinkRewrites::duplicatesInALongList()
{
    // 200000 entries. Each i with i % 1000 == 999 repeats entry i - 500 with its host in capitals:
    // 200 repeats in all, 100 in each half, each pointing into its own half.
    constexpr int Count = 200000;
    QStringList list;
    QList<qsizetype> expected;
    const auto path = [](int i) { return (i < Count / 2 ? u"p"_s : u"P"_s) + QString::number(i); };
    for (int i = 0; i < Count; ++i) {
        if (i % 1000 == 999) {
            const int first = i - 500;
            list.append(u"HTTP://HOST%1.EXAMPLE/%2"_s.arg(first % 7).arg(path(first)));
            expected.append(i);
        } else {
            list.append(u"http://host%1.example/%2"_s.arg(i % 7).arg(path(i)));
        }
    }
    QCOMPARE(DuplicateIndexes(list), expected);
    QCOMPARE(DuplicateRows(PackedList::fromStrings(list)), expected);
    // With the first half as the existing table and the second half as the batch, no batch address
    // is already known, so only the batch's own 100 repeats drop: 100000 - 100 remain.
    QCOMPARE(
        NewEntries(PackedList::fromStrings(list.first(Count / 2)), list.sliced(Count / 2)).size(),
        Count / 2 - expected.size() / 2);
}

void TestLinkRewrites::rewriteLinks_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("resolve");
    QTest::addColumn<bool>("unwrap");
    QTest::addColumn<bool>("unique");
    QTest::addColumn<QStringList>("expected");

    // The mix holds a relative redirect, a relative search link, a fragment, a javascript link and
    // two addresses that differ only in the case of the host.
    const QStringList mixed { u"/url?q=http://t.example/&sa=U"_s, u"search?q=more"_s, u"#top"_s,
        u"javascript:void(0)"_s, u"http://T.example/"_s, u"http://t.example/"_s };
    const QString google = u"https://www.google.com/search?q=x"_s;
    QTest::newRow("all off: as it was") << mixed << google << false << false << false << mixed;
    // When resolving gives no value, as for #top and javascript:, the entry is listed as written
    // rather than dropped.
    QTest::newRow("resolve") << mixed << google << true << false << false
                             << QStringList {
                                    u"https://www.google.com/url?q=http://t.example/&sa=U"_s,
                                    u"https://www.google.com/search?q=more"_s, u"#top"_s,
                                    u"javascript:void(0)"_s, u"http://T.example/"_s,
                                    u"http://t.example/"_s
                                };
    // Unwrapping recognizes the relative redirect even when it has not been resolved; the other
    // entries pass through.
    QTest::newRow("unwrap without resolving")
        << mixed << google << false << true << false
        << QStringList { u"http://t.example/"_s, u"search?q=more"_s, u"#top"_s,
               u"javascript:void(0)"_s, u"http://T.example/"_s, u"http://t.example/"_s };
    QTest::newRow("resolve, then unwrap")
        << mixed << google << true << true << false
        << QStringList { u"http://t.example/"_s, u"https://www.google.com/search?q=more"_s,
               u"#top"_s, u"javascript:void(0)"_s, u"http://T.example/"_s, u"http://t.example/"_s };
    // Duplicates are judged after rewriting, so the unwrapped redirect becomes the first
    // t.example, and both later forms drop.
    QTest::newRow("all three: duplicates after the rewrites")
        << mixed << google << true << true << true
        << QStringList { u"http://t.example/"_s, u"https://www.google.com/search?q=more"_s,
               u"#top"_s, u"javascript:void(0)"_s };
    // Saved from the engine and opened elsewhere: the relative redirect is one all the same.
    QTest::newRow("relative redirect on another base")
        << QStringList { u"/url?q=http://t.example/"_s } << u"http://mirror.example/x/"_s << true
        << true << false << QStringList { u"http://t.example/"_s };
    // With no rewrites, the only duplicate is the last entry, which differs from the one before it
    // only in the case of the host.
    QTest::newRow("duplicates only") << mixed << google << false << false << true << mixed.first(5);
    // Once the base host is lower-cased, all three entries have the same key, leaving only the
    // first.
    QTest::newRow("resolving makes a duplicate")
        << QStringList { u"http://example.com/x"_s, u"/x"_s, u"x"_s } << u"http://Example.com/"_s
        << true << false << true << QStringList { u"http://example.com/x"_s };
}

void TestLinkRewrites::rewriteLinks()
{
    QFETCH(QStringList, links);
    QFETCH(QString, base);
    QFETCH(bool, resolve);
    QFETCH(bool, unwrap);
    QFETCH(bool, unique);
    QFETCH(QStringList, expected);

    LinkRewrites rewrites;
    rewrites.resolveRelative = resolve;
    rewrites.base = QUrl(base);
    rewrites.unwrapRedirects = unwrap;
    rewrites.skipDuplicates = unique;
    QCOMPARE(RewriteLinks(links, rewrites), expected);

    // One link at a time, as the command line writes them, from a table that has to grow.
    const LinkRewriter rewriter(rewrites);
    // An empty result from rewrite means the link is listed unchanged. This is the same rule the
    // list version follows for #top and javascript:.
    const auto rewrittenAt
        = [&](qsizetype i) { return rewriter.rewrite(links.at(i)).value_or(links.at(i)); };
    // insert gets the position and rewrittenAt, which maps any earlier position back to its
    // rewritten text, and a true result streams the link.
    SeenAddresses seen(0);
    QStringList streamed;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString link = rewrittenAt(i);
        // With skipping off, every rewritten link is streamed and the table is never touched.
        if (!unique || seen.insert(link, i, rewrittenAt))
            streamed.append(link);
    }
    QCOMPARE(streamed, expected);
}

// Runs without a window system under a QCoreApplication.
QTEST_GUILESS_MAIN(TestLinkRewrites)
#include "tst_linkrewrites.moc"
