// Statement dispatch: the table from op codes to executors. The statements of the language run
// through their executors in the runtime; the statements of the drawing engine and of later
// parts run through executor slots that those parts fill.
#pragma once

namespace q9 {

class Q9_Statement;
class TaskContext;

// Runs the statement's executor; the next statement's index, or -1 after an error.
int Dispatch(Q9_Statement *statement, TaskContext *task);

// An executor of a statement kind that the drawing engine provides. It returns the next
// statement index, or -1 to use the default (the statement's index + 1).
using Q9_Executor = int (*)(Q9_Statement *statement, TaskContext *task);
// Installs the executor of an op code (drawing, sound, tasks...); none empties the slot. Until
// one is installed, the statement records a run-time error saying it is not available in this
// runner. Only the statements of those parts have slots: any other op code is an internal
// error (the process ends).
void SetStatementExecutor(int op, Q9_Executor executor);

} // namespace q9
