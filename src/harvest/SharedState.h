#pragma once

#include <QString>
#include <QStringList>

// The program-wide values that the windows share. One instance lives for the whole run; start-up
// makes it and hands it to each window. It starts with every field at its zero value; start-up
// then gives the values of a fresh run (see applyStartValues()).
struct SharedState {
    // The main list belongs to a file that Save List writes without asking for a name.
    bool ListFileKnown = false;
    // The main list has no changes that are missing from its file.
    bool ListSaved = false;
    // The main list's file without its final ".txt".
    QString ListBasePath;

    QString UrlSearchText;
    QString LinkSearchText;
    // Index of the last match; -1 means the next search starts at the first entry.
    qsizetype UrlFoundIndex = 0;
    qsizetype LinkFoundIndex = 0;

    // The found-links buffer: link texts of the last scan, entries 0 .. FoundLinkCount - 1.
    QStringList FoundLinks;
    // Result of the last scan: entries in use, or -1 when the page lacked the scan's markers.
    qsizetype FoundLinkCount = 0;

    // The View Links window holds a harvest, which its next activations keep.
    bool LinksHarvested = false;

    // The values of a fresh run, all at once (start-up sets them step by step in its own order).
    void applyStartValues()
    {
        UrlFoundIndex = -1;
        LinkFoundIndex = -1;
        ListFileKnown = false;
        ListSaved = true;
        LinksHarvested = false;
    }
};
