// The call machinery: user, indirect and built-in calls, Local, and exec().
#pragma once

#include "core/value.h"

namespace q9 {

class Q9_ObjNode;
class Q9_Program;
class TaskContext;

// Performs the call of a call node (direct, through a variable, or of a built-in): the call's
// value (a text, list or array it returns is owned), or a failure when an error is pending.
// Q9_Exception is used inside to abort a call and never leaves this function.
Q9_Value CallValue(Q9_ObjNode *call, TaskContext *task);

// Executes a Local statement: binds the names of its list node, each to its initial value or
// an empty string, until the current call returns (for ever at the top level).
void ExecuteLocal(Q9_ObjNode *list, TaskContext *task);

// The exec() built-in: compiles and runs text in the calling task. Returns the compile
// message when the text does not compile, an empty string after a run without error, and
// none when the code failed (its error is pending, wrapped once in "whileEx").
Q9_Value BI_exec(Q9_ObjNode **args, int numArgs, TaskContext *task);

// Fills the handler slot of exec(). Call once at start-up, before any run.
void RegisterCallBuiltIns();

} // namespace q9
