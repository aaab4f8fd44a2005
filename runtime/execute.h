// Statement execution: the block loop shared by compound statements and the executors that
// later parts of the engine fill in.
#pragma once

namespace q9 {

class Q9_Statement;
class TaskContext;

// Runs statements first..end-1 of the statement's program, following the indices DoOneLine
// returns; stops early on a pending error, a return value, or (when stopOnBreak) a pending
// Break. Returns the last index produced.
int ExecBlock(Q9_Statement *owner, int first, int end, TaskContext *task, bool stopOnBreak);

// The end of the block a statement owns: the first statement after it that is not indented
// deeper than it (the statement count at the end of the program).
int ComputeBlockEnd(const Q9_Statement *statement);
// Whether 'clause' is an Else or ElsIf at the indentation of 'owner' (a clause of its If chain).
bool IsClauseOf(const Q9_Statement *clause, const Q9_Statement *owner);

// An executor of a statement kind that the drawing engine provides. It returns the next
// statement index, or -1 to use the default (the statement's index + 1).
using Q9_Executor = int (*)(Q9_Statement *statement, TaskContext *task);
// Installs the executor of an op code (drawing, sound, tasks...); none empties the slot. Until
// one is installed, the statement records a run-time error saying it is not available in this
// runner. Only the statements of those parts have slots: any other op code is an internal
// error (the process ends).
void SetStatementExecutor(int op, Q9_Executor executor);

} // namespace q9
