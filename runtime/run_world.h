// The per-run tables shared by the tasks of one run (common variables, functions) and the
// process-wide global variables, with their locks.
//
// Lock order: the run's common-variable lock, then the process-wide global-variable lock. The
// scope locks below take them in that order and count the depth in the task, so that readers
// know whether they may borrow a shared value.
#pragma once

#include "core/var.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace q9 {

class Q9_Statement;

class TaskContext;
class TaskManager;
class Q9_ArchiveSandbox;
class Q9_OpenFiles;
class RunSurface;

// What a host lends a run: the browser-player hooks of clickURL() and browserStatus(). A host
// that sets none answers 0.
struct Q9_HostHooks {
    int (*ClickURL)(void *host, const std::string &address, const std::string &target) = nullptr;
    int (*BrowserStatus)(void *host, const std::string &text) = nullptr;
    void *Host = nullptr;
};

// The breakpoints of a run: lines of one file (the main program's) where a task pauses before
// a statement that begins on them. Prepared once, before the first task starts; the lines may
// change at any time after.
class Q9_Breakpoints {
public:
    void Prepare(const std::string &file, int lineCount);
    // Replaces the breakpoint lines (1-based; lines outside the file are ignored). True when
    // at least one is set.
    bool Set(const std::vector<int> &lines);
    bool Armed() const { return armed.load(); }
    // Whether the statement begins on a breakpoint line of the file.
    bool At(const Q9_Statement *statement) const;

private:
    std::string file;
    std::unique_ptr<std::atomic<bool>[]> lines;
    int lineCount = 0;
    std::atomic<bool> armed{false};
};

class RunWorld {
public:
    RunWorld();
    ~RunWorld();
    RunWorld(const RunWorld &) = delete;
    RunWorld &operator=(const RunWorld &) = delete;

    Q9_VarTable Common{16};          // common variables, argv among them
    std::recursive_mutex CommonLock; // the common-variable lock
    Q9_VarTable Functions{16};       // user functions by lower-case name (type 8, owned)
    std::mutex MessageLock;          // guards attaching an error text to a statement
    Q9_Breakpoints Breakpoints;

    int64_t StartMs = 0;                 // monotonic milliseconds when the run was created
    std::atomic<int> LastKey{-1};        // the last key the host passed, -1 when none
    std::atomic<int> MouseButtons{0};    // bit 1 left, bit 0 right, as set by the host
    Q9_HostHooks Hooks;                  // set by the host before Start
    std::unique_ptr<Q9_OpenFiles> Files; // the open files of the run's programs
    // The files a program played from an archive may reach, set by the host before Start;
    // none for a program the user runs, which has full file access.
    std::unique_ptr<const Q9_ArchiveSandbox> Sandbox;

    // The program's world: the drawing area's size (what width() and height() give) and its
    // centre, the origin of program coordinates. The surface is none in a world made without
    // one (tests of the language alone).
    double WorldWidth = 0;
    double WorldHeight = 0;
    int CentreX = 0;
    int CentreY = 0;
    // The surface is made and freed by the drawing engine's layer (CreateRunSurface), which
    // gives its own deleter: the runtime holds it without knowing what it is.
    using SurfaceHolder = std::unique_ptr<RunSurface, void (*)(RunSurface *)>;
    SurfaceHolder Surface{nullptr, nullptr};

    // Declared last so that it is destroyed first: its destructor stops every task while the
    // tables and the surface above still exist.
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

} // namespace q9
