// The executors of the control-flow statements: If (and an Else or ElsIf without one), While,
// Repeat, Break, Return, Halt, Pause, Debug, Randomize, a call as a statement, Local, and the
// statements that do nothing when they run. Each returns the index of the next statement, or
// -1 after an error.
#pragma once

namespace q9 {

class Q9_Statement;
class TaskContext;

int ExecIf(Q9_Statement *statement, TaskContext *task);
int ExecOrphanClause(Q9_Statement *statement, TaskContext *task);
int ExecWhile(Q9_Statement *statement, TaskContext *task);
int ExecRepeat(Q9_Statement *statement, TaskContext *task);
int ExecBreak(Q9_Statement *statement, TaskContext *task);
int ExecReturn(Q9_Statement *statement, TaskContext *task);
int ExecHalt(Q9_Statement *statement, TaskContext *task);
int ExecPause(Q9_Statement *statement, TaskContext *task);
int ExecDebug(Q9_Statement *statement, TaskContext *task);
int ExecRandomize(Q9_Statement *statement, TaskContext *task);
int ExecCall(Q9_Statement *statement, TaskContext *task);
int ExecLocal(Q9_Statement *statement, TaskContext *task);
int ExecNothing(Q9_Statement *statement, TaskContext *task);

} // namespace q9
