// The per-run tables shared by the tasks of one run (common variables, functions) and the
// process-wide global variables, with their locks.
//
// Lock order: the run's common-variable lock, then the process-wide global-variable lock. The
// scope locks below take them in that order and count the depth in the task, so that readers
// know whether they may borrow a shared value.
#pragma once

#include "var.h"

#include <memory>
#include <mutex>

class TaskContext;
class TaskManager;

class RunWorld {
public:
    RunWorld();
    ~RunWorld();
    RunWorld(const RunWorld &) = delete;
    RunWorld &operator=(const RunWorld &) = delete;

    Q9_VarTable Common{16};           // common variables, argv among them
    std::recursive_mutex CommonLock;  // the common-variable lock
    Q9_VarTable Functions{16};        // user functions by lower-case name (type 8, owned)
    std::mutex MessageLock;           // guards attaching an error text to a statement

    // Declared last so that it is destroyed first: its destructor stops every task while the
    // tables above still exist.
    std::unique_ptr<TaskManager> Tasks;
};

// The process-wide global table and its recursive lock.
Q9_VarTable &GlobalTable();
std::recursive_mutex &GlobalLock();

// Holds the run's common-variable lock for its lifetime.
class CommonScopeLock {
public:
    explicit CommonScopeLock(TaskContext *task);
    ~CommonScopeLock();
    CommonScopeLock(const CommonScopeLock &) = delete;
    CommonScopeLock &operator=(const CommonScopeLock &) = delete;

private:
    TaskContext *task;
};

// Holds the common-variable lock and then the global-variable lock for its lifetime.
class GlobalScopeLock {
public:
    explicit GlobalScopeLock(TaskContext *task);
    ~GlobalScopeLock();
    GlobalScopeLock(const GlobalScopeLock &) = delete;
    GlobalScopeLock &operator=(const GlobalScopeLock &) = delete;

private:
    CommonScopeLock common;
    TaskContext *task;
};
