// Statement execution: control flow, loops, assignments, the dispatch to executor slots, the
// run loop's error handling and the check point's requests.
#include "core/cmd_table.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "platform/shared_library.h"
#include "runtime/builtins_list.h"
#include "runtime/builtins_system.h"
#include "runtime/calls.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/run_loop.h"
#include "runtime/task_manager.h"

#include "run_probe.h"

#include <gtest/gtest.h>

#include "test_task.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>

using namespace q9;

namespace {

using test::WaitFor;

// A value as the tests compare it: numbers in their exact form, strings quoted.
std::string Show(const Q9_Var *value) {
    // A missing variable gets a text of its own, so a table row can expect that an assignment did
    // not happen.
    if (!value) return "<undefined>";
    switch (value->Type) {
    case Q9T_NUMBER:
        return NumToArg(value->Num);
    case Q9T_STRING:
        // The quotes keep the string "5" apart from the number 5.
        return "\"" + std::string(value->Str) + "\"";
    case Q9T_LIST:
        return "list of " + std::to_string(value->List->Length());
    case Q9T_AARRAY:
        return "array of " + std::to_string(value->Table->NumEntries);
    default:
        return "type " + std::to_string(value->Type);
    }
}

// Run-time errors that reach the host, counted (the host's display is process-wide).
std::atomic<int> g_reports{0};
// The counter is atomic because the display may be called on the runner thread of PausedTaskTest.
void CountReport(Q9_Program &) {
    ++g_reports;
}

// Compile keeps the program as a member, so the statement a pending error points to still exists
// when the test looks at it after Run.
class ExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCallBuiltIns();
        RegisterScopeBuiltIns();
        g_reports = 0;
        SetRunErrorDisplay(CountReport);
    }
    // The display is shared by the whole process, so it is taken out again before tests of other
    // fixtures run.
    void TearDown() override { SetRunErrorDisplay(nullptr); }

    Q9_Program &Compile(const std::string &text) {
        program = std::make_unique<Q9_Program>("test.Q9", text.data(), text.size(), true,
                                               &t.world->Functions);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
        return *program;
    }

    // Compiles and runs the text as the main program of the fixture's task.
    Q9_Program &Run(const std::string &text) {
        Compile(text);
        // The returned value is dropped here. The test of Return in the main program calls Run
        // itself to keep it.
        program->Run(0);
        return *program;
    }

    // Takes the name in lower case: the program text may say L, but the variable is found under
    // "l".
    std::string Var(const char *name) { return Show(t.task->Locals->Find(name)); }
    std::string Error() { return t.task->Error.Pending ? t.task->Error.Text : "<none>"; }
    // The 1-based source line of the statement the pending error belongs to.
    int ErrorLine() {
        // srcLineNum counts from 0. The result 0 therefore means that no statement is attached to
        // the error.
        return t.task->Error.Statement ? t.task->Error.Statement->srcLineNum + 1 : 0;
    }

    TestTask t;
    // Declared after the task and so destroyed before it, while the function table the program was
    // compiled into still exists.
    std::unique_ptr<Q9_Program> program;
};

// Programs that end normally, and the value one variable has afterwards.
struct FlowCase {
    const char *Behaviour;
    const char *Text;
    const char *Variable;
    // In the form Show gives, so an expected string carries its own quotes.
    const char *Expected;
};

// Test names show the behaviour instead of the bytes of the case.
void PrintTo(const FlowCase &c, std::ostream *out) {
    *out << c.Behaviour;
}

// If cuts its condition to a whole number, so 0.5 and -0.9 are false and -1 is true, but While
// takes 0.5 as true. Repeat cuts its count: 2.5 gives two rounds. With a step of -3 from 10 to 1
// the rounds are 10, 7, 4, 1, and -2 would lie past the end. The loop counts apart from its
// variable: i = 100 in the body neither ends the loop nor is overwritten after the last round.
const FlowCase kFlowCases[] = {
    {"If 0.5 is false", "x = 0\nIf 0.5\n  x = 1\n", "x", "0"},
    {"If -0.9 is false", "x = 0\nIf -0.9\n  x = 1\n", "x", "0"},
    {"If -1 is true", "x = 0\nIf -1\n  x = 1\n", "x", "1"},
    {"While 0.5 loops until Break", "n = 0\nWhile 0.5\n  n = n + 1\n  If n == 3\n    Break\n", "n",
     "3"},
    {"While 0 never runs", "n = 0\nWhile 0\n  n = 1\n", "n", "0"},
    {"If chain: first clause",
     "a = 1\nr = \"\"\nIf a == 1\n  r = \"A\"\nElsIf a == 2\n  "
     "r = \"B\"\nElse\n  r = \"C\"\nr = r . \"!\"",
     "r", "\"A!\""},
    {"If chain: ElsIf clause",
     "a = 2\nr = \"\"\nIf a == 1\n  r = \"A\"\nElsIf a == 2\n  "
     "r = \"B\"\nElse\n  r = \"C\"\nr = r . \"!\"",
     "r", "\"B!\""},
    {"If chain: Else clause",
     "a = 3\nr = \"\"\nIf a == 1\n  r = \"A\"\nElsIf a == 2\n  "
     "r = \"B\"\nElse\n  r = \"C\"\nr = r . \"!\"",
     "r", "\"C!\""},
    {"If chain: no clause holds",
     "a = 3\nr = \"\"\nIf a == 1\n  r = \"A\"\nElsIf a == 2\n  "
     "r = \"B\"\nr = r . \"!\"",
     "r", "\"!\""},
    {"If chain inside a loop reuses its cached ends",
     "r = \"\"\nRepeat i, 1, 3\n  If i == 1\n    r = r . \"a\"\n  ElsIf i == 2\n    "
     "r = r . \"b\"\n  Else\n    r = r . \"c\"\n",
     "r", "\"abc\""},
    {"Repeat 0 runs zero times", "n = 0\nRepeat 0\n  n = n + 1\n", "n", "0"},
    {"Repeat -3 runs zero times", "n = 0\nRepeat -3\n  n = n + 1\n", "n", "0"},
    {"Repeat 2.5 runs twice", "n = 0\nRepeat 2.5\n  n = n + 1\n", "n", "2"},
    {"Repeat without argument runs until Break",
     "n = 0\nRepeat\n  n = n + 1\n  If n == 7\n    Break\n", "n", "7"},
    {"Repeat i, 10, 1, -3 counts down", "s = \"\"\nRepeat i, 10, 1, -3\n  s = s . i . \",\"\n", "s",
     "\"10,7,4,1,\""},
    {"Repeat i, 1, 3 counts up", "s = \"\"\nRepeat i, 1, 3\n  s = s . i\n", "s", "\"123\""},
    {"Repeat i, 5, 1 runs zero times", "n = 0\nRepeat i, 5, 1\n  n = n + 1\n", "n", "0"},
    {"Repeat i, 5, 1 leaves i at 5", "Repeat i, 5, 1\n  n = 1\n", "i", "5"},
    {"Repeat i, 1, 2, 0.5 steps by halves", "n = 0\nRepeat i, 1, 2, 0.5\n  n = n + 1\n", "n", "3"},
    {"Loop variable assigned in the body does not steer the loop",
     "n = 0\nRepeat i, 1, 3\n  n = n + 1\n  i = 100\n", "n", "3"},
    {"Loop variable keeps the body's last value", "Repeat i, 1, 3\n  i = 100\n", "i", "100"},
    {"Break in a nested If ends the loop",
     "n = 0\nRepeat 10\n  n = n + 1\n  If n > 1\n    If n == 4\n      Break\n", "n", "4"},
    {"Break ends only the innermost loop", "c = 0\nRepeat 3\n  Repeat\n    c = c + 1\n    Break\n",
     "c", "3"},
    {"Return in the main program ends it", "x = 1\nReturn\nx = 2\n", "x", "1"},
    {"Return inside a loop of the main program ends it", "x = 1\nRepeat\n  Return 5\nx = 2\n", "x",
     "1"},
    {"Statements after ; form the block", "x = 0\nIf 1; x = 5\n", "x", "5"},
    {"Assignment to a list element grows the list", "L[3] = 7\n", "l", "list of 4"},
    {"Assignment to an array element", "A{\"k\"} = 1\nA{\"k\"} = A{\"k\"} + 1\nv = A{\"k\"}\n", "v",
     "2"},
    {"Assignment of a list copies it", "L = [1, 2]\nM = L\nM[0] = 9\nv = L[0]\n", "v", "1"},
    {"Assigning a variable its own element", "L = [[1, 2], 3]\nL = L[0]\n", "l", "list of 2"},
    {"Function that replaces the assigned variable's cell",
     "Function g()\n  Repeat x, 1, 2\n    y = 0\n  Return 5\nx = 1\nx = g()\n", "x", "5"},
    {"Function that destroys the list holding the assigned element",
     "Function h()\n  L = 0\n  Return 9\nL = [1, 2]\nL[0] = h()\nv = L[0]\n", "v", "9"},
    {"Empty program text", "", "x", "<undefined>"},
};

class FlowTest : public ExecuteTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowTest, EndsNormallyWithValue) {
    const FlowCase &c = GetParam();
    // Several assignment rows change their own target while the right side is evaluated. In L =
    // L[0] the new value lies inside the list being replaced, so it must be copied before the old
    // list is freed. In x = g() and L[0] = h() the call replaces or destroys the target's cell, so
    // the cell may only be looked up after the call has returned.
    Run(c.Text);
    EXPECT_EQ(Error(), "<none>") << c.Behaviour;
    EXPECT_EQ(Var(c.Variable), c.Expected) << c.Behaviour;
    // Loops must restore both flags however they end, including by Break in a nested If or by
    // Return from the middle of the body.
    EXPECT_FALSE(t.task->InLoop) << c.Behaviour;
    EXPECT_FALSE(t.task->BreakPending) << c.Behaviour;
}

INSTANTIATE_TEST_SUITE_P(Statements, FlowTest, ::testing::ValuesIn(kFlowCases));

// Programs that stop with a run-time error: the message and the line it is reported at.
struct ErrorCase {
    const char *Behaviour;
    const char *Text;
    std::string Message;
    // Counted from 1 over the whole text, so an error inside a function has the line of the
    // function's statement and not that of the call.
    int Line;
};

// Test names show the behaviour instead of the bytes of the case.
void PrintTo(const ErrorCase &c, std::ostream *out) {
    *out << c.Behaviour;
}

const ErrorCase kErrorCases[] = {
    {"Else indented differently from its If", "x = 1\nIf x\n  x = 2\n Else\n  x = 3\n", Etr("35"),
     4},
    {"ElsIf without If", "ElsIf 1\n  x = 3\n", Etr("35"), 1},
    {"Break outside a loop", "x = 1\nBreak\n", Etr("78"), 2},
    {"Break in a function called from a loop", "Function f()\n  Break\nRepeat 3\n  f()\n",
     Etr("78"), 2},
    {"Repeat with a non-variable first argument", "Repeat 1, 2, 3\n  x = 1\n", Etr("25"), 1},
    {"Repeat with step 0", "Repeat i, 1, 3, 0\n  x = 1\n", Etr("27"), 1},
    {"Pause 0", "Pause 0\n", Etr("48"), 1},
    {"Pause -1", "Pause -1\n", Etr("48"), 1},
    {"Error in a loop body", "Repeat 3\n  x = y\n", FormatMsg(MSG_ETR, "varLU", "y"), 2},
    {"Error in a condition", "While y\n  x = 1\n", FormatMsg(MSG_ETR, "varLU", "y"), 1},
    {"Error in an ElsIf condition", "If 0\n  x = 1\nElsIf y\n  x = 2\n",
     FormatMsg(MSG_ETR, "varLU", "y"), 3},
    {"Error after a call is the caller's", "Function f()\n  Return 1\nz = 0\nx = f() / z\n",
     Etr("div0"), 4},
    {"Error in a function called from a loop is the function's",
     "Function f(n)\n  Return n / (n - n)\nRepeat 3\n  x = f(1)\n", Etr("div0"), 2},
    {"Statement of a later part of the runner", "Forward 10\n", FormatMsg(MSG_ETR, "2", "Forward"),
     1},
};

class ErrorTest : public ExecuteTest, public ::testing::WithParamInterface<ErrorCase> {};

// An error passes through the enclosing blocks, loops and calls on its way out, and none of them
// may replace its message or statement.
TEST_P(ErrorTest, StopsWithMessageAtLine) {
    const ErrorCase &c = GetParam();
    Q9_Program &p = Run(c.Text);
    EXPECT_EQ(Error(), c.Message) << c.Behaviour;
    EXPECT_EQ(ErrorLine(), c.Line) << c.Behaviour;
    // Reported once, with the text attached to the failing statement.
    EXPECT_EQ(g_reports.load(), 1) << c.Behaviour;
    EXPECT_TRUE(t.task->Error.Reported) << c.Behaviour;
    // Must hold before the next lines follow the pointer.
    ASSERT_NE(t.task->Error.Statement, nullptr);
    EXPECT_EQ(t.task->Error.Statement->ErrMsg.value_or("<none>"), c.Message) << c.Behaviour;
    // The statement leads to the program that contains it, and that program takes the error
    // status.
    EXPECT_EQ(t.task->Error.Statement->Program->Status, Q9_ProgramStatus::RunError) << c.Behaviour;
    (void)p;
}

INSTANTIATE_TEST_SUITE_P(Statements, ErrorTest, ::testing::ValuesIn(kErrorCases));

// A built-in that finds no memory for its result, as a text or list that grows without end
// finds it.
Q9_Value FailingAllocation(Q9_ObjNode **, int, TaskContext *) {
    throw std::bad_alloc();
}

// An allocation that fails in a statement ends the task with "noMem" at that statement, as an
// error the statement recorded would; whatever was in progress (a call, exec() code, d(), a
// common assignment's lock) is given back on the way.
class OutOfMemoryTest : public ExecuteTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    void SetUp() override {
        ExecuteTest::SetUp();
        RegisterListBuiltIns();
        Q9_CmdTable::SetHandler("hwnd", FailingAllocation);
    }
    void TearDown() override {
        Q9_CmdTable::SetHandler("hwnd", nullptr);
        ExecuteTest::TearDown();
    }
};

const ErrorCase kOutOfMemoryCases[] = {
    {"At the top level", "x = 1\ny = hwnd()\nx = 2\n", Etr("noMem"), 2},
    {"In a loop's block", "Repeat 3\n  x = hwnd()\n", Etr("noMem"), 2},
    {"In a function body", "Function f()\n  Return hwnd()\nx = f()\n", Etr("noMem"), 2},
    {"In exec() code", "x = exec(\"y = hwnd()\")\n",
     FormatMsg(MSG_ETR, "whileEx", Etr("noMem").c_str()), 1},
    {"In the first argument of d()", "x = d(hwnd(), 5)\n", Etr("noMem"), 1},
    {"In a common assignment", ":C = hwnd()\n", Etr("noMem"), 1},
};

TEST_P(OutOfMemoryTest, EndsTheTaskWithItsMessageAtTheStatement) {
    const ErrorCase &c = GetParam();
    Run(c.Text);
    EXPECT_EQ(Error(), c.Message);
    EXPECT_EQ(ErrorLine(), c.Line);
    EXPECT_EQ(g_reports.load(), 1);
    EXPECT_EQ(t.task->CallDepth, 0);
    EXPECT_EQ(t.task->ExecDepth, 0);
    EXPECT_EQ(t.task->RecoverDepth, 0);
    EXPECT_EQ(t.task->CommonLockDepth, 0);
    EXPECT_EQ(t.task->BindHead, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Statements, OutOfMemoryTest, ::testing::ValuesIn(kOutOfMemoryCases));

// A built-in whose library (opened when first needed) cannot be loaded.
Q9_Value MissingLibrary(Q9_ObjNode **, int, TaskContext *) {
    throw LibraryUnavailable("libexample.so.1");
}

// The statement that needed the library fails with an error that names it, and the task ends
// there as after any error of a statement.
TEST_F(ExecuteTest, MissingLibraryEndsTheTaskWithItsNameAtTheStatement) {
    Q9_CmdTable::SetHandler("hwnd", MissingLibrary);
    Run("x = 1\ny = hwnd()\nx = 2\n");
    Q9_CmdTable::SetHandler("hwnd", nullptr);
    EXPECT_EQ(Error(), FormatMsg(MSG_ETR, "sysLib", "libexample.so.1"));
    EXPECT_EQ(ErrorLine(), 2);
    EXPECT_EQ(Var("x"), "1");
    EXPECT_EQ(g_reports.load(), 1);
}

TEST_F(ExecuteTest, ErrorNamesItsStatementThroughErrorLine) {
    Q9_Program &p = Run("x = 1\ny = 2\nz = q\n");
    EXPECT_EQ(p.Status, Q9_ProgramStatus::RunError);
    Q9_Statement *statement = nullptr;
    EXPECT_EQ(p.ErrorText(&statement), FormatMsg(MSG_ETR, "varLU", "q"));
    // Lines counts from 0, so index 2 is the third source line, z = q.
    EXPECT_EQ(statement, p.Lines[2]);
    EXPECT_EQ(Var("y"), "2"); // statements before the error keep their effects
}

// Halt uses the same path as an error to leave the program. The empty text and HaltKind tell the
// two apart, and the halt text is kept separately in HaltMessage.
TEST_F(ExecuteTest, HaltEndsWithoutMessageAndKeepsItsText) {
    Run("x = 1\nHalt \"done\"\nx = 2\n");
    EXPECT_TRUE(t.task->Error.Pending);
    EXPECT_EQ(t.task->Error.Text, "");
    EXPECT_EQ(t.task->Error.HaltKind, HALT_STATEMENT);
    EXPECT_EQ(t.task->HaltMessage.value_or("<none>"), "done");
    EXPECT_EQ(ErrorLine(), 2);
    EXPECT_EQ(Var("x"), "1");
    // The host is told about a halt as well, so a display has to look at HaltKind itself.
    EXPECT_EQ(g_reports.load(), 1);
}

TEST_F(ExecuteTest, HaltWithoutTextHasNoMessage) {
    Run("Halt\n");
    EXPECT_EQ(t.task->Error.HaltKind, HALT_STATEMENT);
    // No text is different from an empty text: the optional stays without a value.
    EXPECT_FALSE(t.task->HaltMessage.has_value());
}

TEST_F(ExecuteTest, CommonAndGlobalAssignments) {
    // C becomes 5 and then 6. The list starts with two elements, and assigning to index 2 adds the
    // third.
    Run(":C = 5\n:C = :C + 1\n::G9test = [1, 2]\n::G9test[2] = :C\n");
    EXPECT_EQ(Error(), "<none>");
    EXPECT_EQ(Show(t.world->Common.Find("c")), "6");
    EXPECT_EQ(Show(GlobalTable().Find("g9test")), "list of 3");
    // Each statement must give back the locks it took, or other tasks would wait for these tables.
    EXPECT_EQ(t.task->CommonLockDepth, 0);
    EXPECT_EQ(t.task->GlobalLockDepth, 0);
    // The global table outlives this test's world, so the entry would otherwise still be there for
    // later tests.
    GlobalTable().Remove("g9test");
}

TEST_F(ExecuteTest, ReturnValueOfMainProgramIsHandedToTheCaller) {
    Compile("Return [1, 2, 3]\n");
    // Calls Run directly because the fixture's helper drops the result.
    const Q9_Value result = program->Run(0);
    ASSERT_EQ(result.Kind(), RK_LIST_OWNED);
    EXPECT_EQ(result.List()->Length(), 3);
    // The value has moved out to the caller, so the task no longer holds it and the list has a
    // single owner.
    EXPECT_EQ(t.task->ReturnValue.Kind(), RK_NONE);
}

// The error is already pending when the run begins, so no statement is executed. It did not arise
// in this run, so it is not reported either.
TEST_F(ExecuteTest, RunAfterAnErrorDoesNothing) {
    t.task->SetErrorMsg("div0");
    Run("x = 1\n");
    EXPECT_EQ(Var("x"), "<undefined>");
    EXPECT_EQ(g_reports.load(), 0);
}

TEST_F(ExecuteTest, RandomizeSeedsOnlyThisTask) {
    Run("Randomize\n");
    EXPECT_EQ(Error(), "<none>");
    EXPECT_NE(t.task->RandomState, 1u);
}

TEST_F(ExecuteTest, PauseWaitsAndGoesOn) {
    Run("Pause 0.01\nx = 1\n");
    EXPECT_EQ(Error(), "<none>");
    EXPECT_EQ(Var("x"), "1");
}

int g_forwardCalls = 0;
void CountForward(Q9_Statement *, TaskContext *) {
    ++g_forwardCalls;
}

TEST_F(ExecuteTest, InstalledExecutorRunsItsStatements) {
    g_forwardCalls = 0;
    // Fills the slot that is empty in the error table above, where the same statement stops the
    // program.
    SetStatementExecutor(OP_FORWARD, CountForward);
    Run("Repeat 3\n  Forward 10\nx = 1\n");
    // The slots are shared by the whole process. Emptying this one again lets the Forward row of
    // the error table find it empty in whatever order the tests run.
    SetStatementExecutor(OP_FORWARD, nullptr);
    EXPECT_EQ(Error(), "<none>");
    EXPECT_EQ(g_forwardCalls, 3);
    EXPECT_EQ(Var("x"), "1");
}

// A statement that holds a block runs it itself: after its executor the run goes on at the end
// of the block, never into it.
TEST_F(ExecuteTest, InstalledBlockStatementGoesOnAfterItsBlock) {
    g_forwardCalls = 0;
    SetStatementExecutor(OP_FILL, CountForward);
    Run("Fill\n  x = 1\n  y = 1\nz = 1\n");
    SetStatementExecutor(OP_FILL, nullptr);
    EXPECT_EQ(Error(), "<none>");
    EXPECT_EQ(g_forwardCalls, 1);
    EXPECT_EQ(Var("x"), "<undefined>");
    EXPECT_EQ(Var("z"), "1");
}

TEST_F(ExecuteTest, ErrorInsideExecIsReportedAtTheCall) {
    Run("x = 1\nr = exec(\"y = 1\\nz = q\")\nx = 2\n");
    EXPECT_EQ(Error(), FormatMsg(MSG_ETR, "whileEx", FormatMsg(MSG_ETR, "varLU", "q").c_str()));
    EXPECT_EQ(ErrorLine(), 2);
    EXPECT_EQ(Var("y"), "1");
    EXPECT_EQ(Var("x"), "1");
    EXPECT_EQ(g_reports.load(), 1);
}

// The error leaves two levels of exec, but only one adds the wrapping text. The expected message
// is the same as for a single level.
TEST_F(ExecuteTest, NestedExecWrapsOnce) {
    Run("r = exec(\"exec(\\\"z = q\\\")\")\n");
    EXPECT_EQ(Error(), FormatMsg(MSG_ETR, "whileEx", FormatMsg(MSG_ETR, "varLU", "q").c_str()));
    EXPECT_EQ(ErrorLine(), 1);
}

// ---------------------------------------------------------------------------------------------
// Requests served at the check point. A request is placed the way other threads place it.

void Post(TaskContext *task, int request) {
    RequestSlot::Claim claim = task->Slot.Post(request, true);
    ASSERT_TRUE(claim.Placed());
    claim.Commit();
}

TEST_F(ExecuteTest, StopRequestEndsTheTaskBeforeItsNextStatement) {
    // Posted before the run starts, so the check point ahead of the first statement already finds
    // it and x is not assigned.
    Post(t.task.get(), REQ_STOP);
    Run("x = 1\n");
    EXPECT_EQ(Var("x"), "<undefined>");
    EXPECT_TRUE(t.task->Error.Pending);
    EXPECT_EQ(t.task->Error.Text, "");
    EXPECT_EQ(t.task->Error.HaltKind, HALT_STOPPED);
    EXPECT_EQ(t.task->Mode.load(), MODE_STOPPED);
    // The request has been used up by now, so the false comes from the stopped state itself.
    EXPECT_FALSE(t.task->CheckPoint(nullptr)); // a stopped task stays stopped
}

TEST_F(ExecuteTest, InterruptRunsTaskInterruptWithItsTexts) {
    // The function stores its result in a common variable, which the test can still read after the
    // function's own variables are gone.
    Compile("Function taskinterrupt(a, b)\n  :got = a . \"+\" . b\nx = 1\n");
    // The texts and the flag must be in place before the request is committed, because the task
    // reads them when it serves it.
    t.task->InterruptArgs[0] = "one";
    t.task->InterruptArgs[1] = "two";
    t.task->InterruptPending = true;
    Post(t.task.get(), REQ_INTERRUPT);
    program->Run(0);
    EXPECT_EQ(Error(), "<none>");
    EXPECT_EQ(Show(t.world->Common.Find("got")), "\"one+two\"");
    EXPECT_TRUE(t.task->InterruptRan.load());
    EXPECT_FALSE(t.task->InterruptPending.load());
    EXPECT_EQ(Var("x"), "1");
}

TEST_F(ExecuteTest, InterruptWithoutTaskInterruptLeavesTheProgramRunning) {
    Compile("x = 1\n");
    // Starts as true so that the false below shows it was reset, and not merely left alone.
    t.task->InterruptRan = true;
    t.task->InterruptPending = true;
    Post(t.task.get(), REQ_INTERRUPT);
    program->Run(0);
    EXPECT_EQ(Error(), "<none>");
    EXPECT_FALSE(t.task->InterruptRan.load());
    EXPECT_FALSE(t.task->InterruptPending.load());
    EXPECT_EQ(Var("x"), "1");
}

// The program runs on a thread of its own while the test thread plays the environment.
class PausedTaskTest : public ExecuteTest {
protected:
    void Start(const std::string &text) {
        Compile(text);
        SetCurrentTask(nullptr);
        runner = std::thread([this] {
            SetCurrentTask(t.task.get());
            program->Run(0);
            SetCurrentTask(nullptr);
            finished = true;
        });
    }
    void Finish() {
        if (runner.joinable()) runner.join();
        SetCurrentTask(t.task.get());
    }
    void TearDown() override {
        if (runner.joinable()) {
            t.task->Slot.Store(REQ_STOP);
            runner.join();
        }
        ExecuteTest::TearDown();
    }
    bool Paused() {
        return WaitFor([this] {
            return t.task->Mode.load() == MODE_PAUSED && !t.task->HasRequest() &&
                   t.world->Tasks->PausedCount() == 1;
        });
    }

    // The program has set the common variable 'started'.
    bool Started() {
        return WaitFor([this] {
            // The runner writes this table at the same time, so the lookup has to hold its lock.
            std::lock_guard<std::recursive_mutex> lock(t.world->CommonLock);
            return t.world->Common.Peek("started") != nullptr;
        });
    }

    std::thread runner;
    std::atomic<bool> finished{false};
};

TEST_F(PausedTaskTest, DebugPausesBeforeTheNextStatementAndContinues) {
    Start("x = 41\nDebug\ny = 1\n");
    ASSERT_TRUE(Paused());
    const TaskContext::PausePosition where = t.task->GetPausePosition();
    EXPECT_EQ(where.File, "test.Q9");
    EXPECT_EQ(where.Line, 3);
    Post(t.task.get(), REQ_CONTINUE);
    Finish();
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(Error(), "<none>");
    EXPECT_EQ(Var("y"), "1");
    // Continuing must also take the task out of the manager's count.
    EXPECT_EQ(t.world->Tasks->PausedCount(), 0);
}

TEST_F(PausedTaskTest, StepRunsOneStatementAndPausesAgain) {
    Start("Debug\na = 1\nb = 2\n");
    ASSERT_TRUE(Paused());
    Post(t.task.get(), REQ_STEP);
    ASSERT_TRUE(WaitFor([this] { return t.task->GetPausePosition().Line == 3; }));
    ASSERT_TRUE(Paused());
    Post(t.task.get(), REQ_CONTINUE);
    Finish();
    EXPECT_EQ(Var("a"), "1");
    EXPECT_EQ(Var("b"), "2");
}

TEST_F(PausedTaskTest, EvaluateInAPausedTaskSeesItsVariables) {
    Start("x = 41\nDebug\ny = 1\n");
    ASSERT_TRUE(Paused());
    {
        RequestSlot::Claim claim = t.task->Slot.Post(REQ_EVALUATE, true);
        ASSERT_TRUE(claim.Placed());
        t.task->Mode.store(MODE_EVALUATING);
        t.task->EvalText = "x + 1";
        claim.Commit();
    }
    ASSERT_TRUE(Paused());
    EXPECT_EQ(t.task->EvalResult, "42");
    EXPECT_EQ(t.task->EvalStatus, 2);
    Post(t.task.get(), REQ_CONTINUE);
    Finish();
    EXPECT_EQ(Error(), "<none>");
}

// A pause that reaches a task inside wait() waits there; continued, the wait goes on and still
// sees its condition come true.
TEST_F(PausedTaskTest, PauseInsideAWaitWaitsThereAndTheWaitGoesOn) {
    RegisterSystemBuiltIns();
    Start(":flag = 0\n:started = 1\nw = wait(:flag == 1, 1000)\nx = 1\n");
    ASSERT_TRUE(Started());
    Post(t.task.get(), REQ_PAUSE);
    ASSERT_TRUE(Paused());
    EXPECT_EQ(t.task->GetPausePosition().Line, 3);
    {
        std::lock_guard<std::recursive_mutex> lock(t.world->CommonLock);
        t.world->Common.Set("flag", Q9_Var::MakeNumber(1), true, true);
    }
    Post(t.task.get(), REQ_CONTINUE);
    Finish();
    EXPECT_EQ(Error(), "<none>");
    EXPECT_EQ(Var("w"), "1");
    EXPECT_EQ(Var("x"), "1");
}

TEST_F(PausedTaskTest, StopEndsAPause) {
    // The common variable tells the test thread that the program is past its first statement. The
    // pause is far longer than the test should take, so the program gets on only through the
    // request.
    Start(":started = 1\nPause 1000\nx = 1\n");
    ASSERT_TRUE(Started());
    Post(t.task.get(), REQ_STOP);
    Finish();
    EXPECT_EQ(t.task->Error.HaltKind, HALT_STOPPED);
    // The stop ends the pause early, and the statement after it is not run.
    EXPECT_EQ(Var("x"), "<undefined>");
}

TEST_F(PausedTaskTest, PauseRequestInsideAPauseStatementWaitsThere) {
    Start(":started = 1\nPause 1000\nx = 1\n");
    ASSERT_TRUE(Started());
    Post(t.task.get(), REQ_PAUSE);
    ASSERT_TRUE(Paused());
    // The task is held within the Pause statement, so the position is that statement's own line
    // and not the next one as after Debug.
    EXPECT_EQ(t.task->GetPausePosition().Line, 2);
    Post(t.task.get(), REQ_STOP);
    Finish();
    EXPECT_EQ(t.task->Error.HaltKind, HALT_STOPPED);
    EXPECT_EQ(Var("x"), "<undefined>");
}

} // namespace
