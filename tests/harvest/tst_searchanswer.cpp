/*
 * Tests that ReadSearchResultsAnswer turns the page script's JSON answer into a SearchResultsPage,
 * and that ParseSearchResultsAnswer reports who served a page. initTestCase loads two profiles
 * into m_profiles, and every read uses them. Each data function builds answers with answer(), and
 * the test functions read them against a page address, then compare the results flattened by
 * shown(). finish covers unwrapping, filtering, deduplication and title cleanup, next covers which
 * next-page address is kept, malformed covers answers that must yield no page but an error, and
 * servedBy covers the label and the refused selectors.
 */
#include "ResultProfiles.h"
#include "SearchResults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// The page script's answer read and finished: redirects unwrapped, web addresses only, each
// address once, titles on one line; a broken answer is an error, never an empty page.
class TestSearchAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void finish_data();
    void finish();
    void next_data();
    void next();
    void malformed_data();
    void malformed();
    void servedBy();

private:
    // Filled once in initTestCase and shared by every test; reads take it to find the profile an
    // answer names and that profile's redirect forms.
    ResultProfiles m_profiles;
};

namespace
{

// An answer of the page script with these results: each "url" or "url title" or
// "url|href|title".
QString answer(const QString &method, const QString &engine, const QStringList &results,
    const QString &next = QString())
{
    QJsonArray list;
    for (const QString &result : results) {
        // "url" alone leaves parts 1 and 2 empty, so the title is "" and there is no href; "u||A"
        // gives title A and no href; "u|h|A" also sets href h.
        const QStringList parts = result.split(u'|');
        QJsonObject object { { u"url"_s, parts.value(0) }, { u"title"_s, parts.value(2) } };
        // The key is left out when empty, so most rows test an answer with no href at all.
        if (!parts.value(1).isEmpty())
            object.insert(u"href"_s, parts.at(1));
        list.append(object);
    }
    // All five keys are always written, with next empty when not given; malformed_data breaks this
    // shape one key at a time.
    const QJsonObject object { { u"engine"_s, engine }, { u"method"_s, method },
        { u"results"_s, list }, { u"next"_s, next }, { u"invalidSelectors"_s, QJsonArray() } };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Joins url and title with one space, or gives the url alone for an empty title, matching the
// expected columns' "url title" form.
QStringList shown(const QList<SearchResult> &results)
{
    QStringList lines;
    for (const SearchResult &result : results)
        lines.append(result.title.isEmpty() ? result.url : result.url + u' ' + result.title);
    return lines;
}

} // namespace

void TestSearchAnswer::initTestCase()
{
    // Own matches its hosts by pattern and has a /go redirect with no hosts, plus a /c redirect
    // limited to clicks.example whose target is base64; Plain has no redirects.
    m_profiles.add(ParseProfileFile(R"({"version": 1, "profiles": [
        {"name": "Own", "hosts": ["*.own.example"], "results": ["a"],
         "redirects": [{"path": "/go", "param": "to"},
                       {"hosts": ["clicks.example"], "path": "/c", "param": "u",
                        "decode": "base64"}]},
        {"name": "Plain", "hosts": ["plain.example"], "results": ["a"]}]})",
        u"test"_s));
    // A profile error here would leave later rows reading against a missing profile.
    QVERIFY(m_profiles.errors().isEmpty());
}

void TestSearchAnswer::init()
{
    // Any warning printed during a test fails it.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestSearchAnswer::finish_data()
{
    QTest::addColumn<QString>("page"); // its address
    QTest::addColumn<QString>("engine"); // empty: detected
    QTest::addColumn<QStringList>("results"); // as answer() takes them
    QTest::addColumn<QStringList>("expected"); // "url title" each

    const QString own = u"https://www.own.example/search?q=x"_s;
    const QString target64 = QString::fromLatin1(QByteArray("https://b64.example/p").toBase64());
    QTest::newRow("as they stand")
        << own << u"Own"_s
        << QStringList { u"https://a.example/||A"_s, u"http://b.example/x?y=1#z||B b"_s }
        << QStringList { u"https://a.example/ A"_s, u"http://b.example/x?y=1#z B b"_s };
    // Forms unwrapped without any profile redirect: the q parameter, the uddg parameter, the RU=
    // path segment and the u parameter.
    QTest::newRow("the harvest's own forms")
        << own << u"Own"_s
        << QStringList { u"https://www.google.de/url?q=https%3A%2F%2Fg.example%2F&sa=U||G"_s,
               u"https://duckduckgo.com/l/?uddg=https%3A%2F%2Fd.example%2F||D"_s,
               u"https://r.search.yahoo.com/_ylt=x/RU=https%3a%2f%2fy.example%2f/RK=2/RS=x||Y"_s,
               u"https://www.bing.com/ck/a?!&&u=a1aHR0cHM6Ly9iLmV4YW1wbGUv&ntb=1||B"_s }
        << QStringList { u"https://g.example/ G"_s, u"https://d.example/ D"_s,
               u"https://y.example/ Y"_s, u"https://b.example/ B"_s };
    // Own's /go form on the page's own host and its /c form on clicks.example, the second decoded
    // from base64.
    QTest::newRow("the profile's own forms")
        << own << u"Own"_s
        << QStringList { u"https://www.own.example/go?to=https%3A%2F%2Fo.example%2F||O"_s,
               u"https://clicks.example/c/1?u="_s + target64 + u"||C"_s }
        << QStringList { u"https://o.example/ O"_s, u"https://b64.example/p C"_s };
    // The form without hosts is the page's own host's: on another page it is a plain link.
    QTest::newRow("another profile's forms are not these")
        << u"https://plain.example/?q=x"_s << u"Plain"_s
        << QStringList { u"https://www.own.example/go?to=https%3A%2F%2Fo.example%2F||O"_s }
        << QStringList { u"https://www.own.example/go?to=https%3A%2F%2Fo.example%2F O"_s };
    // With no engine, only the built-in forms apply: the /go link stays as it is while the
    // google.com url parameter is unwrapped.
    QTest::newRow("detected: the harvest's forms only")
        << own << QString()
        << QStringList { u"https://www.own.example/go?to=https%3A%2F%2Fo.example%2F||O"_s,
               u"https://www.google.com/url?url=https%3A%2F%2Fg.example%2F||G"_s }
        << QStringList { u"https://www.own.example/go?to=https%3A%2F%2Fo.example%2F O"_s,
               u"https://g.example/ G"_s };
    // The /go target is not a web address, so the link itself is kept instead of being dropped.
    QTest::newRow("a redirect to no web address stays a link")
        << own << u"Own"_s << QStringList { u"https://www.own.example/go?to=javascript%3Ax()||J"_s }
        << QStringList { u"https://www.own.example/go?to=javascript%3Ax() J"_s };
    // An opaque redirect whose target is not in the link stays as it is.
    QTest::newRow("an opaque redirect")
        << u"https://www.baidu.com/s?wd=x"_s << QString()
        << QStringList { u"http://www.baidu.com/link?url=Zx81Yk0pQ||B"_s }
        << QStringList { u"http://www.baidu.com/link?url=Zx81Yk0pQ B"_s };
    // Only http and https addresses with a host that parse survive: ftp, javascript, mailto, a
    // space in the host and an empty host are all dropped.
    QTest::newRow("no web addresses")
        << own << u"Own"_s
        << QStringList { u"ftp://f.example/||F"_s, u"javascript:void(0)||J"_s,
               u"mailto:a@b.example||M"_s, u"https://ok.example/||K"_s,
               u"https://sp ace.example/||S"_s, u"http://||E"_s }
        << QStringList { u"https://ok.example/ K"_s };
    // The host compares without case, the path with case: "a.EXAMPLE/x" repeats the first row and
    // is dropped, "a.example/X" is new, and the unwrapped link repeats b.example. Each kept entry
    // has the spelling and title of its first place.
    QTest::newRow("each address once, at its first place")
        << own << u"Own"_s
        << QStringList { u"https://A.example/x||first"_s, u"https://b.example/||B"_s,
               u"https://a.EXAMPLE/x||again"_s, u"https://a.example/X||other path"_s,
               u"https://www.google.com/url?q=https%3A%2F%2Fb.example%2F||B unwrapped"_s }
        << QStringList { u"https://A.example/x first"_s, u"https://b.example/ B"_s,
               u"https://a.example/X other path"_s };
    // Runs of whitespace, including \r\n, \t and U+2028, U+2029 and U+0085, become single spaces
    // and the ends are trimmed; an empty title shows the url alone.
    QTest::newRow("titles on one line")
        << own << u"Own"_s
        << QStringList { u"https://a.example/||  Two\nlines\tand\r\na tab  "_s,
               u"https://b.example/||\u2028separated\u2029\u0085"_s, u"https://c.example/||"_s }
        << QStringList { u"https://a.example/ Two lines and a tab"_s,
               u"https://b.example/ separated"_s, u"https://c.example/"_s };
    // A saved page resolves the engines' relative redirects against its file: their targets
    // come from the link as written.
    QTest::newRow("a saved page's relative redirects")
        << u"file:///home/u/results.html"_s << QString()
        << QStringList { u"file:///url?q=https%3A%2F%2Fg.example%2F|/url?q=https%3A%2F%2Fg.example%2F&sa=U|G"_s,
               u"file://duckduckgo.com/l/?uddg=https%3A%2F%2Fd.example%2F|//duckduckgo.com/l/?uddg=https%3A%2F%2Fd.example%2F|D"_s,
               u"file:///home/u/page2.html|page2.html|not a redirect"_s,
               u"file:///url?q=ftp%3A%2F%2Fx%2F|/url?q=ftp%3A%2F%2Fx%2F|no web target"_s,
               u"https://kept.example/|https://kept.example/|K"_s }
        << QStringList { u"https://g.example/ G"_s, u"https://d.example/ D"_s,
               u"https://kept.example/ K"_s };
    QTest::newRow("a saved page's relative redirect of the profile")
        << u"file:///home/u/own.html"_s << u"Own"_s
        << QStringList { u"file:///go?to=https%3A%2F%2Fo.example%2F|/go?to=https%3A%2F%2Fo.example%2F|O"_s }
        << QStringList { u"https://o.example/ O"_s };
    // No engine and no results make the method "none", and the read must still succeed with an
    // empty list.
    QTest::newRow("nothing") << own << QString() << QStringList {} << QStringList {};
}

void TestSearchAnswer::finish()
{
    QFETCH(QString, page);
    QFETCH(QString, engine);
    QFETCH(QStringList, results);
    QFETCH(QStringList, expected);

    // A named engine means "profile"; otherwise an empty list means "none" and anything else
    // "detected", the only pairings the reader accepts.
    const QString method
        = !engine.isEmpty() ? u"profile"_s : (results.isEmpty() ? u"none"_s : u"detected"_s);
    QString error;
    const std::optional<SearchResultsPage> read
        = ReadSearchResultsAnswer(answer(method, engine, results), m_profiles, QUrl(page), &error);
    QVERIFY2(read, qPrintable(error));
    QVERIFY(error.isEmpty());
    // The engine comes back as given, empty for detected and none.
    QCOMPARE(read->engine, engine);
    QCOMPARE(shown(read->results), expected);
    // href is only an input: every finished result has it cleared.
    for (const SearchResult &result : read->results)
        QVERIFY(result.href.isEmpty());
}

void TestSearchAnswer::next_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("next");
    // The next-page address the read keeps, or empty when it is dropped.
    QTest::addColumn<QString>("kept"); // empty: none to follow

    const QString web = u"https://s.example/search?q=x"_s;
    const QString file = u"file:///home/u/results.html"_s;
    QTest::newRow("none") << web << QString() << QString();
    QTest::newRow("a web address") << web << u"https://s.example/search?q=x&start=10"_s
                                   << u"https://s.example/search?q=x&start=10"_s;
    QTest::newRow("javascript:") << web << u"javascript:next()"_s << QString();
    // A file address is kept only when the page itself is a file; a web address is kept from
    // either.
    QTest::newRow("a file from a web page") << web << u"file:///etc/passwd"_s << QString();
    QTest::newRow("a file from a file")
        << file << u"file:///home/u/results2.html"_s << u"file:///home/u/results2.html"_s;
    QTest::newRow("a web page from a file")
        << file << u"https://s.example/search?q=x&p=2"_s << u"https://s.example/search?q=x&p=2"_s;
    // Both a missing host and an address that does not parse are dropped.
    QTest::newRow("no host") << web << u"https:///search"_s << QString();
    QTest::newRow("not an address") << web << u"https://s.example/a b"_s << QString();
}

void TestSearchAnswer::next()
{
    QFETCH(QString, page);
    QFETCH(QString, next);
    QFETCH(QString, kept);
    QString error;
    // One valid result, so each row varies only the next address.
    const std::optional<SearchResultsPage> read = ReadSearchResultsAnswer(
        answer(u"detected"_s, QString(), { u"https://a.example/"_s }, next), m_profiles, QUrl(page),
        &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->next, kept);
}

void TestSearchAnswer::malformed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // a part of it

    // good is a complete answer; reading it with a null error pointer and an empty page address
    // must succeed, so each row fails only through its own change.
    const QString good = answer(u"profile"_s, u"Own"_s, { u"https://a.example/"_s });
    QVERIFY(ReadSearchResultsAnswer(good, m_profiles, QUrl(), nullptr));
    // Copies good, then removes the key when the value is Undefined, or else replaces it.
    const auto with = [&good](const QString &key, const QJsonValue &value) {
        QJsonObject object = QJsonDocument::fromJson(good.toUtf8()).object();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };

    QTest::newRow("empty") << QString() << u"not JSON"_s;
    QTest::newRow("not JSON") << u"{\"engine\": "_s << u"not JSON"_s;
    QTest::newRow("a list") << u"[]"_s << u"not an object"_s;
    // Not an object either way, whether this Qt reads a bare value or not.
    QTest::newRow("a text") << u"\"none\""_s << u"agreed shape"_s;
    // A missing or wrongly typed key gives an error naming the key in quotes.
    QTest::newRow("no engine") << with(u"engine"_s, QJsonValue::Undefined) << u"\"engine\""_s;
    QTest::newRow("method a number") << with(u"method"_s, 1) << u"\"method\""_s;
    QTest::newRow("no next") << with(u"next"_s, QJsonValue::Undefined) << u"\"next\""_s;
    // A null next is refused, so next must be a string even when there is none to follow.
    QTest::newRow("next null") << with(u"next"_s, QJsonValue::Null) << u"\"next\""_s;
    QTest::newRow("results an object") << with(u"results"_s, QJsonObject()) << u"\"results\""_s;
    QTest::newRow("no invalidSelectors")
        << with(u"invalidSelectors"_s, QJsonValue::Undefined) << u"\"invalidSelectors\""_s;
    QTest::newRow("an unknown method") << with(u"method"_s, u"guessed"_s) << u"unknown method"_s;
    // The method "profile" needs a non-empty engine, and that engine must be one of m_profiles.
    QTest::newRow("profile without engine") << with(u"engine"_s, u""_s) << u"engine"_s;
    QTest::newRow("an engine it was not given")
        << with(u"engine"_s, u"Elsewhere"_s) << u"named a profile that it was not given"_s;
    // "detected" must not name an engine and "none" must not carry results.
    QTest::newRow("detected with an engine")
        << answer(u"detected"_s, u"Own"_s, { u"https://a.example/"_s }) << u"engine"_s;
    QTest::newRow("none with results")
        << answer(u"none"_s, QString(), { u"https://a.example/"_s }) << u"results with"_s;
    QTest::newRow("a result that is a text")
        << with(u"results"_s, QJsonArray { u"https://a.example/"_s }) << u"a result"_s;
    // Each result needs a string url and a string title, even an empty one.
    QTest::newRow("a result without a title")
        << with(u"results"_s, QJsonArray { QJsonObject { { u"url"_s, u"https://a.example/"_s } } })
        << u"a result"_s;
    QTest::newRow("a url that is a number")
        << with(u"results"_s, QJsonArray { QJsonObject { { u"url"_s, 5 }, { u"title"_s, u""_s } } })
        << u"a result"_s;
    QTest::newRow("an href that is a list") << with(u"results"_s,
        QJsonArray { QJsonObject { { u"url"_s, u"https://a.example/"_s }, { u"title"_s, u"A"_s },
            { u"href"_s, QJsonArray() } } }) << u"\"href\""_s;
    // A refused selector must name its profile.
    QTest::newRow("an invalid selector without its profile")
        << with(u"invalidSelectors"_s, QJsonArray { QJsonObject { { u"selector"_s, u"a["_s } } })
        << u"invalid selector"_s;
}

void TestSearchAnswer::malformed()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QString why;
    // The page is on Own's hosts, so only the broken part of the answer can make the read fail.
    QVERIFY(!ReadSearchResultsAnswer(text, m_profiles, QUrl(u"https://www.own.example/"_s), &why));
    QVERIFY2(why.contains(error), qPrintable(why));
}

void TestSearchAnswer::servedBy()
{
    // Unlike ReadSearchResultsAnswer, this takes neither profiles nor a page, and accepts a null
    // error pointer.
    const std::optional<SearchResultsPage> profile = ParseSearchResultsAnswer(
        answer(u"profile"_s, u"Own"_s, { u"https://a.example/"_s }), nullptr);
    QVERIFY(profile);
    // A profile page is labelled with its engine, a detected page with "detected", and a "none"
    // page with an empty label.
    QCOMPARE(profile->servedBy(), u"Search Results: Own"_s);
    QCOMPARE(profile->method, SearchResultsPage::Method::Profile);
    const std::optional<SearchResultsPage> detected = ParseSearchResultsAnswer(
        answer(u"detected"_s, QString(), { u"https://a.example/"_s }), nullptr);
    QVERIFY(detected);
    QCOMPARE(detected->servedBy(), u"Search Results: detected"_s);
    const std::optional<SearchResultsPage> none
        = ParseSearchResultsAnswer(answer(u"none"_s, QString(), {}), nullptr);
    QVERIFY(none);
    QCOMPARE(none->servedBy(), QString());

    // The selectors the browser refused come along.
    QJsonObject object
        = QJsonDocument::fromJson(answer(u"none"_s, QString(), {}).toUtf8()).object();
    // Each refused selector arrives as a profile and selector pair in invalidSelectors.
    object.insert(u"invalidSelectors"_s,
        QJsonArray { QJsonObject { { u"profile"_s, u"Own"_s }, { u"selector"_s, u"a["_s } } });
    const std::optional<SearchResultsPage> refused
        = ParseSearchResultsAnswer(QString::fromUtf8(QJsonDocument(object).toJson()), nullptr);
    QVERIFY(refused);
    QCOMPARE(refused->invalidSelectors, QList<InvalidSelector>({ { u"Own"_s, u"a["_s } }));
}

// Runs the tests with no GUI application object.
QTEST_GUILESS_MAIN(TestSearchAnswer)
#include "tst_searchanswer.moc"
