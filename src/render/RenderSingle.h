#pragma once

#include <QString>
#include <QUrl>

struct PageOutcome;

// webtavrin-render with one input: the page's text (with --with-base after a line that holds its
// base address), or with --records a record for each of its pages, the first and up to
// pages - 1 more that the next-page links lead to (see RenderMain.cpp). The pages load in a page
// pool of one page, as --batch loads many, each page's load and reads within the timeout
// together. Runs the application's event loop until the pages are done, and gives the exit
// status: 0, or 2 when the first page cannot be read. A later page that fails is told on
// standard error and ends the pages; those before it stand.
struct RenderSingleSettings {
    QString input; // as given, for the messages
    QUrl address; // its renderAddress()
    int timeoutSeconds = 30;
    bool withBase = false;
    bool records = false;
    bool results = false; // with records: the search results rather than the text
    int pages = 1; // with records
};

int runRenderSingle(const RenderSingleSettings &settings);

// Why the page of a failed outcome could not be read, as the single input's messages say it:
// "could not load ADDRESS", "reading the text of ADDRESS did not finish within N seconds", and
// so on. A failure while the next page's link was read is worded as one of the results.
QString singlePageError(const PageOutcome &outcome, int timeoutSeconds);
