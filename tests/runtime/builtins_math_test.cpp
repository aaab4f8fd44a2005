// The mathematics built-ins through the parser and evaluator: results, degrees, the 32-bit
// integer rule of int() and round(), domain errors, and the task's random generator.
#include "runtime/builtins.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "runtime/eval.h"
#include "test_task.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace q9;

namespace {

class MathBuiltInsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllBuiltIns(); }

    // The number the expression gives; NaN (and a test failure) for anything else.
    double Number(const std::string &text) {
        const auto tree = t.Parse(text);
        Q9_Value value;
        const int kind = (value = EvalExpr(tree.get())).Kind();
        EXPECT_EQ(kind, RK_NUMBER) << text << ": " << t.task->Error.Text;
        return kind == RK_NUMBER ? value.Num() : std::numeric_limits<double>::quiet_NaN();
    }

    // The error text the expression records; the error is cleared afterwards.
    std::string ErrorOf(const std::string &text) {
        const auto tree = t.Parse(text);
        Q9_Value value;
        EXPECT_FALSE(IsValueKind((value = EvalExpr(tree.get())).Kind())) << text;
        EXPECT_TRUE(t.task->Error.Pending) << text;
        std::string error = t.task->Error.Text;
        t.task->ClearError();
        return error;
    }

    TestTask t;
};

struct NumberCase {
    const char *Expr;
    double Expected;
};

TEST_F(MathBuiltInsTest, ExactResults) {
    const NumberCase cases[] = {
        {"abs(-3.5)", 3.5},    {"abs(\"-2\")", 2}, // a string argument is converted
        {"int(2.9)", 2},       {"int(-2.5)", -2},
        {"round(-2.5)", -3},   {"round(2.5)", 3},
        {"round(-0.4)", 0},    {"round(\"1.5\")", 2},
        {"sqrt(16)", 4},       {"exp(0)", 1},
        {"log(1)", 0},         {"min(2, -3)", -3},
        {"max(2, -3)", 2},     {"max(\"10\", \"9\")", 10}, // numbers, not texts, are compared
        {"asin(1)", 90},       {"acos(1)", 0},
        {"atan(1)", 45},       {"atan2(1, 0)", 90}, // the first argument is the y part
        {"atan2(0, -1)", 180}, {"atan2(-1, 0)", -90},
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(Number(c.Expr), c.Expected) << c.Expr;
}

TEST_F(MathBuiltInsTest, AnglesAreDegrees) {
    const NumberCase cases[] = {
        {"sin(30)", 0.5},  {"sin(-90)", -1},    {"cos(60)", 0.5},   {"cos(180)", -1},
        {"tan(45)", 1},    {"acos(-1)", 180},   {"acos(0.5)", 60},  {"asin(-0.5)", -30},
        {"atan(-1)", -45}, {"atan2(1, 1)", 45}, {"log(exp(2))", 2},
    };
    for (const NumberCase &c : cases)
        EXPECT_NEAR(Number(c.Expr), c.Expected, 1e-12) << c.Expr;
}

// Both take the low 32 bits of the integer part, as the truth test does; NaN and the
// infinities give 0.
TEST_F(MathBuiltInsTest, IntAndRoundWrapToThirtyTwoBits) {
    const NumberCase cases[] = {
        {"int(2147483647.9)", 2147483647},
        {"int(2147483648)", -2147483648.0},
        {"int(-2147483648.5)", -2147483648.0},
        {"int(4294967297)", 1},
        {"int(-4294967297)", -1},
        {"int(1e300)", 0},
        {"int(log(-1))", 0}, // NaN
        {"int(-log(0))", 0}, // +infinity
        {"round(2147483647.5)", -2147483648.0},
        {"round(-2147483648.4)", -2147483648.0},
        {"round(log(0))", 0}, // -infinity
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(Number(c.Expr), c.Expected) << c.Expr;
}

TEST_F(MathBuiltInsTest, DomainErrors) {
    const struct {
        const char *Expr;
        std::string Message;
    } cases[] = {
        {"sqrt(-1)", GetMsg(MSG_ETR, "negSqrt")},
        {"sqrt(-0.0001)", GetMsg(MSG_ETR, "negSqrt")},
        {"asin(1.5)", FormatMsg(MSG_ETR, "sinA", "asin")},
        {"asin(-1.0001)", FormatMsg(MSG_ETR, "sinA", "asin")},
        {"acos(-2)", FormatMsg(MSG_ETR, "sinA", "acos")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOf(c.Expr), c.Message) << c.Expr;
    EXPECT_EQ(Number("sqrt(0)"), 0);
}

TEST_F(MathBuiltInsTest, ArgumentErrorsComeThrough) {
    const std::string undefined = ErrorOf("nosuch");
    for (const char *expr :
         {"abs(nosuch)", "sqrt(nosuch)", "atan2(1, nosuch)", "max(nosuch, 1)", "random(nosuch, 1)"})
        EXPECT_EQ(ErrorOf(expr), undefined) << expr;
    EXPECT_EQ(ErrorOf("abs([1])"), GetMsg(MSG_ETR, "70"));
}

// A failing argument draws nothing: the generator moves only for a result.
TEST_F(MathBuiltInsTest, RandomFailingArgumentDrawsNothing) {
    const uint32_t before = t.task->RandomState;
    ErrorOf("random(1, nosuch)");
    EXPECT_EQ(t.task->RandomState, before);
}

// Draws 'count' values of the expression in a task of its own, from the starting state.
std::vector<double> DrawInFreshTask(const char *expr, int count) {
    TestTask task;
    const auto tree = task.Parse(expr);
    std::vector<double> draws;
    for (int i = 0; i < count; ++i) {
        Q9_Value value;
        if ((value = EvalExpr(tree.get())).Kind() != RK_NUMBER) break;
        draws.push_back(value.Num());
    }
    return draws;
}

TEST(RandomBuiltInTest, GeneratorSequenceFromTheStartingState) {
    RegisterAllBuiltIns();
    // state = state * 214013 + 2531011 (mod 2^32) from 1; r = (state >> 16) & 32767.
    const std::vector<double> expected = {41, 18467, 6334, 26500, 19169};
    EXPECT_EQ(DrawInFreshTask("random(0, 32767)", 5), expected);
    // Two tasks that never randomize draw the same values.
    EXPECT_EQ(DrawInFreshTask("random(-3, 7.5)", 50), DrawInFreshTask("random(-3, 7.5)", 50));
}

TEST(RandomBuiltInTest, BoundsInEitherOrder) {
    RegisterAllBuiltIns();
    const std::vector<double> swapped = DrawInFreshTask("random(5, 1)", 2000);
    ASSERT_EQ(swapped.size(), 2000u);
    for (double x : swapped) {
        EXPECT_GE(x, 1);
        EXPECT_LE(x, 5);
    }
    EXPECT_EQ(swapped, DrawInFreshTask("random(1, 5)", 2000));
    EXPECT_EQ(swapped[0], 1 + 4 * 41 / 32767.0);
    EXPECT_EQ(DrawInFreshTask("random(2, 2)", 3), std::vector<double>(3, 2));
}

} // namespace
