#pragma once

#include "SearchResults.h"

#include <QDeadlineTimer>
#include <QString>
#include <QUrl>

#include <memory>

class ResultProfiles;
class WebBrowser;

// Loads a page in the embedded browser without showing it and reads its HTML text the way the
// main window's harvest does, or its search results. Needs a QApplication (made after
// prepareBrowserEnvironment()).

struct RenderedPage {
    bool ok = false;
    QString html; // the serializer's text when ok
    QUrl baseUrl; // the document's base address when ok (<base href>, else its address)
    QString error; // a message for the user otherwise
};

// The address of an input given on the command line: an http, https or file address as it
// stands, anything else as a local file path. Invalid when the input names neither, or names an
// http or https address without a host; then *error, when given, says why.
QUrl renderAddress(const QString &input, QString *error = nullptr);

// Loads the address and reads its text, both within timeoutSeconds together.
RenderedPage renderPage(const QUrl &address, int timeoutSeconds);

// One browser without a window that loads page after page (a result page and the pages that
// follow it), each load and the reads of that page within timeoutSeconds together.
class PageSession
{
public:
    explicit PageSession(int timeoutSeconds);
    ~PageSession();

    // Whether the pages are laid out (see WebBrowser::setLayoutWanted()): only readResults() needs
    // it. On by default.
    void setLayoutWanted(bool wanted);
    // Loads the address; false, with *error saying why, when the load fails or runs out of time.
    bool load(const QUrl &address, QString *error);
    // The address of the loaded document (after any redirection).
    QUrl location() const;
    // The loaded page's text.
    RenderedPage readHtml();
    // The loaded page's search results: ok, or an error for the user.
    struct Results {
        bool ok = false;
        SearchResultsPage page;
        QString error;
    };
    Results readResults(const ResultProfiles &profiles, bool detect);

private:
    int remainingMs() const;
    QString timedOut(const QString &what) const;

    std::unique_ptr<WebBrowser> m_browser;
    qint64 m_seconds = 30;
    QDeadlineTimer m_deadline;
    QUrl m_address;
};
