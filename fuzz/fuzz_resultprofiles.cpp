// The search result profiles' loader. The input is a profile file's bytes. A file gives profiles
// that are whole (named once, with results and somewhere to apply), and errors that name the
// file and a line of it, each on one line; what is loaded reads back the same; the candidates
// for a page hold every profile once, those whose address matches first.

#include "FuzzSupport.h"

#include "ResultProfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes = Fuzz::bytesOf(data, size);
    const auto details
        = [&] { return bytes.first(std::min<qsizetype>(bytes.size(), 2000)).toByteArray(); };
    const ProfileFile file = ParseProfileFile(bytes, u"f.json"_s);

    const int lines = int(bytes.count('\n')) + 1;
    for (const ProfileError &error : file.errors) {
        Fuzz::check(error.file == u"f.json" && error.line >= 1 && error.line <= lines,
            "an error names no line of the file",
            [&] { return details() + "\ngave " + Fuzz::shown(error.text()); });
        Fuzz::check(!error.message.isEmpty() && !error.text().contains(u'\n')
                && !error.text().contains(u'\r'),
            "an error is not one line", [&] { return Fuzz::shown(error.text()); });
    }

    QSet<QString> names;
    for (const ResultProfile &profile : file.profiles) {
        Fuzz::check(!profile.name.trimmed().isEmpty() && !names.contains(profile.name),
            "a profile without a name of its own", details);
        names.insert(profile.name);
        Fuzz::check(profile.json.value(u"name"_s).toString() == profile.name,
            "the profile's JSON is not the profile", details);
        Fuzz::check(!profile.json.value(u"results"_s).toArray().isEmpty(),
            "a profile without results", details);
        Fuzz::check(!profile.hosts.isEmpty() || !profile.pageTest.trimmed().isEmpty(),
            "a profile that applies nowhere", details);
        for (const QString &host : profile.hosts)
            Fuzz::check(IsHostPattern(host), "a host pattern that is none", details);
        for (const RedirectForm &form : profile.redirects) {
            Fuzz::check(form.path.startsWith(u'/') && !form.param.isEmpty(),
                "a redirect form without its path or parameter", details);
        }
    }

    // What is loaded reads back the same: the program hands it to the page renderer this way.
    ResultProfiles profiles;
    profiles.add(file);
    const ProfileFile again = ParseProfileFile(profiles.toFileText(), u"again"_s);
    Fuzz::check(again.errors.isEmpty() && again.profiles.size() == file.profiles.size(),
        "the loaded profiles do not read back", [&] {
            return details() + "\nread back as " + profiles.toFileText()
                + (again.errors.isEmpty() ? QByteArray()
                                          : "\n" + again.errors.constFirst().text().toUtf8());
        });
    // Compared as JSON texts: Qt keeps a text that begins with U+FEFF as its bytes but reads it
    // without that character, so two objects of the same texts may compare unequal.
    const auto text = [](const QJsonObject &object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    for (qsizetype i = 0; i < again.profiles.size() && i < file.profiles.size(); ++i) {
        Fuzz::check(text(again.profiles.at(i).json) == text(file.profiles.at(i).json),
            "a profile read back differently", details);
    }

    for (const QUrl &page : { QUrl(u"https://www.bing.com/search?q=x"_s),
             QUrl(u"http://www.google.co.uk/search"_s), QUrl(u"file:///tmp/r.html"_s) }) {
        const QJsonArray candidates = profiles.candidates(page);
        Fuzz::check(
            candidates.size() == file.profiles.size(), "candidates lost a profile", details);
        bool matching = true;
        QSet<QString> seen;
        for (const QJsonValue &candidate : candidates) {
            const bool match = candidate[u"addressMatch"_s].toBool();
            Fuzz::check(!match || matching, "a matching candidate after one that is not", details);
            matching = match;
            const QString name = candidate[u"name"_s].toString();
            Fuzz::check(!seen.contains(name), "a candidate twice", details);
            seen.insert(name);
            Fuzz::check(profiles.byName(name)->matchesAddress(page) == match,
                "a candidate's addressMatch is wrong", details);
        }
    }
    return 0;
}
