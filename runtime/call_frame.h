// The frame of a user-function call: the task's state that a call replaces for its duration
// (its parameters bound, the binding list, the loop and Break flags, the current statement) and
// gives back when it ends, and the run of a body inside it.
#pragma once

#include "core/program.h"
#include "runtime/bindings.h"
#include "runtime/calls.h"
#include "runtime/run_loop.h"
#include "runtime/task_context.h"

namespace q9 {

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
                                           TaskContext *task, Q9_Value &result) {
    bool ok = false;
    {
        CallFrame<Bindings> frame(task, parameters);
        ok = RunFunctionBody(body, task, result);
    }
    return ok && !task->Error.Pending;
}

} // namespace q9
