// The tasks of one run: the task table, the counts, the stopper and the first error record.
//
// Every operation takes the manager's lock; the manager's lock is always taken before a task's
// own lock. Task threads get a large stack (platform/task_limits.h) so that deep but sane recursion
// works; the call machinery measures the stack in use and stops a runaway recursion with
// error "68" well before the end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "core/var.h"
#include "runtime/task_context.h"

namespace q9 {

class Q9_Program;
class Q9_Statement;
class RunWorld;

// The first reported error of a run (an empty message for Halt and for a stop).
struct Q9_ErrorRecord {
    std::string TaskName;
    std::string Message;
    std::string FileName;
    int Line = 0;  // 1-based
    int Start = 0; // character range of the statement
    int End = 0;
    int HaltKind = 0;                       // of the reporting task: 1 Halt, 2 stopped
    std::optional<std::string> HaltMessage; // the text given to Halt, if any
};

class TaskManager {
public:
    explicit TaskManager(RunWorld *world);
    ~TaskManager(); // stops every task and waits until all have ended
    TaskManager(const TaskManager &) = delete;
    TaskManager &operator=(const TaskManager &) = delete;

    // Creates and starts a task. Takes over 'locals' (none: a new table) in every case. A task
    // created while the run is being stopped starts with a stop request, so it ends before its
    // first statement. Refused when a task of that name runs, when the run has
    // kMostTasksPerRun tasks already, or when the system cannot start another thread.
    enum class StartResult { Started, NameTaken, TooManyTasks, NoThread };
    StartResult StartTask(const std::string &name, Q9_VarTable *locals, Q9_Program *program);
    // StartTask for callers that need only to know whether it started.
    bool CreateTask(const std::string &name, Q9_VarTable *locals, Q9_Program *program) {
        return StartTask(name, locals, program) == StartResult::Started;
    }

    // Places request 5 in every task but the excepted one until they have all ended. Returns
    // false when another thread is already stopping the run (only the first stop counts).
    bool StopAll(const TaskContext *except = nullptr);
    // The same without waiting: asks every task but the excepted one to stop (its flag and,
    // where the slot is free, request 5) and returns; WaitForEnd tells when they have ended.
    // False when another thread is already stopping the run.
    bool RequestStop(const TaskContext *except = nullptr);

    // Called by a task whose program reports its first error: if this thread becomes the
    // stopper of the run, stores the error record and stops the other tasks, waiting until
    // they have ended. Returns whether it stored the record. When the task holds the common or
    // global scope lock (an error inside a function called from a common assignment), it cannot
    // wait for the others, which may be waiting for that lock: it only places the stop requests,
    // and its thread finishes the wait when its program has unwound.
    bool ReportError(TaskContext *task, Q9_Statement *statement, const std::string &message);

    // Stops every task regardless of who stopped the run before, waits until all have ended
    // and reclaims their threads. The end of a run: the destructor calls it, and so does the
    // owner of the run before it destroys anything the tasks use.
    void Shutdown();

    // Debugger control of tasks by name. The requests are placed without holding the manager's
    // lock while a slot is busy (a task may need the lock to get to where it frees its slot).

    // Pauses the named task and returns once it waits at a check point (a task evaluating for
    // the environment counts as paused). False when the task is missing, stopped, or has not
    // paused after 40 looks 5 ms apart; its pause request then stays and takes effect later.
    // The excepted name, if any, is left alone (success).
    bool Pause(const std::string &name, const std::string *except = nullptr);
    // Pauses every running task but the excepted one, including tasks started meanwhile. False
    // when a task could not be paused; such a task is not tried again in the same call.
    bool PauseAll(const std::string *except = nullptr);
    // Continues a paused task and waits up to 50 ms for it to leave the pause: false when it was
    // not paused, the request could not be placed or the task did not leave in time.
    bool Continue(const std::string &name);
    // Continues every paused task; true when at least one was continued.
    bool ContinueAll();
    // Lets a paused task run one statement; it pauses again before the next. True when the
    // request was placed.
    bool Step(const std::string &name);
    // Places a request in the named task's slot, waiting up to 100 x 2 ms for the slot to be
    // free. False when the task is missing, being stopped, or its slot stayed busy.
    bool SetRequest(const std::string &name, int request);

    // Tells every task whether the run has breakpoints (see REQ_WATCH); tasks created later
    // learn it from the world.
    void WatchBreakpoints(bool watch);

    // The task that paused on a Debug statement or a breakpoint: set by its check point, taken once
    // by the environment. Taking it makes sure that task is paused.
    void SetDebugTask(const std::string &name);
    std::optional<std::string> TakeDebugTask();

    enum class TaskState { Missing, Paused, Running, Other };
    // The state of the named task; for a paused one also where it paused.
    TaskState Position(const std::string &name, TaskContext::PausePosition *where = nullptr);

    // Evaluates a text in the named task's scope (request 6). A paused task evaluates where it
    // waits and stays paused; a running one evaluates at its next check point and goes on, so
    // it is held only for the time of the evaluation. The result text comes with Value,
    // ParseError or Message; Failed when the task is missing or stopped; NoText when the answer
    // did not come in time: 100 x 2 ms, and for a running task as long again as a pause waits
    // for it to reach a check point (it still evaluates when it gets there, and goes on).
    enum class EvalOutcome { Failed, NoText, Value, ParseError, Message };
    EvalOutcome Evaluate(const std::string &name, const std::string &text, std::string &result);
    // The named task's variables (see ListVariablesForEnvironment), taken as Evaluate takes a
    // value. False when the task is missing, stopped or did not answer in time.
    bool ListVariables(const std::string &name, std::vector<Q9_VariableText> &variables);

    // Makes the named task call taskinterrupt with the two texts at its next check point and
    // waits up to 1000 x 2 ms for the call to end. True when taskinterrupt ran without error.
    bool Interrupt(const std::string &name, const std::string &first, const std::string &second);

    // Event hand-over for the sprite engine (boundary, collision, mouse: requests 7-9) joins
    // here with the refresh thread.

    int TaskCount();
    int PausedCount();
    // Called by a task's check point when it starts (+1) or stops (-1) waiting at a pause.
    void AdjustPausedCount(int delta);
    std::vector<std::string> TaskNames();
    std::optional<Q9_ErrorRecord> Error();

    // Waits until no task is left or the timeout (milliseconds, < 0: none) passes. The caller
    // must not hold Lock.
    bool WaitForEnd(int timeoutMs);
    // Whether every task left has served a stop (mode 4): it draws nothing more and only
    // unwinds and frees what it used.
    bool AllStopped();

    std::recursive_mutex Lock;

private:
    friend class TaskThread;
    void EndTask(TaskContext *task);
    bool ClaimStopper(const TaskContext *task);
    void StopTasks(const TaskContext *except);
    bool PlaceStops(const TaskContext *except);
    void StoreErrorRecord(TaskContext *task, Q9_Statement *statement, const std::string &message);
    void ReclaimThreads();
    bool IsStoppingTask(const TaskContext *task);
    TaskContext *FindTask(const std::string &name); // the caller holds Lock
    int ModeOf(const std::string &name);            // -1 when there is no such task
    std::optional<std::string> NextTaskToPause(const std::string *except,
                                               const std::vector<std::string> &failed);
    enum class PlaceResult { Placed, Missing, Refused, Stopping, Busy };
    template <typename Accept, typename Fill>
    PlaceResult PlaceRequest(const std::string &name, int request, Accept accept, Fill fill);
    EvalOutcome EvaluateFor(const std::string &name, const std::string &text, bool listVariables,
                            std::string &result, std::vector<Q9_VariableText> *variables);

    RunWorld *world;
    // name -> cell of type task (borrowed entries: each cell belongs to its task's thread
    // record; contexts are freed by EndTask)
    Q9_VarTable tasks{16};
    int taskCount = 0;
    // Told (under Lock) whenever the task count goes down.
    std::condition_variable_any countDropped;
    int pausedCount = 0;
    std::thread::id stopper{};
    const TaskContext *stopperTask = nullptr; // the task that stops the run for its error
    std::optional<Q9_ErrorRecord> errorRecord;
    std::optional<std::string> debugTask; // the task that paused on Debug, until taken
    std::vector<pthread_t> endedThreads;  // threads whose task has ended, not yet joined
    std::mutex evaluating;                // held by a requester for one whole evaluation
    unsigned evalTickets = 0;             // the last evaluation ticket given (under Lock)
};

// Installs the executor of the Task statement, which starts a user function as a new task of
// the run. Called once per process before the first run (RunControl does it).

} // namespace q9
