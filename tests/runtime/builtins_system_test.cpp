// The time, keyboard, place and host built-ins: seconds, seconds1, wait, get_char, this,
// this0, this1, taskName, clickURL and browserStatus. wait and get_char are also exercised
// across threads (run under TSan).
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "platform/clock.h"
#include "runtime/builtins.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <gtest/gtest.h>

#include "test_task.h"

#include <memory>
#include <string>
#include <thread>

using namespace q9;

namespace {

class BuiltinsSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllBuiltIns(); }

    // Compiles and runs the text as a program stored at 'fileName'.
    void Run(const std::string &text, const char *fileName = "setup.Q9") {
        program = std::make_unique<Q9_Program>(fileName, text.data(), text.size(), true,
                                               &t.world->Functions);
        ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
        program->Run(0);
    }

    // The value's display form, or "error: " and the pending error's text.
    std::string Eval(const std::string &text) {
        auto node = t.Parse(text);
        Q9_Value value;
        value = EvalExpr(node.get());
        if (value.Ok()) return Show(value);
        return "error: " + (t.task->Error.Pending ? t.task->Error.Text : std::string("<none>"));
    }

    double Number(const std::string &text) {
        auto node = t.Parse(text);
        double value = -1;
        EXPECT_TRUE(EvalNumber(node.get(), value)) << text << ": " << t.task->Error.Text;
        return value;
    }

    // Sets a common variable from another thread, as another task's assignment does.
    void SetCommonLater(const char *name, double value) {
        setter = std::thread([this, name, value] {
            Q9_SleepMs(20);
            std::lock_guard<std::recursive_mutex> lock(t.world->CommonLock);
            t.world->Common.Set(name, Q9_Var::MakeNumber(value), true, true);
        });
    }

    void TearDown() override {
        if (setter.joinable()) setter.join();
    }

    TestTask t;
    std::unique_ptr<Q9_Program> program;
    std::thread setter;
};

TEST_F(BuiltinsSystemTest, SecondsCountFromTheRunStartAndFromBoot) {
    t.world->StartMs = Q9_NowMs() - 5000;
    const double sinceStart = Number("seconds()");
    EXPECT_GE(sinceStart, 5);
    EXPECT_LT(sinceStart, 3600);

    const double before = static_cast<double>(Q9_UptimeMs()) / 1000;
    const double uptime = Number("seconds1()");
    const double after = static_cast<double>(Q9_UptimeMs()) / 1000;
    EXPECT_GE(uptime, before);
    EXPECT_LE(uptime, after);
}

TEST_F(BuiltinsSystemTest, WaitAnswersAtOnceWithoutAUsableTimeout) {
    Run(":yes = 1\n:no = 0");
    const struct {
        const char *Call;
        const char *Result;
    } cases[] = {
        {"wait(:yes, -1)", "0"},    // a negative timeout: not even the condition is looked at
        {"wait(:yes, \"x\")", "0"}, // not a number
        {"wait(:yes, [1])", "0"},   {"wait(:yes, 0)", "1"}, // the condition is looked at once
        {"wait(:no, 0)", "0"},      {"wait(:no, 0.01)", "0"}, {"wait(2 > 1, 5)", "1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Eval(c.Call), c.Result) << c.Call;
    EXPECT_EQ(Eval("wait(:missing, 1)"), "error: " + FormatMsg(MSG_ETR, "varCU", "missing"));
}

TEST_F(BuiltinsSystemTest, WaitSeesAConditionAnotherThreadMakesTrue) {
    Run(":flag = 0");
    SetCommonLater("flag", 1);
    EXPECT_EQ(Eval("wait(:flag == 1, 60)"), "1");
}

// The condition counts its evaluations in the list :evals and becomes true at the third. It
// calls built-ins only: a user function would run check points of its own.
constexpr const char *kCountingCondition = "push(:evals, 1) + listlen(:evals) >= 3";

// The wait serves the task's requests at its own check point and goes on waiting; only a stop
// ends it. (A pause waits inside the wait: PausedTaskTest shows it with a task thread.)
TEST_F(BuiltinsSystemTest, WaitServesRequestsAndEndsAtAStop) {
    const struct {
        int Request;
        const char *Result;
        const char *Evaluations;
        int RequestAfter; // what the slot holds when wait returns
    } cases[] = {
        {REQ_BOUNDARY, "1", "3", REQ_NONE}, // the check point takes the event; waiting goes on
        {REQ_MOUSE, "1", "3", REQ_NONE},
        {REQ_STEPPED, "1", "3", REQ_STEPPED}, // a step runs the whole statement
        {REQ_STOP, "error: ", "1", REQ_STOP}, // the stop unwinds the task, without a text
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Request);
        Run(":evals = []");
        t.task->Slot.Store(c.Request);
        EXPECT_EQ(Eval(std::string("wait(") + kCountingCondition + ", 60)"), c.Result);
        EXPECT_EQ(t.task->Slot.Load(), c.RequestAfter);
        t.task->Slot.Store(REQ_NONE);
        t.task->Mode.store(MODE_RUNNING);
        t.task->ClearError();
        EXPECT_EQ(Eval("listlen(:evals)"), c.Evaluations);
    }
}

TEST_F(BuiltinsSystemTest, GetCharTakesTheLastKeyOnce) {
    t.world->LastKey = 'k';
    EXPECT_EQ(Eval("get_char(0)"), "\"k\"");
    EXPECT_EQ(t.world->LastKey.load(), -1);
    EXPECT_EQ(Eval("get_char(0)"), "\"\"");
    EXPECT_EQ(Eval("get_char(0.02)"), "\"\"");

    // Without a usable timeout or with a request pending the key stays for later.
    t.world->LastKey = 'q';
    EXPECT_EQ(Eval("get_char(-1)"), "\"\"");
    EXPECT_EQ(Eval("get_char(\"soon\")"), "\"\"");
    t.task->Slot.Store(REQ_PAUSE);
    EXPECT_EQ(Eval("get_char(60)"), "\"\"");
    t.task->Slot.Store(REQ_NONE);
    EXPECT_EQ(t.world->LastKey.load(), 'q');

    // An evaluation for the environment is answered, and the key is still taken.
    t.task->EvalText = "1 + 1";
    t.task->Slot.Store(REQ_EVALUATE);
    EXPECT_EQ(Eval("get_char(60)"), "\"q\"");
    EXPECT_EQ(t.task->EvalResult, "2");
    EXPECT_EQ(t.task->Slot.Load(), REQ_NONE);
}

TEST_F(BuiltinsSystemTest, GetCharWaitsForAKeyFromTheHost) {
    setter = std::thread([this] {
        Q9_SleepMs(20);
        t.world->LastKey = 'z';
    });
    EXPECT_EQ(Eval("get_char(60)"), "\"z\"");
}

TEST_F(BuiltinsSystemTest, ThisNamesTheStatementBeingExecuted) {
    Run("x = 1\n"
        ":here = this()\n"
        ":file = this0()\n"
        ":line = this1()\n"
        "exec(\":inExec = this()\")\n",
        "folder/prog.Q9");
    EXPECT_EQ(Eval(":here"), "[\"folder/prog.Q9\", 1]");
    EXPECT_EQ(Eval(":file"), "\"folder/prog.Q9\"");
    EXPECT_EQ(Eval(":line"), "3");
    EXPECT_EQ(Eval(":inExec"), "[\"\", 0]");

    t.task->CurrentStatement = nullptr;
    EXPECT_EQ(Eval("this()"), "[\"\", 0]");
    EXPECT_EQ(Eval("this1()"), "0");
}

TEST_F(BuiltinsSystemTest, TaskName) {
    EXPECT_EQ(Eval("taskName()"), "\"(default)\"");
}

struct HookLog {
    std::string Address;
    std::string Target;
    std::string Status;
};

int RecordClick(void *host, const std::string &address, const std::string &target) {
    auto *log = static_cast<HookLog *>(host);
    log->Address = address;
    log->Target = target;
    return 1;
}

int RecordStatus(void *host, const std::string &text) {
    static_cast<HookLog *>(host)->Status = text;
    return 7;
}

TEST_F(BuiltinsSystemTest, HostHooksAnswerOrZeroWithoutAHost) {
    EXPECT_EQ(Eval("clickURL(\"http://example.org\", \"_blank\")"), "0");
    EXPECT_EQ(Eval("browserStatus(\"busy\")"), "0");

    HookLog log;
    t.world->Hooks.ClickURL = RecordClick;
    t.world->Hooks.BrowserStatus = RecordStatus;
    t.world->Hooks.Host = &log;
    EXPECT_EQ(Eval("clickURL(\"http://example.org\", \"_blank\")"), "1");
    EXPECT_EQ(Eval("browserStatus(42)"), "7");
    EXPECT_EQ(log.Address, "http://example.org");
    EXPECT_EQ(log.Target, "_blank");
    EXPECT_EQ(log.Status, "42");
}

} // namespace
