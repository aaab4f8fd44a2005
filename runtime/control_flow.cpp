#include "runtime/control_flow.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "platform/clock.h"
#include "runtime/calls.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/statement_runner.h"
#include "runtime/task_manager.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace q9 {

namespace {

// A Repeat without arguments runs "for ever": its counter would need this many steps.
constexpr double kRepeatForeverLimit = 1e20;
// Pause sleeps in short steps near its end and in longer ones before, so that it ends close
// to its deadline and still reacts to requests within about 30 ms.
constexpr double kPauseFineMs = 60;
constexpr int kPauseFineStepMs = 5;
constexpr int kPauseCoarseStepMs = 30;

// The platform's monotonic clock, in milliseconds.
double NowMs() {
    return static_cast<double>(Q9_NowMs());
}

} // namespace

int ExecIf(Q9_Statement *statement, TaskContext *task) {
    int start = 0;
    int end = 0;
    int after = 0;
    if (!ChooseIfBlock(statement, task, start, end, after)) return -1;
    if (start < end) RunStatements(statement, start, end, task, true);
    if (task->Error.Pending) {
        NoteErrorStatement(task);
        return -1;
    }
    return after;
}

// An Else or ElsIf that no If owns: its If is missing or indented differently.
int ExecOrphanClause(Q9_Statement *, TaskContext *task) {
    task->SetErrorMsg(kMsgClauseWithoutIf);
    return -1;
}

namespace {

// What a loop does after one run of its body: go on, or leave with a result index.
enum class BodyOutcome { Continue, Leave };

BodyOutcome AfterBody(TaskContext *task, int blockEnd, int &result) {
    if (task->BreakPending) {
        task->BreakPending = false;
        result = blockEnd;
        return BodyOutcome::Leave;
    }
    if (task->Error.Pending) {
        NoteErrorStatement(task);
        result = -1;
        return BodyOutcome::Leave;
    }
    return task->ReturnValue.Ok() ? BodyOutcome::Leave : BodyOutcome::Continue;
}

// One run of a loop's body (the statements after 'loop' up to 'end'): Continue when it ran to
// its end with nothing pending; otherwise what AfterBody says, with 'result' set as it sets it.
[[gnu::always_inline]] inline BodyOutcome RunLoopBody(Q9_Statement *loop, int end,
                                                      TaskContext *task, int &result) {
    const Q9_Program &program = *loop->Program;
    int i = loop->LineIndx + 1;
    while (i >= 0 && i < end) {
        bool quick = false;
        i = DoLineOf(program.Lines[static_cast<size_t>(i)], task, quick);
        if (quick) continue;
        if (task->Error.Pending || task->ReturnValue.Ok() || task->BreakPending) {
            result = i;
            return AfterBody(task, end, result);
        }
    }
    result = i;
    return BodyOutcome::Continue;
}

// Saves the in-loop flag for the lifetime of a loop and marks the task as inside one.
class LoopScope {
public:
    explicit LoopScope(TaskContext *owner) : task(owner), savedInLoop(owner->InLoop) {
        task->BreakPending = false;
        task->InLoop = true;
    }
    ~LoopScope() { task->InLoop = savedInLoop; }
    LoopScope(const LoopScope &) = delete;
    LoopScope &operator=(const LoopScope &) = delete;

private:
    TaskContext *task;
    bool savedInLoop;
};

} // namespace

int ExecWhile(Q9_Statement *statement, TaskContext *task) {
    const int end = statement->BlockEnd;
    LoopScope loop(task);
    int result = end;
    for (;;) {
        double condition = 0;
        if (!StatementNumber(statement->Args[0], task, condition)) return -1;
        if (condition == 0 || std::isnan(condition)) break;
        if (RunLoopBody(statement, end, task, result) == BodyOutcome::Leave) break;
    }
    return result;
}

namespace {

// The counter of a Repeat runs from Counter to Limit by Increment; the loop variable (if any)
// is a separate value that starts at From and moves by Step, so that a descending loop counts
// up while its variable counts down.
struct RepeatPlan {
    const char *Variable = nullptr; // lower-case key, or none
    double Counter = 1;
    double Limit = kRepeatForeverLimit;
    double Increment = 1;
    double From = 0;
    double Step = 1;
};

bool PlanCountedRepeat(Q9_Statement *statement, TaskContext *task, RepeatPlan &plan) {
    Q9_ObjNode *variable = statement->Args[0];
    if (variable->Type != NK_NAME) {
        task->SetErrorMsg(kMsgRepeatCounterNotAName);
        return false;
    }
    double to = 0;
    if (!EvalNumber(statement->Args[1], plan.From) || !EvalNumber(statement->Args[2], to))
        return false;
    if (statement->NumArgs == 4 && !EvalNumber(statement->Args[3], plan.Step)) return false;
    if (plan.Step == 0) {
        task->SetErrorMsg(kMsgRepeatZeroStep);
        return false;
    }
    plan.Variable = variable->LowerName();
    const bool ascending = plan.Step > 0;
    plan.Counter = ascending ? plan.From : to;
    plan.Limit = ascending ? to : plan.From;
    plan.Increment = ascending ? plan.Step : -plan.Step;
    return true;
}

bool PlanRepeat(Q9_Statement *statement, TaskContext *task, RepeatPlan &plan) {
    switch (statement->NumArgs) {
    case 0:
        return true;
    case 1:
        return EvalNumber(statement->Args[0], plan.Limit);
    case 3:
    case 4:
        return PlanCountedRepeat(statement, task, plan);
    default:
        InternalError("Q9_Statement::DoOneLine: Repeat with %ld arguments",
                      static_cast<long>(statement->NumArgs));
    }
}

// A fresh number under the loop variable's name. A cell the table owns changes in place,
// which looks the same to the program and keeps alive any indirect parameter that names the
// cell; a borrowed binding (the variable is itself an indirect parameter) is replaced, so the
// caller's variable is not touched. The variable's entry is kept from one step to the next
// while no entry of the table goes (the body may bind the name to another cell meanwhile:
// the entry always holds the current one).
class LoopVariable {
public:
    explicit LoopVariable(const char *lowerName) : key(lowerName) {}

    void Set(Q9_VarTable &locals, double value) {
        if (removals == locals.Removals() && entry->Owned) {
            entry->Value->SetNumber(value);
            return;
        }
        bool owned = false;
        Q9_Var *cell = locals.Find(key, &owned);
        if (cell && owned)
            cell->SetNumber(value);
        else
            locals.Set(key, Q9_Var::MakeNumber(value), true, true);
        entry = locals.FindEntry(key);
        removals = locals.Removals();
    }

private:
    const char *key;
    const Q9_VarTable::Entry *entry = nullptr;
    uint64_t removals = kNoEntryYet; // the table's Removals() when the entry was found
    // No table removes this many entries: the first Set finds the entry.
    static constexpr uint64_t kNoEntryYet = UINT64_MAX;
};

} // namespace

int ExecRepeat(Q9_Statement *statement, TaskContext *task) {
    const int end = statement->BlockEnd;
    RepeatPlan plan;
    if (!PlanRepeat(statement, task, plan)) return -1;
    LoopScope loop(task);
    LoopVariable variable(plan.Variable);
    if (plan.Variable) variable.Set(*task->Locals, plan.From);
    int result = end;
    double value = plan.From;
    for (double counter = plan.Counter; counter <= plan.Limit; counter += plan.Increment) {
        if (plan.Variable) variable.Set(*task->Locals, value);
        if (RunLoopBody(statement, end, task, result) == BodyOutcome::Leave) break;
        value += plan.Step;
    }
    return result;
}

int ExecBreak(Q9_Statement *statement, TaskContext *task) {
    if (!task->InLoop) {
        task->SetErrorMsg(kMsgBreakOutsideLoop);
        return -1;
    }
    task->BreakPending = true;
    return Next(statement);
}

int ExecReturn(Q9_Statement *statement, TaskContext *task) {
    Q9_Value result = ReturnResult(statement, task);
    if (!result.Ok()) return -1;
    // A borrowed value must not outlive the variables of the call that returns it.
    result.MakeOwned();
    task->ReturnValue = std::move(result);
    return Next(statement);
}

int ExecHalt(Q9_Statement *statement, TaskContext *task) {
    if (statement->NumArgs > 0) {
        std::string text;
        if (!EvalString(statement->Args[0], text)) return -1;
        task->HaltMessage = std::move(text);
    }
    task->Error.RecordHalt(HALT_STATEMENT, task->CurrentStatement);
    return -1;
}

int ExecPause(Q9_Statement *statement, TaskContext *task) {
    double seconds = 0;
    if (!EvalNumber(statement->Args[0], seconds)) return -1;
    if (!(seconds > 0)) {
        task->SetErrorMsg(kMsgPauseNotPositive);
        return -1;
    }
    // Time the environment keeps the task paused does not count towards the pause.
    double deadline = NowMs() + std::round(seconds * 1000);
    for (;;) {
        if (task->HasRequest()) {
            const double pausedBefore = task->PausedMs;
            if (!task->CheckPoint(statement)) return -1;
            deadline += task->PausedMs - pausedBefore;
        }
        const double remaining = deadline - NowMs();
        if (remaining <= 0) break;
        Q9_SleepMs(remaining <= kPauseFineMs ? kPauseFineStepMs : kPauseCoarseStepMs);
    }
    return Next(statement);
}

namespace {

// Asks the task itself to pause before its next statement and become the debug task. Only the
// task frees its own slot, so a request that arrived since the check point before this statement
// is served first (a pause waits here, a stop ends the task). The mode says paused before the
// request is committed, so that another task pausing all tasks meanwhile does not wait for this
// one.
bool PostDebugRequest(Q9_Statement *statement, TaskContext *task) {
    for (;;) {
        RequestSlot::Claim claim = task->Slot.Post(REQ_DEBUG, false);
        if (claim.Placed()) {
            task->Mode.store(MODE_PAUSED);
            claim.Commit();
            return true;
        }
        if (!task->CheckPoint(statement)) return false;
    }
}

} // namespace

// The task pauses at its next statement as the debug task, and every other task of the run
// pauses too.
int ExecDebug(Q9_Statement *statement, TaskContext *task) {
    if (!PostDebugRequest(statement, task)) return -1;
    if (TaskManager *tasks = task->World ? task->World->Tasks.get() : nullptr)
        tasks->PauseAll(&task->Name);
    return Next(statement);
}

int ExecRandomize(Q9_Statement *statement, TaskContext *task) {
    // The tick count in milliseconds, wrapping as a 32-bit tick counter does.
    task->RandomState = static_cast<uint32_t>(static_cast<uint64_t>(NowMs()));
    return Next(statement);
}

int ExecCall(Q9_Statement *statement, TaskContext *task) {
    CallValue(statement->Args[0], task);
    return Next(statement);
}

int ExecLocal(Q9_Statement *statement, TaskContext *task) {
    ExecuteLocal(statement->Args[0], task);
    return Next(statement);
}

int ExecNothing(Q9_Statement *statement, TaskContext *) {
    return Next(statement);
}

} // namespace q9
