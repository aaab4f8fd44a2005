/*
 * Formats texts from the catalogue and puts messages and the save question in front of the user.
 * Two replaceable functions, kept for the life of the process, are looked at before a box opens:
 * while one is set it takes the call and no window appears.
 */
#include "ide/messages_ui.h"

#include "core/messages.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdarg>

namespace q9 {

namespace {

MessageRecorder &Recorder() {
    static MessageRecorder recorder;
    return recorder;
}

SaveQuestion &Question() {
    static SaveQuestion question;
    return question;
}

} // namespace

QString EdiText(const char *key, ...) {
    va_list args;
    va_start(args, key);
    // The arguments must match the conversions in the catalogue's text for 'key', which the
    // compiler cannot check here.
    const std::string text = FormatTextV(GetMsg(MSG_EDI, key), args);
    va_end(args);
    return QString::fromStdString(text);
}

void ShowMessage(QWidget *parent, const char *key, const QString &text) {
    if (Recorder()) {
        Recorder()(key, text);
        return;
    }
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

void SetMessageRecorder(MessageRecorder recorder) {
    Recorder() = std::move(recorder);
}

bool MessagesAreRecorded() {
    return static_cast<bool>(Recorder());
}

SaveAnswer AskSaveChanges(QWidget *parent, const QString &text) {
    if (Question()) return Question()(text);
    const auto answer =
        QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save) return SaveAnswer::Save;
    // Whatever is neither Save nor Discard counts as Cancel, so dismissing the box leaves the
    // program open.
    return answer == QMessageBox::Discard ? SaveAnswer::Discard : SaveAnswer::Cancel;
}

void SetSaveQuestion(SaveQuestion question) {
    Question() = std::move(question);
}

} // namespace q9
