// The tasks of one run: the task table, the counts, the stopper and the first error record.
//
// Every operation takes the manager's lock; the manager's lock is always taken before a task's
// own lock. Task threads get a large stack (TaskStackBytes) so that deep but sane recursion
// works; the call machinery measures the stack in use and stops a runaway recursion with
// error "68" well before the end.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "var.h"

class Q9_Program;
class Q9_Statement;
class RunWorld;
class TaskContext;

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

    // Reserved, not committed. Sanitized builds use smaller task stacks (see the source).
    static constexpr size_t TaskStackBytes = size_t{256} << 20;

    // Creates and starts a task; false when a task of that name exists (or, rarely, when the
    // system cannot start another thread). Takes over 'locals' (none: a new table) in every
    // case. A task created while the run is being stopped starts with a stop request, so it
    // ends before its first statement.
    bool CreateTask(const std::string &name, Q9_VarTable *locals, Q9_Program *program);

    // Places request 5 in every task but the excepted one until they have all ended. Returns
    // false when another thread is already stopping the run (only the first stop counts).
    bool StopAll(const TaskContext *except = nullptr);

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

    int TaskCount();
    int PausedCount();
    // Called by a task's check point when it starts (+1) or stops (-1) waiting at a pause.
    void AdjustPausedCount(int delta);
    std::vector<std::string> TaskNames();
    std::optional<Q9_ErrorRecord> Error();

    // Waits until no task is left or the timeout (milliseconds, < 0: none) passes.
    bool WaitForEnd(int timeoutMs);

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

    RunWorld *world;
    // name -> cell of type task (borrowed entries: each cell belongs to its task's thread
    // record; contexts are freed by EndTask)
    Q9_VarTable tasks{16};
    int taskCount = 0;
    int pausedCount = 0;
    std::thread::id stopper{};
    const TaskContext *stopperTask = nullptr; // the task that stops the run for its error
    std::optional<Q9_ErrorRecord> errorRecord;
    std::vector<pthread_t> endedThreads; // threads whose task has ended, not yet joined
};
