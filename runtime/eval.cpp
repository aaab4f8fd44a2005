// Run-time evaluation of expression trees: what every node kind and operator computes, who owns
// each result, the error statuses and their messages, and evaluation for the environment.
//
// EvalExpr is the interpreter's hot path (every statement evaluates its arguments through it):
// the task is looked up once per evaluation and passed down, operands live in Q9_Value holders
// on the stack, and numeric expressions allocate nothing.
#include "runtime/eval.h"

#include "core/list.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/calls.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace q9 {

namespace {

Q9_Value Evaluate(Q9_ObjNode *node, TaskContext *task);

Q9_Value Fail(int status, const char *name = nullptr) {
    ReportEvalError(status, name);
    return Q9_Value::Failure(status);
}

// Hands out a variable's value: borrowed when the reader may keep a reference into the table,
// else a copy.
Q9_Value CellResult(const Q9_Var *cell, bool borrow) {
    Q9_Value value;
    switch (cell->Type) {
    case Q9T_NUMBER:
        return Q9_Value::OfNumber(cell->Num);
    case Q9T_STRING:
        value = Q9_Value::OfText(cell->Str);
        break;
    case Q9T_LIST:
        value = Q9_Value::OfList(cell->List);
        break;
    case Q9T_AARRAY:
        value = Q9_Value::OfArray(cell->Table);
        break;
    default:
        InternalError("Q9_ObjNode::EvalExpr: Var->Type=%ld", static_cast<long>(cell->Type));
    }
    if (!borrow) value.MakeOwned();
    return value;
}

Q9_Value ReadLocal(const Q9_ObjNode *node, TaskContext *task) {
    const Q9_Var *cell = task->Locals->Find(node->LowerName());
    if (!cell) return Fail(ES_VARLU, node->NameBuf);
    return CellResult(cell, true);
}

// Shared scopes: only a reader that held the lock before this read keeps holding it while it
// uses the value, so only that reader may borrow; every other one gets a copy made under the
// lock, which another task's assignment cannot free.
Q9_Value ReadCommon(const Q9_ObjNode *node, TaskContext *task) {
    const bool holding = task->CommonLockDepth > 0;
    CommonScopeLock lock(task);
    const Q9_Var *cell = task->World->Common.Find(node->LowerName());
    if (!cell) return Fail(ES_VARCU, node->NameBuf);
    return CellResult(cell, holding);
}

Q9_Value ReadGlobal(const Q9_ObjNode *node, TaskContext *task) {
    const bool holding = task->GlobalLockDepth > 0;
    GlobalScopeLock lock(task);
    const Q9_Var *cell = GlobalTable().Find(node->LowerName());
    if (!cell) return Fail(ES_VARGU, node->NameBuf);
    return CellResult(cell, holding);
}

// The lock of the scope is held from the lookup to the copy.
Q9_Value ReadElement(Q9_ObjNode *node, TaskContext *task, int missingStatus) {
    if (const Q9_Var *element = PeekLocalListElement(node, task))
        return CellResult(element, true); // task-local: borrowed, as below
    const bool holding = HoldsScopeLock(task, NodeScope(node->Type));
    NodeScopeLock lock(task, node->Type);
    Q9_Var *cell = nullptr;
    if (!FindElement(node, false, cell)) return Q9_Value::Failure();
    if (!cell) return Fail(missingStatus);
    return CellResult(cell, holding);
}

// Elements are evaluated last to first (a program sees it through calls in the literal).
Q9_Value EvalListLiteral(const Q9_ObjNode *node, TaskContext *task) {
    auto list = std::make_unique<Q9_List>();
    for (int i = node->NumItems - 1; i >= 0; --i) {
        Q9_Value item = Evaluate(node->Items[i], task);
        if (!item.Ok()) return item;
        list->Set(i, item.TakeCell());
    }
    return Q9_Value::OwningList(list.release());
}

// Lists, arrays and failures among the operands: a list wins, then the first failure.
Q9_Value NonScalarOperands(Q9_Value &left, Q9_Value &right) {
    if (left.IsList() || right.IsList()) return Fail(ES_LIST_IN_EXPR);
    if (!left.Ok()) return std::move(left);
    if (!right.Ok()) return right.Kind() != RK_NONE ? std::move(right) : Q9_Value::Failure();
    return Fail(ES_AARRAY_IN_EXPR);
}

// An operator's failure status (a status only) is recorded here.
Q9_Value OperatorResult(Q9_Value result) {
    if (!result.Ok()) return Fail(result.Kind());
    return result;
}

// The left list is adopted when owned and copied when borrowed; the right list's elements are
// moved when it is owned and copied when borrowed.
Q9_Value ConcatLists(Q9_Value &left, Q9_Value &right) {
    Q9_List *result = left.TakeList();
    result->AppendAll(*right.List(), right.Kind() == RK_LIST_OWNED);
    return Q9_Value::OwningList(result);
}

// Both operands are evaluated (no short-circuit), the right one only when the left one
// succeeded and nothing is pending.
// Evaluate for an operand: a call of a user function, as in "f(n - 1) + f(n - 2)", goes to the
// call at once.
inline Q9_Value EvaluateOperand(Q9_ObjNode *node, TaskContext *task) {
    if (node->Type == NK_UCALL && !task->Error.Pending) return CallValue(node, task);
    return Evaluate(node, task);
}

// CombineOperands for everything but two numbers that the operator takes.
Q9_Value CombineOtherOperands(const Q9_ObjNode *node, Q9_Value &left, Q9_Value &right) {
    if (left.IsScalar() && right.IsScalar()) {
        if (node->Type == NK_CONCAT) // the text is built in place: long texts grow this way
            return Q9_Value::OwningText(ConcatenateOperands(left, right));
        return OperatorResult(ApplyBinaryOperator(node->Type, left, right));
    }
    if (node->Type == NK_CONCAT && left.IsList() && right.IsList()) return ConcatLists(left, right);
    return NonScalarOperands(left, right);
}

// The value of a binary operator over its evaluated operands.
[[gnu::always_inline]] inline Q9_Value CombineOperands(const Q9_ObjNode *node, Q9_Value &left,
                                                       Q9_Value &right) {
    double result = 0;
    if (left.IsNumber() && right.IsNumber() &&
        ApplyNumericOperator(node->Type, left.Num(), right.Num(), result)) {
        return Q9_Value::OfNumber(result);
    }
    return CombineOtherOperands(node, left, right);
}

// A binary operator whose left operand has been evaluated: the right one is evaluated only when
// the left one succeeded and nothing is pending.
[[gnu::always_inline]] inline Q9_Value FinishBinary(const Q9_ObjNode *node, Q9_Value &left,
                                                    TaskContext *task) {
    Q9_Value right;
    if (left.Ok() && !task->Error.Pending) {
        if (left.IsBorrowed() && MayChangeValues(node->Right)) left.MakeOwned();
        right = EvaluateOperand(node->Right, task);
    }
    return CombineOperands(node, left, right);
}

// One operand of EvalCallOperands: the value of a call, or of a plain number expression.
[[gnu::always_inline]] inline Q9_Value CallOrQuickNumber(Q9_ObjNode *operand, TaskContext *task) {
    if (operand->Type == NK_UCALL) return CallValue(operand, task);
    double number = 0;
    if (QuickNumber(operand, task, number)) return Q9_Value::OfNumber(number);
    return Evaluate(operand, task);
}

// "f(n - 1) + f(n - 2)": both numbers come straight from the calls. Any other value of an operand
// (evaluated once, as always) goes on by the general rules.
Q9_Value CallOperands(const Q9_ObjNode *node, TaskContext *task) {
    Q9_Value left = CallOrQuickNumber(node->Left, task);
    if (!left.IsNumber()) return FinishBinary(node, left, task);
    if (task->Error.Pending) return Q9_Value::Failure();
    Q9_Value right = CallOrQuickNumber(node->Right, task);
    return CombineOperands(node, left, right);
}

Q9_Value EvalBinary(const Q9_ObjNode *node, TaskContext *task) {
    double number = 0;
    if (QuickNumber(node, task, number)) return Q9_Value::OfNumber(number);
    if (node->EvalShape.load(std::memory_order_relaxed) == ShapeCallOperands)
        return CallOperands(node, task);
    Q9_Value left = EvaluateOperand(node->Left, task);
    return FinishBinary(node, left, task);
}

Q9_Value EvalUnary(const Q9_ObjNode *node, TaskContext *task) {
    Q9_Value operand = Evaluate(node->Right, task);
    if (operand.IsScalar()) return OperatorResult(ApplyUnaryOperator(node->Type, operand));
    if (operand.IsList()) return Fail(ES_LIST_IN_EXPR);
    if (!operand.Ok()) return operand;
    return Fail(ES_AARRAY_IN_EXPR);
}

Q9_Value Evaluate(Q9_ObjNode *node, TaskContext *task) {
    if (task->Error.Pending) return Q9_Value::Failure();
    switch (node->Type) {
    case NK_NUMBER:
        return Q9_Value::OfNumber(node->Data.Num);
    case NK_STRING:
        return Q9_Value::OfText(node->Data.Str);
    case NK_NAME:
        return ReadLocal(node, task);
    case NK_CNAME:
        return ReadCommon(node, task);
    case NK_GNAME:
        return ReadGlobal(node, task);
    case NK_AELEM:
        return ReadElement(node, task, ES_VARLAU);
    case NK_CAELEM:
        return ReadElement(node, task, ES_VARCAU);
    case NK_GAELEM:
        return ReadElement(node, task, ES_VARGAU);
    case NK_LELEM:
        return ReadElement(node, task, ES_VARLLU);
    case NK_CLELEM:
        return ReadElement(node, task, ES_VARCLU);
    case NK_GLELEM:
        return ReadElement(node, task, ES_VARGLU);
    case NK_LISTLIT:
        return EvalListLiteral(node, task);
    case NK_UCALL:
    case NK_DCALL:
    case NK_BCALL:
        return CallValue(node, task);
    case NK_INDIRECT:
        return Fail(ES_INDIRECT, node->NameBuf);
    case NK_COMMALIST:
        return Fail(ES_COMMA);
    case NK_OR:
    case NK_AND:
    case NK_ASSIGN:
    case NK_EQ:
    case NK_NE:
    case NK_LT:
    case NK_LE:
    case NK_GT:
    case NK_GE:
    case NK_CONCAT:
    case NK_MOD:
    case NK_ADD:
    case NK_SUB:
    case NK_MUL:
    case NK_DIV:
    case NK_POW:
        return EvalBinary(node, task);
    case NK_NOT:
    case NK_NEG:
        return EvalUnary(node, task);
    default:
        return Fail(ES_ILLEGOP);
    }
}

// Records 25 or 18 for a list or an array where a number or a string was needed, after freeing
// what the value owns.
bool FailNotScalar(Q9_Value &value) {
    const bool list = value.IsList();
    const bool array = value.IsAArray();
    value.Reset();
    if (list) ReportEvalError(ES_LIST_IN_EXPR, nullptr);
    if (array) ReportEvalError(ES_AARRAY_IN_EXPR, nullptr);
    return false;
}

// How a status's message uses the name argument.
enum class NameArg {
    None,
    Variable, // a name buffer: the name as written follows the lower-case key
    Text,
};

struct StatusMessage {
    const char *Key;
    NameArg Name;
};

// Statuses 11..34 in order.
constexpr StatusMessage kStatusMessages[] = {
    {kMsgVarLU, NameArg::Variable},
    {kMsgVarCU, NameArg::Variable},
    {kMsgVarGU, NameArg::Variable},
    {kMsgNotArrayArgument, NameArg::Text},
    {kMsgVarLAU, NameArg::None},
    {kMsgVarCAU, NameArg::None},
    {kMsgVarGAU, NameArg::None},
    {kMsgArrayInExpression, NameArg::None},
    {kMsgDiv0, NameArg::None},
    {kMsgIllegASGN, NameArg::None},
    {kMsgCallFailed, NameArg::Text},
    {kMsgFcallBI, NameArg::Variable},
    {kMsgCommaNotAllowed, NameArg::None},
    {kMsgNotListArgument, NameArg::Text},
    {kMsgListInExpression, NameArg::None},
    {kMsgVarLLU, NameArg::None},
    {kMsgVarCLU, NameArg::None},
    {kMsgVarGLU, NameArg::None},
    {kMsgAaBI, NameArg::Text},
    {kMsgListBI, NameArg::Text},
    {kMsgListNI, NameArg::Text},
    {kMsgAaBN, NameArg::Text},
    {kMsgListBA, NameArg::Text},
    {kMsgIllegOp, NameArg::None},
};
static_assert(std::size(kStatusMessages) == ES_ILLEGOP - ES_VARLU + 1);

const char *NameText(NameArg kind, const char *name) {
    if (!name) return "";
    if (kind == NameArg::Variable) return name + std::strlen(name) + 1;
    return name;
}

// A string value as the environment shows it: in double quotes, with backslashes and double
// quotes escaped.
std::string QuotedText(const char *text) {
    std::string out = "\"";
    for (const char *p = text; *p; ++p) {
        if (*p == '\\' || *p == '"') out += '\\';
        out += *p;
    }
    out += '"';
    return out;
}

// The printed form of a list value; the list stays with its owner.
std::string ListText(Q9_List *list) {
    Q9_ObjNode node(NK_LISTVALUE);
    node.Data.List = list;
    std::string text = node.ToText();
    node.Data.List = nullptr;
    return text;
}

void SetEvalResult(TaskContext *task, std::string text, int status) {
    task->EvalResult = std::move(text);
    task->EvalStatus = status;
}

// "???" followed by an expression: the expression's canonical form.
void PrintCanonical(TaskContext *task, const std::string &text) {
    Q9_ObjNode tree;
    Q9_ParseError error;
    if (!tree.ParseString(text.data(), text.size(), error)) {
        SetEvalResult(task, error.Text, 0);
        return;
    }
    SetEvalResult(task, tree.ToText(), 2);
}

} // namespace

Q9_Value EvalExpr(Q9_ObjNode *node, TaskContext *task) {
    return Evaluate(node, task);
}

Q9_Value EvalExpr(Q9_ObjNode *node) {
    return Evaluate(node, CurrentTask());
}

Q9_Value EvalCallOperands(const Q9_ObjNode *node, TaskContext *task) {
    if (task->Error.Pending) return Q9_Value::Failure();
    return CallOperands(node, task);
}

bool EvalNumber(Q9_ObjNode *node, double &out) {
    Q9_Value value = EvalExpr(node);
    if (!value.IsScalar()) return FailNotScalar(value);
    out = value.AsNumber();
    return true;
}

bool EvalString(Q9_ObjNode *node, std::string &out) {
    Q9_Value value = EvalExpr(node);
    if (value.IsNumber()) {
        out = NumToArg(value.Num());
        return true;
    }
    if (!value.IsString()) return FailNotScalar(value);
    out = value.Str();
    return true;
}

bool EvalStringRef(Q9_ObjNode *node, const char *&text, Q9_Value &holder) {
    holder = EvalExpr(node);
    // The holder keeps the formatted number, so the text lives as long as it.
    if (holder.IsNumber()) holder = Q9_Value::CopyOfText(NumToArg(holder.Num()));
    if (!holder.IsString()) return FailNotScalar(holder);
    text = holder.Str();
    return true;
}

void ReportEvalError(int status, const char *name) {
    if (status < ES_VARLU || status > ES_ILLEGOP) {
        InternalError("doEvalErr err stat=%ld", static_cast<long>(status));
    }
    const TaskContext *task = CurrentTask();
    if (task && task->Error.Pending) return; // the first error wins; skip the formatting
    const StatusMessage &message = kStatusMessages[status - ES_VARLU];
    if (message.Name == NameArg::None) {
        SetTaskError(GetMsg(MSG_ETR, message.Key));
        return;
    }
    SetTaskError(FormatMsg(MSG_ETR, message.Key, NameText(message.Name, name)));
}

bool MayChangeValues(const Q9_ObjNode *node) {
    if (!node) return false;
    switch (node->Type) {
    case NK_NUMBER:
    case NK_STRING:
    case NK_NAME:
    case NK_CNAME:
    case NK_GNAME:
        return false;
    case NK_UCALL:
    case NK_DCALL:
    case NK_BCALL:
    case NK_AELEM:
    case NK_CAELEM:
    case NK_GAELEM:
    case NK_LELEM:
    case NK_CLELEM:
    case NK_GLELEM:
        return true;
    default:
        break;
    }
    if (MayChangeValues(node->Left) || MayChangeValues(node->Right)) return true;
    for (int i = 0; i < node->NumItems; ++i) {
        if (MayChangeValues(node->Items[i])) return true;
    }
    return false;
}

namespace {

// Values longer than this are cut short in the list of variables.
constexpr size_t kVariableTextMax = 80;

std::string ShortText(std::string text) {
    if (text.size() <= kVariableTextMax) return text;
    size_t cut = kVariableTextMax;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    text.resize(cut);
    return text + "...";
}

Q9_VariableText VariableText(int scope, const char *name, const Q9_Var *cell) {
    Q9_VariableText out;
    out.Scope = scope;
    out.Name = name;
    switch (cell->Type) {
    case Q9T_NUMBER:
        out.Value = NumToDebugger(cell->Num);
        break;
    case Q9T_STRING:
        out.Value = ShortText(QuotedText(cell->Str ? cell->Str : ""));
        break;
    case Q9T_LIST:
        out.Length = cell->List ? static_cast<int>(cell->List->Length()) : 0;
        out.Value = cell->List ? ShortText(ListText(cell->List)) : "[]";
        break;
    case Q9T_AARRAY:
        out.Length = cell->Table ? cell->Table->NumEntries : 0;
        out.Value = FormatMsg(MSG_EDI, kMsgEvalAA, out.Length);
        break;
    case Q9T_CLEARED:
        break;
    default:
        out.Value = "???";
        break;
    }
    return out;
}

void AddScope(std::vector<Q9_VariableText> &out, int scope, Q9_VarTable &table) {
    std::vector<Q9_VariableText> found;
    const char *name = nullptr;
    Q9_Var *cell = nullptr;
    table.ResetWalk();
    while (table.Next(&name, &cell)) {
        if (cell) found.push_back(VariableText(scope, name, cell));
    }
    std::sort(found.begin(), found.end(),
              [](const Q9_VariableText &a, const Q9_VariableText &b) { return a.Name < b.Name; });
    for (Q9_VariableText &variable : found)
        out.push_back(std::move(variable));
}

} // namespace

void ListVariablesForEnvironment(TaskContext *task) {
    std::vector<Q9_VariableText> out;
    AddScope(out, SCOPE_LOCAL, *task->Locals);
    if (task->World) {
        GlobalScopeLock lock(task); // the common lock, then the global one
        AddScope(out, SCOPE_COMMON, task->World->Common);
        AddScope(out, SCOPE_GLOBAL, GlobalTable());
    }
    task->Variables = std::move(out);
    task->EvalStatus = 2;
}

// Runs on the task's own thread at a check point. An error of the evaluation is shown as the
// result and then forgotten, so that the paused task can go on as if nothing had happened.
void EvaluateForEnvironment(TaskContext *task, const std::string &text) {
    if (text.size() >= 4 && text.compare(0, 3, "???") == 0) {
        PrintCanonical(task, text.substr(3));
        return;
    }
    Q9_ObjNode tree;
    Q9_ParseError error;
    if (!tree.ParseString(text.data(), text.size(), error)) {
        SetEvalResult(task, error.Text, 0);
        return;
    }
    const Q9_Value value = EvalExpr(&tree, task);
    if (value.IsNumber()) {
        SetEvalResult(task, NumToDebugger(value.Num()), 2);
        return;
    }
    if (value.IsString()) {
        SetEvalResult(task, QuotedText(value.Str()), 2);
        return;
    }
    if (value.IsList()) {
        SetEvalResult(task, ListText(value.List()), 2);
        return;
    }
    if (value.IsAArray()) {
        SetEvalResult(task, FormatMsg(MSG_EDI, kMsgEvalAA, value.Table()->NumEntries), 1);
        return;
    }
    if (task->Error.Pending) {
        SetEvalResult(task, task->Error.Text, 1);
        task->ClearError();
        return;
    }
    SetEvalResult(task, "???", 1);
}

} // namespace q9
