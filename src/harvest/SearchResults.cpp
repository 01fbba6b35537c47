/*
 * Turns the page script's JSON answer into a SearchResultsPage and prepares it for the harvest.
 * ParseSearchResultsAnswer checks the answer's shape key by key and reports a broken answer
 * instead of returning an empty page. FinishSearchResults then unwraps redirect links, keeps only
 * web addresses, drops repeated addresses and puts titles on one line. ReadSearchResultsAnswer
 * runs both steps, first refusing a profile name that the given ResultProfiles lack.
 * InsertSearchResults writes a page back under the answer's keys, without href or next.
 */
#include "SearchResults.h"

#include "AddressKeys.h"
#include "AsciiCase.h"
#include "RedirectLinks.h"
#include "ResultProfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

using namespace Qt::StringLiterals;

namespace
{

bool isWebAddress(QStringView url)
{
    if (!AsciiCase::startsWith(url, "http://"_L1) && !AsciiCase::startsWith(url, "https://"_L1))
        return false;
    // The browser writes an address without spaces or control characters; a text with them
    // is none.
    for (const QChar c : url) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const QUrl address(url.toString(), QUrl::TolerantMode);
    return address.isValid() && !address.host().isEmpty();
}

// A line break or another character that has no place in a one-line title.
bool breaksLine(char16_t c)
{
    // Tab, CR and LF fall under 0x20. 0x85, 0x2028 and 0x2029 are the Unicode next-line, line and
    // paragraph separators.
    return c < 0x20 || c == 0x7f || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

// With Method::None the switch breaks out and the name is empty.
QString SearchResultsPage::servedBy() const
{
    switch (method) {
    case Method::Profile:
        return u"Search Results: "_s + engine;
    case Method::Detected:
        return u"Search Results: detected"_s;
    case Method::None:
        break;
    }
    return {};
}

QString OneLineTitle(const QString &title)
{
    QString line;
    line.reserve(title.size());
    // space means the last character written was a space, or nothing was written yet, so blanks
    // are skipped. "\n  Foo\tbar \n" gives "Foo", one space for the tab, "bar", then one trailing
    // space that is chopped below: "Foo bar".
    bool space = true; // no space at the start
    for (const QChar c : title) {
        const bool blank = c == u' ' || breaksLine(c.unicode());
        if (blank) {
            if (!space)
                line += u' ';
            space = true;
        } else {
            line += c;
            space = false;
        }
    }
    // Runs collapse to a single space, so at most one trailing space can remain.
    if (line.endsWith(u' '))
        line.chop(1);
    return line;
}

std::optional<SearchResultsPage> ParseSearchResultsAnswer(const QString &answer, QString *error)
{
    // Every shape fault goes through here, so *error always carries the same prefix and the result
    // is nullopt.
    const auto fail = [error](const QString &why) -> std::optional<SearchResultsPage> {
        if (error)
            *error = u"the page script gave no answer of the agreed shape: "_s + why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(u"not JSON (%1)"_s.arg(parseError.errorString()));
    if (!document.isObject())
        return fail(u"not an object"_s);
    const QJsonObject object = document.object();
    // The keys are checked before they are read, so a missing key fails rather than reading as an
    // empty text or list.
    for (const QString &key : { u"engine"_s, u"method"_s, u"next"_s }) {
        if (!object.value(key).isString())
            return fail(u"no text \"%1\""_s.arg(key));
    }
    for (const QString &key : { u"results"_s, u"invalidSelectors"_s }) {
        if (!object.value(key).isArray())
            return fail(u"no list \"%1\""_s.arg(key));
    }

    SearchResultsPage page;
    page.engine = object.value(u"engine"_s).toString();
    const QString method = object.value(u"method"_s).toString();
    if (method == u"profile")
        page.method = SearchResultsPage::Method::Profile;
    else if (method == u"detected")
        page.method = SearchResultsPage::Method::Detected;
    else if (method == u"none")
        page.method = SearchResultsPage::Method::None;
    else
        return fail(u"an unknown method \"%1\""_s.arg(method));
    // Exactly one of these must hold: the method is Profile, or the engine is empty. "profile"
    // with "" fails, and so does "detected" with "Bing".
    if ((page.method == SearchResultsPage::Method::Profile) == page.engine.isEmpty())
        return fail(u"an engine named for another method than \"profile\", or none for it"_s);
    page.next = object.value(u"next"_s).toString();

    const QJsonArray results = object.value(u"results"_s).toArray();
    if (page.method == SearchResultsPage::Method::None && !results.isEmpty())
        return fail(u"results with the method \"none\""_s);
    page.results.reserve(results.size());
    for (const QJsonValue &value : results) {
        // toObject() gives an empty object for a non-object, so value.isObject() is tested as
        // well.
        const QJsonObject result = value.toObject();
        if (!value.isObject() || !result.value(u"url"_s).isString()
            || !result.value(u"title"_s).isString())
            return fail(u"a result without a text \"url\" and \"title\""_s);
        // href is optional. An absent one reads as an empty text, but a present non-text fails.
        const QJsonValue href = result.value(u"href"_s);
        if (!href.isUndefined() && !href.isString())
            return fail(u"a result whose \"href\" is not a text"_s);
        page.results.append({ result.value(u"url"_s).toString(),
            result.value(u"title"_s).toString(), href.toString() });
    }
    for (const QJsonValue &value : object.value(u"invalidSelectors"_s).toArray()) {
        const QJsonObject invalid = value.toObject();
        if (!value.isObject() || !invalid.value(u"profile"_s).isString()
            || !invalid.value(u"selector"_s).isString())
            return fail(u"an invalid selector without a text \"profile\" and \"selector\""_s);
        page.invalidSelectors.append(
            { invalid.value(u"profile"_s).toString(), invalid.value(u"selector"_s).toString() });
    }
    // On success the message is cleared, so a caller reusing the string never sees an older
    // failure.
    if (error)
        error->clear();
    return page;
}

void FinishSearchResults(
    SearchResultsPage &page, const ResultProfiles &profiles, const QUrl &pageAddress)
{
    // The profile is null for Detected and None, and for an engine name the profiles lack. Then
    // only the general redirect forms apply.
    const ResultProfile *profile = page.method == SearchResultsPage::Method::Profile
        ? profiles.byName(page.engine)
        : nullptr;
    // noForms gives the reference a target when there is no profile.
    const QList<RedirectForm> noForms;
    const QList<RedirectForm> &forms = profile ? profile->redirects : noForms;
    const QString pageHost = pageAddress.host(QUrl::FullyEncoded);

    QList<SearchResult> kept;
    kept.reserve(page.results.size());
    QSet<QString> seen;
    // The general forms are tried first. Only when they find no target are the profile's forms
    // tried, with the page's host.
    const auto unwrapped = [&](QStringView link) {
        std::optional<QString> target = RedirectTarget(link);
        if (!target)
            target = RedirectTarget(link, forms, pageHost);
        return target;
    };
    for (SearchResult &result : page.results) {
        // A web address with no redirect target is kept as it stands. For any other url, only the
        // href can give a target, and a result without one is dropped.
        if (isWebAddress(result.url)) {
            if (std::optional<QString> target = unwrapped(result.url))
                result.url = std::move(*target);
        } else {
            // A saved page's relative redirect, resolved against the file: its target is in the
            // link as written, or the result is none.
            std::optional<QString> target = unwrapped(result.href.trimmed());
            if (!target)
                continue;
            result.url = std::move(*target);
        }
        // href is cleared here, so finished results never carry it.
        result.href.clear();
        // An unwrapped target is checked again, so a redirect that leads to a non-web address is
        // dropped.
        if (!isWebAddress(result.url))
            continue;
        // Only the first result with a given AddressKey is kept, even if a later one has another
        // title. Titles are flattened only for the results that are kept.
        const QString key = AddressKey(result.url);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.title = OneLineTitle(result.title);
        kept.append(std::move(result));
    }
    page.results = std::move(kept);

    // A next page to follow: a web address, or a saved page's neighbour.
    const QUrl next(page.next, QUrl::StrictMode);
    const QString scheme = next.scheme().toLower();
    // A web next page needs an http or https scheme, a host and the raw text passing isWebAddress.
    // A file next page is allowed only when the page itself is a local file.
    const bool web = (scheme == u"http" || scheme == u"https") && !next.host().isEmpty()
        && isWebAddress(page.next);
    const bool file = scheme == u"file" && pageAddress.isLocalFile();
    if (!next.isValid() || (!web && !file))
        page.next.clear();
}

std::optional<SearchResultsPage> ReadSearchResultsAnswer(
    const QString &answer, const ResultProfiles &profiles, const QUrl &pageAddress, QString *error)
{
    std::optional<SearchResultsPage> page = ParseSearchResultsAnswer(answer, error);
    if (!page)
        return std::nullopt;
    // A profile name is checked against the given profiles before finishing, so
    // FinishSearchResults never works with an unknown engine.
    if (page->method == SearchResultsPage::Method::Profile && !profiles.byName(page->engine)) {
        if (error)
            *error = u"the page script named a profile that it was not given: \"%1\""_s.arg(
                page->engine);
        return std::nullopt;
    }
    FinishSearchResults(*page, profiles, pageAddress);
    return page;
}

void InsertSearchResults(QJsonObject &object, const SearchResultsPage &page)
{
    object.insert(u"engine"_s, page.engine);
    // Method::None and any unlisted value are written as "none". Each result gets only its url and
    // title, and next is not written.
    QString method = u"none"_s;
    if (page.method == SearchResultsPage::Method::Profile)
        method = u"profile"_s;
    else if (page.method == SearchResultsPage::Method::Detected)
        method = u"detected"_s;
    object.insert(u"method"_s, method);
    QJsonArray list;
    for (const SearchResult &result : page.results)
        list.append(QJsonObject { { u"url"_s, result.url }, { u"title"_s, result.title } });
    object.insert(u"results"_s, list);
    QJsonArray invalid;
    for (const InvalidSelector &selector : page.invalidSelectors) {
        invalid.append(QJsonObject {
            { u"profile"_s, selector.profile }, { u"selector"_s, selector.selector } });
    }
    object.insert(u"invalidSelectors"_s, invalid);
}
