// One task of a run: its local variables, its pending error and unwinding state, its calls in
// progress and its request slot.
//
// The context of the task running on the calling thread is found through thread-local
// storage (CurrentTask). Everything here is used by the task's own thread only, except the
// request slot, the sprite events handed over through it and the mode, which other threads
// read and (under the slot's lock) write.
#pragma once

#include "core/value.h"
#include "platform/cancel.h"
#include "runtime/request_slot.h"
#include "runtime/sprite_event.h"
#include "runtime/sprite_event_inbox.h"
#include "runtime/task_bindings.h"
#include "runtime/task_error.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace q9 {

class Q9_Program;
class Q9_Statement;
class Q9_ObjNode;
class Q9_Var;
class Q9_VarTable;
class RunWorld;
class TaskManager;
struct TaskDrawing;

enum Q9_TaskMode : int {
    MODE_RUNNING = 0,
    MODE_PAUSED = 1,
    MODE_EVALUATING = 2,
    MODE_STOPPED = 4,
};

// One variable as the environment lists it for a paused task: its scope, its name and its
// value in the evaluator's text form (long texts cut short). Length is the number of elements
// of a list or associative array, else -1.
enum Q9_VariableScope : int { SCOPE_LOCAL = 0, SCOPE_COMMON = 1, SCOPE_GLOBAL = 2 };
struct Q9_VariableText {
    int Scope = SCOPE_LOCAL;
    std::string Name;
    std::string Value;
    int Length = -1;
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
    // Clears the pending error entirely: text, flag, halt kind and error statement, and whether
    // it was reported or wrapped by exec().
    void ClearError();

    // The check point before a statement, inside Pause, pen movement and wait(). Returns true
    // to go on, false to stop (the task is stopped or has an error pending). Waits here while
    // the task is paused; runs taskinterrupt and evaluations for the environment here. An
    // interrupt or event that reaches a paused task is served where it waits, and the task
    // then waits again: it stays paused at the same statement, as the environment shows it.
    // An evaluation that reaches a running task is served and the task goes on at once.
    bool CheckPoint(Q9_Statement *statement);
    // Long work inside one statement (a reader decoding a large file, a built-in walking a
    // long text) looks at this token as it goes: it is set once the run asks the task to stop.
    CancelToken StopToken() const { return CancelToken(StopRequested); }
    // Called by such work when it saw the token set and gave up: the task unwinds as a stop
    // served at a check point (no message), from its current statement.
    void StopInStatement();
    bool HasRequest() const { return Slot.Load(std::memory_order_relaxed) != REQ_NONE; }
    // The check point before a statement runs (the statement runner's, taken when HasRequest
    // says so): a task whose single step is over pauses here; a task that reaches a breakpoint
    // line with a free slot pauses there and becomes the debug task; then CheckPoint.
    bool StatementCheckPoint(Q9_Statement *statement);
    // Whether the slot shows REQ_WATCH when free: follows the run's breakpoints. Called by the
    // run for each task when breakpoints come or go (under the task manager's lock).
    void WatchBreakpoints(bool watch);

    // Where the task last paused, for the environment (read by other threads).
    struct PausePosition {
        std::string File;
        int Line = 0; // 1-based
        int Start = 0;
        int End = 0;
    };
    PausePosition GetPausePosition();

    // Identity and world.
    std::string Name;
    RunWorld *World;
    Q9_Program *Program;
    Q9_VarTable *Locals;

    // Pending error and unwinding.
    Q9_TaskError Error;
    std::optional<std::string> HaltMessage; // the text of the Halt that ended the task
    Q9_Value ReturnValue;                   // set by Return (owned when not a number)
    bool BreakPending = false;
    bool InLoop = false;
    Q9_Statement *CurrentStatement = nullptr;

    // Calls in progress.
    int CallDepth = 0;
    // exec() texts in progress: each runs on this task's stack like a call, so the recursion
    // bound counts them too.
    int ExecDepth = 0;
    // The stack the call machinery measures recursion against: the address where the task's
    // stack began and how many bytes of it the task may use. Set by the task thread when it
    // starts (or by whoever makes the context active on a thread of its own).
    char *StackBase = nullptr;
    size_t StackBytes = 0;
    // A cap on the nesting of calls and exec() texts besides the measured stack (reaching it is
    // error "68"): the platform's (platform/task_limits.h) when the task was made, less one for
    // each exec() text in progress, so that a call compares CallDepth with it alone.
    int MaxCallDepth;
    Q9_Binding *BindHead = nullptr;
    Q9_Binding *BindTail = nullptr;

    // How deep this task holds the run's common-variable lock and the global-variable lock.
    // A reader that holds a scope's lock may borrow values of that scope; others get copies.
    int CommonLockDepth = 0;
    int GlobalLockDepth = 0;

    // Control: the request slot is read by the task without a lock, written by claims that
    // hold its lock.
    RequestSlot Slot;
    // Set by the task manager (never cleared) when it stops the run, before it tries the slot:
    // a slot busy with another request (a pause, an event) cannot take the stop at once, and
    // long work inside a statement never looks at the slot. Check points and the wait at a
    // pause serve it as a stop request; StopToken lends it to long work.
    std::atomic<bool> StopRequested{false};
    std::atomic<int> Mode{MODE_RUNNING};
    // The sprite events handed to the task through the slot (see sprite_event_inbox.h).
    SpriteEventInbox Events{Slot};
    // Counts the pauses the task has left (continue or step), so that a requester sees a task
    // continue even when it pauses again at once (a breakpoint in a tight loop).
    std::atomic<unsigned> PausesLeft{0};

    // Evaluation for the environment (REQ_EVALUATE): a text, or the list of the task's variables
    // when ListVariables is set, and the ticket that names the request (the requester sets them
    // with the request). The task evaluates into Variables, EvalResult and EvalStatus, then
    // hands a copy over as the answer to that ticket (TakeAnswer).
    std::string EvalText;
    bool ListVariables = false;
    unsigned EvalTicket = 0;
    std::vector<Q9_VariableText> Variables;
    std::string EvalResult;
    int EvalStatus = 0;
    struct EvalAnswer {
        unsigned Ticket = 0; // 0: none yet
        std::string Text;
        int Status = 0;
        std::vector<Q9_VariableText> Variables;
    };
    // The answer to 'ticket' when the task has given it (taken once), else none. A requester
    // that gave up on its evaluation never sees the answer: a later ticket does not match it.
    std::optional<EvalAnswer> TakeAnswer(unsigned ticket);

    // The taskinterrupt request (REQ_INTERRUPT): the two texts are written by the requester before
    // it commits the request; the task clears InterruptPending when the call is over, after setting
    // InterruptRan (1 when taskinterrupt ran without an error).
    std::string InterruptArgs[2];
    std::atomic<bool> InterruptPending{false};
    std::atomic<bool> InterruptRan{false};

    // Set while the task evaluates a text or runs taskinterrupt for the host: an error there is
    // handed back to the host (and cleared), not reported as the run's error.
    bool InHostRequest = false;
    // Above 0 while d() evaluates its first argument: an error there may still be recovered
    // from, so programs do not report it to the host yet.
    int RecoverDepth = 0;

    // Milliseconds this task has spent waiting at pauses, so that a Pause statement does not
    // count the time the task was paused by the environment.
    double PausedMs = 0;

    // What the drawing engine keeps for the task (its pens), made and destroyed by the
    // engine's task-pen hooks; none in a world of the language alone.
    TaskDrawing *Drawing = nullptr;

    // The task's own pseudo-random generator (1 when the task starts).
    uint32_t RandomState = 1;

private:
    enum class StepResult { Again, Leave, Stop };
    StepResult ServeRequest(Q9_TaskRequest request, Q9_Statement *statement);
    void PauseHere(Q9_Statement *statement, bool becomeDebugTask);
    void EndStep(Q9_Statement *statement);
    void HandOverAnswer(unsigned ticket);
    void BreakHere(Q9_Statement *statement);
    StepResult EvaluateHere(Q9_Statement *statement);
    void WaitForRequest();
    void RecordPausePosition(Q9_Statement *statement);
    void FreeSlot();
    int FreeSlotValue() const;
    StepResult StopHere(Q9_Statement *statement);
    void RunInterrupt();
    StepResult ServeEvent(int request, Q9_Statement *statement);
    TaskManager *Manager() const;

    std::mutex positionLock; // guards 'position' (a leaf lock: nothing is taken inside it)
    PausePosition position;
    std::mutex answerLock; // guards 'answer' (a leaf lock, like positionLock)
    EvalAnswer answer;
    // Set while a single step runs (the task's own: only its thread reads and writes it).
    bool stepping = false;
};

// What the drawing engine does for a task: make its pens when the task is made, attach the pen
// of a task that starts alone before its first statement, and destroy its pens when the task
// is destroyed. The engine's layer sets them once, before its first run; a world of the
// language alone leaves them unset, and its tasks have no pens.
// RunEvent runs the handler of a sprite event (request 7, 8 or 9) with its data.
struct Q9_TaskPenHooks {
    void (*Create)(TaskContext *task) = nullptr;
    void (*AttachStart)(TaskContext *task) = nullptr;
    void (*Destroy)(TaskContext *task) = nullptr;
    void (*RunEvent)(TaskContext *task, int request, const Q9_SpriteEvent &event) = nullptr;
};
void SetTaskPenHooks(const Q9_TaskPenHooks &hooks);
const Q9_TaskPenHooks &TaskPenHooks();

// The task running on the calling thread, or none.
TaskContext *CurrentTask();
// Makes 'task' (or none) the calling thread's task. A task whose recorded stack does not
// belong to this thread (a context made active on a thread the task manager did not start,
// as in tests) gets this thread's stack recorded, with a conservative usable size.
void SetCurrentTask(TaskContext *task);

// Records a pending error in the current task (see TaskContext::SetError).
void SetTaskError(const std::string &text, Q9_Statement *statement = nullptr);

} // namespace q9
