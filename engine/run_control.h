// RunControl: the one interface through which a host (the headless runner, the IDE, tests)
// drives one run. Every operation that can fail says how in a result of its own
// (engine/run_results.h), and none throws. Those that ask a task for something wait for its
// answer in bounded polls (task_manager.cpp): a busy request slot is tried for up to 200 ms a
// task, a pause is awaited up to 200 ms, a continue 50 ms, an evaluation 200 ms, an interrupt
// 2 s. Three wait for the tasks to end: Stop, WaitForEnd with no timeout, and the destructor;
// a host on a user-interface thread uses RequestStop and Release instead, which never wait for
// a task.
//
// Stopping. A stop sets a flag in every task and places request 5 in every free slot. Tasks
// serve it at their next check point (before a statement, in Pause, wait() and pen movement),
// and long work inside one statement (image readers, Import, split, join and the other
// built-ins that walk a long text, list or file) looks at the flag as it goes, so a stopped
// run ends within milliseconds. A task can still be held where nothing looks: in a system call
// that does not return (a read from a device that never answers) or waiting for a lock that
// such a task holds.
//
// Letting go of a run (Release). The run is stopped and handed to a thread of the process that
// frees it once its last task has ended; until then it keeps everything its tasks use: the
// world with its tables and surface, the programs, the task manager, this object. So nothing a
// task may still touch is freed early, however long it takes to end. What belongs to the host
// is taken from the run before Release returns: the window sink is detached under the surface
// lock, which every call into the sink holds (so no call is in progress, nor can one start,
// once it returns), and the host may free the window at once. The print echo and the host
// hooks stay: a host that lets go of its run keeps what they call alive for the life of the
// process (the IDE sets neither). Runs let go of are freed in the order their tasks end; at
// the exit of the process those whose tasks end within a few seconds are freed first, and any
// still held after that are left to the end of the process, untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compile_check.h"
#include "engine/run_results.h"
#include "platform/atomic_file.h"
#include "platform/whole_file.h"
#include "publish/zip_archive.h"
#include "runtime/task_manager.h"

namespace q9 {

class RunWorld;
class WindowSink;

class RunControl {
public:
    RunControl();
    ~RunControl(); // stops all tasks, waits until they have ended, destroys the run
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    // The drawing area of the run, in pixels, and the window that shows it (none: the picture
    // is only composed, as in the headless runner). Takes effect at Start; 640 x 480 without a
    // window unless set. The sink must outlive the RunControl.
    void SetDrawingArea(int width, int height, WindowSink *windowSink);
    // Where the lines of every Print go besides the canvas (called on the printing task's
    // thread; tasks may print at the same time); takes effect at Start.
    void SetPrintEcho(std::function<void(const std::string &line)> echo);

    // Compiles the preludes (their functions become the run's), then the main text, and starts
    // the task "(default)": Started, CompileError, NotExecutable or PreludeExecutable. After a
    // compile error, CompileError() describes it. A RunControl runs one program: Failed once a
    // program has started (or if its thread cannot start).
    struct Prelude {
        std::string Name;
        std::string Text;
    };
    StartResult Start(const std::string &text, const std::string &fileName,
                      const std::vector<Prelude> &preludes = {});

    // Plays a published .Q9A archive: its ".Q9" entries are compiled like the preludes and the
    // main text of Start, the one with executable statements being the main program. Nothing
    // of the archive is written to a file. Started; ArchiveUnreadable when the file cannot be
    // read or is no sound archive; ArchiveNoProgram without entries or without a ".Q9" entry;
    // CompileError (CompileError() describes it); ArchiveManyPrograms; NotExecutable when no
    // program has executable statements; Failed as for Start.
    //
    // An archive comes from elsewhere, so its programs always run in its sandbox
    // (runtime/archive_sandbox.h): every host that plays one gets the same rules without asking
    // for them. They read only the archive's files and what they wrote, write only into the
    // archive's private folder (ArchiveFolder()), and start no program.
    StartResult LoadArchiveFile(const std::string &path);
    StartResult LoadArchiveFromMemory(const void *bytes, size_t length);
    // The data folder in which played archives get their private folders; the user's
    // (Q9_UserDataFolder) unless set. Takes effect at the next load.
    void SetArchiveDataFolder(const std::string &folder) { archiveDataFolder = folder; }
    // The private folder of the archive played (made at its program's first write); empty
    // when no archive plays or the user has no data folder.
    std::string ArchiveFolder() const;
    // Whether LoadArchiveFile could read the file (Read also when its content was refused) and,
    // where the system gave one, its reason (errno) for a failure.
    WholeFileResult ArchiveFileRead() const { return archiveRead; }
    int ArchiveFileError() const { return archiveReadError; }
    // The entries of the archive played (every file, pictures and sounds too), and the name of
    // its main program.
    const std::vector<Q9_ArchiveEntry> &ArchiveEntries() const { return archiveEntries; }
    const std::string &ArchiveProgramName() const { return archiveProgram; }

    RunStatus Status(int *taskCount = nullptr, int *pausedCount = nullptr,
                     std::vector<std::string> *taskNames = nullptr);
    // Recorded with the record, NoError, or NoRun.
    ErrorResult Error(Q9_ErrorRecord &record);
    // Stops every task and waits until all have ended: Stopped, or AlreadyStopping when another
    // thread is already stopping the run (it returns at once then; the run ends all the same).
    StopResult Stop();
    // Asks every task to stop and returns without waiting: Stopped, or AlreadyStopping as for
    // Stop. The run has ended when WaitForEnd(0) is true (Status then gives Finished, or Error
    // when an error was recorded before the stop). Any sound of the run stops at once.
    StopResult RequestStop();
    // Waits until the run has finished (no task left) or the timeout passes (< 0: none).
    bool WaitForEnd(int timeoutMs);
    // Waits until every task left has served the stop (or ended), at most 'timeoutMs': from
    // then on nothing is drawn, and the tasks only unwind and free what they used (which may
    // take a while for lists of millions of elements). For a host that only wants the last
    // picture of a stopped run before its process ends.
    bool WaitUntilStopped(int timeoutMs);

    // The compile error of the last Start that gave StartResult::CompileError.
    using CompileErrorInfo = q9::CompileErrorInfo;
    const std::optional<CompileErrorInfo> &CompileError() const { return compileError; }

    // The text given to the Halt that ended the run, if the run ended with one that had a text.
    std::optional<std::string> HaltMessage();

    // Debugger operations. A task is named; none means every task (Pause, Continue) or
    // "(default)" (Interrupt). Before Start they fail.

    // Paused once the task (every task) waits at a check point, else Failed.
    PauseResult Pause(const std::optional<std::string> &task = std::nullopt);
    // Resumed when the task (at least one task) left its pause, else NotResumed.
    ResumeResult Continue(const std::optional<std::string> &task = std::nullopt);
    // A paused task runs one statement and pauses before the next: Resumed when asked, else
    // NotResumed.
    ResumeResult Step(const std::string &task);
    // The task that paused on a Debug statement (once; the caller owns the copy), made sure to
    // be paused; none when no task did since the last call.
    std::optional<std::string> TakeDebugTask();
    // Where the named task is paused: Paused with 'where' filled, Running, Other, NoTask or
    // NoRun.
    PositionResult TaskPosition(const std::string &task, TaskContext::PausePosition &where);
    // Evaluates a text in the named task's scope (a running task evaluates at its next check
    // point and goes on, a paused one stays paused): Value, ParseError or Message with 'result'
    // filled, else NoText or Failed.
    EvaluateResult Evaluate(const std::string &task, const std::string &text, std::string &result);
    // The breakpoints: lines (1-based) of the main program's file where a task pauses before a
    // statement that begins there, as at a Debug statement (TakeDebugTask names it). Usable
    // before Start and while the run goes on, from any thread; an empty list clears them.
    // Lines that hold no statement never stop a task.
    void SetBreakpoints(const std::vector<int> &lines);
    // The named task's local, common and global variables with their values, taken as Evaluate
    // takes a value: Listed, or Failed (no such task, no run, stopped, no answer in time).
    VariablesResult Variables(const std::string &task, std::vector<Q9_VariableText> &variables);

    // Makes the task call taskinterrupt(first, second) and waits for it: Ran when the call ran
    // without error, else NotInterrupted (the program goes on unaffected).
    InterruptResult Interrupt(const std::string &first, const std::string &second,
                              const std::optional<std::string> &task = std::nullopt);

    // Input from the host: mouse buttons as two bits (bit 1 left, bit 0 right; BadButtons for
    // any other bit, else Set) and the last key typed, for the built-ins that read them.
    ButtonsResult SetMouseButtons(int buttons);
    void SetLastKey(char key);
    // Whether the key given with SetLastKey still waits for the program to read it.
    bool KeyWaiting();

    // Writes the composed picture of the drawing area as a PNG file through the atomic writer:
    // NoPicture when the run has no picture (it never started); WriteFailed with 'error' set,
    // and an older file of that name as it was, when the file cannot be written.
    PictureResult WritePicture(const std::string &path, WriteError &error);
    // The composed picture of the drawing area, 'width' x 'height' pixels 0x00RRGGBB, top row
    // first; false when the run has no picture (it never started).
    bool CopyPicture(std::vector<uint32_t> &pixels, int &width, int &height);

    // Named string parameters of the program: elements of the common associative array argv,
    // usable before and during the run. GetParameter gives a number in "%.5g" form, a string
    // as it is and a list in printed form (Found), or NoParameter. SetParameters reads
    // NAME=value pairs (a value in single quotes may hold blanks; names are upper-cased) up to
    // the first piece that is not one.
    void SetParameter(const std::string &name, const std::string &value);
    ParameterResult GetParameter(const std::string &name, std::string &value);
    void SetParameters(const std::string &text);

    RunWorld &World() { return *world; }

    // Lets go of a run without waiting for its tasks (see the top of this file): stops it,
    // detaches its window and hands it to the process's thread that frees runs once their
    // tasks have ended. Returns at once; the host may free the window sink after it.
    static void Release(std::unique_ptr<RunControl> run);
    // Waits until every run let go of has been freed, at most 'timeoutMs' (< 0: no limit):
    // true when none is left.
    static bool WaitForReleasedRuns(int timeoutMs);

private:
    // None when the prelude compiled and holds functions only.
    std::optional<StartResult> CompilePrelude(const Prelude &prelude);
    StartResult LoadArchive(std::string_view container, std::string_view name);
    StartResult StartArchive();

    int areaWidth = 640;
    int areaHeight = 480;
    WindowSink *sink = nullptr;
    std::function<void(const std::string &)> printEcho;
    // The archive's files, before the world: its sandbox reads their bytes as long as the
    // world's tasks run.
    std::vector<Q9_ArchiveEntry> archiveEntries;
    std::string archiveProgram;
    std::optional<std::string> archiveDataFolder;
    std::unique_ptr<RunWorld> world;
    std::unique_ptr<Q9_Program> mainProgram;
    std::vector<std::unique_ptr<Q9_Program>> preludePrograms;
    std::optional<CompileErrorInfo> compileError;
    WholeFileResult archiveRead = WholeFileResult::Read;
    int archiveReadError = 0;
    std::mutex breakpointLock; // guards breakpointLines and their hand-over at Start
    std::vector<int> breakpointLines;
};

} // namespace q9
