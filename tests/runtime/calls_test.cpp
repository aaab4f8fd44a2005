// The call machinery: parameters (plain, default, indirect), dynamic scoping with Local,
// indirect calls, exec(), recursion and its bound, and the errors of calls.
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/run_control.h"
#include "platform/task_limits.h"
#include "runtime/calls.h"
#include "runtime/eval.h"

#include <gtest/gtest.h>

#include "../run_results_print.h"
#include "run_probe.h"
#include "test_task.h"

using namespace q9;

namespace {

// Turns a cell into the text that the case tables compare with. The quotes around a string keep
// types apart: the number 5 shows as 5 and the string as "5" with its quotes, so a result of the
// wrong type fails its case.
std::string Show(const Q9_Var *value) {
    if (!value) return "<undefined>";
    switch (value->Type) {
    case Q9T_NUMBER:
        // 20! is above 2^53 but contains eighteen factors of two, so a double holds it exactly and
        // its case can expect all the digits, 2432902008176640000.
        return NumToArg(value->Num);
    case Q9T_STRING:
        return "\"" + std::string(value->Str) + "\"";
    case Q9T_LIST:
        // Just the length is shown, so a case that expects "list of 2" does not check the
        // elements.
        return "list of " + std::to_string(value->List->Length());
    default:
        return "type " + std::to_string(value->Type);
    }
}

// Each test gets a new fixture, and with it a task with its own variables. A test calls Run once
// and then reads what the run left behind through Var, Error and ExpectCallStateRestored.
class CallsTest : public ::testing::Test {
protected:
    // This runs before every test of the fixture, so registering the built-ins has to bear being
    // repeated within one process.
    void SetUp() override {
        RegisterCallBuiltIns();
        RegisterScopeBuiltIns();
    }

    // Compiles the text and runs it to its end in the test's task. The functions it defines go
    // into the world's table, where a call finds them by name.
    void Run(const std::string &text) {
        // The program is kept in the fixture and not in a local, so it still exists when a test
        // reads Error.Statement after Run has returned.
        program = std::make_unique<Q9_Program>("calls.Q9", text.data(), text.size(), true,
                                               &t.world->Functions);
        // In a helper, ASSERT leaves only the helper: after a compile error the text is not run,
        // but the test goes on to its own checks, which then see no variables.
        ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
        program->Run(0);
    }

    // Looks in the task's local variables only; a value stored as :n has to be copied to a plain
    // variable first, as r = :n does. Keys are given in lower case even where the text writes Y or
    // Z.
    std::string Var(const char *name) { return Show(t.task->Locals->Find(name)); }
    std::string Error() { return t.task->Error.Pending ? t.task->Error.Text : "<none>"; }

    // After every call the task's call state is the caller's again.
    void ExpectCallStateRestored() {
        // Called once the program has ended, so no call may still be open, whether the run ended
        // normally or with an error.
        EXPECT_EQ(t.task->CallDepth, 0);
        // Head and tail are both checked: a record still linked here would belong to a parameter
        // or a Local whose binding was never undone.
        EXPECT_EQ(t.task->BindHead, nullptr);
        EXPECT_EQ(t.task->BindTail, nullptr);
        EXPECT_FALSE(t.task->InLoop);
    }

    // Declared before the program and so destroyed after it: the world whose function table the
    // program was compiled into outlives the program.
    TestTask t;
    std::unique_ptr<Q9_Program> program;
};

// One program and the state of one local variable after it. Expected is written in the form Show
// gives, so a string carries its own quotes inside the literal.
struct CallCase {
    const char *Behaviour;
    const char *Text;
    const char *Variable;
    const char *Expected;
};

// Test names show the behaviour instead of the bytes of the case.
void PrintTo(const CallCase &c, std::ostream *out) {
    *out << c.Behaviour;
}

// Many rows join two results with a dot to check the returned value and the variable after the
// call at once. With x = 1, f(x, x + 1) binds a to x and b to 2, sets x to 3 and returns 3, so r .
// x is "33". A Local or parameter that is undone shows the same way: "21" is the returned 2
// followed by the caller's untouched 1. In the loop over c bound as v, the last pass starts with c
// at 3 and the body makes it 4.
const CallCase kCallCases[] = {
    {"A function without Return yields an empty string", "Function f()\n  x = 1\nr = f()\n", "r",
     "\"\""},
    {"Return 5 yields 5", "Function f()\n  Return 5\nr = f()\n", "r", "5"},
    {"Return without value yields an empty string", "Function f()\n  Return\nr = f()\n", "r",
     "\"\""},
    {"Return of a list", "Function f()\n  L = [1, 2]\n  Return L\nr = f()\n", "r", "list of 2"},
    {"A call statement discards the result", "Function f()\n  :n = 3\n  Return 5\nf()\nr = :n\n",
     "r", "3"},
    {"A missing argument is an empty string", "Function g(a, b)\n  Return b\nr = g(1)\n", "r",
     "\"\""},
    {"A missing argument takes its default", "Function g(a, b = 7)\n  Return b\nr = g(1)\n", "r",
     "7"},
    {"A given argument overrides the default", "Function g(a, b = 7)\n  Return b\nr = g(1, 2)\n",
     "r", "2"},
    {"A default sees the caller's variable, not the parameter",
     "Function h(a, b = a)\n  Return b\na = 9\nr = h(5)\n", "r", "9"},
    {"An indirect parameter changes the caller's variable",
     "Function inc(*n)\n  n = n + 1\nc = 1\ninc(c)\n", "c", "2"},
    {"An indirect parameter creates a missing variable as an empty string",
     "Function inc(*n)\n  n = n + 1\ninc(c)\n", "c", "1"},
    {"An indirect parameter of the same name as the argument",
     "Function inc(*n)\n  n = n + 1\nn = 4\ninc(n)\n", "n", "5"},
    {"An indirect parameter bound to a list element",
     "Function inc(*n)\n  n = n + 1\nL = [1, 2, 3]\ninc(L[2])\nr = L[2]\n", "r", "4"},
    {"An indirect parameter creates a missing array element",
     "Function inc(*n)\n  n = n + 1\ninc(A{\"k\"})\nr = A{\"k\"}\n", "r", "1"},
    {"A loop over the caller's variable that is bound indirectly",
     "Function f(*v)\n  Repeat c, 1, 3\n    v = v + 1\nc = 0\nf(c)\n", "c", "4"},
    {"A loop over an indirect parameter leaves the caller's variable",
     "Function f(*v)\n  Repeat v, 1, 3\n    x = v\nc = 0\nf(c)\n", "c", "0"},
    {"A function sees and changes the caller's variables",
     "Function f()\n  Y = Y + 1\nY = 1\nf()\n", "y", "2"},
    {"Local shadows the caller's variable for the call",
     "Function f()\n  Local Y\n  Y = 5\nY = 1\nf()\n", "y", "1"},
    {"Local of a new name is gone after the call", "Function f()\n  Local Z\n  Z = 5\nf()\n", "z",
     "<undefined>"},
    {"A parameter shadows the caller's variable", "Function f(Y)\n  Y = 5\nY = 1\nf(2)\n", "y",
     "1"},
    {"A parameter of a name the caller lacks is gone after the call",
     "Function f(P)\n  Return P\nr = f(1) + f(2)\n", "p", "<undefined>"},
    {"A parameter the body assigns a text gives the caller's number back",
     "Function f(Y)\n  Y = \"t\" . Y\n  Return Y\nY = 1\nr = f(2)\nr = r . Y\n", "r", "\"t21\""},
    {"Parameters bound to the same cell as their argument are undone in turn",
     "Function f(*a, b)\n  a = a + b\n  Return a\nx = 1\nr = f(x, x + 1)\nr = r . x\n", "r",
     "\"33\""},
    {"A variable first assigned in a function stays", "Function f()\n  W = 3\nf()\n", "w", "3"},
    {"Local outside any function stays", "q = 1\nLocal q = 4\n", "q", "4"},
    {"Local without a value is an empty string", "Local a, b = 2\n", "a", "\"\""},
    {"Local's value is computed before its binding",
     "x = 3\nFunction f()\n  Local x = x + 1\n  Return x\nr = f()\n", "r", "4"},
    {"Local in a loop of a function is undone completely",
     "Function f()\n  Repeat 3\n    Local x\n    x = 1\n  Return 0\nx = 7\nr = f()\n", "x", "7"},
    {"A Local of a parameter's name is undone with it",
     "Function f(a)\n  Local a = 2\n  Return a\na = 1\nr = f(5)\nr = r . a\n", "r", "\"21\""},
    {"A name twice in one Local",
     "Function f()\n  Local a, a = 2\n  Return a\na = 1\n"
     "r = f()\nr = r . a\n",
     "r", "\"21\""},
    {"Recursion: factorial of 20",
     "Function fact(n)\n  If n <= 1\n    Return 1\n  Return n * fact(n - 1)\nr = fact(20)\n", "r",
     "2432902008176640000"},
    {"Each level of a recursion sees its own parameters",
     "Function f(n)\n  If n == 0\n    Return \"\"\n  s = f(n - 1)\n  Return s . n\nr = f(3)\n", "r",
     "\"123\""},
    {"A call inside a loop keeps the loop",
     "Function f()\n  Return 1\nn = 0\nRepeat 3\n"
     "  n = n + f()\n  If n == 2\n    Break\n",
     "n", "2"},
    {"An indirect call through a variable, any case",
     "Function hello(x)\n  Return x * 2\nname = \"HeLLo\"\nr = $name(4)\n", "r", "8"},
    {"An indirect call of a built-in", "f = \"exec\"\nr = $f(\"x = 5\")\nr = r . x\n", "r",
     "\"5\""},
    {"exec() runs code in the calling task", "r = exec(\"X = 1\")\n", "x", "1"},
    {"exec() returns an empty string", "r = exec(\"X = 1\")\n", "r", "\"\""},
    {"exec() discards a Return and the caller goes on", "r = exec(\"Return 5\")\nx = 1\n", "x",
     "1"},
    {"exec() keeps no functions", "r = exec(\"Function f()\\n  Return 1\")\n", "r", "\"\""},
    {"exec() Local inside a function is undone with the call",
     "Function f()\n  exec(\"Local z = 1\")\n  Return z\nr = f()\nr = r . defined(z)\n", "r",
     "\"10\""},
};

class CallValueTest : public CallsTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(CallValueTest, EndsNormallyWithValue) {
    const CallCase &c = GetParam();
    Run(c.Text);
    // Checked apart from the variable, because a row that expects <undefined> or an unchanged
    // value could match even when the run stopped early.
    EXPECT_EQ(Error(), "<none>") << c.Behaviour;
    EXPECT_EQ(Var(c.Variable), c.Expected) << c.Behaviour;
    ExpectCallStateRestored();
}

INSTANTIATE_TEST_SUITE_P(Calls, CallValueTest, ::testing::ValuesIn(kCallCases));

// A program that must stop, with the complete message and the place. The message is a std::string
// because it is built from the message table and not written out.
struct CallErrorCase {
    const char *Behaviour;
    std::string Text;
    std::string Message;
    // Counted from 1, as a reader counts the lines of Text.
    int Line;
};

// Test names show the behaviour instead of the bytes of the case.
void PrintTo(const CallErrorCase &c, std::ostream *out) {
    *out << c.Behaviour;
}

const char *kInc = "Function inc(*n)\n  n = n + 1\n";

// The messages are built while the table is initialized, so looking up messages has to work before
// any fixture is set up. Where the error lies decides the line: a bad argument is reported at the
// calling statement, runaway recursion at the Return inside the body. Errors in exec() text are
// reported at the statement that called exec(), wrapped in "whileEx" once however deep the nesting
// was.
const CallErrorCase kCallErrorCases[] = {
    {"More arguments than parameters", "Function g(a, b)\n  Return b\nr = g(1, 2, 3)\n",
     FormatMsg(MSG_ETR, "funcANM", "g"), 3},
    {"A default naming an undefined caller variable",
     "Function h(a, b = a)\n  Return b\nr = h(5)\n", FormatMsg(MSG_ETR, "varLU", "a"), 3},
    {"An argument that fails", "Function f(a)\n  Return a\nr = f(q)\n",
     FormatMsg(MSG_ETR, "varLU", "q"), 3},
    {"A common variable for an indirect parameter", std::string(kInc) + "inc(:c)\n",
     FormatMsg(MSG_ETR, "funcGIND", "n"), 3},
    {"A global element for an indirect parameter", std::string(kInc) + "inc(::c[1])\n",
     FormatMsg(MSG_ETR, "funcGIND", "n"), 3},
    {"A constant for an indirect parameter", std::string(kInc) + "inc(3)\n",
     FormatMsg(MSG_ETR, "funcIIND", "n"), 3},
    {"No argument for an indirect parameter", std::string(kInc) + "inc()\n",
     FormatMsg(MSG_ETR, "funcNI", "n", "inc"), 3},
    {"A function never defined", "r = Nope(1)\n", FormatMsg(MSG_ETR, "undefF", "Nope"), 1},
    {"An indirect call through an undefined variable", "r = $F(1)\n",
     FormatMsg(MSG_ETR, "funcBIC", "F"), 1},
    {"An indirect call through a list", "F = [1]\nr = $F(1)\n", FormatMsg(MSG_ETR, "funcBIC", "F"),
     2},
    {"An indirect call naming no function", "F = \"nothing\"\nr = $F(1)\n",
     FormatMsg(MSG_ETR, "undefF", "nothing"), 2},
    {"An indirect call of a built-in with a wrong count", "F = \"Exec\"\nr = $F(1, 2)\n",
     FormatMsg(MSG_ETC, "bifBA", "Exec", 1, 2), 2},
    {"Runaway recursion", "Function r(n)\n  Return r(n + 1)\nx = r(1)\n", GetMsg(MSG_ETR, "68"), 2},
    {"exec() nested without end", "s = \"exec(s)\"\nx = exec(s)\n",
     FormatMsg(MSG_ETR, "whileEx", GetMsg(MSG_ETR, "68")), 2},
    {"An error inside exec() code", "x = 1\nr = exec(\"y = q\")\n",
     FormatMsg(MSG_ETR, "whileEx", FormatMsg(MSG_ETR, "varLU", "q").c_str()), 2},
};

class CallErrorTest : public CallsTest, public ::testing::WithParamInterface<CallErrorCase> {};

TEST_P(CallErrorTest, StopsWithMessageAtLine) {
    const CallErrorCase &c = GetParam();
    Run(c.Text);
    // Ends the test here if the program ran through, since the message and the statement mean
    // nothing without a pending error.
    ASSERT_TRUE(t.task->Error.Pending) << c.Behaviour;
    // The message of "68" holds the depth it was reached at; its text up to there is compared.
    const std::string &message = t.task->Error.Text;
    // A row built with GetMsg still contains the raw placeholder, while FormatMsg has filled it
    // in. For such a row nothing from the depth onwards is compared, including the end of a
    // "whileEx" wrapper.
    const size_t placeholder = c.Message.find("%d");
    if (placeholder != std::string::npos)
        EXPECT_EQ(message.substr(0, placeholder), c.Message.substr(0, placeholder)) << message;
    else
        EXPECT_EQ(message, c.Message) << c.Behaviour;
    // The next line follows the pointer, so a missing statement must end the test and not crash
    // it.
    ASSERT_NE(t.task->Error.Statement, nullptr);
    // srcLineNum counts from 0, so 1 is added to match the table.
    EXPECT_EQ(t.task->Error.Statement->srcLineNum + 1, c.Line) << c.Behaviour;
    ExpectCallStateRestored();
}

INSTANTIATE_TEST_SUITE_P(Calls, CallErrorTest, ::testing::ValuesIn(kCallErrorCases));

TEST_F(CallsTest, RecursionStopsAtTheDepthCap) {
    // Sets the bound of this one task, before the run starts. With a known bound the whole message
    // can be compared, including the 10.
    t.task->MaxCallDepth = 10;
    Run("Function r(n)\n  Return r(n + 1)\nx = r(1)\n");
    EXPECT_EQ(Error(), FormatMsg(MSG_ETR, "68", 10));
    ExpectCallStateRestored();
}

// A nesting cap set for the process (as a browser's build has one) reaches every task a run
// makes, the main task and those of Task statements, whichever way their calls are made: the
// general call, the one-parameter quick call, the numeric form (which gives the call back to the
// general path at the cap) and exec() texts. Each stops with "68" at exactly the cap, at the
// statement of the innermost level.
struct NestingCapCase {
    // Names the way of calling and is printed with a failed check, since all rows run inside one
    // test.
    const char *Way;
    const char *Text;
    std::string Message;
    int Line;
    // The name of the task that must be reported as failed; "(default)" is the main task.
    const char *Task;
};

// Sets the process-wide cap for the length of a scope. The old value comes back even when an
// ASSERT leaves the test early, so later tests in the process are not run under the small cap.
class NestedCallCap {
public:
    // The old cap is read in the initializer list, before the body overwrites it.
    explicit NestedCallCap(int cap) : was(MostNestedCalls()) { SetMostNestedCalls(cap); }
    ~NestedCallCap() { SetMostNestedCalls(was); }
    // A copy would put the old cap back a second time, possibly while another scope has set its
    // own.
    NestedCallCap(const NestedCallCap &) = delete;
    NestedCallCap &operator=(const NestedCallCap &) = delete;

private:
    int was;
};

// The tests rely on its size: down(5) needs 6 levels and down(10) needs 11, which both fit, while
// down(100) needs 101 and does not. A lower value would break the test of nesting below the cap.
constexpr int kTestCap = 12;

// In the numeric row three calls of down(5) succeed before down(100) goes over the cap. In the
// last row the main task loops without end, so the run can finish only because the error in task
// "t" stops it.
const NestingCapCase kNestingCapCases[] = {
    {"general call", "Function r(n, s)\n  t = s . \"x\"\n  Return r(n + 1, t)\nx = r(1, \"\")\n",
     FormatMsg(MSG_ETR, "68", kTestCap), 3, "(default)"},
    {"quick call", "Function r(n)\n  t = \"x\"\n  Return r(n + 1)\nx = r(1)\n",
     FormatMsg(MSG_ETR, "68", kTestCap), 3, "(default)"},
    {"numeric form",
     "Function down(d)\n  If d < 1\n    Return 0\n  Return down(d - 1) + 1\n"
     "Repeat 3\n  x = down(5)\nx = down(100)\n",
     FormatMsg(MSG_ETR, "68", kTestCap), 4, "(default)"},
    {"exec() texts", "s = \"exec(s)\"\nx = exec(s)\n",
     FormatMsg(MSG_ETR, "whileEx", FormatMsg(MSG_ETR, "68", kTestCap).c_str()), 2, "(default)"},
    {"a task's calls",
     "Function r(n)\n  Return r(n + 1)\nTask \"t\", r(1)\nWhile 1\n  Pause 0.01\n",
     FormatMsg(MSG_ETR, "68", kTestCap), 2, "t"},
};

TEST(NestingCapTest, StopsEveryWayOfCallingAtTheCap) {
    // Has to exist before the first Start, so that every task of the runs below begins under the
    // cap.
    const NestedCallCap cap(kTestCap);
    for (const NestingCapCase &c : kNestingCapCases) {
        RunControl run;
        ASSERT_EQ(run.Start(c.Text, "main.Q9"), StartResult::Started) << c.Way;
        // The wait is bounded, so a run that does not stop at the cap fails the test instead of
        // hanging it.
        ASSERT_TRUE(run.WaitForEnd(20000)) << c.Way;
        Q9_ErrorRecord record;
        ASSERT_EQ(run.Error(record), ErrorResult::Recorded) << c.Way;
        // The whole text is compared, the 12 included.
        EXPECT_EQ(record.Message, c.Message) << c.Way;
        // The record's line already counts from 1, unlike srcLineNum.
        EXPECT_EQ(record.Line, c.Line) << c.Way;
        EXPECT_EQ(record.TaskName, c.Task) << c.Way;
    }
}

// down(d) returns d, because each level above down(0) adds 1. It is called twice so that a level
// not given back by the first call would push the second one over the cap: 11 levels fit under 12,
// but not with leftovers. The exec() text raises n before it tests it, so the texts run with n
// from 1 to 11 and the last starts no other. The results go to common variables, where the test
// reads them after the run.
TEST(NestingCapTest, NestingBelowTheCapRuns) {
    const NestedCallCap cap(kTestCap);
    RunControl run;
    // Eleven levels of calls (down(10) to down(0)), and exec() texts eleven deep.
    ASSERT_EQ(run.Start("Function down(d)\n  If d < 1\n    Return 0\n  Return down(d - 1) + 1\n"
                        ":x = down(10)\n:y = down(10)\n"
                        "s = \"n = n + 1\\nIf n < 11\\n  exec(s)\"\nn = 0\nexec(s)\n:n = n\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(20000));
    Q9_ErrorRecord record;
    // The record is filled only if an error was recorded; its message then explains the failure.
    EXPECT_NE(run.Error(record), ErrorResult::Recorded) << record.Message;
    EXPECT_EQ(test::Common(run, "x"), "10");
    EXPECT_EQ(test::Common(run, "n"), "11");
}

// Whether the call or the exec() meets the bound first depends on how much stack each level
// takes; either way the task stops with "68" (wrapped once when it was met inside the text) at
// the body's statement, and every level is given back.
TEST_F(CallsTest, ExecAndACallThatRunEachOtherStopAtTheBound) {
    // r runs a text that calls r again. The text can use n because code run by exec() sees the
    // variables of the function that called it.
    Run("Function r(n)\n  Return exec(\"r(n + 1)\")\nx = r(1)\n");
    const std::string bound = GetMsg(MSG_ETR, "68");
    // Searches for the fixed start of the message anywhere in the error, because it may or may not
    // stand inside a "whileEx" text.
    EXPECT_NE(Error().find(bound.substr(0, bound.find("%d"))), std::string::npos) << Error();
    ASSERT_NE(t.task->Error.Statement, nullptr);
    EXPECT_EQ(t.task->Error.Statement->srcLineNum + 1, 2);
    // Checked here because ExpectCallStateRestored does not look at the depth of exec().
    EXPECT_EQ(t.task->ExecDepth, 0);
    ExpectCallStateRestored();
}

TEST_F(CallsTest, FailedCallBindsNothingButKeepsCreatedIndirectTargets) {
    // The arguments are taken in order: 1 is fine for a, d does not exist and is created for *b,
    // and then the constant 3 is refused for *c. The call fails before its body runs.
    Run("Function f(a, *b, *c)\n  Return 1\na = 5\nr = f(1, d, 3)\n");
    EXPECT_EQ(Error(), FormatMsg(MSG_ETR, "funcIIND", "c"));
    EXPECT_EQ(Var("a"), "5");
    EXPECT_EQ(Var("b"), "<undefined>");
    // Creating d is not undone when the call fails; it stays as an empty string.
    EXPECT_EQ(Var("d"), "\"\"");
    ExpectCallStateRestored();
}

TEST_F(CallsTest, ExecOfTextThatDoesNotCompileReturnsTheMessage) {
    const std::string bad = "If 1";
    // Compiles the same text directly to learn the message, so the test does not depend on its
    // wording.
    const Q9_Program expected(nullptr, bad.data(), bad.size(), true, nullptr);
    ASSERT_EQ(expected.Status, Q9_ProgramStatus::CompileError);
    Run("r = exec(\"" + bad + "\")\n");
    // Text that does not compile is no error of the task: exec() hands the message back as its
    // result and the caller goes on.
    EXPECT_EQ(Error(), "<none>");
    EXPECT_EQ(Var("r"), "\"" + expected.ErrorText() + "\"");
    // exec() also returns an empty string on success, so an empty expected message would make the
    // comparison above prove nothing.
    EXPECT_NE(expected.ErrorText(), "");
}

TEST_F(CallsTest, LocalOutsideAnyFunctionKeepsNoRecords) {
    // With no call to return from there is nothing to undo, so both values are simply assigned in
    // turn and the second one stays.
    Run("Local a = 1, a = 2\n");
    EXPECT_EQ(Var("a"), "2");
    ExpectCallStateRestored();
}

TEST_F(CallsTest, CallOfAFunctionDefinedInAnotherProgram) {
    // Libraries and earlier texts put their functions into the run's table too.
    const std::string library = "Function twice(x)\n  Return x * 2\n";
    // Compiled but never run: compiling alone enters twice into the table that Run passes to its
    // own program.
    const Q9_Program prelude("lib.Q9", library.data(), library.size(), true, &t.world->Functions);
    ASSERT_EQ(prelude.Status, Q9_ProgramStatus::Ready);
    Run("r = twice(21)\n");
    EXPECT_EQ(Var("r"), "42");
}

} // namespace
