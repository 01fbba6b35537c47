/*
 * Shows message boxes and file dialogs. When a test has queued answers, it returns the next one
 * instead and shows nothing. Every call is recorded first, so a test can take the messages shown
 * and the file requests made. reset() empties all four queues and lists between tests.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QQueue>

using namespace Qt::StringLiterals;

namespace Dialogs
{

namespace
{

// Test answers. Only the user-interface thread touches these.
QQueue<int> s_nextAnswers;
QQueue<FileChoice> s_nextFileNames;
QList<ShownMessage> s_shown;
QList<FileRequest> s_requests;

// Icon::None, and any value outside the listed ones, gives no icon.
QMessageBox::Icon toQtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QString firstFilter(const QString &filter)
{
    // The first of the ";;"-separated filters: "Text (*.txt);;All (*)" gives "Text (*.txt)".
    return filter.section(u";;"_s, 0, 0);
}

FileChoice fileDialog(QWidget *parent, const FileRequest &request, QFileDialog::AcceptMode mode)
{
    // Recorded before a queued answer is taken, so a test sees the request even when no dialog
    // opens.
    s_requests.append(request);
    if (!s_nextFileNames.isEmpty()) {
        FileChoice next = s_nextFileNames.dequeue();
        if (next.filter.isEmpty())
            next.filter = firstFilter(request.filter);
        return next;
    }

    QFileDialog dialog(parent, request.title, request.initialDir, request.filter);
    dialog.setObjectName(
        mode == QFileDialog::AcceptOpen ? u"openFileDialog"_s : u"saveFileDialog"_s);
    dialog.setAcceptMode(mode);
    // The list operations check the name and ask about replacing themselves.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!request.initialName.isEmpty() && !request.initialName.contains(u'*'))
        dialog.selectFile(request.initialName);
    // Cancel, or an accept with no file, gives an empty path and filter.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return { dialog.selectedFiles().constFirst(), dialog.selectedNameFilter() };
}

} // namespace

int messageBox(QWidget *parent, const QString &prompt, Buttons buttons, Icon icon,
    const QString &title, DefaultButton defaultButton)
{
    const QString shownTitle = title.isEmpty() ? QApplication::applicationDisplayName() : title;
    s_shown.append({ shownTitle, prompt, buttons, icon, defaultButton });
    // A queued answer is returned as it stands, whatever the buttons; the message is still
    // recorded with its shown title.
    if (!s_nextAnswers.isEmpty())
        return s_nextAnswers.dequeue();

    QMessageBox box(toQtIcon(icon), shownTitle, prompt, QMessageBox::NoButton, parent);
    box.setObjectName(u"messageBox"_s);
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(
            defaultButton == DefaultButton::No ? QMessageBox::No : QMessageBox::Yes);
        // Escape counts as No, whichever button is the default.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    // With the Ok button alone the answer is always AnswerOk, however the box was closed.
    if (buttons == Buttons::Ok)
        return AnswerOk;
    return result == QMessageBox::Yes ? AnswerYes : AnswerNo;
}

QString openFileName(QWidget *parent, const FileRequest &request)
{
    return fileDialog(parent, request, QFileDialog::AcceptOpen).path;
}

QString saveFileName(QWidget *parent, const FileRequest &request)
{
    return fileDialog(parent, request, QFileDialog::AcceptSave).path;
}

FileChoice saveFileChoice(QWidget *parent, const FileRequest &request)
{
    return fileDialog(parent, request, QFileDialog::AcceptSave);
}

void setNextAnswer(int answer)
{
    s_nextAnswers.enqueue(answer);
}

void setNextFileName(const QString &fileName)
{
    s_nextFileNames.enqueue({ fileName, QString() });
}

void setNextFileChoice(const QString &fileName, const QString &filter)
{
    s_nextFileNames.enqueue({ fileName, filter });
}

QList<ShownMessage> takeShownMessages()
{
    // Hands the records over and leaves the list empty, so the next call sees only later messages.
    return std::exchange(s_shown, {});
}

QList<FileRequest> takeFileRequests()
{
    return std::exchange(s_requests, {});
}

bool hasPendingAnswers()
{
    // True while a queued answer is still unused, which a test can check after the code under test
    // has run.
    return !s_nextAnswers.isEmpty() || !s_nextFileNames.isEmpty();
}

void reset()
{
    s_nextAnswers.clear();
    s_nextFileNames.clear();
    s_shown.clear();
    s_requests.clear();
}

} // namespace Dialogs
