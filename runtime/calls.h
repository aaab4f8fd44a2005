// The call machinery: user, indirect and built-in calls, Local, and exec().
#pragma once

class Q9_ObjNode;
class Q9_Program;
class TaskContext;

enum Q9_CallMode : int {
    CALL_LOCAL = 0, // execute a Local statement (node of kind 222)
    CALL_CALL = 1,  // perform the call of a call node (176, 177, 178)
};

// Returns the call's result node (owned by the caller) or none when an error is pending.
// Q9_Exception is used inside to abort a call and never leaves this function.
Q9_ObjNode *doFCallLocal(Q9_ObjNode *node, TaskContext *task, int mode);
// doFCallLocal in CALL_CALL mode.
Q9_ObjNode *CallNode(Q9_ObjNode *call, TaskContext *task);

// Q9_Program::Run for a caller that has the task at hand (the calls of user functions).
Q9_ObjNode *RunInTask(Q9_Program &program, int start, TaskContext *task);

// The exec() built-in: compiles and runs text in the calling task. Returns the compile
// message when the text does not compile, an empty string after a run without error, and
// none when the code failed (its error is pending, wrapped once in "whileEx").
Q9_ObjNode *BI_exec(Q9_ObjNode **args, int numArgs, TaskContext *task);

// Fills the handler slot of exec(). Call once at start-up, before any run.
void RegisterCallBuiltIns();
