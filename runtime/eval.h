// Run-time evaluation of expression trees in the task of the calling thread.
//
// EvalExpr returns a Q9_Value (core/value.h): a number, or a text, list or array that is either
// borrowed from a variable or owned by the value; a failure (kind 10) means an error is
// recorded in the task.
#pragma once

#include "core/obj_node.h"
#include "core/value.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/elements.h"
#include "runtime/eval_fast.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <optional>
#include <string>

namespace q9 {

class Q9_ObjNode;
class Q9_List;
class Q9_VarTable;
class Q9_Var;
class TaskContext;

// The value of an expression tree in the given task, which must be the calling thread's. When
// the task has an error pending nothing is evaluated (the result is a failure).
Q9_Value EvalExpr(Q9_ObjNode *node, TaskContext *task);
// The same in the calling thread's task.
Q9_Value EvalExpr(Q9_ObjNode *node);

// EvalExpr for a tree of the shape ShapeCallOperands ("f(n - 1) + f(n - 2)").
Q9_Value EvalCallOperands(const Q9_ObjNode *node, TaskContext *task);

// Evaluates a number; strings are converted; lists and arrays record 25 / 18.
bool EvalNumber(Q9_ObjNode *node, double &out);
// Evaluates a string: numbers in their "%.94g" form; lists and arrays record 25 / 18.
bool EvalString(Q9_ObjNode *node, std::string &out);
// As EvalString, without copying a borrowed string: 'text' is valid while 'holder' lives.
bool EvalStringRef(Q9_ObjNode *node, const char *&text, Q9_Value &holder);

// Turns an error status into its catalogue message (formatted with 'name' where the message
// names something) and records it in the current task against its current statement; nothing
// changes when an error is already pending. For the statuses that name a variable (11, 12, 13
// and 22) 'name' is a node's name buffer and the name as written is printed; the other
// statuses take plain text ("(array)", a built-in's name, the caller's text). A status outside
// 11..34 is an internal error (the process ends).
void ReportEvalError(int status, const char *name);

// Evaluation for the environment (request 6): fills the task's EvalResult and EvalStatus.
void EvaluateForEnvironment(TaskContext *task, const std::string &text);

// The task's local variables, then the run's common and the process's global ones, each scope
// in name order, into the task's Variables (request 6 with ListVariables set). Runs on the
// task's thread and takes the scope locks as reading them does.
void ListVariablesForEnvironment(TaskContext *task);

// Fills the handler slots of the scope built-ins (defined). Call once at start-up, before runs.
void RegisterScopeBuiltIns();

// Whether evaluating the tree could change or destroy variable cells or their values: it
// contains a call (which may assign anything) or an element access (which turns a variable or
// element that is not a container into one). A reader that holds a borrowed value across such
// an evaluation must copy it first.
bool MayChangeValues(const Q9_ObjNode *node);

// The scope of a variable or element node kind: 0 task-local (every other kind too), 1 common
// (:X), 2 global (::X).
int NodeScope(int kind);
// Whether no other task can change the variables of a scope meanwhile: the task's own, or one
// whose lock the task holds.
bool HoldsScopeLock(const TaskContext *task, int scope);
// Plain variables (210..212) and elements (214..216, 219..221) of any scope.
bool IsVariableNode(int kind);
bool IsElementNode(int kind);
// The table of the scope a variable or element node names (locals, the run's common
// variables or the global ones); the caller holds that scope's lock where one is needed.
Q9_VarTable &ScopeTableOf(TaskContext *task, int nodeKind);

// Holds the lock(s) of the scope of a node kind for its lifetime: none for task-local nodes, the
// common-variable lock for common ones, the common and then the global-variable lock for global
// ones. A caller that keeps a borrowed value of a common or global variable (ListTarget, whose
// list built-ins change the list in place) holds this around the lookup and the use.
class NodeScopeLock {
public:
    NodeScopeLock(TaskContext *task, int nodeKind);
    NodeScopeLock(const NodeScopeLock &) = delete;
    NodeScopeLock &operator=(const NodeScopeLock &) = delete;

private:
    std::optional<CommonScopeLock> common;
    std::optional<GlobalScopeLock> global;
};

} // namespace q9
