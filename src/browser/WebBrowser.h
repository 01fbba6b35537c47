#pragma once

#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class BrowserDownloads;
class BrowserPage;
class PageScripts;
class QWebEngineLoadingInfo;
class QWebEngineView;

// The embedded web browser as the rest of the program sees it: navigation, history, the current
// address, two events for the start and the end of each load, the page's HTML text, and what the
// page did that the user should hear of (how its load ended, its downloads, what it was refused).
// Nothing outside this class and its parts touches QtWebEngine. The browser loads and navigates
// itself; what pages may do is decided by its page (BrowserPage.h, by the rules of PageRules.h),
// the reads run the program's page scripts (PageScripts.h), and downloads are BrowserDownloads'.
class WebBrowser : public QWidget
{
    Q_OBJECT

public:
    // How long a synchronous read waits for the page by default before it gives up.
    static constexpr int DefaultReadTimeoutMs = 5000;
    // A page load shows at most this many alert, confirm and prompt boxes; the later ones are
    // refused, so that a page that asks in a loop cannot hold the program.
    static constexpr int MaxDialogsPerLoad = 5;

    // Who answers the page: a person at the window (file dialogs for downloads, boxes for the
    // page's alerts), or nobody (the command line's renderer: downloads are refused, alerts pass
    // unseen, confirm and prompt are answered Cancel). The rules for pages are the same.
    enum class Mode { Interactive, Unattended };

    explicit WebBrowser(QWidget *parent = nullptr, Mode mode = Mode::Interactive);
    ~WebBrowser() override;

    // The folder of the program's own pages (the instructions pages), which alone may read local
    // files, those of that folder. None by default.
    void setOwnPagesFolder(const QString &folder);

    // Whether the pages loaded from now on are laid out (on by default). A page that is read only
    // for its markup, its links, need not be: the layout that the browser does at the end of every
    // load is most of the work of a large page. Off, a style sheet of the program's own hides
    // every document, which the markup does not show. Reads that go by where things stand on the
    // page (the search results) need it on.
    void setLayoutWanted(bool wanted);

    // The address that a browser's address bar makes of what a person typed: a full address, a
    // host name without a scheme, or a local file path. Invalid when the text makes no address.
    static QUrl addressFromUserInput(const QString &typed);

    // Starts loading the typed address and returns at once. False when the text makes no address.
    bool navigate(const QString &typed);
    bool navigate(const QUrl &address);
    // False, with nothing changed, when there is no earlier (later) page.
    bool goBack();
    bool goForward();
    // Stops what is under way: the page's load when a page loads, otherwise the downloads in
    // progress (cancelled, their partial files removed).
    void stop();
    // Loads the page again; after the page renderer stopped, in a new one.
    void refresh();

    // The address of the current document.
    QUrl location() const;
    // The same as text, the way an address bar shows it.
    QString locationURL() const;
    // The title of the current document, as the browser's tab would show it.
    QString title() const;
    bool isLoading() const;
    // Whether a download is in progress.
    bool isDownloading() const;

    // How the last load ended.
    struct LoadOutcome {
        enum class End {
            Complete, // the page is shown (also a server's error page: see httpStatus)
            Failed, // the page could not be loaded; the browser shows its error page
            Stopped, // stopped by stop()
        };
        End end = End::Complete;
        int httpStatus = 0; // the server's status (200, 404, ...) when it answered over HTTP
        QString reason; // when Failed: "host not found", "refused", "certificate", ...
        // Whether the page asked for is shown without an error of any kind: a server's error
        // page is one, and so is a load that a download or another load took the place of.
        bool succeeded = false;
    };
    LoadOutcome lastLoad() const { return m_lastLoad; }
    // The reason a load failed, in a few words, from the browser's network error number (negative,
    // as the browser counts them) and its own name for the error as a fallback.
    static QString failureReason(int networkError, const QString &errorName);

    // A download in progress or ended.
    struct FileDownload {
        enum class State { InProgress, Saved, Cancelled, Failed };
        State state = State::InProgress;
        QString path; // where it is saved (the file the user chose); the name only when refused
        qint64 received = 0;
        qint64 total = -1; // -1 when the server did not say
        QString reason; // when Failed
    };

    // How a read of the page ended.
    enum class ReadResult {
        Read, // the text is in
        Failed, // the reading script gave no text: it did not run to its end
        TimedOut, // no answer within the time given: the page is busy or hung
        Closed, // the browser or its page went away while the read waited
        RendererStopped, // the page renderer stopped (crashed, killed) before or while it answered
    };
    struct PageText {
        ReadResult result = ReadResult::Failed;
        QString html; // when Read
        QUrl baseUrl; // when Read: the document's base address (<base href>, else its address)
        QUrl address; // when Read: the document's own address
        QString title; // when Read: the document's title, as the browser's tab would show it
    };

    // The inner HTML of the document's root element in the classic form that the engines'
    // markers expect (see classicHtml()). It is read by a script of the program's own, in a
    // script world out of reach of the page's scripts, and rewritten by the program.
    // Waits at most timeoutMs for the page; a read that fails or runs out of time says so, as an
    // empty text is also what an empty document gives. The document's base address, own address
    // and title come with the text, read by the same script, so they always belong to one
    // document.
    //
    // It runs a nested event loop (user input waits until it returns). Never call it from inside
    // one of the browser's own callbacks (a load signal or a script result): the answer comes only
    // after that callback has returned, so the wait would always run into its timeout. Start the
    // read from a queued call or an ordinary Qt event instead.
    PageText readPageHtml(int timeoutMs);
    // The same text for tests and benchmarks, which know their pages: empty when not read.
    QString pageHtml(int timeoutMs = DefaultReadTimeoutMs);

    // Runs a script in the page and waits for its result, under the same rules as readPageHtml().
    // isolated runs it in the program's own script world. Invalid on timeout.
    QVariant runScript(
        const QString &source, bool isolated = true, int timeoutMs = DefaultReadTimeoutMs);

    enum class LoadResult { Loaded, Failed, TimedOut };
    // Loads a page and waits for its load end, for the command line and the benchmarks. A load
    // that does not end within timeoutMs is stopped.
    LoadResult loadAndWait(const QUrl &address, int timeoutMs);

    // The source of the script that readPageHtml() runs.
    static QString serializerSource();

    // The answer of the Search Results page script for the shown page: a JSON text (see
    // SearchResults.h), read in the program's own script world, out of reach of the page's
    // scripts. candidates is the JSON array of the profiles to try (ResultProfiles::candidates());
    // with detect false, only the profiles are tried. Waits at most timeoutMs, under the same
    // rules as readPageHtml(): a read that fails or runs out of time says so.
    struct ScriptAnswer {
        ReadResult result = ReadResult::Failed;
        QString text; // when Read
    };
    ScriptAnswer readSearchResults(const QByteArray &candidates, bool detect, int timeoutMs);
    // The source of the script that readSearchResults() runs: one function expression.
    static QString searchResultsSource();
    // For tests: the widget that takes the page's mouse clicks and keys, and the process id of
    // the page renderer (0 while there is none).
    QWidget *pageSurface() const;
    qint64 rendererProcessId() const;

    // The same reads for pages that nobody watches (the page pool), without a nested event loop:
    // each returns at once and calls done once with the answer, never after the browser is gone.
    // They keep no time: the caller gives up on its own, and a renderer that stops before it
    // answers may leave done uncalled (rendererStopped() says so).
    void readPageHtmlAsync(std::function<void(const PageText &)> done);
    void readSearchResultsAsync(
        const QByteArray &candidates, bool detect, std::function<void(const ScriptAnswer &)> done);

Q_SIGNALS:
    // A load of the page starts.
    void downloadBegin();
    // A load ends: finished, failed or stopped (lastLoad() says which). Also when the page
    // renderer stops during a load.
    void downloadComplete();
    // The address of the shown document changed: a new page, or the page changed its own address
    // (a link to a place in it, the page's history).
    void locationChanged();
    // How far the load has come, 0 to 100.
    void loadProgress(int percent);
    // The page renderer stopped (crashed, was killed, ran out of memory): the page is gone until
    // refresh() loads it again. The browser itself and the program go on.
    void rendererStopped();
    // A page asked for a permission and was refused; once per kind and page load. `what` names it
    // ("your location", "the camera", ...), `host` the page that asked.
    void permissionRefused(const QString &what, const QString &host);
    // A page showed MaxDialogsPerLoad boxes in one load; its later boxes are refused. Once a load.
    void dialogsRefused(const QString &host);
    // A download started, moved on or ended.
    void fileDownloadChanged(const WebBrowser::FileDownload &download);

private:
    void handleLoadingStarted();
    void handleLoadingChanged(const QWebEngineLoadingInfo &info);
    void handleRendererTerminated();

    QWebEngineView *m_view = nullptr;
    BrowserPage *m_page = nullptr;
    PageScripts *m_scripts = nullptr;
    BrowserDownloads *m_downloads = nullptr;
    bool m_loading = false;
    bool m_stopRequested = false;
    // The renderer stopped and no load has started since: reads are refused at once.
    bool m_rendererGone = false;
    LoadOutcome m_lastLoad;
};

Q_DECLARE_METATYPE(WebBrowser::FileDownload)
