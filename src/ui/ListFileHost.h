#pragma once

#include "PackedList.h"

#include <QString>
#include <QStringList>

class QWidget;

// What the list-file operations need of the main window: its list, the file box above the list,
// the count label and the list buttons. The main window implements it; tests pass a fake.
class ListFileHost
{
public:
    virtual ~ListFileHost() = default;

    // The main list (lstURL), entry 0 first.
    virtual QStringList mainListEntries() const = 0;
    virtual void setMainListEntries(const QStringList &entries) = 0;
    // The same as a packed list, which Open List and Save List use. A host whose list keeps
    // packed entries hands them over without making a string per entry.
    virtual PackedList mainListPacked() const { return PackedList::fromStrings(mainListEntries()); }
    virtual void setMainListPacked(const PackedList &entries)
    {
        setMainListEntries(entries.toStrings());
    }

    // The file box above the list (txtLinkFile).
    virtual QString linkFileText() const = 0;
    virtual void setLinkFileText(const QString &text) = 0;

    // The caption of the count label beside the list (lblCount).
    virtual void setCountCaption(const QString &caption) = 0;

    // Shows btnFind, btnSave, lblFind and lblSave.
    virtual void showListButtons() = 0;

    // The list is now what its file holds: just opened from it, or just saved to it.
    virtual void mainListMatchesFile() { }

    // The folder of the last file chosen in a list file dialog, kept from one run to the next;
    // empty when there is none. A host that keeps nothing starts the dialogs elsewhere.
    virtual QString lastListFolder() const { return {}; }
    virtual void rememberListFolder(const QString &folder) { Q_UNUSED(folder) }

    // Parent for the dialogs and message boxes.
    virtual QWidget *dialogParent() = 0;
};
