#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class ResultProfiles;

// The Search Results harvest after the page script: its answer read, the engines' redirect links
// replaced by their targets, and each result address kept once.

struct SearchResult {
    QString url;
    QString title; // the link's visible text, on one line; may be empty
    // The link's href attribute as written, when the page script gave it: a saved page resolves
    // an engine's relative redirect against its file address, so its target is read from here.
    // Empty once the results are finished.
    QString href;
    bool operator==(const SearchResult &) const = default;
};

// A selector of a profile that the browser refused.
struct InvalidSelector {
    QString profile;
    QString selector;
    bool operator==(const InvalidSelector &) const = default;
};

struct SearchResultsPage {
    enum class Method {
        Profile, // a profile's selectors found the results: engine names it
        Detected, // the results were recognised without a profile
        None, // nothing was found
    };
    QString engine; // the profile's name, with Method::Profile
    Method method = Method::None;
    QList<SearchResult> results; // in page order
    QString next; // the address of the next results page, or empty
    QList<InvalidSelector> invalidSelectors;

    // What served, as View Links says it: "Search Results: Bing", "Search Results: detected";
    // empty when nothing was found.
    QString servedBy() const;
};

// Reads the page script's answer (a JSON text) as it stands. Nothing, with *error (when given)
// saying what is wrong, when it is not an answer of the agreed shape: a harvest never takes a
// broken answer for an empty page.
std::optional<SearchResultsPage> ParseSearchResultsAnswer(const QString &answer, QString *error);

// What the harvest lists of a page's answer: each address with the redirect links of the
// engines unwrapped (the forms the harvest knows, then those of the profile that found the
// results), web addresses only, each address once at its first place (see AddressKey), titles on
// one line; the next page's address only when it is one to follow from this page (http or https,
// or a file next to a file page).
void FinishSearchResults(
    SearchResultsPage &page, const ResultProfiles &profiles, const QUrl &pageAddress);

// Both: the answer read and finished. With Method::Profile, the engine must be one of the
// profiles.
std::optional<SearchResultsPage> ReadSearchResultsAnswer(
    const QString &answer, const ResultProfiles &profiles, const QUrl &pageAddress, QString *error);

// A read page's engine, method, results (address and title) and invalid selectors put into
// object under the keys of the page script's answer, for the page renderer's output.
void InsertSearchResults(QJsonObject &object, const SearchResultsPage &page);

// A title on one line: line breaks, tabs and other control characters become spaces, runs of
// spaces one, none at either end.
QString OneLineTitle(const QString &title);
