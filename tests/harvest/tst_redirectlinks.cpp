/*
 * Tests the host patterns that profiles use, then RedirectTarget, which unwraps a search engine's
 * redirect link into the address it leads to. hostPatterns requires every pattern to be valid
 * before it checks matching. badHostPatterns checks that a rejected pattern gives a reason and
 * matches nothing. profileForms builds one RedirectForm from each row and calls RedirectTarget
 * with it alone, behind a form that does not apply, and with no forms at all.
 */
#include "RedirectLinks.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The host patterns of the search result profiles, and the redirect forms a profile names.
class TestRedirectLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void hostPatterns_data();
    void hostPatterns();
    void badHostPatterns_data();
    void badHostPatterns();
    void profileForms_data();
    void profileForms();
};

void TestRedirectLinks::init()
{
    // Any warning logged during a test function fails it, so no row can pass while the code under
    // test complains.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestRedirectLinks::hostPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("matches");

    QTest::newRow("exact") << u"bing.com"_s << u"bing.com"_s << true;
    // An exact pattern matches regardless of letter case, and a trailing root dot on the host is
    // ignored.
    QTest::newRow("exact, letter case aside") << u"bing.com"_s << u"BING.Com"_s << true;
    QTest::newRow("exact, root dot") << u"bing.com"_s << u"bing.com."_s << true;
    QTest::newRow("exact is not a subdomain") << u"bing.com"_s << u"www.bing.com"_s << false;
    QTest::newRow("exact is not a longer name") << u"bing.com"_s << u"notbing.com"_s << false;
    QTest::newRow("*. a subdomain") << u"*.bing.com"_s << u"www.bing.com"_s << true;
    QTest::newRow("*. a deeper subdomain") << u"*.bing.com"_s << u"a.b.bing.com"_s << true;
    QTest::newRow("*. not the domain itself") << u"*.bing.com"_s << u"bing.com"_s << false;
    // "*." must match whole labels, so "evilbing.com" is not under "bing.com" even though the text
    // ends the same way.
    QTest::newRow("*. not a look-alike") << u"*.bing.com"_s << u"www.evilbing.com"_s << false;
    QTest::newRow("*. not with an empty label") << u"*.bing.com"_s << u".bing.com"_s << false;
    QTest::newRow(".* a top-level domain") << u"google.*"_s << u"google.de"_s << true;
    // A trailing ".*" may cover two labels, as in "co.uk" or "com.au", yet "google.evil.com" is
    // expected not to match.
    QTest::newRow(".* a country's co.") << u"google.*"_s << u"google.co.uk"_s << true;
    QTest::newRow(".* a country's com.") << u"google.*"_s << u"google.com.au"_s << true;
    QTest::newRow(".* not a subdomain") << u"google.*"_s << u"www.google.de"_s << false;
    QTest::newRow(".* not another site's domain") << u"google.*"_s << u"google.evil.com"_s << false;
    QTest::newRow(".* not the name alone") << u"google.*"_s << u"google"_s << false;
    QTest::newRow("*.*. both") << u"*.google.*"_s << u"www.google.co.jp"_s << true;
    QTest::newRow("*.*. both, one label") << u"*.google.*"_s << u"news.google.com"_s << true;
    QTest::newRow("*.*. not the name itself") << u"*.google.*"_s << u"google.com"_s << false;
    QTest::newRow("*.*. not under another site")
        << u"*.google.*"_s << u"www.google.example.org"_s << false;
    // A null host matches no pattern.
    QTest::newRow("no host") << u"bing.com"_s << QString() << false;
}

void TestRedirectLinks::hostPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, host);
    QFETCH(bool, matches);
    // Each pattern has to pass IsHostPattern first, so a malformed pattern in these rows fails the
    // test instead of just failing to match.
    QVERIFY(IsHostPattern(pattern));
    QCOMPARE(HostMatchesPattern(host, pattern), matches);
}

void TestRedirectLinks::badHostPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    // Only a substring of the reason is given, so the wording around it can change without
    // breaking the row.
    QTest::addColumn<QString>("why"); // a part of the reason

    QTest::newRow("empty") << QString() << u"empty"_s;
    QTest::newRow("* alone") << u"*"_s << u"must name a host"_s;
    QTest::newRow("*.* alone") << u"*.*"_s << u"must name a host"_s;
    QTest::newRow("* inside") << u"www.*.com"_s << u"first or the last"_s;
    QTest::newRow("* in a label") << u"*bing.com"_s << u"letters, digits"_s;
    QTest::newRow("empty label") << u"bing..com"_s << u"empty part"_s;
    QTest::newRow("an address, not a host") << u"https://bing.com/"_s << u"letters, digits"_s;
    QTest::newRow("a space") << u"bing .com"_s << u"letters, digits"_s;
}

void TestRedirectLinks::badHostPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, why);
    QString reason;
    // IsHostPattern writes the reason for rejecting a pattern into the string passed by pointer.
    QVERIFY(!IsHostPattern(pattern, &reason));
    // On failure, the full reason is printed next to the expected fragment.
    QVERIFY2(reason.contains(why), qPrintable(reason));
    // A pattern that is none matches nothing.
    QVERIFY(!HostMatchesPattern(u"www.bing.com"_s, pattern));
}

void TestRedirectLinks::profileForms_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("decode");
    QTest::addColumn<QString>("pageHost");
    QTest::addColumn<QString>("target"); // null: not unwrapped

    // The Decode values travel through the data table as ints and are cast back to the enum at the
    // point of use.
    const int percent = int(RedirectForm::Decode::Percent);
    const int base64 = int(RedirectForm::Decode::Base64);
    const int bing = int(RedirectForm::Decode::BingBase64);
    const QStringList anyHost;
    const QString none;
    // Base64 of the target in the standard alphabet, padded.
    const QString target = u"https://target.example/a?b=1"_s;
    // The target's UTF-8 bytes in standard Base64 with padding, kept as text so the rows can embed
    // it in a query.
    const QString plain = QString::fromLatin1(QByteArray(target.toUtf8()).toBase64());

    QTest::newRow("percent on a named host")
        << u"https://www.sengine.example/out?x=1&to=https%3A%2F%2Ftarget.example%2Fa%3Fb%3D1"_s
        << QStringList { u"*.sengine.example"_s } << u"/out"_s << u"to"_s << percent
        << u"www.sengine.example"_s << target;
    // "/out" also matches "/out/click", so a form's path is compared as a prefix; with a null page
    // host, the named host pattern decides.
    QTest::newRow("path is a prefix")
        << u"https://www.sengine.example/out/click?to=https%3A%2F%2Ftarget.example%2F"_s
        << QStringList { u"*.sengine.example"_s } << u"/out"_s << u"to"_s << percent << QString()
        << u"https://target.example/"_s;
    QTest::newRow("another path")
        << u"https://www.sengine.example/in?to=https%3A%2F%2Ft.example%2F"_s
        << QStringList { u"*.sengine.example"_s } << u"/out"_s << u"to"_s << percent << QString()
        << none;
    // The page host equals the link's host here, but the link's host is not in the form's hosts,
    // so nothing is unwrapped.
    QTest::newRow("another host")
        << u"https://www.other.example/out?to=https%3A%2F%2Ft.example%2F"_s
        << QStringList { u"*.sengine.example"_s } << u"/out"_s << u"to"_s << percent
        << u"www.other.example"_s << none;
    QTest::newRow("no hosts: the page's own")
        << u"http://127.0.0.1:8080/out?to=http%3A%2F%2Ft.example%2Fp"_s << anyHost << u"/out"_s
        << u"to"_s << percent << u"127.0.0.1"_s << u"http://t.example/p"_s;
    QTest::newRow("no hosts: not another page's")
        << u"http://other.example/out?to=http%3A%2F%2Ft.example%2Fp"_s << anyHost << u"/out"_s
        << u"to"_s << percent << u"127.0.0.1"_s << none;
    // A relative link has no host to check, so it is unwrapped even with a null page host.
    QTest::newRow("no hosts: a relative link")
        << u"/out?to=http%3A%2F%2Ft.example%2Fp"_s << anyHost << u"/out"_s << u"to"_s << percent
        << QString() << u"http://t.example/p"_s;
    // A relative link belongs to the page, so the page host "search.example" is matched against
    // the form's hosts.
    QTest::newRow("named hosts: a relative link on such a page")
        << u"/out?to=http%3A%2F%2Ft.example%2Fp"_s << QStringList { u"search.example"_s }
        << u"/out"_s << u"to"_s << percent << u"search.example"_s << u"http://t.example/p"_s;
    // "xto" comes first and ends in "to", but only the parameter named exactly "to" is read.
    QTest::newRow("the parameter's name whole")
        << u"https://s.example/out?xto=http%3A%2F%2Fwrong.example%2F&to=http%3A%2F%2Fright.example%2F"_s
        << anyHost << u"/out"_s << u"to"_s << percent << u"s.example"_s
        << u"http://right.example/"_s;
    QTest::newRow("no parameter") << u"https://s.example/out?from=x"_s << anyHost << u"/out"_s
                                  << u"to"_s << percent << u"s.example"_s << none;
    // The decoded value is a javascript: address, and only web addresses are returned.
    QTest::newRow("percent target no web address")
        << u"https://s.example/out?to=javascript%3Aalert(1)"_s << anyHost << u"/out"_s << u"to"_s
        << percent << u"s.example"_s << none;
    // The standard alphabet's "+", "/" and "=" are percent-encoded so the query does not change
    // them.
    QTest::newRow("base64 standard, padded")
        << u"https://s.example/r?u="_s + QString::fromLatin1(QUrl::toPercentEncoding(plain))
        << anyHost << u"/r"_s << u"u"_s << base64 << u"s.example"_s << target;
    QString urlSafe = plain;
    // Converts to the URL-safe alphabet and drops the padding, which the Base64 decoding must also
    // accept.
    urlSafe.replace(u'+', u'-').replace(u'/', u'_').remove(u'=');
    QTest::newRow("base64 url-safe, unpadded")
        << u"https://s.example/r?u="_s + urlSafe << anyHost << u"/r"_s << u"u"_s << base64
        << u"s.example"_s << target;
    // The value decodes, but to an ftp address, which is not returned.
    QTest::newRow("base64 of no web address")
        << u"https://s.example/r?u="_s + QString::fromLatin1(QByteArray("ftp://x/").toBase64())
        << anyHost << u"/r"_s << u"u"_s << base64 << u"s.example"_s << none;
    QTest::newRow("base64 that is none") << u"https://s.example/r?u=%%%%"_s << anyHost << u"/r"_s
                                         << u"u"_s << base64 << u"s.example"_s << none;
    // The value is "a1" followed by the URL-safe Base64, and the expected target shows that this
    // leading pair is not part of the decoded text; the extra "!", "&&", "p" and "ntb" items do
    // not get in the way.
    QTest::newRow("bing-base64") << u"https://www.bing.example/ck/a?!&&p=abc&u=a1"_s + urlSafe
            + u"&ntb=1"_s << QStringList { u"*.bing.example"_s }
                                 << u"/ck/a"_s << u"u"_s << bing << QString() << target;
    // Only the "a1" prefix is present, with nothing after it to decode.
    QTest::newRow("bing-base64 too short")
        << u"https://www.bing.example/ck/a?u=a1"_s << QStringList { u"*.bing.example"_s }
        << u"/ck/a"_s << u"u"_s << bing << QString() << none;
}

void TestRedirectLinks::profileForms()
{
    QFETCH(QString, link);
    QFETCH(QStringList, hosts);
    QFETCH(QString, path);
    QFETCH(QString, param);
    QFETCH(int, decode);
    QFETCH(QString, pageHost);
    QFETCH(QString, target);

    RedirectForm form;
    form.hosts = hosts;
    form.path = path;
    form.param = param;
    form.decode = RedirectForm::Decode(decode);
    // RedirectTarget returns no value when the link is not unwrapped, and the decoded address when
    // it is.
    const std::optional<QString> unwrapped = RedirectTarget(link, { form }, pageHost);
    QCOMPARE(unwrapped.value_or(QString()), target);
    // Compares the value and, separately, whether one exists, so a null target column stands for
    // no result rather than an empty address.
    QCOMPARE(unwrapped.has_value(), !target.isNull());
    // A form that comes first and does not apply leaves the link to the next one.
    RedirectForm other = form;
    // Only the path changes, and "/elsewhere" is not a prefix of any row's link path.
    other.path = u"/elsewhere"_s;
    QCOMPARE(RedirectTarget(link, { other, form }, pageHost), unwrapped);
    // An empty list of forms unwraps nothing.
    QVERIFY(!RedirectTarget(link, {}, pageHost));
}

QTEST_GUILESS_MAIN(TestRedirectLinks)
#include "tst_redirectlinks.moc"
