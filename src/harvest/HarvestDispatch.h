#pragma once

#include "HarvestProfiles.h"
#include "LinkRewrites.h"
#include "ResultPages.h"
#include "SearchResults.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

// The shown document's HTML text as a harvest asks for it. An empty text is an empty document;
// a page that could not be read says so.
struct PageRead {
    enum class Outcome {
        Read, // html holds the document's text
        Failed, // the browser gave no text, or none in time: reason says why, for the user
        Closed, // the windows went away while the page was read: there is nobody to tell
    };
    Outcome outcome = Outcome::Read;
    QString html;
    QString reason;
    // The document's base address (its <base href>, else its own address), which relative
    // links are resolved against; empty when the reader does not know it.
    QUrl baseUrl;
    // The document's own address and title, read with its text so that all three belong to one
    // document; empty when the reader does not know them.
    QUrl address;
    QString title;

    static PageRead text(const QString &html, const QUrl &baseUrl = QUrl())
    {
        return { Outcome::Read, html, QString(), baseUrl, QUrl(), QString() };
    }
    static PageRead failure(const QString &reason)
    {
        return { Outcome::Failed, QString(), reason, QUrl(), QUrl(), QString() };
    }
    static PageRead closed()
    {
        return { Outcome::Closed, QString(), QString(), QUrl(), QUrl(), QString() };
    }
};

// A link as a harvest lists it: the address, and what the harvest knows beside it. Today's
// harvests know the page; a harvest that reads the links' texts gives their titles, and one over
// many pages names each link's own page.
struct HarvestedLink {
    QString url;
    // The link's visible text; empty where the harvest has none.
    QString title;
    // The page the link was found on; empty when the reader does not know it.
    QUrl page;
};

// The search results of the shown document as the Search Results harvest asks for them: the
// page script's answer, finished (see ReadSearchResultsAnswer()), with the document's address
// and title.
struct ResultsRead {
    // Read: page holds the results (maybe none). Failed: reason says why, for the user. Closed:
    // the windows went away meanwhile.
    PageRead::Outcome outcome = PageRead::Outcome::Failed;
    SearchResultsPage page;
    QString reason;
    QUrl address;
    QString title;
    // What is wrong with the search result profiles that the user has not been told yet, one
    // line each (file, line and what): the profiles without a fault were used all the same.
    QStringList profileProblems;

    static ResultsRead failure(const QString &reason)
    {
        ResultsRead read;
        read.reason = reason;
        return read;
    }
};

// What View Links' status label says of a page without search results.
QString NoSearchResultsText();
// What it says once Next Page has added the results of page `number` (2 for the first press).
QString ResultsPageText(int number);
// The warning about broken profile files: its title, and its text for the problems given.
QString ProfileProblemsTitle();
QString ProfileProblemsPrompt(const QStringList &problems);

// The warning of a harvest whose page could not be read.
QString PageNotReadTitle();
QString PageNotReadPrompt(QStringView reason);

// What a harvest reads from the main window: the selected engine option, the address box and the
// page the browser shows. The main window gives them; the View Links window hands them to its
// harvest as they are.
class HarvestInputs
{
public:
    virtual ~HarvestInputs() = default;

    // The selected option of the "Browse Search Engine" frame.
    virtual HarvestOption selectedOption() const = 0;
    // The text of the main window's address box.
    virtual QString addressText() const = 0;
    // The HTML text of the document the browser shows. May wait for the browser in a local event
    // loop: activations that arrive meanwhile do nothing. A read that fails lists nothing and
    // warns; one cut short by the windows closing ends the harvest without a word.
    virtual PageRead pageHtml() = 0;
    // The rewrites the user has switched on. They are asked for once per harvest, after the page
    // is read; the base comes from the page (PageRead::baseUrl) when it has one. None by default.
    virtual LinkRewrites linkRewrites() const { return {}; }
    // The search results of the shown document, read with the search result profiles. May wait
    // for the browser as pageHtml() does. A window without a browser reads none.
    virtual ResultsRead searchResults()
    {
        return ResultsRead::failure(QStringLiteral("there is no browser to read it."));
    }
    // Loads the address in the browser, waits for the load to end, then reads its search results
    // as searchResults() does (Next Page). A page that does not load is Failed, with the reason.
    virtual ResultsRead followToSearchResults(const QUrl &address)
    {
        Q_UNUSED(address);
        return searchResults();
    }
};

// What the harvest needs from the View Links window, and the only way it touches it: the window's
// list, labels and message boxes (the inputs come from the main window, as HarvestInputs). The
// View Links window implements it; tests implement it with a scripted window. Every call comes on
// the user-interface thread, from inside HarvestDispatch::Activate().
class HarvestWindow
{
public:
    virtual ~HarvestWindow() = default;

    // Empty the list of harvested links.
    virtual void clearLinks() = 0;
    // Set entry k of the list; k equal to the number of entries appends.
    virtual void setLink(qsizetype k, const QString &link) = 0;
    // Append the links after the entries the list holds, in order, with their titles and pages.
    // A harvest lists tens of thousands of links at once: a window lists them as one batch. By
    // default they are set one by one, addresses only.
    virtual void appendLinks(const QList<HarvestedLink> &links)
    {
        for (const HarvestedLink &link : links)
            setLink(linkCount(), link.url);
    }
    // The number of entries of the list.
    virtual qsizetype linkCount() const = 0;
    // Empty the count label beside the list (while a harvest runs).
    virtual void clearCount() = 0;
    // Write the count label for the list as it stands: the number of its entries, and how many
    // links Skip Duplicates left out of the harvest.
    virtual void showCount(qsizetype duplicatesSkipped) = 0;
    // The page the list comes from, once a harvest has listed its links: its address and title
    // (either empty when the reader does not know it). Not called for a harvest that ends closed.
    virtual void setHarvestedPage(const QUrl &address, const QString &title)
    {
        Q_UNUSED(address);
        Q_UNUSED(title);
    }
    // The window's status label: what the harvest says about its result beside the count (which
    // engine served, that a page had no results, which page of results was added). Every harvest
    // empties it first; today's harvests say nothing there.
    virtual void setStatus(const QString &text) { Q_UNUSED(text); }
    // Whether Next Page can add the results of a next results page: true once a Search Results
    // harvest found the page's next-page link, false while a harvest runs and when there is none.
    virtual void setNextPageAvailable(bool available) { Q_UNUSED(available); }
    // Show or hide the "Please Wait..." label.
    virtual void setWaitVisible(bool visible) = 0;
    // Hide the window, keeping everything in it.
    virtual void hideWindow() = 0;
    // The window's Close operation, as its Close button runs it: the window gives up its harvest
    // (HarvestDispatch::dropHarvest, so LinksHarvested() becomes false), the add-link box is
    // hidden, the window is hidden.
    virtual void Close() = 0;
    // A modal message box with Yes and No and the question-mark icon. Returns 6 for Yes and
    // 7 for No (closing the box counts as No).
    virtual int askYesNo(const QString &title, const QString &prompt) = 0;
    // A modal message box with OK and the exclamation icon.
    virtual void warn(const QString &title, const QString &prompt) = 0;
    // Called once per tag while a page is scanned: deliver the pending events so that the
    // windows stay live. Returning false abandons the harvest.
    virtual bool yieldDuringScan() { return true; }
};

// The harvest that runs each time the View Links window becomes the active window: it decides
// whether and how to harvest, asks or warns, scans the shown page with the selected option's
// profile and fills the window's list. The window owns one, for its whole life; the dispatch
// keeps whether the window holds a harvest and the found-links buffer of the last scan.
//
// During the scan the window's events run (yieldDuringScan). An activation that arrives while a
// harvest is under way does nothing. A Close during the scan abandons the harvest: nothing is
// listed and the window stays closed, so the next activation harvests the page shown then. A page
// that cannot be read is abandoned the same way, after a warning that says why.
class HarvestDispatch
{
public:
    // The inputs are read afresh for every harvest; both outlive the dispatch.
    HarvestDispatch(HarvestInputs &inputs, HarvestWindow &window);

    // The window's activation. Returns at once while a harvest runs or while the window holds
    // one (LinksHarvested()). Otherwise it marks the window as holding a harvest, empties the list,
    // the count label and the status label and shows "Please Wait...", then goes by the selected
    // option's profile (Search Results has none: HarvestSearchResults() reads the page instead):
    // - an engine option whose key the address box lacks asks AreYouSure first; No closes the
    //   window (Close) and harvests nothing;
    // - otherwise, and for All Links (through HarvestAllLinks), the one routine Harvest runs with
    //   that profile. It reads the page (HarvestInputs::pageHtml; a page that cannot be read is
    //   warned about and the window closed) and scans it with ScanPage, yielding to the window at
    //   every tag (a Close meanwhile abandons it: nothing is listed). A page without the engine's
    //   markers is warned about (NotAPage) and the window closed. PostProcess then rewrites the
    //   found links as the profile says, RewriteFoundLinks applies the user's rewrites,
    //   FillLinkList lists them, the window learns which page they came from
    //   (setHarvestedPage) and the count is written.
    void Activate();

    // The harvest of the All Links option.
    void HarvestAllLinks();

    // The harvest of the Search Results option: the shown document's results, read by the page
    // script with the search result profiles (HarvestInputs::searchResults), each with its title
    // and page. The status label says which profile served ("Search Results: Bing", "Search
    // Results: detected"), or NoSearchResultsText() for a page without results, which lists
    // nothing and warns of nothing. A page that cannot be read is warned about and the window
    // closed, as for the other options. Broken profile files are warned about (once each: the
    // window says only what it has not said yet), and the other profiles serve all the same.
    void HarvestSearchResults();
    // Next Page: loads the next results page of the Search Results harvest that the window holds
    // in the browser, reads its results and lists those whose address the pages before did not
    // give (AddressKey), after the list's entries; the status says which page it was
    // (ResultsPageText). One page per call. Does nothing unless the window holds a Search Results
    // harvest with a next page and no harvest runs. A page that fails to load or to be read is
    // warned about and changes nothing: Next Page tries it again. A Close meanwhile drops it.
    void NextPage();
    // Whether the harvest the window holds has a next results page for NextPage().
    bool hasNextPage() const { return !m_nextPage.isEmpty(); }

    // Asks whether to harvest as Engine although the address box lacks its key; 6 Yes, 7 No.
    int AreYouSure(QStringView Engine);
    // Hides the window and warns that the page is not the engine's.
    void NotAPage(QStringView warningName);
    // Lists the found links that begin with "http", after what the list already holds, as one
    // batch (each with the page they were found on, when the reader gave its address), and hides
    // "Please Wait...".
    void FillLinkList();
    // Applies the rewrites to the found-links buffer. An engine's links keep the engine's own
    // processing: of the rewrites only Skip Duplicates applies to them; All Links takes all three,
    // resolving against baseUrl.
    void RewriteFoundLinks(
        const HarvestProfile &profile, LinkRewrites rewrites, const QUrl &baseUrl);
    // How many links that the list would have shown Skip Duplicates took out in the last
    // RewriteFoundLinks (0 when it was off).
    qsizetype duplicatesSkipped() const { return m_duplicatesSkipped; }

    // The HTML text of the last harvest.
    const QString &PageHtml() const { return m_pageHtml; }
    // Whether a harvest is running (it may be waiting for the page or scanning it).
    bool isHarvesting() const { return m_harvesting; }

    // The window holds a harvest, which its next activations keep. False at the start.
    bool LinksHarvested() const { return m_linksHarvested; }
    // The window gives up the harvest it holds (its Close, Harvest Again): the next activation
    // harvests afresh, and a harvest under way is abandoned at its next yield.
    void dropHarvest() { m_linksHarvested = false; }
    // The window holds links that it listed itself (a harvest of the main list), as after a
    // harvest: the next activations keep them.
    void holdHarvest() { m_linksHarvested = true; }

    // The found-links buffer: link texts of the last scan, entries 0 .. FoundLinkCount() - 1.
    const QStringList &FoundLinks() const { return m_foundLinks; }
    // Result of the last scan: entries in use, or -1 when the page lacked the scan's markers.
    qsizetype FoundLinkCount() const { return m_foundLinkCount; }

private:
    void Harvest(const HarvestProfile &profile);
    // Takes the page's next-page link and lists the results that the pages before did not give.
    void listNewResults(const ResultsRead &read);
    void warnOfProfileProblems(const QStringList &problems);

    HarvestInputs &m_inputs;
    HarvestWindow &m_window;
    bool m_linksHarvested = false;
    QStringList m_foundLinks;
    qsizetype m_foundLinkCount = 0;
    QString m_pageHtml;
    // The address of the page that the harvest under way read, for its listed links.
    QUrl m_pageAddress;
    qsizetype m_duplicatesSkipped = 0;
    bool m_harvesting = false;
    // The Search Results harvest the window holds: the address of its next results page (empty:
    // none, or another harvest), the pages it listed (their count is the number of the last),
    // and the keys (AddressKey) of the addresses its pages gave, so that each is listed once
    // across the pages.
    QUrl m_nextPage;
    ResultPages m_pages;
    QSet<QString> m_resultKeys;
};
