/*
 * Each modal question either takes a queued test answer or shows a real Qt dialog. Every request
 * is first appended to a file-scope record, and only then are the queues checked, so tests see
 * what was asked whichever way it was answered. Queues are first in, first out, and the take
 * functions hand over a record while emptying it.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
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
QQueue<std::optional<QString>> s_nextTexts;
QList<ShownMessage> s_shown;
QList<FileRequest> s_requests;
QList<TextRequest> s_textRequests;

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

// "Name (*.x);;Other (*.y)" gives "Name (*.x)"; a lone "*.txt" has no ";;" and comes back whole.
QString firstFilter(const QString &filter)
{
    return filter.section(u";;"_s, 0, 0);
}

// Open and save dialogs share this. A queued choice with no filter gets the request's first
// filter, which matches what a fresh real dialog starts with selected.
FileChoice fileDialog(QWidget *parent, const FileRequest &request, QFileDialog::AcceptMode mode)
{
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
    // A pattern such as "*.txt" names no file, so it is not put into the name field.
    if (!request.initialName.isEmpty() && !request.initialName.contains(u'*'))
        dialog.selectFile(request.initialName);
    // Cancelling, or accepting with nothing selected, gives a default FileChoice whose empty path
    // means cancelled.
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
    if (!s_nextAnswers.isEmpty())
        return s_nextAnswers.dequeue();

    QMessageBox box(toQtIcon(icon), shownTitle, prompt, QMessageBox::NoButton, parent);
    box.setObjectName(u"messageBox"_s);
    // The escape button is what closing the box returns, so a closed Yes/No box reads as No and a
    // closed OK/Cancel box as Cancel.
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(
            defaultButton == DefaultButton::No ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else if (buttons == Buttons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    // A box with only OK answers AnswerOk whatever exec() returned, closing included.
    switch (buttons) {
    case Buttons::Ok:
        return AnswerOk;
    case Buttons::OkCancel:
        return result == QMessageBox::Ok ? AnswerOk : AnswerCancel;
    case Buttons::YesNo:
        break;
    }
    // Only Yes gives AnswerYes; any other result of a Yes/No box, escape included, gives AnswerNo.
    return result == QMessageBox::Yes ? AnswerYes : AnswerNo;
}

std::optional<QString> textInput(
    QWidget *parent, const QString &prompt, const QString &initialText, const QString &title)
{
    const QString shownTitle = title.isEmpty() ? QApplication::applicationDisplayName() : title;
    s_textRequests.append({ shownTitle, prompt, initialText });
    // A queued empty optional answers the box as cancelled, just as a rejected real box does
    // below.
    if (!s_nextTexts.isEmpty())
        return s_nextTexts.dequeue();

    QInputDialog box(parent);
    box.setObjectName(u"textInputBox"_s);
    box.setWindowTitle(shownTitle);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(initialText);
    // An accepted box with its text cleared returns an empty string, which callers can tell apart
    // from a cancel.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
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
    // The filter is left empty so that fileDialog fills in the request's first filter when this
    // answer is dequeued.
    s_nextFileNames.enqueue({ fileName, QString() });
}

void setNextFileChoice(const QString &fileName, const QString &filter)
{
    s_nextFileNames.enqueue({ fileName, filter });
}

void setNextText(const std::optional<QString> &text)
{
    s_nextTexts.enqueue(text);
}

QList<ShownMessage> takeShownMessages()
{
    // std::exchange hands back the whole record and leaves it empty, so the next call sees only
    // later boxes.
    return std::exchange(s_shown, {});
}

QList<FileRequest> takeFileRequests()
{
    return std::exchange(s_requests, {});
}

QList<TextRequest> takeTextRequests()
{
    return std::exchange(s_textRequests, {});
}

bool hasPendingAnswers()
{
    // Recorded requests do not count here; only unused queued answers do.
    return !s_nextAnswers.isEmpty() || !s_nextFileNames.isEmpty() || !s_nextTexts.isEmpty();
}

void reset()
{
    // Queues and records are both cleared, so one test's leftovers cannot answer or show up in the
    // next.
    s_nextAnswers.clear();
    s_nextFileNames.clear();
    s_nextTexts.clear();
    s_shown.clear();
    s_requests.clear();
    s_textRequests.clear();
}

} // namespace Dialogs
