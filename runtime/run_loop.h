// The run loop of a program and of a function body, and the report of a run-time error: a
// program with a file name attaches the error to its statement and reports it to the host;
// exec() code wraps it for the statement that called exec().
#pragma once

#include "core/value.h"

namespace q9 {

class Q9_ObjNode;
class Q9_Program;
class Q9_Statement;
class TaskContext;

// Runs statements first..end-1 of the statement's program, following the indices DoOneLine
// returns; stops early on a pending error, a return value, or (when stopOnBreak) a pending
// Break. Returns the last index produced.
int ExecBlock(Q9_Statement *owner, int first, int end, TaskContext *task, bool stopOnBreak);

// Q9_Program::Run for a caller that has the task at hand.
Q9_Value RunInTask(Q9_Program &program, int start, TaskContext *task);
// Runs the body of a user function (its statements after the header) inside the call frame
// the call machinery made, as RunInTask would, handing back the value of its Return (an empty
// string when it ends without one). False when an error is pending afterwards, the body's
// own error having been reported as RunInTask reports it; the result is then empty.
bool RunFunctionBody(Q9_Program &body, TaskContext *task, Q9_Value &result);

} // namespace q9
