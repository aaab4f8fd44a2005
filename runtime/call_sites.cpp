/*
 * Finds the function a call site names, trying this thread's slot for the site before the function
 * table, and builds the plan by which calls bind parameters. The plan handed back points into the
 * slot, so it holds only until this thread refills that slot.
 */
#include "runtime/call_sites.h"

#include "core/cmd_table.h"
#include "core/messages.h"
#include "core/statement.h"

namespace q9 {

const Q9_ObjNode *FunctionHeader(const Q9_Program &body) {
    const Q9_Statement *first = body.NumLines > 0 ? body.Lines[0] : nullptr;
    if (!first || first->OpCode != OP_FUNCTION || first->NumArgs < 1)
        InternalError("FunctionHeader: function body without its header");
    return first->Args[0];
}

CallPlan MakeCallPlan(const Q9_Program &body) {
    CallPlan plan;
    plan.Body = &body;
    plan.Header = FunctionHeader(body);
    plan.Count = plan.Header->NumItems;
    // A list longer than kPlainInline counts as not plain whatever its items are, which also skips
    // the search for a numeric form.
    plan.AllPlain = plan.Count <= kPlainInline;
    for (int i = 0; i < plan.Count && plan.AllPlain; ++i)
        plan.AllPlain = plan.Header->Items[i]->Type != NK_INDIRECT;
    if (plan.AllPlain) plan.Numeric = Q9_NumericForm::Of(body);
    return plan;
}

const Q9_Var *FindFunction(const Q9_VarTable &functions, const char *key, const Q9_ObjNode *site,
                           bool direct, const CallPlan *&plan) {
    FunctionSlot &slot = SlotOf(site);
    if (SlotFits(slot, functions, key, site, direct)) {
        const Q9_Var *function = slot.Entry->Value;
        // The entry can outlive the body it held, so a different body needs a new plan.
        if (function->Type == Q9T_UFUNC && slot.Plan.Body != function->Func)
            slot.SetPlan(*function->Func);
        plan = &slot.Plan;
        return function;
    }
    const Q9_VarTable::Entry *entry = functions.PeekEntry(key);
    if (!entry) return nullptr;
    // Site and Direct must be set before SetPlan, which reads both.
    slot = {site, functions.Id(), functions.Removals(), Q9_ObjNode::FreedCallNodes(), direct, entry,
            {}};
    if (entry->Value->Type == Q9T_UFUNC) slot.SetPlan(*entry->Value->Func);
    plan = &slot.Plan;
    return entry->Value;
}

} // namespace q9
