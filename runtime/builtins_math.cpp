// The mathematics built-ins: abs ... tan, and random with the task's own generator.
//
// Arguments are numbers (strings converted); angles are in degrees both ways. A failing
// argument evaluation or a domain error leaves the error in the task and returns a failure.
#include "runtime/builtins_math.h"

#include "runtime/builtins.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/value_ops.h"
#include "runtime/builtins_int32.h"
#include "runtime/eval.h"
#include "runtime/task_context.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <utility>

namespace q9 {

namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;
constexpr double kDegPerRad = 180.0 / std::numbers::pi;

// What an argument must satisfy; the error names the failing function where it says so.
enum class Domain {
    Any,
    NonNegative,  // "negSqrt"
    UnitInterval, // "sinA" with the function's name
};

struct UnaryMath {
    const char *Name; // lower case, as registered
    double (*Fn)(double);
    Domain Check;
};

struct BinaryMath {
    const char *Name;
    double (*Fn)(double, double);
};

double Degrees(double radians) {
    return radians * kDegPerRad;
}

// int() and round() answer 32-bit integers (see WrapToInt32 for values outside that range).
constexpr UnaryMath kUnary[] = {
    {"abs", [](double x) { return std::fabs(x); }, Domain::Any},
    {"acos", [](double x) { return Degrees(std::acos(x)); }, Domain::UnitInterval},
    {"asin", [](double x) { return Degrees(std::asin(x)); }, Domain::UnitInterval},
    {"atan", [](double x) { return Degrees(std::atan(x)); }, Domain::Any},
    {"cos", [](double x) { return std::cos(x * kRadPerDeg); }, Domain::Any},
    {"exp", [](double x) { return std::exp(x); }, Domain::Any},
    {"int", [](double x) { return static_cast<double>(WrapToInt32(x)); }, Domain::Any},
    {"log", [](double x) { return std::log(x); }, Domain::Any},
    {"round", [](double x) { return static_cast<double>(WrapToInt32(RoundHalfAway(x))); },
     Domain::Any},
    {"sin", [](double x) { return std::sin(x * kRadPerDeg); }, Domain::Any},
    {"sqrt", [](double x) { return std::sqrt(x); }, Domain::NonNegative},
    {"tan", [](double x) { return std::tan(x * kRadPerDeg); }, Domain::Any},
};

// atan2 takes the y part first.
constexpr BinaryMath kBinary[] = {
    {"atan2", [](double y, double x) { return Degrees(std::atan2(y, x)); }},
    {"max", [](double a, double b) { return b > a ? b : a; }},
    {"min", [](double a, double b) { return b < a ? b : a; }},
};

// Records the domain error of 'f' for 'x' and returns false, or returns true. NaN passes: it
// is outside no interval, and the function then answers NaN itself.
bool InDomain(const UnaryMath &f, double x, TaskContext *task) {
    switch (f.Check) {
    case Domain::NonNegative:
        if (x >= 0 || std::isnan(x)) return true;
        task->SetErrorMsg(kMsgNegSqrt);
        return false;
    case Domain::UnitInterval:
        if ((x >= -1 && x <= 1) || std::isnan(x)) return true;
        task->SetErrorMsg(kMsgSinA, f.Name);
        return false;
    case Domain::Any:
        break;
    }
    return true;
}

Q9_Value ApplyUnary(const UnaryMath &f, Q9_ObjNode *arg, TaskContext *task) {
    double x = 0;
    if (!EvalNumber(arg, x) || !InDomain(f, x, task)) return Q9_Value::Failure();
    return Q9_Value::OfNumber(f.Fn(x));
}

Q9_Value ApplyBinary(const BinaryMath &f, Q9_ObjNode **args) {
    double a = 0;
    double b = 0;
    if (!EvalNumber(args[0], a) || !EvalNumber(args[1], b)) return Q9_Value::Failure();
    return Q9_Value::OfNumber(f.Fn(a, b));
}

// One handler per table row: the handler signature carries no built-in identity, so the row
// is bound at compile time.
template <size_t I> Q9_Value UnaryHandler(Q9_ObjNode **args, int, TaskContext *task) {
    return ApplyUnary(kUnary[I], args[0], task);
}

template <size_t I> Q9_Value BinaryHandler(Q9_ObjNode **args, int, TaskContext *) {
    return ApplyBinary(kBinary[I], args);
}

// The task's generator: state = state * 214013 + 2531011 modulo 2^32 (unsigned arithmetic
// wraps by definition), drawing bits 16..30 of the new state.
int NextRandom(uint32_t &state) {
    state = state * uint32_t{214013} + uint32_t{2531011};
    return static_cast<int>((state >> 16) & 32767);
}

Q9_Value BI_random(Q9_ObjNode **args, int, TaskContext *task) {
    double a = 0;
    double b = 0;
    if (!EvalNumber(args[0], a) || !EvalNumber(args[1], b)) return Q9_Value::Failure();
    // A range with an infinite or NaN end has no numbers to draw from.
    if (!std::isfinite(a) || !std::isfinite(b)) {
        task->SetErrorMsg(kMsgNumInf, "random()", ShownNumber(std::isfinite(a) ? b : a));
        return Q9_Value::Failure();
    }
    if (a > b) std::swap(a, b);
    const int r = NextRandom(task->RandomState);
    return Q9_Value::OfNumber(a + (b - a) * r / 32767.0);
}

void Register(const char *name, Q9_BuiltInHandler handler) {
    if (!Q9_CmdTable::SetHandler(name, handler))
        InternalError("RegisterMathBuiltIns: no built-in %s", name);
}

template <size_t... I> void RegisterUnary(std::index_sequence<I...>) {
    (Register(kUnary[I].Name, UnaryHandler<I>), ...);
}

template <size_t... I> void RegisterBinary(std::index_sequence<I...>) {
    (Register(kBinary[I].Name, BinaryHandler<I>), ...);
}

} // namespace

void RegisterMathBuiltIns() {
    RegisterUnary(std::make_index_sequence<std::size(kUnary)>{});
    RegisterBinary(std::make_index_sequence<std::size(kBinary)>{});
    Register("random", BI_random);
}

} // namespace q9
