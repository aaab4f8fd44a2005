/*
 * Builds the texts and dialogs that report compile and run-time errors. For a compile error,
 * CompileErrorOf gathers the shown file name, line, message and suggestion into a ZR_CompileError,
 * from which both the dialog and the plain text are made. For a run-time error, AskRunError
 * returns whether the user wants to see the failing statement. Both routes can skip their modal
 * dialog: the first when messages are being recorded, the second when an answer function is set.
 */
#include "ide/error_dialog.h"

#include "core/library.h"
#include "core/name_suggestion.h"
#include "engine/compile_check.h"
#include "ide/editor_settings.h"
#include "ide/messages_ui.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9 {

namespace {
// Shared by the whole process; while it is empty, AskRunError shows the real dialog.
RunErrorAnswer g_answer;

// The compile error's text box: wide enough for the columns of the catalogue's samples, tall
// enough for the longest message without a scroll bar.
constexpr int kMessageColumns = 64;
constexpr int kMessageMaxLines = 12;

// The name a user knows a file by: an unsaved program's title, else the file's own name.
QString ShownName(const std::string &fileName) {
    // Two examples: ">Untitled1 *" becomes "Untitled1", and "work/flower.Q9" becomes "flower.Q9".
    QString name = QString::fromLocal8Bit(fileName.c_str());
    if (!name.startsWith(u'>')) return QFileInfo(name).fileName();
    name.remove(0, 1);
    if (name.endsWith(QStringLiteral(" *"))) name.chop(2); // the title's modified mark
    return name;
}

// The lines a message takes in the box, its long lines wrapped.
int MessageLines(const QString &message) {
    // Rounds up by character count: 64 characters take one line, 65 take (65 + 63) / 64 = 2. An
    // empty line would give 0, so at least one is counted.
    int lines = 0;
    for (const QString &line : message.split(u'\n'))
        lines += std::max<int>(
            1, static_cast<int>((line.size() + kMessageColumns - 1) / kMessageColumns));
    return lines;
}

// The text the compiler read for 'fileName': the main program's, or a library's read again
// without its header lines (none when it cannot be read).
std::string CompiledText(const std::string &fileName, const std::string &mainName,
                         std::string_view mainText) {
    // The main program comes from the caller's text, not from disk, where an unsaved or edited
    // buffer would differ. 'start' and 'length' are applied to the text returned here, so it must
    // be the same characters the compiler counted.
    if (fileName == mainName) return std::string(mainText);
    std::string bytes;
    if (!Q9_ReadSourceFile(fileName, bytes)) return {};
    return std::string(Q9_SkipHeaderLines(bytes));
}

} // namespace

ZR_CompileError CompileErrorOf(const std::string &message,
                               const std::optional<std::string> &fileName, int line, int start,
                               int length, const std::string &mainName, std::string_view mainText) {
    ZR_CompileError error;
    const std::string &file = fileName ? *fileName : mainName;
    error.File = ShownName(file);
    error.Line = line;
    error.Message = QString::fromLocal8Bit(message.c_str());
    const std::string text = CompiledText(file, mainName, mainText);
    // A library that could not be read leaves the text empty; the error is still reported in full.
    if (const std::optional<std::string> name = SuggestForStatementAt(text, start, length))
        error.Suggestion = QString::fromLatin1(SuggestionText(*name).c_str());
    return error;
}

ZR_CompileError CompileErrorOf(const CompileErrorInfo &failed, const std::string &mainName,
                               std::string_view mainText) {
    // Without a line there is no statement to look at: the place and file of the failure are
    // ignored, no suggestion is sought, and Line stays 0, which makes Heading leave the number
    // out.
    if (failed.Line <= 0) {
        ZR_CompileError error;
        error.File = ShownName(mainName);
        error.Message = QString::fromLocal8Bit(failed.Message.c_str());
        return error;
    }
    return CompileErrorOf(failed.Message, failed.FileName, failed.Line, failed.Start, failed.Length,
                          mainName, mainText);
}

namespace {

QString Heading(const ZR_CompileError &error) {
    if (error.Line <= 0) return ZR_CompileErrorDlg::tr("%1 has a mistake:").arg(error.File);
    return ZR_CompileErrorDlg::tr("Line %1 of %2 has a mistake:").arg(error.Line).arg(error.File);
}

} // namespace

QString CompileErrorText(const ZR_CompileError &error) {
    QString text = Heading(error) + u' ' + error.Message;
    // The line break is added together with the suggestion, so a message without one does not end
    // in an empty line.
    if (!error.Suggestion.isEmpty()) text += u'\n' + error.Suggestion;
    return text;
}

ZR_CompileErrorDlg::ZR_CompileErrorDlg(const ZR_CompileError &error, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Q9"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(Heading(error));
    heading->setObjectName(QStringLiteral("line"));
    layout->addWidget(heading);
    // The catalogue lays some messages out in columns (BAD and GOOD samples): a fixed-pitch
    // font keeps them, as the terminal does for the headless runner.
    auto *text = new QPlainTextEdit(error.Message);
    text->setObjectName(QStringLiteral("message"));
    text->setReadOnly(true);
    // The zoomed editor font is also the one measured below, so the box grows with the zoom and
    // still holds its 64 columns.
    const QFont fixed = EditorViewFont();
    text->setFont(fixed);
    const QFontMetrics metrics(fixed);
    // One spare line is added to the estimate, which counts characters while the box wraps at
    // words. A message of 3 lines gets 4; one of 20 gets 12 and scrolls.
    const int lines = std::min(kMessageMaxLines, MessageLines(error.Message) + 1);
    text->setMinimumWidth(metrics.horizontalAdvance(QString(kMessageColumns, u'0')) + 24);
    text->setFixedHeight(metrics.lineSpacing() * lines + 2 * text->frameWidth() + 8);
    layout->addWidget(text);
    auto *suggestion = new QLabel(error.Suggestion);
    suggestion->setObjectName(QStringLiteral("suggestion"));
    QFont bold = suggestion->font();
    bold.setBold(true);
    suggestion->setFont(bold);
    // A hidden label takes no room in the layout, so an error without a suggestion leaves no gap
    // above the button.
    suggestion->setVisible(!error.Suggestion.isEmpty());
    layout->addWidget(suggestion);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void ShowCompileError(QWidget *parent, const ZR_CompileError &error) {
    // Recording replaces the dialog, whose exec() would wait for somebody to close it.
    if (MessagesAreRecorded()) {
        ShowMessage(parent, "compile", CompileErrorText(error));
        return;
    }
    ZR_CompileErrorDlg dialog(error, parent);
    dialog.exec();
}

ZR_ERR_Dlg::ZR_ERR_Dlg(const QString &message, const QString &taskName, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Q9"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("An error was found while running a Q9 program:")));
    auto *text = new QPlainTextEdit(message);
    text->setReadOnly(true);
    text->setObjectName(QStringLiteral("message"));
    text->setMinimumWidth(420);
    text->setMaximumHeight(90);
    layout->addWidget(text);
    auto *task = new QLabel(tr("Task Name: \"%1\"").arg(taskName));
    task->setObjectName(QStringLiteral("task"));
    layout->addWidget(task);
    auto *buttons = new QDialogButtonBox;
    // The roles decide what AskRunError returns: this button accepts and gives true, while OK
    // rejects and gives false, just as Escape or closing the window does.
    QPushButton *go = buttons->addButton(tr("go to the source code where the error occurred"),
                                         QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("OK"), QDialogButtonBox::RejectRole);
    // Enter therefore leads to the source code, not to OK.
    go->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool AskRunError(QWidget *parent, const QString &message, const QString &taskName) {
    // The answer function stands in for the dialog completely, and 'parent' is not used then.
    if (g_answer) return g_answer(message, taskName);
    ZR_ERR_Dlg dialog(message, taskName, parent);
    return dialog.exec() == QDialog::Accepted;
}

// An empty function brings the dialog back.
void SetRunErrorAnswer(RunErrorAnswer answer) {
    g_answer = std::move(answer);
}

} // namespace q9
