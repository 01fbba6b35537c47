#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The one way the program asks the user something modal: message boxes and file dialogs. Tests
// queue the next answers here instead of clicking; with nothing queued the real Qt dialog shows.
namespace Dialogs
{

enum class Buttons { Ok, YesNo, OkCancel };
enum class Icon { None, Question, Exclamation, Information, Critical };

// Answers as the message boxes give them.
inline constexpr int AnswerOk = 1;
inline constexpr int AnswerCancel = 2;
inline constexpr int AnswerYes = 6;
inline constexpr int AnswerNo = 7;

// The button that Enter presses in a Yes/No box. A question whose Yes throws something away
// makes No the default, so that a hasty Enter never loses anything.
enum class DefaultButton { Yes, No };

// An empty title shows the application's title ("Web Tavrin"). With Yes and No, Yes is the
// default button unless the caller chooses No; with OK and Cancel, OK. Returns AnswerOk,
// AnswerCancel, AnswerYes or AnswerNo (closing a Yes/No box counts as No, an OK/Cancel box as
// Cancel).
int messageBox(QWidget *parent, const QString &prompt, Buttons buttons, Icon icon = Icon::None,
    const QString &title = {}, DefaultButton defaultButton = DefaultButton::Yes);

// A box that asks for one line of text, with OK and Cancel; initialText stands in it selected.
// The text the user gave, or nothing when the user cancelled. An empty title as above.
std::optional<QString> textInput(QWidget *parent, const QString &prompt,
    const QString &initialText = {}, const QString &title = {});

struct FileRequest {
    QString title;
    // A pattern such as "*.txt", or several filters "Name (*.x);;Other (*.y)" (the first is
    // selected at first).
    QString filter;
    QString initialName; // as the dialog shows it first, may be a pattern such as "*.txt"
    QString initialDir;
};

// The chosen file's full path, or an empty text when the user cancelled.
QString openFileName(QWidget *parent, const FileRequest &request);
QString saveFileName(QWidget *parent, const FileRequest &request);

// A save dialog's answer with the filter the user left selected, for a file whose type the filter
// chooses.
struct FileChoice {
    QString path; // empty when the user cancelled
    QString filter; // one of the request's filters
};
FileChoice saveFileChoice(QWidget *parent, const FileRequest &request);

// --- For tests ---------------------------------------------------------------------------------

// What a message box showed, recorded whether a queued answer or the real box answered it.
struct ShownMessage {
    QString title; // as shown, the application's title filled in
    QString prompt;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    DefaultButton defaultButton = DefaultButton::Yes; // of a Yes/No box
};

// What a text input box showed.
struct TextRequest {
    QString title; // as shown, the application's title filled in
    QString prompt;
    QString initialText;
};

// Answers the next message box (first queued, first used).
void setNextAnswer(int answer);
// Answers the next file dialog; an empty name answers it as cancelled. The request's first filter
// counts as the selected one.
void setNextFileName(const QString &fileName);
// Answers the next file dialog with a name and the filter selected in it.
void setNextFileChoice(const QString &fileName, const QString &filter);
// Answers the next text input box; nothing answers it as cancelled.
void setNextText(const std::optional<QString> &text);
// Every message box shown since the last call, oldest first; clears the record.
QList<ShownMessage> takeShownMessages();
// Every file dialog request since the last call, oldest first; clears the record.
QList<FileRequest> takeFileRequests();
// Every text input box since the last call, oldest first; clears the record.
QList<TextRequest> takeTextRequests();
// Whether queued answers are still waiting (a test that queued too many has a fault).
bool hasPendingAnswers();
// Drops every queued answer and record.
void reset();

} // namespace Dialogs
