// Breakpoints and the list of a paused task's variables, driven through RunControl as the
// environment drives them: a task that reaches a breakpoint line pauses there as the debug
// task, the other tasks pause too, and Continue and Step go on from there. The test thread
// polls with bounded loops and never measures time.
#include "core/messages.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/run_control.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include "../run_results_print.h"
#include "run_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace q9;

namespace {

using test::Common;
using test::WaitFor;

// Guards against a hang only: a condition that does not hold after this long fails the test.
constexpr int kLimitMs = 20000;
constexpr const char *kMain = "(default)";

// The line where the named task is paused, or 0 when it is not paused.
int PausedLine(RunControl &run, const std::string &task) {
    TaskContext::PausePosition where;
    return run.TaskPosition(task, where) == PositionResult::Paused ? where.Line : 0;
}

// Waits for a task to stop at a breakpoint (it becomes the debug task) and gives its line.
int AwaitBreak(RunControl &run, const std::string &task = kMain) {
    std::optional<std::string> name;
    if (!WaitFor([&] { return (name = run.TakeDebugTask()).has_value(); })) return 0;
    EXPECT_EQ(*name, task);
    int line = 0;
    WaitFor([&] { return (line = PausedLine(run, task)) != 0; });
    return line;
}

std::string RunError(RunControl &run) {
    Q9_ErrorRecord record;
    return run.Error(record) == ErrorResult::Recorded ? record.Message : "<none>";
}

// ---------------------------------------------------------------------------------------------
// Breakpoints

TEST(BreakpointTest, LoopStopsAtTheLineEachTimeAndContinueGoesOn) {
    RunControl run;
    run.SetBreakpoints({3});
    ASSERT_EQ(run.Start(":n = 0\nWhile :n < 3\n  :n = :n + 1\n:done = 1\n", "main.Q9"),
              StartResult::Started);
    for (const char *before : {"0", "1", "2"}) {
        ASSERT_EQ(AwaitBreak(run), 3) << before;
        EXPECT_EQ(run.Status(), RunStatus::Paused);
        EXPECT_EQ(Common(run, "n"), before); // paused before the statement runs
        ASSERT_EQ(run.Continue(), ResumeResult::Resumed);
    }
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_EQ(Common(run, "done"), "1");
    EXPECT_EQ(RunError(run), "<none>");
}

TEST(BreakpointTest, StepFromABreakpointRunsOneStatement) {
    RunControl run;
    run.SetBreakpoints({2});
    ASSERT_EQ(run.Start(":a = 1\n:b = 2\n:c = 3\n:d = 4\n", "main.Q9"), StartResult::Started);
    ASSERT_EQ(AwaitBreak(run), 2);
    ASSERT_EQ(run.Step(kMain), ResumeResult::Resumed);
    ASSERT_TRUE(WaitFor([&] { return PausedLine(run, kMain) == 3; }));
    EXPECT_EQ(Common(run, "b"), "2");
    EXPECT_EQ(Common(run, "c"), "<undefined>");
    ASSERT_EQ(run.Continue(), ResumeResult::Resumed);
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_EQ(Common(run, "d"), "4");
}

// Only lines of the main program's file that begin a statement stop a task. The prelude's
// function body starts on line 2 of its own file, which is no breakpoint of the program.
TEST(BreakpointTest, LinesThatHoldNoStatementOfTheProgramNeverStop) {
    const struct {
        const char *Name;
        std::vector<int> Lines;
    } cases[] = {
        {"comment line", {1}},
        {"blank line", {3}},
        {"line 0 and negative", {0, -4}},
        {"beyond the end", {40}},
        {"line of the prelude's body", {6}},
    };
    for (const auto &c : cases) {
        RunControl run;
        run.SetBreakpoints(c.Lines);
        ASSERT_EQ(run.Start("// a comment\n:x = 1\n\n:y = Twice(:x)\n:z = 1\n", "main.Q9",
                            {{"lib.Q9", "Function Twice(v)\n\n\n\n\n  Return v * 2\n"}}),
                  StartResult::Started)
            << c.Name;
        ASSERT_TRUE(run.WaitForEnd(kLimitMs)) << c.Name;
        EXPECT_FALSE(run.TakeDebugTask()) << c.Name;
        EXPECT_EQ(Common(run, "y"), "2") << c.Name;
    }
}

TEST(BreakpointTest, FunctionBodyOfTheProgramStopsTheTaskThatRunsIt) {
    RunControl run;
    run.SetBreakpoints({2});
    ASSERT_EQ(run.Start("Function Work(v)\n  :seen = v\n:ready = 1\nTask \"helper\", Work(7)\n"
                        "While 1\n  Pause 0.01\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_EQ(AwaitBreak(run, "helper"), 2);
    EXPECT_EQ(Common(run, "seen"), "<undefined>");
    // The other task pauses too, as at a Debug statement.
    EXPECT_TRUE(WaitFor([&] { return PausedLine(run, kMain) != 0; }));
    ASSERT_EQ(run.Continue(), ResumeResult::Resumed);
    EXPECT_TRUE(WaitFor([&] { return Common(run, "seen") == "7"; }));
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
    EXPECT_EQ(RunError(run), "<none>");
}

// A breakpoint set while the program runs stops it; cleared, the run goes on undisturbed.
TEST(BreakpointTest, SetAndClearedWhileRunning) {
    RunControl run;
    ASSERT_EQ(run.Start(":n = 0\n:go = 0\nWhile :go == 0\n  :n = :n + 1\n:after = 1\n", "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(WaitFor([&] { return Common(run, "n") != "0"; }));
    EXPECT_FALSE(run.TakeDebugTask());
    run.SetBreakpoints({4});
    ASSERT_EQ(AwaitBreak(run), 4);
    run.SetBreakpoints({});
    {
        std::lock_guard<std::recursive_mutex> lock(run.World().CommonLock);
        run.World().Common.Set("go", Q9_Var::MakeNumber(1), true, true);
    }
    ASSERT_EQ(run.Continue(), ResumeResult::Resumed);
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_FALSE(run.TakeDebugTask());
    EXPECT_EQ(Common(run, "after"), "1");
}

// A Pause statement on a breakpoint line stops once: the check points inside the pause are no
// statements of their own.
TEST(BreakpointTest, PauseStatementOnABreakpointStopsOnce) {
    RunControl run;
    run.SetBreakpoints({1});
    ASSERT_EQ(run.Start("Pause 0.05\n:done = 1\n", "main.Q9"), StartResult::Started);
    ASSERT_EQ(AwaitBreak(run), 1);
    ASSERT_EQ(run.Continue(), ResumeResult::Resumed);
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_FALSE(run.TakeDebugTask());
    EXPECT_EQ(Common(run, "done"), "1");
}

// Breakpoints elsewhere in the program leave waiting built-ins waiting: get_char still waits
// for its key and wait() for its condition.
TEST(BreakpointTest, WaitingBuiltInsWaitWhileBreakpointsAreSet) {
    RunControl run;
    run.SetBreakpoints({6});
    ASSERT_EQ(
        run.Start(
            ":go = 0\n:ready = 1\nk = get_char(20)\n:key = k\nwait(:go == 1, 20)\n:done = 1\n",
            "main.Q9"),
        StartResult::Started);
    ASSERT_TRUE(WaitFor([&] { return Common(run, "ready") == "1"; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Common(run, "key"), "<undefined>"); // still waiting for the key
    run.SetLastKey('q');
    ASSERT_TRUE(WaitFor([&] { return Common(run, "key") == "q"; }));
    {
        std::lock_guard<std::recursive_mutex> lock(run.World().CommonLock);
        run.World().Common.Set("go", Q9_Var::MakeNumber(1), true, true);
    }
    ASSERT_EQ(AwaitBreak(run), 6);
    ASSERT_EQ(run.Continue(), ResumeResult::Resumed);
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_EQ(Common(run, "done"), "1");
}

// ---------------------------------------------------------------------------------------------
// Variables of a paused task

std::string Describe(const Q9_VariableText &v) {
    static const char *const kScopes[] = {"local", "common", "global"};
    std::string text = std::string(kScopes[v.Scope]) + " " + v.Name + " = " + v.Value;
    if (v.Length >= 0) text += " (" + std::to_string(v.Length) + ")";
    return text;
}

TEST(VariablesTest, PausedTaskListsItsScopesInNameOrder) {
    RunControl run;
    run.SetBreakpoints({7});
    ASSERT_EQ(run.Start("zeta = 1.5\nalpha = \"hi\"\nbig = \"" + std::string(200, 'x') +
                            "\"\n:shared = [1, [2, 3], \"four\"]\n::everywhere = 9\n"
                            ":table{\"k\"} = 1\nx = 1\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_EQ(AwaitBreak(run), 7);
    std::vector<Q9_VariableText> variables;
    ASSERT_EQ(run.Variables(kMain, variables), VariablesResult::Listed);
    std::vector<std::string> described;
    for (const Q9_VariableText &v : variables) {
        if (v.Name == "pi" || v.Name == "q9version" || v.Name == "argv") continue;
        if (v.Scope == SCOPE_GLOBAL && v.Name != "everywhere") continue; // other tests' globals
        described.push_back(Describe(v));
    }
    const std::vector<std::string> expected = {
        "local alpha = \"hi\"",
        "local big = \"" + std::string(79, 'x') + "...",
        "local zeta = 1.5",
        "common shared = [1, [2, 3], \"four\"] (3)",
        "common table = " + FormatMsg(MSG_EDI, "evalAA", 1) + " (1)",
        "global everywhere = 9",
    };
    EXPECT_EQ(described, expected);
    EXPECT_EQ(PausedLine(run, kMain), 7); // still paused where it was
    EXPECT_EQ(run.Variables("nobody", variables), VariablesResult::Failed);
    EXPECT_TRUE(variables.empty());
    ASSERT_EQ(run.Continue(), ResumeResult::Resumed);
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_EQ(run.Variables(kMain, variables), VariablesResult::Failed); // the task has ended
}

TEST(VariablesTest, NoRunNoVariables) {
    RunControl run;
    std::vector<Q9_VariableText> variables{{}};
    EXPECT_EQ(run.Variables(kMain, variables), VariablesResult::Failed);
    EXPECT_TRUE(variables.empty());
}

} // namespace
