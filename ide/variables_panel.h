// The Variables panel: a dock beside the edit windows that lists the local, common and global
// variables of the task being debugged while it is paused, with their values in the
// evaluator's text form (lists and associative arrays cut short, with their length). While the
// program runs the last list stays, greyed; without a run the panel is empty.
#pragma once

#include <QDockWidget>

#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace q9 {

class RunControl;
struct Q9_VariableText;

class ZR_VariablesPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit ZR_VariablesPanel(QWidget *parent = nullptr);

    // Lists the variables of a paused task of the run (asked for through RunControl); an empty
    // list when the task cannot answer.
    void ShowTask(RunControl *run, const std::string &task);
    void ShowVariables(const QString &task, const std::vector<Q9_VariableText> &variables);
    // The program runs: the list stays, greyed.
    void SetRunning();
    // No run: nothing to show.
    void Clear();

    QTreeWidget *Tree() const { return tree; }
    // The rows as "scope name = value" texts, for tests.
    QStringList Rows() const;

private:
    QTreeWidget *tree;
    QTreeWidgetItem *scopes[3];
};

} // namespace q9
