// The fast path of evaluation: numbers read from constants, task-local variables and list
// elements, and the numeric operators over them, without building a value, without side effects
// and without recording anything. It answers "a number" or "go the general way" (false), the
// general evaluation (eval.h) then doing everything from the start; the shape of each tree is
// noted once, so that trees that never qualify are turned away inline.
#pragma once

#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/elements.h"
#include "runtime/task_context.h"

#include <atomic>

namespace q9 {

// The shapes the evaluator notes in Q9_ObjNode::EvalShape (0: not noted yet).
enum EvalShapeNote : signed char {
    ShapeNumber = 1,       // a plain number expression
    ShapeGeneral = 2,      // anything else
    ShapeNameOpNumber = 3, // "x <op> 2", a plain one
    // "f(n - 1) + f(n - 2)", a numeric operator over calls of user functions and plain number
    // expressions (not itself a plain one)
    ShapeCallOperands = 4,
};

// A number computed from constants, task-local variables and list elements (see
// PeekLocalListElement) holding numbers and the numeric operators over them, without side effects
// and without recording anything; false when the tree needs the general evaluation (which then
// reports any error), and 'value' is then unspecified. The fast path of statements that want a
// number. A tree already known to need the general evaluation is turned away inline.
// Constants, plain variables and list elements are read inline.
bool QuickNumberOf(const Q9_ObjNode *node, TaskContext *task, double &value);
inline bool QuickNumber(const Q9_ObjNode *node, TaskContext *task, double &value) {
    if (node->Type == NK_NUMBER) {
        value = node->Data.Num;
        return true;
    }
    if (node->Type == NK_NAME) {
        const Q9_Var *cell = task->Locals->Find(node->LowerName());
        if (!cell || cell->Type != Q9T_NUMBER) return false;
        value = cell->Num;
        return true;
    }
    if (node->Type == NK_LELEM) { // "L[i]", as the sums over lists read it
        const Q9_Var *cell = PeekLocalListElement(node, task);
        if (!cell || cell->Type != Q9T_NUMBER) return false;
        value = cell->Num;
        return true;
    }
    const signed char shape = node->EvalShape.load(std::memory_order_relaxed);
    if (shape == ShapeNameOpNumber) { // "n < 2", "i + 1": read right here
        const Q9_Var *cell = task->Locals->Find(node->Left->LowerName());
        return cell && cell->Type == Q9T_NUMBER &&
               ApplyNumericOperator(node->Type, cell->Num, node->Right->Data.Num, value);
    }
    return (shape == 0 || shape == ShapeNumber) && QuickNumberOf(node, task, value);
}

} // namespace q9
