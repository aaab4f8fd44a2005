// The call machinery: calls of user functions (direct and through a variable, $f()), calls of
// built-in functions, the Local statement and the exec() built-in.
//
// Parameters and Local names are bound in the task's one local table, each binding saving the
// cell the name had; a call undoes its bindings when it returns (dynamic scoping). A failure
// while a call is being set up aborts it at once with a Q9_Exception whose message waits in
// this thread's call-error buffer; the call machinery catches it and makes the message the task's
// pending error (unless an evaluation already recorded one). Bindings are applied only after
// every parameter has its cell, so an aborted call leaves the task's variables as they were.
#include "runtime/calls.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/bindings.h"
#include "runtime/call_abort.h"
#include "runtime/call_sites.h"
#include "runtime/eval.h"
#include "runtime/fast_path.h"
#include "runtime/numeric_form.h"
#include "runtime/run_loop.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace q9 {

namespace {

// exec() of a text that fails to compile without a message (the sentence is its own key until
// the catalogue has one).
constexpr const char *kExecNoCompileText = "error, but could not figure out what it was";
// A built-in whose handler this runner does not install yet.
constexpr const char *kBuiltInMissing =
    "the built-in function %s() is not available in this runner yet";

// The task's state that a call replaces for its duration and gives back afterwards.
template <typename Bindings> class CallFrame {
public:
    CallFrame(TaskContext *owner, Bindings &callParameters)
        : task(owner), parameters(callParameters), savedHead(owner->BindHead),
          savedTail(owner->BindTail), savedInLoop(owner->InLoop), savedBreak(owner->BreakPending),
          savedStatement(owner->CurrentStatement) {
        parameters.Apply(*task->Locals);
        task->BindHead = nullptr;
        task->BindTail = nullptr;
        task->InLoop = false;
        task->BreakPending = false;
        ++task->CallDepth;
    }
    // Undoes the call's bindings (the Local names bound during the call, then its parameters)
    // and makes the caller's state current again.
    ~CallFrame() {
        task->InLoop = savedInLoop;
        task->BreakPending = savedBreak;
        --task->CallDepth;
        if (task->BindHead) UndoBindings(task->BindHead, task);
        parameters.Undo(*task->Locals);
        task->BindHead = savedHead;
        task->BindTail = savedTail;
        task->CurrentStatement = savedStatement;
    }
    CallFrame(const CallFrame &) = delete;
    CallFrame &operator=(const CallFrame &) = delete;

private:
    TaskContext *task;
    Bindings &parameters;
    Q9_Binding *savedHead;
    Q9_Binding *savedTail;
    bool savedInLoop;
    bool savedBreak;
    Q9_Statement *savedStatement;
};

// Runs the body with the parameters bound, undoing everything afterwards.
template <typename Bindings>
[[gnu::always_inline]] inline bool RunBody(Q9_Program &body, Bindings &parameters,
                                           TaskContext *task, Q9_CallResult &result) {
    bool ok = false;
    {
        CallFrame<Bindings> frame(task, parameters);
        ok = RunFunctionBody(body, task, result);
    }
    return ok && !task->Error.Pending;
}

// A direct call of a user function that this thread has called from the site before, with one
// plain parameter given a plain number expression ("fib(n - 1)"): the common call, made here
// without the general machinery and its exceptions. Everything the general path would check or
// report (an unknown function, a deep recursion, an argument that is not a plain number) makes
// it decline before anything is done.
[[gnu::always_inline]] inline FastPath TryQuickCall(const Q9_ObjNode *call, TaskContext *task,
                                                    Q9_CallResult &result) {
    const FunctionSlot &slot = SlotOf(call);
    if (!slot.OneParameter || !SlotFits(slot, task->World->Functions, nullptr, call, true))
        return FastPath::General;
    const Q9_Var *function = slot.Entry->Value;
    if (function->Type != Q9T_UFUNC || slot.Plan.Body != function->Func || RecursionTooDeep(task))
        return FastPath::General;
    double argument = 0;
    if (!QuickNumber(call->Items[0], task, argument)) return FastPath::General;
    PlainBindings<1> parameter(1);
    parameter.PrepareNumber(slot.ParameterKey, argument);
    return RunBody(*function->Func, parameter, task, result) ? FastPath::Done : FastPath::Failed;
}

// A direct call of a user function with a numeric form, made by running the form when every
// argument is a plain number that the site has called before. General when it was not made
// (or stopped before its end, having changed nothing): the general path then makes the call
// from the start.
[[gnu::always_inline]] inline FastPath TryNumericCall(const Q9_ObjNode *call, TaskContext *task,
                                                      Q9_CallResult &result) {
    const FunctionSlot &slot = SlotOf(call);
    const Q9_NumericForm *form = slot.Plan.Numeric;
    if (!form || !SlotFits(slot, task->World->Functions, nullptr, call, true))
        return FastPath::General;
    const Q9_Var *function = slot.Entry->Value;
    if (function->Type != Q9T_UFUNC || slot.Plan.Body != function->Func || form->Declined() ||
        form->Count() != call->NumItems || task->HasRequest() || RecursionTooDeep(task))
        return FastPath::General;
    double arguments[kNumericParameters];
    for (int i = 0; i < call->NumItems; ++i)
        if (!QuickNumber(call->Items[i], task, arguments[i])) return FastPath::General;
    ++task->CallDepth;
    const bool ok = RunNumeric(*form, arguments, task, result.Number);
    --task->CallDepth;
    result.IsNumber = ok;
    return ok ? FastPath::Done : FastPath::General;
}

// 'name' is none for a direct call, whose messages name the function as the call writes it.
bool CallUserFunction(const char *key, const char *name, const Q9_ObjNode *call, TaskContext *task,
                      Q9_CallResult &result) {
    const CallPlan *plan = nullptr;
    const Q9_Var *function = FindFunction(task->World->Functions, key, call, name == nullptr, plan);
    if (!function || function->Type != Q9T_UFUNC)
        FailCall(MSG_ETR, kMsgUndefF, FunctionName(name, call));
    Q9_Program &body = *function->Func;
    const Q9_ObjNode *header = plan->Header;
    if (call->NumItems > header->NumItems) FailCall(MSG_ETR, kMsgFuncANM, FunctionName(name, call));
    CheckRecursion(task);
    if (plan->AllPlain && call->NumItems == plan->Count) {
        // Every parameter plain and given: the common call, most often with one parameter.
        if (plan->Count == 1) {
            PlainBindings<1> parameters(1);
            parameters.Prepare(header, call, task);
            return RunBody(body, parameters, task, result);
        }
        PlainBindings<0> parameters(plan->Count);
        parameters.Prepare(header, call, task);
        return RunBody(body, parameters, task, result);
    }
    ParameterBindings parameters(header->NumItems);
    PrepareParameters(header, call, name, parameters, task);
    return RunBody(body, parameters, task, result);
}

// 'name' is none for a direct call, whose message names the built-in as the call writes it.
Q9_ObjNode *CallBuiltIn(const Q9_BuiltIn &builtIn, const char *name, const Q9_ObjNode *call,
                        TaskContext *task) {
    const Q9_BuiltInHandler handler = *builtIn.Handler;
    if (!handler) FailCall(MSG_ETR, kBuiltInMissing, FunctionName(name, call));
    return handler(call->Items, call->NumItems, task);
}

// The function name held by the variable of an indirect call: a string as it is, a number in
// its "%.94g" form. The variable is read directly so that an unusable one is reported as
// such, not as an undefined variable.
std::string IndirectFunctionName(const Q9_ObjNode *call, TaskContext *task) {
    const Q9_Var *variable = task->Locals->Find(call->LowerName());
    if (variable && variable->Type == Q9T_STRING) return variable->Str;
    if (variable && variable->Type == Q9T_NUMBER) return NumToArg(variable->Num);
    FailCall(MSG_ETR, kMsgFuncBIC, call->WrittenName());
}

std::string LowerAscii(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

[[gnu::noinline]] bool CallIndirect(Q9_ObjNode *call, TaskContext *task, Q9_CallResult &result) {
    const std::string name = IndirectFunctionName(call, task);
    const std::string key = LowerAscii(name);
    if (const Q9_BuiltIn *builtIn = Q9_CmdTable::Instance().LookupBuiltIn(key)) {
        // The compiler checked the count of direct calls; here it is checked at run time.
        if (!builtIn->Variadic && call->NumItems != builtIn->Arity)
            FailCall(MSG_ETC, kMsgBifBA, name.c_str(), builtIn->Arity, call->NumItems);
        result.Node = CallBuiltIn(*builtIn, name.c_str(), call, task);
        return result.Node != nullptr;
    }
    return CallUserFunction(key.c_str(), name.c_str(), call, task, result);
}

bool PerformCall(Q9_ObjNode *call, TaskContext *task, Q9_CallResult &result) {
    switch (call->Type) {
    case NK_BCALL:
        result.Node = CallBuiltIn(*call->Data.BuiltIn, nullptr, call, task);
        return result.Node != nullptr;
    case NK_DCALL:
        return CallIndirect(call, task, result);
    case NK_UCALL:
        return CallUserFunction(call->LowerName(), nullptr, call, task, result);
    default:
        InternalError("PerformCall: illegal call type 0x%08lX",
                      static_cast<unsigned long>(call->Type));
    }
}

// ---------------------------------------------------------------------------------------------
// Local

void DeclareLocals(Q9_ObjNode *list, TaskContext *task) {
    if (list->Type != NK_LOCALARGS)
        InternalError("DeclareLocals: illegal Local type 0x%08lX",
                      static_cast<unsigned long>(list->Type));
    PreparedBindings prepared(list->NumItems);
    for (int i = 0; i < list->NumItems; ++i) {
        Q9_ObjNode *item = list->Items[i];
        const bool initialised = item->Type == NK_ASSIGN;
        prepared[i].Key = initialised ? item->Left->LowerName() : item->LowerName();
        prepared[i].Cell = initialised ? EvaluateCell(item->Right, task) : Q9_Var::MakeString("");
    }
    const BindingList bindings = ApplyBindings(prepared, task);
    if (task->CallDepth > 0)
        AppendToCurrentCall(bindings, task);
    else
        KeepBindings(bindings.Head);
}

} // namespace

bool CallValue(Q9_ObjNode *call, TaskContext *task, Q9_CallResult &result) {
    result = {};
    if (task->Error.Pending) return false;
    if (call->Type == NK_UCALL) {
        if (TryNumericCall(call, task, result) == FastPath::Done) return true;
        const FastPath quick = TryQuickCall(call, task, result);
        if (quick != FastPath::General) return quick == FastPath::Done;
    }
    bool ok = false;
    try {
        ok = call->Type == NK_UCALL
                 ? CallUserFunction(call->LowerName(), nullptr, call, task, result)
                 : PerformCall(call, task, result);
    } catch (const Q9_Exception &) {
        task->SetError(CallErrorText()); // an error already pending stays the task's error
    }
    if (ok) return true;
    delete result.Node;
    result = {};
    return false;
}

Q9_ObjNode *CallNode(Q9_ObjNode *call, TaskContext *task) {
    Q9_CallResult result;
    if (!CallValue(call, task, result)) return nullptr;
    return result.IsNumber ? MakeNumberResult(result.Number) : result.Node;
}

void ExecuteLocal(Q9_ObjNode *list, TaskContext *task) {
    if (task->Error.Pending) return;
    try {
        DeclareLocals(list, task);
    } catch (const Q9_Exception &) {
        task->SetError(CallErrorText());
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
    if (task->Error.Statement && task->Error.Statement->Program == &program)
        task->Error.Statement = nullptr;
    if (task->Error.Pending) return nullptr;
    return Q9_ObjNode::MakeString("");
}

void RegisterCallBuiltIns() {
    Q9_CmdTable::SetHandler("exec", BI_exec);
}
} // namespace q9
