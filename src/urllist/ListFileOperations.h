#pragma once

#include "ListFile.h"

#include <QString>

class ListFileHost;
struct SharedState;

// Open List, Save List and Save List As of the main window: the dialogs, the questions and the
// list-file fields of the shared state around the file work of ListFile.
class ListFileOperations
{
public:
    ListFileOperations(SharedState &state, ListFileHost &host, QString programFolder);

    void OpenList();
    // Open List with the file already chosen (a file dropped on the list): the question about an
    // unsaved list, then the same checks and reading.
    void OpenListFile(const QString &path);
    void SaveList();
    void SaveListAs();

    // The prompt the file box shows while no list file is chosen.
    static QString selectFilePrompt();

    // The file work, reachable for tests that make the disk fail.
    ListFile &listFile() { return m_listFile; }

private:
    void forgetListFile();
    // Asks about an unsaved list; true when the list may be replaced.
    bool mayReplaceList();
    void openChosen(const QString &chosen);

    SharedState &m_state;
    ListFileHost &m_host;
    QString m_programFolder;
    ListFile m_listFile;
};
