// RunControl and the task manager: starting a run, its status, the error record and Halt,
// stopping (only the first stop of a run counts, and a stop reaches into long statements),
// tasks beside the main task, and the end of a run when its RunControl goes away or is let go
// of while tasks still run.
#include "../graphics/image_fixtures.h"
#include "core/messages.h"
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/animation_recorder.h"
#include "engine/compile_check.h"
#include "engine/run_control.h"
#include "platform/window_sink.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"
#include "runtime/task_manager.h"

#include "../run_results_print.h"
#include "run_probe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace q9;

namespace {

using test::Common;

// Guards against a hang only: a run that has not ended after this long fails its test.
constexpr int kEndLimitMs = 30000;

std::unique_ptr<Q9_Program> Compile(const char *fileName, const std::string &text) {
    auto program = std::make_unique<Q9_Program>(fileName, text.data(), text.size(), true, nullptr);
    EXPECT_EQ(program->Status, Q9_ProgramStatus::Ready) << text;
    return program;
}

// Waits until the named task has left the table.
bool WaitForTaskEnd(TaskManager &tasks, const std::string &name) {
    for (int i = 0; i < kEndLimitMs; ++i) {
        const std::vector<std::string> names = tasks.TaskNames();
        if (std::find(names.begin(), names.end(), name) == names.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A task leaves the table of names before it leaves the count (the count lets a stopper wait
// until its context is freed): a test of the count waits for that too.
bool WaitForTaskCount(TaskManager &tasks, int count) {
    for (int i = 0; i < kEndLimitMs; ++i) {
        if (tasks.TaskCount() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

const char *const kEndlessLoop = "While 1\n  x = 1\n";

TEST(RunControlTest, BeforeStartThereIsNoRun) {
    RunControl run;
    Q9_ErrorRecord record;
    EXPECT_EQ(run.Status(), RunStatus::NoRun);
    EXPECT_EQ(run.Error(record), ErrorResult::NoRun);
    EXPECT_TRUE(run.WaitForEnd(0));
    EXPECT_FALSE(run.HaltMessage());
}

// The files of the run's picture and animation answer why nothing was written: no picture
// yet, nothing recorded, or the system's reason for a path that cannot be written.
TEST(RunControlTest, PictureAndAnimationFilesSayWhyTheyWereNotWritten) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "q9_run_control_files_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "picture.png").string();
    WriteError error;

    RunControl idle;
    EXPECT_EQ(idle.WritePicture(picture, error), PictureResult::NoPicture);
    AnimationRecorder unstarted(idle);
    EXPECT_EQ(unstarted.Write((folder / "animation.gif").string(), error),
              RecordingResult::NothingRecorded);
    EXPECT_FALSE(std::filesystem::exists(picture));
    EXPECT_FALSE(std::filesystem::exists(folder / "animation.gif"));

    RunControl run;
    run.SetDrawingArea(40, 30, nullptr);
    ASSERT_EQ(run.Start("Forward 10\n", (folder / "prog.Q9").string()), StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    EXPECT_EQ(run.WritePicture((folder / "no such folder" / "picture.png").string(), error),
              PictureResult::WriteFailed);
    EXPECT_NE(error.Code, 0);
    EXPECT_FALSE(error.Text.empty());
    WriteError none;
    EXPECT_EQ(run.WritePicture(picture, none), PictureResult::Written) << none.Text;
    EXPECT_TRUE(std::filesystem::exists(picture));
    std::filesystem::remove_all(folder);
}

struct StartCase {
    const char *Name;
    const char *Text;
    std::vector<RunControl::Prelude> Preludes;
    StartResult Status;
};

const StartCase kStartCases[] = {
    {"runnable", "x = 1\n", {}, StartResult::Started},
    {"compile error", "If 1\n", {}, StartResult::CompileError},
    {"empty text", "", {}, StartResult::NotExecutable},
    {"comments only", "// nothing to do\n", {}, StartResult::NotExecutable},
    {"functions only", "Function f()\n  x = 1\n", {}, StartResult::NotExecutable},
    {"prelude with statements", "x = 1\n", {{"pre.Q9", "y = 2\n"}}, StartResult::PreludeExecutable},
    {"prelude compile error", "x = 1\n", {{"pre.Q9", "If 1\n"}}, StartResult::CompileError},
    {"second prelude fails",
     "x = 1\n",
     {{"a.Q9", "Function a()\n  x = 1\n"}, {"b.Q9", "y = 1\n"}},
     StartResult::PreludeExecutable},
};

TEST(RunControlTest, StartResultFollowsWhatTheTextsHold) {
    for (const StartCase &c : kStartCases) {
        RunControl run;
        EXPECT_EQ(run.Start(c.Text, "main.Q9", c.Preludes), c.Status) << c.Name;
        EXPECT_EQ(run.CompileError().has_value(), c.Status == StartResult::CompileError) << c.Name;
        EXPECT_TRUE(run.WaitForEnd(kEndLimitMs)) << c.Name;
    }
}

TEST(RunControlTest, RunEndsAsFinishedWithoutError) {
    RunControl run;
    ASSERT_EQ(run.Start(":r = 6 * 7\n", "main.Q9"), StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    int count = -1;
    std::vector<std::string> names{"stale"};
    Q9_ErrorRecord record;
    EXPECT_EQ(run.Status(&count, nullptr, &names), RunStatus::Finished);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(run.Error(record), ErrorResult::NoError);
    EXPECT_EQ(Common(run, "r"), "42");
}

TEST(RunControlTest, PreludeFunctionsBelongToTheRun) {
    RunControl run;
    ASSERT_EQ(run.Start(":r = twice(4)\n", "main.Q9",
                        {{"pre.Q9", "Function twice(n)\n  Return 2 * n\n"}}),
              StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    Q9_ErrorRecord record;
    EXPECT_EQ(run.Error(record), ErrorResult::NoError) << record.Message;
    EXPECT_EQ(Common(run, "r"), "8");
}

TEST(RunControlTest, ARunStartsOnce) {
    RunControl run;
    ASSERT_EQ(run.Start(kEndlessLoop, "main.Q9"), StartResult::Started);
    EXPECT_EQ(run.Start("x = 1\n", "other.Q9"), StartResult::Failed);
}

TEST(RunControlTest, CompileErrorDescribesTheStatement) {
    RunControl run;
    ASSERT_EQ(run.Start("x = 1\nIf 1\ny = 2\n", "main.Q9"), StartResult::CompileError);
    ASSERT_TRUE(run.CompileError());
    const RunControl::CompileErrorInfo &error = *run.CompileError();
    EXPECT_EQ(error.Message, FormatMsg(MSG_ETC, "mustBCm"));
    EXPECT_EQ(error.FileName, "main.Q9");
    EXPECT_EQ(error.Line, 2);
    EXPECT_EQ(error.Start, 6);
    EXPECT_EQ(error.Length, 4);
    EXPECT_EQ(run.Status(), RunStatus::NoRun);
}

// The check a host makes before a run: the program's libraries are loaded (their mistakes are
// the program's), into a table of its own, so that checking twice finds the same.
TEST(RunControlTest, CompileCheckLoadsLibrariesIntoAScratchTable) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("q9_check_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string main = (folder / "main.Q9").string();
    struct Case {
        const char *Name;
        const char *Library; // written as lib.Q9
        const char *Text;
        int Line; // of the failing statement; 0: the program compiles
    };
    const Case cases[] = {
        {"compiles, with a library", "Function f()\n  Return 1\n",
         "x = 1\nLibrary \"lib\"\ny = f()\n", 0},
        {"mistake in the program", "Function f()\n  Return 1\n", "x = 1\nIf 1\ny = 2\n", 2},
        {"mistake inside the library", "Function f()\n  Frob 1\n", "x = 1\nLibrary \"lib\"\n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::ofstream(folder / "lib.Q9", std::ios::binary) << c.Library;
        for (int again = 0; again < 2; ++again) {
            const std::optional<CompileErrorInfo> error = FindCompileError(c.Text, main);
            if (c.Line == 0) {
                EXPECT_FALSE(error) << error->Message;
                continue;
            }
            ASSERT_TRUE(error);
            EXPECT_FALSE(error->Message.empty());
            EXPECT_EQ(error->FileName, main);
            EXPECT_EQ(error->Line, c.Line);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(RunControlTest, CompileErrorInAPreludeNamesThePrelude) {
    RunControl run;
    ASSERT_EQ(run.Start("x = 1\n", "main.Q9", {{"pre.Q9", "Function f()\n  If 1\n"}}),
              StartResult::CompileError);
    ASSERT_TRUE(run.CompileError());
    EXPECT_EQ(run.CompileError()->FileName, "pre.Q9");
    EXPECT_EQ(run.CompileError()->Line, 2);
}

struct ErrorCase {
    const char *Name;
    const char *Text;
    int Line;
    int Start;
    int End;
};

// Errors in the main program and in a function body: the record names the statement where the
// error arose, in the file that defines it.
const ErrorCase kErrorCases[] = {
    {"main program", "x = 1\ny = 2\nz = y / (x - 1)\n", 3, 12, 27},
    {"function body", "Function f()\n  Return 1 / zero\nzero = 0\nx = f()\n", 2, 13, 30},
};

TEST(RunControlTest, ErrorRecordNamesTaskFileLineAndRange) {
    for (const ErrorCase &c : kErrorCases) {
        RunControl run;
        ASSERT_EQ(run.Start(c.Text, "prog.Q9"), StartResult::Started) << c.Name;
        ASSERT_TRUE(run.WaitForEnd(kEndLimitMs)) << c.Name;
        Q9_ErrorRecord record;
        EXPECT_EQ(run.Status(), RunStatus::Error) << c.Name;
        ASSERT_EQ(run.Error(record), ErrorResult::Recorded) << c.Name;
        EXPECT_EQ(record.TaskName, "(default)") << c.Name;
        EXPECT_EQ(record.Message, FormatMsg(MSG_ETR, "div0")) << c.Name;
        EXPECT_EQ(record.FileName, "prog.Q9") << c.Name;
        EXPECT_EQ(record.Line, c.Line) << c.Name;
        EXPECT_EQ(record.Start, c.Start) << c.Name;
        EXPECT_EQ(record.End, c.End) << c.Name;
        EXPECT_EQ(record.HaltKind, HALT_NONE) << c.Name;
        EXPECT_FALSE(run.HaltMessage()) << c.Name;
    }
}

TEST(RunControlTest, HaltIsRecordedWithAnEmptyMessageAndItsText) {
    RunControl run;
    ASSERT_EQ(run.Start("x = 1\nHalt \"bye \" . x\nx = 2\n", "main.Q9"), StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    Q9_ErrorRecord record;
    ASSERT_EQ(run.Error(record), ErrorResult::Recorded);
    EXPECT_EQ(record.Message, "");
    EXPECT_EQ(record.Line, 2);
    EXPECT_EQ(record.HaltKind, HALT_STATEMENT);
    EXPECT_EQ(record.HaltMessage, "bye 1");
    EXPECT_EQ(run.HaltMessage(), "bye 1");
}

TEST(RunControlTest, HaltWithoutTextHasNoHaltMessage) {
    RunControl run;
    ASSERT_EQ(run.Start("Halt\n", "main.Q9"), StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    Q9_ErrorRecord record;
    ASSERT_EQ(run.Error(record), ErrorResult::Recorded);
    EXPECT_EQ(record.HaltKind, HALT_STATEMENT);
    EXPECT_FALSE(run.HaltMessage());
}

TEST(RunControlTest, StopEndsAnEndlessLoopAndTheRunFinishes) {
    RunControl run;
    ASSERT_EQ(run.Start(kEndlessLoop, "main.Q9"), StartResult::Started);
    EXPECT_EQ(run.Status(), RunStatus::Running);
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
    // Stop returns only when every task has ended; a stop is not an error.
    int count = -1;
    Q9_ErrorRecord record;
    EXPECT_EQ(run.Status(&count), RunStatus::Finished);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(run.Error(record), ErrorResult::NoError);
    // Nothing is left to stop.
    EXPECT_EQ(run.Stop(), StopResult::Stopped);
}

TEST(RunControlTest, OnlyTheFirstStopOfARunCounts) {
    RunControl run;
    ASSERT_EQ(run.Start(kEndlessLoop, "main.Q9"), StartResult::Started);
    TaskManager &tasks = *run.World().Tasks;
    // A task outside the table (on this thread) reports an error: it becomes the stopper and
    // leaves the main task alone, so the main task is still running when the host stops.
    TaskContext reporter(&run.World(), "reporter", nullptr, nullptr);
    EXPECT_TRUE(tasks.ReportError(&reporter, nullptr, "first"));
    EXPECT_EQ(run.Stop(), StopResult::AlreadyStopping);
    EXPECT_FALSE(tasks.ReportError(&reporter, nullptr, "second"));
    Q9_ErrorRecord record;
    ASSERT_EQ(run.Error(record), ErrorResult::Recorded);
    EXPECT_EQ(record.TaskName, "reporter");
    EXPECT_EQ(record.Message, "first");
    EXPECT_EQ(run.Status(), RunStatus::Error);
    // The RunControl's end still stops the main task.
}

// The global variables outlive a run: a worker that counts in one shows whether it still runs.
double GlobalBeats() {
    std::lock_guard<std::recursive_mutex> lock(GlobalLock());
    const Q9_Var *cell = GlobalTable().Peek("soakbeats");
    return cell && cell->Type == Q9T_NUMBER ? cell->Num : -1;
}

TEST(RunControlTest, DestroyingTheRunStopsItsTasks) {
    auto worker =
        Compile("worker.Q9", "::soakbeats = 0\nWhile 1\n  ::soakbeats = ::soakbeats + 1\n");
    auto run = std::make_unique<RunControl>();
    ASSERT_EQ(run->Start(kEndlessLoop, "main.Q9"), StartResult::Started);
    ASSERT_TRUE(run->World().Tasks->CreateTask("worker", nullptr, worker.get()));
    for (int wait = 0; wait < 10000 && GlobalBeats() < 1; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(GlobalBeats(), 1) << "the worker never ran";
    run.reset(); // returns once both tasks have ended; the sanitizers check the rest
    const double after = GlobalBeats();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(GlobalBeats(), after) << "the worker still counts after its run is gone";
}

TEST(RunControlTest, ErrorInOneTaskStopsTheOthersAndNamesIt) {
    auto looping = Compile("loop.Q9", "While 1\n  :beats = 1\n");
    auto failing = Compile("fail.Q9", "zero = 0\nx = 1 / zero\n");
    RunControl run;
    ASSERT_EQ(run.Start(kEndlessLoop, "main.Q9"), StartResult::Started);
    TaskManager &tasks = *run.World().Tasks;
    ASSERT_TRUE(tasks.CreateTask("worker", nullptr, looping.get()));
    ASSERT_TRUE(tasks.CreateTask("failing", nullptr, failing.get()));
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    Q9_ErrorRecord record;
    ASSERT_EQ(run.Error(record), ErrorResult::Recorded);
    EXPECT_EQ(record.TaskName, "failing");
    EXPECT_EQ(record.FileName, "fail.Q9");
    EXPECT_EQ(record.Line, 2);
    EXPECT_EQ(record.Message, FormatMsg(MSG_ETR, "div0"));
}

// The failing task holds the common-variable lock while it reports (the error arises in a
// function called from a common assignment) and the other task waits for that lock: the
// report must not wait for the other task while it holds the lock.
TEST(RunControlTest, ErrorUnderTheCommonLockStillStopsTheRun) {
    auto contender = Compile("contender.Q9", "While 1\n  :y = 1\n");
    RunControl run;
    ASSERT_EQ(run.Start("Function f()\n  Return 1 / zero\nzero = 0\n"
                        "While defined(:y) == 0\n  z = 1\n:x = f()\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(run.World().Tasks->CreateTask("contender", nullptr, contender.get()));
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    Q9_ErrorRecord record;
    ASSERT_EQ(run.Error(record), ErrorResult::Recorded);
    EXPECT_EQ(record.TaskName, "(default)");
    EXPECT_EQ(record.Line, 2);
}

TEST(RunControlTest, TaskNamesAreUniqueWhileTheTaskRuns) {
    auto looping = Compile("loop.Q9", kEndlessLoop);
    auto brief = Compile("brief.Q9", "x = 1\n");
    RunControl run;
    ASSERT_EQ(run.Start(kEndlessLoop, "main.Q9"), StartResult::Started);
    TaskManager &tasks = *run.World().Tasks;
    auto *locals = new Q9_VarTable(16);
    locals->Set("a", Q9_Var::MakeNumber(1), true, true);
    EXPECT_FALSE(tasks.CreateTask("(default)", locals, looping.get())); // takes over 'locals'
    ASSERT_TRUE(tasks.CreateTask("brief", nullptr, brief.get()));
    ASSERT_TRUE(WaitForTaskEnd(tasks, "brief"));
    EXPECT_TRUE(tasks.CreateTask("brief", nullptr, brief.get())); // free again
    ASSERT_TRUE(WaitForTaskEnd(tasks, "brief"));
    ASSERT_TRUE(WaitForTaskCount(tasks, 1));
    int count = 0;
    std::vector<std::string> names;
    EXPECT_EQ(run.Status(&count, nullptr, &names), RunStatus::Running);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(names, std::vector<std::string>{"(default)"});
}

// A task started with a function body begins after its header, with its parameters as its
// only local variables (besides pi and q9version).
TEST(RunControlTest, FunctionTaskSeesOnlyItsParameters) {
    RunControl run;
    ASSERT_EQ(run.Start("Function f(a, b)\n  :got = a . \"/\" . b\n  :sawY = defined(y)\n"
                        "y = 1\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    const Q9_Var *body = run.World().Functions.Peek("f");
    ASSERT_TRUE(body);
    auto *locals = new Q9_VarTable(16);
    locals->Set("a", Q9_Var::MakeNumber(5), true, true);
    locals->Set("b", Q9_Var::MakeString(""), true, true);
    ASSERT_TRUE(run.World().Tasks->CreateTask("t", locals, body->Func));
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    Q9_ErrorRecord record;
    EXPECT_EQ(run.Error(record), ErrorResult::NoError) << record.Message;
    EXPECT_EQ(Common(run, "got"), "5/");
    EXPECT_EQ(Common(run, "sawy"), "0");
}

TEST(RunControlTest, PausedTasksMakeTheRunPaused) {
    RunControl run;
    ASSERT_EQ(run.Start(kEndlessLoop, "main.Q9"), StartResult::Started);
    TaskManager &tasks = *run.World().Tasks;
    int paused = -1;
    tasks.AdjustPausedCount(1);
    EXPECT_EQ(run.Status(nullptr, &paused), RunStatus::Paused);
    EXPECT_EQ(paused, 1);
    tasks.AdjustPausedCount(-1);
    EXPECT_EQ(run.Status(nullptr, &paused), RunStatus::Running);
    EXPECT_EQ(paused, 0);
}

// ---------------------------------------------------------------------------------------------
// Input from the host and named parameters

TEST(RunControlTest, MouseButtonsAreTwoBits) {
    RunControl run;
    const struct {
        int Buttons;
        ButtonsResult Status;
        int Stored; // what the run holds afterwards
    } cases[] = {{2, ButtonsResult::Set, 2},        {3, ButtonsResult::Set, 3},
                 {4, ButtonsResult::BadButtons, 3}, {-1, ButtonsResult::BadButtons, 3},
                 {0, ButtonsResult::Set, 0},        {6, ButtonsResult::BadButtons, 0},
                 {1, ButtonsResult::Set, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(run.SetMouseButtons(c.Buttons), c.Status) << c.Buttons;
        EXPECT_EQ(run.World().MouseButtons.load(), c.Stored) << c.Buttons;
    }
}

TEST(RunControlTest, LastKeyIsAByte) {
    RunControl run;
    run.SetLastKey('k');
    EXPECT_EQ(run.World().LastKey.load(), 'k');
    run.SetLastKey('\xe9'); // not a negative "no key"
    EXPECT_EQ(run.World().LastKey.load(), 0xe9);
}

// Which parameters a text for SetParameters stores (name=value pairs separated by ';').
struct ParametersCase {
    const char *Text;
    const char *Stored;
};

std::string StoredParameters(RunControl &run) {
    std::lock_guard<std::recursive_mutex> lock(run.World().CommonLock);
    const Q9_Var *argv = run.World().Common.Peek("argv");
    if (!argv || argv->Type != Q9T_AARRAY) return "<no argv>";
    std::string out;
    for (const std::string &name : argv->Table->SortedNames())
        out += name + "=" + argv->Table->Peek(name)->Str + ";";
    return out;
}

TEST(RunControlTest, SetParametersScansNameValuePairs) {
    const ParametersCase cases[] = {
        {"a=1 b='two words' c", "A=1;B=two words;"},
        {"\tname =x9  Other_2='' ", "NAME=x9;OTHER_2=;"},
        {"a=1 -b=2 c=3", "A=1;"},                      // a name must start the next piece
        {"a='unclosed b=2", "<no argv>"},              // an unclosed quote ends scanning
        {"9lives=yes \x85x=1", "9LIVES=yes;\x85X=1;"}, // digits, bytes 128-159
        {"mixedCase=Keep", "MIXEDCASE=Keep;"},
        {"", "<no argv>"},
    };
    for (const ParametersCase &c : cases) {
        RunControl run;
        run.SetParameters(c.Text);
        EXPECT_EQ(StoredParameters(run), c.Stored) << c.Text;
    }
}

// Parameters set before the start are elements of the common array argv; a program's own
// elements of argv are read back in display form.
TEST(RunControlTest, ParametersAreTheCommonArrayArgv) {
    RunControl run;
    run.SetParameters("a=1 b='two words' c");
    run.SetParameter("lower", "kept as given");
    ASSERT_EQ(run.Start(":copy = :argv{\"B\"} . \"/\" . :argv{\"lower\"}\n"
                        ":argv{\"N\"} = 2 / 3\n:argv{\"L\"} = [1, \"x\", [2]]\n",
                        "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    EXPECT_EQ(Common(run, "copy"), "two words/kept as given");
    const struct {
        const char *Name;
        ParameterResult Status;
        const char *Value;
    } cases[] = {
        {"A", ParameterResult::Found, "1"},       {"B", ParameterResult::Found, "two words"},
        {"N", ParameterResult::Found, "0.66667"}, {"L", ParameterResult::Found, "[1, \"x\", [2]]"},
        {"C", ParameterResult::NoParameter, "-"}, {"a", ParameterResult::NoParameter, "-"},
    };
    for (const auto &c : cases) {
        std::string value = "-";
        EXPECT_EQ(run.GetParameter(c.Name, value), c.Status) << c.Name;
        EXPECT_EQ(value, c.Value) << c.Name;
    }
}

// ---------------------------------------------------------------------------------------------
// A stop in the middle of a long statement

// Work of one statement that takes far longer than the stop may: the Import of a GIF of 600
// frames of 3300 x 3300 pixels (half a minute of decoding, far beyond the deadline below) and
// split of a text of 2^24 pieces (a second or more). Each program says when it has begun in a
// global variable (the test reads it under the global lock alone: a common assignment holds
// the common lock while its value is evaluated) and leaves :result only when the statement
// completes; for split the result is the statement's own value, which a split stopped in its
// middle never gives.
struct LongWorkCase {
    const char *Name;
    const char *Program;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const LongWorkCase &c, std::ostream *out) {
    *out << c.Name;
}

const LongWorkCase kLongWork[] = {
    {"ImportOfALongGif", "::workstarted = 1\nImport \"p\", \"long.gif\"\n:result = 1\n"},
    {"SplitOfALongText", "t = \"a\"\nRepeat i, 1, 24\n  t = t . t\n::workstarted = 1\n"
                         ":result = split(\"\", t)\n"},
};

// The global that the programs above set when their work begins.
bool WorkStarted() {
    std::lock_guard<std::recursive_mutex> lock(GlobalLock());
    const Q9_Var *cell = GlobalTable().Peek("workstarted");
    return cell && cell->Type == Q9T_NUMBER && cell->Num == 1;
}

void ForgetWorkStarted() {
    std::lock_guard<std::recursive_mutex> lock(GlobalLock());
    GlobalTable().Set("workstarted", Q9_Var::MakeNumber(0), true, true);
}

// How the host stops: with the blocking Stop, with RequestStop, or with RequestStop after a
// pause request that the task, busy in its statement, cannot serve (it holds the slot).
enum class StopKind { Blocking, Request, AfterPause };

// The names of the stop kinds, as the cases' names and failures give them.
const char *const kStopKindNames[] = {"Stop", "RequestStop", "RequestStopAfterPause"};

void PrintTo(StopKind kind, std::ostream *out) {
    *out << kStopKindNames[static_cast<int>(kind)];
}

class LongWorkTest : public testing::TestWithParam<std::tuple<LongWorkCase, StopKind>> {
protected:
    static void SetUpTestSuite() {
        dir =
            std::filesystem::temp_directory_path() / ("q9_long_work_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        fixtures::WriteFile((dir / "long.gif").string(), fixtures::MakeLongGif(600, 3300));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    static inline std::filesystem::path dir;
};

// The stop must reach the statement in its middle: the run ends long before the work could,
// and the statement never gives its result. (The stop comes a little after the work began, so
// it finds the task inside the statement.)
TEST_P(LongWorkTest, StopEndsTheStatementInItsMiddle) {
    const auto &[work, kind] = GetParam();
    ForgetWorkStarted();
    RunControl run;
    run.SetDrawingArea(100, 100, nullptr);
    ASSERT_EQ(run.Start(work.Program, (dir / "prog.Q9").string()), StartResult::Started);
    ASSERT_TRUE(test::WaitFor(WorkStarted));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread stopper; // the blocking Stop waits on a thread of its own: the deadline holds
    switch (kind) {
    case StopKind::Blocking:
        stopper = std::thread([&run] { EXPECT_EQ(run.Stop(), StopResult::Stopped); });
        break;
    case StopKind::AfterPause:
        // The pause request stays in the slot: the task is not at a check point.
        EXPECT_EQ(run.Pause(), PauseResult::Failed);
        [[fallthrough]];
    case StopKind::Request:
        EXPECT_EQ(run.RequestStop(), StopResult::Stopped);
        break;
    }
    // Far less than the work takes, and far more than the stop needs.
    EXPECT_TRUE(run.WaitForEnd(10000));
    if (stopper.joinable()) stopper.join();
    EXPECT_EQ(Common(run, "result"), "<undefined>");
    Q9_ErrorRecord record;
    EXPECT_EQ(run.Error(record), ErrorResult::NoError) << record.Message; // a stop is not an error
}

std::string LongWorkName(const testing::TestParamInfo<LongWorkTest::ParamType> &param) {
    return std::string(std::get<0>(param.param).Name) + "_" +
           kStopKindNames[static_cast<int>(std::get<1>(param.param))];
}

INSTANTIATE_TEST_SUITE_P(Work, LongWorkTest,
                         testing::Combine(testing::ValuesIn(kLongWork),
                                          testing::Values(StopKind::Blocking, StopKind::Request,
                                                          StopKind::AfterPause)),
                         LongWorkName);

// A paused task that is asked to stop leaves its pause, however the slot is taken.
TEST(RunControlTest, RequestStopEndsAPausedRun) {
    RunControl run;
    ASSERT_EQ(run.Start(kEndlessLoop, "main.Q9"), StartResult::Started);
    ASSERT_EQ(run.Pause(), PauseResult::Paused);
    EXPECT_EQ(run.Status(), RunStatus::Paused);
    EXPECT_EQ(run.RequestStop(), StopResult::Stopped);
    EXPECT_TRUE(run.WaitForEnd(kEndLimitMs));
    EXPECT_EQ(run.Status(), RunStatus::Finished);
    EXPECT_EQ(run.RequestStop(), StopResult::Stopped); // nothing is left to stop
}

// ---------------------------------------------------------------------------------------------
// Letting go of a run

// A window that counts the calls it gets, before and after its run was let go of, in counters
// that outlive it.
struct SinkCalls {
    std::atomic<int> Before{0};
    std::atomic<bool> Released{false};
    std::atomic<int> After{0};
};

class CountingSink : public WindowSink {
public:
    explicit CountingSink(SinkCalls &into) : calls(into) {}
    bool Present(const uint32_t *, int, const Q9_Rect &) override {
        Count();
        return true;
    }
    bool MousePosition(int &, int &) override {
        Count();
        return false;
    }
    void SetCursor(int) override { Count(); }

private:
    void Count() { ++(calls.Released.load() ? calls.After : calls.Before); }
    SinkCalls &calls;
};

// The task is held where no stop reaches it: it waits for the common-variable lock, which the
// test holds. Release returns all the same, the window is never called again (it is freed at
// once, so the sanitizers see a late call), and the run is freed once the task has let go.
TEST(RunControlTest, ReleaseLetsGoOfARunWhoseTaskIsHeld) {
    SinkCalls calls;
    auto sink = std::make_unique<CountingSink>(calls);
    auto run = std::make_unique<RunControl>();
    run->SetDrawingArea(64, 64, sink.get());
    ASSERT_EQ(run->Start("While 1\n  Forward 1\n  Left 10\n  :n = 1\n", "main.Q9"),
              StartResult::Started);
    ASSERT_TRUE(test::WaitFor(
        [&run, &calls] { return Common(*run, "n") == "1" && calls.Before.load() > 0; }));
    // The world, and with it the lock, lives until the run is freed, which waits for the task,
    // which waits for the lock.
    std::recursive_mutex &common = run->World().CommonLock;
    common.lock();
    std::atomic<bool> released{false};
    std::thread host([&] {
        // Until Release has returned the window may still be drawn on; from then on never.
        RunControl::Release(std::move(run));
        calls.Released.store(true);
        released.store(true);
    });
    const bool returned = test::WaitFor([&released] { return released.load(); });
    EXPECT_TRUE(returned) << "Release waited for the held task";
    if (returned) sink.reset();
    common.unlock();
    host.join();
    EXPECT_TRUE(RunControl::WaitForReleasedRuns(kEndLimitMs));
    EXPECT_EQ(calls.After.load(), 0);
}

TEST(RunControlTest, ReleaseOfARunThatNeverStarted) {
    RunControl::Release(nullptr);
    RunControl::Release(std::make_unique<RunControl>());
    EXPECT_TRUE(RunControl::WaitForReleasedRuns(kEndLimitMs));
}

} // namespace
