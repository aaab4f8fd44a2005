// The list, associative-array and variable built-ins: listlen, hi, push, pop, shift, sublist,
// tail, indices, type and d.
//
// A list built-in holds the scope lock of its list argument (common, or common then global)
// from before the list is resolved to the end, so that a shared list is read or changed in
// place while no other task can reach it. A variable's or element's list is used in place; a
// literal or computed list is a temporary freed afterwards. Handlers return their value, or a
// failure after recording the task's error; a failing built-in changes nothing,
// except that push may already have made its target an empty list.
#include "runtime/builtins_list.h"

#include "runtime/builtins.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/var.h"
#include "runtime/eval.h"
#include "runtime/task_context.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace q9 {

namespace {

// listlen and hi share their message, which names both.
constexpr const char *kLengthName = "hi or listlen";

Q9_Value Fail(const char *key, const char *name) {
    SetTaskError(FormatMsg(MSG_ETR, key, name));
    return Q9_Value::Failure();
}

// The list argument of a list built-in, resolved with ListTarget: borrowed and used in place,
// or a temporary freed with this holder.
class ListArg {
public:
    ListArg() = default;
    ~ListArg() {
        if (owned) delete list;
    }
    ListArg(const ListArg &) = delete;
    ListArg &operator=(const ListArg &) = delete;

    // On failure without a pending error, records status 24 naming the built-in.
    bool Resolve(Q9_ObjNode *node, bool create, const char *name) {
        if (ListTarget(node, create, list, owned)) return true;
        ReportEvalError(ES_NOT_LIST_ARG, name); // nothing happens when an error is pending
        return false;
    }

    Q9_List &Get() const { return *list; }
    bool Temporary() const { return owned; }

private:
    Q9_List *list = nullptr;
    bool owned = false;
};

// Copies of the elements start ... start + count - 1 that exist, renumbered from 0.
// None when the task was asked to stop before the copy was done: a list may hold millions of
// elements, each copied on its own.
Q9_List *CopyRange(Q9_List &list, double start, double count, const CancelToken &stop) {
    auto result = std::make_unique<Q9_List>();
    const double first = std::trunc(start);
    const double wanted = std::trunc(count);
    const int length = list.Length();
    if (!(first >= 0) || !(wanted >= 0) || first >= length) return result.release();
    const int begin = static_cast<int>(first);
    const int end = wanted >= length - begin ? length : begin + static_cast<int>(wanted);
    for (int i = begin; i < end; ++i) {
        if (stop.Requested()) return nullptr;
        result->AppendCopy(list.Peek(i));
    }
    return result.release();
}

// The value of sublist() and tail(): the copy, or after a stop none (the task unwinds).
Q9_Value CopiedRange(Q9_List *copy, TaskContext *task) {
    if (copy) return Q9_Value::OwningList(copy);
    task->StopInStatement();
    return Q9_Value::Failure();
}

Q9_Value ListLength(Q9_ObjNode *arg, TaskContext *task, int offset) {
    NodeScopeLock scope(task, arg->Type);
    ListArg list;
    if (!list.Resolve(arg, false, kLengthName)) return Q9_Value::Failure();
    return Q9_Value::OfNumber(list.Get().Length() + offset);
}

Q9_Value BI_listlen(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    return ListLength(args[0], task, 0);
}

Q9_Value BI_hi(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    return ListLength(args[0], task, -1);
}

// The list of a task-local variable that holds one (which ListTarget would hand out borrowed).
Q9_List *LocalList(const Q9_ObjNode *node, TaskContext *task) {
    if (node->Type != NK_NAME) return nullptr;
    Q9_Var *variable = task->Locals->Find(node->LowerName());
    return variable && variable->Type == Q9T_LIST ? variable->List : nullptr;
}

// The value is evaluated first, while the target may not exist yet; the target is then
// resolved with creation.
Q9_Value BI_push(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    // The most common push: a plain number (which reads task-local variables only) onto a
    // task-local list, which takes no scope lock; the number is held in place, without a cell.
    double number = 0;
    const bool plainNumber = QuickNumber(args[1], task, number);
    if (plainNumber) {
        if (Q9_List *list = LocalList(args[0], task)) {
            list->AppendNumber(number);
            return Q9_Value::OfText("");
        }
    }
    NodeScopeLock scope(task, args[0]->Type);
    // Otherwise the value goes in a new cell; a borrowed value is copied.
    std::unique_ptr<Q9_Var> cell(plainNumber ? Q9_Var::MakeNumber(number)
                                             : EvalExpr(args[1], task).TakeCell());
    if (!cell) return Q9_Value::Failure();
    if (Q9_List *list = LocalList(args[0], task)) { // the common case, without ListTarget
        list->Append(cell.release());
        return Q9_Value::OfText("");
    }
    ListArg list;
    if (!list.Resolve(args[0], true, "push")) return Q9_Value::Failure();
    if (list.Temporary()) return Fail(kMsgLtrlL, "push");
    list.Get().Append(cell.release());
    return Q9_Value::OfText("");
}

// The value of a cell taken out of a list. The payload moves without a copy, unless a *X
// parameter still holds the cell: it must keep seeing the value.
Q9_Value ValueOfRemovedCell(Q9_Var *cell, const char *internalName) {
    const bool pinned = Q9_IsPinned(cell);
    switch (cell->Type) {
    case Q9T_NUMBER:
        return Q9_Value::OfNumber(cell->Num);
    case Q9T_STRING:
        return Q9_Value::OwningText(pinned ? Q9_StrDup(cell->Str)
                                           : static_cast<char *>(cell->Release()));
    case Q9T_LIST:
        return Q9_Value::OwningList(pinned ? cell->List->Copy()
                                           : static_cast<Q9_List *>(cell->Release()));
    case Q9T_AARRAY:
        return Q9_Value::OwningArray(pinned ? cell->Table->Copy()
                                            : static_cast<Q9_VarTable *>(cell->Release()));
    default:
        InternalError("%s: Q9_Var conversion, type=0x%08lX", internalName,
                      static_cast<long>(cell->Type));
    }
}

struct RemoveEnd {
    const char *Name;
    const char *InternalName;
    Q9_Var *(Q9_List::*Remove)();
};

constexpr RemoveEnd kPop = {"pop", "BI_pop", &Q9_List::RemoveLast};
constexpr RemoveEnd kShift = {"shift", "BI_shift", &Q9_List::RemoveFirst};

Q9_Value RemoveElement(Q9_ObjNode *arg, TaskContext *task, const RemoveEnd &end) {
    NodeScopeLock scope(task, arg->Type);
    ListArg list;
    if (!list.Resolve(arg, false, end.Name)) return Q9_Value::Failure();
    if (list.Get().Length() == 0) return Fail(kMsgEmptyL, end.Name);
    if (list.Temporary()) return Fail(kMsgLtrlL, end.Name);
    Q9_Var *cell = (list.Get().*end.Remove)();
    Q9_Value value = ValueOfRemovedCell(cell, end.InternalName);
    Q9_DeleteCell(cell);
    return value;
}

Q9_Value BI_pop(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    return RemoveElement(args[0], task, kPop);
}

Q9_Value BI_shift(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    return RemoveElement(args[0], task, kShift);
}

// Start and count are evaluated before the list is resolved: their evaluation may change the
// very list (pop(L) as the start) and must not do so while it is held in place.
Q9_Value BI_sublist(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    NodeScopeLock scope(task, args[0]->Type);
    double start = 0;
    double count = 0;
    if (!EvalNumber(args[1], start) || !EvalNumber(args[2], count)) return Q9_Value::Failure();
    ListArg list;
    if (!list.Resolve(args[0], false, "sublist")) return Q9_Value::Failure();
    return CopiedRange(CopyRange(list.Get(), start, count, task->StopToken()), task);
}

Q9_Value BI_tail(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    NodeScopeLock scope(task, args[0]->Type);
    ListArg list;
    if (!list.Resolve(args[0], false, "tail")) return Q9_Value::Failure();
    return CopiedRange(CopyRange(list.Get(), 1, list.Get().Length(), task->StopToken()), task);
}

Q9_Value BI_indices(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    NodeScopeLock scope(task, args[0]->Type);
    Q9_Value value;
    value = EvalExpr(args[0]);
    if (!value.IsAArray()) {
        value.Reset();
        ReportEvalError(ES_NOT_AARRAY_ARG, "indexes"); // nothing happens when an error is pending
        return Q9_Value::Failure();
    }
    auto keys = std::make_unique<Q9_List>();
    const CancelToken stop = task->StopToken();
    for (const std::string &key : value.Table()->SortedNames()) {
        if (stop.Requested()) {
            task->StopInStatement();
            return Q9_Value::Failure();
        }
        keys->Append(Q9_Var::MakeString(key));
    }
    return Q9_Value::OwningList(keys.release());
}

struct TypeLetter {
    int32_t Type;
    const char *Letter;
};

constexpr TypeLetter kTypeLetters[] = {
    {Q9T_NUMBER, "N"},
    {Q9T_STRING, "S"},
    {Q9T_AARRAY, "A"},
    {Q9T_LIST, "L"},
};

// "?" for a missing variable or element.
const char *LetterOf(const Q9_Var *cell) {
    if (cell) {
        for (const TypeLetter &entry : kTypeLetters) {
            if (entry.Type == cell->Type) return entry.Letter;
        }
    }
    return "?";
}

// The argument is looked up, never evaluated as a value: a missing variable is no error.
Q9_Value BI_type(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    Q9_ObjNode *node = args[0];
    if (IsVariableNode(node->Type)) {
        NodeScopeLock scope(task, node->Type);
        return Q9_Value::CopyOfText(
            LetterOf(ScopeTableOf(task, node->Type).Find(node->LowerName())));
    }
    if (IsElementNode(node->Type)) {
        NodeScopeLock scope(task, node->Type);
        Q9_Var *cell = nullptr;
        if (!FindElement(node, false, cell)) return Q9_Value::Failure();
        return Q9_Value::CopyOfText(LetterOf(cell));
    }
    SetTaskError(GetMsg(MSG_ETR, kMsgTypeA));
    return Q9_Value::Failure();
}

// Evaluates d()'s first argument, whose errors may still be recovered from. The depth is given
// back however the evaluation ends, a failed allocation unwinding it included.
Q9_Value EvaluateRecoverably(Q9_ObjNode *node, TaskContext *task) {
    struct Recovering {
        TaskContext *task;
        explicit Recovering(TaskContext *owner) : task(owner) { ++task->RecoverDepth; }
        ~Recovering() { --task->RecoverDepth; }
        Recovering(const Recovering &) = delete;
        Recovering &operator=(const Recovering &) = delete;
    } recovering(task);
    return EvalExpr(node);
}

// A Halt or a stop met while evaluating the first argument is no error to recover from: the
// task keeps unwinding.
// Errors inside functions that the first argument calls are held back from the host until d()
// knows whether it recovers.
Q9_Value BI_d(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    Q9_Value first = EvaluateRecoverably(args[0], task);
    // A value borrowed from a variable is copied: the caller may keep it across anything.
    if (first.Ok()) {
        first.MakeOwned();
        return first;
    }
    first.Reset();
    if (task->Error.Pending) {
        if (task->Error.HaltKind != HALT_NONE) {
            // The Halt or stop goes on unwinding; the enclosing program reports it.
            if (task->RecoverDepth == 0) task->Error.Reported = false;
            return Q9_Value::Failure();
        }
        task->ClearError();
    }
    Q9_Value second = EvalExpr(args[1]);
    second.MakeOwned(); // a failure when it failed too: its error stays pending
    return second;
}

constexpr Q9_HandlerEntry kListHandlers[] = {
    {"listlen", BI_listlen}, {"hi", BI_hi},
    {"push", BI_push},       {"pop", BI_pop},
    {"shift", BI_shift},     {"sublist", BI_sublist},
    {"tail", BI_tail},       {"indices", BI_indices},
    {"type", BI_type},       {"d", BI_d},
};

} // namespace

void RegisterListBuiltIns() {
    RegisterHandlers(kListHandlers, "RegisterListBuiltIns");
}

} // namespace q9
