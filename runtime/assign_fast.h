// The fast paths of plain assignments, beside the general assignment (assign.h) they
// shortcut; each answers with a FastPath (fast_path.h). The form of an assignment is noted on
// its first run; the statement runner tries the quick form of that form inline before anything
// else.
#pragma once

#include "core/cmd_table.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "platform/portable.h"
#include "runtime/eval.h"
#include "runtime/fast_path.h"
#include "runtime/task_context.h"

#include <atomic>
#include <cstring>

namespace q9 {

// How a plain assignment is written, noted on its first run (several tasks write the same).
enum AssignForm : int {
    ASSIGN_FORM_OTHER = 0,
    // "x = x <op> ...": a numeric operator whose left operand is the variable assigned
    ASSIGN_FORM_UPDATE = 1,
    // "x = ...": any other assignment of a task-local variable
    ASSIGN_FORM_NAME = 2,
    // "x = x . y . z ..." where y, z, ... are expressions that only read (see ReadsOnly)
    ASSIGN_FORM_APPEND = 3,
};

// The most pieces "s = s . a . b ..." appends in place.
constexpr int kAppendPieces = 8;

// Notes the form of a plain assignment on its first run and gives it.
int AssignFormOf(Q9_Statement *statement);

// The common case of a task-local variable that exists getting a number computed without side
// effects: no value to build, no cell to make. General when the general path must run (which
// then computes the number again: nothing has happened yet).
[[gnu::always_inline]] inline FastPath
QuickAssign(const Q9_ObjNode *target, const Q9_ObjNode *expression, TaskContext *task) {
    double number = 0;
    if (target->Type != NK_NAME || !QuickNumber(expression, task, number)) return FastPath::General;
    Q9_Var *cell = task->Locals->Find(target->LowerName());
    if (!cell) return FastPath::General;
    cell->SetNumber(number);
    return FastPath::Done;
}

// "x = x + 1" and the like on a task-local number: the variable is found once, for reading and
// for writing. General, with nothing done, when the general path must run.
[[gnu::always_inline]] inline FastPath QuickUpdate(const Q9_Statement *statement,
                                                   TaskContext *task) {
    const Q9_ObjNode *expression = statement->Args[1];
    Q9_Var *cell = task->Locals->Find(statement->Args[0]->LowerName());
    double right = 0;
    if (!cell || cell->Type != Q9T_NUMBER || !QuickNumber(expression->Right, task, right))
        return FastPath::General;
    if (expression->Type == NK_ADD) { // the usual one: a sum or a count
        cell->Num += right;
        return FastPath::Done;
    }
    return ApplyNumericOperator(expression->Type, cell->Num, right, cell->Num) ? FastPath::Done
                                                                               : FastPath::General;
}

// Reads one piece of "s = s . piece ..." into 'piece': constants and other task-local
// variables are borrowed directly, anything else is evaluated. A piece that is the text itself
// (under its own or another name) is copied, since the text is about to grow. False with an
// error pending where the general path would fail at this piece.
bool ReadAppendPiece(Q9_ObjNode *node, const Q9_Var *cell, TaskContext *task, Q9_Value &piece);

// "s = s . piece" (or "s = s . a . b ...") on a task-local text: the pieces are evaluated from
// left to right, as the general path does after reading s, and then appended in place, so that
// a text built piece by piece costs time in proportion to its length. Only pieces that cannot
// change s are admitted (see ReadsOnly), so reading s first or last gives the same text. When
// s is not a task-local text the general path runs, with nothing done.
[[gnu::always_inline]] inline FastPath QuickAppend(const Q9_Statement *statement,
                                                   TaskContext *task) {
    Q9_Var *cell = task->Locals->Find(statement->Args[0]->LowerName());
    if (!cell || cell->Type != Q9T_STRING) return FastPath::General;
    Q9_ObjNode *nodes[kAppendPieces];
    int count = 0;
    for (const Q9_ObjNode *node = statement->Args[1]; node->Type == NK_CONCAT; node = node->Left)
        nodes[count++] = node->Right; // the last piece comes first in the tree
    Q9_Value pieces[kAppendPieces];
    for (int i = 0; i < count; ++i) {
        if (!ReadAppendPiece(nodes[count - 1 - i], cell, task, pieces[i])) return FastPath::Failed;
    }
    for (int i = 0; i < count; ++i)
        AppendOperandText(cell->Str, pieces[i]);
    return FastPath::Done;
}

// The quick form of a plain assignment whose form was noted by an earlier run: done right
// where statements run one after another. General for any other statement too.
[[gnu::always_inline]] inline FastPath QuickStatement(Q9_Statement *statement, TaskContext *task) {
    if (statement->OpCode != OP_ASSIGN) return FastPath::General;
    // The most frequent forms first: counting and summing, then plain numbers.
    const int form = AtomicRef<int>(statement->AssignForm).load(std::memory_order_relaxed);
    if (form == ASSIGN_FORM_UPDATE) return QuickUpdate(statement, task);
    if (form == ASSIGN_FORM_NAME) return QuickAssign(statement->Args[0], statement->Args[1], task);
    if (form == ASSIGN_FORM_APPEND) return QuickAppend(statement, task);
    return FastPath::General;
}

// Whether a plain assignment's form has been noted as one that has a quick form: when that
// form said General, the general path runs at once (ExecAssignGeneral) instead of through the
// dispatch, which would try the quick form again.
[[gnu::always_inline]] inline bool HasQuickForm(const Q9_Statement *statement) {
    return statement->OpCode == OP_ASSIGN &&
           AtomicRef<int>(const_cast<int &>(statement->AssignForm))
                   .load(std::memory_order_relaxed) > ASSIGN_FORM_OTHER;
}

} // namespace q9
