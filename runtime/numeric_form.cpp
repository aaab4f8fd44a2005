#include "runtime/numeric_form.h"

#include "core/cmd_table.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "runtime/call_abort.h"
#include "runtime/call_sites.h"
#include "runtime/run_world.h"

#include <cstring>
#include <memory>

namespace q9 {

// Turns a body into instructions, or finds that it does not qualify. The blocks are taken by
// indentation exactly as the statement runner takes them: a run of statements goes line by
// line, an If's block is the lines indented deeper than the If, and its ElsIf and Else
// clauses follow at the If's own indentation.
class Q9_NumericForm::Builder {
public:
    Builder(const Q9_Program &body, Q9_NumericForm &form) : program(body), out(form) {}

    bool Build() {
        const Q9_Statement *header = program.NumLines > 0 ? program.Lines[0] : nullptr;
        if (!header || header->OpCode != OP_FUNCTION || header->NumArgs < 1) return false;
        if (!TakeParameters(header->Args[0])) return false;
        if (!Range(1, program.NumLines)) return false;
        Emit(Q9_NumOp{});
        Pair();
        return true;
    }

private:
    const Q9_Statement &Line(int i) const { return *program.Lines[static_cast<size_t>(i)]; }

    bool TakeParameters(const Q9_ObjNode *list) {
        if (list->NumItems < 1 || list->NumItems > kNumericParameters) return false;
        for (int i = 0; i < list->NumItems; ++i) {
            const Q9_ObjNode *parameter = list->Items[i];
            if (parameter->Type == NK_ASSIGN) parameter = parameter->Left; // a default
            if (parameter->Type != NK_NAME) return false;
            for (int k = 0; k < i; ++k)
                if (std::strcmp(names[k], parameter->LowerName()) == 0) return false;
            names[i] = parameter->LowerName();
        }
        out.count = list->NumItems;
        return true;
    }

    int SlotOf(const Q9_ObjNode *name) const {
        for (int i = 0; i < out.count; ++i)
            if (std::strcmp(names[i], name->LowerName()) == 0) return i;
        return -1;
    }

    // Writes the pairs of instructions that a call runs most often over the first of each pair:
    // one dispatch instead of two. The second instruction stays, so a jump to it still finds it.
    void Pair() {
        for (size_t i = 0; i + 1 < out.code.size(); ++i) {
            Q9_NumOp &first = out.code[i];
            const Q9_NumOp &second = out.code[i + 1];
            const bool intoCall =
                second.What == Q9_NumOp::Call && second.N == 1 && second.B == first.A;
            if (first.What == Q9_NumOp::AddRK && intoCall) {
                first.What = Q9_NumOp::AddRKCall;
            } else if (first.What == Q9_NumOp::SubRK && intoCall) {
                first.What = Q9_NumOp::SubRKCall;
            } else if (first.What == Q9_NumOp::AddRR && second.What == Q9_NumOp::Return &&
                       second.B == first.A) {
                first.What = Q9_NumOp::ReturnAddRR;
            } else if (first.What == Q9_NumOp::IfLtRK && second.What == Q9_NumOp::Return) {
                first.What = Q9_NumOp::IfLtRKReturn;
                first.C = second.B;
            }
        }
    }

    int Emit(const Q9_NumOp &op) {
        out.code.push_back(op);
        return static_cast<int>(out.code.size()) - 1;
    }
    int Here() const { return static_cast<int>(out.code.size()); }
    void Resolve(int jump) { out.code[static_cast<size_t>(jump)].Target = Here(); }

    // The lines first..end-1, one after another.
    bool Range(int first, int end) {
        int i = first;
        while (i < end) {
            const Q9_Statement &statement = Line(i);
            switch (statement.OpCode) {
            case OP_EMPTY:
                ++i;
                break;
            case OP_IF:
                i = Chain(i);
                if (i < 0 || i > end) return false;
                break;
            case OP_RETURN:
                if (statement.NumArgs < 1 || !Return(statement.Args[0])) return false;
                ++i;
                break;
            case OP_ASSIGN:
                if (statement.NumArgs < 2 || !Assign(statement.Args[0], statement.Args[1]))
                    return false;
                ++i;
                break;
            default: // anything else (a stray ElsIf or Else too) needs the general runner
                return false;
            }
        }
        return true;
    }

    bool Return(const Q9_ObjNode *expression) {
        int free = out.count;
        Operand value;
        if (!Value(expression, free, value)) return false;
        Emit(OneOperand(value, Q9_NumOp::ReturnK, Q9_NumOp::Return));
        return true;
    }

    // Only parameters are assigned: any other name is the task's variable.
    bool Assign(const Q9_ObjNode *target, const Q9_ObjNode *expression) {
        const int slot = target->Type == NK_NAME ? SlotOf(target) : -1;
        int free = out.count;
        Operand value;
        return slot >= 0 && Value(expression, free, value) && Place(value, slot);
    }

    bool IsClause(int i, const Q9_Statement &owner) const {
        return i < program.NumLines && IsClauseOf(&Line(i), &owner);
    }

    // The If (or ElsIf) at 'first' and the clauses after it; returns the line after the
    // chain, or -1 when it does not qualify.
    int Chain(int first) {
        std::vector<int> toEnd; // the jumps from the end of each block to the end of the chain
        const Q9_Statement &owner = Line(first);
        int i = first;
        for (;;) {
            const Q9_Statement &clause = Line(i);
            const int blockEnd = clause.BlockEnd;
            if (clause.OpCode == OP_ELSE) {
                // An Else runs to the end of the chain: it must be the last clause.
                if (IsClause(blockEnd, owner)) return -1;
                if (!Range(i + 1, blockEnd)) return -1;
                i = blockEnd;
                break;
            }
            int test = 0;
            if (clause.NumArgs < 1 || !Condition(clause.Args[0], test)) return -1;
            if (!Range(i + 1, blockEnd)) return -1;
            i = blockEnd;
            if (!IsClause(i, owner)) {
                Resolve(test);
                break;
            }
            Q9_NumOp jump;
            jump.What = Q9_NumOp::Jump;
            toEnd.push_back(Emit(jump));
            Resolve(test);
        }
        for (int jump : toEnd)
            Resolve(jump);
        return i;
    }

    // Where a value is: a register (a parameter's or one computed), or a constant.
    struct Operand {
        bool IsConstant = false;
        double Constant = 0;
        int Register = 0;
    };

    // An instruction writing register 'target' needs the register to exist.
    bool HasRegister(int target) const { return target < kNumericRegisters; }

    // Compiles 'node' into an operand; values computed go to registers from 'free' on, and
    // 'free' moves past the ones still in use. False when the node does not qualify.
    bool Value(const Q9_ObjNode *node, int &free, Operand &result) {
        switch (node->Type) {
        case NK_NUMBER:
            result = {true, node->Data.Num, 0};
            return true;
        case NK_NAME: {
            const int slot = SlotOf(node);
            if (slot < 0) return false; // any other variable is the task's
            result = {false, 0, slot};
            return true;
        }
        case NK_NEG:
        case NK_NOT:
            return node->Right && Unary(node, free, result);
        case NK_UCALL:
            return Call(node, free, result);
        default:
            break;
        }
        if (!IsNumericOperator(node->Type) || !node->Left || !node->Right) return false;
        return Binary(node, free, result);
    }

    bool Unary(const Q9_ObjNode *node, int &free, Operand &result) {
        const int target = free;
        int next = free;
        Operand operand;
        if (!Value(node->Right, next, operand)) return false; // a unary operator's operand
        const bool negate = node->Type == NK_NEG;
        if (operand.IsConstant) {
            const double n = operand.Constant;
            result = {true, negate ? -n : (NumTruth(n) ? 0.0 : 1.0), 0};
            return true;
        }
        if (!HasRegister(target)) return false;
        Q9_NumOp op;
        op.What = negate ? Q9_NumOp::Neg : Q9_NumOp::Not;
        op.A = static_cast<uint8_t>(target);
        op.B = static_cast<uint8_t>(operand.Register);
        Emit(op);
        free = target + 1;
        result = {false, 0, target};
        return true;
    }

    bool Binary(const Q9_ObjNode *node, int &free, Operand &result) {
        const int target = free;
        int next = free;
        Operand left;
        Operand right;
        if (!Value(node->Left, next, left) || !Value(node->Right, next, right)) return false;
        const int kind = node->Type;
        if (left.IsConstant && right.IsConstant) {
            double folded = 0;
            if (!ApplyNumericOperator(kind, left.Constant, right.Constant, folded))
                return false; // a division by zero: the general path reports it
            result = {true, folded, 0};
            return true;
        }
        if (!HasRegister(target)) return false;
        Q9_NumOp op;
        op.A = static_cast<uint8_t>(target);
        op.Operator = kind;
        if (left.IsConstant) {
            op.What = Q9_NumOp::OpKR;
            op.K = left.Constant;
            op.C = static_cast<uint8_t>(right.Register);
        } else if (right.IsConstant) {
            op.What = kind == NK_ADD   ? Q9_NumOp::AddRK
                      : kind == NK_SUB ? Q9_NumOp::SubRK
                      : kind == NK_MUL ? Q9_NumOp::MulRK
                                       : Q9_NumOp::OpRK;
            op.B = static_cast<uint8_t>(left.Register);
            op.K = right.Constant;
        } else {
            op.What = kind == NK_ADD   ? Q9_NumOp::AddRR
                      : kind == NK_SUB ? Q9_NumOp::SubRR
                      : kind == NK_MUL ? Q9_NumOp::MulRR
                                       : Q9_NumOp::OpRR;
            op.B = static_cast<uint8_t>(left.Register);
            op.C = static_cast<uint8_t>(right.Register);
        }
        Emit(op);
        free = target + 1;
        result = {false, 0, target};
        return true;
    }

    // Puts an operand into register 'target' unless it is there.
    bool Place(const Operand &value, int target) {
        if (!HasRegister(target)) return false;
        if (!value.IsConstant && value.Register == target) return true;
        Q9_NumOp op = OneOperand(value, Q9_NumOp::LoadK, Q9_NumOp::Move);
        op.A = static_cast<uint8_t>(target);
        Emit(op);
        return true;
    }

    // An instruction of one operand, in its constant form (K) or its register form (B).
    static Q9_NumOp OneOperand(const Operand &value, Q9_NumOp::Code constantForm,
                               Q9_NumOp::Code registerForm) {
        Q9_NumOp op;
        if (value.IsConstant) {
            op.What = constantForm;
            op.K = value.Constant;
        } else {
            op.What = registerForm;
            op.B = static_cast<uint8_t>(value.Register);
        }
        return op;
    }

    // The arguments go to the registers from 'free' on, in order; the result replaces the first.
    bool Call(const Q9_ObjNode *call, int &free, Operand &result) {
        if (call->NumItems < 1 || call->NumItems > kNumericParameters) return false;
        const int base = free;
        for (int i = 0; i < call->NumItems; ++i) {
            int next = base + i;
            Operand argument;
            if (!Value(call->Items[i], next, argument) || !Place(argument, base + i)) return false;
        }
        Q9_NumOp op;
        op.What = Q9_NumOp::Call;
        op.A = static_cast<uint8_t>(base);
        op.B = static_cast<uint8_t>(base);
        op.N = static_cast<uint8_t>(call->NumItems);
        op.Site = call;
        static_assert(kFunctionSlots <= 256, "a slot's index is kept in a byte");
        op.SiteSlot = static_cast<uint8_t>(SlotIndexOf(call));
        Emit(op);
        free = base + 1;
        result = {false, 0, base};
        return true;
    }

    // A condition: the next instruction runs when it is true; the returned instruction's Target
    // is to be set to where the run goes on otherwise.
    bool Condition(const Q9_ObjNode *node, int &test) {
        const size_t mark = out.code.size();
        int free = out.count;
        Q9_NumOp op;
        const Q9_NumOp::Code compare = CompareCode(node->Type);
        if (compare != Q9_NumOp::End && node->Left && node->Right) {
            Operand left;
            Operand right;
            if (!Value(node->Left, free, left) || !Value(node->Right, free, right)) return false;
            if (!left.IsConstant && right.IsConstant) {
                op.What = compare;
                op.B = static_cast<uint8_t>(left.Register);
                op.K = right.Constant;
                test = Emit(op);
                return true;
            }
            free = out.count; // the general way below, from the start
            out.code.resize(mark);
        }
        Operand value;
        if (!Value(node, free, value)) return false;
        if (value.IsConstant && !Place(value, free)) return false;
        op.What = Q9_NumOp::IfTrue;
        op.B = static_cast<uint8_t>(value.IsConstant ? free : value.Register);
        test = Emit(op);
        return true;
    }

    static Q9_NumOp::Code CompareCode(int kind) {
        switch (kind) {
        case NK_LT:
            return Q9_NumOp::IfLtRK;
        case NK_LE:
            return Q9_NumOp::IfLeRK;
        case NK_GT:
            return Q9_NumOp::IfGtRK;
        case NK_GE:
            return Q9_NumOp::IfGeRK;
        case NK_EQ:
            return Q9_NumOp::IfEqRK;
        case NK_NE:
            return Q9_NumOp::IfNeRK;
        default:
            return Q9_NumOp::End;
        }
    }

    const Q9_Program &program;
    Q9_NumericForm &out;
    const char *names[kNumericParameters] = {};
};

const Q9_NumericForm *Q9_NumericForm::Of(const Q9_Program &body) {
    const Q9_RunForm *kept = body.RunForm();
    if (!kept) {
        std::unique_ptr<Q9_NumericForm> form(new Q9_NumericForm());
        form->usable = Builder(body, *form).Build();
        if (!form->usable) form->code = {}; // only the answer is kept
        kept = body.SetRunForm(form.release());
    }
    const auto *form = dynamic_cast<const Q9_NumericForm *>(kept);
    return form && form->usable ? form : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Running a form. A run returns false when it stopped before its end; it has then changed
// nothing but the thread's function slots, and the forms that every run would stop in again
// are declined.

namespace {

// The numeric form a direct call site calls, through this thread's slot of the site; none
// when its function is not a user function with a numeric form.
[[gnu::noinline]] const Q9_NumericForm *FindNumericForm(const Q9_ObjNode *site, TaskContext *task) {
    const CallPlan *plan = nullptr;
    const Q9_Var *function =
        FindFunction(task->World->Functions, site->LowerName(), site, true, plan);
    return function && function->Type == Q9T_UFUNC ? plan->Numeric : nullptr;
}

[[gnu::always_inline]] inline const Q9_NumericForm *NumericFormAt(const Q9_NumOp &call,
                                                                  TaskContext *task) {
    const Q9_ObjNode *site = call.Site;
    const FunctionSlot &slot = t_functionSlots[call.SiteSlot];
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

} // namespace

// Runs a form given its arguments. A call made from it runs its callee's form here too.
bool RunNumeric(const Q9_NumericForm &form, const double *arguments, TaskContext *task,
                double &result) {
    double r[kNumericRegisters];
    // One to kNumericParameters arguments (most often one), copied one by one: a loop of them
    // becomes a call of memcpy, which costs a fib() call more than a tenth of its instructions.
    static_assert(kNumericParameters == 6);
    r[0] = arguments[0];
    if (form.Count() > 1) [[unlikely]] {
        switch (form.Count()) {
        case 6:
            r[5] = arguments[5];
            [[fallthrough]];
        case 5:
            r[4] = arguments[4];
            [[fallthrough]];
        case 4:
            r[3] = arguments[3];
            [[fallthrough]];
        case 3:
            r[2] = arguments[2];
            [[fallthrough]];
        default:
            r[1] = arguments[1];
        }
    }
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
        case Q9_NumOp::AddRKCall:
            r[op->A] = r[op->B] + op->K;
            ++op;
            goto call;
        case Q9_NumOp::SubRKCall:
            r[op->A] = r[op->B] - op->K;
            ++op;
            goto call;
        case Q9_NumOp::ReturnAddRR:
            result = r[op->B] + r[op->C];
            return true;
        case Q9_NumOp::IfLtRKReturn:
            if (Holds<NK_LT>(r[op->B], op->K)) {
                result = r[op->C];
                return true;
            }
            op = code + op->Target - 1;
            break;
        case Q9_NumOp::Call:
        call : {
            const Q9_NumericForm *callee = NumericFormAt(*op, task);
            if (!callee || callee->Declined() || callee->Count() != op->N) {
                form.Decline(); // it calls what it cannot run (or an unknown function)
                return false;
            }
            if (task->HasRequest()) return false; // answered by the general path
            if (NumericRecursionTooDeep(task)) {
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
        default:
            // The builder writes no other code: the switch goes without a test of its range.
            __builtin_unreachable();
        }
        ++op;
    }
}

} // namespace q9
