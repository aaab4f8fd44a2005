// One task's context: its tables and pending error, the thread's current task, and the check
// point where the task serves the requests of other threads.
//
// The task reads its request slot without a lock; requesters claim it (RequestSlot::Post) and
// write everything a request carries before the claim's commit publishes it, so the task sees
// the data once it sees the request. While paused, the task polls its slot.
#include "runtime/task_context.h"

#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/var.h"
#include "platform/clock.h"
#include "platform/task_limits.h"
#include "runtime/calls.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_manager.h"

#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <new>
#include <thread>

namespace q9 {

namespace {

// Set once by the drawing engine's layer before its first run, read by every task after.
Q9_TaskPenHooks g_penHooks;

thread_local TaskContext *t_currentTask = nullptr;

// A recorded base this far below the current frame still belongs to this thread's stack: the
// context may be made active from a frame somewhat shallower than where the base was taken.
constexpr uintptr_t kStackBaseSlack = uintptr_t{64} << 10;

// A paused task looks at its slot this often.
constexpr int kPausePollMs = 1;

double NowMs() {
    return static_cast<double>(Q9_NowMs());
}

uintptr_t FrameAddress() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

bool StackBelongsToThisThread(const TaskContext &task) {
    if (!task.StackBase) return false;
    const uintptr_t base = reinterpret_cast<uintptr_t>(task.StackBase);
    const uintptr_t here = FrameAddress();
    if (here > base) return here - base <= kStackBaseSlack;
    return base - here <= task.StackBytes;
}

void FreeBindings(Q9_Binding *binding) {
    while (binding) {
        Q9_Binding *next = binding->Next;
        if (binding->Saved && binding->SavedOwned) Q9_DeleteCell(binding->Saved);
        if (binding->Indirect) Q9_UnpinCell(binding->Bound);
        delete binding;
        binding = next;
    }
}

// Code run for the host (an evaluation, taskinterrupt) while it lives; what was running before
// is in charge again afterwards, also when a failed allocation unwinds the code.
class HostRequestScope {
public:
    explicit HostRequestScope(TaskContext *owner) : task(owner), was(owner->InHostRequest) {
        task->InHostRequest = true;
    }
    ~HostRequestScope() { task->InHostRequest = was; }
    HostRequestScope(const HostRequestScope &) = delete;
    HostRequestScope &operator=(const HostRequestScope &) = delete;

private:
    TaskContext *task;
    bool was;
};

} // namespace

TaskContext::TaskContext(RunWorld *world, std::string name, Q9_Program *program,
                         Q9_VarTable *locals)
    : Name(std::move(name)), World(world), Program(program),
      Locals(locals ? locals : new Q9_VarTable(16)),
      // The measured stack bounds recursion; the platform may cap the nesting besides (none on
      // the desktop unless a host or a test sets one).
      MaxCallDepth(MostNestedCalls()) {
    Locals->Set("pi", Q9_Var::MakeNumber(3.141592653589793), true, true);
    Locals->Set("q9version", Q9_Var::MakeNumber(30024), true, true);
    if (g_penHooks.Create) g_penHooks.Create(this);
}

TaskContext::~TaskContext() {
    // Calls undo their bindings when they return, so records remain only if a task is torn
    // down in the middle of a call; their saved cells are no longer in any table.
    FreeBindings(BindHead);
    delete Locals;
    if (g_penHooks.Destroy) g_penHooks.Destroy(this);
}

void SetTaskPenHooks(const Q9_TaskPenHooks &hooks) {
    g_penHooks = hooks;
}

const Q9_TaskPenHooks &TaskPenHooks() {
    return g_penHooks;
}

void TaskContext::SetError(const std::string &text, Q9_Statement *statement) {
    Error.Record(text, statement ? statement : CurrentStatement);
}

void TaskContext::SetErrorMsg(const char *key, ...) {
    if (Error.Pending) return;
    va_list args;
    va_start(args, key);
    const std::string text = FormatTextV(GetMsg(MSG_ETR, key), args);
    va_end(args);
    SetError(text);
}

void TaskContext::ClearError() {
    Error.Clear();
}

bool TaskContext::CheckPoint(Q9_Statement *statement) {
    for (;;) {
        if (Mode.load() == MODE_STOPPED) return false;
        // A stop asked for while the slot was busy: the request in the slot is not served.
        if (StopRequested.load()) {
            StopHere(statement);
            return false;
        }
        const int request = Slot.Load();
        if (!IsServedRequest(request)) break;
        const StepResult step = ServeRequest(static_cast<Q9_TaskRequest>(request), statement);
        if (step == StepResult::Stop) return false;
        if (step == StepResult::Leave) break;
    }
    return !Error.Pending;
}

bool TaskContext::StatementCheckPoint(Q9_Statement *statement) {
    if (stepping)
        EndStep(statement);
    else if (Slot.Load() == REQ_WATCH && Mode.load() == MODE_RUNNING && World &&
             World->Breakpoints.At(statement))
        BreakHere(statement);
    return CheckPoint(statement);
}

// The statement of a single step has run (the whole of it: a Pause, a wait() or a glide inside
// it went on through their own check points): the task pauses before this one. The slot goes
// back from REQ_STEPPED to free only if nothing was placed in it meanwhile; a request placed
// during the step (a pause, a stop, an evaluation) is served once the wait ends, by the check
// point that follows.
void TaskContext::EndStep(Q9_Statement *statement) {
    stepping = false;
    RecordPausePosition(statement);
    Mode.store(MODE_PAUSED);
    const int free = FreeSlotValue();
    if (Slot.Replace(REQ_STEPPED, free)) {
        // Breakpoints set or cleared meanwhile, as in FreeSlot.
        const int now = FreeSlotValue();
        if (now != free) Slot.Replace(free, now);
    }
    WaitForRequest();
}

// A breakpoint pauses the task as a Debug statement does: it becomes the debug task and the
// other tasks pause too. The slot is left as it is: a request placed since the look at it is
// served once the wait ends, by the check point that follows.
void TaskContext::BreakHere(Q9_Statement *statement) {
    RecordPausePosition(statement);
    Mode.store(MODE_PAUSED);
    if (TaskManager *tasks = Manager()) {
        tasks->SetDebugTask(Name);
        tasks->PauseAll(&Name);
    }
    WaitForRequest();
}

int TaskContext::FreeSlotValue() const {
    if (stepping) return REQ_STEPPED;
    return World && World->Breakpoints.Armed() ? REQ_WATCH : REQ_NONE;
}

// Only the task frees its slot, and only the run switches a free slot between REQ_NONE and
// REQ_WATCH (WatchBreakpoints; it leaves REQ_STEPPED alone). Breakpoints set or cleared between the
// look at them and the store are caught by the second look: either the run's switch sees this
// store, or this look sees the run's change.
void TaskContext::WatchBreakpoints(bool watch) {
    Slot.Replace(watch ? REQ_NONE : REQ_WATCH, watch ? REQ_WATCH : REQ_NONE);
}

void TaskContext::FreeSlot() {
    const int free = FreeSlotValue();
    Slot.Store(free);
    const int now = FreeSlotValue();
    if (now != free) Slot.Replace(free, now);
}

TaskContext::StepResult TaskContext::ServeRequest(Q9_TaskRequest request, Q9_Statement *statement) {
    switch (request) {
    case REQ_CONTINUE:
        stepping = false; // a continue inside a stepped statement runs on freely
        Mode.store(MODE_RUNNING);
        PausesLeft.fetch_add(1);
        FreeSlot();
        return StepResult::Leave;
    case REQ_STEP:
        // The statement about to run executes, all of it; the task pauses again before the next
        // one (EndStep). The slot is free meanwhile, so the step's own pause does not stop the
        // check points inside the statement, and a pause or a stop can still reach them.
        stepping = true;
        Mode.store(MODE_RUNNING);
        PausesLeft.fetch_add(1);
        FreeSlot();
        return StepResult::Leave;
    case REQ_PAUSE:
        PauseHere(statement, false);
        return StepResult::Again;
    case REQ_DEBUG:
        PauseHere(statement, true);
        return StepResult::Again;
    case REQ_STOP:
        return StopHere(statement);
    case REQ_EVALUATE:
        return EvaluateHere(statement);
    case REQ_INTERRUPT:
        Mode.store(MODE_RUNNING);
        FreeSlot();
        RunInterrupt();
        return Mode.load() == MODE_STOPPED ? StopHere(statement) : StepResult::Leave;
    case REQ_BOUNDARY:
    case REQ_COLLISION:
    case REQ_MOUSE:
        return ServeEvent(request, statement);
    case REQ_NONE:
    case REQ_WATCH:
    case REQ_STEPPED:
        break; // a free slot: CheckPoint serves nothing
    }
    return StepResult::Leave;
}

// Runs the handler of a sprite event on the task's thread, then those of the events that came
// while it ran and wait behind it. While a handler runs, no further event is placed in the slot.
// A task that is being stopped serves none of the waiting events.
TaskContext::StepResult TaskContext::ServeEvent(int request, Q9_Statement *statement) {
    Q9_SpriteEvent event;
    if (!Events.StartHandler(event)) return StepResult::Leave;
    FreeSlot();
    Events.SlotFreed(request);
    do {
        if (g_penHooks.RunEvent) g_penHooks.RunEvent(this, request, event);
    } while (Events.NextWaiting(Mode.load() == MODE_STOPPED, request, event));
    return Mode.load() == MODE_STOPPED ? StopHere(statement) : StepResult::Leave;
}

TaskContext::StepResult TaskContext::StopHere(Q9_Statement *statement) {
    // A stop unwinds the task like an error without a message; an error already pending
    // stays the one that is reported.
    Error.RecordHalt(HALT_STOPPED, statement);
    Mode.store(MODE_STOPPED);
    return StepResult::Stop;
}

void TaskContext::StopInStatement() {
    StopHere(CurrentStatement);
}

TaskManager *TaskContext::Manager() const {
    return World ? World->Tasks.get() : nullptr;
}

// The position is recorded before the mode says paused, and the debug task is announced only
// then, so that whoever sees either finds the position of this pause.
void TaskContext::PauseHere(Q9_Statement *statement, bool becomeDebugTask) {
    RecordPausePosition(statement);
    Mode.store(MODE_PAUSED);
    FreeSlot();
    TaskManager *tasks = Manager();
    if (becomeDebugTask && tasks) tasks->SetDebugTask(Name);
    WaitForRequest();
}

// A paused task evaluates where it waits and waits again; a running one (the requester left
// its mode alone) evaluates at this check point and goes on at once, so that watching a task
// neither stops it for longer than the evaluation nor changes what it does: a Pause, a
// wait() or a glide it is in goes on with its time.
TaskContext::StepResult TaskContext::EvaluateHere(Q9_Statement *statement) {
    // The slot is freed before evaluating: the text may call user functions, whose statements'
    // check points must not serve this request again, and a stop must be able to reach them.
    // The request's data is copied first, since a free slot lets a requester write new data.
    const std::string text = EvalText;
    const bool listVariables = ListVariables;
    const unsigned ticket = EvalTicket;
    const bool paused = Mode.load() != MODE_RUNNING;
    FreeSlot();
    {
        const HostRequestScope host(this);
        try {
            if (listVariables)
                ListVariablesForEnvironment(this);
            else
                EvaluateForEnvironment(this, text);
        } catch (const std::bad_alloc &) {
            // The evaluation's values are gone with the exception: the answer is the message.
            Variables.clear();
            EvalResult = GetMsg(MSG_ETR, kMsgOutOfMemory);
            EvalStatus = 1;
        }
    }
    HandOverAnswer(ticket);
    // A stop or a continue served inside the evaluation ends the pause. The evaluation cleared
    // the stop's error as it clears every error of the text, so the stop is made again.
    const int mode = Mode.load();
    if (mode == MODE_STOPPED) return StopHere(statement);
    if (!paused || mode == MODE_RUNNING) return StepResult::Again;
    Mode.store(MODE_PAUSED);
    WaitForRequest();
    return StepResult::Again;
}

void TaskContext::HandOverAnswer(unsigned ticket) {
    std::lock_guard<std::mutex> lock(answerLock);
    answer.Ticket = ticket;
    answer.Text = EvalResult;
    answer.Status = EvalStatus;
    answer.Variables = std::move(Variables);
    Variables.clear();
}

std::optional<TaskContext::EvalAnswer> TaskContext::TakeAnswer(unsigned ticket) {
    std::lock_guard<std::mutex> lock(answerLock);
    if (ticket == 0 || answer.Ticket != ticket) return std::nullopt;
    EvalAnswer taken = std::move(answer);
    answer = EvalAnswer();
    return taken;
}

// Waits at a pause until the slot holds a request for the check point to serve. Interrupts and
// events are served here and the task waits again (with mode paused throughout), unless the
// handler ended the pause: a continue, step or stop served at its own check points.
void TaskContext::WaitForRequest() {
    TaskManager *tasks = Manager();
    for (;;) {
        if (tasks) tasks->AdjustPausedCount(+1);
        const double start = NowMs();
        int request = REQ_NONE;
        while (IsFreeSlot(request = Slot.Load()) && !StopRequested.load())
            Q9_SleepMs(kPausePollMs);
        PausedMs += NowMs() - start;
        if (tasks) tasks->AdjustPausedCount(-1);
        if (request != REQ_INTERRUPT && !IsSpriteEvent(request)) return;
        if (request == REQ_INTERRUPT) {
            FreeSlot();
            RunInterrupt();
        } else if (Events.InHandler()) {
            // Events are not handed to a task inside a handler (the sprite engine checks);
            // one that got here anyway must not hold the slot against a continue.
            FreeSlot();
        } else {
            ServeEvent(request, CurrentStatement);
        }
        if (Mode.load() != MODE_PAUSED || Error.Pending) return;
    }
}

void TaskContext::RecordPausePosition(Q9_Statement *statement) {
    PausePosition where;
    if (statement) {
        const Q9_Program *program = statement->Program;
        if (program && program->FileName) where.File = *program->FileName;
        where.Line = statement->srcLineNum + 1;
        where.Start = statement->SrcStart;
        where.End = statement->SrcStart + statement->SrcLen;
    }
    std::lock_guard<std::mutex> lock(positionLock);
    position = std::move(where);
}

TaskContext::PausePosition TaskContext::GetPausePosition() {
    std::lock_guard<std::mutex> lock(positionLock);
    return position;
}

// Calls the program's taskinterrupt function with the two texts. A failed call (no such
// function, a wrong parameter list, an error in its body) leaves the task as it was.
void TaskContext::RunInterrupt() {
    if (Error.Pending) { // the task is unwinding: its error must not be cleared here
        InterruptRan.store(false);
        InterruptPending.store(false);
        return;
    }
    Q9_ObjNode call(NK_UCALL);
    call.SetName("taskinterrupt");
    call.Items = new Q9_ObjNode *[2] {
        Q9_ObjNode::MakeString(InterruptArgs[0]), Q9_ObjNode::MakeString(InterruptArgs[1])
    };
    call.NumItems = 2;
    {
        const HostRequestScope host(this);
        CallValue(&call, this);
    }
    const bool ran = !Error.Pending;
    // A stop served inside taskinterrupt keeps its error: the task must unwind.
    if (!ran && Mode.load() != MODE_STOPPED) ClearError();
    InterruptRan.store(ran);
    InterruptPending.store(false);
}

TaskContext *CurrentTask() {
    return t_currentTask;
}

void SetCurrentTask(TaskContext *task) {
    t_currentTask = task;
    if (!task || StackBelongsToThisThread(*task)) return;
    task->StackBase = static_cast<char *>(__builtin_frame_address(0));
    task->StackBytes = kForeignThreadStackBytes;
}

void SetTaskError(const std::string &text, Q9_Statement *statement) {
    if (TaskContext *task = CurrentTask()) task->SetError(text, statement);
}

} // namespace q9
