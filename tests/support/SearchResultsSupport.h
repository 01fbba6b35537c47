#pragma once

// Running the results script on a page as the program does, for the tests and the benchmark: the
// script and the shipped profiles from the source tree, the candidates in the program's order
// (profiles whose hosts and paths match the address first, then the others), and the answer's
// addresses unwrapped and each kept once.

#include "LinkRewrites.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace SearchResultsSupport
{

inline QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

inline QString scriptSource()
{
    return readText(QStringLiteral(TAVRIN_SOURCE_DIR "/resources/results/searchResults.js"));
}

inline QJsonArray shippedProfiles()
{
    QFile file(QStringLiteral(TAVRIN_SOURCE_DIR "/resources/results/engines.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(u"profiles").toArray();
}

// A host pattern of a profile: "bing.com" that host, "*.bing.com" its subdomains, "google.*"
// google under any suffix, "*.google.*" both.
inline bool hostMatches(QString pattern, const QString &host)
{
    pattern = pattern.toLower();
    const QString name = host.toLower();
    const bool anySubdomain = pattern.startsWith(u"*.");
    if (anySubdomain)
        pattern = pattern.mid(2);
    const bool anySuffix = pattern.endsWith(u".*");
    if (anySuffix)
        pattern.chop(2);
    auto matchesBase = [&](const QString &candidate) {
        if (!anySuffix)
            return candidate == pattern;
        return candidate.startsWith(pattern + u'.') && candidate.size() > pattern.size() + 1;
    };
    if (!anySubdomain)
        return matchesBase(name);
    // Some subdomain of the base: a label, then the base.
    for (qsizetype dot = name.indexOf(u'.'); dot >= 0; dot = name.indexOf(u'.', dot + 1)) {
        if (matchesBase(name.mid(dot + 1)))
            return true;
    }
    return false;
}

inline bool addressMatches(const QJsonObject &profile, const QUrl &page)
{
    if (!page.scheme().startsWith(u"http"))
        return false;
    bool host = false;
    for (const QJsonValue &pattern : profile.value(u"hosts").toArray())
        host = host || hostMatches(pattern.toString(), page.host());
    if (!host)
        return false;
    const QJsonArray paths = profile.value(u"paths").toArray();
    if (paths.isEmpty())
        return true;
    for (const QJsonValue &path : paths) {
        if (page.path().startsWith(path.toString()))
            return true;
    }
    return false;
}

inline QJsonArray candidatesFor(const QUrl &page, const QJsonArray &profiles)
{
    QJsonArray matching;
    QJsonArray others;
    for (const QJsonValue &value : profiles) {
        QJsonObject profile = value.toObject();
        const bool match = addressMatches(profile, page);
        profile.insert(u"addressMatch", match);
        (match ? matching : others).append(profile);
    }
    for (const QJsonValue &value : others)
        matching.append(value);
    return matching;
}

// The call that runs the script. debug adds the groups that detection weighed to the answer, for
// the development of the script.
inline QString call(
    const QString &source, const QJsonArray &candidates, bool detect, bool debug = false)
{
    return QStringLiteral("(%1)(%2, {\"detect\": %3%4})")
        .arg(source, QString::fromUtf8(QJsonDocument(candidates).toJson(QJsonDocument::Compact)),
            detect ? QStringLiteral("true") : QStringLiteral("false"),
            debug ? QStringLiteral(", \"debug\": true") : QString());
}

struct Result {
    QString url;
    QString title;
};

// The answer's results as the program lists them: each unwrapped (a saved page's relative
// redirect from its attribute), web addresses only, each address once at its first place.
inline QList<Result> listedResults(const QJsonObject &answer)
{
    QList<Result> listed;
    QSet<QString> keys;
    for (const QJsonValue &value : answer.value(u"results").toArray()) {
        const QJsonObject result = value.toObject();
        QString url = result.value(u"url").toString();
        const bool web = url.startsWith(u"http://") || url.startsWith(u"https://");
        url = UnwrapRedirect(web ? url : result.value(u"href").toString());
        if (!url.startsWith(u"http://") && !url.startsWith(u"https://"))
            continue;
        const QString key = AddressKey(url);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        listed.append({ url, result.value(u"title").toString() });
    }
    return listed;
}

} // namespace SearchResultsSupport
