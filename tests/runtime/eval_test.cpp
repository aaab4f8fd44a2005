// Expression evaluation: operators and conversions, ownership of results, scopes, error
// statuses and their messages, the Eval* entry points and evaluation for the environment.
#include "runtime/eval.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/calls.h"
#include "runtime/task_context.h"
#include "test_task.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace q9;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The new cells are handed over to the list, so callers pass them straight from the Make functions
// and keep no pointer to free.
Q9_List *ListOf(std::initializer_list<Q9_Var *> cells) {
    auto *list = new Q9_List;
    for (Q9_Var *cell : cells)
        list->Append(cell);
    return list;
}

// Sets up a fixed set of local variables for the expressions to use. Eval leaves its result in the
// fixture, so a test can look at the kind first and then at the content or the pointer behind it.
class EvalTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each one as SetUp does.
    static void SetUpTestSuite() {
        RegisterScopeBuiltIns();
        RegisterCallBuiltIns();
    }

    // The values are picked for their edge cases: "10" and "9" sort differently as texts and as
    // numbers, and 0.9, 0.3 and 7.5 show how fractions are treated by the logical operators and by
    // %.
    void SetUp() override {
        SetLocal("s3", Q9_Var::MakeString("3"));
        SetLocal("abc", Q9_Var::MakeString("abc"));
        SetLocal("ten", Q9_Var::MakeString("10"));
        SetLocal("nine", Q9_Var::MakeString("9"));
        SetLocal("empty", Q9_Var::MakeString(""));
        SetLocal("quote", Q9_Var::MakeString("say \"hi\" \\ ok"));
        SetLocal("third", Q9_Var::MakeNumber(1.0 / 3));
        SetLocal("n29", Q9_Var::MakeNumber(2.9));
        SetLocal("n09", Q9_Var::MakeNumber(0.9));
        SetLocal("n75", Q9_Var::MakeNumber(7.5));
        SetLocal("p3", Q9_Var::MakeNumber(0.3));
        SetLocal("m7", Q9_Var::MakeNumber(-7));
        SetLocal("zero", Q9_Var::MakeNumber(0));
        SetLocal("one", Q9_Var::MakeNumber(1));
        SetLocal("two", Q9_Var::MakeNumber(2));
        SetLocal("three", Q9_Var::MakeNumber(3));
        SetLocal("seven", Q9_Var::MakeNumber(7));
        SetLocal("nan", Q9_Var::MakeNumber(kNaN));
        // Several tests count on these two elements: l . l must have 4, and the environment shows
        // the list as [1, "a"].
        SetLocal("l", Q9_Var::MakeList(ListOf({Q9_Var::MakeNumber(1), Q9_Var::MakeString("a")})));
        // Two entries, the number that the copy of the array and the environment's message about
        // it are checked against.
        auto *table = new Q9_VarTable(16);
        table->Set("x", Q9_Var::MakeNumber(1), true, true);
        table->Set("y", Q9_Var::MakeString("b"), true, true);
        SetLocal("a", Q9_Var::MakeAArray(table));
    }

    // Hands the cell over to the task's table. Keys are in lower case, which is how a name such as
    // Z in an expression is found.
    void SetLocal(const char *key, Q9_Var *cell) { t.task->Locals->Set(key, cell, true, true); }
    // Gives the table's own cell, not a copy, so tests can compare its pointers with those of a
    // result; null if there is no such variable.
    Q9_Var *Local(const char *key) { return t.task->Locals->Find(key); }

    // Evaluates the text into 'value'; the tree stays alive for borrowed constants.
    int Eval(const std::string &text) {
        // The previous tree goes away here, and with it the constants that an earlier result may
        // have borrowed. Don't read such a result after another Eval.
        tree = t.Parse(text);
        return (value = EvalExpr(tree.get())).Kind();
    }

    // Compiles function definitions into the run's function table.
    void Define(const std::string &text) {
        // The program ends with this helper, yet tests call its functions afterwards, so what the
        // function table holds must not depend on the program object.
        Q9_Program program("functions.q9", text.data(), text.size(), true, &t.world->Functions);
        ASSERT_EQ(program.Status, Q9_ProgramStatus::Ready) << program.ErrorText();
    }

    std::string Error() const { return t.task->Error.Pending ? t.task->Error.Text : "<none>"; }

    TestTask t;
    std::unique_ptr<Q9_ObjNode> tree;
    Q9_Value value; // after the tree: destroyed first
};

// The result of a scalar expression: a number, a text, or an error status with its message.
struct ScalarCase {
    const char *Expr;
    int Kind; // RK_NUMBER, RK_STRING_OWNED (any string) or an error status
    double Num;
    std::string Text; // the string, or the error message
};

ScalarCase IsNumber(const char *expr, double n) {
    return {expr, RK_NUMBER, n, ""};
}
ScalarCase IsText(const char *expr, const char *text) {
    return {expr, RK_STRING_OWNED, 0, text};
}
// Status and message are given separately because they can come from different operands, as in l +
// Other.
ScalarCase Fails(const char *expr, int status, std::string message) {
    return {expr, status, 0, std::move(message)};
}

TEST_F(EvalTest, ScalarOperatorsAndConversions) {
    // Two strings compare as text, so "10" < "9" is 1, but a number on either side makes it
    // numeric and 10 < "9" is 0. A text without a number counts as 0, so abc + 1 is 1. The logical
    // operators take 0.9 as false and 2.9 as true. For % a divisor of 0.3 counts as zero, and 7.5
    // % 2 gives 0, where cutting 7.5 down to 7 would give 1.
    const ScalarCase cases[] = {
        IsNumber("s3 + 4", 7),
        IsNumber("abc + 1", 1),
        IsNumber("ten < nine", 1),
        IsNumber("10 < nine", 0),
        IsNumber("ten > 9", 1),
        IsText("third . \"\"", "0.33333"),
        IsText("s3 . 4", "34"),
        IsText("abc . abc", "abcabc"),
        IsNumber("n29 & one", 1),
        IsNumber("n09 | zero", 0),
        IsNumber("!n09", 1),
        IsNumber("-s3", -3),
        Fails("seven % p3", ES_DIV0, Etr("div0")),
        IsNumber("m7 % three", -1),
        IsNumber("n75 % two", 0),
        Fails("one / zero", ES_DIV0, Etr("div0")),
        Fails("one / (nan + 0)", ES_DIV0, Etr("div0")),
        IsNumber("two ^ 10", 1024),
        // With a NaN operand the numeric rules hold literally.
        IsNumber("nan == nan", 1),
        IsNumber("nan != one", 0),
        IsNumber("nan < one", 1),
        IsNumber("one <= nan", 1),
        IsNumber("nan > one", 0),
        IsNumber("one >= nan", 0),
        Fails("one = 1", ES_ASSIGN_IN_EXPR, Etr("illegASGN")),
        Fails("(one, two)", ES_COMMA, Etr("5")),
        Fails("*Target", ES_INDIRECT, Etr("fcallBI", "Target")),
        // Lists and arrays.
        Fails("l + 1", ES_LIST_IN_EXPR, Etr("70")),
        Fails("l . \"x\"", ES_LIST_IN_EXPR, Etr("70")),
        Fails("\"x\" . l", ES_LIST_IN_EXPR, Etr("70")),
        Fails("-l", ES_LIST_IN_EXPR, Etr("70")),
        Fails("a + 1", ES_AARRAY_IN_EXPR, Etr("74")),
        Fails("!a", ES_AARRAY_IN_EXPR, Etr("74")),
        Fails("a . l", ES_LIST_IN_EXPR, Etr("70")),
        Fails("a . a", ES_AARRAY_IN_EXPR, Etr("74")),
        // Undefined variables are named as written; a failed left operand stops the right one.
        Fails("MyVar", ES_VARLU, Etr("varLU", "MyVar")),
        Fails("MyVar + Other", ES_VARLU, Etr("varLU", "MyVar")),
        Fails("1 + Other", ES_VARLU, Etr("varLU", "Other")),
        // A list operand decides the status; the first error keeps its message.
        Fails("l + Other", ES_LIST_IN_EXPR, Etr("varLU", "Other")),
    };
    for (const ScalarCase &c : cases) {
        SCOPED_TRACE(c.Expr);
        // Needed before each row, because a pending error from the row before would stop the
        // evaluation at once with RK_PENDING.
        t.task->ClearError();
        const int kind = Eval(c.Expr);
        if (c.Kind == RK_NUMBER) {
            // Checks the kind first, so that a number is not read from a result that holds
            // something else.
            ASSERT_EQ(kind, RK_NUMBER) << Error();
            EXPECT_EQ(value.Num(), c.Num);
        } else if (c.Kind == RK_STRING_OWNED) {
            // Takes borrowed and owned strings alike; which of the two a result is belongs to the
            // ownership test.
            ASSERT_TRUE(value.IsString()) << kind << " " << Error();
            EXPECT_STREQ(value.Str(), c.Text.c_str());
        } else {
            // For l + Other the status speaks of the list on the left while the message names the
            // undefined variable on the right, so both sides were evaluated.
            EXPECT_EQ(kind, c.Kind);
            EXPECT_EQ(Error(), c.Text);
        }
    }
}

TEST_F(EvalTest, OwnershipByResultKind) {
    // A constant or a variable is borrowed from where it already lives, while a text or list that
    // the evaluation builds belongs to the result. Numbers are held by value and need no such
    // distinction.
    const struct {
        const char *Expr;
        int Kind;
    } cases[] = {
        {"\"const\"", RK_STRING}, {"abc", RK_STRING},        {"abc . \"x\"", RK_STRING_OWNED},
        {"l", RK_LIST},           {"[1, 2]", RK_LIST_OWNED}, {"l . l", RK_LIST_OWNED},
        {"a", RK_AARRAY},         {"one + 1", RK_NUMBER},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Eval(c.Expr), c.Kind) << c.Expr;
    }
    Eval("abc");
    // Equal pointers, not just equal texts, prove that nothing was copied.
    EXPECT_EQ(value.Str(), Local("abc")->Str);
    Eval("l");
    EXPECT_EQ(value.List(), Local("l")->List);
}

TEST_F(EvalTest, PendingErrorStopsEvaluation) {
    SetTaskError("earlier");
    EXPECT_EQ(Eval("one + 1"), RK_PENDING);
    // The undefined variable is not reported: evaluation stops before the lookup and the earlier
    // message stays.
    EXPECT_EQ(Eval("Undefined"), RK_PENDING);
    EXPECT_EQ(Error(), "earlier");
}

TEST_F(EvalTest, ListConcatenation) {
    ASSERT_EQ(Eval("l . l"), RK_LIST_OWNED);
    EXPECT_EQ(value.List()->Length(), 4);
    // The operand keeps its 2 elements: joining builds a new list and does not extend the left
    // one.
    EXPECT_EQ(Local("l")->List->Length(), 2);
    ASSERT_EQ(Eval("[1] . [2, \"x\"] . l"), RK_LIST_OWNED);
    EXPECT_EQ(tree->ToText(), "(([1] . [2, \"x\"]) . l)");
    // A temporary node that is pointed at the result's list only to have it printed as source
    // text.
    Q9_ObjNode shown(NK_LISTVALUE);
    shown.Data.List = value.List();
    EXPECT_EQ(shown.ToText(), "[1, 2, \"x\", 1, \"a\"]");
    // The list still belongs to the result, so it is taken out of the node before the node is
    // destroyed.
    shown.Data.List = nullptr;
}

TEST_F(EvalTest, ListLiteralCopiesItsElements) {
    ASSERT_EQ(Eval("[one, \"s\", l, a, [abc]]"), RK_LIST_OWNED);
    Q9_List *list = value.List();
    // Stops here on a wrong length, because the elements are read by index below.
    ASSERT_EQ(list->Length(), 5);
    EXPECT_EQ(list->Get(0)->Num, 1);
    EXPECT_STREQ(list->Get(1)->Str, "s");
    ASSERT_EQ(list->Get(2)->Type, Q9T_LIST);
    // A nested list is copied too, so a later change to l cannot reach into the literal's result.
    EXPECT_NE(list->Get(2)->List, Local("l")->List);
    ASSERT_EQ(list->Get(3)->Type, Q9T_AARRAY);
    EXPECT_NE(list->Get(3)->Table, Local("a")->Table);
    EXPECT_EQ(list->Get(3)->Table->NumEntries, 2);
    // The std::string on the right makes this compare the characters and not two pointers.
    EXPECT_EQ(list->Get(4)->List->Get(0)->Str, std::string("abc"));
}

TEST_F(EvalTest, ListLiteralEvaluatesLastToFirst) {
    // Neither name exists, so the one that is reported shows which element was evaluated first.
    EXPECT_EQ(Eval("[First, Second]"), ES_VARLU);
    EXPECT_EQ(Error(), Etr("varLU", "Second"));

    t.task->ClearError();
    // Has to exist before the calls, since mark reads it before it writes it. The function has no
    // variable of that name itself, so it changes this one.
    SetLocal("order", Q9_Var::MakeString(""));
    Define("Function mark(v)\n  order = order . v\n  Return v\n");
    ASSERT_EQ(Eval("[mark(\"a\"), mark(\"b\"), mark(\"c\")]"), RK_LIST_OWNED) << Error();
    // The calls ran from the last to the first, but each value still lands in its own place:
    // element 0 is "a".
    EXPECT_STREQ(Local("order")->Str, "cba");
    EXPECT_STREQ(value.List()->Get(0)->Str, "a");
}

TEST_F(EvalTest, LogicalOperatorsEvaluateBothSides) {
    SetLocal("order", Q9_Var::MakeString(""));
    Define("Function mark(v)\n  order = order . v\n  Return v\n");
    // The 0 on the left already decides the result, yet mark(1) is called; the text "12" below
    // shows that neither operator skips its right side.
    ASSERT_EQ(Eval("0 & mark(1)"), RK_NUMBER) << Error();
    EXPECT_EQ(value.Num(), 0);
    ASSERT_EQ(Eval("one | mark(2)"), RK_NUMBER) << Error();
    EXPECT_EQ(value.Num(), 1);
    EXPECT_STREQ(Local("order")->Str, "12");

    // Without calls: the right side's element lookup still turns Z into an array.
    EXPECT_EQ(Eval("zero & Z{1}"), ES_VARLAU);
    // The lookup failed because the element is missing, but z now exists.
    ASSERT_NE(Local("z"), nullptr);
    EXPECT_EQ(Local("z")->Type, Q9T_AARRAY);
}

TEST_F(EvalTest, CallResultsAreOwned) {
    // id gives back whatever it gets, to try each type of result. change assigns the caller's s,
    // to show what happens to an operand that was read before the call.
    Define("Function id(v)\n  Return v\nFunction change()\n  s = 5\n  Return \"!\"\n");
    // The parameter v is gone when the call returns, so text, list and array cannot be borrowed
    // from it and have to belong to the result.
    const struct {
        const char *Expr;
        int Kind;
    } cases[] = {
        {"id(5)", RK_NUMBER},
        {"id(abc)", RK_STRING_OWNED},
        {"id(l)", RK_LIST_OWNED},
        {"id(a)", RK_AARRAY_OWNED},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Eval(c.Expr), c.Kind) << c.Expr << " " << Error();
    }
    // The call has already recorded its own error, so the result is RK_PENDING and not a status
    // that still needs a message.
    EXPECT_EQ(Eval("NoSuch(1)"), RK_PENDING);
    EXPECT_EQ(Error(), Etr("undefF", "NoSuch"));

    // The left operand is read before the right side assigns its variable.
    t.task->ClearError();
    SetLocal("s", Q9_Var::MakeString("abc"));
    // At the time of joining, s already holds the number 5. Had the left side merely pointed at
    // the variable, its text "abc" would be gone.
    ASSERT_EQ(Eval("s . change()"), RK_STRING_OWNED) << Error();
    EXPECT_STREQ(value.Str(), "abc!");
    // Confirms that change really replaced the variable during the evaluation.
    EXPECT_EQ(Local("s")->Type, Q9T_NUMBER);
}

TEST_F(EvalTest, CommonAndGlobalReadsCopyUnlessTheLockIsHeld) {
    Q9_VarTable &common = t.world->Common;
    common.Set("cs", Q9_Var::MakeString("shared"), true, true);
    common.Set("cl", Q9_Var::MakeList(ListOf({Q9_Var::MakeNumber(1)})), true, true);
    common.Set("ca", Q9_Var::MakeAArray(new Q9_VarTable(16)), true, true);
    // This table belongs to the process and not to the fixture, hence the distinctive key and its
    // removal at the end of the test.
    GlobalTable().Set("evaltest_gs", Q9_Var::MakeString("global"), true, true);

    // Each expression is evaluated twice, without and with the lock. Without it another task could
    // change the variable while the result is in use, so the reader gets a copy; with it a pointer
    // is enough.
    const struct {
        const char *Expr;
        int Copied;
        int Borrowed;
    } cases[] = {
        {":Cs", RK_STRING_OWNED, RK_STRING},
        {":cl", RK_LIST_OWNED, RK_LIST},
        {":CA", RK_AARRAY_OWNED, RK_AARRAY},
        {"::EvalTest_GS", RK_STRING_OWNED, RK_STRING},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Expr);
        EXPECT_EQ(Eval(c.Expr), c.Copied);
        {
            GlobalScopeLock lock(t.task.get()); // holds the common lock too
            EXPECT_EQ(Eval(c.Expr), c.Borrowed);
            // Drops the borrowed value while the lock is still held, because the pointer may be
            // used only that long.
            value.Reset();
        }
        // Both depths must be back at 0, since the global lock had raised the common one as well.
        EXPECT_EQ(t.task->CommonLockDepth, 0);
        EXPECT_EQ(t.task->GlobalLockDepth, 0);
    }
    {
        // The common lock alone does not let a reader borrow a global value.
        CommonScopeLock lock(t.task.get());
        EXPECT_EQ(Eval("::evaltest_gs"), RK_STRING_OWNED);
        EXPECT_EQ(Eval(":cs"), RK_STRING);
        // The same pointer as in the table: under the common lock a common value is borrowed,
        // while the global value above was copied.
        EXPECT_EQ(value.Str(), common.Find("cs")->Str);
        value.Reset();
    }
    // The comma makes Eval run before the text is read. The lock is released by now, so this
    // result is a copy, as the pointer check after it shows.
    EXPECT_STREQ((Eval(":cs"), value.Str()), "shared");
    EXPECT_NE(value.Str(), common.Find("cs")->Str);

    EXPECT_EQ(Eval(":Missing"), ES_VARCU);
    EXPECT_EQ(Error(), Etr("varCU", "Missing"));
    t.task->ClearError();
    EXPECT_EQ(Eval("::Missing"), ES_VARGU);
    EXPECT_EQ(Error(), Etr("varGU", "Missing"));
    GlobalTable().Remove("evaltest_gs");
}

TEST_F(EvalTest, EvalNumberStringAndStringRef) {
    double n = 0;
    tree = t.Parse("s3");
    EXPECT_TRUE(EvalNumber(tree.get(), n));
    EXPECT_EQ(n, 3);
    // Leading blanks are skipped and reading stops at the first character that does not belong to
    // the number.
    tree = t.Parse("\" 12abc\"");
    EXPECT_TRUE(EvalNumber(tree.get(), n));
    EXPECT_EQ(n, 12);

    std::string text;
    tree = t.Parse("third");
    EXPECT_TRUE(EvalString(tree.get(), text));
    // EvalString gives a number with all its digits, while joining with a dot shortens the same
    // value to 0.33333.
    EXPECT_EQ(text, NumToArg(1.0 / 3));
    EXPECT_EQ(text, "0.333333333333333314829616256247390992939472198486328125");

    const char *ref = nullptr;
    // Owns the text whenever the expression has to produce one. It must live as long as ref is
    // used, since ref may point into it.
    Q9_Value holder;
    tree = t.Parse("abc");
    EXPECT_TRUE(EvalStringRef(tree.get(), ref, holder));
    EXPECT_EQ(ref, Local("abc")->Str); // borrowed, not copied
    tree = t.Parse("one / 4");
    EXPECT_TRUE(EvalStringRef(tree.get(), ref, holder));
    // The quotient is a number with no text to borrow, so its text is made and kept in holder.
    EXPECT_STREQ(ref, "0.25");
    EXPECT_EQ(holder.Kind(), RK_STRING_OWNED);

    const struct {
        const char *Expr;
        const char *Key;
    } failures[] = {{"l", "70"}, {"a", "74"}};
    // Each entry point has to return false and also report the error itself. The error is cleared
    // before each call, so that a message left by the call before cannot pass for its own.
    for (const auto &f : failures) {
        tree = t.Parse(f.Expr);
        t.task->ClearError();
        EXPECT_FALSE(EvalNumber(tree.get(), n));
        EXPECT_EQ(Error(), Etr(f.Key));
        t.task->ClearError();
        EXPECT_FALSE(EvalString(tree.get(), text));
        EXPECT_EQ(Error(), Etr(f.Key));
        t.task->ClearError();
        EXPECT_FALSE(EvalStringRef(tree.get(), ref, holder));
        EXPECT_EQ(Error(), Etr(f.Key));
    }
}

TEST_F(EvalTest, TakeCellCopiesBorrowedAndAdoptsOwned) {
    Eval("l");
    Q9_List *borrowed = value.List();
    // The list belongs to the variable l, so the new cell needs its own copy. The caller owns the
    // cell in every case.
    std::unique_ptr<Q9_Var> copy(value.TakeCell());
    ASSERT_EQ(copy->Type, Q9T_LIST);
    EXPECT_NE(copy->List, borrowed);
    EXPECT_EQ(copy->List->Length(), 2);
    // Taking the cell empties the result, so that the same content is not released twice.
    EXPECT_EQ(value.Kind(), 0);

    Eval("[1, 2, 3]");
    Q9_List *owned = value.List();
    std::unique_ptr<Q9_Var> adopted(value.TakeCell());
    // The list already belonged to the result, so the cell takes over that very object without a
    // copy.
    EXPECT_EQ(adopted->List, owned);

    Eval("abc . \"d\"");
    const char *text = value.Str();
    std::unique_ptr<Q9_Var> taken(value.TakeCell());
    ASSERT_EQ(taken->Type, Q9T_STRING);
    EXPECT_EQ(taken->Str, text);
    EXPECT_STREQ(taken->Str, "abcd");

    Eval("a");
    taken.reset(value.TakeCell());
    ASSERT_EQ(taken->Type, Q9T_AARRAY);
    EXPECT_NE(taken->Table, Local("a")->Table);

    Eval("Undefined");
    // A failed evaluation has no value to hand out, so callers must be ready for null.
    EXPECT_EQ(value.TakeCell(), nullptr);
}

TEST_F(EvalTest, ReportEvalErrorTakesTextForBuiltInNames) {
    // Passes the name as plain text, for callers that have no tree node to name in the message.
    ReportEvalError(ES_NOT_LIST_ARG, "push");
    EXPECT_EQ(Error(), Etr("79", "push"));
    ReportEvalError(ES_DIV0, nullptr); // the first error stays
    EXPECT_EQ(Error(), Etr("79", "push"));
}

TEST_F(EvalTest, EvaluationForTheEnvironment) {
    const struct {
        const char *Text;
        std::string Result;
        int Status;
    } cases[] = {
        {"one + 1", "2", 2},
        {"third", "0.33333", 2},
        // Whole numbers with all their digits (a double holds them exactly below 2^53), others
        // as Print shows them.
        {"241 * 522", "125802", 2},
        {"-9007199254740991", "-9007199254740991", 2},
        {"9007199254740992", "9.0072e+15", 2},
        {"0 - 0", "0", 2},
        {"1e20", "1e+20", 2},
        {"2.5", "2.5", 2},
        {"quote", "\"say \\\"hi\\\" \\\\ ok\"", 2},
        {"l", "[1, \"a\"]", 2},
        {"a", FormatMsg(MSG_EDI, "evalAA", 2), 1},
        {"1/0", FormatMsg(MSG_ETC, "62"), 0},
        {"one / zero", Etr("div0"), 1},
        {"Nothing", Etr("varLU", "Nothing"), 1},
        {"???a+b*2", "(a + (b * 2))", 2},
        {"???1/0", FormatMsg(MSG_ETC, "62"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EvaluateForEnvironment(t.task.get(), c.Text);
        EXPECT_EQ(t.task->EvalResult, c.Result);
        EXPECT_EQ(t.task->EvalStatus, c.Status);
        // A failed text is reported only through EvalResult and EvalStatus. The task itself keeps
        // no error, which would otherwise stop its next evaluation.
        EXPECT_FALSE(t.task->Error.Pending);
        EXPECT_EQ(t.task->Error.Text, "");
        EXPECT_EQ(t.task->Error.Statement, nullptr);
    }
}

} // namespace
