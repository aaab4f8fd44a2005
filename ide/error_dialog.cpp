#include "ide/error_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9 {

namespace {
RunErrorAnswer g_answer;
} // namespace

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
    QPushButton *go = buttons->addButton(tr("go to the source code where the error occured"),
                                         QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("OK"), QDialogButtonBox::RejectRole);
    go->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool AskRunError(QWidget *parent, const QString &message, const QString &taskName) {
    if (g_answer) return g_answer(message, taskName);
    ZR_ERR_Dlg dialog(message, taskName, parent);
    return dialog.exec() == QDialog::Accepted;
}

void SetRunErrorAnswer(RunErrorAnswer answer) {
    g_answer = std::move(answer);
}

} // namespace q9
