/*
 * Tests ResultProfiles and ParseProfileFile, which read JSON profile files of search result
 * selectors and report each problem as an error with its file and line. Files are built in memory
 * by profileFile, or written under a temporary folder with write. Single files are checked through
 * parse rows, and folders, unreadable entries, the installed locations, candidate ordering for an
 * address and writing profiles out then reading them back each get a test of their own. Errors are
 * checked by the start of their text, so messages can grow longer without breaking rows.
 */
#include "ResultProfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Loading the search result profiles: checking each file, telling what is wrong where, the
// user's profiles over the shipped ones, and the candidates for a page.
class TestResultProfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void parse_data();
    void parse();
    void folders();
    void unreadable();
    void installed();
    void candidates_data();
    void candidates();
    void roundTrip();

private:
    // Writes text to a path relative to m_dir, creating parent folders, and returns the full path,
    // or an empty string if the file cannot be opened.
    QString write(const QString &relative, const QByteArray &text);
    // Removed along with its contents when the test object is destroyed; every file the tests
    // write goes under it.
    QTemporaryDir m_dir;
};

namespace
{

// A profile file of the profiles given, each a JSON object's members, one a line.
QByteArray profileFile(const QList<QByteArray> &profiles)
{
    // The header takes three lines and each profile gets one, with a comma after every profile
    // except the last, so the error lines the rows expect can be counted from the profile's
    // position.
    QByteArray text = "{\n  \"version\": 1,\n  \"profiles\": [\n";
    for (qsizetype i = 0; i < profiles.size(); ++i)
        text += "    {" + profiles.at(i) + (i + 1 < profiles.size() ? "},\n" : "}\n");
    return text + "  ]\n}\n";
}

QStringList namesOf(const QList<ResultProfile> &profiles)
{
    QStringList names;
    for (const ResultProfile &profile : profiles)
        names.append(profile.name);
    return names;
}

QStringList errorTexts(const QList<ProfileError> &errors)
{
    QStringList texts;
    for (const ProfileError &error : errors)
        texts.append(error.text());
    return texts;
}

// Bing's pattern "*.bing.com" needs a subdomain; the candidates rows rely on this in the profile
// they build.
const QByteArray Bing = "\"name\": \"Bing\", \"hosts\": [\"*.bing.com\"], \"results\": [\"h2 a\"]";
const QByteArray Ddg
    = "\"name\": \"DuckDuckGo\", \"hosts\": [\"duckduckgo.com\"], \"results\": [\"a.result\"]";

} // namespace

void TestResultProfiles::initTestCase()
{
    // Without a usable temporary folder, every test that writes files would fail for an unrelated
    // reason, so the run stops here.
    QVERIFY(m_dir.isValid());
}

void TestResultProfiles::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

QString TestResultProfiles::write(const QString &relative, const QByteArray &text)
{
    const QString path = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A file that cannot be opened gives an empty path, which the calling test then uses as it is.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(text);
    return path;
}

void TestResultProfiles::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names"); // the profiles loaded
    // Each expected error is compared as a prefix of the actual text, in order.
    QTest::addColumn<QStringList>("errors"); // each "f.json:LINE: ..." and a part of its words

    // The profiles of profileFile() stand on lines 4, 5, 6...
    QTest::newRow("two profiles") << profileFile({ Bing, Ddg })
                                  << QStringList { u"Bing"_s, u"DuckDuckGo"_s } << QStringList {};
    // Every key a profile may have, including all three decode names, in one profile that must
    // load with no error.
    QTest::newRow("every key") << QByteArray(
        R"({"version": 1, "profiles": [{"name": "All", "hosts": ["google.*",
            "*.google.*"], "paths": ["/search", "/webhp"], "pageTest": "#rso", "results": ["#rso a"],
            "exclude": [".ad"], "adLabels": ["Ad"], "block": ".g", "next": ["#pnnext"],
            "redirects": [{"hosts": ["*.google.*"], "path": "/url", "param": "q",
            "decode": "percent"}, {"path": "/r", "param": "u", "decode": "base64"},
            {"path": "/ck/a", "param": "u", "decode": "bing-base64"}]}]})")
                               << QStringList { u"All"_s } << QStringList {};
    // A pageTest can take the place of hosts.
    QTest::newRow("pageTest without hosts")
        << profileFile({ "\"name\": \"Searx\", \"pageTest\": \"#urls\", \"results\": [\"h3 a\"]" })
        << QStringList { u"Searx"_s } << QStringList {};
    QTest::newRow("no version is version 1") << QByteArray("{\"profiles\": [{" + Bing + "}]}")
                                             << QStringList { u"Bing"_s } << QStringList {};
    // A UTF-8 byte order mark before the JSON is accepted.
    QTest::newRow("a byte-order mark")
        << "\xEF\xBB\xBF" + profileFile({ Bing }) << QStringList { u"Bing"_s } << QStringList {};
    QTest::newRow("no profiles") << QByteArray("{\"version\": 1, \"profiles\": []}")
                                 << QStringList {} << QStringList {};

    // The whole file.
    QTest::newRow("not JSON: a missing comma")
        << QByteArray("{\n  \"version\": 1\n  \"profiles\": []\n}\n") << QStringList {}
        << QStringList { u"f.json:3: not valid JSON"_s };
    QTest::newRow("not JSON: cut short") << profileFile({ Bing }).chopped(6) << QStringList {}
                                         << QStringList { u"f.json:5: not valid JSON"_s };
    QTest::newRow("empty") << QByteArray() << QStringList {}
                           << QStringList { u"f.json:1: not valid JSON"_s };
    QTest::newRow("a list, not an object")
        << QByteArray("\n[{" + Bing + "}]") << QStringList {}
        << QStringList { u"f.json:2: a profile file is an object"_s };
    // "profile" is not "profiles"; an unknown top-level key is an error, not ignored.
    QTest::newRow("unknown key at the top")
        << QByteArray("{\n\"version\": 1,\n\"profile\": []\n}") << QStringList {}
        << QStringList { u"f.json:3: unknown key \"profile\""_s };
    QTest::newRow("another version")
        << QByteArray("{\n\"version\": 2,\n\"profiles\": []\n}") << QStringList {}
        << QStringList { u"f.json:2: \"version\" must be 1"_s };
    QTest::newRow("no profiles list") << QByteArray("{\"version\": 1}") << QStringList {}
                                      << QStringList { u"f.json:1: no \"profiles\""_s };
    QTest::newRow("profiles not a list")
        << QByteArray("{\"version\": 1,\n\"profiles\": {}}") << QStringList {}
        << QStringList { u"f.json:2: \"profiles\" must be a list"_s };
    // A repeated key is caught and reported on the line of its second occurrence.
    QTest::newRow("a key twice at the top")
        << QByteArray("{\"version\": 1, \"profiles\": [],\n\"profiles\": []}") << QStringList {}
        << QStringList { u"f.json:2: the key \"profiles\" is given twice"_s };

    // One profile: the others go on working.
    QTest::newRow("unknown key, on its line")
        << QByteArray("{\"profiles\": [\n{" + Bing
               + "},\n{\"name\": \"X\", \"hosts\": [\"x.com\"],\n"
                 "\"reslts\": [\"a\"]}]}")
        << QStringList { u"Bing"_s }
        << QStringList { u"f.json:4: profile \"X\": unknown key \"reslts\"; a profile has"_s };
    // A profile with no name is identified by its 1-based position, and the well-formed profile
    // after it still loads.
    QTest::newRow("not an object")
        << QByteArray("{\"profiles\": [\n\"Bing\",\n{" + Bing + "}]}") << QStringList { u"Bing"_s }
        << QStringList { u"f.json:2: profile 1: a profile must be an object"_s };
    // With no name, the second profile is called "profile 2" and the error points to its line, 5.
    QTest::newRow("no name: the profile's line")
        << profileFile({ Bing, "\"hosts\": [\"a.com\"], \"results\": [\"a\"]" })
        << QStringList { u"Bing"_s }
        << QStringList { u"f.json:5: profile 2: the profile has no \"name\""_s };
    // A name made only of blanks counts as no text, yet the message quotes it as written.
    QTest::newRow("empty name")
        << profileFile({ "\"name\": \" \", \"hosts\": [\"a.com\"], \"results\": [\"a\"]" })
        << QStringList {} << QStringList { u"f.json:4: profile \" \": \"name\" must be a text"_s };
    // A name that is not a string is not used to identify the profile, so its position is used
    // instead.
    QTest::newRow("name not a text")
        << profileFile({ "\"name\": 7, \"hosts\": [\"a.com\"], \"results\": [\"a\"]" })
        << QStringList {} << QStringList { u"f.json:4: profile 1: \"name\" must be a text"_s };
    QTest::newRow("hosts not a list")
        << QByteArray(
               "{\"profiles\": [{\"name\": \"A\",\n\n\"hosts\": \"a.com\", \"results\": [\"a\"]}]}")
        << QStringList {}
        << QStringList { u"f.json:3: profile \"A\": \"hosts\" must be a list of texts"_s };
    // The error points to the line of the bad pattern itself, inside a list that spans several
    // lines.
    QTest::newRow("a bad host pattern, on its line")
        << QByteArray("{\"profiles\": [{\"name\": \"A\", \"hosts\": [\n\"a.com\",\n\"www.*.com\"],"
                      " \"results\": [\"a\"]}]}")
        << QStringList {}
        << QStringList {
               u"f.json:3: profile \"A\": \"www.*.com\" in \"hosts\": \"*\" may only be"_s
           };
    QTest::newRow("a path without /")
        << profileFile({ "\"name\": \"A\", \"hosts\": [\"a.com\"], \"paths\": [\"search\"], "
                         "\"results\": [\"a\"]" })
        << QStringList {}
        << QStringList {
               u"f.json:4: profile \"A\": \"search\" in \"paths\" must begin with \"/\""_s
           };
    // A profile needs at least one way to be matched: hosts or a pageTest.
    QTest::newRow("neither hosts nor pageTest")
        << profileFile({ "\"name\": \"A\", \"results\": [\"a\"]" }) << QStringList {}
        << QStringList {
               u"f.json:4: profile \"A\": the profile needs \"hosts\" or a \"pageTest\""_s
           };
    // An empty hosts list counts as no hosts.
    QTest::newRow("empty hosts and no pageTest")
        << profileFile({ "\"name\": \"A\", \"hosts\": [], \"results\": [\"a\"]" }) << QStringList {}
        << QStringList { u"f.json:4: profile \"A\": the profile needs \"hosts\""_s };
    QTest::newRow("no results") << profileFile({ "\"name\": \"A\", \"hosts\": [\"a.com\"]" })
                                << QStringList {}
                                << QStringList {
                                       u"f.json:4: profile \"A\": the profile has no \"results\""_s
                                   };
    QTest::newRow("empty results")
        << profileFile({ "\"name\": \"A\", \"hosts\": [\"a.com\"], \"results\": []" })
        << QStringList {}
        << QStringList {
               u"f.json:4: profile \"A\": \"results\" must list at least one selector"_s
           };
    // A single empty selector rejects the whole list, even with a valid one before it.
    QTest::newRow("an empty selector")
        << profileFile({ "\"name\": \"A\", \"hosts\": [\"a.com\"], \"results\": [\"a\", \"\"]" })
        << QStringList {}
        << QStringList {
               u"f.json:4: profile \"A\": \"results\" must be a list of texts that are not empty"_s
           };
    QTest::newRow("exclude of numbers")
        << profileFile({ "\"name\": \"A\", \"hosts\": [\"a.com\"], \"results\": [\"a\"], "
                         "\"exclude\": [1]" })
        << QStringList {}
        << QStringList { u"f.json:4: profile \"A\": \"exclude\" must be a list of texts"_s };
    QTest::newRow("block not a text") << profileFile(
        { "\"name\": \"A\", \"hosts\": [\"a.com\"], \"results\": [\"a\"], \"block\": [\"li\"]" })
                                      << QStringList {}
                                      << QStringList {
                                             u"f.json:4: profile \"A\": \"block\" must be a text"_s
                                         };
    QTest::newRow("pageTest not a text")
        << profileFile({ "\"name\": \"A\", \"pageTest\": true, \"results\": [\"a\"]" })
        << QStringList {}
        << QStringList { u"f.json:4: profile \"A\": \"pageTest\" must be a text"_s };
    // A minimal valid profile that the rows below extend or repeat.
    const QByteArray a = "\"name\": \"A\", \"hosts\": [\"a.com\"], \"results\": [\"a\"]";
    QTest::newRow("a name twice: the first stands")
        << profileFile({ a, Bing, a }) << QStringList { u"A"_s, u"Bing"_s }
        << QStringList { u"f.json:6: profile \"A\": a profile of this name comes earlier"_s };
    // A key given twice drops the whole profile, while the next profile still loads.
    QTest::newRow("a key twice in a profile")
        << profileFile({ a + ", \"results\": [\"b\"]", Bing }) << QStringList { u"Bing"_s }
        << QStringList { u"f.json:4: profile \"A\": the key \"results\" is given twice"_s };
    // Parsing goes on after a bad profile, so both errors are reported, in file order.
    QTest::newRow("every bad profile told")
        << profileFile({ "\"name\": \"A\"", Bing, "\"name\": \"C\", \"hosts\": [1]" })
        << QStringList { u"Bing"_s }
        << QStringList { u"f.json:4: profile \"A\": the profile needs"_s,
               u"f.json:6: profile \"C\": \"hosts\" must be a list of texts"_s };

    // Redirect forms.
    QTest::newRow("redirects not a list")
        << profileFile({ a + ", \"redirects\": {}" }) << QStringList {}
        << QStringList { u"f.json:4: profile \"A\": \"redirects\" must be a list"_s };
    // Errors inside "redirects" point to the line of the form element.
    QTest::newRow("a redirect form that is no object")
        << QByteArray("{\"profiles\": [{" + a + ", \"redirects\": [\n\"/url\"]}]}")
        << QStringList {}
        << QStringList { u"f.json:2: profile \"A\": each of \"redirects\" must be an object"_s };
    QTest::newRow("a redirect form without a path")
        << QByteArray("{\"profiles\": [{" + a + ", \"redirects\": [\n{\"param\": \"q\"}]}]}")
        << QStringList {}
        << QStringList { u"f.json:2: profile \"A\": a redirect form needs a \"path\""_s };
    // A path without a leading "/" gives the same message as a missing path.
    QTest::newRow("a redirect form's path without /")
        << QByteArray("{\"profiles\": [{" + a
               + ", \"redirects\": [{\n\"path\": \"url\", \"param\": \"q\"}]}]}")
        << QStringList {}
        << QStringList { u"f.json:2: profile \"A\": a redirect form needs a \"path\""_s };
    QTest::newRow("a redirect form without a param")
        << QByteArray("{\"profiles\": [{" + a + ", \"redirects\": [\n{\"path\": \"/url\"}]}]}")
        << QStringList {}
        << QStringList { u"f.json:2: profile \"A\": a redirect form needs a \"param\""_s };
    // The message lists the accepted decode names and quotes the rejected one.
    QTest::newRow("an unknown decoding")
        << QByteArray("{\"profiles\": [{" + a
               + ", \"redirects\": [{\"path\": \"/url\", \"param\": \"q\",\n"
                 "\"decode\": \"rot13\"}]}]}")
        << QStringList {}
        << QStringList {
               u"f.json:2: profile \"A\": \"decode\" must be \"percent\", \"base64\" or \"bing-base64\", not \"rot13\""_s
           };
    // "host" is not a key of a redirect form, which takes "hosts".
    QTest::newRow("an unknown key in a redirect form")
        << QByteArray("{\"profiles\": [{" + a
               + ", \"redirects\": [{\"path\": \"/url\", \"param\": \"q\",\n"
                 "\"host\": [\"a.com\"]}]}]}")
        << QStringList {}
        << QStringList { u"f.json:2: profile \"A\": unknown key \"host\" in a redirect form"_s };
    // "*" on its own names no host, and the error points to its line, 3.
    QTest::newRow("a bad host pattern in a redirect form")
        << QByteArray("{\"profiles\": [{" + a
               + ", \"redirects\": [{\"path\": \"/url\", \"param\": \"q\",\n"
                 "\"hosts\": [\"a.com\",\n\"*\"]}]}]}")
        << QStringList {}
        << QStringList { u"f.json:3: profile \"A\": \"*\" in \"hosts\" of a redirect form"_s };
    // Keys are compared as JSON reads them, escapes and all.
    QTest::newRow("an escaped key")
        << QByteArray("{\"profiles\": [{" + a + ",\n\"n\\u0065xt\": [\"a.n\"]}]}")
        << QStringList { u"A"_s } << QStringList {};
    // The escaped key is reported decoded, as "nexxt".
    QTest::newRow("an escaped unknown key")
        << QByteArray("{\"profiles\": [{" + a + ",\n\"n\\u0065xxt\": [\"a.n\"]}]}")
        << QStringList {} << QStringList { u"f.json:2: profile \"A\": unknown key \"nexxt\""_s };
}

void TestResultProfiles::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, errors);

    // The name passed in is the one used in error texts and stored in each profile's file field.
    const ProfileFile file = ParseProfileFile(text, u"f.json"_s);
    QCOMPARE(namesOf(file.profiles), names);
    const QStringList texts = errorTexts(file.errors);
    // The number of errors must match exactly, so no row can hide an extra error behind a prefix
    // match.
    QCOMPARE(texts.size(), errors.size());
    for (qsizetype i = 0; i < errors.size(); ++i)
        QVERIFY2(texts.at(i).startsWith(errors.at(i)), qPrintable(texts.at(i)));
    for (const ResultProfile &profile : file.profiles) {
        // Every loaded profile records the file name it came from.
        QCOMPARE(profile.file, u"f.json"_s);
        // The page script gets the profile as the file holds it.
        QCOMPARE(profile.json.value(u"name"_s).toString(), profile.name);
    }
}

// The user's folder: every *.json file in name order, a broken one told and the others loaded,
// and a user's profile over a shipped one of the same name.
void TestResultProfiles::folders()
{
    // In file-name order the user folder gives a-bing, then b-mine, then c-broken; notes.txt is
    // skipped because it is not a .json file.
    const QString user = m_dir.filePath(u"folders/user"_s);
    write(u"folders/user/b-mine.json"_s,
        profileFile({ "\"name\": \"Mine\", \"pageTest\": \"#r\", \"results\": [\"a.mine\"]" }));
    write(u"folders/user/a-bing.json"_s,
        profileFile(
            { "\"name\": \"Bing\", \"hosts\": [\"bing.com\"], \"results\": [\"a.user\"]" }));
    write(u"folders/user/c-broken.json"_s, "{\n\"profiles\": [\n}");
    write(u"folders/user/notes.txt"_s, "not a profile file");
    // The shipped file also holds a Bing, which must give way to the user's Bing.
    const QString shipped = write(u"folders/engines.json"_s, profileFile({ Ddg, Bing }));

    ResultProfiles profiles;
    profiles.addFolder(user);
    profiles.addFile(shipped);
    // The user's profiles come first, in file order, then the shipped ones not already present:
    // the shipped Bing is dropped.
    QCOMPARE(namesOf(profiles.profiles()), QStringList({ u"Bing"_s, u"Mine"_s, u"DuckDuckGo"_s }));
    QCOMPARE(profiles.byName(u"Bing"_s)->json.value(u"results"_s).toArray().first().toString(),
        u"a.user"_s);
    QCOMPARE(profiles.byName(u"Bing"_s)->file, QDir(user).filePath(u"a-bing.json"_s));
    // The shipped Bing is left out without an error, unlike a name repeated within one file, so
    // c-broken's is the only error.
    QCOMPARE(errorTexts(profiles.errors()).size(), 1);
    QVERIFY2(errorTexts(profiles.errors())
                 .constFirst()
                 .startsWith(QDir(user).filePath(u"c-broken.json"_s) + u":3: not valid JSON"_s),
        qPrintable(errorTexts(profiles.errors()).constFirst()));

    // A folder that is not there holds nothing, unless it was asked for by name.
    ResultProfiles none;
    // addFolder on a missing folder adds nothing and reports nothing.
    none.addFolder(m_dir.filePath(u"no such folder"_s));
    QVERIFY(none.profiles().isEmpty() && none.errors().isEmpty());
    // fromFolder names the folder explicitly, so a missing folder is reported.
    const ResultProfiles named = ResultProfiles::fromFolder(m_dir.filePath(u"no such folder"_s));
    QCOMPARE(errorTexts(named.errors()),
        QStringList { m_dir.filePath(u"no such folder"_s) + u": is not a folder"_s });
    QCOMPARE(namesOf(ResultProfiles::fromFolder(user).profiles()),
        QStringList({ u"Bing"_s, u"Mine"_s }));
}

void TestResultProfiles::unreadable()
{
    // A link that leads nowhere is a file the user meant, which cannot be read; a folder named
    // like a profile file is none.
    const QString folder = m_dir.filePath(u"unreadable"_s);
    // A folder named like a profile file is skipped with no error.
    QVERIFY(QDir().mkpath(folder + u"/folder.json"_s));
    // A symbolic link to a file that does not exist, which must be reported as unreadable.
    QVERIFY(QFile::link(m_dir.filePath(u"nowhere.json"_s), folder + u"/gone.json"_s));
    write(u"unreadable/good.json"_s, profileFile({ Bing }));

    const ResultProfiles profiles = ResultProfiles::fromFolder(folder);
    QCOMPARE(namesOf(profiles.profiles()), QStringList { u"Bing"_s });
    const QStringList errors = errorTexts(profiles.errors());
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().startsWith(folder + u"/gone.json: cannot be read"_s),
        qPrintable(errors.constFirst()));

    ResultProfiles missing;
    missing.addFile(m_dir.filePath(u"nowhere.json"_s));
    QCOMPARE(missing.errors().size(), 1);
    QCOMPARE(missing.errors().constFirst().line, 0);
    QVERIFY(missing.errors().constFirst().text().startsWith(
        m_dir.filePath(u"nowhere.json"_s) + u": cannot be read: "_s));
}

// The program's own: the user's folder under the configuration folder, then the file beside the
// program.
void TestResultProfiles::installed()
{
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    // Points the configuration folder at the temporary folder so the user's profiles are read from
    // there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
    QCOMPARE(UserProfilesFolder(), m_dir.filePath(u"config/Web Tavrin/profiles"_s));
    write(u"config/Web Tavrin/profiles/mine.json"_s,
        profileFile({ "\"name\": \"Mine\", \"pageTest\": \"#r\", \"results\": [\"a.mine\"]" }));
    const ResultProfiles profiles = ResultProfiles::installed();
    // Restores the environment; a null value means the variable was not set before, so it is unset
    // rather than set to empty.
    if (home.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", home);

    // The shipped file lies under results beside the test binary, so the build has to place it
    // there.
    QCOMPARE(
        ShippedProfilesFile(), QCoreApplication::applicationDirPath() + u"/results/engines.json"_s);
    QVERIFY2(QFile::exists(ShippedProfilesFile()), qPrintable(ShippedProfilesFile()));
    QVERIFY2(profiles.errors().isEmpty(), qPrintable(errorTexts(profiles.errors()).join(u'\n')));
    QVERIFY(!profiles.profiles().isEmpty());
    // The user folder is read before the shipped file, so its one profile comes first.
    QCOMPARE(profiles.profiles().constFirst().name, u"Mine"_s);
    // Every shipped profile came from the shipped file, once.
    QSet<QString> names;
    // Skips the user's profile and checks that each remaining profile comes from the shipped file,
    // with no name repeated.
    for (const ResultProfile &profile : profiles.profiles().sliced(1)) {
        QCOMPARE(profile.file, ShippedProfilesFile());
        QVERIFY(!names.contains(profile.name));
        names.insert(profile.name);
    }
}

void TestResultProfiles::candidates_data()
{
    QTest::addColumn<QString>("address");
    // Matched profiles come first, then the rest; both groups keep load order.
    QTest::addColumn<QStringList>("order"); // name, then + when its address matches, - otherwise

    QTest::newRow("no match: load order")
        << u"https://example.org/search?q=x"_s
        << QStringList { u"Any-"_s, u"Bing-"_s, u"Google-"_s, u"Ddg-"_s };
    QTest::newRow("a subdomain") << u"https://www.bing.com/search?q=x"_s
                                 << QStringList { u"Bing+"_s, u"Any-"_s, u"Google-"_s, u"Ddg-"_s };
    // "*.bing.com" needs a subdomain, so Bing is not matched on "bing.com".
    QTest::newRow("the domain itself is not *.")
        << u"https://bing.com/search?q=x"_s
        << QStringList { u"Any-"_s, u"Bing-"_s, u"Google-"_s, u"Ddg-"_s };
    QTest::newRow("google.* and a path")
        << u"https://google.co.uk/search?q=x"_s
        << QStringList { u"Google+"_s, u"Any-"_s, u"Bing-"_s, u"Ddg-"_s };
    // The host matches Google, but "/maps" is not among its paths, so Google is not matched.
    QTest::newRow("another path") << u"https://google.co.uk/maps"_s
                                  << QStringList { u"Any-"_s, u"Bing-"_s, u"Google-"_s, u"Ddg-"_s };
    // The scheme and host match regardless of letter case, and the port plays no part.
    QTest::newRow("a port and capitals")
        << u"HTTPS://WWW.Google.DE:8443/webhp"_s
        << QStringList { u"Google+"_s, u"Any-"_s, u"Bing-"_s, u"Ddg-"_s };
    // The address has no path at all, yet "/" still matches it.
    QTest::newRow("a path prefix, no path")
        << u"https://duckduckgo.com"_s
        << QStringList { u"Ddg+"_s, u"Any-"_s, u"Bing-"_s, u"Google-"_s };
    // html.bing.com matches Bing's wildcard and Ddg's exact host, so both are matched and Bing
    // stays ahead by load order.
    QTest::newRow("two match, in load order")
        << u"https://html.bing.com/x"_s
        << QStringList { u"Bing+"_s, u"Ddg+"_s, u"Any-"_s, u"Google-"_s };
    // A file address has no host, so none of the hosts patterns match, even with "bing.com" in its
    // path.
    QTest::newRow("a saved page") << u"file:///home/u/bing.com/search.html"_s
                                  << QStringList { u"Any-"_s, u"Bing-"_s, u"Google-"_s, u"Ddg-"_s };
}

void TestResultProfiles::candidates()
{
    QFETCH(QString, address);
    QFETCH(QStringList, order);
    ResultProfiles profiles;
    // ParseProfileFile only parses; add is what puts the result into the collection.
    profiles.add(ParseProfileFile(
        profileFile({
            "\"name\": \"Any\", \"pageTest\": \"main\", \"results\": [\"a\"]",
            "\"name\": \"Bing\", \"hosts\": [\"*.bing.com\"], \"results\": [\"a\"]",
            "\"name\": \"Google\", \"hosts\": [\"google.*\", \"*.google.*\"], "
            "\"paths\": [\"/search\", \"/webhp\"], \"results\": [\"a\"]",
            "\"name\": \"Ddg\", \"hosts\": [\"duckduckgo.com\", \"html.bing.com\"], "
            "\"paths\": [\"/\"], \"results\": [\"a\"], \"exclude\": [\".ad\"]",
        }),
        u"f.json"_s));
    QVERIFY(profiles.errors().isEmpty());

    QStringList got;
    // candidates returns every profile as JSON, so unmatched profiles are included too.
    const QJsonArray candidates = profiles.candidates(QUrl(address));
    for (const QJsonValue &candidate : candidates) {
        const QJsonObject object = candidate.toObject();
        got.append(object.value(u"name"_s).toString()
            + (object.value(u"addressMatch"_s).toBool() ? u"+"_s : u"-"_s));
        // Each as its file holds it, with the one key more.
        QJsonObject without = object;
        // Apart from addressMatch, each candidate must equal the stored JSON of the profile with
        // that name.
        without.remove(u"addressMatch"_s);
        QCOMPARE(without, profiles.byName(object.value(u"name"_s).toString())->json);
    }
    QCOMPARE(got, order);
}

// The profiles handed to another program come back the same.
void TestResultProfiles::roundTrip()
{
    ResultProfiles profiles;
    profiles.add(ParseProfileFile(
        profileFile({ Bing, Ddg,
            "\"name\": \"R\", \"hosts\": [\"r.example\"], \"results\": [\"a\"], "
            "\"redirects\": [{\"path\": \"/go\", \"param\": \"to\", \"decode\": \"base64\"}]" }),
        u"f.json"_s));
    ResultProfiles copy;
    // toFileText writes all profiles as file text, which must parse again with no error.
    copy.add(ParseProfileFile(profiles.toFileText(), u"copy"_s));
    QVERIFY(copy.errors().isEmpty());
    QCOMPARE(copy.profiles().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        QCOMPARE(copy.profiles().at(i).json, profiles.profiles().at(i).json);
        // Both the raw JSON and the parsed host patterns must survive the round trip.
        QCOMPARE(copy.profiles().at(i).hosts, profiles.profiles().at(i).hosts);
    }
    // The redirect form, with its decoding and parameter, is rebuilt from the written text.
    QCOMPARE(copy.byName(u"R"_s)->redirects.size(), 1);
    QCOMPARE(copy.byName(u"R"_s)->redirects.constFirst().decode, RedirectForm::Decode::Base64);
    QCOMPARE(copy.byName(u"R"_s)->redirects.constFirst().param, u"to"_s);
}

QTEST_GUILESS_MAIN(TestResultProfiles)
#include "tst_resultprofiles.moc"
