/*
 * Makes the cells that parameters and Local names are bound to, swaps them into the task's local
 * table and later puts the former cells back. PrepareParameters only chooses the cells of a call,
 * and RestoreParameter reverses one such binding. ApplyBindings instead leaves a linked list of
 * records, oldest first, which AppendToCurrentCall joins to the task's own list. UndoBindings and
 * KeepBindings both use such a list up, freeing its records.
 */
#include "runtime/bindings.h"

#include "core/message_keys.h"
#include "core/messages.h"
#include "runtime/call_abort.h"
#include "runtime/eval.h"

namespace q9 {

// A plain number gets its cell without an intermediate Q9_Value; anything else takes the full
// evaluation. The caller owns the cell returned.
Q9_Var *EvaluateCell(Q9_ObjNode *expression, TaskContext *task) {
    if (double number = 0; QuickNumber(expression, task, number)) return Q9_Var::MakeNumber(number);
    Q9_Value value;
    value = EvalExpr(expression, task);
    if (!value.Ok()) AbortAfterEvaluation();
    return value.TakeCell();
}

BindingList ApplyBindings(PreparedBindings &prepared, TaskContext *task) {
    BindingList list;
    for (PreparedBinding &item : prepared) {
        auto *binding = new Q9_Binding;
        binding->Key = item.Key;
        // Saved stays null when the name was unbound, which UndoBindings reads as an order to
        // remove the name.
        binding->Saved = task->Locals->Exchange(item.Key, item.Cell, true, &binding->SavedOwned);
        binding->Bound = item.Cell;
        // The destructor of PreparedBindings deletes whatever Cell still holds, so a cell the
        // table now owns must be cleared here.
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

void UndoBindings(Q9_Binding *head, TaskContext *task) {
    // If x holds 1 and is bound to 2 and then to 3, the records saved 1 and then 2. Reversed, they
    // give back 2 and then 1; in list order x would end as 2.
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

void KeepBindings(Q9_Binding *binding) {
    while (binding) {
        Q9_Binding *next = binding->Next;
        // A saved cell the table did not own belongs to another holder and must survive.
        if (binding->Saved && binding->SavedOwned) Q9_DeleteCell(binding->Saved);
        delete binding;
        binding = next;
    }
}

// Joins the whole list behind the newest binding without walking it, so the task's list stays
// oldest first, as UndoBindings expects.
void AppendToCurrentCall(const BindingList &list, TaskContext *task) {
    if ((task->BindHead == nullptr) != (task->BindTail == nullptr))
        InternalError("ParseTreeNode::doFCallLocal: TopFunction_ArgListStart != ArgListStart");
    (task->BindTail ? task->BindTail->Next : task->BindHead) = list.Head;
    task->BindTail = list.Tail;
}

Parameter DescribeParameter(const Q9_ObjNode *node) {
    switch (node->Type) {
    case NK_NAME:
        return {node, nullptr, false};
    case NK_INDIRECT:
        return {node, nullptr, true};
    case NK_ASSIGN:
        return {node->Left, node->Right, false};
    default:
        InternalError("DescribeParameter: illegal parameter type 0x%08lX",
                      static_cast<unsigned long>(node->Type));
    }
}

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
    // False means the lookup failed; true with a null cell means only that the element does not
    // exist yet.
    if (!FindElement(argument, false, cell)) AbortAfterEvaluation();
    if (cell) return cell;
    cell = Q9_Var::MakeString("");
    if (!StoreElement(argument, cell)) AbortAfterEvaluation(); // the store destroyed it
    return cell;
}

// The cell stays the property of the caller's table or container, so the binding must not delete
// it.
Q9_Var *IndirectParameterCell(const Parameter &parameter, Q9_ObjNode *argument,
                              const char *function, TaskContext *task) {
    if (!argument) FailCall(MSG_ETR, kMsgFuncNI, parameter.Name(), function);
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
        FailCall(MSG_ETR, kMsgFuncGIND, parameter.Name());
    default:
        FailCall(MSG_ETR, kMsgFuncIIND, parameter.Name());
    }
}

void RestoreParameter(Q9_VarTable &locals, const char *key, Q9_VarTable::Entry *entry,
                      Q9_Var *saved, bool savedOwned, uint64_t &removals) {
    // An entry pointer is used only while the removal count is unchanged; otherwise the name is
    // looked up again by key.
    const bool entryValid = locals.Removals() == removals;
    if (saved) {
        bool boundOwned = false;
        Q9_Var *bound = entryValid ? Q9_VarTable::ExchangeAt(entry, saved, savedOwned, &boundOwned)
                                   : locals.Exchange(key, saved, savedOwned, &boundOwned);
        // An indirect parameter's cell is not owned by the table and is spared. It can even be the
        // saved cell itself, when the parameter has the name of the variable passed.
        if (bound && boundOwned && bound != saved) Q9_DeleteCell(bound);
    } else if (entryValid) {
        locals.RemoveEntry(entry);
        // Without this update, the removal just made would send the remaining parameters through
        // the slower lookup by key.
        removals = locals.Removals(); // the other entries are still there
    } else {
        locals.Remove(key);
    }
}

const char *FunctionName(const char *name, const Q9_ObjNode *call) {
    return name ? name : call->WrittenName();
}

void PrepareParameters(const Q9_ObjNode *header, const Q9_ObjNode *call, const char *function,
                       ParameterBindings &bindings, TaskContext *task) {
    const int count = header->NumItems;
    bool anyIndirect = false;
    for (int i = 0; i < count; ++i) {
        ParameterBinding &binding = bindings.Prepare(i, header->Items[i]);
        // Missing trailing arguments count as null: for three parameters and two arguments, the
        // third gets its default or an empty string if plain, and fails the call if indirect.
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

} // namespace q9
