#include "runtime/assign.h"

#include "core/message_keys.h"
#include "core/messages.h"
#include "runtime/assign_fast.h"
#include "runtime/run_world.h"
#include "runtime/statement_runner.h"

namespace q9 {

namespace {

// Evaluates the right side into 'value'; false (with an error pending) when there is none.
bool EvaluateValue(Q9_ObjNode *expression, Q9_Value &value, TaskContext *task) {
    value = EvalExpr(expression, task);
    if (value.Ok()) return true;
    task->SetErrorMsg(kMsgIErr); // unless the evaluation recorded its own error
    return false;
}

// Gives an existing cell a number or a text at once, without a fresh cell between; false for
// any other value.
bool PutScalarIntoCell(Q9_Var *cell, Q9_Value &value) {
    if (value.Kind() == RK_NUMBER) {
        cell->SetNumber(value.Num());
        return true;
    }
    if (value.Kind() == RK_STRING_OWNED) {
        cell->TakeString(value.TakeText());
        return true;
    }
    if (value.Kind() == RK_STRING) { // copied, into the cell's own room when it fits
        cell->SetString(value.Str());
        return true;
    }
    return false;
}

// Gives an existing cell the payload of a fresh one (which is destroyed). Changing the cell
// in place keeps indirect parameters that name it bound to the new value.
void MoveIntoCell(Q9_Var *cell, Q9_Var *fresh) {
    switch (fresh->Type) {
    case Q9T_NUMBER:
        cell->SetNumber(fresh->Num);
        break;
    case Q9T_STRING:
        cell->TakeString(static_cast<char *>(fresh->Release()));
        break;
    case Q9T_LIST:
        cell->SetList(static_cast<Q9_List *>(fresh->Release()));
        break;
    case Q9T_AARRAY:
        cell->SetAArray(static_cast<Q9_VarTable *>(fresh->Release()));
        break;
    default:
        InternalError("Q9_Statement::DoOneLine: assigned value of type %ld",
                      static_cast<long>(fresh->Type));
    }
    delete fresh;
}

// The variable is looked up after the right side has been evaluated: a call on the right may
// create, replace or destroy it, and a plain lookup has no effects of its own to reorder.
void AssignVariable(Q9_ObjNode *target, Q9_ObjNode *expression, TaskContext *task) {
    Q9_Value value;
    if (!EvaluateValue(expression, value, task)) return;
    Q9_VarTable &table = ScopeTableOf(task, target->Type);
    Q9_Var *cell = table.Find(target->LowerName());
    if (cell && PutScalarIntoCell(cell, value)) return; // the common case: no cell to build
    Q9_Var *fresh = value.TakeCell();
    if (cell)
        MoveIntoCell(cell, fresh);
    else
        table.Set(target->LowerName(), fresh, true, true);
}

// The element is looked up before the right side (its index and containers come first), and
// again afterwards when the right side could have replaced or destroyed it.
void AssignElement(Q9_ObjNode *target, Q9_ObjNode *expression, TaskContext *task) {
    Q9_Var *cell = nullptr;
    if (!FindElement(target, false, cell)) return;
    if (cell && QuickElementUpdate(target, expression, cell, task) == FastPath::Done) return;
    Q9_Value value;
    if (!EvaluateValue(expression, value, task)) return;
    if (cell && MayMoveElement(target, expression) && !FindElement(target, false, cell)) return;
    if (cell && PutScalarIntoCell(cell, value)) return;
    Q9_Var *fresh = value.TakeCell();
    if (cell)
        MoveIntoCell(cell, fresh);
    else
        StoreElement(target, fresh);
}

void Assign(Q9_Statement *statement, TaskContext *task) {
    Q9_ObjNode *target = statement->Args[0];
    switch (target->Type) {
    case NK_NAME:
    case NK_CNAME:
    case NK_GNAME:
        AssignVariable(target, statement->Args[1], task);
        return;
    case NK_AELEM:
    case NK_CAELEM:
    case NK_GAELEM:
    case NK_LELEM:
    case NK_CLELEM:
    case NK_GLELEM:
        AssignElement(target, statement->Args[1], task);
        return;
    default:
        InternalError("CompiledLine::NAME: illegal Args[0]->Type = 0x%08lX",
                      static_cast<unsigned long>(target->Type));
    }
}

} // namespace

// Common and global assignments hold their scope's lock for the whole statement, so that
// they are atomic with respect to the other tasks' assignments of that scope.
[[gnu::noinline]] int ExecAssignGeneral(Q9_Statement *statement, TaskContext *task) {
    if (statement->NumArgs != 2) {
        task->SetErrorMsg(kMsgIllegalRightSide);
        return -1;
    }
    if (statement->OpCode == OP_ASSIGN_COMMON) {
        CommonScopeLock lock(task);
        Assign(statement, task);
    } else if (statement->OpCode == OP_ASSIGN_GLOBAL) {
        GlobalScopeLock lock(task);
        Assign(statement, task);
    } else {
        Assign(statement, task);
    }
    return Next(statement);
}

// The quick forms are tried first; everything else (and every failure) takes the general path.
int ExecAssign(Q9_Statement *statement, TaskContext *task) {
    if (statement->OpCode == OP_ASSIGN && statement->NumArgs == 2) {
        AssignFormOf(statement); // noted on the first run
        if (QuickStatement(statement, task) != FastPath::General) return Next(statement);
    }
    return ExecAssignGeneral(statement, task);
}

} // namespace q9
