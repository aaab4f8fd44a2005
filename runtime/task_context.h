// One task of a run: its local variables, its pending error and unwinding state, its calls in
// progress and its request slot.
//
// The context of the task running on the calling thread is found through thread-local
// storage (CurrentTask). Everything here is used by the task's own thread only, except the
// request slot and the mode, which other threads read and (under Lock) write.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class Q9_Program;
class Q9_Statement;
class Q9_ObjNode;
class Q9_Var;
class Q9_VarTable;
class RunWorld;

// Requests placed in a task's slot; REQ_NONE means the slot is free.
enum Q9_TaskRequest : int {
    REQ_CONTINUE = 1,
    REQ_STEP = 2,
    REQ_PAUSE = 3,
    REQ_DEBUG = 4, // pause and become the debug task
    REQ_STOP = 5,
    REQ_EVALUATE = 6,
    REQ_BOUNDARY = 7,
    REQ_COLLISION = 8,
    REQ_MOUSE = 9,
    REQ_INTERRUPT = 10,
    REQ_NONE = 11,
};

enum Q9_TaskMode : int {
    MODE_RUNNING = 0,
    MODE_PAUSED = 1,
    MODE_EVALUATING = 2,
    MODE_STOPPED = 4,
};

enum Q9_HaltKind : int {
    HALT_NONE = 0,
    HALT_STATEMENT = 1, // Halt executed
    HALT_STOPPED = 2,   // stopped on request
};

// One parameter or Local binding of a call in progress; undone in list order when the call
// returns.
struct Q9_Binding {
    std::string Key;              // lower-case name (the local table's key)
    Q9_Var *Saved = nullptr;      // the cell the name had before, or none
    bool SavedOwned = false;      // whether the table owned the saved cell
    Q9_Var *Bound = nullptr;      // the cell bound now
    bool Indirect = false;        // a *X parameter: the cell belongs to the caller
    Q9_Binding *Next = nullptr;
};

class TaskContext {
public:
    // Takes over 'locals' (a new table is made when it is none) and inserts pi and q9version.
    TaskContext(RunWorld *world, std::string name, Q9_Program *program, Q9_VarTable *locals);
    ~TaskContext();
    TaskContext(const TaskContext &) = delete;
    TaskContext &operator=(const TaskContext &) = delete;

    // Records a pending error unless one is pending already (the first error wins). The error
    // statement is set to 'statement' (or the current statement) if still empty.
    void SetError(const std::string &text, Q9_Statement *statement = nullptr);
    // SetError with the ETR text of 'key' formatted with the arguments.
    void SetErrorMsg(const char *key, ...);
    // Clears the pending error entirely: text, flag, halt kind and error statement.
    void ClearError();

    // The check point before a statement, inside Pause, pen movement and wait(). Returns true
    // to go on, false to stop (the task is stopped or has an error pending).
    bool CheckPoint(Q9_Statement *statement);
    bool HasRequest() const { return Request.load(std::memory_order_relaxed) != REQ_NONE; }

    // Identity and world.
    std::string Name;
    RunWorld *World;
    Q9_Program *Program;
    Q9_VarTable *Locals;

    // Pending error and unwinding.
    bool ErrorPending = false;
    std::string ErrorText;
    Q9_Statement *ErrorStatement = nullptr;
    bool ErrorReported = false;
    bool ExecRewrapped = false;
    int HaltKind = HALT_NONE;
    std::optional<std::string> HaltMessage;
    Q9_ObjNode *ReturnValue = nullptr; // owned; set by Return
    bool BreakPending = false;
    bool InLoop = false;
    Q9_Statement *CurrentStatement = nullptr;

    // Calls in progress.
    int CallDepth = 0;
    int MaxCallDepth; // from the task thread's stack size; exceeding it is error "68"
    Q9_Binding *BindHead = nullptr;
    Q9_Binding *BindTail = nullptr;

    // How deep this task holds the run's common-variable lock and the global-variable lock.
    // A reader that holds a scope's lock may borrow values of that scope; others get copies.
    int CommonLockDepth = 0;
    int GlobalLockDepth = 0;

    // Control: the request slot is read by the task without a lock, written under Lock.
    std::atomic<int> Request{REQ_NONE};
    int PendingRequest = 0;
    std::atomic<int> Mode{MODE_RUNNING};
    std::recursive_mutex Lock;

    // Evaluation for the environment (request 6).
    std::string EvalText;
    std::string EvalResult;
    int EvalStatus = 0;

    // The task's own pseudo-random generator (1 when the task starts).
    uint32_t RandomState = 1;
};

// The task running on the calling thread, or none.
TaskContext *CurrentTask();
void SetCurrentTask(TaskContext *task);

// Records a pending error in the current task (see TaskContext::SetError).
void SetTaskError(const std::string &text, Q9_Statement *statement = nullptr);
