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

} // namespace

QString EdiText(const char *key, ...) {
    va_list args;
    va_start(args, key);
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

} // namespace q9
