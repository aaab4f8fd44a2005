// Elements of lists and associative arrays in the three scopes: container resolution with
// creation on first use, the key and index rules, element lookup and store, the target of the
// list built-ins, and defined().
//
// An element node is a chain: A{x}[2]{y} is the element y of the element 2 of the element x of
// the variable A. The chain is walked from the variable outwards, evaluating each level's key
// on the way. Every level that is not a container of the needed kind is turned into an empty
// one, lookups included. A key expression that may change variables (a call, or an element
// access, which itself turns cells into containers) can free the cells already reached, so
// after such a key the walk starts again from the variable with the keys already evaluated.
#include "runtime/elements.h"

#include "runtime/eval.h"
#include "runtime/eval_fast.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/task_context.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace q9 {

namespace {

enum Scope : int { kLocal = 0, kCommon = 1, kGlobal = 2 };

// The largest list index; a larger (or negative, or NaN) index is "listNI".
constexpr double kMaxListIndex = 16777216;
constexpr int kArrayBuckets = 16;

bool IsArrayElement(int kind) {
    return kind >= NK_AELEM && kind <= NK_GAELEM;
}
bool IsListElement(int kind) {
    return kind >= NK_LELEM && kind <= NK_GLELEM;
}
bool IsElement(int kind) {
    return IsArrayElement(kind) || IsListElement(kind);
}
bool IsVariable(int kind) {
    return kind >= NK_NAME && kind <= NK_GNAME;
}

Q9_VarTable &ScopeTableOfScope(TaskContext *task, int scope) {
    switch (scope) {
    case kCommon:
        return task->World->Common;
    case kGlobal:
        return GlobalTable();
    default:
        return *task->Locals;
    }
}

int ContainerType(bool list) {
    return list ? Q9T_LIST : Q9T_AARRAY;
}

Q9_Var *NewContainer(bool list) {
    return list ? Q9_Var::MakeList(new Q9_List)
                : Q9_Var::MakeAArray(new Q9_VarTable(kArrayBuckets));
}

// Changes the cell itself rather than replacing it, so that every holder of the cell (an
// indirect parameter bound to it) keeps seeing the variable.
void MakeContainer(Q9_Var *cell, bool list) {
    if (list) {
        cell->SetList(new Q9_List);
    } else {
        cell->SetAArray(new Q9_VarTable(kArrayBuckets));
    }
}

// The decimal text of the number rounded half away from zero, as a 64-bit integer (keys like
// 3000000000 need more than 32 bits, which is all some platforms' long has). Numbers beyond
// that range (and NaN) saturate instead of overflowing the conversion.
size_t NumberKey(double n, char *buffer, size_t size) {
    constexpr double kKeyLimit = 9223372036854775808.0; // 2^63
    const double rounded = RoundHalfAway(n);
    int64_t key = INT64_MIN;
    if (rounded >= kKeyLimit) {
        key = INT64_MAX;
    } else if (rounded >= -kKeyLimit) {
        key = static_cast<int64_t>(rounded);
    }
    const auto result = std::to_chars(buffer, buffer + size, key);
    return static_cast<size_t>(result.ptr - buffer);
}

// One level of an element chain and its evaluated key.
struct Level {
    Q9_ObjNode *Node = nullptr; // the element node
    bool List = false;          // L[i] rather than A{k}
    bool KeyMayChange = false;  // evaluating the key may change or free cells
    bool StableKey = false;     // the key must outlive later evaluations
    Q9_Value Value;             // the evaluated key; keeps an owned text alive
    std::string Copy;           // a copy of a borrowed text that must stay valid
    const char *Text = nullptr; // array key
    size_t Length = 0;
    int Index = 0; // list index
    char Number[24] = {};
};

// The variable at the root of a chain, made a container of the kind its first level needs.
Q9_Var *ResolveBaseCell(TaskContext *task, int scope, const Q9_ObjNode *base, bool list) {
    Q9_VarTable &table = ScopeTableOfScope(task, scope);
    Q9_Var *cell = table.Find(base->LowerName());
    if (!cell) {
        cell = NewContainer(list);
        table.Set(base->LowerName(), cell, true, true);
    } else if (cell->Type != ContainerType(list)) {
        MakeContainer(cell, list);
    }
    return cell;
}

Q9_Var *LookupAt(Q9_Var *container, const Level &l) {
    if (l.List) return container->List->Get(l.Index);
    return container->Table->Find(std::string_view(l.Text, l.Length));
}

// Insert-or-replace: the cell that was there is destroyed.
void PutAt(Q9_Var *container, const Level &l, Q9_Var *cell) {
    if (l.List) {
        container->List->Set(l.Index, cell);
    } else {
        container->Table->Set(std::string_view(l.Text, l.Length), cell, true, true);
    }
}

bool FailKey(const char *containerName, int status) {
    ReportEvalError(status, containerName);
    return false;
}

bool SetListIndex(Level &l, double index, const char *containerName) {
    if (!(index >= 0 && index <= kMaxListIndex)) return FailKey(containerName, ES_LISTNI);
    l.Index = static_cast<int>(RoundHalfAway(index));
    return true;
}

void StabilizeKeyText(Level &level) {
    if (level.Text == level.Number || level.Value.Kind() != RK_STRING) return;
    level.Copy.assign(level.Text, level.Length);
    level.Text = level.Copy.c_str();
}

// The key of a level from its evaluated value; 'containerName' names the container in
// messages.
bool KeyOfValue(Level &l, const char *containerName) {
    const Q9_Value &value = l.Value;
    switch (value.Kind()) {
    case RK_NUMBER:
        if (l.List) return SetListIndex(l, value.Num(), containerName);
        l.Length = NumberKey(value.Num(), l.Number, sizeof l.Number);
        l.Text = l.Number;
        return true;
    case RK_STRING:
    case RK_STRING_OWNED:
        if (l.List) return SetListIndex(l, StrToNum(value.Str()), containerName);
        l.Text = value.Str();
        l.Length = std::strlen(l.Text);
        if (l.StableKey) StabilizeKeyText(l);
        return true;
    case RK_LIST:
    case RK_LIST_OWNED:
        return FailKey(containerName, l.List ? ES_LISTBI : ES_AABI);
    case RK_AARRAY:
    case RK_AARRAY_OWNED:
        return FailKey(containerName, l.List ? ES_LISTBA : ES_AABN);
    default:
        return false;
    }
}

// The value of a key expression. A task-local variable or a constant, the usual keys, is read
// without the evaluator's dispatch; it is the value the evaluator would give.
Q9_Value KeyValue(Q9_ObjNode *key, TaskContext *task) {
    if (key->Type == NK_NAME) {
        const Q9_Var *cell = task->Locals->Find(key->LowerName());
        if (cell && cell->Type == Q9T_STRING) return Q9_Value::OfText(cell->Str);
        if (cell && cell->Type == Q9T_NUMBER) return Q9_Value::OfNumber(cell->Num);
    } else if (key->Type == NK_STRING) {
        return Q9_Value::OfText(key->Data.Str);
    }
    return EvalExpr(key, task);
}

// A chain of one level on a variable whose key reads no element and calls nothing, as in
// A{k}, A{"k" . i} and L[i + 1]: evaluating its key changes no cell, so its walk needs
// neither keys kept across evaluations nor a second look at the variable.
bool IsSingleLevelTree(const Q9_ObjNode *element) {
    return IsElement(element->Type) && element->Left->Type == NK_NAME &&
           !MayChangeValues(element->Right);
}

// The notes kept in Q9_ObjNode::ElementShape: whether the node is a single level, and, for the
// target of an assignment, what the right side of that one statement may do to it.
enum ElementShapeNote : unsigned char {
    kShapeNoted = 1,
    kShapeSingle = 2,
    kRightNoted = 4,
    kRightChangesNothing = 8, // the right side changes no value at all
    kRightReadsSiblings = 16, // it only reads elements of the target's variable (see below)
    kUpdateNoted = 32,
    kUpdatesItself = 64, // the right side is "target op number expression" (QuickElementUpdate)
};

// IsSingleLevelTree, noted on the node's first use: trees do not change once compiled.
bool IsSingleLevel(const Q9_ObjNode *element) {
    unsigned char shape = element->ElementShape.load(std::memory_order_relaxed);
    if ((shape & kShapeNoted) == 0) {
        const unsigned char noted = kShapeNoted | (IsSingleLevelTree(element) ? kShapeSingle : 0);
        shape = element->ElementShape.fetch_or(noted, std::memory_order_relaxed) | noted;
    }
    return (shape & kShapeSingle) != 0;
}

// Find and store for a single level, in the order of the general walk: the variable is made a
// container first, then the key is evaluated.
class SingleLevel {
public:
    explicit SingleLevel(Q9_ObjNode *node)
        : task(CurrentTask()), element(node), scope(NodeScope(node->Type)) {
        level.Node = node;
        level.List = IsListElement(node->Type);
    }

    bool Find(bool create, Q9_Var *&cell) {
        cell = nullptr;
        if (task->Error.Pending) return false;
        if (scope != kLocal) {
            NodeScopeLock lock(task, element->Type);
            return FindLocked(create, cell);
        }
        return FindLocked(create, cell);
    }

    bool Store(Q9_Var *cell) {
        std::unique_ptr<Q9_Var> owned(cell);
        if (task->Error.Pending) return false;
        NodeScopeLock lock(task, element->Type);
        Q9_Var *container = nullptr;
        if (!Reach(container)) return false;
        // The element replaced may be the very cell whose text is the key.
        if (!level.List && level.Text != level.Number) {
            level.Copy.assign(level.Text, level.Length);
            level.Text = level.Copy.c_str();
        }
        PutAt(container, level, owned.release());
        return true;
    }

private:
    bool Reach(Q9_Var *&container) {
        container = ResolveBaseCell(task, scope, element->Left, level.List);
        if (!level.List && DirectTextKey()) return true;
        level.Value = KeyValue(element->Right, task);
        return KeyOfValue(level, element->Left->WrittenName());
    }

    // The usual array keys, a text constant or a task-local variable that holds a text, are
    // read in place with the length their text keeps; anything else is evaluated.
    bool DirectTextKey() {
        const Q9_ObjNode *key = element->Right;
        const char *text = nullptr;
        if (key->Type == NK_STRING) {
            text = key->Data.Str;
        } else if (key->Type == NK_NAME) {
            const Q9_Var *cell = task->Locals->Find(key->LowerName());
            if (cell && cell->Type == Q9T_STRING) text = cell->Str;
        }
        if (!text) return false;
        level.Text = text;
        level.Length = Q9_StrLength(text);
        return true;
    }

    bool FindLocked(bool create, Q9_Var *&cell) {
        Q9_Var *container = nullptr;
        if (!Reach(container)) return false;
        cell = LookupAt(container, level);
        if (!cell && create) {
            // The caller gives the new element its value at once.
            cell = Q9_Var::MakeNumber(0);
            PutAt(container, level, cell);
        }
        return true;
    }

    TaskContext *task;
    Q9_ObjNode *element;
    int scope;
    Level level;
};

class ElementWalk {
public:
    ElementWalk(Q9_ObjNode *element, bool store);
    ElementWalk(const ElementWalk &) = delete;
    ElementWalk &operator=(const ElementWalk &) = delete;

    bool Find(bool create, Q9_Var *&cell);
    bool Store(Q9_Var *cell);

private:
    static constexpr int kInlineLevels = 3;

    [[noreturn]] void IllegalNode(const Q9_ObjNode *node, bool list) const;
    bool Reach(Q9_Var *&container);
    Q9_Var *ResolveBase();
    Q9_Var *ContainerOf(int level);
    Q9_Var *EnsureContainer(Q9_Var *container, int level, Q9_Var *child);
    bool EvalKey(int level);
    const char *ContainerName(int level) const;
    Q9_Var *Lookup(Q9_Var *container, int level) const;
    void Put(Q9_Var *container, int level, Q9_Var *cell) const;

    TaskContext *task;
    Q9_ObjNode *element;
    Q9_ObjNode *base = nullptr;
    bool store;
    int scope;
    int count = 0;
    Level inlineLevels[kInlineLevels];
    std::unique_ptr<Level[]> heapLevels;
    Level *levels = inlineLevels;
};

ElementWalk::ElementWalk(Q9_ObjNode *node, bool isStore)
    : task(CurrentTask()), element(node), store(isStore), scope(NodeScope(node->Type)) {
    Q9_ObjNode *n = node;
    Q9_ObjNode *innermost = node;
    for (; IsElement(n->Type); n = n->Left) {
        innermost = n;
        ++count;
    }
    base = n;
    if (count == 0 || base->Type != NK_NAME) IllegalNode(base, IsListElement(innermost->Type));
    if (count > kInlineLevels) {
        heapLevels = std::make_unique<Level[]>(static_cast<size_t>(count));
        levels = heapLevels.get();
    }
    int i = count;
    for (n = node; IsElement(n->Type); n = n->Left) {
        Level &level = levels[--i];
        level.Node = n;
        level.List = IsListElement(n->Type);
        level.KeyMayChange = MayChangeValues(n->Right);
    }
    bool laterMayChange = false;
    for (i = count - 1; i >= 0; --i) {
        levels[i].StableKey = levels[i].KeyMayChange || laterMayChange;
        laterMayChange = laterMayChange || levels[i].KeyMayChange;
    }
}

// A node where a variable was expected; the text names the operation that met it (that of
// the innermost element).
void ElementWalk::IllegalNode(const Q9_ObjNode *node, bool list) const {
    static const char *const kScopeLetters[] = {"", "C", "G"};
    const char *operation = store && count <= 1 ? "set" : "find";
    InternalError("%s%s%sElement: illegal type 0x%08lX", operation, kScopeLetters[scope],
                  list ? "List" : "AArray", static_cast<long>(node->Type));
}

Q9_Var *ElementWalk::ResolveBase() {
    return ResolveBaseCell(task, scope, base, levels[0].List);
}

Q9_Var *ElementWalk::Lookup(Q9_Var *container, int level) const {
    return LookupAt(container, levels[level]);
}

// Insert-or-replace: the cell that was there is destroyed.
void ElementWalk::Put(Q9_Var *container, int level, Q9_Var *cell) const {
    PutAt(container, levels[level], cell);
}

// The element of a level that is itself the container of the next level.
Q9_Var *ElementWalk::EnsureContainer(Q9_Var *container, int level, Q9_Var *child) {
    const bool list = levels[level + 1].List;
    if (child) {
        if (child->Type != ContainerType(list)) MakeContainer(child, list);
        return child;
    }
    Q9_Var *fresh = NewContainer(list);
    Put(container, level, fresh);
    return fresh;
}

// The container of a level, walked again from the variable with the keys already evaluated.
Q9_Var *ElementWalk::ContainerOf(int level) {
    Q9_Var *container = ResolveBase();
    for (int i = 0; i < level; ++i)
        container = EnsureContainer(container, i, Lookup(container, i));
    return container;
}

// Evaluates every key and ends with the container of the outermost level.
bool ElementWalk::Reach(Q9_Var *&container) {
    container = ResolveBase();
    for (int i = 0; i < count; ++i) {
        if (!EvalKey(i)) return false;
        if (levels[i].KeyMayChange) container = ContainerOf(i);
        if (i + 1 < count) container = EnsureContainer(container, i, Lookup(container, i));
    }
    return true;
}

const char *ElementWalk::ContainerName(int level) const {
    if (level == 0) return base->WrittenName();
    return levels[level - 1].List ? "(list)" : "(array)";
}

bool ElementWalk::EvalKey(int level) {
    Level &l = levels[level];
    l.Value = EvalExpr(l.Node->Right, task);
    return KeyOfValue(l, ContainerName(level));
}

bool ElementWalk::Find(bool create, Q9_Var *&cell) {
    cell = nullptr;
    if (task->Error.Pending) return false;
    NodeScopeLock lock(task, element->Type);
    Q9_Var *container = nullptr;
    if (!Reach(container)) return false;
    cell = Lookup(container, count - 1);
    if (!cell && create) {
        // The caller gives the new element its value at once.
        cell = Q9_Var::MakeNumber(0);
        Put(container, count - 1, cell);
    }
    return true;
}

bool ElementWalk::Store(Q9_Var *cell) {
    std::unique_ptr<Q9_Var> owned(cell);
    if (task->Error.Pending) return false;
    NodeScopeLock lock(task, element->Type);
    Q9_Var *container = nullptr;
    if (!Reach(container)) return false;
    // The element replaced may be the very cell whose text is the key.
    StabilizeKeyText(levels[count - 1]);
    Put(container, count - 1, owned.release());
    return true;
}

// Makes the target of a list built-in an empty list, creating the variable or element.
bool MakeEmptyListTarget(Q9_ObjNode *node, TaskContext *task, Q9_List *&list) {
    if (IsVariable(node->Type)) {
        NodeScopeLock lock(task, node->Type);
        Q9_VarTable &table = ScopeTableOf(task, node->Type);
        Q9_Var *cell = table.Find(node->LowerName());
        if (cell) {
            cell->SetList(new Q9_List);
        } else {
            cell = Q9_Var::MakeList(new Q9_List);
            table.Set(node->LowerName(), cell, true, true);
        }
        list = cell->List;
        return true;
    }
    if (!IsElement(node->Type)) return false;
    NodeScopeLock lock(task, node->Type);
    Q9_Var *cell = nullptr;
    if (!FindElement(node, true, cell)) return false;
    cell->SetList(new Q9_List);
    list = cell->List;
    return true;
}

Q9_Value BI_defined(Q9_ObjNode **args, int numArgs, TaskContext * /*task*/) {
    double value = 0;
    if (numArgs != 1) {
        SetTaskError(GetMsg(MSG_ETR, kMsgDefinedA));
        return Q9_Value::Failure();
    }
    if (!DefinedValue(args[0], value)) return Q9_Value::Failure();
    return Q9_Value::OfNumber(value);
}

} // namespace

int NodeScope(int kind) {
    switch (kind) {
    case NK_CNAME:
    case NK_CAELEM:
    case NK_CLELEM:
        return kCommon;
    case NK_GNAME:
    case NK_GAELEM:
    case NK_GLELEM:
        return kGlobal;
    default:
        return kLocal;
    }
}

bool HoldsScopeLock(const TaskContext *task, int scope) {
    switch (scope) {
    case kCommon:
        return task->CommonLockDepth > 0;
    case kGlobal:
        return task->GlobalLockDepth > 0;
    default:
        return true; // task-local values are never touched by another thread
    }
}

NodeScopeLock::NodeScopeLock(TaskContext *task, int nodeKind) {
    switch (NodeScope(nodeKind)) {
    case kCommon:
        common.emplace(task);
        break;
    case kGlobal:
        global.emplace(task);
        break;
    default:
        break;
    }
}

bool FindElement(Q9_ObjNode *element, bool create, Q9_Var *&cell) {
    if (IsSingleLevel(element)) return SingleLevel(element).Find(create, cell);
    ElementWalk walk(element, false);
    return walk.Find(create, cell);
}

bool StoreElement(Q9_ObjNode *element, Q9_Var *cell) {
    if (IsSingleLevel(element)) return SingleLevel(element).Store(cell);
    ElementWalk walk(element, true);
    return walk.Store(cell);
}

namespace {

// Reads of elements of the target's own variable, in the target's scope and of its kind, with
// keys that read no element and call nothing: the variable already is such a container, so
// these reads make, change and free no cell. Anything else that MayChangeValues names (a call,
// another element) may.
bool OnlyReadsSiblings(const Q9_ObjNode *target, const Q9_ObjNode *node) {
    if (!node) return true;
    switch (node->Type) {
    case NK_UCALL:
    case NK_DCALL:
    case NK_BCALL:
        return false;
    default:
        break;
    }
    if (IsElement(node->Type)) {
        return node->Type == target->Type && node->Left->Type == NK_NAME &&
               std::strcmp(node->Left->LowerName(), target->Left->LowerName()) == 0 &&
               !MayChangeValues(node->Right);
    }
    if (!OnlyReadsSiblings(target, node->Left) || !OnlyReadsSiblings(target, node->Right))
        return false;
    for (int i = 0; i < node->NumItems; ++i) {
        if (!OnlyReadsSiblings(target, node->Items[i])) return false;
    }
    return true;
}

// What the right side of the target's statement may do, noted on the target's first
// assignment (the target node belongs to that one statement).
unsigned char RightSideNote(const Q9_ObjNode *target, const Q9_ObjNode *expression) {
    unsigned char shape = target->ElementShape.load(std::memory_order_relaxed);
    if ((shape & kRightNoted) != 0) return shape;
    unsigned char noted = kRightNoted;
    if (!MayChangeValues(expression)) {
        noted |= kRightChangesNothing;
    } else if (IsSingleLevel(target) && OnlyReadsSiblings(target, expression)) {
        noted |= kRightReadsSiblings;
    }
    return target->ElementShape.fetch_or(noted, std::memory_order_relaxed) | noted;
}

// Whether two keys are the same variable or the same constant, so that they name one
// element wherever nothing runs between them.
bool SameKey(const Q9_ObjNode *a, const Q9_ObjNode *b) {
    if (a->Type != b->Type) return false;
    switch (a->Type) {
    case NK_NAME:
        return std::strcmp(a->LowerName(), b->LowerName()) == 0;
    case NK_STRING:
        return std::strcmp(a->Data.Str, b->Data.Str) == 0;
    case NK_NUMBER:
        return a->Data.Num == b->Data.Num;
    default:
        return false;
    }
}

// "A{k} = A{k} + n": the right side applies a numeric operator to the very element assigned.
bool UpdatesItself(const Q9_ObjNode *target, const Q9_ObjNode *expression) {
    if (!IsNumericOperator(expression->Type) || !IsSingleLevel(target)) return false;
    const Q9_ObjNode *operand = expression->Left;
    return operand->Type == target->Type && operand->Left->Type == NK_NAME &&
           std::strcmp(operand->Left->LowerName(), target->Left->LowerName()) == 0 &&
           SameKey(operand->Right, target->Right);
}

bool IsSelfUpdate(const Q9_ObjNode *target, const Q9_ObjNode *expression) {
    unsigned char shape = target->ElementShape.load(std::memory_order_relaxed);
    if ((shape & kUpdateNoted) == 0) {
        const unsigned char noted =
            kUpdateNoted | (UpdatesItself(target, expression) ? kUpdatesItself : 0);
        shape = target->ElementShape.fetch_or(noted, std::memory_order_relaxed) | noted;
    }
    return (shape & kUpdatesItself) != 0;
}

} // namespace

FastPath QuickElementUpdate(const Q9_ObjNode *target, const Q9_ObjNode *expression, Q9_Var *cell,
                            TaskContext *task) {
    if (cell->Type != Q9T_NUMBER || !IsSelfUpdate(target, expression) ||
        !HoldsScopeLock(task, NodeScope(target->Type)))
        return FastPath::General;
    double right = 0;
    double result = 0;
    if (!QuickNumber(expression->Right, task, right) ||
        !ApplyNumericOperator(expression->Type, cell->Num, right, result))
        return FastPath::General;
    cell->SetNumber(result);
    return FastPath::Done;
}

bool MayMoveElement(const Q9_ObjNode *target, const Q9_ObjNode *expression) {
    const unsigned char shape = RightSideNote(target, expression);
    if ((shape & kRightChangesNothing) != 0) return false;
    return (shape & kRightReadsSiblings) == 0 ||
           !HoldsScopeLock(CurrentTask(), NodeScope(target->Type));
}

bool ListTarget(Q9_ObjNode *node, bool create, Q9_List *&list, bool &owned) {
    list = nullptr;
    owned = false;
    TaskContext *task = CurrentTask();
    if (task->Error.Pending) return false;
    Q9_Value value = EvalExpr(node, task);
    if (value.IsList()) {
        owned = value.Kind() == RK_LIST_OWNED;
        list = owned ? value.TakeList() : value.List();
        return true;
    }
    value.Reset();
    if (!create) return false;
    // Only an error of the evaluation is forgotten; a Halt or a stop keeps unwinding the task.
    if (task->Error.Pending && task->Error.HaltKind != HALT_NONE) return false;
    task->ClearError();
    return MakeEmptyListTarget(node, task, list);
}

bool DefinedValue(Q9_ObjNode *node, double &out) {
    TaskContext *task = CurrentTask();
    if (IsVariable(node->Type)) {
        NodeScopeLock lock(task, node->Type);
        out = ScopeTableOf(task, node->Type).Find(node->LowerName()) ? 1 : 0;
        return true;
    }
    if (IsElement(node->Type)) {
        Q9_Var *cell = nullptr;
        if (!FindElement(node, false, cell)) return false;
        out = cell ? 1 : 0;
        return true;
    }
    SetTaskError(GetMsg(MSG_ETR, kMsgDefinedA));
    return false;
}

void RegisterScopeBuiltIns() {
    if (!Q9_CmdTable::SetHandler("defined", BI_defined)) {
        InternalError("RegisterScopeBuiltIns: no built-in defined");
    }
}

const Q9_Var *PeekLocalListElement(const Q9_ObjNode *element, TaskContext *task) {
    const Q9_ObjNode *base = element->Left;
    if (element->Type != NK_LELEM || base->Type != NK_NAME) return nullptr;
    const Q9_Var *variable = task->Locals->Find(base->LowerName());
    if (!variable || variable->Type != Q9T_LIST) return nullptr;
    double index = 0;
    if (!QuickNumber(element->Right, task, index)) return nullptr;
    if (!(index >= 0 && index <= kMaxListIndex)) return nullptr;
    // RoundHalfAway for an index in range, without a call: the fraction is exact here.
    int position = static_cast<int>(index);
    if (index - position >= 0.5) ++position;
    return variable->List->Peek(position);
}

bool IsVariableNode(int kind) {
    return IsVariable(kind);
}

bool IsElementNode(int kind) {
    return IsElement(kind);
}

Q9_VarTable &ScopeTableOf(TaskContext *task, int nodeKind) {
    return ScopeTableOfScope(task, NodeScope(nodeKind));
}

} // namespace q9
