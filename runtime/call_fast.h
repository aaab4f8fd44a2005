// The fast paths of user-function calls, beside the general call (calls.cpp) they shortcut;
// each answers with a FastPath (fast_path.h) and says General before doing anything when the
// call needs the general machinery: a call whose function has a numeric form runs the form
// (numeric_form.h); a call of a function with one plain parameter given a plain number binds
// it without the general machinery and its exceptions.
#pragma once

#include "core/obj_node.h"
#include "core/var.h"
#include "runtime/bindings.h"
#include "runtime/call_abort.h"
#include "runtime/call_frame.h"
#include "runtime/call_sites.h"
#include "runtime/calls.h"
#include "runtime/eval.h"
#include "runtime/fast_path.h"
#include "runtime/numeric_form.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

namespace q9 {

// A direct call of a user function that this thread has called from the site before, with one
// plain parameter given a plain number expression ("fib(n - 1)"): the common call, made here
// without the general machinery and its exceptions. Everything the general path would check or
// report (an unknown function, a deep recursion, an argument that is not a plain number) makes
// it decline before anything is done.
[[gnu::always_inline]] inline FastPath TryQuickCall(const Q9_ObjNode *call, TaskContext *task,
                                                    Q9_Value &result) {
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
                                                      Q9_Value &result) {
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
    double number = 0;
    ++task->CallDepth;
    const bool ok = RunNumeric(*form, arguments, task, number);
    --task->CallDepth;
    if (!ok) return FastPath::General;
    result = Q9_Value::OfNumber(number);
    return FastPath::Done;
}

} // namespace q9
