#pragma once

#include "HarvestDispatch.h"

#include <QStringList>

// The main window as the View Links window sees it: the harvest's inputs (the selected option,
// the address box, the shown page) and the main list that the appends go to. The main window
// implements it; tests pass a stand-in.
class LinksMainWindow : public HarvestInputs
{
public:
    // Appends the entries at the end of the main list, in order, and when there were any shows
    // the new count and the list's Find and Save buttons with their labels.
    virtual void appendToMainList(const QStringList &entries) = 0;
};
