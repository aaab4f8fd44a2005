// How the environment shows its messages: a message box with an OK button whose text comes
// from the catalogue. Tests and scripted runs replace the box with a recorder, so no modal
// window ever waits for a person who is not there.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace q9 {

// The text of an environment message (MSG_EDI), formatted printf-style.
QString EdiText(const char *key, ...);

// Shows an environment message. 'text' is already formatted (EdiText).
void ShowMessage(QWidget *parent, const char *key, const QString &text);

// Replaces the message box (none restores it). The recorder gets the key and the text.
using MessageRecorder = std::function<void(const char *key, const QString &text)>;
void SetMessageRecorder(MessageRecorder recorder);
// Whether a recorder takes the messages (the environment's own dialogs defer to it too).
bool MessagesAreRecorded();

// The question before a changed program is closed: save it, throw the changes away, or keep
// the window open. Tests answer it through SetSaveQuestion (none restores the box).
enum class SaveAnswer { Save, Discard, Cancel };
SaveAnswer AskSaveChanges(QWidget *parent, const QString &text);
using SaveQuestion = std::function<SaveAnswer(const QString &text)>;
void SetSaveQuestion(SaveQuestion question);

} // namespace q9
