#pragma once

#include "HarvestDispatch.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class ResultProfiles;
class WebBrowser;

// What a harvest reads from the main window: the page its browser shows (the HTML text, or the
// search results read with the search result profiles) and the window's choices (the selected
// option, the address box, the Harvest menu), which the window hands over as it holds them.
//
// The reads wait for the browser in a local event loop; the windows may go away meanwhile, so
// nothing of this object is touched after a wait but the browser's answer.
class ShownPageHarvest : public HarvestInputs
{
public:
    // The window's side, asked at each call.
    struct Choices {
        // The selected option of the "Browse Search Engine" frame.
        std::function<HarvestOption()> selectedOption;
        // The text of the address box.
        std::function<QString()> addressText;
        // The rewrites of the Harvest menu that the user has switched on.
        std::function<LinkRewrites()> linkRewrites;
        // Next Page is about to load the address in the browser: the status boxes show it as
        // they show any load.
        std::function<void(const QUrl &address)> loading;
    };

    // The browser must outlive this object. The program's folder holds results/engines.json.
    ShownPageHarvest(WebBrowser &browser, const QString &programFolder, Choices choices);

    HarvestOption selectedOption() const override;
    QString addressText() const override;
    // The HTML text of the document the browser shows; waits for the browser up to 30 seconds.
    PageRead pageHtml() override;
    // The choices of the Harvest menu (the base address comes with the page).
    LinkRewrites linkRewrites() const override;
    // The shown document's search results, read with the search result profiles (see
    // readResultProfiles()).
    ResultsRead searchResults() override;
    // Loads the address in the browser (the address box and status boxes follow as for any
    // load), waits for it, then reads its results.
    ResultsRead followToSearchResults(const QUrl &address) override;

    // The search result profiles, read afresh at each call: the user's folder
    // (UserProfilesFolder()) and results/engines.json in the program's folder. *untold gets the
    // faults of the files that this object has not given out in this run yet, one line each;
    // Harvest Main List reads its profiles here too, so that the user hears of a fault once.
    std::unique_ptr<ResultProfiles> readResultProfiles(QStringList *untold);

private:
    WebBrowser &m_browser;
    QString m_programFolder;
    Choices m_choices;
    // The profile files' faults the user has been told of.
    QSet<QString> m_toldProfileProblems;
};
