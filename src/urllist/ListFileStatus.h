#pragma once

#include <QString>

// The main list and its file: whether Save List knows the file, whether the list differs from it.
// The main window owns it; its list file operations and its list editing keep it up to date, and
// Exit asks about an unsaved list by it. It starts as a fresh run does: no list file, nothing to
// lose.
struct ListFileStatus {
    // The main list belongs to a file that Save List writes without asking for a name.
    bool ListFileKnown = false;
    // The main list has no changes that are missing from its file.
    bool ListSaved = true;
    // The main list's file without its final ".txt".
    QString ListBasePath;
};
