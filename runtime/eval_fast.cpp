#include "runtime/eval_fast.h"

#include "runtime/elements.h"

namespace q9 {

namespace {

bool IsQuickOperator(int kind) {
    return IsNumericOperator(kind);
}

// Whether a tree is built only of what QuickNumber reads: constants, task-local variables,
// list elements of them and the numeric operators. Other trees never take the fast path, so
// they are not tried again and again (a call in an expression would be met each time).
bool HasQuickShape(const Q9_ObjNode *node) {
    switch (node->Type) {
    case NK_NUMBER:
    case NK_NAME:
        return true;
    case NK_LELEM:
        return node->Left->Type == NK_NAME && HasQuickShape(node->Right);
    default:
        return IsQuickOperator(node->Type) && HasQuickShape(node->Left) &&
               HasQuickShape(node->Right);
    }
}

// An operand of a numeric operator that EvalCallOperands reads itself.
bool IsCallOrQuick(const Q9_ObjNode *node) {
    return node->Type == NK_UCALL || HasQuickShape(node);
}

EvalShapeNote ShapeOf(const Q9_ObjNode *node) {
    if (!HasQuickShape(node)) {
        return IsQuickOperator(node->Type) && IsCallOrQuick(node->Left) &&
                       IsCallOrQuick(node->Right)
                   ? ShapeCallOperands
                   : ShapeGeneral;
    }
    if (IsQuickOperator(node->Type) && node->Left->Type == NK_NAME &&
        node->Right->Type == NK_NUMBER)
        return ShapeNameOpNumber;
    return ShapeNumber;
}

bool MayBeQuick(const Q9_ObjNode *node) {
    signed char shape = node->EvalShape.load(std::memory_order_relaxed);
    if (shape == 0) {
        shape = ShapeOf(node);
        node->EvalShape.store(shape, std::memory_order_relaxed);
    }
    return shape == ShapeNumber || shape == ShapeNameOpNumber;
}

} // namespace

namespace {

// A leaf is read here; an operator goes back to QuickNumber.
inline bool QuickOperand(const Q9_ObjNode *node, TaskContext *task, double &value) {
    if (node->Type == NK_NUMBER) {
        value = node->Data.Num;
        return true;
    }
    if (node->Type == NK_NAME || node->Type == NK_LELEM) {
        const Q9_Var *cell = node->Type == NK_NAME ? task->Locals->Find(node->LowerName())
                                                   : PeekLocalListElement(node, task);
        if (!cell || cell->Type != Q9T_NUMBER) return false;
        value = cell->Num;
        return true;
    }
    return IsQuickOperator(node->Type) && QuickNumber(node, task, value);
}

} // namespace

// Constants, task-local variables and list elements holding numbers and the numeric operators
// over them: reading them has no side effects and (the operator declining a division by zero)
// cannot fail, so a caller may fall back to the general path. The depth of a tree is bounded by the
// token limit.
bool QuickNumberOf(const Q9_ObjNode *node, TaskContext *task, double &value) {
    if (!IsQuickOperator(node->Type)) return QuickOperand(node, task, value);
    if (!MayBeQuick(node)) return false;
    double a = 0;
    double b = 0;
    return QuickOperand(node->Left, task, a) && QuickOperand(node->Right, task, b) &&
           ApplyNumericOperator(node->Type, a, b, value);
}

} // namespace q9
