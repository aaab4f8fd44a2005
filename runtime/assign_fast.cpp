#include "runtime/assign_fast.h"
#include "core/message_keys.h"
#include "platform/portable.h"

#include <string_view>

namespace q9 {

namespace {

// Built-ins that run program text, change a variable they are given or wait at a check point
// (where the task may run event handlers and interrupts): any of these could change the text
// that is being appended to while the pieces are evaluated.
// readFile and closeFile set the variable that held the handle to 0 when the file ends or
// closes: "s = s . readFile(s)" with s holding "3" would turn s into a number.
constexpr std::string_view kBuiltInsThatMayWrite[] = {
    "closefile", "d", "exec", "get_char", "pop", "push", "readfile", "shift", "wait"};

// Whether evaluating the tree can only read variables: it calls no user function and none of
// the built-ins above. Such a piece of "s = s . piece" can be evaluated before s grows, with
// the same result as the general path, which reads s first.
bool ReadsOnly(const Q9_ObjNode *node) {
    if (!node) return true;
    switch (node->Type) {
    case NK_UCALL:
    case NK_DCALL:
    case NK_INDIRECT:
        return false;
    case NK_BCALL:
        for (std::string_view name : kBuiltInsThatMayWrite) {
            if (name == node->LowerName()) return false;
        }
        break;
    default:
        break;
    }
    if (!ReadsOnly(node->Left) || !ReadsOnly(node->Right)) return false;
    for (int i = 0; i < node->NumItems; ++i) {
        if (!ReadsOnly(node->Items[i])) return false;
    }
    return true;
}

// "s . a . b ..." (the operator groups to the left) whose first operand is the variable
// assigned and whose other operands only read.
bool IsAppendOf(const Q9_ObjNode *target, const Q9_ObjNode *expression) {
    int pieces = 0;
    for (; expression->Type == NK_CONCAT; expression = expression->Left) {
        if (++pieces > kAppendPieces || !ReadsOnly(expression->Right)) return false;
    }
    return pieces > 0 && expression->Type == NK_NAME &&
           std::strcmp(expression->LowerName(), target->LowerName()) == 0;
}

} // namespace

int AssignFormOf(Q9_Statement *statement) {
    AtomicRef<int> cache(statement->AssignForm);
    int form = cache.load(std::memory_order_relaxed);
    if (form >= 0) return form;
    const Q9_ObjNode *target = statement->Args[0];
    const Q9_ObjNode *expression = statement->Args[1];
    form = ASSIGN_FORM_OTHER;
    if (target->Type == NK_NAME) {
        form = IsNumericOperator(expression->Type) && expression->Left->Type == NK_NAME &&
                       std::strcmp(expression->Left->LowerName(), target->LowerName()) == 0
                   ? ASSIGN_FORM_UPDATE
               : IsAppendOf(target, expression) ? ASSIGN_FORM_APPEND
                                                : ASSIGN_FORM_NAME;
    }
    cache.store(form, std::memory_order_relaxed);
    return form;
}

bool ReadAppendPiece(Q9_ObjNode *piece, const Q9_Var *cell, TaskContext *task, Q9_Value &held,
                     Q9_Operand &operand) {
    if (piece->Type == NK_STRING) {
        operand = Q9_Operand::String(piece->Data.Str);
        return true;
    }
    if (piece->Type == NK_NUMBER) {
        operand = Q9_Operand::Number(piece->Data.Num);
        return true;
    }
    if (piece->Type == NK_NAME) {
        const Q9_Var *other = task->Locals->Find(piece->LowerName());
        if (other && other != cell && other->Type == Q9T_NUMBER) {
            operand = Q9_Operand::Number(other->Num);
            return true;
        }
        if (other && other != cell && other->Type == Q9T_STRING) {
            operand = Q9_Operand::String(other->Str);
            return true;
        }
    }
    held.Eval(piece, task);
    if (!held.Ok()) {
        task->SetErrorMsg(kMsgIErr); // unless the evaluation recorded its own error
        return false;
    }
    if (held.IsList() || held.IsAArray()) { // a text joined with a list or an array
        ReportEvalError(held.IsList() ? ES_LIST_IN_EXPR : ES_AARRAY_IN_EXPR, nullptr);
        return false;
    }
    if (held.IsNumber()) {
        operand = Q9_Operand::Number(held.Out.Num);
        return true;
    }
    if (held.Kind == RK_STRING && held.Out.Str == cell->Str) {
        held.Out.Str = Q9_StrDup(held.Out.Str);
        held.Kind = RK_STRING_OWNED;
    }
    operand = Q9_Operand::String(held.Out.Str);
    return true;
}

} // namespace q9
