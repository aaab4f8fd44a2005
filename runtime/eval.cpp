// Run-time evaluation of expression trees: what every node kind and operator computes, who owns
// each result, the error statuses and their messages, and evaluation for the environment.
//
// EvalExpr is the interpreter's hot path (every statement evaluates its arguments through it):
// the task is looked up once per evaluation and passed down, operands live in Q9_Value holders
// on the stack, and numeric expressions allocate nothing.
#include "runtime/eval.h"

#include "core/message_keys.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/calls.h"
#include "runtime/task_context.h"

#include <cstring>
#include <iterator>
#include <memory>

namespace q9 {

namespace {

int Evaluate(Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task);

int Fail(int status, const char *name = nullptr) {
    ReportEvalError(status, name);
    return status;
}

bool IsScalarKind(int kind) {
    return kind >= RK_NUMBER && kind <= RK_STRING_OWNED;
}

bool IsBorrowedKind(int kind) {
    return kind == RK_STRING || kind == RK_LIST || kind == RK_AARRAY;
}

// Hands out a variable's value: borrowed when the reader may keep a reference into the table,
// else a copy.
int CellResult(const Q9_Var *cell, Q9_EvalOut &out, bool borrow) {
    switch (cell->Type) {
    case Q9T_NUMBER:
        out.Num = cell->Num;
        return RK_NUMBER;
    case Q9T_STRING:
        if (borrow) {
            out.Str = cell->Str;
            return RK_STRING;
        }
        out.Str = Q9_StrDup(cell->Str);
        return RK_STRING_OWNED;
    case Q9T_LIST:
        if (borrow) {
            out.List = cell->List;
            return RK_LIST;
        }
        out.List = cell->List->Copy();
        return RK_LIST_OWNED;
    case Q9T_AARRAY:
        if (borrow) {
            out.Table = cell->Table;
            return RK_AARRAY;
        }
        out.Table = cell->Table->Copy();
        return RK_AARRAY_OWNED;
    default:
        InternalError("Q9_ObjNode::EvalExpr: Var->Type=%ld", static_cast<long>(cell->Type));
    }
}

int ReadLocal(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    const Q9_Var *cell = task->Locals->Find(node->LowerName());
    if (!cell) return Fail(ES_VARLU, node->NameBuf);
    return CellResult(cell, out, true);
}

// Shared scopes: only a reader that held the lock before this read keeps holding it while it
// uses the value, so only that reader may borrow; every other one gets a copy made under the
// lock, which another task's assignment cannot free.
int ReadCommon(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    const bool holding = task->CommonLockDepth > 0;
    CommonScopeLock lock(task);
    const Q9_Var *cell = task->World->Common.Find(node->LowerName());
    if (!cell) return Fail(ES_VARCU, node->NameBuf);
    return CellResult(cell, out, holding);
}

int ReadGlobal(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    const bool holding = task->GlobalLockDepth > 0;
    GlobalScopeLock lock(task);
    const Q9_Var *cell = GlobalTable().Find(node->LowerName());
    if (!cell) return Fail(ES_VARGU, node->NameBuf);
    return CellResult(cell, out, holding);
}

bool HoldsScopeLock(const TaskContext *task, int scope) {
    switch (scope) {
    case 1:
        return task->CommonLockDepth > 0;
    case 2:
        return task->GlobalLockDepth > 0;
    default:
        return true; // task-local values are never touched by another thread
    }
}

// The lock of the scope is held from the lookup to the copy.
int ReadElement(Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task, int missingStatus) {
    if (const Q9_Var *element = PeekLocalListElement(node, task))
        return CellResult(element, out, true); // task-local: borrowed, as below
    const bool holding = HoldsScopeLock(task, NodeScope(node->Type));
    NodeScopeLock lock(task, node->Type);
    Q9_Var *cell = nullptr;
    if (!FindElement(node, false, cell)) return RK_PENDING;
    if (!cell) return Fail(missingStatus);
    return CellResult(cell, out, holding);
}

// Elements are evaluated last to first (a program sees it through calls in the literal).
int EvalListLiteral(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    auto list = std::make_unique<Q9_List>();
    for (int i = node->NumItems - 1; i >= 0; --i) {
        Q9_Value item;
        item.Kind = Evaluate(node->Items[i], item.Out, task);
        if (!item.Ok()) return item.Kind;
        list->Set(i, item.TakeCell());
    }
    out.List = list.release();
    return RK_LIST_OWNED;
}

// Result nodes of calls go round between the callee that makes them and the caller that reads
// or discards them: this thread keeps one spare number node (whose value has been read) and one
// spare empty-text node (the result of procedures and of push) instead of freeing them and
// making others for the next call.
struct SpareResultNodes {
    Q9_ObjNode *Number = nullptr;
    Q9_ObjNode *EmptyText = nullptr;
    ~SpareResultNodes() {
        delete Number;
        delete EmptyText;
    }
};
thread_local SpareResultNodes t_spareNodes;

// A node that holds its value and nothing else (no operands, items or name).
bool IsPlainValueNode(const Q9_ObjNode *node) {
    return !node->Left && !node->Right && !node->Items && !node->NameBuf;
}

// Keeps a plain number node or empty-text node as the spare of its kind; true when kept.
bool KeepAsSpare(Q9_ObjNode *node) {
    if (!IsPlainValueNode(node)) return false;
    if (node->Type == NK_NUMBER && !t_spareNodes.Number) {
        t_spareNodes.Number = node;
        return true;
    }
    if (node->Type == NK_STRING && node->Data.Str && node->Data.Str[0] == '\0' &&
        !t_spareNodes.EmptyText) {
        t_spareNodes.EmptyText = node;
        return true;
    }
    return false;
}

int TakeCallResultNode(Q9_ObjNode *made, Q9_EvalOut &out);

// The number a user function hands back is read here; a result node is taken apart by
// TakeCallResultNode.
[[gnu::always_inline]] inline int EvalCall(Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    Q9_CallResult value;
    if (!CallValue(node, task, value)) return RK_PENDING;
    if (value.IsNumber) {
        out.Num = value.Number;
        return RK_NUMBER;
    }
    Q9_ObjNode *made = value.Node;
    if (made->Type == NK_NUMBER) { // a built-in's: read, and the node kept for the next one
        out.Num = made->Data.Num;
        if (!KeepAsSpare(made)) delete made;
        return RK_NUMBER;
    }
    return TakeCallResultNode(made, out);
}

// A call's result node: its contents move into the output slots.
int TakeCallResultNode(Q9_ObjNode *made, Q9_EvalOut &out) {
    if (made->Type == NK_NUMBER) { // a built-in's: read, and the node kept for the next one
        out.Num = made->Data.Num;
        if (!KeepAsSpare(made)) delete made;
        return RK_NUMBER;
    }
    std::unique_ptr<Q9_ObjNode> result(made);
    switch (result->Type) {
    case NK_STRING:
        out.Str = result->Data.Str;
        result->Data.Str = nullptr;
        return RK_STRING_OWNED;
    case NK_LISTVALUE:
        out.List = result->Data.List;
        result->Data.List = nullptr;
        return RK_LIST_OWNED;
    case NK_AAVALUE:
        out.Table = result->Data.Table;
        result->Data.Table = nullptr;
        return RK_AARRAY_OWNED;
    default:
        InternalError("Q9_ObjNode::EvalExpr: Var->Type=0x%08lX", static_cast<long>(result->Type));
    }
}

// Makes a borrowed value an owned copy, for a value that must survive an evaluation that may
// change the variable it came from.
void MakeOwned(Q9_Value &value) {
    switch (value.Kind) {
    case RK_STRING:
        value.Out.Str = Q9_StrDup(value.Out.Str);
        value.Kind = RK_STRING_OWNED;
        break;
    case RK_LIST:
        value.Out.List = value.Out.List->Copy();
        value.Kind = RK_LIST_OWNED;
        break;
    case RK_AARRAY:
        value.Out.Table = value.Out.Table->Copy();
        value.Kind = RK_AARRAY_OWNED;
        break;
    default:
        break;
    }
}

Q9_Operand OperandOf(const Q9_Value &value) {
    return value.Kind == RK_NUMBER ? Q9_Operand::Number(value.Out.Num)
                                   : Q9_Operand::String(value.Out.Str);
}

struct OperatorError {
    const char *Key;
    int Status;
};

// The error keys of the shared operator function and the statuses they become here.
constexpr OperatorError kOperatorErrors[] = {
    {kMsgDiv0, ES_DIV0},
    {kMsgIllegASGN, ES_ASSIGN_IN_EXPR},
    {kMsgIllegOp, ES_ILLEGOP},
};

int StatusOfOperatorError(const char *key) {
    for (const OperatorError &e : kOperatorErrors) {
        if (std::strcmp(e.Key, key) == 0) return e.Status;
    }
    return ES_ILLEGOP;
}

int OperatorResult(const Q9_OpResult &result, Q9_EvalOut &out) {
    if (result.Failed()) return Fail(StatusOfOperatorError(result.ErrKey));
    if (result.IsString) {
        out.Str = Q9_StrDup(result.Str);
        return RK_STRING_OWNED;
    }
    out.Num = result.Num;
    return RK_NUMBER;
}

// The left list is adopted when owned and copied when borrowed; the right list's elements are
// moved when it is owned and copied when borrowed.
int ConcatLists(Q9_Value &left, Q9_Value &right, Q9_EvalOut &out) {
    Q9_List *result = left.Kind == RK_LIST_OWNED ? left.Out.List : left.Out.List->Copy();
    left.Out.List = nullptr;
    left.Kind = 0;
    result->AppendAll(*right.Out.List, right.Kind == RK_LIST_OWNED);
    out.List = result;
    return RK_LIST_OWNED;
}

// Lists, arrays and failures among the operands: a list wins, then the first failure.
int NonScalarOperands(const Q9_Value &left, const Q9_Value &right) {
    if (left.IsList() || right.IsList()) return Fail(ES_LIST_IN_EXPR);
    if (!left.Ok()) return left.Kind;
    if (!right.Ok()) return right.Kind != 0 ? right.Kind : RK_PENDING;
    return Fail(ES_AARRAY_IN_EXPR);
}

} // namespace

namespace {

// Both operands are evaluated (no short-circuit), the right one only when the left one
// succeeded and nothing is pending.
// Evaluate for an operand: a call of a user function, as in "f(n - 1) + f(n - 2)", goes to the
// call at once.
inline int EvaluateOperand(Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    if (node->Type == NK_UCALL && !task->Error.Pending) return EvalCall(node, out, task);
    return Evaluate(node, out, task);
}

// CombineOperands for everything but two numbers that the operator takes.
int CombineOtherOperands(const Q9_ObjNode *node, Q9_Value &left, Q9_Value &right, Q9_EvalOut &out) {
    if (IsScalarKind(left.Kind) && IsScalarKind(right.Kind)) {
        if (node->Type == NK_CONCAT) { // the text is built in place: long texts grow this way
            out.Str = ConcatenateOperands(OperandOf(left), OperandOf(right));
            return RK_STRING_OWNED;
        }
        return OperatorResult(ApplyBinaryOperator(node->Type, OperandOf(left), OperandOf(right)),
                              out);
    }
    if (node->Type == NK_CONCAT && left.IsList() && right.IsList()) {
        return ConcatLists(left, right, out);
    }
    return NonScalarOperands(left, right);
}

// The value of a binary operator over its evaluated operands.
[[gnu::always_inline]] inline int CombineOperands(const Q9_ObjNode *node, Q9_Value &left,
                                                  Q9_Value &right, Q9_EvalOut &out) {
    if (left.Kind == RK_NUMBER && right.Kind == RK_NUMBER &&
        ApplyNumericOperator(node->Type, left.Out.Num, right.Out.Num, out.Num)) {
        return RK_NUMBER;
    }
    return CombineOtherOperands(node, left, right, out);
}

// A binary operator whose left operand has been evaluated: the right one is evaluated only when
// the left one succeeded and nothing is pending.
[[gnu::always_inline]] inline int FinishBinary(const Q9_ObjNode *node, Q9_Value &left,
                                               Q9_EvalOut &out, TaskContext *task) {
    Q9_Value right;
    if (left.Ok() && !task->Error.Pending) {
        if (IsBorrowedKind(left.Kind) && MayChangeValues(node->Right)) MakeOwned(left);
        right.Kind = EvaluateOperand(node->Right, right.Out, task);
    }
    return CombineOperands(node, left, right, out);
}

// One operand of EvalCallOperands: a call's number or a plain number expression's. Otherwise
// 'value' holds what the operand gave (a call's other result, or the general evaluation's) and
// the caller goes on with the general rules.
[[gnu::always_inline]] inline bool CallOrQuickNumber(Q9_ObjNode *operand, TaskContext *task,
                                                     double &number, Q9_Value &value) {
    if (operand->Type == NK_UCALL) {
        Q9_CallResult result;
        if (!CallValue(operand, task, result)) {
            value.Kind = RK_PENDING;
            return false;
        }
        if (result.IsNumber) {
            number = result.Number;
            return true;
        }
        value.Kind = TakeCallResultNode(result.Node, value.Out);
        return false;
    }
    if (QuickNumber(operand, task, number)) return true;
    value.Kind = Evaluate(operand, value.Out, task);
    return false;
}

// "f(n - 1) + f(n - 2)": both numbers come straight from the calls. Any other value of an operand
// (evaluated once, as always) goes on by the general rules.
int EvalCallOperands(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    double a = 0;
    double b = 0;
    Q9_Value left;
    if (!CallOrQuickNumber(node->Left, task, a, left)) return FinishBinary(node, left, out, task);
    if (task->Error.Pending) return RK_PENDING;
    Q9_Value right;
    if (CallOrQuickNumber(node->Right, task, b, right) &&
        ApplyNumericOperator(node->Type, a, b, out.Num))
        return RK_NUMBER;
    left.Kind = RK_NUMBER;
    left.Out.Num = a;
    if (right.Kind == 0) { // both numbers: the operator declined (a division by zero)
        right.Kind = RK_NUMBER;
        right.Out.Num = b;
    }
    return CombineOperands(node, left, right, out);
}

int EvalBinary(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    if (QuickNumber(node, task, out.Num)) return RK_NUMBER;
    if (node->EvalShape.load(std::memory_order_relaxed) == Q9_ObjNode::ShapeCallOperands)
        return EvalCallOperands(node, out, task);
    Q9_Value left;
    left.Kind = EvaluateOperand(node->Left, left.Out, task);
    return FinishBinary(node, left, out, task);
}

int EvalUnary(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    Q9_Value operand;
    operand.Kind = Evaluate(node->Right, operand.Out, task);
    if (IsScalarKind(operand.Kind)) {
        return OperatorResult(ApplyUnaryOperator(node->Type, OperandOf(operand)), out);
    }
    if (operand.IsList()) return Fail(ES_LIST_IN_EXPR);
    if (!operand.Ok()) return operand.Kind;
    return Fail(ES_AARRAY_IN_EXPR);
}

int Evaluate(Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    if (task->Error.Pending) return RK_PENDING;
    switch (node->Type) {
    case NK_NUMBER:
        out.Num = node->Data.Num;
        return RK_NUMBER;
    case NK_STRING:
        out.Str = node->Data.Str;
        return RK_STRING;
    case NK_NAME:
        return ReadLocal(node, out, task);
    case NK_CNAME:
        return ReadCommon(node, out, task);
    case NK_GNAME:
        return ReadGlobal(node, out, task);
    case NK_AELEM:
        return ReadElement(node, out, task, ES_VARLAU);
    case NK_CAELEM:
        return ReadElement(node, out, task, ES_VARCAU);
    case NK_GAELEM:
        return ReadElement(node, out, task, ES_VARGAU);
    case NK_LELEM:
        return ReadElement(node, out, task, ES_VARLLU);
    case NK_CLELEM:
        return ReadElement(node, out, task, ES_VARCLU);
    case NK_GLELEM:
        return ReadElement(node, out, task, ES_VARGLU);
    case NK_LISTLIT:
        return EvalListLiteral(node, out, task);
    case NK_UCALL:
    case NK_DCALL:
    case NK_BCALL:
        return EvalCall(node, out, task);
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
        return EvalBinary(node, out, task);
    case NK_NOT:
    case NK_NEG:
        return EvalUnary(node, out, task);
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

Q9_ObjNode *MakeNumberResult(double n) {
    Q9_ObjNode *node = t_spareNodes.Number;
    if (!node) return Q9_ObjNode::MakeNumber(n);
    t_spareNodes.Number = nullptr;
    node->Data.Num = n;
    return node;
}

Q9_ObjNode *MakeEmptyTextResult() {
    Q9_ObjNode *node = t_spareNodes.EmptyText;
    if (!node) return Q9_ObjNode::MakeString("");
    t_spareNodes.EmptyText = nullptr;
    return node;
}

void DiscardResult(Q9_ObjNode *node) {
    if (node && !KeepAsSpare(node)) delete node;
}

int Q9_ObjNode::EvalExpr(Q9_EvalOut &out) {
    return Evaluate(this, out, CurrentTask());
}

void FreeEvalResult(int kind, Q9_EvalOut &out) {
    switch (kind) {
    case RK_STRING_OWNED:
        Q9_StrFree(const_cast<char *>(out.Str));
        break;
    case RK_LIST_OWNED:
        delete out.List;
        break;
    case RK_AARRAY_OWNED:
        delete out.Table;
        break;
    default:
        break;
    }
    out = Q9_EvalOut{};
}

int Q9_Value::Eval(Q9_ObjNode *node) {
    Reset();
    Kind = node->EvalExpr(Out);
    return Kind;
}

int EvaluateInTask(Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    return Evaluate(node, out, task);
}

int EvaluateCallOperands(const Q9_ObjNode *node, Q9_EvalOut &out, TaskContext *task) {
    if (task->Error.Pending) return RK_PENDING;
    return EvalCallOperands(node, out, task);
}

Q9_Var *Q9_Value::TakeCell() {
    Q9_Var *cell = nullptr;
    switch (Kind) {
    case RK_NUMBER:
        cell = Q9_Var::MakeNumber(Out.Num);
        break;
    case RK_STRING:
        cell = Q9_Var::MakeString(Out.Str);
        break;
    case RK_STRING_OWNED:
        cell = Q9_Var::MakeTakenString(const_cast<char *>(Out.Str));
        break;
    case RK_LIST:
        cell = Q9_Var::MakeList(Out.List->Copy());
        break;
    case RK_LIST_OWNED:
        cell = Q9_Var::MakeList(Out.List);
        break;
    case RK_AARRAY:
        cell = Q9_Var::MakeAArray(Out.Table->Copy());
        break;
    case RK_AARRAY_OWNED:
        cell = Q9_Var::MakeAArray(Out.Table);
        break;
    default:
        return nullptr;
    }
    Kind = 0;
    Out = Q9_EvalOut{};
    return cell;
}

Q9_ObjNode *Q9_Value::TakeNode() {
    Q9_ObjNode *node = nullptr;
    switch (Kind) {
    case RK_NUMBER:
        node = MakeNumberResult(Out.Num);
        break;
    case RK_STRING:
        node = Q9_ObjNode::MakeString(Out.Str);
        break;
    case RK_STRING_OWNED:
        node = new Q9_ObjNode(NK_STRING);
        node->Data.Str = const_cast<char *>(Out.Str);
        break;
    case RK_LIST:
    case RK_LIST_OWNED:
        node = new Q9_ObjNode(NK_LISTVALUE);
        node->Data.List = Kind == RK_LIST ? Out.List->Copy() : Out.List;
        break;
    case RK_AARRAY:
    case RK_AARRAY_OWNED:
        node = new Q9_ObjNode(NK_AAVALUE);
        node->Data.Table = Kind == RK_AARRAY ? Out.Table->Copy() : Out.Table;
        break;
    default:
        return nullptr;
    }
    Kind = 0;
    Out = Q9_EvalOut{};
    return node;
}

bool EvalNumber(Q9_ObjNode *node, double &out) {
    Q9_Value value;
    switch (value.Eval(node)) {
    case RK_NUMBER:
        out = value.Out.Num;
        return true;
    case RK_STRING:
    case RK_STRING_OWNED:
        out = StrToNum(value.Out.Str);
        return true;
    default:
        return FailNotScalar(value);
    }
}

bool EvalString(Q9_ObjNode *node, std::string &out) {
    Q9_Value value;
    switch (value.Eval(node)) {
    case RK_NUMBER:
        out = NumToArg(value.Out.Num);
        return true;
    case RK_STRING:
    case RK_STRING_OWNED:
        out = value.Out.Str;
        return true;
    default:
        return FailNotScalar(value);
    }
}

bool EvalStringRef(Q9_ObjNode *node, const char *&text, Q9_Value &holder) {
    switch (holder.Eval(node)) {
    case RK_NUMBER:
        // The holder keeps the formatted number, so the text lives as long as it.
        holder.Out.Str = Q9_StrDup(NumToArg(holder.Out.Num));
        holder.Kind = RK_STRING_OWNED;
        text = holder.Out.Str;
        return true;
    case RK_STRING:
    case RK_STRING_OWNED:
        text = holder.Out.Str;
        return true;
    default:
        return FailNotScalar(holder);
    }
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
    Q9_Value value;
    switch (value.Eval(&tree)) {
    case RK_NUMBER:
        SetEvalResult(task, NumToDisplay(value.Out.Num), 2);
        return;
    case RK_STRING:
    case RK_STRING_OWNED:
        SetEvalResult(task, QuotedText(value.Out.Str), 2);
        return;
    case RK_LIST:
    case RK_LIST_OWNED:
        SetEvalResult(task, ListText(value.Out.List), 2);
        return;
    case RK_AARRAY:
    case RK_AARRAY_OWNED:
        SetEvalResult(task, FormatMsg(MSG_EDI, kMsgEvalAA, value.Out.Table->NumEntries), 1);
        return;
    default:
        break;
    }
    if (task->Error.Pending) {
        SetEvalResult(task, task->Error.Text, 1);
        task->ClearError();
        return;
    }
    SetEvalResult(task, "???", 1);
}

} // namespace q9
