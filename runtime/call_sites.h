// The call-site cache: where this thread last found the function a call site calls, with what
// a call needs to know about its body (its plan). Calls look here before the function table.
#pragma once

#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/var.h"
#include "runtime/bindings.h"
#include "runtime/numeric_form.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace q9 {

const Q9_ObjNode *FunctionHeader(const Q9_Program &body);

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

CallPlan MakeCallPlan(const Q9_Program &body);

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
inline constexpr size_t kFunctionSlots = 256;
inline constinit thread_local std::array<FunctionSlot, kFunctionSlots> t_functionSlots;

// Which of a thread's slots a call site has (the same in every thread).
inline size_t SlotIndexOf(const Q9_ObjNode *site) {
    const auto address = reinterpret_cast<uintptr_t>(site);
    return ((address >> 4) ^ (address >> 10)) % kFunctionSlots;
}

// This thread's slot for a call site.
inline FunctionSlot &SlotOf(const Q9_ObjNode *site) {
    return t_functionSlots[SlotIndexOf(site)];
}

// Whether the slot holds what the site found in the table, as it still is.
inline bool SlotFits(const FunctionSlot &slot, const Q9_VarTable &functions, const char *key,
                     const Q9_ObjNode *site, bool direct) {
    return slot.Site == site && slot.TableId == functions.Id() &&
           slot.Removals == functions.Removals() && slot.Direct == direct &&
           (direct ? slot.FreedCalls == Q9_ObjNode::FreedCallNodes()
                   : Q9_VarTable::SameCName(slot.Entry, key));
}

// The function table is only read while tasks run, so it is looked into without touching its
// Recent cache. The plan comes back with it when the function is a user function.
const Q9_Var *FindFunction(const Q9_VarTable &functions, const char *key, const Q9_ObjNode *site,
                           bool direct, const CallPlan *&plan);

} // namespace q9
