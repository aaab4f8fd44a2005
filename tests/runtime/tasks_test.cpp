// Tasks under the control of a host: the Task statement's errors, task names, pausing (also
// inside a Pause statement), continuing, single steps, the Debug statement and the debug task,
// evaluation in a task's scope, and taskinterrupt. The test thread plays the environment and
// drives the run through RunControl only; it polls with bounded loops and never measures time.
// Last, the hand-over of sprite events to a task, on a task bound to the test's own thread.
#include "core/messages.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/run_control.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"
#include "runtime/task_manager.h"

#include "run_probe.h"

#include <gtest/gtest.h>

#include "../run_results_print.h"
#include "test_task.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace q9;

namespace q9 {

// A failure names the offer's answer instead of printing its bytes.
void PrintTo(EventOffer offer, std::ostream *out) {
    static const char *const names[] = {"Placed", "Waiting", "Busy", "Stopping"};
    *out << names[static_cast<int>(offer)];
}

} // namespace q9

namespace {

using test::Common;
using test::WaitFor;

// Guards against a hang only: a condition that does not hold after this long fails the test.
constexpr int kLimitMs = 20000;
constexpr const char *kMain = "(default)";

// Five lines that give the task's pen a sprite that glides at 400 pixels a second.
constexpr const char *kGlidingSprite = "Picture \"dot\"\n  Width 6\n  Forward 1\n"
                                       "Sprite \"s\", picture=\"dot\", at=[-50, 0]\n"
                                       "Pen sprite=\"s\", speed=400\n";

bool CommonIs(RunControl &run, const char *name, const std::string &value) {
    return WaitFor([&] { return Common(run, name) == value; });
}

// The task is paused; at the given line when one is given.
bool PausedAt(RunControl &run, const std::string &task, int line = 0) {
    return WaitFor([&] {
        TaskContext::PausePosition where;
        return run.TaskPosition(task, where) == PositionResult::Paused &&
               (line == 0 || where.Line == line);
    });
}

bool Running(RunControl &run, const std::string &task) {
    return WaitFor([&] {
        TaskContext::PausePosition where;
        return run.TaskPosition(task, where) == PositionResult::Running;
    });
}

// Waits until a task has paused on a Debug statement and takes it as the debug task.
std::optional<std::string> AwaitDebugTask(RunControl &run) {
    std::optional<std::string> name;
    WaitFor([&] { return (name = run.TakeDebugTask()).has_value(); });
    return name;
}

std::string RunError(RunControl &run) {
    Q9_ErrorRecord record;
    if (run.Error(record) != ErrorResult::Recorded) return "<none>";
    return record.Message + " (line " + std::to_string(record.Line) + ", task " + record.TaskName +
           ")";
}

// ---------------------------------------------------------------------------------------------
// The Task statement

struct TaskErrorCase {
    const char *Name;
    const char *Text;
    std::string Message;
    int Line;
};

TEST(TaskStatementTest, RefusesWhatCannotStartATask) {
    const TaskErrorCase cases[] = {
        {"not a call", "Task \"t\", 5\n", FormatMsg(MSG_ETR, "taskFu"), 1},
        {"built-in call", "Task \"t\", abs(1)\n", FormatMsg(MSG_ETR, "taskFuB"), 1},
        {"indirect call", "Function f()\n  x = 1\ng = \"f\"\nTask \"t\", $g()\n",
         FormatMsg(MSG_ETR, "taskFuI"), 4},
        {"undefined function", "Task \"t\", Nowhere()\n", FormatMsg(MSG_ETR, "undefF", "Nowhere"),
         1},
        {"too many arguments", "Function f(a)\n  x = a\nTask \"t\", f(1, 2)\n",
         FormatMsg(MSG_ETR, "funcANM", "f"), 3},
        {"indirect parameter", "Function f(*a)\n  x = a\nTask \"t\", f(y)\n",
         FormatMsg(MSG_ETR, "taskNIND", "f"), 3},
        {"parameter with default", "Function Fun(a, b = 2)\n  x = a\nTask \"t\", Fun(1)\n",
         FormatMsg(MSG_ETR, "taskNEQ", "Fun"), 3},
        {"argument fails", "Function f(a)\n  x = a\nTask \"t\", f(missing)\n",
         FormatMsg(MSG_ETR, "varLU", "missing"), 3},
    };
    for (const TaskErrorCase &c : cases) {
        RunControl run;
        ASSERT_EQ(run.Start(c.Text, "main.Q9"), StartResult::Started) << c.Name;
        ASSERT_TRUE(run.WaitForEnd(kLimitMs)) << c.Name;
        Q9_ErrorRecord record;
        ASSERT_EQ(run.Error(record), ErrorResult::Recorded) << c.Name;
        EXPECT_EQ(record.Message, c.Message) << c.Name;
        EXPECT_EQ(record.Line, c.Line) << c.Name;
        EXPECT_EQ(record.TaskName, kMain) << c.Name;
    }
}

// The host releases the main task (through argv) only once the first task "b" has left the
// run, so the second Task statement with the same name must succeed.
TEST(TaskStatementTest, NameIsFreeAgainWhenItsTaskHasEnded) {
    RunControl run;
    run.SetParameter("GO", "0");
    ASSERT_EQ(run.Start("Function brief()\n  :runs = :runs + 1\n"
                        ":runs = 0\n"
                        "Task \"b\", brief()\n"
                        "While :argv{\"GO\"} == \"0\"\n  Pause 0.01\n"
                        "Task \"b\", brief()\n"
                        "While :runs < 2\n  Pause 0.01\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(CommonIs(run, "runs", "1"));
    ASSERT_TRUE(WaitFor([&] {
        int count = 0;
        run.Status(&count);
        return count == 1;
    }));
    run.SetParameter("GO", "1");
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_EQ(RunError(run), "<none>");
    EXPECT_EQ(Common(run, "runs"), "2");
}

TEST(TaskStatementTest, ErrorRecordNamesTheFailingTask) {
    RunControl run;
    ASSERT_EQ(run.Start("Function spin()\n  While 1\n    Pause 0.01\n"
                        "Function fail()\n  zero = 0\n  :x = 1 / zero\n"
                        "Task \"a\", spin()\nTask \"b\", spin()\nTask \"c\", fail()\n"
                        "While 1\n  Pause 0.01\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    Q9_ErrorRecord record;
    ASSERT_EQ(run.Error(record), ErrorResult::Recorded);
    EXPECT_EQ(record.TaskName, "c");
    EXPECT_EQ(record.Line, 6);
}

// ---------------------------------------------------------------------------------------------
// Pause, continue, step and Debug

TEST(TaskControlTest, PauseInsideAPauseStatementAndContinueResumesIt) {
    RunControl run;
    ASSERT_EQ(run.Start(":started = 1\nPause 10\n:done = 1\n", "main.Q9"), StartResult::Started);
    ASSERT_TRUE(CommonIs(run, "started", "1"));
    EXPECT_EQ(run.Pause(std::string(kMain)), PauseResult::Paused);
    int paused = 0;
    EXPECT_EQ(run.Status(nullptr, &paused), RunStatus::Paused);
    EXPECT_EQ(paused, 1);
    TaskContext::PausePosition where;
    ASSERT_EQ(run.TaskPosition(kMain, where), PositionResult::Paused);
    EXPECT_EQ(where.File, "main.Q9");
    EXPECT_EQ(where.Line, 2);
    EXPECT_EQ(where.Start, 13);
    EXPECT_EQ(where.End, 21);
    // Continuing goes back into the rest of the 10 s pause, not past it.
    EXPECT_EQ(run.Continue(std::string(kMain)), ResumeResult::Resumed);
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_EQ(Common(run, "done"), "<undefined>");
    EXPECT_EQ(run.Continue(std::string(kMain)), ResumeResult::NotResumed); // not paused
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
}

TEST(TaskControlTest, OperationsOnMissingTasksFail) {
    RunControl run;
    TaskContext::PausePosition where;
    std::string result;
    EXPECT_EQ(run.Pause(), PauseResult::Failed); // no run yet
    EXPECT_EQ(run.TaskPosition(kMain, where), PositionResult::NoRun);
    EXPECT_EQ(run.Evaluate(kMain, "1", result), EvaluateResult::Failed);
    ASSERT_EQ(run.Start("While 1\n  Pause 0.01\n", "main.Q9"), StartResult::Started);
    EXPECT_EQ(run.Pause(std::string("nobody")), PauseResult::Failed);
    EXPECT_EQ(run.Continue(std::string("nobody")), ResumeResult::NotResumed);
    EXPECT_EQ(run.Step("nobody"), ResumeResult::NotResumed);
    EXPECT_EQ(run.Step(kMain), ResumeResult::NotResumed); // running, not paused
    EXPECT_EQ(run.TaskPosition("nobody", where), PositionResult::NoTask);
    EXPECT_EQ(run.Evaluate("nobody", "1", result), EvaluateResult::Failed);
    EXPECT_EQ(run.Evaluate(kMain, "", result), EvaluateResult::NoText);
    EXPECT_EQ(run.Interrupt("a", "b", std::string("nobody")), InterruptResult::NotInterrupted);
    EXPECT_FALSE(run.TakeDebugTask());
}

TEST(TaskControlTest, SetRequestPlacesAnyRequestInTheSlot) {
    RunControl run;
    ASSERT_EQ(run.Start("While 1\n  x = 1\n", "main.Q9"), StartResult::Started);
    TaskManager &tasks = *run.World().Tasks;
    EXPECT_TRUE(tasks.SetRequest(kMain, REQ_PAUSE));
    EXPECT_TRUE(PausedAt(run, kMain));
    EXPECT_TRUE(tasks.SetRequest(kMain, REQ_CONTINUE));
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_FALSE(tasks.SetRequest("nobody", REQ_PAUSE));
    EXPECT_TRUE(tasks.SetRequest(kMain, REQ_STOP));
    EXPECT_TRUE(run.WaitForEnd(kLimitMs));
}

// A step runs exactly one statement; an If counts as one statement up to the first statement
// of its block.
TEST(TaskControlTest, StepRunsOneStatementOfTheDebugTask) {
    RunControl run;
    ASSERT_EQ(
        run.Start(":n = 0\nDebug\n:n = :n + 1\nIf 1\n  :n = :n + 10\n:n = :n + 100\n", "main.Q9"),
        StartResult::Started);
    ASSERT_EQ(AwaitDebugTask(run), kMain);
    ASSERT_TRUE(PausedAt(run, kMain, 3));
    EXPECT_EQ(Common(run, "n"), "0");
    const struct {
        int Line;
        const char *N;
    } steps[] = {{4, "1"}, {5, "1"}, {6, "11"}};
    for (const auto &step : steps) {
        ASSERT_EQ(run.Step(kMain), ResumeResult::Resumed);
        ASSERT_TRUE(PausedAt(run, kMain, step.Line)) << "line " << step.Line;
        EXPECT_EQ(Common(run, "n"), step.N) << "line " << step.Line;
    }
    run.Continue(); // the end of the run shows that it went on
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_EQ(RunError(run), "<none>");
    EXPECT_EQ(Common(run, "n"), "111");
}

// A statement that takes its time is one step, however many check points it passes: a Pause, a
// wait() and a glide run whole and the task pauses before the next statement. A pause or a stop
// still reaches the task inside a stepped statement.
TEST(TaskControlTest, StepRunsAWaitingStatementWhole) {
    RunControl run;
    const std::string program = std::string(kGlidingSprite) + // lines 1 to 5
                                "Debug\n"                     // 6
                                "Pause 0.3\n"                 // 7
                                "w = wait(0, 0.3)\n"          // 8
                                "Forward 100\n"               // 9
                                ":glided = 1\n"               // 10
                                "Pause 10\n"                  // 11
                                ":last = 1\n";                // 12
    ASSERT_EQ(run.Start(program, "main.Q9"), StartResult::Started);
    ASSERT_EQ(AwaitDebugTask(run), kMain);
    ASSERT_TRUE(PausedAt(run, kMain, 7));
    for (int next : {8, 9, 10, 11}) {
        ASSERT_EQ(run.Step(kMain), ResumeResult::Resumed) << "to line " << next;
        ASSERT_TRUE(PausedAt(run, kMain, next)) << "to line " << next;
    }
    std::string w;
    EXPECT_EQ(run.Evaluate(kMain, "w", w), EvaluateResult::Value);
    EXPECT_EQ(w, "0");                                 // the wait ran out its time
    ASSERT_EQ(run.Step(kMain), ResumeResult::Resumed); // into Pause 10
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_EQ(run.Pause(std::string(kMain)), PauseResult::Paused);
    EXPECT_TRUE(PausedAt(run, kMain, 11)); // inside the stepped Pause
    EXPECT_EQ(run.Step(kMain), ResumeResult::Resumed);
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
    EXPECT_EQ(run.Status(), RunStatus::Finished);
    EXPECT_EQ(Common(run, "last"), "<undefined>");
}

TEST(TaskControlTest, DebugPausesEveryTaskAndNamesItselfOnce) {
    RunControl run;
    ASSERT_EQ(run.Start("Function worker()\n  While 1\n    :w = :w + 1\n"
                        ":w = 0\nTask \"worker\", worker()\n"
                        "While :w < 3\n  Pause 0.01\nDebug\nx = 1\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_EQ(AwaitDebugTask(run), kMain);
    EXPECT_FALSE(run.TakeDebugTask()); // taken once
    EXPECT_TRUE(PausedAt(run, kMain, 9));
    EXPECT_TRUE(PausedAt(run, "worker"));
    int paused = 0;
    EXPECT_TRUE(
        WaitFor([&] { return run.Status(nullptr, &paused) == RunStatus::Paused && paused == 2; }));
    EXPECT_EQ(run.Continue(std::string("worker")), ResumeResult::Resumed);
    EXPECT_TRUE(Running(run, "worker"));
    EXPECT_TRUE(PausedAt(run, kMain, 9));
    EXPECT_EQ(run.Pause(), PauseResult::Paused); // all tasks
    EXPECT_TRUE(PausedAt(run, "worker"));
    EXPECT_EQ(run.Continue(), ResumeResult::Resumed); // all tasks
    EXPECT_TRUE(Running(run, "worker"));
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
    EXPECT_EQ(RunError(run), "<none>");
}

// ---------------------------------------------------------------------------------------------
// Evaluation

TEST(TaskEvaluateTest, PausedTaskEvaluatesInItsScope) {
    RunControl run;
    ASSERT_EQ(run.Start("x = 42\nzero = 0\nDebug\ny = 1\n", "main.Q9"), StartResult::Started);
    ASSERT_EQ(AwaitDebugTask(run), kMain);
    const struct {
        const char *Text;
        EvaluateResult Status;
        std::string Result;
    } cases[] = {
        {"x * 2", EvaluateResult::Value, "84"},
        {"\"a\" . x", EvaluateResult::Value, "\"a42\""},
        {"1 / zero", EvaluateResult::Message, FormatMsg(MSG_ETR, "div0")},
        {"1 / 0", EvaluateResult::ParseError, FormatMsg(MSG_ETC, "62")},
        {"y", EvaluateResult::Message, FormatMsg(MSG_ETR, "varLU", "y")},
    };
    for (const auto &c : cases) {
        std::string result;
        EXPECT_EQ(run.Evaluate(kMain, c.Text, result), c.Status) << c.Text;
        EXPECT_EQ(result, c.Result) << c.Text;
        EXPECT_TRUE(PausedAt(run, kMain, 4)) << c.Text; // still paused where it was
    }
    // The errors of the evaluations are gone: the program ends without one.
    run.Continue(); // the end of the run shows that it went on
    ASSERT_TRUE(run.WaitForEnd(kLimitMs));
    EXPECT_EQ(RunError(run), "<none>");
}

TEST(TaskEvaluateTest, RunningTaskEvaluatesAndGoesOn) {
    RunControl run;
    ASSERT_EQ(run.Start("y = 7\n:started = 1\nWhile 1\n  z = y\n", "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(CommonIs(run, "started", "1"));
    std::string result;
    EXPECT_EQ(run.Evaluate(kMain, "y + z", result), EvaluateResult::Value);
    EXPECT_EQ(result, "14");
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
}

// A task deep in a recursion of functions that only compute with numbers (which keep their
// parameters to themselves while nothing looks) still pauses, shows the parameter of the call it is
// in, steps, and stops.
TEST(TaskEvaluateTest, NumberRecursionAnswersRequestsInItsScope) {
    RunControl run;
    ASSERT_EQ(run.Start("Function spin(n)\n  If n < 1\n    Return 0\n"
                        "  Return spin(n - 1) + spin(n - 1)\n"
                        ":started = 1\nx = spin(60)\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(CommonIs(run, "started", "1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // well into the recursion
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(run.Pause(std::string(kMain)), PauseResult::Paused);
        TaskContext::PausePosition where;
        ASSERT_EQ(run.TaskPosition(kMain, where), PositionResult::Paused);
        EXPECT_GE(where.Line, 2);
        EXPECT_LE(where.Line, 4);
        std::string n;
        ASSERT_EQ(run.Evaluate(kMain, "n", n), EvaluateResult::Value);
        char *end = nullptr;
        const long value = std::strtol(n.c_str(), &end, 10);
        EXPECT_TRUE(*end == '\0' && value >= 0 && value <= 60) << n;
        EXPECT_EQ(run.Step(kMain), ResumeResult::Resumed);
        EXPECT_TRUE(PausedAt(run, kMain));
        EXPECT_EQ(run.Continue(std::string(kMain)), ResumeResult::Resumed);
        EXPECT_TRUE(Running(run, kMain));
    }
    std::string sum;
    EXPECT_EQ(run.Evaluate(kMain, "n + 1", sum), EvaluateResult::Value);
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
    EXPECT_EQ(run.Status(), RunStatus::Finished);
    EXPECT_EQ(RunError(run), "<none>");
}

// An error inside a function the evaluated text calls belongs to the evaluation: the run goes
// on and records no error.
TEST(TaskEvaluateTest, ErrorInACalledFunctionDoesNotStopTheRun) {
    RunControl run;
    ASSERT_EQ(run.Start("Function bad()\n  Return 1 / zero\n"
                        "zero = 0\n:started = 1\nWhile 1\n  Pause 0.01\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(CommonIs(run, "started", "1"));
    std::string result;
    EXPECT_EQ(run.Evaluate(kMain, "bad()", result), EvaluateResult::Message);
    EXPECT_EQ(result, FormatMsg(MSG_ETR, "div0"));
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_EQ(run.Status(), RunStatus::Running);
    EXPECT_EQ(RunError(run), "<none>");
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
}

// An evaluation that never ends gives no text; the task is not left paused, and the run can
// still be stopped.
TEST(TaskEvaluateTest, EndlessEvaluationDoesNotHoldTheRun) {
    RunControl run;
    ASSERT_EQ(run.Start("Function forever()\n  While 1\n    :spins = 1\n"
                        ":started = 1\nWhile 1\n  Pause 0.01\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(CommonIs(run, "started", "1"));
    std::string result;
    EXPECT_EQ(run.Evaluate(kMain, "forever()", result), EvaluateResult::NoText);
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
    EXPECT_EQ(run.Status(), RunStatus::Finished);
}

// The evaluator of the environment asks for a value and its grouping every few milliseconds.
// A task inside a Pause, a wait() or a glide is held only while each evaluation runs: the
// statement still ends, the wait does not end early, and the task is left running.
TEST(TaskEvaluateTest, EvaluationsDuringAWaitingStatementDoNotStretchOrEndIt) {
    const struct {
        const char *Name;
        const char *Statement;
    } cases[] = {
        {"Pause", "Pause 0.3"},
        {"wait", "w = wait(0, 0.3)"},
        {"glide", "Forward 100"}, // 100 pixels at 400 a second
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        RunControl run;
        const std::string program = std::string(kGlidingSprite) + ":started = 1\nt = seconds()\n" +
                                    c.Statement +
                                    "\n:full = seconds() - t >= 0.25\n"
                                    ":done = 1\nPause 10\n";
        ASSERT_EQ(run.Start(program, "main.Q9"), StartResult::Started);
        ASSERT_TRUE(CommonIs(run, "started", "1"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int evaluations = 0;
        while (Common(run, "done") != "1" && std::chrono::steady_clock::now() < until) {
            std::string value, grouping;
            EXPECT_EQ(run.Evaluate(kMain, "2 * 3", value), EvaluateResult::Value);
            EXPECT_EQ(value, "6");
            EXPECT_EQ(run.Evaluate(kMain, "???2 * 3", grouping), EvaluateResult::Value);
            ++evaluations;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        EXPECT_EQ(Common(run, "done"), "1") << "after " << evaluations << " evaluations";
        EXPECT_GT(evaluations, 1);
        EXPECT_EQ(Common(run, "full"), "1"); // the statement took its whole time
        EXPECT_TRUE(Running(run, kMain));    // in the last Pause, not left paused
        EXPECT_EQ(run.Stop(), StopResult::Stopped);
    }
}

// ---------------------------------------------------------------------------------------------
// taskinterrupt

const char *const kInterruptible = "Function taskinterrupt(a, b)\n  :got = a . \"+\" . b\n"
                                   ":started = 1\nWhile 1\n  Pause 0.01\n";

TEST(TaskInterruptTest, RunsTaskInterruptWithTheTwoTexts) {
    RunControl run;
    ASSERT_EQ(run.Start(kInterruptible, "main.Q9"), StartResult::Started);
    ASSERT_TRUE(CommonIs(run, "started", "1"));
    EXPECT_EQ(run.Interrupt("one", "two"), InterruptResult::Ran);
    EXPECT_EQ(Common(run, "got"), "one+two");
    EXPECT_EQ(run.Status(), RunStatus::Running);
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
}

TEST(TaskInterruptTest, FailedInterruptLeavesTheProgramRunning) {
    const struct {
        const char *Name;
        const char *Text;
    } cases[] = {
        {"no taskinterrupt", ":started = 1\nWhile 1\n  Pause 0.01\n"},
        {"error in taskinterrupt",
         "Function taskinterrupt(a, b)\n  x = 1 / zero\nzero = 0\n:started = 1\n"
         "While 1\n  Pause 0.01\n"},
    };
    for (const auto &c : cases) {
        RunControl run;
        ASSERT_EQ(run.Start(c.Text, "main.Q9"), StartResult::Started) << c.Name;
        ASSERT_TRUE(CommonIs(run, "started", "1")) << c.Name;
        EXPECT_EQ(run.Interrupt("a", "b", std::string(kMain)), InterruptResult::NotInterrupted)
            << c.Name;
        EXPECT_EQ(run.Status(), RunStatus::Running) << c.Name;
        EXPECT_TRUE(Running(run, kMain)) << c.Name;
        EXPECT_EQ(RunError(run), "<none>") << c.Name;
        EXPECT_EQ(run.Stop(), StopResult::Stopped) << c.Name;
    }
}

// An interrupt that reaches a paused task runs there; the task then waits again at the same
// statement, so the host's view of it (paused there) stays true.
TEST(TaskInterruptTest, PausedTaskServesTheInterruptAndStaysPaused) {
    RunControl run;
    ASSERT_EQ(run.Start(kInterruptible, "main.Q9"), StartResult::Started);
    ASSERT_TRUE(CommonIs(run, "started", "1"));
    ASSERT_EQ(run.Pause(std::string(kMain)), PauseResult::Paused);
    TaskContext::PausePosition before;
    ASSERT_EQ(run.TaskPosition(kMain, before), PositionResult::Paused);
    EXPECT_EQ(run.Interrupt("p", "q"), InterruptResult::Ran);
    EXPECT_EQ(Common(run, "got"), "p+q");
    TaskContext::PausePosition after;
    EXPECT_EQ(run.TaskPosition(kMain, after), PositionResult::Paused);
    EXPECT_EQ(after.Line, before.Line);
    int paused = 0;
    EXPECT_TRUE(
        WaitFor([&] { return run.Status(nullptr, &paused) == RunStatus::Paused && paused == 1; }));
    run.Continue(std::string(kMain));
    EXPECT_TRUE(Running(run, kMain));
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
}

// ---------------------------------------------------------------------------------------------
// Sprite events handed to a task

Q9_SpriteEvent EventOf(const char *sprite) {
    Q9_SpriteEvent event;
    event.Sprite = sprite;
    return event;
}

// Brings a task's sprite events to a state by their own protocol: a mouse event placed and not
// yet taken, a handler running (started from the event in the slot). The slot is set after.
void Arrange(TaskContext &task, bool mousePending, bool inHandler) {
    if (mousePending) {
        ASSERT_EQ(task.Events.Offer(REQ_MOUSE, EventOf("m"), false), EventOffer::Placed);
    }
    if (inHandler) {
        if (!mousePending) {
            ASSERT_EQ(task.Events.Offer(REQ_COLLISION, EventOf("h"), false), EventOffer::Placed);
        }
        Q9_SpriteEvent taken;
        ASSERT_TRUE(task.Events.StartHandler(taken));
    }
}

// What the sprite engine's offer meets: a free slot takes the event; a collision may wait
// behind the event the task is busy with, any other request or a stop turns it away.
TEST(SpriteEventOfferTest, PlacesWaitsOrRefusesByWhatTheTaskIsDoing) {
    using Offer = EventOffer;
    const struct {
        const char *Name;
        int Slot;
        bool InHandler;
        bool MousePending;
        int Request;
        bool MayWait;
        Offer Expected;
    } cases[] = {
        {"free slot", REQ_NONE, false, false, REQ_COLLISION, true, Offer::Placed},
        {"free slot watching breakpoints", REQ_WATCH, false, false, REQ_BOUNDARY, false,
         Offer::Placed},
        {"event in the slot", REQ_COLLISION, false, false, REQ_COLLISION, true, Offer::Waiting},
        {"handler running", REQ_NONE, true, false, REQ_COLLISION, true, Offer::Waiting},
        {"handler running, may not wait", REQ_NONE, true, false, REQ_BOUNDARY, false, Offer::Busy},
        {"pause in the slot", REQ_PAUSE, false, false, REQ_COLLISION, true, Offer::Busy},
        {"evaluation in the slot", REQ_EVALUATE, false, false, REQ_COLLISION, true, Offer::Busy},
        {"being stopped", REQ_STOP, true, false, REQ_COLLISION, true, Offer::Stopping},
        {"mouse event undelivered", REQ_NONE, false, true, REQ_MOUSE, false, Offer::Busy},
    };
    for (const auto &c : cases) {
        TestTask t;
        Arrange(*t.task, c.MousePending, c.InHandler);
        t.task->Slot.Store(c.Slot);
        EXPECT_EQ(t.task->Events.Offer(c.Request, EventOf("s"), c.MayWait), c.Expected) << c.Name;
        EXPECT_EQ(t.task->Slot.Load(), c.Expected == Offer::Placed ? c.Request : c.Slot) << c.Name;
        if (c.Expected == Offer::Placed) {
            Q9_SpriteEvent taken;
            EXPECT_TRUE(t.task->Events.StartHandler(taken)) << c.Name;
            EXPECT_EQ(taken.Sprite, "s") << c.Name;
        }
        t.task->Slot.Store(REQ_NONE);
    }
}

// The events served by the pen hook, in order: the request, the sprite and the recoil
// direction. With g_stopInHandler the first handler stops its task, as a stop request served
// inside it does.
std::vector<std::string> g_served;
bool g_stopInHandler = false;

class ServedEvents {
public:
    ServedEvents() : saved(TaskPenHooks()) {
        g_served.clear();
        Q9_TaskPenHooks hooks = saved;
        hooks.RunEvent = [](TaskContext *task, int request, const Q9_SpriteEvent &event) {
            g_served.push_back(std::to_string(request) + " " + event.Sprite + " " +
                               NumToArg(event.Direction));
            if (g_stopInHandler) task->Mode.store(MODE_STOPPED);
        };
        SetTaskPenHooks(hooks);
    }
    ~ServedEvents() {
        SetTaskPenHooks(saved);
        g_stopInHandler = false;
    }

private:
    Q9_TaskPenHooks saved;
};

// Collisions that come while the task is busy with one are served after it, in the order they
// came, one for each sprite (the latest data); then the task takes events in its slot again.
TEST(SpriteEventOfferTest, WaitingCollisionsAreServedAfterTheEventInTheSlot) {
    using Offer = EventOffer;
    ServedEvents served;
    TestTask t;
    ASSERT_EQ(t.task->Events.Offer(REQ_COLLISION, EventOf("a"), true), Offer::Placed);
    Q9_SpriteEvent b = EventOf("b"), c = EventOf("c"), later = EventOf("b");
    later.Direction = 90;
    EXPECT_EQ(t.task->Events.Offer(REQ_COLLISION, b, true), Offer::Waiting);
    EXPECT_EQ(t.task->Events.Offer(REQ_COLLISION, c, true), Offer::Waiting);
    EXPECT_EQ(t.task->Events.Offer(REQ_COLLISION, later, true), Offer::Waiting);
    EXPECT_TRUE(t.task->CheckPoint(nullptr));
    EXPECT_EQ(g_served, (std::vector<std::string>{"8 a 0", "8 b 90", "8 c 0"}));
    EXPECT_FALSE(t.task->Events.InHandler());
    EXPECT_EQ(t.task->Events.Offer(REQ_COLLISION, EventOf("a"), true), Offer::Placed);
}

// A mouse event holds back the next one until the task has served it: none waits behind it.
TEST(SpriteEventOfferTest, MouseEventIsOfferedAgainOnceTheTaskServedIt) {
    ServedEvents served;
    TestTask t;
    ASSERT_EQ(t.task->Events.Offer(REQ_MOUSE, EventOf("a"), false), EventOffer::Placed);
    EXPECT_EQ(t.task->Events.Offer(REQ_MOUSE, EventOf("b"), true), EventOffer::Busy);
    EXPECT_TRUE(t.task->CheckPoint(nullptr));
    EXPECT_EQ(g_served, (std::vector<std::string>{"9 a 0"}));
    EXPECT_EQ(t.task->Events.Offer(REQ_MOUSE, EventOf("b"), false), EventOffer::Placed);
}

// A task that is stopped while it serves an event serves none of those waiting behind it.
TEST(SpriteEventOfferTest, StoppedTaskDropsTheWaitingEvents) {
    using Offer = EventOffer;
    ServedEvents served;
    g_stopInHandler = true;
    TestTask t;
    ASSERT_EQ(t.task->Events.Offer(REQ_COLLISION, EventOf("a"), true), Offer::Placed);
    ASSERT_EQ(t.task->Events.Offer(REQ_COLLISION, EventOf("b"), true), Offer::Waiting);
    EXPECT_FALSE(t.task->CheckPoint(nullptr));
    EXPECT_EQ(g_served, (std::vector<std::string>{"8 a 0"}));
    EXPECT_FALSE(t.task->Events.InHandler());
}

} // namespace
