#pragma once

#include "SearchResults.h"
#include "WebBrowser.h"

#include <QString>

class ResultProfiles;

// Reads the search results of the page that a browser shows: the profiles that may apply to its
// address are offered to the page script, and its answer is finished as the harvest lists it
// (see FinishSearchResults()). The window's Search Results harvest and the command line's both
// read pages through it.
class SearchResultsReader
{
public:
    // The profiles must outlive the reader.
    explicit SearchResultsReader(const ResultProfiles &profiles);

    struct Outcome {
        WebBrowser::ReadResult read = WebBrowser::ReadResult::Failed;
        bool ok = false; // the page's results are in page (which may hold none)
        SearchResultsPage page;
        QString error; // otherwise: why, for the user
    };

    // Waits at most timeoutMs for the page, as WebBrowser::readPageHtml() does (never call it
    // from inside one of the browser's callbacks). With detect false only the profiles are
    // tried.
    Outcome read(WebBrowser &browser, int timeoutMs = WebBrowser::DefaultReadTimeoutMs,
        bool detect = true) const;

    // The same in two steps, for a read that does not wait (WebBrowser::readSearchResultsAsync):
    // the profiles to offer for the page at address, then the script's answer finished.
    // timeoutMs only words the message of a read that ran out of time.
    [[nodiscard]] QByteArray candidates(const QUrl &address) const;
    [[nodiscard]] Outcome finish(
        const WebBrowser::ScriptAnswer &answer, const QUrl &address, int timeoutMs) const;

    // Why a read that ended without an answer gave no results, for the user (empty for
    // ReadResult::Read). timeoutMs words a read that ran out of time.
    [[nodiscard]] static QString readFailure(WebBrowser::ReadResult read, int timeoutMs);

private:
    const ResultProfiles &m_profiles;
};
