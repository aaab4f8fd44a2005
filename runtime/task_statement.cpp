// The Task statement (Task name, f(args)): starts the body of a user function as a new task of
// the run, with the function's parameters as the task's only local variables.
//
// The arguments are evaluated by the creating task, in its scope, and the new task receives
// copies of their values, never references into the creator's variables: the two tasks run on
// different threads and the creator's local table is its own. The creator does not wait for the
// new task.
#include "runtime/task_statement.h"

#include "runtime/task_manager.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/var.h"
#include "platform/task_limits.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <memory>
#include <string>

namespace q9 {

namespace {

// The key of the message for a second argument that is not a direct call of a user function.
const char *CallShapeError(const Q9_ObjNode *call) {
    switch (call->Type) {
    case NK_UCALL:
        return nullptr;
    case NK_DCALL:
        return kMsgTaskFuI;
    case NK_BCALL:
        return kMsgTaskFuB;
    default:
        return kMsgTaskFu;
    }
}

// The function body the call names, or none after recording why it cannot start a task.
Q9_Program *TaskBody(const Q9_ObjNode *call, TaskContext *task) {
    if (const char *key = CallShapeError(call)) {
        task->SetErrorMsg(key);
        return nullptr;
    }
    // The function table is only read while tasks run: Peek leaves its cache alone.
    const Q9_Var *function = task->World->Functions.Peek(call->LowerName());
    if (!function || function->Type != Q9T_UFUNC) {
        task->SetErrorMsg(kMsgUndefF, call->WrittenName());
        return nullptr;
    }
    return function->Func;
}

const Q9_ObjNode *FunctionHeader(const Q9_Program &body) {
    const Q9_Statement *first = body.NumLines > 0 ? body.Lines[0] : nullptr;
    if (!first || first->OpCode != OP_FUNCTION || first->NumArgs < 1)
        InternalError("Task: function body without its header");
    return first->Args[0];
}

// A task's parameters are filled once, from the creator's values: an indirect parameter would
// name a cell of another thread's table, and a default would be evaluated in a scope the new
// task does not have.
bool ParametersFitATask(const Q9_ObjNode *header, const Q9_ObjNode *call, TaskContext *task) {
    if (call->NumItems > header->NumItems) {
        task->SetErrorMsg(kMsgFuncANM, call->WrittenName());
        return false;
    }
    for (int i = 0; i < header->NumItems; ++i) {
        const int kind = header->Items[i]->Type;
        const char *key = kind == NK_INDIRECT ? kMsgTaskNIND
                          : kind == NK_ASSIGN ? kMsgTaskNEQ
                                              : nullptr;
        if (key) {
            task->SetErrorMsg(key, call->WrittenName());
            return false;
        }
    }
    return true;
}

// The new task's local table: one cell per parameter, the argument's value copied (an empty
// string where the call gives none). None when an argument fails to evaluate.
Q9_VarTable *ParameterTable(const Q9_ObjNode *header, const Q9_ObjNode *call) {
    auto locals = std::make_unique<Q9_VarTable>(16);
    for (int i = 0; i < header->NumItems; ++i) {
        Q9_Var *cell = nullptr;
        if (i < call->NumItems) {
            Q9_Value value;
            value = EvalExpr(call->Items[i]);
            cell = value.TakeCell(); // copies what the creator's variables still hold
            if (!cell) return nullptr;
        } else {
            cell = Q9_Var::MakeString("");
        }
        locals->Set(header->Items[i]->LowerName(), cell, true, true);
    }
    return locals.release();
}

void ExecTask(Q9_Statement *statement, TaskContext *task) {
    std::string name;
    {
        const char *text = nullptr;
        Q9_Value holder;
        if (!EvalStringRef(statement->Args[0], text, holder)) return;
        name = text; // the arguments evaluated next may change the variable it came from
    }
    const Q9_ObjNode *call = statement->Args[1];
    Q9_Program *body = TaskBody(call, task);
    if (!body) return;
    const Q9_ObjNode *header = FunctionHeader(*body);
    if (!ParametersFitATask(header, call, task)) return;
    Q9_VarTable *locals = ParameterTable(header, call);
    if (!locals) {
        if (!task->Error.Pending) task->SetErrorMsg(kMsgIErr);
        return;
    }
    switch (task->World->Tasks->StartTask(name, locals, body)) {
    case TaskManager::StartResult::Started:
        break;
    case TaskManager::StartResult::NameTaken:
        task->SetErrorMsg(kMsgTaskMN, name.c_str());
        break;
    case TaskManager::StartResult::TooManyTasks:
        task->SetErrorMsg(kMsgTaskMax, name.c_str(), kMostTasksPerRun);
        break;
    case TaskManager::StartResult::NoThread:
        task->SetErrorMsg(kMsgTaskThread, name.c_str());
        break;
    }
}

} // namespace

void RegisterTaskStatement() {
    SetStatementExecutor(OP_TASK, ExecTask);
}

} // namespace q9
