#pragma once

#include <QString>

// A list as the Find window sees it: entries at indexes from 0, which it can read, mark as
// selected and make current. The main list and the harvested links each offer one.
class SearchableList
{
public:
    virtual ~SearchableList() = default;

    virtual qsizetype entryCount() const = 0;
    virtual QString entryText(qsizetype index) const = 0;
    // Adds the entry to the list's selection (a list of one selection: makes it the selection).
    virtual void markSelected(qsizetype index) = 0;
    // Makes the entry the list's current entry; the list's own click handling runs as for a click
    // on it.
    virtual void makeCurrent(qsizetype index) = 0;
    // The first entry at or after start whose lower-case text holds the lower-case search text,
    // or -1 (see ListSearch). Lists that keep their entries packed search them without making a
    // text per entry.
    virtual qsizetype findEntry(qsizetype start, const QString &searchText) const = 0;
};
