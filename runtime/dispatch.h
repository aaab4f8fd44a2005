// Statement dispatch: the table from op codes to executors. The statements of the language run
// through their executors in the runtime; the drawing and sound statements, and Task, run
// through executor slots that their registration fills (the engine's, RegisterTaskStatement).
#pragma once

namespace q9 {

class Q9_Statement;
class TaskContext;

// Runs the statement's executor: the index of the statement to run next, or -1 when the block
// stops there. Whether a statement failed is the task's pending error (task->Error), not the
// number: a failed installed statement answers the index after it (or after its block), and
// the -1 is the only number with a meaning of its own.
int Dispatch(Q9_Statement *statement, TaskContext *task);

// An executor of a statement kind installed in a slot. It runs its statement and answers
// nothing: the run goes on at the statement after it, or, for a statement that holds a block
// (Fill, Picture: it runs its block itself), at the end of that block. It fails by recording
// the task's error (SetErrorMsg), which the statement runner finds pending.
using Q9_Executor = void (*)(Q9_Statement *statement, TaskContext *task);
// Installs the executor of an op code (drawing, sound, tasks...); none empties the slot. Until
// one is installed, the statement records a run-time error saying it is not available in this
// runner. Only those statements have slots: any other op code is an internal error (the
// process ends).
void SetStatementExecutor(int op, Q9_Executor executor);

} // namespace q9
