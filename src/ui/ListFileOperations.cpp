#include "ListFileOperations.h"

#include "Dialogs.h"
#include "ListFileHost.h"
#include "ListFileStatus.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QThread>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{

const QString TxtExtension = u".txt"_s;

// Turns down the closing of any window while a file operation is under way: the window that
// the operation fills must outlive it. The user can close it a moment later.
class CloseRefuser : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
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
    if (!qobject_cast<QGuiApplication *>(app))
        return work();

    std::optional<Result> result;
    QThread *thread = QThread::create([&result, &work] { result.emplace(work()); });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    CloseRefuser refuser;
    app->installEventFilter(&refuser);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
    QGuiApplication::restoreOverrideCursor();
    app->removeEventFilter(&refuser);
    return std::move(*result);
}

QString saveErrorHeading(ListFile::Step step)
{
    return step == ListFile::Step::Open ? u"Error opening output file"_s : u"Write error"_s;
}

} // namespace

ListFileOperations::ListFileOperations(ListFileStatus &status, ListFileHost &host)
    : m_status(status)
    , m_host(host)
{
}

QString ListFileOperations::selectFilePrompt()
{
    return u"Please Select A Txt Filename"_s;
}

QString ListFileOperations::notTextQuestion(const QString &name)
{
    return name + u" does not look like a list of addresses. Open it anyway?"_s;
}

QString ListFileOperations::startFolder() const
{
    const auto isFolder
        = [](const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    if (m_status.ListFileKnown) {
        const QString listFolder = QFileInfo(m_status.ListBasePath + TxtExtension).absolutePath();
        if (isFolder(listFolder))
            return listFolder;
    }
    const QString last = m_host.lastListFolder();
    if (isFolder(last))
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isFolder(documents))
        return documents;
    return QDir::homePath();
}

void ListFileOperations::rememberFolderOf(const QString &chosen)
{
    if (!chosen.isEmpty())
        m_host.rememberListFolder(QFileInfo(chosen).absolutePath());
}

void ListFileOperations::forgetListFile()
{
    m_host.setLinkFileText(selectFilePrompt());
    m_status.ListFileKnown = false;
}

bool ListFileOperations::mayReplaceList()
{
    return m_status.ListSaved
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
        { u"What File Has An Existing List Of URLs?"_s, u"*.txt"_s, u"*.txt"_s, startFolder() });
    rememberFolderOf(chosen);
    openChosen(chosen);
}

void ListFileOperations::OpenListFile(const QString &path)
{
    if (mayReplaceList())
        openChosen(path);
}

void ListFileOperations::openChosen(const QString &chosen)
{
    if (chosen.isEmpty()) {
        forgetListFile();
        return;
    }
    m_host.setLinkFileText(QDir::toNativeSeparators(chosen));
    const QString path = m_host.linkFileText();
    // Only lower-case ".txt" names are list files.
    if (path.size() < 5 || !path.endsWith(TxtExtension)) {
        forgetListFile();
        return;
    }

    // The whole file is read before the list changes, so a file that fails leaves the list whole.
    struct Read {
        ListFile::PackedReadResult file;
        bool text = false;
    };
    Read read = runWithoutFreezing([&path] {
        Read result { ListFile::readPacked(path) };
        result.text = result.file.ok && ListFile::looksLikeText(result.file.entries);
        return result;
    });
    if (!read.file.ok) {
        forgetListFile();
        Dialogs::messageBox(m_host.dialogParent(), read.file.error, Dialogs::Buttons::Ok);
        return;
    }
    // A file that is no list would fill the list with rubbish: the user decides, and Enter keeps
    // the list. No ends the operation as a cancelled dialog does.
    if (!read.text
        && Dialogs::messageBox(m_host.dialogParent(), notTextQuestion(QFileInfo(chosen).fileName()),
               Dialogs::Buttons::YesNo, Dialogs::Icon::Exclamation, {}, Dialogs::DefaultButton::No)
            != Dialogs::AnswerYes) {
        forgetListFile();
        return;
    }
    const ListFile::PackedReadResult &file = read.file;

    const qsizetype count = file.entries.size();
    m_host.setMainListPacked(file.entries);
    m_host.setCountCaption(QString::number(count));
    m_status.ListFileKnown = true;
    m_status.ListBasePath = path.chopped(4);
    m_host.showListButtons();
    m_status.ListSaved = true;
    m_host.mainListMatchesFile();
}

void ListFileOperations::SaveList()
{
    saveList(startFolder());
}

void ListFileOperations::saveList(const QString &dialogFolder)
{
    QString target;
    if (m_status.ListFileKnown) {
        target = m_status.ListBasePath + TxtExtension;
    } else {
        const QString chosen = Dialogs::saveFileName(m_host.dialogParent(),
            { u"Where To Save the File?"_s, u"*.txt"_s, u"*.txt"_s, dialogFolder });
        rememberFolderOf(chosen);
        if (chosen.isEmpty()) {
            forgetListFile();
            return;
        }
        m_host.setLinkFileText(QDir::toNativeSeparators(chosen));
        if (!m_host.linkFileText().endsWith(TxtExtension))
            m_host.setLinkFileText(m_host.linkFileText() + TxtExtension);
        target = m_host.linkFileText();

        if (QFileInfo::exists(target)
            && Dialogs::messageBox(m_host.dialogParent(),
                   u"Do you want to replace the existing \r\n"_s + target + u"?"_s,
                   Dialogs::Buttons::YesNo, Dialogs::Icon::Exclamation, u"Web Tavrin"_s)
                != Dialogs::AnswerYes)
            return;

        m_status.ListFileKnown = true;
        m_status.ListBasePath = target.chopped(4);
    }

    const PackedList entries = m_host.mainListPacked();
    const ListFile &listFile = m_listFile;
    ListFile::SaveResult saved = runWithoutFreezing(
        [&listFile, &target, &entries] { return listFile.save(target, entries); });
    if (!saved.ok) {
        forgetListFile();
        Dialogs::messageBox(m_host.dialogParent(),
            saveErrorHeading(saved.failedStep) + u"\r\nThe list is not saved in "_s
                + QDir::toNativeSeparators(target) + u".\r\n"_s + saved.error,
            Dialogs::Buttons::Ok);
        return;
    }
    m_status.ListSaved = true;
    m_host.mainListMatchesFile();
}

void ListFileOperations::SaveListAs()
{
    // The dialog starts beside the list file that Save List As leaves.
    const QString folder = startFolder();
    m_status.ListFileKnown = false;
    saveList(folder);
}
