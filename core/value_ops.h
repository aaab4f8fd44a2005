// Conversions between numbers and strings, and the one operator function that both the
// parser's constant folding and the run-time evaluator call.
#pragma once

#include "core/node_kinds.h"
#include "core/value.h"

#include <cmath>
#include <string>
#include <string_view>

namespace q9 {

// "%.5g": the display form (the . operator, printed expressions, Print).
std::string NumToDisplay(double n);
// "%.94g": the argument form (names, file names, Halt messages, string built-in arguments).
std::string NumToArg(double n);
// The form the debugger shows a number in (the evaluator, the Variables panel): a whole number
// that a double holds exactly (below 2^53) with all its digits, as the argument form writes
// it, so that 241 * 522 reads 125802; any other number in the display form, as Print shows it.
std::string NumToDebugger(double n);
// The C library's decimal text-to-double rule; a text without a leading number gives 0.
double StrToNum(const char *text);
// Truth: the number truncated toward zero to an integer whose low 32 bits are tested; 0 is
// false (so 0.5 and 4294967296 are false). NaN is false; the infinities are true.
bool LargeNumTruth(double n); // for |n| >= 2^32 and NaN
inline bool NumTruth(double n) {
    constexpr double kTwo32 = 4294967296.0;
    if (n > -kTwo32 && n < kTwo32) return n >= 1.0 || n <= -1.0;
    return LargeNumTruth(n);
}
// Rounding half away from zero, as used by % and keys.
double RoundHalfAway(double n);

// Applies a two-operand operator (node kinds 16..144) to scalar operands (numbers and texts):
// a number, or an owned text for concatenation. Lists and arrays are the caller's business
// ("70", "74", list concatenation). Division or remainder by zero fails with ES_DIV0 (the
// parser reports it as ETC "62"); "=" with ES_ASSIGN_IN_EXPR; anything else ES_ILLEGOP. The
// failure is a status only: nothing is recorded.
Q9_Value ApplyBinaryOperator(int kind, const Q9_Value &left, const Q9_Value &right);
// The same operators on two numbers, without building a result record: the fast path of the
// evaluator. Returns false for what only ApplyBinaryOperator answers (concatenation, "=", an
// unknown operator, a division or remainder by zero): the caller then takes the general path.
// The arithmetic and comparisons are inline; the rest is in ApplyOtherNumericOperator.
bool ApplyOtherNumericOperator(int kind, double left, double right, double &result);
// The comparisons and arithmetic operators (== to /, not concatenation): the operators of the
// evaluator's number fast paths.
inline bool IsNumericOperator(int kind) {
    return kind >= NK_EQ && kind <= NK_DIV && kind != NK_CONCAT;
}
inline bool ApplyNumericOperator(int kind, double left, double right, double &result) {
    // Equality is "neither less nor greater" and < and <= are "not the opposite", so that an
    // unordered (NaN) operand gives == 1, != 0, < 1, <= 1, > 0 and >= 0.
    switch (kind) {
    case NK_ADD:
        result = left + right;
        return true;
    case NK_SUB:
        result = left - right;
        return true;
    case NK_MUL:
        result = left * right;
        return true;
    case NK_EQ:
        result = (left < right || left > right) ? 0 : 1;
        return true;
    case NK_NE:
        result = (left < right || left > right) ? 1 : 0;
        return true;
    case NK_LT:
        result = (left >= right) ? 0 : 1;
        return true;
    case NK_LE:
        result = (left > right) ? 0 : 1;
        return true;
    case NK_GT:
        result = (left > right) ? 1 : 0;
        return true;
    case NK_GE:
        result = (left >= right) ? 1 : 0;
        return true;
    default:
        return ApplyOtherNumericOperator(kind, left, right, result);
    }
}
// The text of the . operator on two scalar operands (numbers in their display form), in one
// owned text (free it with Q9_StrFree).
char *ConcatenateOperands(const Q9_Value &left, const Q9_Value &right);
// A number as a message shows it: a NaN without the sign it may carry ("nan", never "-nan").
inline double ShownNumber(double n) {
    return n != n ? std::fabs(n) : n;
}
// "x = x . y" in place: appends the operand's display text to an owned text (Q9_StrAppend).
void AppendOperandText(char *&text, const Q9_Value &operand);
// Applies unary ! (160) or unary - (161) to a scalar operand; ES_ILLEGOP for another kind.
Q9_Value ApplyUnaryOperator(int kind, const Q9_Value &operand);

} // namespace q9
