// The call machinery: calls of user functions (direct and through a variable, $f()), calls of
// built-in functions, the Local statement and the exec() built-in.
//
// Parameters and Local names are bound in the task's one local table, each binding saving the
// cell the name had; a call undoes its bindings when it returns (dynamic scoping). A failure
// while a call is being set up aborts it at once with a Q9_Exception whose message waits in
// this thread's call-error buffer; doFCallLocal catches it and makes the message the task's
// pending error (unless an evaluation already recorded one). Bindings are applied only after
// every parameter has its cell, so an aborted call leaves the task's variables as they were.
#include "calls.h"

#include "cmd_table.h"
#include "eval.h"
#include "messages.h"
#include "node_kinds.h"
#include "obj_node.h"
#include "program.h"
#include "run_world.h"
#include "statement.h"
#include "task_context.h"
#include "value_ops.h"
#include "var.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

// The message of the call being aborted on this thread.
thread_local std::string t_callError;

// A call needs this much stack left for its own frames, the evaluations of its body and the
// built-ins it calls; a deeper recursion stops with error "68" instead of overflowing.
constexpr uintptr_t kStackReserveBytes = uintptr_t{1} << 20;

// exec() of a text that fails to compile without a message (the sentence is its own key until
// the catalogue has one).
constexpr const char *kExecNoCompileText = "error, but could not figure out what it was";
// A built-in whose handler this runner does not install yet.
constexpr const char *kBuiltInMissing =
    "the built-in function %s() is not available in this runner yet";

[[noreturn]] void AbortCall() {
    throw Q9_Exception();
}

// Aborts the call with a catalogue message of the given category.
[[noreturn]] void FailCall(int32_t category, const char *key, ...) {
    va_list args;
    va_start(args, key);
    t_callError = FormatTextV(GetMsg(category, key), args);
    va_end(args);
    AbortCall();
}

// Aborts the call after an evaluation failed; the evaluation has recorded its error.
[[noreturn]] void AbortAfterEvaluation() {
    t_callError = GetMsg(MSG_ETR, "iErr"); // used only if no error was recorded after all
    AbortCall();
}

bool StackNearlyExhausted(const TaskContext *task) {
    if (!task->StackBase) return false;
    const auto base = reinterpret_cast<uintptr_t>(task->StackBase);
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here >= base) return false;
    return (base - here) + kStackReserveBytes > task->StackBytes;
}

void CheckRecursion(const TaskContext *task) {
    if (task->CallDepth >= task->MaxCallDepth || StackNearlyExhausted(task))
        FailCall(MSG_ETR, "68", task->CallDepth);
}

// ---------------------------------------------------------------------------------------------
// Cells for new bindings

Q9_Var *EvaluateCell(Q9_ObjNode *expression) {
    Q9_Value value;
    value.Eval(expression);
    if (!value.Ok()) AbortAfterEvaluation();
    return value.TakeCell();
}

// A binding whose cell is ready but not yet in the table. Plain cells belong to the binding
// until it is applied; indirect cells belong to the caller's variable or element.
struct PreparedBinding {
    const char *Key = nullptr;
    Q9_Var *Cell = nullptr;
    bool Indirect = false;
};

class PreparedBindings {
public:
    PreparedBindings() = default;
    // Most calls bind a few names: their records live in this object, not on the heap.
    ~PreparedBindings() {
        for (const PreparedBinding &binding : items) {
            if (!binding.Indirect) delete binding.Cell;
        }
    }
    PreparedBindings(const PreparedBindings &) = delete;
    PreparedBindings &operator=(const PreparedBindings &) = delete;

private:
    std::array<std::byte, 16 * sizeof(PreparedBinding)> storage;
    std::pmr::monotonic_buffer_resource arena{storage.data(), storage.size()};

public:
    std::pmr::vector<PreparedBinding> items{&arena};
};

// ---------------------------------------------------------------------------------------------
// Applying and undoing bindings

struct BindingList {
    Q9_Binding *Head = nullptr;
    Q9_Binding *Tail = nullptr;
};

// Binds every prepared cell under its name, keeping the cell the name had. The cells now
// belong to the table (plain) or stay the caller's (indirect).
BindingList ApplyBindings(PreparedBindings &prepared, TaskContext *task) {
    BindingList list;
    for (const PreparedBinding &item : prepared.items) {
        auto *binding = new Q9_Binding;
        binding->Key = item.Key;
        binding->Saved = task->Locals->Find(item.Key, &binding->SavedOwned);
        binding->Bound = item.Cell;
        binding->Indirect = item.Indirect;
        if (item.Indirect) Q9_PinCell(item.Cell); // the body may destroy its container
        task->Locals->Set(item.Key, item.Cell, !item.Indirect, false);
        (list.Tail ? list.Tail->Next : list.Head) = binding;
        list.Tail = binding;
    }
    prepared.items.clear();
    return list;
}

Q9_Binding *ReverseBindings(Q9_Binding *head) {
    Q9_Binding *reversed = nullptr;
    while (head) {
        Q9_Binding *next = head->Next;
        head->Next = reversed;
        reversed = head;
        head = next;
    }
    return reversed;
}

// Undoes the bindings, the latest first: a name bound twice in one call (a parameter and a
// Local of the same name, or a Local that runs in a loop) gets back, step by step, the cell
// it had before each binding, and every cell the call bound is destroyed on the way.
void UndoBindings(Q9_Binding *head, TaskContext *task) {
    Q9_Binding *binding = ReverseBindings(head);
    while (binding) {
        Q9_Binding *next = binding->Next;
        if (binding->Saved)
            task->Locals->Set(binding->Key, binding->Saved, binding->SavedOwned, true);
        else
            task->Locals->Remove(binding->Key);
        if (binding->Indirect) Q9_UnpinCell(binding->Bound);
        delete binding;
        binding = next;
    }
}

// Outside any call the new cells stay for the rest of the task: only the records and the
// cells they replaced go.
void KeepBindings(Q9_Binding *binding) {
    while (binding) {
        Q9_Binding *next = binding->Next;
        if (binding->Saved && binding->SavedOwned) Q9_DeleteCell(binding->Saved);
        delete binding;
        binding = next;
    }
}

void AppendToCurrentCall(const BindingList &list, TaskContext *task) {
    if ((task->BindHead == nullptr) != (task->BindTail == nullptr))
        InternalError("ParseTreeNode::doFCallLocal: TopFunction_ArgListStart != ArgListStart");
    (task->BindTail ? task->BindTail->Next : task->BindHead) = list.Head;
    task->BindTail = list.Tail;
}

// ---------------------------------------------------------------------------------------------
// Parameters

struct Parameter {
    const char *Key;
    const char *Name; // as written
    Q9_ObjNode *Default;
    bool Indirect;
};

Parameter DescribeParameter(const Q9_ObjNode *node) {
    switch (node->Type) {
    case NK_NAME:
        return {node->LowerName(), node->WrittenName(), nullptr, false};
    case NK_INDIRECT:
        return {node->LowerName(), node->WrittenName(), nullptr, true};
    case NK_ASSIGN:
        return {node->Left->LowerName(), node->Left->WrittenName(), node->Right, false};
    default:
        InternalError("ParseTreeNode::doFCallLocal: illegal parameter type 0x%08lX",
                      static_cast<unsigned long>(node->Type));
    }
}

// The cell of a plain parameter: the argument's value, else the default's, else an empty
// string. Evaluated before any binding of the call, so both see the caller's variables.
Q9_Var *PlainParameterCell(const Parameter &parameter, Q9_ObjNode *argument) {
    if (argument) return EvaluateCell(argument);
    if (parameter.Default) return EvaluateCell(parameter.Default);
    return Q9_Var::MakeString("");
}

Q9_Var *LocalVariableCell(Q9_ObjNode *argument, TaskContext *task) {
    if (Q9_Var *cell = task->Locals->Find(argument->LowerName())) return cell;
    Q9_Var *cell = Q9_Var::MakeString("");
    task->Locals->Set(argument->LowerName(), cell, true, true);
    return cell;
}

Q9_Var *LocalElementCell(Q9_ObjNode *argument) {
    Q9_Var *cell = nullptr;
    if (!FindElement(argument, false, cell)) AbortAfterEvaluation();
    if (cell) return cell;
    cell = Q9_Var::MakeString("");
    if (!StoreElement(argument, cell)) AbortAfterEvaluation(); // the store destroyed it
    return cell;
}

// The caller's own cell for a *X parameter, created as an empty string when missing.
Q9_Var *IndirectParameterCell(const Parameter &parameter, Q9_ObjNode *argument,
                              const char *function, TaskContext *task) {
    if (!argument) FailCall(MSG_ETR, "funcNI", parameter.Name, function);
    switch (argument->Type) {
    case NK_NAME:
        return LocalVariableCell(argument, task);
    case NK_AELEM:
    case NK_LELEM:
        return LocalElementCell(argument);
    case NK_CNAME:
    case NK_GNAME:
    case NK_CAELEM:
    case NK_GAELEM:
    case NK_CLELEM:
    case NK_GLELEM:
        FailCall(MSG_ETR, "funcGIND", parameter.Name);
    default:
        FailCall(MSG_ETR, "funcIIND", parameter.Name);
    }
}

// Prepares one binding per parameter, in parameter order. The values are computed first and
// the indirect cells afterwards: evaluating an argument may run a function that replaces or
// destroys a variable, which must not happen to a cell already chosen for a binding.
void PrepareParameters(const Q9_ObjNode *header, const Q9_ObjNode *call, const char *function,
                       PreparedBindings &prepared, TaskContext *task) {
    const int count = header->NumItems;
    std::array<std::byte, 16 * sizeof(Parameter)> storage;
    std::pmr::monotonic_buffer_resource arena(storage.data(), storage.size());
    std::pmr::vector<Parameter> parameters(&arena);
    parameters.reserve(static_cast<size_t>(count));
    prepared.items.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        parameters.push_back(DescribeParameter(header->Items[i]));
        prepared.items[static_cast<size_t>(i)].Key = parameters.back().Key;
        prepared.items[static_cast<size_t>(i)].Indirect = parameters.back().Indirect;
    }
    for (int i = 0; i < count; ++i) {
        Q9_ObjNode *argument = i < call->NumItems ? call->Items[i] : nullptr;
        if (!parameters[static_cast<size_t>(i)].Indirect)
            prepared.items[static_cast<size_t>(i)].Cell =
                PlainParameterCell(parameters[static_cast<size_t>(i)], argument);
    }
    for (int i = 0; i < count; ++i) {
        Q9_ObjNode *argument = i < call->NumItems ? call->Items[i] : nullptr;
        if (parameters[static_cast<size_t>(i)].Indirect)
            prepared.items[static_cast<size_t>(i)].Cell =
                IndirectParameterCell(parameters[static_cast<size_t>(i)], argument, function, task);
    }
}

// ---------------------------------------------------------------------------------------------
// Calls

// The task's state that a call replaces for its duration and gives back afterwards.
class CallFrame {
public:
    CallFrame(TaskContext *owner, const BindingList &bindings)
        : task(owner), savedHead(owner->BindHead), savedTail(owner->BindTail),
          savedInLoop(owner->InLoop), savedBreak(owner->BreakPending),
          savedStatement(owner->CurrentStatement) {
        task->BindHead = bindings.Head;
        task->BindTail = bindings.Tail;
        task->InLoop = false;
        task->BreakPending = false;
        ++task->CallDepth;
    }
    // Undoes the call's bindings (its parameters and the Local names bound during the call)
    // and makes the caller's state current again.
    ~CallFrame() {
        task->InLoop = savedInLoop;
        task->BreakPending = savedBreak;
        --task->CallDepth;
        UndoBindings(task->BindHead, task);
        task->BindHead = savedHead;
        task->BindTail = savedTail;
        task->CurrentStatement = savedStatement;
    }
    CallFrame(const CallFrame &) = delete;
    CallFrame &operator=(const CallFrame &) = delete;

private:
    TaskContext *task;
    Q9_Binding *savedHead;
    Q9_Binding *savedTail;
    bool savedInLoop;
    bool savedBreak;
    Q9_Statement *savedStatement;
};

const Q9_ObjNode *FunctionHeader(const Q9_Program &body) {
    const Q9_Statement *first = body.NumLines > 0 ? body.Lines[0] : nullptr;
    if (!first || first->OpCode != OP_FUNCTION || first->NumArgs < 1)
        InternalError("ParseTreeNode::doFCallLocal: function body without its header");
    return first->Args[0];
}

Q9_ObjNode *CallUserFunction(const char *key, const char *name, const Q9_ObjNode *call,
                             TaskContext *task) {
    // The function table is only read while tasks run: Peek leaves its cache alone.
    Q9_Var *function = task->World->Functions.Peek(key);
    if (!function || function->Type != Q9T_UFUNC) FailCall(MSG_ETR, "undefF", name);
    Q9_Program &body = *function->Func;
    const Q9_ObjNode *header = FunctionHeader(body);
    if (call->NumItems > header->NumItems) FailCall(MSG_ETR, "funcANM", name);
    CheckRecursion(task);
    PreparedBindings prepared;
    PrepareParameters(header, call, name, prepared, task);
    Q9_ObjNode *result = nullptr;
    {
        CallFrame frame(task, ApplyBindings(prepared, task));
        result = body.Run(1);
    }
    if (task->ErrorPending) {
        delete result;
        return nullptr;
    }
    return result;
}

Q9_ObjNode *CallBuiltIn(const Q9_BuiltIn &builtIn, const char *name, Q9_ObjNode **args, int numArgs,
                        TaskContext *task) {
    const Q9_BuiltInHandler handler = *builtIn.Handler;
    if (!handler) FailCall(MSG_ETR, kBuiltInMissing, name);
    return handler(args, numArgs, task);
}

// The function name held by the variable of an indirect call: a string as it is, a number in
// its "%.94g" form. The variable is read directly so that an unusable one is reported as
// such, not as an undefined variable.
std::string IndirectFunctionName(const Q9_ObjNode *call, TaskContext *task) {
    const Q9_Var *variable = task->Locals->Find(call->LowerName());
    if (variable && variable->Type == Q9T_STRING) return variable->Str;
    if (variable && variable->Type == Q9T_NUMBER) return NumToArg(variable->Num);
    FailCall(MSG_ETR, "funcBIC", call->WrittenName());
}

std::string LowerAscii(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

Q9_ObjNode *CallIndirect(Q9_ObjNode *call, TaskContext *task) {
    const std::string name = IndirectFunctionName(call, task);
    const std::string key = LowerAscii(name);
    if (const Q9_BuiltIn *builtIn = Q9_CmdTable::Instance().LookupBuiltIn(key)) {
        // The compiler checked the count of direct calls; here it is checked at run time.
        if (!builtIn->Variadic && call->NumItems != builtIn->Arity)
            FailCall(MSG_ETC, "bifBA", name.c_str(), builtIn->Arity, call->NumItems);
        return CallBuiltIn(*builtIn, name.c_str(), call->Items, call->NumItems, task);
    }
    return CallUserFunction(key.c_str(), name.c_str(), call, task);
}

Q9_ObjNode *PerformCall(Q9_ObjNode *call, TaskContext *task) {
    switch (call->Type) {
    case NK_BCALL:
        return CallBuiltIn(*call->Data.BuiltIn, call->WrittenName(), call->Items, call->NumItems,
                           task);
    case NK_DCALL:
        return CallIndirect(call, task);
    case NK_UCALL:
        return CallUserFunction(call->LowerName(), call->WrittenName(), call, task);
    default:
        InternalError("ParseTreeNode::doFCallLocal: illegal call type 0x%08lX",
                      static_cast<unsigned long>(call->Type));
    }
}

// ---------------------------------------------------------------------------------------------
// Local

void DeclareLocals(Q9_ObjNode *list, TaskContext *task) {
    if (list->Type != NK_LOCALARGS)
        InternalError("ParseTreeNode::doFCallLocal: illegal Local type 0x%08lX",
                      static_cast<unsigned long>(list->Type));
    PreparedBindings prepared;
    prepared.items.reserve(static_cast<size_t>(list->NumItems));
    for (int i = 0; i < list->NumItems; ++i) {
        Q9_ObjNode *item = list->Items[i];
        const bool initialised = item->Type == NK_ASSIGN;
        PreparedBinding binding;
        binding.Key = initialised ? item->Left->LowerName() : item->LowerName();
        binding.Cell = initialised ? EvaluateCell(item->Right) : Q9_Var::MakeString("");
        prepared.items.push_back(binding);
    }
    const BindingList bindings = ApplyBindings(prepared, task);
    if (task->CallDepth > 0)
        AppendToCurrentCall(bindings, task);
    else
        KeepBindings(bindings.Head);
}

} // namespace

Q9_ObjNode *doFCallLocal(Q9_ObjNode *node, TaskContext *task, int mode) {
    if (task->ErrorPending) return nullptr;
    try {
        if (mode == CALL_LOCAL) {
            DeclareLocals(node, task);
            return nullptr;
        }
        return PerformCall(node, task);
    } catch (const Q9_Exception &) {
        task->SetError(t_callError); // an error already pending stays the task's error
        return nullptr;
    }
}

Q9_ObjNode *BI_exec(Q9_ObjNode **args, int numArgs, TaskContext *task) {
    if (numArgs != 1) InternalError("BI_exec: %ld arguments", static_cast<long>(numArgs));
    const char *text = nullptr;
    Q9_Value holder;
    if (!EvalStringRef(args[0], text, holder)) return nullptr;
    // Without a file name the code reports its errors wrapped at the calling statement;
    // without a function table its Function definitions are checked and dropped.
    Q9_Program program(nullptr, text, std::strlen(text), true, nullptr);
    if (program.Status == Q9_STATUS_COMPILE_ERROR) {
        std::string message = program.ErrorText();
        if (message.empty()) message = GetMsg(MSG_ETR, kExecNoCompileText);
        return Q9_ObjNode::MakeString(message);
    }
    Q9_Statement *caller = task->CurrentStatement;
    delete program.Run(0);
    task->CurrentStatement = caller;
    // Nothing may keep pointing at the statements of the program about to go.
    if (task->ErrorStatement && task->ErrorStatement->Program == &program)
        task->ErrorStatement = nullptr;
    if (task->ErrorPending) return nullptr;
    return Q9_ObjNode::MakeString("");
}

void RegisterCallBuiltIns() {
    Q9_CmdTable::SetHandler("exec", BI_exec);
}
