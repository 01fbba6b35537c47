#pragma once

#include <QStringList>
#include <QUrl>

class HarvestInputs;

// The main window as the View Links window sees it: the harvest's inputs (the selected option,
// the address box, the shown page), the main list that the appends go to, and its browser, which
// a link of the harvest can be loaded in. The main window implements it; tests pass a stand-in.
class LinksMainWindow
{
public:
    virtual ~LinksMainWindow() = default;

    // What the harvests of the View Links window read. It lives as long as the main window.
    virtual HarvestInputs &harvestInputs() = 0;
    // Appends the entries at the end of the main list, in order, and when there were any shows
    // the new count and the list's Find and Save buttons with their labels. Entries given mark the
    // list as differing from its file (ListSaved false), even when Skip Duplicates leaves none of
    // them to add.
    virtual void appendToMainList(const QStringList &entries) = 0;
    // The address of the document the browser shows now (empty before the first page). The View
    // Links window compares it with the address of the page it harvested.
    virtual QUrl shownPageAddress() const = 0;
    // Loads the address in the browser as a double click on an entry of the main list does: into
    // the address box, the All Links option selected, then Go.
    virtual void loadLink(const QString &address) = 0;
};
