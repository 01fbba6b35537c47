/*
 * Turns a page's Search Results script answer into an outcome for the user. read() takes the
 * browser's current address and offers the page script the profiles' candidates for that address
 * as compact JSON. It then passes the answer, with the same address, to finish(). Callers that do
 * not wait call candidates() and finish() themselves around the browser's asynchronous read.
 * finish() keeps the browser's read result, words a failed read through readFailure(), and
 * otherwise hands the answer text to ReadSearchResultsAnswer().
 */
#include "SearchResultsReader.h"

#include "ResultProfiles.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

SearchResultsReader::SearchResultsReader(const ResultProfiles &profiles)
    : m_profiles(profiles)
{
}

SearchResultsReader::Outcome SearchResultsReader::read(
    WebBrowser &browser, int timeoutMs, bool detect) const
{
    // The address of the document whose results are read: the candidates and the redirect forms
    // that name no host go by it.
    const QUrl address = browser.location();
    const WebBrowser::ScriptAnswer answer
        = browser.readSearchResults(candidates(address), detect, timeoutMs);
    return finish(answer, address, timeoutMs);
}

QByteArray SearchResultsReader::candidates(const QUrl &address) const
{
    return QJsonDocument(m_profiles.candidates(address)).toJson(QJsonDocument::Compact);
}

SearchResultsReader::Outcome SearchResultsReader::finish(
    const WebBrowser::ScriptAnswer &answer, const QUrl &address, int timeoutMs) const
{
    Outcome outcome;
    outcome.read = answer.result;
    if (answer.result != WebBrowser::ReadResult::Read) {
        outcome.error = readFailure(answer.result, timeoutMs);
        return outcome;
    }
    QString error;
    // A parse that fails leaves ok false and carries the parser's message; a page whose answer
    // lists no results still counts as ok.
    std::optional<SearchResultsPage> page
        = ReadSearchResultsAnswer(answer.text, m_profiles, address, &error);
    if (!page) {
        outcome.error = error;
        return outcome;
    }
    outcome.ok = true;
    outcome.page = std::move(*page);
    return outcome;
}

QString SearchResultsReader::readFailure(WebBrowser::ReadResult read, int timeoutMs)
{
    switch (read) {
    case WebBrowser::ReadResult::Read:
        break;
    case WebBrowser::ReadResult::TimedOut:
        // Whole seconds rounded up, at least one: 1500 ms gives (1500 + 999) / 1000 = 2, and 0 ms
        // gives 0, which is raised to 1.
        return u"the page did not give its results within %1 seconds"_s.arg(
            QString::number(qMax(1, (timeoutMs + 999) / 1000)));
    case WebBrowser::ReadResult::Failed:
        return u"the browser gave no results for the page"_s;
    case WebBrowser::ReadResult::Closed:
        return u"the page went away while its results were read"_s;
    case WebBrowser::ReadResult::RendererStopped:
        return u"the page renderer stopped while the results were read"_s;
    }
    // Read falls through to here, as would any value outside the listed ones, and gets no message.
    return {};
}
