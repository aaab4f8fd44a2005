// The call machinery: calls of user functions (direct and through a variable, $f()), calls of
// built-in functions, the Local statement and the exec() built-in.
//
// Parameters and Local names are bound in the task's one local table, each binding saving the
// cell the name had; a call undoes its bindings when it returns (dynamic scoping). A failure
// while a call is being set up aborts it at once with a Q9_Exception whose message waits in
// this thread's call-error buffer; doFCallLocal catches it and makes the message the task's
// pending error (unless an evaluation already recorded one). Bindings are applied only after
// every parameter has its cell, so an aborted call leaves the task's variables as they were.
#include "runtime/calls.h"

#include "core/cmd_table.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/eval.h"
#include "runtime/numeric_form.h"
#include "runtime/run_loop.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace q9 {

namespace {

// The message of the call being aborted on this thread.
thread_local std::string t_callError;

// A call needs this much stack left for its own frames, the evaluations of its body and the
// built-ins it calls; a deeper recursion stops with error "68" instead of overflowing.
constexpr uintptr_t kStackReserveBytes = uintptr_t{1} << 20;

// exec() of a text that fails to compile without a message (the sentence is its own key until
// the catalogue has one).
constexpr const char *kExecNoCompileText = "error, but could not figure out what it was";
// A built-in whose handler this runner does not install yet.
constexpr const char *kBuiltInMissing =
    "the built-in function %s() is not available in this runner yet";

[[noreturn]] void AbortCall() {
    throw Q9_Exception();
}

// Aborts the call with a catalogue message of the given category.
[[noreturn]] void FailCall(int32_t category, const char *key, ...) {
    va_list args;
    va_start(args, key);
    t_callError = FormatTextV(GetMsg(category, key), args);
    va_end(args);
    AbortCall();
}

// Aborts the call after an evaluation failed; the evaluation has recorded its error.
[[noreturn]] void AbortAfterEvaluation() {
    t_callError = GetMsg(MSG_ETR, "iErr"); // used only if no error was recorded after all
    AbortCall();
}

bool StackNearlyExhausted(const TaskContext *task) {
    if (!task->StackBase) return false;
    const auto base = reinterpret_cast<uintptr_t>(task->StackBase);
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here >= base) return false;
    return (base - here) + kStackReserveBytes > task->StackBytes;
}

bool RecursionTooDeep(const TaskContext *task) {
    return task->CallDepth >= task->MaxCallDepth || StackNearlyExhausted(task);
}

void CheckRecursion(const TaskContext *task) {
    if (RecursionTooDeep(task)) FailCall(MSG_ETR, "68", task->CallDepth);
}

// ---------------------------------------------------------------------------------------------
// Cells for new bindings

Q9_Var *EvaluateCell(Q9_ObjNode *expression, TaskContext *task) {
    if (double number = 0; QuickNumber(expression, task, number)) return Q9_Var::MakeNumber(number);
    Q9_Value value;
    value.Eval(expression, task);
    if (!value.Ok()) AbortAfterEvaluation();
    return value.TakeCell();
}

// A binding whose cell is ready but not yet in the table (a Local statement's). Plain cells
// belong to the binding until it is applied.
struct PreparedBinding {
    const char *Key;
    Q9_Var *Cell;
};

// A short array on the stack, on the heap when longer: calls and Local statements bind a few
// names, and the recursion bound counts on small frames.
template <typename T, int InlineCount> class SmallArray {
public:
    // The elements start unspecified (clearing the room on every call costs more than the
    // call's own work): the owner sets every element before anything reads it.
    explicit SmallArray(int count) : size(count) {
        if (count > InlineCount) {
            heap = std::make_unique<T[]>(static_cast<size_t>(count));
            items = heap.get();
        }
    }
    SmallArray(const SmallArray &) = delete;
    SmallArray &operator=(const SmallArray &) = delete;

    T &operator[](int i) { return items[i]; }
    int Size() const { return size; }
    T *begin() { return items; }
    T *end() { return items + size; }

private:
    static_assert(std::is_trivially_default_constructible_v<T>);
    int size;
    T inlineItems[InlineCount];
    std::unique_ptr<T[]> heap;
    T *items = inlineItems;
};

class PreparedBindings : public SmallArray<PreparedBinding, 8> {
public:
    explicit PreparedBindings(int count) : SmallArray(count) {
        for (PreparedBinding &binding : *this)
            binding = {nullptr, nullptr};
    }
    // Cells never applied (the statement failed half-way) go with the record.
    ~PreparedBindings() {
        for (const PreparedBinding &binding : *this)
            delete binding.Cell;
    }
    PreparedBindings(const PreparedBindings &) = delete;
    PreparedBindings &operator=(const PreparedBindings &) = delete;
};

// ---------------------------------------------------------------------------------------------
// Applying and undoing bindings

struct BindingList {
    Q9_Binding *Head = nullptr;
    Q9_Binding *Tail = nullptr;
};

// Binds every prepared cell under its name, keeping the cell the name had. The cells now
// belong to the table.
BindingList ApplyBindings(PreparedBindings &prepared, TaskContext *task) {
    BindingList list;
    for (PreparedBinding &item : prepared) {
        auto *binding = new Q9_Binding;
        binding->Key = item.Key;
        binding->Saved = task->Locals->Exchange(item.Key, item.Cell, true, &binding->SavedOwned);
        binding->Bound = item.Cell;
        item.Cell = nullptr;
        (list.Tail ? list.Tail->Next : list.Head) = binding;
        list.Tail = binding;
    }
    return list;
}

Q9_Binding *ReverseBindings(Q9_Binding *head) {
    Q9_Binding *reversed = nullptr;
    while (head) {
        Q9_Binding *next = head->Next;
        head->Next = reversed;
        reversed = head;
        head = next;
    }
    return reversed;
}

// Undoes the bindings, the latest first: a name bound twice in one call (a parameter and a
// Local of the same name, or a Local that runs in a loop) gets back, step by step, the cell
// it had before each binding, and every cell the call bound is destroyed on the way.
void UndoBindings(Q9_Binding *head, TaskContext *task) {
    Q9_Binding *binding = ReverseBindings(head);
    while (binding) {
        Q9_Binding *next = binding->Next;
        if (binding->Saved)
            task->Locals->Set(binding->Key, binding->Saved, binding->SavedOwned, true);
        else
            task->Locals->Remove(binding->Key);
        if (binding->Indirect) Q9_UnpinCell(binding->Bound);
        delete binding;
        binding = next;
    }
}

// Outside any call the new cells stay for the rest of the task: only the records and the
// cells they replaced go.
void KeepBindings(Q9_Binding *binding) {
    while (binding) {
        Q9_Binding *next = binding->Next;
        if (binding->Saved && binding->SavedOwned) Q9_DeleteCell(binding->Saved);
        delete binding;
        binding = next;
    }
}

void AppendToCurrentCall(const BindingList &list, TaskContext *task) {
    if ((task->BindHead == nullptr) != (task->BindTail == nullptr))
        InternalError("ParseTreeNode::doFCallLocal: TopFunction_ArgListStart != ArgListStart");
    (task->BindTail ? task->BindTail->Next : task->BindHead) = list.Head;
    task->BindTail = list.Tail;
}

// ---------------------------------------------------------------------------------------------
// Parameters

// One parameter of a function header. The name as written is only needed for messages.
struct Parameter {
    const Q9_ObjNode *NameNode;
    Q9_ObjNode *Default;
    bool Indirect;

    const char *Key() const { return NameNode->LowerName(); }
    const char *Name() const { return NameNode->WrittenName(); }
};

Parameter DescribeParameter(const Q9_ObjNode *node) {
    switch (node->Type) {
    case NK_NAME:
        return {node, nullptr, false};
    case NK_INDIRECT:
        return {node, nullptr, true};
    case NK_ASSIGN:
        return {node->Left, node->Right, false};
    default:
        InternalError("ParseTreeNode::doFCallLocal: illegal parameter type 0x%08lX",
                      static_cast<unsigned long>(node->Type));
    }
}

// The cell of a plain parameter: the argument's value, else the default's, else an empty
// string. Evaluated before any binding of the call, so both see the caller's variables.
Q9_Var *PlainParameterCell(const Parameter &parameter, Q9_ObjNode *argument, TaskContext *task) {
    if (argument) return EvaluateCell(argument, task);
    if (parameter.Default) return EvaluateCell(parameter.Default, task);
    return Q9_Var::MakeString("");
}

Q9_Var *LocalVariableCell(Q9_ObjNode *argument, TaskContext *task) {
    if (Q9_Var *cell = task->Locals->Find(argument->LowerName())) return cell;
    Q9_Var *cell = Q9_Var::MakeString("");
    task->Locals->Set(argument->LowerName(), cell, true, true);
    return cell;
}

Q9_Var *LocalElementCell(Q9_ObjNode *argument) {
    Q9_Var *cell = nullptr;
    if (!FindElement(argument, false, cell)) AbortAfterEvaluation();
    if (cell) return cell;
    cell = Q9_Var::MakeString("");
    if (!StoreElement(argument, cell)) AbortAfterEvaluation(); // the store destroyed it
    return cell;
}

// The caller's own cell for a *X parameter, created as an empty string when missing.
Q9_Var *IndirectParameterCell(const Parameter &parameter, Q9_ObjNode *argument,
                              const char *function, TaskContext *task) {
    if (!argument) FailCall(MSG_ETR, "funcNI", parameter.Name(), function);
    switch (argument->Type) {
    case NK_NAME:
        return LocalVariableCell(argument, task);
    case NK_AELEM:
    case NK_LELEM:
        return LocalElementCell(argument);
    case NK_CNAME:
    case NK_GNAME:
    case NK_CAELEM:
    case NK_GAELEM:
    case NK_CLELEM:
    case NK_GLELEM:
        FailCall(MSG_ETR, "funcGIND", parameter.Name());
    default:
        FailCall(MSG_ETR, "funcIIND", parameter.Name());
    }
}

// Gives a parameter's name back the cell it had before the call (or removes the name), through
// the entry it was bound in while no entry of the table has gone since ('removals' is the
// table's count as the bindings last saw it); the cell the call bound goes.
void RestoreParameter(Q9_VarTable &locals, const char *key, Q9_VarTable::Entry *entry,
                      Q9_Var *saved, bool savedOwned, uint64_t &removals) {
    const bool entryValid = locals.Removals() == removals;
    if (saved) {
        bool boundOwned = false;
        Q9_Var *bound = entryValid ? Q9_VarTable::ExchangeAt(entry, saved, savedOwned, &boundOwned)
                                   : locals.Exchange(key, saved, savedOwned, &boundOwned);
        if (bound && boundOwned && bound != saved) Q9_DeleteCell(bound);
    } else if (entryValid) {
        locals.RemoveEntry(entry);
        removals = locals.Removals(); // the other entries are still there
    } else {
        locals.Remove(key);
    }
}

// The parameters of a call that gives every argument of a function whose parameters are all
// plain: their values are computed (in the caller's variables) as the record is made, and
// bound by the call frame.
//
// A name that already holds a cell of the table's own that nothing pins (no *X parameter is
// bound to it) lends that cell to the parameter: the cell's value is put aside and given back
// when the call ends, so a call makes and frees no cell. Nothing else can see the difference:
// every other holder of a variable's cell changes it in place (never replaces or removes it
// while a call on top runs), and the cell's payload is kept, not freed, while it is put aside.
// Other names get a new cell of their own, as in the general path.
// 'Fixed' is the count of parameters when the class is made for one count (the loops then
// unroll), or 0 for any count up to kPlainInline.
constexpr int kPlainInline = 6;

template <int Fixed> class PlainBindings {
public:
    explicit PlainBindings(int parameters) : count(Fixed > 0 ? Fixed : parameters) {}
    // Computes the value of every parameter, in order. Not in the constructor: a failing
    // argument aborts the call by an exception, and only a finished record frees its cells.
    void Prepare(const Q9_ObjNode *header, const Q9_ObjNode *call, TaskContext *task) {
        for (int i = 0; i < Count(); ++i) {
            const Q9_ObjNode *parameter = header->Items[i];
            Binding &binding = bindings[i];
            binding.Key = (parameter->Type == NK_ASSIGN ? parameter->Left : parameter)->LowerName();
            binding.Cell = nullptr;
            if (!QuickNumber(call->Items[i], task, binding.Number))
                binding.Cell = EvaluateCell(call->Items[i], task);
            made = i + 1;
        }
    }
    // The one parameter's value, computed by the caller.
    void PrepareNumber(const char *key, double number) {
        static_assert(Fixed == 1);
        bindings[0].Key = key;
        bindings[0].Cell = nullptr;
        bindings[0].Number = number;
        made = 1;
    }
    // A call aborted while its arguments were computed frees the cells made so far.
    ~PlainBindings() {
        for (int i = 0; i < made; ++i)
            delete bindings[i].Cell;
    }
    PlainBindings(const PlainBindings &) = delete;
    PlainBindings &operator=(const PlainBindings &) = delete;

    void Apply(Q9_VarTable &locals) {
        for (int i = 0; i < Count(); ++i) {
            Binding &binding = bindings[i];
            const Q9_VarTable::Entry *entry = locals.FindEntry(binding.Key);
            binding.Lent = entry && entry->Owned && !Q9_IsPinned(entry->Value);
            if (binding.Lent) {
                binding.Held = entry->Value;
                binding.Put = binding.Held->TakeValue();
                if (binding.Cell) {
                    binding.Held->PutValue(binding.Cell->TakeValue());
                    delete binding.Cell;
                } else {
                    binding.Held->SetNumber(binding.Number);
                }
            } else {
                Q9_Var *cell = binding.Cell ? binding.Cell : Q9_Var::MakeNumber(binding.Number);
                binding.Entry = locals.ExchangeEntry(binding.Key, cell, true, &binding.Saved,
                                                     &binding.SavedOwned);
            }
            binding.Cell = nullptr;
        }
        made = 0; // the values belong to the table now
        removals = locals.Removals();
    }

    void Undo(Q9_VarTable &locals) {
        for (int i = Count() - 1; i >= 0; --i) {
            Binding &binding = bindings[i];
            if (binding.Lent)
                binding.Held->PutValue(binding.Put);
            else
                RestoreParameter(locals, binding.Key, binding.Entry, binding.Saved,
                                 binding.SavedOwned, removals);
        }
    }

private:
    struct Binding {
        const char *Key;
        Q9_Var *Cell; // the argument's value unless it is the number below
        double Number;
        bool Lent;    // the name's own cell holds the parameter
        Q9_Var *Held; // that cell, and the value put aside
        Q9_Var::Saved Put;
        Q9_VarTable::Entry *Entry; // otherwise: the entry bound, and the cell it had
        Q9_Var *Saved;
        bool SavedOwned;
    };
    // The count as the compiler can see it when it is fixed.
    int Count() const { return Fixed > 0 ? Fixed : count; }

    const int count;
    int made = 0;
    uint64_t removals = 0;
    Binding bindings[Fixed > 0 ? Fixed : kPlainInline];
};

// A parameter's binding for one call. It lives in the call's frame on the stack, not in the
// task's binding list, which holds the Local bindings made while the call runs: those are
// newer, so they are undone first.
struct ParameterBinding {
    Parameter Declared;
    Q9_Var *Cell;              // a plain cell belongs to the binding until it is applied
    Q9_Var *Saved;             // the cell the name had before, or none
    Q9_VarTable::Entry *Entry; // where the name is bound, while no entry is removed
    bool SavedOwned;
    bool Applied;
};

class ParameterBindings : public SmallArray<ParameterBinding, 6> {
public:
    using SmallArray::SmallArray;
    // A call aborted while its parameters were prepared frees the cells it made.
    ~ParameterBindings() {
        for (int i = 0; i < prepared; ++i) {
            const ParameterBinding &binding = (*this)[i];
            if (!binding.Applied && !binding.Declared.Indirect) delete binding.Cell;
        }
    }

    // Sets up binding i (the first 'i' are set up): its cell comes afterwards.
    ParameterBinding &Prepare(int i, const Q9_ObjNode *parameter) {
        ParameterBinding &binding = (*this)[i];
        binding = {DescribeParameter(parameter), nullptr, nullptr, nullptr, false, false};
        prepared = i + 1;
        return binding;
    }
    ParameterBindings(const ParameterBindings &) = delete;
    ParameterBindings &operator=(const ParameterBindings &) = delete;

    // Binds every cell under its name in parameter order, keeping the cell the name had. Plain
    // cells now belong to the table; an indirect one is pinned, as the body may destroy its
    // container.
    void Apply(Q9_VarTable &locals) {
        for (ParameterBinding &binding : *this) {
            const bool indirect = binding.Declared.Indirect;
            if (indirect) Q9_PinCell(binding.Cell);
            binding.Entry = locals.ExchangeEntry(binding.Declared.Key(), binding.Cell, !indirect,
                                                 &binding.Saved, &binding.SavedOwned);
            binding.Applied = true;
        }
        removals = locals.Removals();
    }

    // Gives every name back the cell it had, the last parameter first (a name bound twice gets
    // back, step by step, what it had before each binding); the cells the call bound go. The
    // entries are used again unless the body removed some entry of the table.
    void Undo(Q9_VarTable &locals) {
        for (int i = Size() - 1; i >= 0; --i) {
            ParameterBinding &binding = (*this)[i];
            if (!binding.Applied) continue;
            RestoreParameter(locals, binding.Declared.Key(), binding.Entry, binding.Saved,
                             binding.SavedOwned, removals);
            if (binding.Declared.Indirect) Q9_UnpinCell(binding.Cell);
        }
        prepared = 0; // nothing left for the destructor
    }

private:
    int prepared = 0;
    uint64_t removals = 0;
};

// The name a message gives the function: the one given, else the call's name as written (only
// looked up when a message needs it).
const char *FunctionName(const char *name, const Q9_ObjNode *call) {
    return name ? name : call->WrittenName();
}

// Prepares one binding per parameter, in parameter order. The values are computed first and
// the indirect cells afterwards: evaluating an argument may run a function that replaces or
// destroys a variable, which must not happen to a cell already chosen for a binding.
void PrepareParameters(const Q9_ObjNode *header, const Q9_ObjNode *call, const char *function,
                       ParameterBindings &bindings, TaskContext *task) {
    const int count = header->NumItems;
    bool anyIndirect = false;
    for (int i = 0; i < count; ++i) {
        ParameterBinding &binding = bindings.Prepare(i, header->Items[i]);
        Q9_ObjNode *argument = i < call->NumItems ? call->Items[i] : nullptr;
        if (binding.Declared.Indirect)
            anyIndirect = true;
        else
            binding.Cell = PlainParameterCell(binding.Declared, argument, task);
    }
    if (!anyIndirect) return;
    for (int i = 0; i < count; ++i) {
        Q9_ObjNode *argument = i < call->NumItems ? call->Items[i] : nullptr;
        if (bindings[i].Declared.Indirect)
            bindings[i].Cell = IndirectParameterCell(bindings[i].Declared, argument,
                                                     FunctionName(function, call), task);
    }
}

// ---------------------------------------------------------------------------------------------
// Calls

// The task's state that a call replaces for its duration and gives back afterwards.
template <typename Bindings> class CallFrame {
public:
    CallFrame(TaskContext *owner, Bindings &callParameters)
        : task(owner), parameters(callParameters), savedHead(owner->BindHead),
          savedTail(owner->BindTail), savedInLoop(owner->InLoop), savedBreak(owner->BreakPending),
          savedStatement(owner->CurrentStatement) {
        parameters.Apply(*task->Locals);
        task->BindHead = nullptr;
        task->BindTail = nullptr;
        task->InLoop = false;
        task->BreakPending = false;
        ++task->CallDepth;
    }
    // Undoes the call's bindings (the Local names bound during the call, then its parameters)
    // and makes the caller's state current again.
    ~CallFrame() {
        task->InLoop = savedInLoop;
        task->BreakPending = savedBreak;
        --task->CallDepth;
        if (task->BindHead) UndoBindings(task->BindHead, task);
        parameters.Undo(*task->Locals);
        task->BindHead = savedHead;
        task->BindTail = savedTail;
        task->CurrentStatement = savedStatement;
    }
    CallFrame(const CallFrame &) = delete;
    CallFrame &operator=(const CallFrame &) = delete;

private:
    TaskContext *task;
    Bindings &parameters;
    Q9_Binding *savedHead;
    Q9_Binding *savedTail;
    bool savedInLoop;
    bool savedBreak;
    Q9_Statement *savedStatement;
};

const Q9_ObjNode *FunctionHeader(const Q9_Program &body) {
    const Q9_Statement *first = body.NumLines > 0 ? body.Lines[0] : nullptr;
    if (!first || first->OpCode != OP_FUNCTION || first->NumArgs < 1)
        InternalError("ParseTreeNode::doFCallLocal: function body without its header");
    return first->Args[0];
}

// What a call needs to know about a function body beyond the body itself: its header, and
// whether every parameter is a plain one (no *X), so that a call giving every argument binds
// them without the general machinery. Bodies never change once compiled.
struct CallPlan {
    const Q9_Program *Body = nullptr;
    const Q9_ObjNode *Header = nullptr;
    int Count = 0;
    bool AllPlain = false;
    const Q9_NumericForm *Numeric = nullptr; // when the body has one
};

CallPlan MakeCallPlan(const Q9_Program &body) {
    CallPlan plan;
    plan.Body = &body;
    plan.Header = FunctionHeader(body);
    plan.Count = plan.Header->NumItems;
    plan.AllPlain = plan.Count <= kPlainInline;
    for (int i = 0; i < plan.Count && plan.AllPlain; ++i)
        plan.AllPlain = plan.Header->Items[i]->Type != NK_INDIRECT;
    if (plan.AllPlain) plan.Numeric = Q9_NumericForm::Of(body);
    return plan;
}

// Where this thread last found the function of a call site. The entry is used again only while
// it is still in the same table (no entry of it was removed since) and still has the name the
// site calls: a direct call's name is its node's, so it is the same while no call node has been
// freed (a freed node's address may come back as another call); an indirect call's name comes
// from a variable and is compared. Per thread, since several tasks run the same call nodes.
struct FunctionSlot {
    const Q9_ObjNode *Site = nullptr;
    uint64_t TableId = 0;
    uint64_t Removals = 0;
    uint64_t FreedCalls = 0;
    bool Direct = false;
    const Q9_VarTable::Entry *Entry = nullptr;
    CallPlan Plan; // of the body the entry held when the slot was filled
    // A direct call of a function with one plain parameter, giving it: TryQuickCall may take
    // it. The parameter's name is kept for it.
    bool OneParameter = false;
    const char *ParameterKey = nullptr;

    void SetPlan(const Q9_Program &body) {
        Plan = MakeCallPlan(body);
        OneParameter = Direct && Plan.AllPlain && Plan.Count == 1 && Site->NumItems == 1;
        if (OneParameter) {
            const Q9_ObjNode *parameter = Plan.Header->Items[0];
            ParameterKey =
                (parameter->Type == NK_ASSIGN ? parameter->Left : parameter)->LowerName();
        }
    }
};
constexpr size_t kFunctionSlots = 256;
thread_local std::array<FunctionSlot, kFunctionSlots> t_functionSlots;

// This thread's slot for a call site.
FunctionSlot &SlotOf(const Q9_ObjNode *site) {
    const auto address = reinterpret_cast<uintptr_t>(site);
    return t_functionSlots[((address >> 4) ^ (address >> 10)) % kFunctionSlots];
}

// Whether the slot holds what the site found in the table, as it still is.
bool SlotFits(const FunctionSlot &slot, const Q9_VarTable &functions, const char *key,
              const Q9_ObjNode *site, bool direct) {
    return slot.Site == site && slot.TableId == functions.Id() &&
           slot.Removals == functions.Removals() && slot.Direct == direct &&
           (direct ? slot.FreedCalls == Q9_ObjNode::FreedCallNodes()
                   : Q9_VarTable::SameCName(slot.Entry, key));
}

// The function table is only read while tasks run, so it is looked into without touching its
// Recent cache. The plan comes back with it when the function is a user function.
const Q9_Var *FindFunction(const Q9_VarTable &functions, const char *key, const Q9_ObjNode *site,
                           bool direct, const CallPlan *&plan) {
    FunctionSlot &slot = SlotOf(site);
    if (SlotFits(slot, functions, key, site, direct)) {
        const Q9_Var *function = slot.Entry->Value;
        if (function->Type == Q9T_UFUNC && slot.Plan.Body != function->Func)
            slot.SetPlan(*function->Func);
        plan = &slot.Plan;
        return function;
    }
    const Q9_VarTable::Entry *entry = functions.PeekEntry(key);
    if (!entry) return nullptr;
    slot = {site, functions.Id(), functions.Removals(), Q9_ObjNode::FreedCallNodes(), direct, entry,
            {}};
    if (entry->Value->Type == Q9T_UFUNC) slot.SetPlan(*entry->Value->Func);
    plan = &slot.Plan;
    return entry->Value;
}

// Runs the body with the parameters bound, undoing everything afterwards.
template <typename Bindings>
[[gnu::always_inline]] inline bool RunBody(Q9_Program &body, Bindings &parameters,
                                           TaskContext *task, Q9_CallResult &result) {
    bool ok = false;
    {
        CallFrame<Bindings> frame(task, parameters);
        ok = RunFunctionBody(body, task, result);
    }
    return ok && !task->ErrorPending;
}

// How TryQuickCall went.
enum class QuickCall {
    Done,     // the call ran and its result is in hand
    Failed,   // the call ran and failed (its error is pending)
    NotTaken, // nothing was done: the call needs the general path
};

// A direct call of a user function that this thread has called from the site before, with one
// plain parameter given a plain number expression ("fib(n - 1)"): the common call, made here
// without the general machinery and its exceptions. Everything the general path would check or
// report (an unknown function, a deep recursion, an argument that is not a plain number) makes
// it decline before anything is done.
[[gnu::always_inline]] inline QuickCall TryQuickCall(const Q9_ObjNode *call, TaskContext *task,
                                                     Q9_CallResult &result) {
    const FunctionSlot &slot = SlotOf(call);
    if (!slot.OneParameter || !SlotFits(slot, task->World->Functions, nullptr, call, true))
        return QuickCall::NotTaken;
    const Q9_Var *function = slot.Entry->Value;
    if (function->Type != Q9T_UFUNC || slot.Plan.Body != function->Func || RecursionTooDeep(task))
        return QuickCall::NotTaken;
    double argument = 0;
    if (!QuickNumber(call->Items[0], task, argument)) return QuickCall::NotTaken;
    PlainBindings<1> parameter(1);
    parameter.PrepareNumber(slot.ParameterKey, argument);
    return RunBody(*function->Func, parameter, task, result) ? QuickCall::Done : QuickCall::Failed;
}

// ---------------------------------------------------------------------------------------------
// Numeric forms (see numeric_form.h). A run returns false when it stopped before its end; it
// has then changed nothing but the thread's function slots, and the forms that every run would
// stop in again are declined.

// The numeric form a direct call site calls, through this thread's slot of the site; none
// when its function is not a user function with a numeric form.
[[gnu::noinline]] const Q9_NumericForm *FindNumericForm(const Q9_ObjNode *site, TaskContext *task) {
    const CallPlan *plan = nullptr;
    const Q9_Var *function =
        FindFunction(task->World->Functions, site->LowerName(), site, true, plan);
    return function && function->Type == Q9T_UFUNC ? plan->Numeric : nullptr;
}

[[gnu::always_inline]] inline const Q9_NumericForm *NumericFormAt(const Q9_ObjNode *site,
                                                                  TaskContext *task) {
    const FunctionSlot &slot = SlotOf(site);
    if (SlotFits(slot, task->World->Functions, nullptr, site, true)) {
        const Q9_Var *function = slot.Entry->Value;
        if (function->Type == Q9T_UFUNC && slot.Plan.Body == function->Func)
            return slot.Plan.Numeric;
    }
    return FindNumericForm(site, task);
}

// Whether the comparison 'kind' holds, as the operator computes it (NaN included).
template <int Kind> [[gnu::always_inline]] inline bool Holds(double left, double right) {
    double value = 0;
    ApplyNumericOperator(Kind, left, right, value);
    return value != 0;
}

// Runs a form given its arguments. A call made from it runs its callee's form here too.
bool RunNumeric(const Q9_NumericForm &form, const double *arguments, TaskContext *task,
                double &result) {
    double r[kNumericRegisters];
    for (int i = 0; i < form.Count(); ++i)
        r[i] = arguments[i];
    const Q9_NumOp *code = form.Code();
    const Q9_NumOp *op = code;
    for (;;) {
        switch (op->What) {
        case Q9_NumOp::AddRR:
            r[op->A] = r[op->B] + r[op->C];
            break;
        case Q9_NumOp::SubRR:
            r[op->A] = r[op->B] - r[op->C];
            break;
        case Q9_NumOp::MulRR:
            r[op->A] = r[op->B] * r[op->C];
            break;
        case Q9_NumOp::AddRK:
            r[op->A] = r[op->B] + op->K;
            break;
        case Q9_NumOp::SubRK:
            r[op->A] = r[op->B] - op->K;
            break;
        case Q9_NumOp::MulRK:
            r[op->A] = r[op->B] * op->K;
            break;
        case Q9_NumOp::OpRR:
            if (!ApplyNumericOperator(op->Operator, r[op->B], r[op->C], r[op->A])) {
                form.Decline(); // a division by zero: the general path reports it
                return false;
            }
            break;
        case Q9_NumOp::OpRK:
            if (!ApplyNumericOperator(op->Operator, r[op->B], op->K, r[op->A])) {
                form.Decline();
                return false;
            }
            break;
        case Q9_NumOp::OpKR:
            if (!ApplyNumericOperator(op->Operator, op->K, r[op->C], r[op->A])) {
                form.Decline();
                return false;
            }
            break;
        case Q9_NumOp::LoadK:
            r[op->A] = op->K;
            break;
        case Q9_NumOp::Move:
            r[op->A] = r[op->B];
            break;
        case Q9_NumOp::Neg:
            r[op->A] = -r[op->B];
            break;
        case Q9_NumOp::Not:
            r[op->A] = NumTruth(r[op->B]) ? 0 : 1;
            break;
        case Q9_NumOp::IfLtRK:
            if (!Holds<NK_LT>(r[op->B], op->K)) op = code + op->Target - 1;
            break;
        case Q9_NumOp::IfLeRK:
            if (!Holds<NK_LE>(r[op->B], op->K)) op = code + op->Target - 1;
            break;
        case Q9_NumOp::IfGtRK:
            if (!Holds<NK_GT>(r[op->B], op->K)) op = code + op->Target - 1;
            break;
        case Q9_NumOp::IfGeRK:
            if (!Holds<NK_GE>(r[op->B], op->K)) op = code + op->Target - 1;
            break;
        case Q9_NumOp::IfEqRK:
            if (!Holds<NK_EQ>(r[op->B], op->K)) op = code + op->Target - 1;
            break;
        case Q9_NumOp::IfNeRK:
            if (!Holds<NK_NE>(r[op->B], op->K)) op = code + op->Target - 1;
            break;
        case Q9_NumOp::IfTrue:
            if (!NumTruth(r[op->B])) op = code + op->Target - 1;
            break;
        case Q9_NumOp::Jump:
            op = code + op->Target - 1;
            break;
        case Q9_NumOp::Call: {
            const Q9_NumericForm *callee = NumericFormAt(op->Site, task);
            if (!callee || callee->Declined() || callee->Count() != op->N) {
                form.Decline(); // it calls what it cannot run (or an unknown function)
                return false;
            }
            if (task->HasRequest()) return false; // answered by the general path
            if (RecursionTooDeep(task)) {
                callee->Decline();
                return false;
            }
            ++task->CallDepth;
            const bool ok = RunNumeric(*callee, r + op->B, task, r[op->A]);
            --task->CallDepth;
            if (!ok) return false;
            break;
        }
        case Q9_NumOp::Return:
            result = r[op->B];
            return true;
        case Q9_NumOp::ReturnK:
            result = op->K;
            return true;
        case Q9_NumOp::End:
            form.Decline(); // its result is an empty text
            return false;
        }
        ++op;
    }
}

// A direct call of a user function with a numeric form, made by running the form when every
// argument is a plain number that the site has called before. False when it was not made (or
// stopped): the general path then makes the call from the start.
[[gnu::always_inline]] inline bool TryNumericCall(const Q9_ObjNode *call, TaskContext *task,
                                                  Q9_CallResult &result) {
    const FunctionSlot &slot = SlotOf(call);
    const Q9_NumericForm *form = slot.Plan.Numeric;
    if (!form || !SlotFits(slot, task->World->Functions, nullptr, call, true)) return false;
    const Q9_Var *function = slot.Entry->Value;
    if (function->Type != Q9T_UFUNC || slot.Plan.Body != function->Func || form->Declined() ||
        form->Count() != call->NumItems || task->HasRequest() || RecursionTooDeep(task))
        return false;
    double arguments[kNumericParameters];
    for (int i = 0; i < call->NumItems; ++i)
        if (!QuickNumber(call->Items[i], task, arguments[i])) return false;
    ++task->CallDepth;
    const bool ok = RunNumeric(*form, arguments, task, result.Number);
    --task->CallDepth;
    result.IsNumber = ok;
    return ok;
}

// 'name' is none for a direct call, whose messages name the function as the call writes it.
bool CallUserFunction(const char *key, const char *name, const Q9_ObjNode *call, TaskContext *task,
                      Q9_CallResult &result) {
    const CallPlan *plan = nullptr;
    const Q9_Var *function = FindFunction(task->World->Functions, key, call, name == nullptr, plan);
    if (!function || function->Type != Q9T_UFUNC)
        FailCall(MSG_ETR, "undefF", FunctionName(name, call));
    Q9_Program &body = *function->Func;
    const Q9_ObjNode *header = plan->Header;
    if (call->NumItems > header->NumItems) FailCall(MSG_ETR, "funcANM", FunctionName(name, call));
    CheckRecursion(task);
    if (plan->AllPlain && call->NumItems == plan->Count) {
        // Every parameter plain and given: the common call, most often with one parameter.
        if (plan->Count == 1) {
            PlainBindings<1> parameters(1);
            parameters.Prepare(header, call, task);
            return RunBody(body, parameters, task, result);
        }
        PlainBindings<0> parameters(plan->Count);
        parameters.Prepare(header, call, task);
        return RunBody(body, parameters, task, result);
    }
    ParameterBindings parameters(header->NumItems);
    PrepareParameters(header, call, name, parameters, task);
    return RunBody(body, parameters, task, result);
}

// 'name' is none for a direct call, whose message names the built-in as the call writes it.
Q9_ObjNode *CallBuiltIn(const Q9_BuiltIn &builtIn, const char *name, const Q9_ObjNode *call,
                        TaskContext *task) {
    const Q9_BuiltInHandler handler = *builtIn.Handler;
    if (!handler) FailCall(MSG_ETR, kBuiltInMissing, FunctionName(name, call));
    return handler(call->Items, call->NumItems, task);
}

// The function name held by the variable of an indirect call: a string as it is, a number in
// its "%.94g" form. The variable is read directly so that an unusable one is reported as
// such, not as an undefined variable.
std::string IndirectFunctionName(const Q9_ObjNode *call, TaskContext *task) {
    const Q9_Var *variable = task->Locals->Find(call->LowerName());
    if (variable && variable->Type == Q9T_STRING) return variable->Str;
    if (variable && variable->Type == Q9T_NUMBER) return NumToArg(variable->Num);
    FailCall(MSG_ETR, "funcBIC", call->WrittenName());
}

std::string LowerAscii(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

[[gnu::noinline]] bool CallIndirect(Q9_ObjNode *call, TaskContext *task, Q9_CallResult &result) {
    const std::string name = IndirectFunctionName(call, task);
    const std::string key = LowerAscii(name);
    if (const Q9_BuiltIn *builtIn = Q9_CmdTable::Instance().LookupBuiltIn(key)) {
        // The compiler checked the count of direct calls; here it is checked at run time.
        if (!builtIn->Variadic && call->NumItems != builtIn->Arity)
            FailCall(MSG_ETC, "bifBA", name.c_str(), builtIn->Arity, call->NumItems);
        result.Node = CallBuiltIn(*builtIn, name.c_str(), call, task);
        return result.Node != nullptr;
    }
    return CallUserFunction(key.c_str(), name.c_str(), call, task, result);
}

bool PerformCall(Q9_ObjNode *call, TaskContext *task, Q9_CallResult &result) {
    switch (call->Type) {
    case NK_BCALL:
        result.Node = CallBuiltIn(*call->Data.BuiltIn, nullptr, call, task);
        return result.Node != nullptr;
    case NK_DCALL:
        return CallIndirect(call, task, result);
    case NK_UCALL:
        return CallUserFunction(call->LowerName(), nullptr, call, task, result);
    default:
        InternalError("ParseTreeNode::doFCallLocal: illegal call type 0x%08lX",
                      static_cast<unsigned long>(call->Type));
    }
}

// ---------------------------------------------------------------------------------------------
// Local

void DeclareLocals(Q9_ObjNode *list, TaskContext *task) {
    if (list->Type != NK_LOCALARGS)
        InternalError("ParseTreeNode::doFCallLocal: illegal Local type 0x%08lX",
                      static_cast<unsigned long>(list->Type));
    PreparedBindings prepared(list->NumItems);
    for (int i = 0; i < list->NumItems; ++i) {
        Q9_ObjNode *item = list->Items[i];
        const bool initialised = item->Type == NK_ASSIGN;
        prepared[i].Key = initialised ? item->Left->LowerName() : item->LowerName();
        prepared[i].Cell = initialised ? EvaluateCell(item->Right, task) : Q9_Var::MakeString("");
    }
    const BindingList bindings = ApplyBindings(prepared, task);
    if (task->CallDepth > 0)
        AppendToCurrentCall(bindings, task);
    else
        KeepBindings(bindings.Head);
}

} // namespace

bool CallValue(Q9_ObjNode *call, TaskContext *task, Q9_CallResult &result) {
    result = {};
    if (task->ErrorPending) return false;
    if (call->Type == NK_UCALL) {
        if (TryNumericCall(call, task, result)) return true;
        const QuickCall quick = TryQuickCall(call, task, result);
        if (quick != QuickCall::NotTaken) return quick == QuickCall::Done;
    }
    bool ok = false;
    try {
        ok = call->Type == NK_UCALL
                 ? CallUserFunction(call->LowerName(), nullptr, call, task, result)
                 : PerformCall(call, task, result);
    } catch (const Q9_Exception &) {
        task->SetError(t_callError); // an error already pending stays the task's error
    }
    if (ok) return true;
    delete result.Node;
    result = {};
    return false;
}

Q9_ObjNode *CallNode(Q9_ObjNode *call, TaskContext *task) {
    Q9_CallResult result;
    if (!CallValue(call, task, result)) return nullptr;
    return result.IsNumber ? MakeNumberResult(result.Number) : result.Node;
}

Q9_ObjNode *doFCallLocal(Q9_ObjNode *node, TaskContext *task, int mode) {
    if (mode != CALL_LOCAL) return CallNode(node, task);
    if (task->ErrorPending) return nullptr;
    try {
        DeclareLocals(node, task);
    } catch (const Q9_Exception &) {
        task->SetError(t_callError);
    }
    return nullptr;
}

Q9_ObjNode *BI_exec(Q9_ObjNode **args, int numArgs, TaskContext *task) {
    if (numArgs != 1) InternalError("BI_exec: %ld arguments", static_cast<long>(numArgs));
    const char *text = nullptr;
    Q9_Value holder;
    if (!EvalStringRef(args[0], text, holder)) return nullptr;
    // Without a file name the code reports its errors wrapped at the calling statement;
    // without a function table its Function definitions are checked and dropped.
    Q9_Program program(nullptr, text, std::strlen(text), true, nullptr);
    if (program.Status == Q9_STATUS_COMPILE_ERROR) {
        std::string message = program.ErrorText();
        if (message.empty()) message = GetMsg(MSG_ETR, kExecNoCompileText);
        return Q9_ObjNode::MakeString(message);
    }
    Q9_Statement *caller = task->CurrentStatement;
    delete program.Run(0);
    task->CurrentStatement = caller;
    // Nothing may keep pointing at the statements of the program about to go.
    if (task->ErrorStatement && task->ErrorStatement->Program == &program)
        task->ErrorStatement = nullptr;
    if (task->ErrorPending) return nullptr;
    return Q9_ObjNode::MakeString("");
}

void RegisterCallBuiltIns() {
    Q9_CmdTable::SetHandler("exec", BI_exec);
}

} // namespace q9
