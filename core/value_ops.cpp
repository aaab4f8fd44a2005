// Number <-> text conversions and the operator rules shared by constant folding and evaluation.
//
// Conversions use <charconv>, not printf/strtod: the environment's framework switches the C
// locale to the user's, and a locale with a decimal comma would otherwise change how programs
// print and read numbers. <charconv> always follows the "C" locale and never allocates.
#include "core/value_ops.h"

#include "platform/portable.h"

#include "core/message_keys.h"
#include "core/node_kinds.h"
#include "core/var.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace q9 {

namespace {

// Long enough for "%.94g" of any double: 94 digits, sign, point and "e-324".
constexpr int kNumTextSize = 128;
constexpr int kDisplayDigits = 5;
constexpr int kArgDigits = 94;

// The whole numbers that "%.<digits>g" writes as their plain decimal digits: every whole
// number below 10^digits in magnitude has at most 'digits' digits, so no rounding and no
// exponent applies. The argument form's bound is 2^63 instead (far below 10^94), where the
// conversion to a 64-bit integer ends.
constexpr double kDisplayWholeLimit = 100000;            // 10^5
constexpr double kArgWholeLimit = 9223372036854775808.0; // 2^63

// Whole numbers are most of what programs turn into text (counters, indices, keys): they are
// written as integers, which gives the same bytes as the general "%g" conversion (negative
// zero included) at a fraction of its cost.
bool FormatWhole(double n, double limit, char *buffer, size_t &length) {
    if (!(n > -limit && n < limit)) return false; // NaN and the infinities too
    const auto whole = static_cast<int64_t>(n);
    if (static_cast<double>(whole) != n) return false;
    if (whole == 0 && std::signbit(n)) {
        buffer[0] = '-';
        buffer[1] = '0';
        length = 2;
        return true;
    }
    length = static_cast<size_t>(std::to_chars(buffer, buffer + kNumTextSize, whole).ptr - buffer);
    return true;
}

// "%.5g" of a whole number from 10^5 up to 2^63 in magnitude, which has more digits than the
// form shows: its exact value rounded to five digits (half to even, as the C library rounds
// an exact tie), in the exponent style "d.dddde+XX" without trailing zeros.
bool FormatLargeWholeForDisplay(double n, char *buffer, size_t &length) {
    const double magnitude = std::fabs(n);
    if (!(magnitude >= kDisplayWholeLimit && magnitude < kArgWholeLimit)) return false;
    auto whole = static_cast<uint64_t>(magnitude);
    if (static_cast<double>(whole) != magnitude) return false;
    int exponent = kDisplayDigits - 1;
    uint64_t scale = 1;
    while (whole / scale >= 100000) {
        scale *= 10;
        ++exponent;
    }
    uint64_t head = whole / scale;
    const uint64_t rest = whole % scale;
    const uint64_t half = scale / 2; // scale is at least 10
    if (rest > half || (rest == half && (head & 1) != 0)) ++head;
    if (head == 100000) {
        head = 10000;
        ++exponent;
    }
    char digits[kDisplayDigits];
    for (int i = kDisplayDigits - 1; i >= 0; --i, head /= 10)
        digits[i] = static_cast<char>('0' + head % 10);
    int shown = kDisplayDigits;
    while (shown > 1 && digits[shown - 1] == '0')
        --shown;
    char *p = buffer;
    if (n < 0) *p++ = '-';
    *p++ = digits[0];
    if (shown > 1) {
        *p++ = '.';
        for (int i = 1; i < shown; ++i)
            *p++ = digits[i];
    }
    *p++ = 'e';
    *p++ = '+';
    if (exponent < 10) *p++ = '0';
    p = std::to_chars(p, buffer + kNumTextSize, exponent).ptr;
    length = static_cast<size_t>(p - buffer);
    return true;
}

// Writes n as printf's "%.<digits>g" would in the "C" locale; returns the text's length.
size_t FormatG(double n, int digits, char *buffer) {
    size_t length = 0;
    const double limit = digits == kDisplayDigits ? kDisplayWholeLimit
                         : digits == kArgDigits   ? kArgWholeLimit
                                                  : 0;
    if (FormatWhole(n, limit, buffer, length)) return length;
    if (digits == kDisplayDigits && FormatLargeWholeForDisplay(n, buffer, length)) return length;
    const auto result = FormatDouble(buffer, buffer + kNumTextSize, n, digits);
    return static_cast<size_t>(result.ptr - buffer);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The white space of the C library's "C" locale.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The end of the run of characters that can belong to a decimal number; the number itself is
// a prefix of it, found by from_chars.
const char *NumberRunEnd(const char *p) {
    while (IsDigit(*p) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-')
        ++p;
    return p;
}

// The decimal exponent of a number's first significant digit, roughly: enough to tell a
// number too large for a double from one too small.
long LeadingExponent(const char *p, const char *end) {
    constexpr long kExponentCap = 1000000;
    long integerDigits = 0;
    long fractionZeros = 0;
    while (p < end && *p == '0')
        ++p;
    for (; p < end && IsDigit(*p); ++p)
        ++integerDigits;
    if (p < end && *p == '.') {
        ++p;
        for (; integerDigits == 0 && p < end && *p == '0'; ++p)
            ++fractionZeros;
        while (p < end && IsDigit(*p))
            ++p;
    }
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && IsDigit(*p); ++p) {
            exponent = std::min(kExponentCap, exponent * 10 + (*p - '0'));
        }
        if (negative) exponent = -exponent;
    }
    return (integerDigits > 0 ? integerDigits : -fractionZeros) + exponent;
}

// from_chars leaves the value alone when it is out of range, where the C library gives
// infinity for too large and zero for too small.
double OutOfRangeValue(const char *p, const char *end) {
    return LeadingExponent(p, end) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

Q9_Value NumberResult(double n) {
    return Q9_Value::OfNumber(n);
}

Q9_Value TruthResult(bool truth) {
    return NumberResult(truth ? 1 : 0);
}

// A whole number below 2^53 in magnitude (so exactly a 64-bit integer), which rounding leaves
// as it is.
bool ExactWhole(double n, int64_t &whole) {
    constexpr double kTwo53 = 9007199254740992.0;
    if (!(n > -kTwo53 && n < kTwo53)) return false;
    whole = static_cast<int64_t>(n);
    return static_cast<double>(whole) == n;
}

// The remainder of two whole operands in integer arithmetic: the integer remainder takes the
// sign of the dividend as fmod does and is exact, and it is never -0 (which the general rule
// turns into 0 as well). False for anything else, a zero divisor included: the general rule
// decides then.
bool WholeRemainder(double left, double right, double &result) {
    int64_t dividend = 0;
    int64_t divisor = 0;
    if (!ExactWhole(left, dividend) || !ExactWhole(right, divisor) || divisor == 0) return false;
    result = static_cast<double>(dividend % divisor);
    return true;
}

// A divisor that is not a number counts as zero, as the division could not give a value.
Q9_Value Divide(double left, double right) {
    if (right == 0 || std::isnan(right)) return Q9_Value::Failure(ES_DIV0);
    return NumberResult(left / right);
}

// The remainder of the rounded operands with the sign of the left one. An exact multiple
// gives 0, not -0, since the remainder is an integer and "-0" would be printed.
Q9_Value Remainder(double left, double right) {
    double whole = 0;
    if (WholeRemainder(left, right, whole)) return NumberResult(whole);
    const double divisor = RoundHalfAway(right);
    if (divisor == 0) return Q9_Value::Failure(ES_DIV0);
    return NumberResult(std::fmod(RoundHalfAway(left), divisor) + 0.0);
}

// One comparison operator on two numbers, or on a strcmp result and 0. Equality is "neither
// less nor greater" and < and <= are "not the opposite", so that an unordered (NaN) operand
// gives == 1, != 0, < 1, <= 1, > 0 and >= 0, in folding and at run time alike.
template <typename T> bool Compare(int kind, T left, T right) {
    switch (kind) {
    case NK_EQ:
        return !(left < right || left > right);
    case NK_NE:
        return left < right || left > right;
    case NK_LT:
        return !(left >= right);
    case NK_LE:
        return !(left > right);
    case NK_GT:
        return left > right;
    default: // NK_GE
        return left >= right;
    }
}

// With two texts the byte order decides; otherwise both sides are numbers.
Q9_Value Comparison(int kind, const Q9_Value &left, const Q9_Value &right) {
    if (left.IsString() && right.IsString()) {
        return TruthResult(Compare(kind, std::strcmp(left.Str(), right.Str()), 0));
    }
    return TruthResult(Compare(kind, left.AsNumber(), right.AsNumber()));
}

// An operand's display text: a string as it is, a number formatted into 'buffer'.
std::string_view DisplayText(const Q9_Value &operand, char *buffer) {
    if (operand.IsString()) return operand.Str();
    return {buffer, FormatG(operand.Num(), kDisplayDigits, buffer)};
}

} // namespace

char *ConcatenateOperands(const Q9_Value &left, const Q9_Value &right) {
    char leftBuffer[kNumTextSize];
    char rightBuffer[kNumTextSize];
    const std::string_view a = DisplayText(left, leftBuffer);
    const std::string_view b = DisplayText(right, rightBuffer);
    char *text = Q9_StrAlloc(a.size() + b.size());
    std::memcpy(text, a.data(), a.size());
    std::memcpy(text + a.size(), b.data(), b.size());
    return text;
}

void AppendOperandText(char *&text, const Q9_Value &operand) {
    char buffer[kNumTextSize];
    Q9_StrAppend(text, DisplayText(operand, buffer));
}

std::string NumToDisplay(double n) {
    char buffer[kNumTextSize];
    return std::string(buffer, FormatG(n, kDisplayDigits, buffer));
}

std::string NumToArg(double n) {
    char buffer[kNumTextSize];
    return std::string(buffer, FormatG(n, kArgDigits, buffer));
}

std::string NumToDebugger(double n) {
    constexpr double kExactWholeNumbers = 9007199254740992.0; // 2^53
    if (std::fabs(n) < kExactWholeNumbers && n == std::trunc(n)) return NumToArg(n);
    return NumToDisplay(n);
}

// Leading white space and the sign are taken here because from_chars accepts neither; a
// number must then start with a digit or a point and a digit, which also keeps from_chars
// from reading "inf" or "nan" (and hexadecimal is never its general format).
double StrToNum(const char *text) {
    if (!text) return 0;
    const char *p = text;
    while (IsSpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!IsDigit(p[0]) && !(p[0] == '.' && IsDigit(p[1]))) return 0;
    const char *end = NumberRunEnd(p);
    double value = 0;
    const auto result = ParseDouble(p, end, value);
    if (result.ec == std::errc::result_out_of_range) value = OutOfRangeValue(p, result.ptr);
    return negative ? -value : value;
}

// The number truncated toward zero to an integer of which the low 32 bits are tested, so 0.5
// is false and so is 4294967296. NaN is false; the infinities count as true.
bool LargeNumTruth(double n) {
    constexpr double kTwo32 = 4294967296.0;
    if (std::fabs(n) < kTwo32) return std::fabs(n) >= 1.0;
    if (!std::isfinite(n)) return !std::isnan(n);
    return std::fmod(std::trunc(n), kTwo32) != 0.0;
}

double RoundHalfAway(double n) {
    return std::round(n);
}

bool ApplyOtherNumericOperator(int kind, double left, double right, double &result) {
    switch (kind) {
    case NK_OR:
        result = NumTruth(left) || NumTruth(right) ? 1 : 0;
        return true;
    case NK_AND:
        result = NumTruth(left) && NumTruth(right) ? 1 : 0;
        return true;
    case NK_MOD:
        if (WholeRemainder(left, right, result)) return true;
        if (RoundHalfAway(right) == 0) return false;
        result = std::fmod(RoundHalfAway(left), RoundHalfAway(right)) + 0.0;
        return true;
    case NK_DIV:
        if (right == 0 || std::isnan(right)) return false;
        result = left / right;
        return true;
    case NK_POW:
        result = std::pow(left, right);
        return true;
    default:
        return false;
    }
}

Q9_Value ApplyBinaryOperator(int kind, const Q9_Value &left, const Q9_Value &right) {
    if (left.IsNumber() && right.IsNumber() && kind != NK_CONCAT) {
        double number = 0;
        if (ApplyNumericOperator(kind, left.Num(), right.Num(), number))
            return NumberResult(number);
    }
    switch (kind) {
    case NK_OR:
        return TruthResult(NumTruth(left.AsNumber()) || NumTruth(right.AsNumber()));
    case NK_AND:
        return TruthResult(NumTruth(left.AsNumber()) && NumTruth(right.AsNumber()));
    case NK_ASSIGN:
        return Q9_Value::Failure(ES_ASSIGN_IN_EXPR);
    case NK_EQ:
    case NK_NE:
    case NK_LT:
    case NK_LE:
    case NK_GT:
    case NK_GE:
        return Comparison(kind, left, right);
    case NK_CONCAT:
        return Q9_Value::OwningText(ConcatenateOperands(left, right));
    case NK_MOD:
        return Remainder(left.AsNumber(), right.AsNumber());
    case NK_ADD:
        return NumberResult(left.AsNumber() + right.AsNumber());
    case NK_SUB:
        return NumberResult(left.AsNumber() - right.AsNumber());
    case NK_MUL:
        return NumberResult(left.AsNumber() * right.AsNumber());
    case NK_DIV:
        return Divide(left.AsNumber(), right.AsNumber());
    case NK_POW:
        return NumberResult(std::pow(left.AsNumber(), right.AsNumber()));
    default:
        return Q9_Value::Failure(ES_ILLEGOP);
    }
}

Q9_Value ApplyUnaryOperator(int kind, const Q9_Value &operand) {
    switch (kind) {
    case NK_NOT:
        return TruthResult(!NumTruth(operand.AsNumber()));
    case NK_NEG:
        return NumberResult(-operand.AsNumber());
    default:
        return Q9_Value::Failure(ES_ILLEGOP);
    }
}

} // namespace q9
