// ZR_ERR_Dlg: the report of a run-time error, naming the task that failed, with a way back to
// the failing statement. Tests answer it through SetRunErrorAnswer, so no modal window waits
// for a person who is not there.
//
// ZR_CompileErrorDlg: the report of a compile error, naming the line (as the edit window
// numbers it) and, under the catalogue's message, the name a mistyped word most likely stands
// for. While tests record the environment's messages it is recorded as message "compile".
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace q9 {

struct CompileErrorInfo;

struct ZR_CompileError {
    QString File;       // the file's name as the user knows it: "flower.Q9", "Untitled1"
    int Line = 0;       // 1-based, counted as the edit window counts (no header lines); 0: unknown
    QString Message;    // the catalogue's text
    QString Suggestion; // "Did you mean Forward?", or empty
};

// The compile error the engine's check found (no line: the message alone). 'mainName' and
// 'mainText' are the name the program was compiled under and its text (one byte per
// character); a statement of another file (a library) has that file read again for the
// suggestion.
ZR_CompileError CompileErrorOf(const CompileErrorInfo &failed, const std::string &mainName,
                               std::string_view mainText);
// The same from the place of the statement: its file (none: the main program), line and
// characters.
ZR_CompileError CompileErrorOf(const std::string &message,
                               const std::optional<std::string> &fileName, int line, int start,
                               int length, const std::string &mainName, std::string_view mainText);

// The error as one text: "Line 3 of Untitled1: cannot understand ...", then the suggestion on
// a line of its own.
QString CompileErrorText(const ZR_CompileError &error);

class ZR_CompileErrorDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZR_CompileErrorDlg(const ZR_CompileError &error, QWidget *parent = nullptr);
};

// Shows the dialog (or records message "compile" with CompileErrorText).
void ShowCompileError(QWidget *parent, const ZR_CompileError &error);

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
