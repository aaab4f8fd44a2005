// Bindings of names in the task's local table: the parameters of a call and the names of a
// Local statement. Each binding keeps the cell the name had, and gives it back when undone;
// a call undoes its parameters when it returns, Local names bound during a call go with it
// (dynamic scoping). Bindings are applied only after every cell is made, so a call aborted
// while its parameters are computed leaves the task's variables as they were.
#pragma once

#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/var.h"
#include "runtime/task_context.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace q9 {

Q9_Var *EvaluateCell(Q9_ObjNode *expression, TaskContext *task);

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

struct BindingList {
    Q9_Binding *Head = nullptr;
    Q9_Binding *Tail = nullptr;
};

// Binds every prepared cell under its name, keeping the cell the name had. The cells now
// belong to the table.
BindingList ApplyBindings(PreparedBindings &prepared, TaskContext *task);

Q9_Binding *ReverseBindings(Q9_Binding *head);

// Undoes the bindings, the latest first: a name bound twice in one call (a parameter and a
// Local of the same name, or a Local that runs in a loop) gets back, step by step, the cell
// it had before each binding, and every cell the call bound is destroyed on the way.
void UndoBindings(Q9_Binding *head, TaskContext *task);

// Outside any call the new cells stay for the rest of the task: only the records and the
// cells they replaced go.
void KeepBindings(Q9_Binding *binding);

void AppendToCurrentCall(const BindingList &list, TaskContext *task);

// One parameter of a function header. The name as written is only needed for messages.
struct Parameter {
    const Q9_ObjNode *NameNode;
    Q9_ObjNode *Default;
    bool Indirect;

    const char *Key() const { return NameNode->LowerName(); }
    const char *Name() const { return NameNode->WrittenName(); }
};

Parameter DescribeParameter(const Q9_ObjNode *node);

// The cell of a plain parameter: the argument's value, else the default's, else an empty
// string. Evaluated before any binding of the call, so both see the caller's variables.
Q9_Var *PlainParameterCell(const Parameter &parameter, Q9_ObjNode *argument, TaskContext *task);

Q9_Var *LocalVariableCell(Q9_ObjNode *argument, TaskContext *task);

Q9_Var *LocalElementCell(Q9_ObjNode *argument);

// The caller's own cell for a *X parameter, created as an empty string when missing.
Q9_Var *IndirectParameterCell(const Parameter &parameter, Q9_ObjNode *argument,
                              const char *function, TaskContext *task);

// Gives a parameter's name back the cell it had before the call (or removes the name), through
// the entry it was bound in while no entry of the table has gone since ('removals' is the
// table's count as the bindings last saw it); the cell the call bound goes.
void RestoreParameter(Q9_VarTable &locals, const char *key, Q9_VarTable::Entry *entry,
                      Q9_Var *saved, bool savedOwned, uint64_t &removals);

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
const char *FunctionName(const char *name, const Q9_ObjNode *call);

// Prepares one binding per parameter, in parameter order. The values are computed first and
// the indirect cells afterwards: evaluating an argument may run a function that replaces or
// destroys a variable, which must not happen to a cell already chosen for a binding.
void PrepareParameters(const Q9_ObjNode *header, const Q9_ObjNode *call, const char *function,
                       ParameterBindings &bindings, TaskContext *task);

} // namespace q9
