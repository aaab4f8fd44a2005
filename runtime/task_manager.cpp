// The tasks of one run: creation on threads of their own, the end of a task, stopping the run
// (only the first stop counts), the first error record, and the debugger's control of tasks
// by name (pause, continue, step, evaluate, interrupt).
//
// Threads are POSIX threads rather than std::thread because a task needs a stack far larger
// than the platform default (deep recursion in Q9 programs) and std::thread cannot ask for
// one. Each thread frees its own task context and then leaves its handle for the manager to
// join, so no thread outlives the manager that started it.
#include "runtime/task_manager.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "platform/clock.h"
#include "platform/task_limits.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace q9 {

namespace {

// How often stop requests are placed again while tasks are still ending.
constexpr int kStopPollMs = 10;

// A function body starts with its Function header, which is never executed.
int StartIndex(const Q9_Program &program) {
    return program.NumLines > 0 && program.Lines[0]->OpCode == OP_FUNCTION ? 1 : 0;
}

// Records where the task's stack begins and how far down it may grow, for the recursion
// bound. The frame address is used rather than a local's address, which a sanitizer may place
// on a heap-allocated fake stack.
void RecordStack(TaskContext *task) {
    char *here = static_cast<char *>(__builtin_frame_address(0));
    task->StackBase = here;
    task->StackBytes = kTaskStackBytes;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && low && here > static_cast<char *>(low))
        task->StackBytes = static_cast<size_t>(here - static_cast<char *>(low));
    pthread_attr_destroy(&attr);
}

} // namespace

// One task's thread: the cell that enters the task in the task table, and the thread's start
// routine. Owned by the thread, which deletes it after the task has left the table.
class TaskThread {
public:
    TaskThread(TaskManager *owner, TaskContext *context) : Manager(owner), Task(context) {
        Cell.SetObject(Q9T_TASK, context);
    }
    // The cell only names the context; the context is freed by EndTask.
    ~TaskThread() { Cell.Release(); }
    TaskThread(const TaskThread &) = delete;
    TaskThread &operator=(const TaskThread &) = delete;

    // Starts the thread with the large task stack, falling back to the platform's default
    // size where the large one cannot be reserved (the recursion bound adapts to it).
    bool Start() { return StartWithStack(kTaskStackBytes) || StartWithStack(0); }

    TaskManager *Manager;
    TaskContext *Task;
    Q9_Var Cell;

private:
    bool StartWithStack(size_t bytes) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return false;
        bool ok = bytes == 0 || pthread_attr_setstacksize(&attr, bytes) == 0;
        pthread_t id;
        ok = ok && pthread_create(&id, &attr, &TaskThread::Main, this) == 0;
        pthread_attr_destroy(&attr);
        return ok;
    }

    static void *Main(void *arg) {
        std::unique_ptr<TaskThread> self(static_cast<TaskThread *>(arg));
        self->Run();
        return nullptr;
    }

    void Run() {
        RecordStack(Task);
        SetCurrentTask(Task);
        // Nothing may leave the thread (the process would end): program runs catch what fails
        // inside a statement, and this catches what fails around them.
        try {
            RunProgram();
        } catch (...) {
            ReportEscapedFailure();
        }
        SetCurrentTask(nullptr);
        // A task that stopped the run for its error while it held a scope lock could not wait
        // for the others then; it does so now that its program has unwound.
        if (Manager->IsStoppingTask(Task)) Manager->StopTasks(Task);
        Manager->EndTask(Task);
    }

    void RunProgram() {
        // A task that starts alone draws on the default canvas; one started beside others
        // picks a canvas or sprites itself, since a canvas takes one pen at a time.
        if (Manager->TaskCount() == 1 && TaskPenHooks().AttachStart)
            TaskPenHooks().AttachStart(Task);
        Q9_Program *program = Task->Program;
        program->Run(StartIndex(*program));
    }

    // A failure outside every statement (memory that ran out while the task started, or while
    // it reported its error) is reported as the run's error, without a statement: the one the
    // task was at may belong to exec() code that the unwinding has freed.
    void ReportEscapedFailure() noexcept {
        try {
            if (Task->Error.Pending && Task->Error.Reported) return;
            Manager->ReportError(Task, nullptr, GetMsg(MSG_ETR, kMsgOutOfMemory));
        } catch (...) {
            // Not even the report could be made: the task ends without one.
        }
    }
};

TaskManager::TaskManager(RunWorld *owner) : world(owner) {}

TaskManager::~TaskManager() {
    Shutdown();
}

TaskManager::StartResult TaskManager::StartTask(const std::string &name, Q9_VarTable *locals,
                                                Q9_Program *program) {
    ReclaimThreads();
    // The context is built and, on failure, destroyed outside the lock: its pens will need the
    // surface lock, which is taken before the manager's lock.
    auto task = std::make_unique<TaskContext>(world, name, program, locals);
    std::unique_lock<std::recursive_mutex> lock(Lock);
    if (tasks.Find(name)) {
        lock.unlock();
        return StartResult::NameTaken;
    }
    if (taskCount >= kMostTasksPerRun) {
        lock.unlock();
        return StartResult::TooManyTasks;
    }
    // A run that is being stopped stops its new tasks too, before their first statement.
    if (stopper != std::thread::id{}) {
        task->StopRequested.store(true);
        task->Slot.Store(REQ_STOP);
    } else if (world && world->Breakpoints.Armed())
        task->Slot.Store(REQ_WATCH);
    TaskContext *context = task.release();
    auto *thread = new TaskThread(this, context);
    tasks.Set(name, &thread->Cell, false, false);
    ++taskCount;
    if (thread->Start()) return StartResult::Started; // the thread owns its record and context
    tasks.Remove(name);
    --taskCount;
    countDropped.notify_all();
    delete thread;
    lock.unlock();
    delete context;
    return StartResult::NoThread;
}

void TaskManager::EndTask(TaskContext *task) {
    {
        std::lock_guard<std::recursive_mutex> lock(Lock);
        tasks.Remove(task->Name);
        if (stopperTask == task) stopperTask = nullptr;
    }
    // Outside the lock, as in CreateTask. The count still includes the task, so a stopper
    // waiting for the count to drop does not return while the context is being freed.
    delete task;
    std::lock_guard<std::recursive_mutex> lock(Lock);
    --taskCount;
    endedThreads.push_back(pthread_self());
    // Under the lock: a waiter cannot go on (and end the run) before this thread is done
    // with the manager.
    countDropped.notify_all();
}

void TaskManager::ReclaimThreads() {
    std::vector<pthread_t> ended;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock);
        ended.swap(endedThreads);
    }
    // Each of these has left the manager for good; joining only waits for its last return.
    for (pthread_t id : ended)
        pthread_join(id, nullptr);
}

bool TaskManager::ClaimStopper(const TaskContext *task) {
    // Deciding under the lock makes the claim exact: of two threads stopping at once, exactly
    // one becomes the stopper and the other learns it at once.
    std::lock_guard<std::recursive_mutex> lock(Lock);
    if (stopper != std::thread::id{}) return false;
    stopper = std::this_thread::get_id();
    stopperTask = task;
    return true;
}

bool TaskManager::IsStoppingTask(const TaskContext *task) {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    return stopperTask == task;
}

bool TaskManager::StopAll(const TaskContext *except) {
    if (!RequestStop(except)) return false;
    StopTasks(except);
    return true;
}

// One round of stop requests is enough: every task's flag is set in it, and a task whose slot
// was busy serves the flag at the check point that serves the slot.
bool TaskManager::RequestStop(const TaskContext *except) {
    if (TaskCount() == 0) return true;
    if (!ClaimStopper(except)) return false;
    PlaceStops(except);
    return true;
}

// Between rounds the stopper waits for a task to end, at most kStopPollMs (a busy slot gets its
// stop request in the next round): the stop is over as soon as the last task has ended.
void TaskManager::StopTasks(const TaskContext *except) {
    const int left = except ? 1 : 0;
    while (PlaceStops(except)) {
        std::unique_lock<std::recursive_mutex> lock(Lock);
        countDropped.wait_for(lock, std::chrono::milliseconds(kStopPollMs),
                              [this, left] { return taskCount <= left; });
    }
}

// One round of stop requests. Returns false when no task is left to wait for (the excepted
// task, if any, is still in the count).
bool TaskManager::PlaceStops(const TaskContext *except) {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    if (taskCount <= (except ? 1 : 0)) return false;
    const char *name = nullptr;
    Q9_Var *cell = nullptr;
    tasks.ResetWalk();
    while (tasks.Next(&name, &cell)) {
        auto *task = static_cast<TaskContext *>(cell->Ptr);
        if (task == except) continue;
        task->StopRequested.store(true);
        if (task->Mode.load() == MODE_STOPPED) continue;
        // A busy slot (a pause, an event) is tried again in the next round; meanwhile the flag
        // stands for the request.
        RequestSlot::Claim claim = task->Slot.Post(REQ_STOP, false);
        if (claim.Placed()) claim.Commit();
    }
    return true;
}

bool TaskManager::ReportError(TaskContext *task, Q9_Statement *statement,
                              const std::string &message) {
    if (!ClaimStopper(task)) return false; // the run is already being stopped: not reported
    StoreErrorRecord(task, statement, message);
    if (task->CommonLockDepth == 0 && task->GlobalLockDepth == 0)
        StopTasks(task);
    else
        PlaceStops(task);
    return true;
}

void TaskManager::StoreErrorRecord(TaskContext *task, Q9_Statement *statement,
                                   const std::string &message) {
    Q9_ErrorRecord record;
    record.TaskName = task->Name;
    record.Message = message;
    if (statement) {
        if (statement->Program && statement->Program->FileName)
            record.FileName = *statement->Program->FileName;
        record.Line = statement->srcLineNum + 1;
        record.Start = statement->SrcStart;
        record.End = statement->SrcStart + statement->SrcLen;
    }
    record.HaltKind = task->Error.HaltKind;
    record.HaltMessage = task->HaltMessage;
    std::lock_guard<std::recursive_mutex> lock(Lock);
    if (!errorRecord) errorRecord = std::move(record);
}

void TaskManager::Shutdown() {
    {
        // Whoever stopped the run before, the run ends now; marking a stopper makes late
        // error reports go unrecorded and new tasks start stopped.
        std::lock_guard<std::recursive_mutex> lock(Lock);
        if (stopper == std::thread::id{}) stopper = std::this_thread::get_id();
    }
    StopTasks(nullptr);
    ReclaimThreads();
}

int TaskManager::TaskCount() {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    return taskCount;
}

int TaskManager::PausedCount() {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    return pausedCount;
}

void TaskManager::AdjustPausedCount(int delta) {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    pausedCount += delta;
}

std::vector<std::string> TaskManager::TaskNames() {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    return tasks.SortedNames();
}

std::optional<Q9_ErrorRecord> TaskManager::Error() {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    return errorRecord;
}

bool TaskManager::WaitForEnd(int timeoutMs) {
    std::unique_lock<std::recursive_mutex> lock(Lock);
    const auto ended = [this] { return taskCount == 0; };
    if (timeoutMs < 0) {
        countDropped.wait(lock, ended);
        return true;
    }
    return countDropped.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

bool TaskManager::AllStopped() {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    const char *name = nullptr;
    Q9_Var *cell = nullptr;
    tasks.ResetWalk();
    while (tasks.Next(&name, &cell)) {
        if (static_cast<const TaskContext *>(cell->Ptr)->Mode.load() != MODE_STOPPED) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Debugger control

namespace {

// Pausing looks at the task this often, this far apart, before it gives up.
constexpr int kPauseLooks = 40;
constexpr int kPauseLookDelayMs = 5;
// A busy slot is tried this often, this far apart, before a request is given up.
constexpr int kPlaceTries = 100;
constexpr int kPlaceRetryDelayMs = 2;
// How long a continue, an evaluation and an interrupt are waited for.
constexpr int kContinueLooks = 50;
constexpr int kContinueLookDelayMs = 1;
constexpr int kEvaluateLooks = 100;
constexpr int kEvaluateLookDelayMs = 2;
constexpr int kInterruptLooks = 1000;
constexpr int kInterruptLookDelayMs = 2;

bool AnyTask(TaskContext &) {
    return true;
}
bool IsPaused(TaskContext &task) {
    return task.Mode.load() == MODE_PAUSED;
}
bool IsNotStopped(TaskContext &task) {
    return task.Mode.load() != MODE_STOPPED;
}
void NoData(TaskContext &) {}

} // namespace

TaskContext *TaskManager::FindTask(const std::string &name) {
    Q9_Var *cell = tasks.Find(name);
    return cell ? static_cast<TaskContext *>(cell->Ptr) : nullptr;
}

int TaskManager::ModeOf(const std::string &name) {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    const TaskContext *task = FindTask(name);
    return task ? task->Mode.load() : -1;
}

// Looks the task up afresh for every try and tries its slot without waiting, so that the
// manager's lock is free between tries: a task on its way to free its slot may need it. 'accept'
// decides under the lock whether the task should get the request at all; 'fill' writes the
// request's data while the task's lock is held, before the request appears in the slot.
template <typename Accept, typename Fill>
TaskManager::PlaceResult TaskManager::PlaceRequest(const std::string &name, int request,
                                                   Accept accept, Fill fill) {
    for (int attempt = 0; attempt < kPlaceTries; ++attempt) {
        if (attempt > 0) Q9_SleepMs(kPlaceRetryDelayMs);
        std::lock_guard<std::recursive_mutex> lock(Lock);
        TaskContext *task = FindTask(name);
        if (!task) return PlaceResult::Missing;
        if (!accept(*task)) return PlaceResult::Refused;
        RequestSlot::Claim claim = task->Slot.Post(request, false);
        if (claim.Placed()) {
            fill(*task);
            claim.Commit();
            return PlaceResult::Placed;
        }
        if (claim.Status() == ClaimStatus::Stopping) return PlaceResult::Stopping;
    }
    return PlaceResult::Busy;
}

bool TaskManager::SetRequest(const std::string &name, int request) {
    return PlaceRequest(name, request, AnyTask, NoData) == PlaceResult::Placed;
}

bool TaskManager::Pause(const std::string &name, const std::string *except) {
    if (except && name == *except) return true;
    for (int look = 0; look < kPauseLooks; ++look) {
        if (look > 0) Q9_SleepMs(kPauseLookDelayMs);
        std::lock_guard<std::recursive_mutex> lock(Lock);
        TaskContext *task = FindTask(name);
        if (!task) return false;
        const int mode = task->Mode.load();
        // A task evaluating for the environment waits at a pause and returns to it.
        if (mode == MODE_PAUSED || mode == MODE_EVALUATING) return true;
        if (mode == MODE_STOPPED) return false;
        // A pause already asked for is not asked again; a busy slot is served first, and a
        // task being stopped shows mode 4 (or is gone) at the next look.
        const int slot = task->Slot.Load();
        if (slot == REQ_PAUSE || slot == REQ_DEBUG) continue;
        RequestSlot::Claim claim = task->Slot.Post(REQ_PAUSE, false);
        if (claim.Placed()) claim.Commit();
    }
    return false;
}

// The first running task, in table order, that is neither excepted nor given up on.
std::optional<std::string> TaskManager::NextTaskToPause(const std::string *except,
                                                        const std::vector<std::string> &failed) {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    const char *name = nullptr;
    Q9_Var *cell = nullptr;
    tasks.ResetWalk();
    while (tasks.Next(&name, &cell)) {
        const auto *task = static_cast<const TaskContext *>(cell->Ptr);
        if (task->Mode.load() != MODE_RUNNING) continue;
        if (except && task->Name == *except) continue;
        if (std::find(failed.begin(), failed.end(), task->Name) != failed.end()) continue;
        return task->Name;
    }
    return std::nullopt;
}

// The walk starts again after each pause: pausing takes a while, and tasks may start or end
// meanwhile. A task that cannot be paused (it does not reach a check point, for instance
// while it waits for a lock) is given up, so that the walk ends.
bool TaskManager::PauseAll(const std::string *except) {
    std::vector<std::string> failed;
    while (std::optional<std::string> name = NextTaskToPause(except, failed)) {
        if (!Pause(*name, except) && ModeOf(*name) >= 0) failed.push_back(*name);
        std::this_thread::yield();
    }
    return failed.empty();
}

// A task that pauses again at once (at a breakpoint) is seen to have continued by the count
// of the pauses it has left.
bool TaskManager::Continue(const std::string &name) {
    unsigned left = 0;
    const auto remember = [&left](TaskContext &task) { left = task.PausesLeft.load(); };
    if (PlaceRequest(name, REQ_CONTINUE, IsPaused, remember) != PlaceResult::Placed) return false;
    for (int look = 0; look < kContinueLooks; ++look) {
        Q9_SleepMs(kContinueLookDelayMs);
        std::lock_guard<std::recursive_mutex> lock(Lock);
        const TaskContext *task = FindTask(name);
        if (!task || task->Mode.load() != MODE_PAUSED || task->PausesLeft.load() != left)
            return true;
    }
    return false;
}

bool TaskManager::ContinueAll() {
    bool any = false;
    for (const std::string &name : TaskNames()) {
        if (Continue(name)) any = true;
    }
    return any;
}

bool TaskManager::Step(const std::string &name) {
    return PlaceRequest(name, REQ_STEP, IsPaused, NoData) == PlaceResult::Placed;
}

void TaskManager::WatchBreakpoints(bool watch) {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    const char *name = nullptr;
    Q9_Var *cell = nullptr;
    tasks.ResetWalk();
    while (tasks.Next(&name, &cell))
        static_cast<TaskContext *>(cell->Ptr)->WatchBreakpoints(watch);
}

void TaskManager::SetDebugTask(const std::string &name) {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    debugTask = name;
}

std::optional<std::string> TaskManager::TakeDebugTask() {
    std::optional<std::string> name;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock);
        name.swap(debugTask);
    }
    if (name) Pause(*name);
    return name;
}

TaskManager::TaskState TaskManager::Position(const std::string &name,
                                             TaskContext::PausePosition *where) {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    TaskContext *task = FindTask(name);
    if (!task) return TaskState::Missing;
    switch (task->Mode.load()) {
    case MODE_PAUSED:
        if (where) *where = task->GetPausePosition();
        return TaskState::Paused;
    case MODE_RUNNING:
        return TaskState::Running;
    default:
        return TaskState::Other;
    }
}

TaskManager::EvalOutcome TaskManager::Evaluate(const std::string &name, const std::string &text,
                                               std::string &result) {
    return EvaluateFor(name, text, false, result, nullptr);
}

bool TaskManager::ListVariables(const std::string &name, std::vector<Q9_VariableText> &variables) {
    std::string unused;
    return EvaluateFor(name, std::string(), true, unused, &variables) == EvalOutcome::Value;
}

// Evaluations are taken one at a time, so that each answer is read before the next request is
// placed. The task is not paused for an evaluation: a paused one evaluates where it waits (its
// mode says evaluating meanwhile) and stays paused; a running one evaluates at its next check
// point and goes on, without the pause and continue around it that would make it wait longer
// than the evaluation (a Pause or a glide it is in would count that time as paused).
TaskManager::EvalOutcome TaskManager::EvaluateFor(const std::string &name, const std::string &text,
                                                  bool listVariables, std::string &result,
                                                  std::vector<Q9_VariableText> *variables) {
    std::lock_guard<std::mutex> oneAtATime(evaluating);
    unsigned ticket = 0;
    bool wasRunning = false;
    const auto setText = [&](TaskContext &task) {
        ticket = ++evalTickets;
        if (ticket == 0) ticket = ++evalTickets; // 0 names no request
        wasRunning = task.Mode.load() == MODE_RUNNING;
        // Before the request: the task sets it back to paused when it waits again.
        if (!wasRunning) task.Mode.store(MODE_EVALUATING);
        task.EvalText = text;
        task.ListVariables = listVariables;
        task.EvalTicket = ticket;
    };
    if (PlaceRequest(name, REQ_EVALUATE, IsNotStopped, setText) != PlaceResult::Placed)
        return EvalOutcome::Failed;
    // A running task first has to reach a check point, as long as a pause would be waited for.
    const int looks =
        kEvaluateLooks + (wasRunning ? kPauseLooks * kPauseLookDelayMs / kEvaluateLookDelayMs : 0);
    for (int look = 0; look < looks; ++look) {
        Q9_SleepMs(kEvaluateLookDelayMs);
        std::lock_guard<std::recursive_mutex> lock(Lock);
        TaskContext *task = FindTask(name);
        if (!task || task->Mode.load() == MODE_STOPPED) return EvalOutcome::Failed;
        std::optional<TaskContext::EvalAnswer> answer = task->TakeAnswer(ticket);
        if (!answer) continue;
        if (variables) *variables = std::move(answer->Variables);
        result = std::move(answer->Text);
        switch (answer->Status) {
        case 2:
            return EvalOutcome::Value;
        case 0:
            return EvalOutcome::ParseError;
        default:
            return EvalOutcome::Message;
        }
    }
    return EvalOutcome::NoText;
}

bool TaskManager::Interrupt(const std::string &name, const std::string &first,
                            const std::string &second) {
    const auto setTexts = [&first, &second](TaskContext &task) {
        task.InterruptRan.store(false);
        task.InterruptArgs[0] = first;
        task.InterruptArgs[1] = second;
        task.InterruptPending.store(true);
    };
    if (PlaceRequest(name, REQ_INTERRUPT, AnyTask, setTexts) != PlaceResult::Placed) return false;
    for (int look = 0; look < kInterruptLooks; ++look) {
        Q9_SleepMs(kInterruptLookDelayMs);
        std::lock_guard<std::recursive_mutex> lock(Lock);
        const TaskContext *task = FindTask(name);
        if (!task) return false;
        if (!task->InterruptPending.load()) return task->InterruptRan.load();
    }
    return false;
}

} // namespace q9
