// ZR_ERR_Dlg: the report of a run-time error, naming the task that failed, with a way back to
// the failing statement. Tests answer it through SetRunErrorAnswer, so no modal window waits
// for a person who is not there.
#pragma once

#include <QDialog>

#include <functional>

namespace q9 {

class ZR_ERR_Dlg : public QDialog {
    Q_OBJECT
public:
    ZR_ERR_Dlg(const QString &message, const QString &taskName, QWidget *parent = nullptr);
};

// Shows the dialog; true when the user asked to go to the statement.
bool AskRunError(QWidget *parent, const QString &message, const QString &taskName);

// Replaces the dialog (none restores it): gets the message and the task name, answers whether
// to go to the statement.
using RunErrorAnswer = std::function<bool(const QString &message, const QString &taskName)>;
void SetRunErrorAnswer(RunErrorAnswer answer);

} // namespace q9
