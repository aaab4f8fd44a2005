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
#include "runtime/call_fast.h"
#include "runtime/call_frame.h"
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
#include <utility>

namespace q9 {

namespace {

// exec() of a text that fails to compile without a message (the sentence is its own key until
// the catalogue has one).
constexpr const char *kExecNoCompileText = "error, but could not figure out what it was";
// A built-in whose handler this runner does not install yet.
constexpr const char *kBuiltInMissing =
    "the built-in function %s() is not available in this runner yet";

// 'name' is none for a direct call, whose messages name the function as the call writes it.
bool CallUserFunction(const char *key, const char *name, const Q9_ObjNode *call, TaskContext *task,
                      Q9_Value &result) {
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
Q9_Value CallBuiltIn(const Q9_BuiltIn &builtIn, const char *name, const Q9_ObjNode *call,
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

[[gnu::noinline]] bool CallIndirect(Q9_ObjNode *call, TaskContext *task, Q9_Value &result) {
    const std::string name = IndirectFunctionName(call, task);
    const std::string key = LowerAscii(name);
    if (const Q9_BuiltIn *builtIn = Q9_CmdTable::Instance().LookupBuiltIn(key)) {
        // The compiler checked the count of direct calls; here it is checked at run time.
        if (!builtIn->Variadic && call->NumItems != builtIn->Arity)
            FailCall(MSG_ETC, kMsgBifBA, name.c_str(), builtIn->Arity, call->NumItems);
        result = CallBuiltIn(*builtIn, name.c_str(), call, task);
        return result.Ok();
    }
    return CallUserFunction(key.c_str(), name.c_str(), call, task, result);
}

bool PerformCall(Q9_ObjNode *call, TaskContext *task, Q9_Value &result) {
    switch (call->Type) {
    case NK_BCALL:
        result = CallBuiltIn(*call->Data.BuiltIn, nullptr, call, task);
        return result.Ok();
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

// One exec() text in progress: counted for the recursion bound (it takes one level of the
// nesting cap from the calls), and the calling statement made current again when it ends.
class ExecNesting {
public:
    explicit ExecNesting(TaskContext *owner) : task(owner), caller(owner->CurrentStatement) {
        ++task->ExecDepth;
        --task->MaxCallDepth;
    }
    ~ExecNesting() {
        --task->ExecDepth;
        ++task->MaxCallDepth;
        task->CurrentStatement = caller;
    }
    ExecNesting(const ExecNesting &) = delete;
    ExecNesting &operator=(const ExecNesting &) = delete;

private:
    TaskContext *task;
    Q9_Statement *caller;
};

} // namespace

namespace {

// Every call but that of an installed built-in: the fast paths of user functions first, then
// the general machinery, which reports its failures through Q9_Exception.
[[gnu::noinline]] Q9_Value CallOther(Q9_ObjNode *call, TaskContext *task) {
    Q9_Value result;
    if (call->Type == NK_UCALL) {
        if (TryNumericCall(call, task, result) == FastPath::Done) return result;
        switch (TryQuickCall(call, task, result)) {
        case FastPath::Done:
            return result;
        case FastPath::Failed:
            return Q9_Value::Failure();
        case FastPath::General:
            break;
        }
    }
    bool ok = false;
    try {
        ok = call->Type == NK_UCALL
                 ? CallUserFunction(call->LowerName(), nullptr, call, task, result)
                 : PerformCall(call, task, result);
    } catch (const Q9_Exception &) {
        task->SetError(CallErrorText()); // an error already pending stays the task's error
    }
    if (ok) return result;
    return Q9_Value::Failure();
}

} // namespace

Q9_Value CallValue(Q9_ObjNode *call, TaskContext *task) {
    if (task->Error.Pending) return Q9_Value::Failure();
    // The call of an installed built-in, the most frequent call, takes no frame of its own: the
    // handler's value is this call's value, and a failure it reports is a pending error. A
    // handler reports its errors in the task and never aborts with Q9_Exception (only the
    // setting up of a user function's call does), so this needs no handler of exceptions.
    if (call->Type == NK_BCALL) {
        if (const Q9_BuiltInHandler handler = *call->Data.BuiltIn->Handler) {
            Q9_Value result = handler(call->Items, call->NumItems, task);
            if (!result.Ok()) [[unlikely]]
                result = Q9_Value::Failure();
            return result;
        }
    }
    return CallOther(call, task);
}

void ExecuteLocal(Q9_ObjNode *list, TaskContext *task) {
    if (task->Error.Pending) return;
    try {
        DeclareLocals(list, task);
    } catch (const Q9_Exception &) {
        task->SetError(CallErrorText());
    }
}

Q9_Value BI_exec(Q9_ObjNode **args, int numArgs, TaskContext *task) {
    if (numArgs != 1) InternalError("BI_exec: %ld arguments", static_cast<long>(numArgs));
    const char *text = nullptr;
    Q9_Value holder;
    if (!EvalStringRef(args[0], text, holder)) return Q9_Value::Failure();
    // Checked before the text is compiled: compiling takes stack too.
    if (ExecTooDeep(task)) {
        task->SetErrorMsg(kMsgOutOfStack, NestingDepth(task));
        return Q9_Value::Failure();
    }
    // Without a file name the code reports its errors wrapped at the calling statement;
    // without a function table its Function definitions are checked and dropped.
    Q9_Program program(nullptr, text, std::strlen(text), true, nullptr);
    if (program.Status == Q9_ProgramStatus::CompileError) {
        Q9_Statement *failed = nullptr;
        std::string message = program.ErrorText(&failed);
        // Memory that ran out is no compile error of the text to hand back: the task fails.
        if (failed && failed->ErrKey && std::strcmp(failed->ErrKey, kMsgCompileOutOfMemory) == 0) {
            task->SetErrorMsg(kMsgOutOfMemory);
            return Q9_Value::Failure();
        }
        if (message.empty()) message = GetMsg(MSG_ETR, kExecNoCompileText);
        return Q9_Value::CopyOfText(message);
    }
    {
        const ExecNesting nesting(task);
        program.Run(0);
    }
    // Nothing may keep pointing at the statements of the program about to go.
    if (task->Error.Statement && task->Error.Statement->Program == &program)
        task->Error.Statement = nullptr;
    if (task->Error.Pending) return Q9_Value::Failure();
    return Q9_Value::CopyOfText("");
}

void RegisterCallBuiltIns() {
    Q9_CmdTable::SetHandler("exec", BI_exec);
}
} // namespace q9
