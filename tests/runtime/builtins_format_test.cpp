// format() and sprintf() through the parser and evaluator: conversions, flags, "*" widths and
// precisions, the 32-bit integer view, the caps on widths, and the format errors.
#include "runtime/builtins.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/program.h"
#include "core/var.h"
#include "runtime/eval.h"
#include "test_task.h"

#include <memory>
#include <string>

using namespace q9;

namespace {

// Evaluates source text on the fixture's task and compares either the string it gives or the error
// text it records. Text() serves expressions that must succeed and ErrorOf() those that must fail;
// both go through Parse() and EvalExpr(), and the latter clears the error so that the next row
// starts without one. The built-ins have to be registered before an expression calls them, which
// happens once for the suite. Expected errors are built from message keys and arguments, so the
// tables do not depend on the wording of the messages.
class FormatBuiltInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllBuiltIns(); }

    std::string Text(const std::string &text) {
        // The tree is declared before the value and so outlives it; a value may still refer to
        // text held by the tree.
        const auto tree = t.Parse(text);
        Q9_Value value;
        value = EvalExpr(tree.get());
        EXPECT_TRUE(value.IsString()) << text << ": " << t.task->Error.Text;
        // The placeholder makes the caller's comparison fail as well, and it avoids reading a
        // string out of a value that has none.
        return value.IsString() ? value.Str() : "<not a string>";
    }

    // The error text the expression records; the error is cleared afterwards.
    std::string ErrorOf(const std::string &text) {
        const auto tree = t.Parse(text);
        Q9_Value value;
        EXPECT_FALSE(IsValueKind((value = EvalExpr(tree.get())).Kind())) << text;
        // Text counts only while the error is pending, so an expression that recorded nothing
        // shows up as "<no error>" in the comparison.
        std::string error = t.task->Error.Pending ? t.task->Error.Text : "<no error>";
        t.task->ClearError();
        return error;
    }

    TestTask t;
};

TEST_F(FormatBuiltInTest, Conversions) {
    // Integer conversions work on 32 bits: -1 prints as 4294967295 with %u, and 2147483648 wraps
    // to -2147483648 with %d. A negative "*" width means left alignment in its absolute width, and
    // a negative "*" precision counts as none, so 0.5 gets the usual six digits. With "%5.d" the
    // precision is 0 and the value 0 has no digits, which leaves five blanks.
    const struct {
        const char *Expr;
        const char *Expected;
    } cases[] = {
        {R"(format("%d", 3.9))", "3"},
        {R"(format("%d", -3.9))", "-3"},
        {R"(format("%i", "12abc"))", "12"},
        {R"(format("[%5d][%-5d][%05d][%+d][% d]", 42, 42, 42, 42, 42))",
         "[   42][42   ][00042][+42][ 42]"},
        {R"(format("%x %X %o %#x", 255, 255, 8, 255))", "ff FF 10 0xff"},
        {R"(format("%u %x", -1, 4294967295))", "4294967295 ffffffff"},
        {R"(format("%d", 2147483648))", "-2147483648"},
        {R"(format("%ld %hd %li", 5, 6, 7))", "5 6 7"},
        {R"(format("%.3f", 3.14159))", "3.142"},
        {R"(format("%e", 12345.678))", "1.234568e+04"},
        {R"(format("%g %G", 0.0001, 1e-10))", "0.0001 1E-10"},
        {R"(format("%#.3g", 1))", "1.00"},
        {R"(format("%s and %s", "a", 5))", "a and 5"},
        {R"(format("%s", 0.1))", "0.1000000000000000055511151231257827021181583404541015625"},
        {R"(format("%c", 65))", "65"}, // c is s
        {R"(format("[%5s][%-4s][%.1s]", "ab", "ab", "ab"))", "[   ab][ab  ][a]"},
        // Flags C leaves undefined for a type are dropped, as the C library ignores them.
        {R"(format("[%05s][%#d]", "ab", 5))", "[   ab][5]"},
        {R"(format("[%*d][%*d]", 4, 7, -4, 7))", "[   7][7   ]"},
        {R"(format("[%.*f][%.*f]", 2, 3.14159, -1, 0.5))", "[3.14][0.500000]"},
        {R"(format("[%.f][%5.d]", 2.5, 0))", "[2][     ]"},
        {R"(format("100%% of %d%%", 3))", "100% of 3%"},
        {R"(format("no conversions"))", "no conversions"},
        {R"(format("%d", 1, 2, 3))", "1"}, // values left over are not used
        {R"(format(12))", "12"},
        {R"(sprintf("%d-%s", 1, "x"))", "1-x"},
        {R"(format("%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6))", "123456"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text(c.Expr), c.Expected) << c.Expr;
}

// Widths and precisions are capped at 4096, however they are written.
TEST_F(FormatBuiltInTest, HugeWidthsAndPrecisionsAreCapped) {
    // The written width is beyond a signed 64-bit integer, so it has to stop at the cap while its
    // digits are read: 4095 blanks and one digit make 4096.
    EXPECT_EQ(Text(R"(format("%99999999999999999999d", 1))"), std::string(4095, ' ') + "1");
    // Taking the low 32 bits, as int(1e300) does, would give width 0 here; the width must be
    // capped instead.
    EXPECT_EQ(Text(R"(format("%*d", 1e300, 1))"), std::string(4095, ' ') + "1");
    // The "-" flag and the negative width both ask for left alignment and do not cancel each
    // other.
    EXPECT_EQ(Text(R"(format("%-*d", -1e300, 1))"), "1" + std::string(4095, ' '));
    EXPECT_EQ(Text(R"(format("%.99999f", 1))"), "1." + std::string(4096, '0'));
    // For %s the precision is an upper limit, so a huge one leaves the short text whole and adds
    // no padding.
    EXPECT_EQ(Text(R"(format("%.*s", 1e300, "ab"))"), "ab");
    EXPECT_EQ(Text(R"(format("%f", 1e308))").size(), 316u); // 309 digits, ".", 6 digits
}

TEST_F(FormatBuiltInTest, Errors) {
    // The argument is the part of the conversion that was refused: a single character in most
    // rows, but the whole unfinished "%-5" when the format ends before a type.
    const auto illegal = [](const char *conversion) {
        return FormatMsg(MSG_ETR, "formatSI", conversion);
    };
    // The count is the position of the first value that is lacking, starting from 1. A "*" uses up
    // a value too: in "%*d" with 5 alone, 5 becomes the width and value 2 is missing.
    const auto missing = [](int count) { return FormatMsg(MSG_ETR, "formatSA", count); };
    const struct {
        const char *Expr;
        std::string Message;
    } cases[] = {
        {R"(format("%q", 1))", illegal("q")},
        {R"(format("%n", 1))", illegal("n")},
        {R"(format("%E", 1))", illegal("E")},
        {R"(format("%5%", 1))", illegal("%")},
        {R"(format("%Ld", 1))", illegal("L")},
        {R"(format("%Fd", 1))", illegal("F")},
        {R"(format("%Nd", 1))", illegal("N")},
        {R"(format("%lld", 1))", illegal("l")},
        {R"(format("abc%", 1))", illegal("%")},
        {R"(format("%-5", 1))", illegal("%-5")},
        {R"(format("%q"))", illegal("q")}, // the type is checked before the value
        {R"(format("%d"))", missing(1)},
        {R"(format("%s %s", "a"))", missing(2)},
        {R"(format("%*d", 5))", missing(2)},
        {R"(format("%.*f", 5))", missing(2)},
        {R"(format("%d", [1]))", GetMsg(MSG_ETR, "70")},
        {R"(format("%d", nosuch))", ErrorOf("nosuch")},
        {R"(format(nosuch))", ErrorOf("nosuch")},
        {R"(format("%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7))", FormatMsg(MSG_ETR, "formatMA", 6)},
        {R"(sprintf("%q", 1))", illegal("q")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOf(c.Expr), c.Message) << c.Expr;
}

// The format comes from a variable that a value's function call assigns; the sanitizers catch
// a format used after it was freed.
TEST_F(FormatBuiltInTest, FormatSurvivesAssignmentByAValue) {
    // The call assigns f while format() is still collecting its values. The new text would give
    // "7!", so the expected "<7>" also shows that the old format stays in use.
    const std::string text = "Function change()\n  f = \"%s!\"\n  Return 7\n";
    // The program is not run; loading it with the world's function table is enough to make
    // change() callable.
    Q9_Program program("functions.q9", text.data(), text.size(), true, &t.world->Functions);
    ASSERT_EQ(program.Status, Q9_ProgramStatus::Ready) << program.ErrorText();
    t.task->Locals->Set("f", Q9_Var::MakeString("<%d>"), true, true);
    EXPECT_EQ(Text("format(f, change())"), "<7>");
}

} // namespace
