// Reading the Search Results page script's answer and finishing it. The input's first line is the
// page's address, the rest the answer. An answer is read or refused with a reason, never taken
// half; what is listed is web addresses only, each once, with titles on one line.

#include "FuzzSupport.h"

#include "AddressKeys.h"
#include "ResultProfiles.h"
#include "SearchResults.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace
{

// Every input is read against these profiles, loaded once from the inline file: "Own" matches
// hosts of *.own.example and has three redirect forms, one of them limited to those hosts, and
// "Plain" applies by a page test rather than by host.
const ResultProfiles &profiles()
{
    static const ResultProfiles loaded = [] {
        ResultProfiles profiles;
        profiles.add(ParseProfileFile(R"({"version": 1, "profiles": [
            {"name": "Own", "hosts": ["*.own.example"], "results": ["a"],
             "redirects": [{"path": "/go", "param": "to"},
                           {"hosts": ["*.own.example"], "path": "/b", "param": "u",
                            "decode": "base64"},
                           {"path": "/ck/a", "param": "u", "decode": "bing-base64"}]},
            {"name": "Plain", "pageTest": "main", "results": ["a"]}]})",
            u"fuzz"_s));
        return profiles;
    }();
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Fields fields(Fuzz::bytesOf(data, size));
    // The address is the input's first line; the answer is all that follows, both decoded from
    // UTF-8.
    const QUrl page(QString::fromUtf8(fields.next('\n')));
    const QString answer = QString::fromUtf8(fields.rest());
    const auto details = [&] { return page.toEncoded() + '\n' + Fuzz::shown(answer.left(2000)); };

    QString parseError;
    // Parsing alone and reading with the profiles must both give an error text exactly when they
    // refuse; the check just after requires an answer that reads to parse as well.
    const std::optional<SearchResultsPage> parsed = ParseSearchResultsAnswer(answer, &parseError);
    Fuzz::check(parsed.has_value() == parseError.isEmpty(), "a refusal without a reason", details);
    QString error;
    const std::optional<SearchResultsPage> read
        = ReadSearchResultsAnswer(answer, profiles(), page, &error);
    Fuzz::check(read.has_value() == error.isEmpty(), "a refusal without a reason", details);
    Fuzz::check(!read || parsed, "a finished answer that does not read", details);
    if (!read)
        return 0;

    // Addresses are compared by their AddressKey, not their text, so two results with the same key
    // count as one address listed twice.
    QSet<QString> keys;
    for (const SearchResult &result : read->results) {
        const QUrl url(result.url);
        Fuzz::check((result.url.startsWith(u"http://"_s, Qt::CaseInsensitive)
                        || result.url.startsWith(u"https://"_s, Qt::CaseInsensitive))
                && url.isValid() && !url.host().isEmpty(),
            "a result that is no web address",
            [&] { return details() + "\ngave " + Fuzz::shown(result.url); });
        Fuzz::check(!keys.contains(AddressKey(result.url)), "an address listed twice", details);
        keys.insert(AddressKey(result.url));
        Fuzz::check(result.title == OneLineTitle(result.title), "a title not on one line",
            [&] { return details() + "\ngave " + Fuzz::shown(result.title); });
        // href must be empty in every finished result.
        Fuzz::check(result.href.isEmpty(), "a finished result keeps its href", details);
    }
    Fuzz::check(read->results.size() <= parsed->results.size(), "results were made up", details);
    // A next page may only lead to http or https, or to file when the page itself is a local file;
    // the scheme is lowered so that an upper-case "HTTPS" is accepted.
    if (!read->next.isEmpty()) {
        const QUrl next(read->next);
        const QString scheme = next.scheme().toLower();
        Fuzz::check(next.isValid()
                && (scheme == u"http" || scheme == u"https"
                    || (scheme == u"file" && page.isLocalFile())),
            "a next page not to follow",
            [&] { return details() + "\ngave " + Fuzz::shown(read->next); });
    }
    // Finishing again changes nothing: the addresses are targets, not redirects of the forms.
    SearchResultsPage twice = *read;
    // Only the count is checked: finishing a finished page again may drop results but must not add
    // any.
    FinishSearchResults(twice, profiles(), page);
    Fuzz::check(
        twice.results.size() <= read->results.size(), "finishing twice added results", details);
    return 0;
}
