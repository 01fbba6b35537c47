#pragma once

#include <QString>

// What the two Find windows keep between their showings, and between a window's unloading and
// the next one: the search text and the last match of each list. Start-up owns it and hands it to
// every Find window it makes.
struct FindState {
    // The Find window's text, over the main list.
    QString UrlSearchText;
    // The Find Link window's text, over the harvested links.
    QString LinkSearchText;
    // Index of the last match; -1 means the next search starts at the first entry, as the first
    // search of a run does.
    qsizetype UrlFoundIndex = -1;
    qsizetype LinkFoundIndex = -1;
};
