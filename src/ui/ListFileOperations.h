#pragma once

#include "ListFile.h"

#include <QString>

class ListFileHost;
struct ListFileStatus;

// Open List, Save List and Save List As of the main window: the dialogs, the questions and the
// main list's file status (ListFileStatus) around the file work of ListFile.
class ListFileOperations
{
public:
    ListFileOperations(ListFileStatus &status, ListFileHost &host);

    void OpenList();
    // Open List with the file already chosen (a file dropped on the list): the question about an
    // unsaved list, then the same checks and reading.
    void OpenListFile(const QString &path);
    void SaveList();
    void SaveListAs();

    // The prompt the file box shows while no list file is chosen.
    static QString selectFilePrompt();
    // The question before a file that does not look like a list replaces the main list; `name`
    // is the file's name as the user chose it.
    static QString notTextQuestion(const QString &name);

    // The folder the open and save dialogs start in: the folder of the list file in use, else the
    // last folder a dialog went to, else the user's documents folder (else the home folder). Never
    // the program's folder, which an installed program cannot write to.
    QString startFolder() const;

    // The file work, reachable for tests that make the disk fail.
    ListFile &listFile() { return m_listFile; }

private:
    void forgetListFile();
    // Asks about an unsaved list; true when the list may be replaced.
    bool mayReplaceList();
    void openChosen(const QString &chosen);
    // Save List; the save dialog, when it shows, starts in `dialogFolder`.
    void saveList(const QString &dialogFolder);
    // A path that a dialog gave: its folder is where the next dialog starts.
    void rememberFolderOf(const QString &chosen);

    ListFileStatus &m_status;
    ListFileHost &m_host;
    ListFile m_listFile;
};
