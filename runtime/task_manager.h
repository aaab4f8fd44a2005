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

    static constexpr size_t TaskStackBytes = size_t{256} << 20; // reserved, not committed

    // Creates and starts a task; false when a task of that name exists. Takes over 'locals'
    // (none: a new table) in every case.
    bool CreateTask(const std::string &name, Q9_VarTable *locals, Q9_Program *program);

    // Places request 5 in every task but the excepted one until they have all ended. Returns
    // false when another thread is already stopping the run (only the first stop counts).
    bool StopAll(const TaskContext *except = nullptr);

    // Called by a task whose program reports its first error: stops the others, then stores
    // the error record if this thread became the stopper. Returns whether it stored it.
    bool ReportError(TaskContext *task, Q9_Statement *statement, const std::string &message);

    int TaskCount();
    int PausedCount();
    std::vector<std::string> TaskNames();
    std::optional<Q9_ErrorRecord> Error();

    // Waits until no task is left or the timeout (milliseconds, < 0: none) passes.
    bool WaitForEnd(int timeoutMs);

    std::recursive_mutex Lock;

private:
    friend class TaskThread;
    void EndTask(TaskContext *task);

    RunWorld *world;
    Q9_VarTable tasks{16}; // name -> TaskContext (borrowed entries; contexts freed by EndTask)
    int taskCount = 0;
    int pausedCount = 0;
    std::thread::id stopper{};
    std::optional<Q9_ErrorRecord> errorRecord;
};
