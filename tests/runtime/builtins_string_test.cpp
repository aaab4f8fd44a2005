// The string built-ins through the parser and evaluator: length, substr, case changes, char,
// ascii, split and join, their errors, and texts borrowed across calls that change them.
#include "runtime/builtins.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/program.h"
#include "core/var.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "test_task.h"

#include <memory>
#include <string>
#include <vector>

using namespace q9;

namespace {

// Evaluates string built-ins on a task whose locals hold a string and a list with a hole, and
// compares the results with tables. Eval() keeps the parsed tree and the value in the fixture;
// Text(), Number(), Strings() and ErrorOf() call it and then read that shared state, so a result
// lasts until the next evaluation. ErrorOf() also clears the error, which lets a test go on with
// the same task. Define() adds functions to the world, for the tests whose arguments change
// variables during a call.
class StringBuiltInsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllBuiltIns(); }

    void SetUp() override {
        // The list is handed on to the variable made from it below and is not deleted here.
        auto *list = new Q9_List;
        list->Append(Q9_Var::MakeString("a"));
        list->Set(2, Q9_Var::MakeNumber(3)); // element 1 is a hole
        t.task->Locals->Set("holes", Q9_Var::MakeList(list), true, true);
        t.task->Locals->Set("s", Q9_Var::MakeString("hello"), true, true);
    }

    // Evaluates the expression; the tree stays alive with the value.
    int Eval(const std::string &text) {
        tree = t.Parse(text);
        return (value = EvalExpr(tree.get())).Kind();
    }

    std::string Text(const std::string &text) {
        // Either kind of string will do, whether or not the value owns its text; the tests compare
        // the contents.
        EXPECT_TRUE(IsString(Eval(text))) << text << ": " << t.task->Error.Text;
        return value.IsString() ? value.Str() : "<not a string>";
    }

    double Number(const std::string &text) {
        EXPECT_EQ(Eval(text), RK_NUMBER) << text << ": " << t.task->Error.Text;
        // The fallback is a number that no row expects, so a failed evaluation fails the
        // comparison too.
        return value.IsNumber() ? value.Num() : -12345;
    }

    // The texts of a list of strings; a failure for anything else.
    std::vector<std::string> Strings(const std::string &text) {
        std::vector<std::string> out;
        // The list has to be one the value owns, which is what split() gives; a list borrowed from
        // a variable would fail here.
        EXPECT_EQ(Eval(text), RK_LIST_OWNED) << text << ": " << t.task->Error.Text;
        // The check above does not stop the function, so this keeps List() from being used on
        // another kind of value.
        if (!value.IsList()) return {"<not a list>"};
        for (int i = 0; i < value.List()->Length(); ++i) {
            const Q9_Var *cell = value.List()->Peek(i);
            // A hole has no cell, and a number is not converted. Pieces such as "1" from split(0,
            // 10203) must therefore really be strings.
            out.push_back(cell && cell->Type == Q9T_STRING ? cell->Str : "<not a string>");
        }
        return out;
    }

    // The error text the expression records; the error is cleared afterwards.
    std::string ErrorOf(const std::string &text) {
        EXPECT_FALSE(IsValueKind(Eval(text))) << text;
        std::string error = t.task->Error.Pending ? t.task->Error.Text : "<no error>";
        t.task->ClearError();
        return error;
    }

    // ASSERT needs a function that returns void, and it leaves this function but not the test. The
    // program object ends here too, while the functions it added are called later through the
    // world's table.
    void Define(const std::string &text) {
        Q9_Program program("functions.q9", text.data(), text.size(), true, &t.world->Functions);
        ASSERT_EQ(program.Status, Q9_ProgramStatus::Ready) << program.ErrorText();
    }

    static bool IsString(int kind) { return kind == RK_STRING || kind == RK_STRING_OWNED; }

    TestTask t;
    std::unique_ptr<Q9_ObjNode> tree;
    Q9_Value value; // after the tree: destroyed first
};

struct TextCase {
    const char *Expr;
    std::string Expected;
};

struct NumberCase {
    const char *Expr;
    double Expected;
};

struct ErrorCase {
    const char *Expr;
    std::string Message;
};

TEST_F(StringBuiltInsTest, LengthAsciiAndNumbersAsText) {
    // Numbers are measured as their text: 0.1 takes "0." and 55 more digits, 57 in all, and
    // ascii(7) is the code of the character "7". The byte E9 is 233, which reads as 233 - 256 =
    // -23 when signed.
    const NumberCase cases[] = {
        {"length(\"abc\")", 3},  {"length(\"\")", 0},
        {"length(12)", 2},       {"length(0.1)", 57}, // the exact "%.94g" expansion
        {"length(s)", 5},        {"ascii(\"A\")", 65},
        {"ascii(7)", 55},        {"ascii(\"\xE9\")", -23}, // bytes above 127 are signed
        {"ascii(\"\xFF\")", -1},
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(Number(c.Expr), c.Expected) << c.Expr;
}

TEST_F(StringBuiltInsTest, TextResults) {
    // substr rounds its numbers while char cuts them: a start of 0.5 becomes 1, but 65.9 stays 65.
    // Huge positions act as past the end and do not wrap. Case changes leave bytes above 127
    // alone, and char(0) gives an empty string.
    const TextCase cases[] = {
        {"substr(\"hello\", 1, 3)", "ell"},
        {"substr(\"hello\", 0.5, 2.5)", "ell"}, // both rounded halves away from zero
        {"substr(\"hello\", -0.4, 2)", "he"},   // rounds to 0, not negative
        {"substr(\"hello\", 3, 10)", "lo"},
        {"substr(\"hello\", 5, 1)", ""},
        {"substr(\"hello\", 1e300, 1)", ""},
        {"substr(\"hello\", 0, 1e300)", "hello"},
        {"substr(\"hello\", 1, 0)", ""},
        {"substr(12345, 1, 2)", "23"},
        {"toUpper(\"abc-Zz\xE9\")", "ABC-ZZ\xE9"},
        {"toLower(\"ABC-aZ\xC9\")", "abc-az\xC9"},
        {"toUpper(0.5)", "0.5"},
        {"char(65)", "A"},
        {"char(65.9)", "A"},
        {"char(0)", ""},
        {"char(-0.5)", ""},
        {"char(255.5)", "\xFF"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(Text(c.Expr), c.Expected) << c.Expr;
}

TEST_F(StringBuiltInsTest, ArgumentErrors) {
    // Taken before the table so that the rows can compare with the error the bare name gives;
    // ErrorOf() has cleared it by then.
    const std::string undefined = ErrorOf("nosuch");
    // The range is checked after the conversion: a count of -0.6 rounds to -1 and fails, whereas
    // -0.4 would pass as 0. For char, 256 is refused although 255.5 is cut to 255 and accepted.
    const ErrorCase cases[] = {
        {"substr(\"hello\", -1, 2)", Etr("substrA")},
        {"substr(\"hello\", 1, -0.6)", Etr("substrA")},
        {"substr(\"hello\", log(-1), 1)", Etr("substrA")}, // NaN is no position
        {"char(256)", Etr("charA")},
        {"char(-1)", Etr("charA")},
        {"char(log(-1))", Etr("charA")},
        {"ascii(\"\")", Etr("ASCIIa")},
        {"ascii(\"ab\")", Etr("ASCIIa")},
        {"length([1])", Etr("70")},
        {"substr(nosuch, 1, 1)", undefined},
        {"split(\",\", nosuch)", undefined},
        {"join(nosuch, [1])", undefined},
    };
    for (const ErrorCase &c : cases)
        EXPECT_EQ(ErrorOf(c.Expr), c.Message) << c.Expr;
}

TEST_F(StringBuiltInsTest, Split) {
    using Pieces = std::vector<std::string>;
    // Empty pieces are dropped, so ",a,,b," gives two pieces and ",,," none. An empty text with a
    // separator is the exception and gives one empty string. An empty separator splits into single
    // characters, which for an empty text means no pieces.
    const struct {
        const char *Expr;
        Pieces Expected;
    } cases[] = {
        {"split(\",\", \",a,,b,\")", {"a", "b"}},
        {"split(\"\", \"abc\")", {"a", "b", "c"}},
        {"split(\", \", \"a, b, c\")", {"a", "b", "c"}},
        {"split(\",\", \"abc\")", {"abc"}},
        {"split(\",,\", \",\")", {","}}, // text shorter than the separator
        {"split(\",\", \"\")", {""}},
        {"split(\",\", \",,,\")", {}},
        {"split(\"\", \"\")", {}},
        {"split(\"aa\", \"aaa\")", {"a"}}, // occurrences do not overlap
        {"split(0, 10203)", {"1", "2", "3"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Strings(c.Expr), c.Expected) << c.Expr;
}

TEST_F(StringBuiltInsTest, Join) {
    const TextCase cases[] = {
        {"join(\",\", [\"a\", 1, 0.5])", "a,1,0.5"},
        {"join(\", \", [\"x\"])", "x"},
        {"join(\"-\", [])", ""},
        {"join(0, [\"a\", \"b\"])", "a0b"},
        {"join(\"\", [0.1])", "0.1000000000000000055511151231257827021181583404541015625"},
        {"join(\"+\", holes)", "a++3"}, // a hole reads as an empty string
        {"join(\"/\", split(\",\", \"p,q\"))", "p/q"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(Text(c.Expr), c.Expected) << c.Expr;
}

TEST_F(StringBuiltInsTest, JoinErrors) {
    // The number in "join2" is the index of the nested list, counted from 0: 1 for ["a", ["b"]]
    // and 2 for [1, 2, [3]].
    const ErrorCase cases[] = {
        {"join(\",\", [\"a\", [\"b\"]])", FormatMsg(MSG_ETR, "join2", 1)},
        {"join(\",\", [1, 2, [3]])", FormatMsg(MSG_ETR, "join2", 2)},
        {"join(\",\", 5)", FormatMsg(MSG_ETR, "79", "join")},
        {"join(\",\", s)", FormatMsg(MSG_ETR, "79", "join")},
        {"join(\",\", nosuch)", ErrorOf("nosuch")}, // the evaluation's own error stays
    };
    for (const ErrorCase &c : cases)
        EXPECT_EQ(ErrorOf(c.Expr), c.Message) << c.Expr;
}

TEST_F(StringBuiltInsTest, JoinOfSharedListsReleasesTheScopeLocks) {
    auto *common = new Q9_List;
    common->Append(Q9_Var::MakeString("c"));
    common->Append(Q9_Var::MakeNumber(1));
    t.world->Common.Set("cl", Q9_Var::MakeList(common), true, true);
    auto *global = new Q9_List;
    global->Append(Q9_Var::MakeString("g"));
    {
        // The lock covers just this block, so it is free again before the expressions below take
        // it themselves.
        std::lock_guard<std::recursive_mutex> lock(GlobalLock());
        GlobalTable().Set("builtins_string_gl", Q9_Var::MakeList(global), true, true);
    }
    EXPECT_EQ(Text("join(\"-\", :cl)"), "c-1");
    EXPECT_EQ(Text("join(\"-\", ::builtins_string_gl)"), "g");
    // The failing lookup comes before the depth checks on purpose, so they also cover the path on
    // which join ends with an error.
    EXPECT_EQ(ErrorOf("join(\"-\", :nosuch)"), ErrorOf(":nosuch"));
    // A depth above 0 would mean that the task still holds the lock and keeps other tasks waiting.
    EXPECT_EQ(t.task->CommonLockDepth, 0);
    EXPECT_EQ(t.task->GlobalLockDepth, 0);
    std::lock_guard<std::recursive_mutex> lock(GlobalLock());
    // The global table does not belong to this test's world, so the entry is taken out for the
    // tests that follow.
    GlobalTable().Remove("builtins_string_gl");
}

// A text argument taken from a variable stays valid while a later argument calls a function
// that assigns that variable (the sanitizers catch a text used after it was freed).
TEST_F(StringBuiltInsTest, TextArgumentSurvivesLaterAssignment) {
    Define("Function zero()\n  s = \"ZZ\"\n  Return 0\n"
           "Function txt()\n  sep = 1\n  Return \"a,b\"\n");
    t.task->Locals->Set("sep", Q9_Var::MakeString(","), true, true);
    // zero() sets s to "ZZ" after s was taken as the first argument; the old text gives "he", the
    // new one would give "ZZ".
    EXPECT_EQ(Text("substr(s, zero(), 2)"), "he");
    // txt() sets sep to 1 before the split is made. With the new separator "a,b" would stay in one
    // piece.
    EXPECT_EQ(Strings("split(sep, txt())"), (std::vector<std::string>{"a", "b"}));
    // The call above left sep as 1, so the comma has to be restored; otherwise the join would
    // start from the changed separator and give "a1b".
    t.task->Locals->Set("sep", Q9_Var::MakeString(","), true, true);
    EXPECT_EQ(Text("join(sep, split(\",\", txt()))"), "a,b");
}

} // namespace
