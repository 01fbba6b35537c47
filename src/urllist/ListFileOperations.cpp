/*
 * Carries out the main window's Open List, Save List and Save List As. Each operation asks its
 * questions through dialogs, runs the ListFile read or save on a worker thread, and only after
 * success changes the host's list and the shared flags. ListFileKnown and ListBasePath decide
 * whether a save asks for a name, and ListSaved decides whether opening asks about losing changes.
 * A cancel, a wrong name or a failed read or save goes through forgetListFile. That resets the
 * file box to the prompt and makes the next save ask for a name.
 */
#include "ListFileOperations.h"

#include "Dialogs.h"
#include "ListFileHost.h"
#include "SharedState.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{

// Compared case-sensitively by endsWith, so ".TXT" does not match.
const QString TxtExtension = u".txt"_s;

// Turns down the closing of any window while a file operation is under way: the window that
// the operation fills must outlive it. The user can close it a moment later.
class CloseRefuser : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Every other event goes on to its target unchanged.
        if (event->type() != QEvent::Close)
            return false;
        // Ignoring the event keeps the window open, and returning true stops its delivery.
        event->ignore();
        return true;
    }
};

// Runs file work on a worker thread while this thread goes on painting the windows, so a long
// list never freezes the program. Clicks and keys wait until the work is done: nothing can
// change the list or start a second file operation meanwhile.
template <typename Work> auto runWithoutFreezing(Work work)
{
    using Result = decltype(work());
    QCoreApplication *app = QCoreApplication::instance();
    // With no GUI application, for example in tests, the work runs here on the calling thread.
    if (!qobject_cast<QGuiApplication *>(app))
        return work();

    // Held in an optional so Result needs no default constructor. It is filled on the worker and
    // read only after wait().
    std::optional<Result> result;
    QThread *thread = QThread::create([&result, &work] { result.emplace(work()); });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    CloseRefuser refuser;
    app->installEventFilter(&refuser);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    thread->start();
    // Paint and timer events still run while the work goes on; clicks and keys are held back.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal can arrive before the thread has fully ended, so this waits before the
    // delete.
    thread->wait();
    delete thread;
    QGuiApplication::restoreOverrideCursor();
    app->removeEventFilter(&refuser);
    return std::move(*result);
}

QString saveErrorHeading(ListFile::Step step)
{
    // Write, Flush and Rename failures all share the second heading.
    return step == ListFile::Step::Open ? u"Error opening output file"_s : u"Write error"_s;
}

} // namespace

ListFileOperations::ListFileOperations(
    SharedState &state, ListFileHost &host, QString programFolder)
    : m_state(state)
    , m_host(host)
    , m_programFolder(std::move(programFolder))
{
}

QString ListFileOperations::selectFilePrompt()
{
    return u"Please Select A Txt Filename"_s;
}

void ListFileOperations::forgetListFile()
{
    m_host.setLinkFileText(selectFilePrompt());
    m_state.ListFileKnown = false;
}

bool ListFileOperations::mayReplaceList()
{
    // The dialog only appears when the list has unsaved changes.
    return m_state.ListSaved
        || Dialogs::messageBox(m_host.dialogParent(),
               u"List not saved. Open another list anyways?"_s, Dialogs::Buttons::YesNo,
               Dialogs::Icon::None, u"Unsaved Data"_s)
        == Dialogs::AnswerYes;
}

void ListFileOperations::OpenList()
{
    if (!mayReplaceList())
        return;
    const QString chosen = Dialogs::openFileName(m_host.dialogParent(),
        { u"What File Has An Existing List Of URLs?"_s, u"*.txt"_s, u"*.txt"_s, m_programFolder });
    openChosen(chosen);
}

void ListFileOperations::OpenListFile(const QString &path)
{
    if (mayReplaceList())
        openChosen(path);
}

void ListFileOperations::openChosen(const QString &chosen)
{
    // An empty name means the file dialog was cancelled.
    if (chosen.isEmpty()) {
        forgetListFile();
        return;
    }
    m_host.setLinkFileText(QDir::toNativeSeparators(chosen));
    // Read back from the host, so the path is in the native-separator form the box holds.
    const QString path = m_host.linkFileText();
    // Only lower-case ".txt" names are list files.
    if (path.size() < 5 || !path.endsWith(TxtExtension)) {
        forgetListFile();
        return;
    }

    // The whole file is read before the list changes, so a file that fails leaves the list whole.
    ListFile::PackedReadResult read
        = runWithoutFreezing([&path] { return ListFile::readPacked(path); });
    if (!read.ok) {
        forgetListFile();
        Dialogs::messageBox(m_host.dialogParent(), read.error, Dialogs::Buttons::Ok);
        return;
    }

    const qsizetype count = read.entries.size();
    m_host.setMainListPacked(read.entries);
    m_host.setCountCaption(QString::number(count));
    m_state.ListFileKnown = true;
    // Removes ".txt", so "C:\lists\a.txt" gives the base "C:\lists\a".
    m_state.ListBasePath = path.chopped(4);
    m_host.showListButtons();
    m_state.ListSaved = true;
    m_host.mainListMatchesFile();
}

void ListFileOperations::SaveList()
{
    QString target;
    if (m_state.ListFileKnown) {
        // The name is rebuilt from the base path, and no dialog is shown.
        target = m_state.ListBasePath + TxtExtension;
    } else {
        const QString chosen = Dialogs::saveFileName(m_host.dialogParent(),
            { u"Where To Save the File?"_s, u"*.txt"_s, u"*.txt"_s, m_programFolder });
        if (chosen.isEmpty()) {
            forgetListFile();
            return;
        }
        m_host.setLinkFileText(QDir::toNativeSeparators(chosen));
        // "urls" becomes "urls.txt". "urls.TXT" becomes "urls.TXT.txt" because the check is
        // case-sensitive.
        if (!m_host.linkFileText().endsWith(TxtExtension))
            m_host.setLinkFileText(m_host.linkFileText() + TxtExtension);
        target = m_host.linkFileText();

        // Declining the replace returns with ListFileKnown still false and the list unsaved.
        if (QFileInfo::exists(target)
            && Dialogs::messageBox(m_host.dialogParent(),
                   u"Do you want to replace the existing \r\n"_s + target + u"?"_s,
                   Dialogs::Buttons::YesNo, Dialogs::Icon::Exclamation, u"Web Tavrin"_s)
                != Dialogs::AnswerYes)
            return;

        // Set before the save. A failed save clears it again through forgetListFile.
        m_state.ListFileKnown = true;
        m_state.ListBasePath = target.chopped(4);
    }

    // A copy taken on this thread; the worker reads only this copy and the const ListFile.
    const PackedList entries = m_host.mainListPacked();
    const ListFile &listFile = m_listFile;
    ListFile::SaveResult saved = runWithoutFreezing(
        [&listFile, &target, &entries] { return listFile.save(target, entries); });
    if (!saved.ok) {
        // ListSaved is left as it was, so the list still counts as unsaved.
        forgetListFile();
        Dialogs::messageBox(m_host.dialogParent(),
            saveErrorHeading(saved.failedStep) + u"\r\nThe list is not saved in "_s
                + QDir::toNativeSeparators(target) + u".\r\n"_s + saved.error,
            Dialogs::Buttons::Ok);
        return;
    }
    m_state.ListSaved = true;
    m_host.mainListMatchesFile();
}

void ListFileOperations::SaveListAs()
{
    // Clearing the flag makes SaveList ask for a name even when a file is already known.
    m_state.ListFileKnown = false;
    SaveList();
}
