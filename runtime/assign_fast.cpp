#include "runtime/assign_fast.h"
#include "core/message_keys.h"
#include "platform/portable.h"

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_set>

namespace q9 {

namespace {

// Whether a built-in only computes its value: it runs no program text, changes no variable it
// is given (readFile and closeFile set the handle's variable to 0, push and pop change lists)
// and waits at no check point (where the task may run event handlers and interrupts). Any
// other built-in could change the text being appended to while the pieces are evaluated. The
// list says which do only compute, so that a built-in added later takes the general path
// until it is known to be one of them: the mathematics, the texts, the states of the run, the
// pen and the text, and these.
constexpr std::string_view kComputingBuiltIns[] = {
    "defined",     "hi",       "indices",   "join",    "listlen",  "mouse", "mouseat",
    "mousebutton", "random",   "recoildir", "seconds", "seconds1", "split", "sublist",
    "tail",        "taskname", "this",      "this0",   "this1",    "type"};

bool OnlyComputes(const char *lowerName) {
    static const std::unordered_set<std::string> computing = [] {
        std::unordered_set<std::string> names;
        for (std::string_view name : kComputingBuiltIns)
            names.emplace(name);
        for (const Q9_MenuItem &item : Q9_CmdTable::Instance().MenuItems()) {
            const Q9_MenuGroup group = item.Group;
            if (!item.IsFunction ||
                (group != Q9_MenuGroup::Math && group != Q9_MenuGroup::Strings &&
                 group != Q9_MenuGroup::State && group != Q9_MenuGroup::PenState &&
                 group != Q9_MenuGroup::TextState))
                continue;
            std::string name = item.Name; // as registered: the lookup is by lower case
            for (char &c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.insert(std::move(name));
        }
        return names;
    }();
    return computing.count(lowerName) > 0;
}

// Whether evaluating the tree can only read variables: it calls no user function and none of
// the built-ins that do more than compute (see OnlyComputes). Such a piece of "s = s . piece" can
// be evaluated before s grows, with the same result as the general path, which reads s first.
bool ReadsOnly(const Q9_ObjNode *node) {
    if (!node) return true;
    switch (node->Type) {
    case NK_UCALL:
    case NK_DCALL:
    case NK_INDIRECT:
        return false;
    case NK_BCALL:
        if (!OnlyComputes(node->LowerName())) return false;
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

bool ReadAppendPiece(Q9_ObjNode *node, const Q9_Var *cell, TaskContext *task, Q9_Value &piece) {
    if (node->Type == NK_STRING) {
        piece = Q9_Value::OfText(node->Data.Str);
        return true;
    }
    if (node->Type == NK_NUMBER) {
        piece = Q9_Value::OfNumber(node->Data.Num);
        return true;
    }
    if (node->Type == NK_NAME) {
        const Q9_Var *other = task->Locals->Find(node->LowerName());
        if (other && other != cell && other->Type == Q9T_NUMBER) {
            piece = Q9_Value::OfNumber(other->Num);
            return true;
        }
        if (other && other != cell && other->Type == Q9T_STRING) {
            piece = Q9_Value::OfText(other->Str);
            return true;
        }
    }
    Q9_Value &held = piece;
    held = EvalExpr(node, task);
    if (!held.Ok()) {
        task->SetErrorMsg(kMsgIErr); // unless the evaluation recorded its own error
        return false;
    }
    if (held.IsList() || held.IsAArray()) { // a text joined with a list or an array
        ReportEvalError(held.IsList() ? ES_LIST_IN_EXPR : ES_AARRAY_IN_EXPR, nullptr);
        return false;
    }
    if (held.Kind() == RK_STRING && held.Str() == cell->Str) held.MakeOwned();
    return true;
}

} // namespace q9
