/*
 * Fills a tree of three fixed scope rows with a task's variables, one child row for each. ShowTask
 * fetches the variables and hands them to ShowVariables, which replaces the old child rows; Clear
 * goes the same way with an empty list. The scope rows are made once in the constructor, and the
 * tree's enabled state tells a current list from a greyed one.
 */
#include "ide/variables_panel.h"

#include "engine/run_control.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace q9 {

namespace {

// Indexed like 'scopes', from which ShowVariables picks by variable.Scope, so the order must
// follow the SCOPE_ constants.
const char *const kScopeCaptions[] = {QT_TRANSLATE_NOOP("ZR_VariablesPanel", "Local"),
                                      QT_TRANSLATE_NOOP("ZR_VariablesPanel", "Common"),
                                      QT_TRANSLATE_NOOP("ZR_VariablesPanel", "Global")};

} // namespace

ZR_VariablesPanel::ZR_VariablesPanel(QWidget *parent)
    : QDockWidget(tr("Variables"), parent), tree(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("VariablesPanel"));
    tree->setColumnCount(2);
    tree->setHeaderLabels({tr("Name"), tr("Value")});
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(true);
    for (int i = 0; i < 3; ++i) {
        scopes[i] = new QTreeWidgetItem(tree, {tr(kScopeCaptions[i])});
        QFont bold = scopes[i]->font(0);
        bold.setBold(true);
        scopes[i]->setFont(0, bold);
        scopes[i]->setFirstColumnSpanned(true);
    }
    setWidget(tree);
    // Needs the scope rows made above, since it empties each of them.
    Clear();
}

void ZR_VariablesPanel::ShowTask(RunControl *run, const std::string &task) {
    std::vector<Q9_VariableText> variables;
    if (run) run->Variables(task, variables);
    ShowVariables(QString::fromLocal8Bit(task.c_str()), variables);
}

void ZR_VariablesPanel::ShowVariables(const QString &task,
                                      const std::vector<Q9_VariableText> &variables) {
    // takeChildren gives up ownership of the rows, so they are deleted here; the scope rows stay.
    for (QTreeWidgetItem *scope : scopes)
        qDeleteAll(scope->takeChildren());
    for (const Q9_VariableText &variable : variables) {
        // Guards the index into 'scopes': a variable of another scope is left out.
        if (variable.Scope < SCOPE_LOCAL || variable.Scope > SCOPE_GLOBAL) continue;
        // Length 3 with "[1, 2, 3]" gives "(3) [1, 2, 3]"; a negative Length adds no prefix.
        QString value = QString::fromLocal8Bit(variable.Value.c_str());
        // A list shows its length before its elements; an associative array's text names it.
        if (variable.Length >= 0 && value.startsWith(u'['))
            value = QStringLiteral("(%1) ").arg(variable.Length) + value;
        auto *row = new QTreeWidgetItem(scopes[variable.Scope],
                                        {QString::fromLocal8Bit(variable.Name.c_str()), value});
        row->setToolTip(1, value);
    }
    for (QTreeWidgetItem *scope : scopes)
        scope->setExpanded(true);
    setWindowTitle(task.isEmpty() ? tr("Variables") : tr("Variables of task \"%1\"").arg(task));
    tree->setEnabled(true);
}

void ZR_VariablesPanel::SetRunning() {
    tree->setEnabled(false);
}

void ZR_VariablesPanel::Clear() {
    ShowVariables(QString(), {});
    // Has to follow ShowVariables, which enables the tree.
    tree->setEnabled(false);
}

QStringList ZR_VariablesPanel::Rows() const {
    QStringList rows;
    for (const QTreeWidgetItem *scope : scopes)
        for (int i = 0; i < scope->childCount(); ++i)
            rows << scope->text(0) + u' ' + scope->child(i)->text(0) + QStringLiteral(" = ") +
                        scope->child(i)->text(1);
    return rows;
}

} // namespace q9
