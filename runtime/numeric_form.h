// The numeric form of a function body: a body that computes a number from its parameters alone.
//
// A body qualifies when its statements are If/ElsIf/Else chains, Return of a value and
// assignments of its parameters, and its expressions are built only of number constants, its
// parameters, the numeric operators, unary - and !, and direct calls of user functions given
// every argument ("fib(n - 1) + fib(n - 2)", "gcd(b, a % b)"). Such a body reads and changes
// nothing but its parameters, so a call of it may keep them in a frame of its own instead of
// the task's variables: nobody else could look at them, as long as every function it calls
// qualifies too (checked call by call, since the function table changes while tasks run).
//
// The calls machinery runs these forms (calls.cpp). A run that meets anything the form cannot
// do as the general path would (a callee that does not qualify, a division by zero, a body
// ending without Return, a deep recursion, a request to the task) stops before anything is
// seen outside it, and the outermost call is made again by the general path, which then does
// whatever has to be done (reports the error, answers the request). What would stop every run
// of a form again marks it declined: its calls go the general way from then on.
#pragma once

#include "core/program.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace q9 {

class Q9_ObjNode;

// The most parameters a numeric form has, and the most registers its frame has (parameters
// first, then the values being computed); the frame is an array on the stack.
inline constexpr int kNumericParameters = 6;
inline constexpr int kNumericRegisters = 32;

// One instruction of a form. R is the frame's registers; K a constant of the instruction.
struct Q9_NumOp {
    enum Code : uint8_t {
        AddRR, // R[A] = R[B] + R[C]
        SubRR,
        MulRR,
        AddRK, // R[A] = R[B] + K
        SubRK,
        MulRK,
        OpRR,  // R[A] = R[B] Operator R[C], any numeric operator (a division by zero stops the run)
        OpRK,  // R[A] = R[B] Operator K
        OpKR,  // R[A] = K Operator R[C]
        LoadK, // R[A] = K
        Move,  // R[A] = R[B]
        Neg,   // R[A] = -R[B]
        Not,   // R[A] = !R[B]
        IfLtRK, // unless R[B] < K (as the operator takes it), go on at Target
        IfLeRK,
        IfGtRK,
        IfGeRK,
        IfEqRK,
        IfNeRK,
        IfTrue, // unless R[B] is true (as If takes it), go on at Target
        Jump,   // go on at Target
        Call,   // R[A] = the user function that Site calls, given R[B]..R[B+N-1]
        Return, // the call's result is R[B]
        ReturnK,
        End, // the body ends without Return: its result is no number
        // Pairs of the instructions above, written over the first of the pair when the form is
        // built (the second stays where it is, for the jumps that lead to it):
        AddRKCall,    // AddRK into the single argument of the Call that follows, then that Call
        SubRKCall,    // SubRK likewise
        ReturnAddRR,  // AddRR whose sum the Return that follows returns: R[B] + R[C]
        IfLtRKReturn, // IfLtRK followed by a Return: while R[B] < K the call's result is R[C]
    };
    Code What = End;
    uint8_t A = 0;
    uint8_t B = 0;
    uint8_t C = 0;
    uint8_t N = 0;
    uint8_t SiteSlot = 0; // of a Call: SlotIndexOf(Site), computed once
    int Operator = 0;     // node kind
    int Target = 0;
    double K = 0;
    const Q9_ObjNode *Site = nullptr;
};

class Q9_NumericForm final : public Q9_RunForm {
public:
    // The form of a function body (a header statement first), or none when it does not
    // qualify. Made once per body, by whichever task asks first.
    static const Q9_NumericForm *Of(const Q9_Program &body);

    int Count() const { return count; }
    const Q9_NumOp *Code() const { return code.data(); }

    bool Declined() const { return declined.load(std::memory_order_relaxed); }
    void Decline() const { declined.store(true, std::memory_order_relaxed); }

private:
    class Builder;
    Q9_NumericForm() = default;

    int count = 0;
    bool usable = false;
    std::vector<Q9_NumOp> code;
    mutable std::atomic<bool> declined{false};
};

class TaskContext;

// Runs a form given its arguments (its Count() of them); a call made from it runs its callee's
// form here too. True with 'result' set; false when the run stopped before its end (see above).
bool RunNumeric(const Q9_NumericForm &form, const double *arguments, TaskContext *task,
                double &result);

} // namespace q9
