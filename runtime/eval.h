// Run-time evaluation of expression trees in the task of the calling thread.
//
// EvalExpr returns a result kind that says which slot of Q9_EvalOut holds the value and
// whether the caller owns it; statuses 10..34 mean no value (an error is recorded in the
// task). Q9_Value is the RAII holder most callers want: it frees what it owns.
#pragma once

#include "core/obj_node.h"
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

enum Q9_ResultKind : int {
    RK_NUMBER = 1,
    RK_STRING = 2,       // borrowed
    RK_STRING_OWNED = 3, // char* from Q9_StrDup, freed with Q9_StrFree
    RK_LIST = 5,         // borrowed
    RK_LIST_OWNED = 6,
    RK_AARRAY = 7, // borrowed
    RK_AARRAY_OWNED = 8,
    RK_PENDING = 10, // an error was already pending (or was recorded by a nested evaluation)
};

// Error statuses (ReportEvalError turns them into catalogue messages).
enum Q9_EvalStatus : int {
    ES_VARLU = 11,
    ES_VARCU = 12,
    ES_VARGU = 13,
    ES_NOT_AARRAY_ARG = 14, // "80"
    ES_VARLAU = 15,
    ES_VARCAU = 16,
    ES_VARGAU = 17,
    ES_AARRAY_IN_EXPR = 18, // "74"
    ES_DIV0 = 19,
    ES_ASSIGN_IN_EXPR = 20, // "illegASGN"
    ES_CALL_FAILED = 21,    // "37"
    ES_INDIRECT = 22,       // "fcallBI"
    ES_COMMA = 23,          // "5"
    ES_NOT_LIST_ARG = 24,   // "79"
    ES_LIST_IN_EXPR = 25,   // "70"
    ES_VARLLU = 26,
    ES_VARCLU = 27,
    ES_VARGLU = 28,
    ES_AABI = 29,
    ES_LISTBI = 30,
    ES_LISTNI = 31,
    ES_AABN = 32,
    ES_LISTBA = 33,
    ES_ILLEGOP = 34,
};

inline bool IsValueKind(int kind) {
    return kind >= RK_NUMBER && kind <= RK_AARRAY_OWNED;
}

struct Q9_EvalOut {
    double Num = 0;
    const char *Str = nullptr; // owned (allocated by Q9_StrDup) only for RK_STRING_OWNED
    Q9_List *List = nullptr;
    Q9_VarTable *Table = nullptr;
};

// Frees what a result of the given kind owns and clears the slots.
void FreeEvalResult(int kind, Q9_EvalOut &out);

// A value produced by EvalExpr, freed on destruction unless taken.
class Q9_Value {
public:
    Q9_Value() = default;
    ~Q9_Value() { Reset(); }
    Q9_Value(const Q9_Value &) = delete;
    Q9_Value &operator=(const Q9_Value &) = delete;

    // Evaluates the node into this value (freeing the previous one). Returns the kind.
    int Eval(Q9_ObjNode *node);
    // The same in the given task, which must be the calling thread's (saves looking it up).
    inline int Eval(Q9_ObjNode *node, TaskContext *task);
    // Frees what the value owns; the slots are clear while Kind is 0.
    void Reset() {
        if (Kind == RK_STRING_OWNED || Kind == RK_LIST_OWNED || Kind == RK_AARRAY_OWNED)
            FreeEvalResult(Kind, Out);
        else if (Kind != 0)
            Out = Q9_EvalOut{};
        Kind = 0;
    }

    int Kind = 0;
    Q9_EvalOut Out;

    bool Ok() const { return IsValueKind(Kind); }
    bool IsNumber() const { return Kind == RK_NUMBER; }
    bool IsString() const { return Kind == RK_STRING || Kind == RK_STRING_OWNED; }
    bool IsList() const { return Kind == RK_LIST || Kind == RK_LIST_OWNED; }
    bool IsAArray() const { return Kind == RK_AARRAY || Kind == RK_AARRAY_OWNED; }

    // A new cell holding the value: borrowed texts, lists and arrays are copied, owned ones
    // are taken over; this value is empty afterwards. None unless Ok().
    Q9_Var *TakeCell();
    // A new value node (number, string, list or array) for results of calls and Return, made
    // by the same rules as TakeCell. None unless Ok().
    Q9_ObjNode *TakeNode();
};

// Q9_ObjNode::EvalExpr in the given task, which must be the calling thread's.
int EvaluateInTask(Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task);

// EvaluateInTask for a tree of the shape ShapeCallOperands ("f(n - 1) + f(n - 2)").
int EvaluateCallOperands(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task);

inline int Q9_Value::Eval(Q9_ObjNode *node, TaskContext *task) {
    Reset();
    Kind = EvaluateInTask(node, Out, task);
    return Kind;
}

// New result nodes (the caller owns them) for calls and Return: Q9_ObjNode's MakeNumber and
// MakeString(""), reusing a node that a caller has just read or discarded (DiscardResult).
Q9_ObjNode *MakeNumberResult(double n);
Q9_ObjNode *MakeEmptyTextResult();
// Frees a call's result node that nobody reads (none is fine); a number or empty text is kept
// for the next MakeNumberResult or MakeEmptyTextResult of this thread.
void DiscardResult(Q9_ObjNode *node);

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
