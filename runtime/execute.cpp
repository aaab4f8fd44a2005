// Statement execution: the dispatch of DoOneLine, the block loop of compound statements,
// control flow (If, While, Repeat, Break, Return, Halt, Pause, Debug), assignments, and the
// run loop of a program with its error report.
//
// Errors are recorded in the task and never thrown; every loop that runs statements stops as
// soon as it sees the pending error, and the run loop of the program reports it once.
#include "runtime/execute.h"

#include "core/cmd_table.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/calls.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"
#include "runtime/task_manager.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace q9 {

namespace {

// A Repeat without arguments runs "for ever": its counter would need this many steps.
constexpr double kRepeatForeverLimit = 1e20;
// Pause sleeps in short steps near its end and in longer ones before, so that it ends close
// to its deadline and still reacts to requests within about 30 ms.
constexpr double kPauseFineMs = 60;
constexpr auto kPauseFineStep = std::chrono::milliseconds(5);
constexpr auto kPauseCoarseStep = std::chrono::milliseconds(30);

double NowMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

int Next(const Q9_Statement *statement) {
    return statement->LineIndx + 1;
}

Q9_Statement *StatementAt(const Q9_Statement *owner, int index) {
    return owner->Program->Lines[static_cast<size_t>(index)];
}

void NoteErrorStatement(TaskContext *task) {
    if (!task->ErrorStatement) task->ErrorStatement = task->CurrentStatement;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Block ends. Several tasks may run one program: the caches are written with the same value by
// whichever gets there first, so they are accessed atomically, the chain end before the block
// end that announces it.

int ComputeBlockEnd(const Q9_Statement *statement) {
    const Q9_Program &program = *statement->Program;
    int i = statement->LineIndx + 1;
    while (i < program.NumLines &&
           program.Lines[static_cast<size_t>(i)]->Indent > statement->Indent)
        ++i;
    return i;
}

bool IsClauseOf(const Q9_Statement *clause, const Q9_Statement *owner) {
    return (clause->OpCode == OP_ELSE || clause->OpCode == OP_ELSIF) &&
           clause->Indent == owner->Indent;
}

namespace {

// The first statement after the Else/ElsIf clauses that follow an If block at the If's
// indentation, or -1 when none follows.
int ComputeChainEnd(const Q9_Statement *statement, int blockEnd) {
    const Q9_Program &program = *statement->Program;
    int chainEnd = -1;
    int i = blockEnd;
    while (i < program.NumLines && IsClauseOf(program.Lines[static_cast<size_t>(i)], statement)) {
        ++i;
        while (i < program.NumLines &&
               program.Lines[static_cast<size_t>(i)]->Indent > statement->Indent)
            ++i;
        chainEnd = i;
    }
    return chainEnd;
}

int BlockEndOf(Q9_Statement *statement) {
    std::atomic_ref<int> cache(statement->BlockEnd);
    int end = cache.load(std::memory_order_acquire);
    if (end < 0) {
        end = ComputeBlockEnd(statement);
        cache.store(end, std::memory_order_release);
    }
    return end;
}

struct IfShape {
    int BlockEnd;
    int ChainEnd;
};

[[gnu::always_inline]] inline IfShape IfShapeOf(Q9_Statement *statement) {
    std::atomic_ref<int> blockCache(statement->BlockEnd);
    std::atomic_ref<int> chainCache(statement->ChainEnd);
    const int cached = blockCache.load(std::memory_order_acquire);
    if (cached >= 0) return {cached, chainCache.load(std::memory_order_relaxed)};
    const int blockEnd = ComputeBlockEnd(statement);
    const int chainEnd = ComputeChainEnd(statement, blockEnd);
    chainCache.store(chainEnd, std::memory_order_relaxed);
    blockCache.store(blockEnd, std::memory_order_release);
    return {blockEnd, chainEnd};
}

int Dispatch(Q9_Statement *statement, TaskContext *task);

// What every statement does before it runs: it becomes the task's current statement and
// answers a pending request (pause, step, stop). False when the task must stop.
[[gnu::always_inline]] inline bool EnterStatement(Q9_Statement *statement, TaskContext *task) {
    task->CurrentStatement = statement;
    return !task->HasRequest() || task->CheckPoint(statement);
}

// A failed statement of a program with a file name takes the error, unless a deeper statement
// already did or the error was reported already.
void NoteFailedStatement(Q9_Statement *statement, TaskContext *task) {
    if (task->ErrorPending && statement->Program->FileName && !task->ErrorReported &&
        !task->ErrorStatement)
        task->ErrorStatement = statement;
}

// The common case of a task-local variable that exists getting a number computed without side
// effects: no value to build, no cell to make. False when the general path must run (which
// then computes the number again: nothing has happened yet).
[[gnu::always_inline]] inline bool QuickAssign(const Q9_ObjNode *target,
                                               const Q9_ObjNode *expression, TaskContext *task) {
    double number = 0;
    if (target->Type != NK_NAME || !QuickNumber(expression, task, number)) return false;
    Q9_Var *cell = task->Locals->Find(target->LowerName());
    if (!cell) return false;
    cell->SetNumber(number);
    return true;
}

// How a plain assignment is written, noted on its first run (several tasks write the same).
enum AssignForm : int {
    ASSIGN_FORM_OTHER = 0,
    // "x = x <op> ...": a numeric operator whose left operand is the variable assigned
    ASSIGN_FORM_UPDATE = 1,
    // "x = ...": any other assignment of a task-local variable
    ASSIGN_FORM_NAME = 2,
    // "x = x . y . z ..." where y, z, ... are expressions that only read (see ReadsOnly)
    ASSIGN_FORM_APPEND = 3,
};

// The most pieces "s = s . a . b ..." appends in place.
constexpr int kAppendPieces = 8;

// Built-ins that run program text, change a variable they are given or wait at a check point
// (where the task may run event handlers and interrupts): any of these could change the text
// that is being appended to while the pieces are evaluated.
constexpr std::string_view kBuiltInsThatMayWrite[] = {"d",    "exec",  "get_char", "pop",
                                                      "push", "shift", "wait"};

// Whether evaluating the tree can only read variables: it calls no user function and none of
// the built-ins above. Such a piece of "s = s . piece" can be evaluated before s grows, with
// the same result as the general path, which reads s first.
bool ReadsOnly(const Q9_ObjNode *node) {
    if (!node) return true;
    switch (node->Type) {
    case NK_UCALL:
    case NK_DCALL:
    case NK_INDIRECT:
        return false;
    case NK_BCALL:
        for (std::string_view name : kBuiltInsThatMayWrite) {
            if (name == node->LowerName()) return false;
        }
        break;
    default:
        break;
    }
    if (!ReadsOnly(node->Left) || !ReadsOnly(node->Right)) return false;
    for (int i = 0; i < node->NumItems; ++i) {
        if (!ReadsOnly(node->Items[i])) return false;
    }
    return true;
}

// "s . a . b ..." (the operator groups to the left) whose first operand is the variable
// assigned and whose other operands only read.
bool IsAppendOf(const Q9_ObjNode *target, const Q9_ObjNode *expression) {
    int pieces = 0;
    for (; expression->Type == NK_CONCAT; expression = expression->Left) {
        if (++pieces > kAppendPieces || !ReadsOnly(expression->Right)) return false;
    }
    return pieces > 0 && expression->Type == NK_NAME &&
           std::strcmp(expression->LowerName(), target->LowerName()) == 0;
}

int AssignFormOf(Q9_Statement *statement) {
    std::atomic_ref<int> cache(statement->AssignForm);
    int form = cache.load(std::memory_order_relaxed);
    if (form >= 0) return form;
    const Q9_ObjNode *target = statement->Args[0];
    const Q9_ObjNode *expression = statement->Args[1];
    form = ASSIGN_FORM_OTHER;
    if (target->Type == NK_NAME) {
        form = IsNumericOperator(expression->Type) && expression->Left->Type == NK_NAME &&
                       std::strcmp(expression->Left->LowerName(), target->LowerName()) == 0
                   ? ASSIGN_FORM_UPDATE
               : IsAppendOf(target, expression) ? ASSIGN_FORM_APPEND
                                                : ASSIGN_FORM_NAME;
    }
    cache.store(form, std::memory_order_relaxed);
    return form;
}

// "x = x + 1" and the like on a task-local number: the variable is found once, for reading and
// for writing. False, with nothing done, when the general path must run.
[[gnu::always_inline]] inline bool QuickUpdate(const Q9_Statement *statement, TaskContext *task) {
    const Q9_ObjNode *expression = statement->Args[1];
    Q9_Var *cell = task->Locals->Find(statement->Args[0]->LowerName());
    double right = 0;
    if (!cell || cell->Type != Q9T_NUMBER || !QuickNumber(expression->Right, task, right))
        return false;
    if (expression->Type == NK_ADD) { // the usual one: a sum or a count
        cell->Num += right;
        return true;
    }
    return ApplyNumericOperator(expression->Type, cell->Num, right, cell->Num);
}

// What a quick form did.
enum class QuickOutcome {
    Done,    // the statement ran
    General, // a plain assignment that needs the general path (nothing was done)
    Failed,  // the statement ran into an error, which is pending
    Other,   // any other statement (nothing was done)
};

// Reads one piece of "s = s . piece ..." into 'operand'. Constants and other task-local
// variables are read directly; anything else is evaluated into 'held'. A piece that is the
// text itself (under its own or another name) is copied, since the text is about to grow.
// False with an error pending where the general path would fail at this piece.
bool ReadAppendPiece(Q9_ObjNode *piece, const Q9_Var *cell, TaskContext *task, Q9_Value &held,
                     Q9_Operand &operand) {
    if (piece->Type == NK_STRING) {
        operand = Q9_Operand::String(piece->Data.Str);
        return true;
    }
    if (piece->Type == NK_NUMBER) {
        operand = Q9_Operand::Number(piece->Data.Num);
        return true;
    }
    if (piece->Type == NK_NAME) {
        const Q9_Var *other = task->Locals->Find(piece->LowerName());
        if (other && other != cell && other->Type == Q9T_NUMBER) {
            operand = Q9_Operand::Number(other->Num);
            return true;
        }
        if (other && other != cell && other->Type == Q9T_STRING) {
            operand = Q9_Operand::String(other->Str);
            return true;
        }
    }
    held.Eval(piece, task);
    if (!held.Ok()) {
        task->SetErrorMsg("iErr"); // unless the evaluation recorded its own error
        return false;
    }
    if (held.IsList() || held.IsAArray()) { // a text joined with a list or an array
        ReportEvalError(held.IsList() ? ES_LIST_IN_EXPR : ES_AARRAY_IN_EXPR, nullptr);
        return false;
    }
    if (held.IsNumber()) {
        operand = Q9_Operand::Number(held.Out.Num);
        return true;
    }
    if (held.Kind == RK_STRING && held.Out.Str == cell->Str) {
        held.Out.Str = Q9_StrDup(held.Out.Str);
        held.Kind = RK_STRING_OWNED;
    }
    operand = Q9_Operand::String(held.Out.Str);
    return true;
}

// "s = s . piece" (or "s = s . a . b ...") on a task-local text: the pieces are evaluated from
// left to right, as the general path does after reading s, and then appended in place, so that
// a text built piece by piece costs time in proportion to its length. Only pieces that cannot
// change s are admitted (see ReadsOnly), so reading s first or last gives the same text. When
// s is not a task-local text the general path runs, with nothing done.
[[gnu::always_inline]] inline QuickOutcome QuickAppend(const Q9_Statement *statement,
                                                       TaskContext *task) {
    Q9_Var *cell = task->Locals->Find(statement->Args[0]->LowerName());
    if (!cell || cell->Type != Q9T_STRING) return QuickOutcome::General;
    Q9_ObjNode *nodes[kAppendPieces];
    int count = 0;
    for (const Q9_ObjNode *node = statement->Args[1]; node->Type == NK_CONCAT; node = node->Left)
        nodes[count++] = node->Right; // the last piece comes first in the tree
    Q9_Operand pieces[kAppendPieces];
    Q9_Value held[kAppendPieces];
    for (int i = 0; i < count; ++i) {
        if (!ReadAppendPiece(nodes[count - 1 - i], cell, task, held[i], pieces[i]))
            return QuickOutcome::Failed;
    }
    for (int i = 0; i < count; ++i)
        AppendOperandText(cell->Str, pieces[i]);
    return QuickOutcome::Done;
}

[[gnu::noinline]] int ExecAssignGeneral(Q9_Statement *statement, TaskContext *task);

// The quick forms of a plain assignment whose form was noted by an earlier run: done right
// where statements run one after another.
[[gnu::always_inline]] inline QuickOutcome QuickStatement(Q9_Statement *statement,
                                                          TaskContext *task) {
    if (statement->OpCode != OP_ASSIGN) return QuickOutcome::Other;
    const int form = std::atomic_ref<int>(statement->AssignForm).load(std::memory_order_relaxed);
    if (form == ASSIGN_FORM_UPDATE)
        return QuickUpdate(statement, task) ? QuickOutcome::Done : QuickOutcome::General;
    if (form == ASSIGN_FORM_NAME) {
        return QuickAssign(statement->Args[0], statement->Args[1], task) ? QuickOutcome::Done
                                                                         : QuickOutcome::General;
    }
    if (form == ASSIGN_FORM_APPEND) return QuickAppend(statement, task);
    return QuickOutcome::Other;
}

// Q9_Statement::DoOneLine, inline where statements run one after another.
[[gnu::always_inline]] inline int DoLine(Q9_Statement *statement, TaskContext *task) {
    if (!EnterStatement(statement, task)) return -1;
    const QuickOutcome quick = QuickStatement(statement, task);
    if (quick == QuickOutcome::Done) return Next(statement);
    const int next = quick == QuickOutcome::General  ? ExecAssignGeneral(statement, task)
                     : quick == QuickOutcome::Failed ? Next(statement)
                                                     : Dispatch(statement, task);
    if (task->ErrorPending && statement->Program->FileName && !task->ErrorReported) {
        if (!task->ErrorStatement) task->ErrorStatement = statement;
        return -1;
    }
    return next;
}

// The statements first..end-1 of the owner's program, until one stops the block (see ExecBlock).
// Inline in the loops, which run their bodies many times.
[[gnu::always_inline]] inline int RunStatements(Q9_Statement *owner, int first, int end,
                                                TaskContext *task, bool stopOnBreak) {
    const Q9_Program &program = *owner->Program;
    int i = first;
    while (i >= 0 && i < end) {
        i = DoLine(program.Lines[static_cast<size_t>(i)], task);
        if (task->ErrorPending || task->ReturnValue || (stopOnBreak && task->BreakPending)) break;
    }
    return i;
}

// ---------------------------------------------------------------------------------------------
// Control flow

// The number of a condition or count: most are plain comparisons of numbers.
bool StatementNumber(Q9_ObjNode *expression, TaskContext *task, double &value) {
    return QuickNumber(expression, task, value) || EvalNumber(expression, value);
}

// Evaluates the conditions of the If chain that starts at 'statement' (an If or ElsIf), the
// ElsIf clauses becoming the current statement in turn, and chooses the block to run: the
// statements start..end-1, after which the run goes on at 'after' (the end of the chain).
// When no block runs, start and end are 'after'. False after an error.
[[gnu::always_inline]] inline bool ChooseIfBlock(Q9_Statement *statement, TaskContext *task,
                                                 int &start, int &end, int &after) {
    for (;;) {
        double condition = 0;
        if (!StatementNumber(statement->Args[0], task, condition)) return false;
        const IfShape shape = IfShapeOf(statement);
        after = shape.ChainEnd >= 0 ? shape.ChainEnd : shape.BlockEnd;
        if (NumTruth(condition)) {
            start = statement->LineIndx + 1;
            end = shape.BlockEnd;
            return true;
        }
        if (shape.ChainEnd < 0) {
            start = end = after;
            return true;
        }
        Q9_Statement *clause = StatementAt(statement, shape.BlockEnd);
        if (clause->OpCode != OP_ELSIF) {
            start = shape.BlockEnd + 1;
            end = shape.ChainEnd;
            return true;
        }
        // The ElsIf is not passed to DoOneLine, but errors in its condition belong to it.
        task->CurrentStatement = clause;
        statement = clause;
    }
}

int ExecIf(Q9_Statement *statement, TaskContext *task) {
    int start = 0;
    int end = 0;
    int after = 0;
    if (!ChooseIfBlock(statement, task, start, end, after)) return -1;
    if (start < end) RunStatements(statement, start, end, task, true);
    if (task->ErrorPending) {
        NoteErrorStatement(task);
        return -1;
    }
    return after;
}

// An Else or ElsIf that no If owns: its If is missing or indented differently.
int ExecOrphanClause(Q9_Statement *, TaskContext *task) {
    task->SetErrorMsg("35");
    return -1;
}

// What a loop does after one run of its body: go on, or leave with a result index.
enum class BodyOutcome { Continue, Leave };

BodyOutcome AfterBody(TaskContext *task, int blockEnd, int &result) {
    if (task->BreakPending) {
        task->BreakPending = false;
        result = blockEnd;
        return BodyOutcome::Leave;
    }
    if (task->ErrorPending) {
        NoteErrorStatement(task);
        result = -1;
        return BodyOutcome::Leave;
    }
    return task->ReturnValue ? BodyOutcome::Leave : BodyOutcome::Continue;
}

// One run of a loop's body (the statements after 'loop' up to 'end'): Continue when it ran to
// its end with nothing pending; otherwise what AfterBody says, with 'result' set as it sets it.
[[gnu::always_inline]] inline BodyOutcome RunLoopBody(Q9_Statement *loop, int end,
                                                      TaskContext *task, int &result) {
    const Q9_Program &program = *loop->Program;
    int i = loop->LineIndx + 1;
    while (i >= 0 && i < end) {
        i = DoLine(program.Lines[static_cast<size_t>(i)], task);
        if (task->ErrorPending || task->ReturnValue || task->BreakPending) {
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

int ExecWhile(Q9_Statement *statement, TaskContext *task) {
    const int end = BlockEndOf(statement);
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
        task->SetErrorMsg("25");
        return false;
    }
    double to = 0;
    if (!EvalNumber(statement->Args[1], plan.From) || !EvalNumber(statement->Args[2], to))
        return false;
    if (statement->NumArgs == 4 && !EvalNumber(statement->Args[3], plan.Step)) return false;
    if (plan.Step == 0) {
        task->SetErrorMsg("27");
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
        if (entry && removals == locals.Removals() && entry->Owned) {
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
    uint64_t removals = 0;
};

int ExecRepeat(Q9_Statement *statement, TaskContext *task) {
    const int end = BlockEndOf(statement);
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
        task->SetErrorMsg("78");
        return -1;
    }
    task->BreakPending = true;
    return Next(statement);
}

// The value a Return statement hands back, into an empty result. False after an error.
[[gnu::always_inline]] inline bool ReturnResult(Q9_Statement *statement, TaskContext *task,
                                                Q9_CallResult &result) {
    if (statement->NumArgs == 0) {
        result.Node = Q9_ObjNode::MakeString("");
        return true;
    }
    Q9_ObjNode *expression = statement->Args[0];
    if (QuickNumber(expression, task, result.Number)) {
        result.IsNumber = true;
        return true;
    }
    Q9_Value value;
    if (expression->EvalShape.load(std::memory_order_relaxed) == Q9_ObjNode::ShapeCallOperands)
        value.Kind = EvaluateCallOperands(expression, value.Out, task);
    else
        value.Eval(expression, task);
    if (!value.Ok()) {
        task->SetErrorMsg("iErr"); // unless the evaluation recorded its own error
        return false;
    }
    if (value.IsNumber()) {
        result.IsNumber = true;
        result.Number = value.Out.Num;
    } else {
        result.Node = value.TakeNode();
    }
    return true;
}

int ExecReturn(Q9_Statement *statement, TaskContext *task) {
    Q9_CallResult result;
    if (!ReturnResult(statement, task, result)) return -1;
    delete task->ReturnValue;
    task->ReturnValue = result.IsNumber ? MakeNumberResult(result.Number) : result.Node;
    return Next(statement);
}

int ExecHalt(Q9_Statement *statement, TaskContext *task) {
    if (statement->NumArgs > 0) {
        std::string text;
        if (!EvalString(statement->Args[0], text)) return -1;
        task->HaltMessage = std::move(text);
    }
    if (task->ErrorPending) return -1;
    task->HaltKind = HALT_STATEMENT;
    task->ErrorText.clear();
    NoteErrorStatement(task);
    task->ErrorPending = true;
    return -1;
}

int ExecPause(Q9_Statement *statement, TaskContext *task) {
    double seconds = 0;
    if (!EvalNumber(statement->Args[0], seconds)) return -1;
    if (!(seconds > 0)) {
        task->SetErrorMsg("48");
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
        std::this_thread::sleep_for(remaining <= kPauseFineMs ? kPauseFineStep : kPauseCoarseStep);
    }
    return Next(statement);
}

// Asks the task itself to pause before its next statement and become the debug task. Only the
// task frees its own slot, so a request that arrived since the check point before this statement
// is served first (a pause waits here, a stop ends the task). The mode says paused before the
// request is committed, so that another task pausing all tasks meanwhile does not wait for this
// one.
bool PostDebugRequest(Q9_Statement *statement, TaskContext *task) {
    while (task->PostRequest(REQ_DEBUG, false) != 0) {
        if (!task->CheckPoint(statement)) return false;
    }
    task->Mode.store(MODE_PAUSED);
    task->CommitRequest();
    return true;
}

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
    Q9_CallResult result;
    if (CallValue(statement->Args[0], task, result)) DiscardResult(result.Node);
    return Next(statement);
}

int ExecLocal(Q9_Statement *statement, TaskContext *task) {
    doFCallLocal(statement->Args[0], task, CALL_LOCAL);
    return Next(statement);
}

int ExecNothing(Q9_Statement *statement, TaskContext *) {
    return Next(statement);
}

// ---------------------------------------------------------------------------------------------
// Assignments

// Evaluates the right side into 'value'; false (with an error pending) when there is none.
bool EvaluateValue(Q9_ObjNode *expression, Q9_Value &value, TaskContext *task) {
    value.Eval(expression, task);
    if (value.Ok()) return true;
    task->SetErrorMsg("iErr"); // unless the evaluation recorded its own error
    return false;
}

// Gives an existing cell the payload of a fresh one (which is destroyed). Changing the cell
// in place keeps indirect parameters that name it bound to the new value.
void MoveIntoCell(Q9_Var *cell, Q9_Var *fresh) {
    switch (fresh->Type) {
    case Q9T_NUMBER:
        cell->SetNumber(fresh->Num);
        break;
    case Q9T_STRING:
        cell->TakeString(static_cast<char *>(fresh->Release()));
        break;
    case Q9T_LIST:
        cell->SetList(static_cast<Q9_List *>(fresh->Release()));
        break;
    case Q9T_AARRAY:
        cell->SetAArray(static_cast<Q9_VarTable *>(fresh->Release()));
        break;
    default:
        InternalError("Q9_Statement::DoOneLine: assigned value of type %ld",
                      static_cast<long>(fresh->Type));
    }
    delete fresh;
}

// The variable is looked up after the right side has been evaluated: a call on the right may
// create, replace or destroy it, and a plain lookup has no effects of its own to reorder.
void AssignVariable(Q9_ObjNode *target, Q9_ObjNode *expression, TaskContext *task) {
    Q9_Value value;
    if (!EvaluateValue(expression, value, task)) return;
    Q9_VarTable &table = ScopeTableOf(task, target->Type);
    Q9_Var *cell = table.Find(target->LowerName());
    if (cell && value.Kind == RK_NUMBER) { // the common case: no cell to build
        cell->SetNumber(value.Out.Num);
        return;
    }
    Q9_Var *fresh = value.TakeCell();
    if (cell)
        MoveIntoCell(cell, fresh);
    else
        table.Set(target->LowerName(), fresh, true, true);
}

// The element is looked up before the right side (its index and containers come first), and
// again afterwards when the right side could have replaced or destroyed it.
void AssignElement(Q9_ObjNode *target, Q9_ObjNode *expression, TaskContext *task) {
    Q9_Var *cell = nullptr;
    if (!FindElement(target, false, cell)) return;
    Q9_Value value;
    if (!EvaluateValue(expression, value, task)) return;
    if (cell && MayChangeValues(expression) && !FindElement(target, false, cell)) return;
    Q9_Var *fresh = value.TakeCell();
    if (cell)
        MoveIntoCell(cell, fresh);
    else
        StoreElement(target, fresh);
}

void Assign(Q9_Statement *statement, TaskContext *task) {
    Q9_ObjNode *target = statement->Args[0];
    switch (target->Type) {
    case NK_NAME:
    case NK_CNAME:
    case NK_GNAME:
        AssignVariable(target, statement->Args[1], task);
        return;
    case NK_AELEM:
    case NK_CAELEM:
    case NK_GAELEM:
    case NK_LELEM:
    case NK_CLELEM:
    case NK_GLELEM:
        AssignElement(target, statement->Args[1], task);
        return;
    default:
        InternalError("CompiledLine::NAME: illegal Args[0]->Type = 0x%08lX",
                      static_cast<unsigned long>(target->Type));
    }
}

// Common and global assignments hold their scope's lock for the whole statement, so that
// they are atomic with respect to the other tasks' assignments of that scope.
[[gnu::noinline]] int ExecAssignGeneral(Q9_Statement *statement, TaskContext *task) {
    if (statement->NumArgs != 2) {
        task->SetErrorMsg("4");
        return -1;
    }
    if (statement->OpCode == OP_ASSIGN_COMMON) {
        CommonScopeLock lock(task);
        Assign(statement, task);
    } else if (statement->OpCode == OP_ASSIGN_GLOBAL) {
        GlobalScopeLock lock(task);
        Assign(statement, task);
    } else {
        Assign(statement, task);
    }
    return Next(statement);
}

// The quick forms are tried first; everything else (and every failure) takes the general path.
int ExecAssign(Q9_Statement *statement, TaskContext *task) {
    if (statement->OpCode == OP_ASSIGN && statement->NumArgs == 2) {
        const int form = AssignFormOf(statement);
        if (form == ASSIGN_FORM_APPEND) {
            const QuickOutcome outcome = QuickAppend(statement, task);
            if (outcome != QuickOutcome::General) return Next(statement);
        } else if (form == ASSIGN_FORM_UPDATE
                       ? QuickUpdate(statement, task)
                       : QuickAssign(statement->Args[0], statement->Args[1], task)) {
            return Next(statement);
        }
    }
    return ExecAssignGeneral(statement, task);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

// Statements of the drawing engine and of later parts of the runner: they run through the
// executor slots, which stay empty until their part installs them.
constexpr int kEngineOps[] = {
    OP_BACKGROUND, OP_BACKWARD, OP_CANVAS,   OP_CIRCLE, OP_COLOR,   OP_DOWN,  OP_FILL,  OP_FORWARD,
    OP_GOTO,       OP_IMPORT,   OP_LEFT,     OP_PEN,    OP_PICTURE, OP_PRINT, OP_RIGHT, OP_SOUND,
    OP_STAMP,      OP_SPRITE,   OP_STRAIGHT, OP_TEXT,   OP_TASK,    OP_UP,    OP_WIDTH,
};

std::array<std::atomic<Q9_Executor>, OP_COUNT> g_engineExecutors{};

int ExecEngine(Q9_Statement *statement, TaskContext *task) {
    const int op = statement->OpCode;
    const Q9_Executor executor =
        g_engineExecutors[static_cast<size_t>(op)].load(std::memory_order_acquire);
    if (!executor) {
        task->SetErrorMsg("2", Q9_CmdTable::Instance().OpName(op));
        return -1;
    }
    const int next = executor(statement, task);
    return next < 0 ? Next(statement) : next;
}

using CoreExecutor = int (*)(Q9_Statement *statement, TaskContext *task);

struct CoreEntry {
    int Op;
    CoreExecutor Run;
};

constexpr CoreEntry kCoreExecutors[] = {
    {OP_EMPTY, ExecNothing},        {OP_ASSIGN, ExecAssign},     {OP_ASSIGN_COMMON, ExecAssign},
    {OP_ASSIGN_GLOBAL, ExecAssign}, {OP_BREAK, ExecBreak},       {OP_CALL, ExecCall},
    {OP_DEBUG, ExecDebug},          {OP_ELSE, ExecOrphanClause}, {OP_ELSIF, ExecOrphanClause},
    {OP_FUNCTION, ExecNothing},     {OP_HALT, ExecHalt},         {OP_IF, ExecIf},
    {OP_LIBRARY, ExecNothing},      {OP_LOCAL, ExecLocal},       {OP_PAUSE, ExecPause},
    {OP_REPEAT, ExecRepeat},        {OP_RETURN, ExecReturn},     {OP_RANDOMIZE, ExecRandomize},
    {OP_WHILE, ExecWhile},
};

constexpr std::array<CoreExecutor, OP_COUNT> MakeDispatchTable() {
    std::array<CoreExecutor, OP_COUNT> table{};
    for (const CoreEntry &entry : kCoreExecutors)
        table[static_cast<size_t>(entry.Op)] = entry.Run;
    for (const int op : kEngineOps)
        table[static_cast<size_t>(op)] = ExecEngine;
    return table;
}

constexpr std::array<CoreExecutor, OP_COUNT> kDispatch = MakeDispatchTable();

bool IsEngineOp(int op) {
    return op >= 0 && op < OP_COUNT && kDispatch[static_cast<size_t>(op)] == ExecEngine;
}

int Dispatch(Q9_Statement *statement, TaskContext *task) {
    const int op = statement->OpCode;
    const CoreExecutor executor =
        op >= 0 && op < OP_COUNT ? kDispatch[static_cast<size_t>(op)] : nullptr;
    if (!executor)
        InternalError("Q9_Statement::DoOneLine: illegal op code %ld, srcLineNum=%ld",
                      static_cast<long>(op), static_cast<long>(statement->srcLineNum));
    return executor(statement, task);
}

// ---------------------------------------------------------------------------------------------
// The run loop's error handling

// A program with a file name attaches the error to its statement and reports it to the host
// (the first failing task of a run wins there). The error statement must be one of this
// program's statements for ErrorLine to name it; otherwise the statement just executed, which
// led to the error, stands for it.
void ReportProgramError(Q9_Program &program, Q9_Statement *executed, TaskContext *task) {
    // Code run for the host (an evaluation, taskinterrupt) hands its error back to the host,
    // which clears it: it neither stops the run nor marks the statement. The same holds for
    // the first argument of d(), which clears an error or hands it on unreported.
    if (task->InHostRequest || task->RecoverDepth > 0) {
        task->ErrorReported = true;
        return;
    }
    Q9_Statement *statement = task->ErrorStatement;
    if (!statement || statement->Program != &program) statement = executed;
    task->ErrorStatement = statement;
    bool attachedNow = false;
    {
        std::lock_guard<std::mutex> lock(task->World->MessageLock);
        program.Status = Q9_STATUS_RUN_ERROR;
        if (!statement->ErrMsg) {
            statement->ErrMsg = task->ErrorText;
            attachedNow = true;
        }
        program.ErrorLine = statement->LineIndx;
    }
    if (attachedNow) program.DisplayErr();
    task->ErrorReported = true;
}

// exec() code has no file name: its error is wrapped once, so that the statement that called
// exec() reports one error naming the inner one.
void WrapExecError(TaskContext *task) {
    if (task->ExecRewrapped) return;
    const std::string wrapped = FormatMsg(MSG_ETR, "whileEx", task->ErrorText.c_str());
    task->ClearError();
    task->SetError(wrapped);
    task->ErrorStatement = nullptr; // the calling statement takes the error
    task->ExecRewrapped = true;
}

void HandleRunError(Q9_Program &program, Q9_Statement *executed, TaskContext *task) {
    delete task->ReturnValue;
    task->ReturnValue = nullptr;
    if (program.FileName)
        ReportProgramError(program, executed, task);
    else
        WrapExecError(task);
}

} // namespace

int ExecBlock(Q9_Statement *owner, int first, int end, TaskContext *task, bool stopOnBreak) {
    return RunStatements(owner, first, end, task, stopOnBreak);
}

void SetStatementExecutor(int op, Q9_Executor executor) {
    if (!IsEngineOp(op))
        InternalError("SetStatementExecutor: op code %ld has no executor slot",
                      static_cast<long>(op));
    g_engineExecutors[static_cast<size_t>(op)].store(executor, std::memory_order_release);
}

int Q9_Statement::DoOneLine(TaskContext *task) {
    return DoLine(this, task);
}

Q9_ObjNode *Q9_Program::Run(int start) {
    TaskContext *task = CurrentTask();
    if (!task) InternalError("Q9_Program::Run: no task on this thread");
    return RunInTask(*this, start, task);
}

Q9_ObjNode *RunInTask(Q9_Program &program, int start, TaskContext *task) {
    if (task->ErrorPending) return MakeEmptyTextResult();
    // Several tasks may run one function body: only a change of the status is written.
    if (program.Status != Q9_STATUS_READY) program.Status = Q9_STATUS_READY;
    int i = start;
    while (i >= 0 && i < program.NumLines && !task->ErrorPending) {
        Q9_Statement *statement = program.Lines[static_cast<size_t>(i)];
        i = DoLine(statement, task);
        if (task->ErrorPending && !task->ErrorReported) {
            HandleRunError(program, statement, task);
            return nullptr;
        }
        if (Q9_ObjNode *value = task->ReturnValue) {
            task->ReturnValue = nullptr;
            return value;
        }
    }
    return MakeEmptyTextResult();
}

namespace {

// How a run of statements of a function body ended.
enum class BodyFlow {
    Next,     // it reached the end of its statements
    Returned, // a Return gave the call's result
    Stopped,  // an error is pending, or the task must stop
};

// The statements i..end-1 of a function body. If chains and Return are done here, so that a
// call's number result comes back without a node and the chosen block of an If runs in a
// call of this function instead of through the If's executor; every other statement runs as
// DoOneLine runs it. 'executed' is the statement that ran last (for the error report).
BodyFlow RunBodyStatements(Q9_Program &body, int i, int end, TaskContext *task,
                           Q9_CallResult &result, Q9_Statement *&executed);

// RunBodyStatements, inline in RunFunctionBody for the body's own statements.
[[gnu::always_inline]] inline BodyFlow RunBodyLoop(Q9_Program &body, int i, int end,
                                                   TaskContext *task, Q9_CallResult &result,
                                                   Q9_Statement *&executed) {
    while (i >= 0 && i < end) {
        Q9_Statement *statement = body.Lines[static_cast<size_t>(i)];
        executed = statement;
        if (statement->OpCode == OP_IF) {
            if (!EnterStatement(statement, task)) return BodyFlow::Stopped;
            int start = 0;
            int blockEnd = 0;
            int after = 0;
            if (!ChooseIfBlock(statement, task, start, blockEnd, after)) {
                NoteFailedStatement(statement, task);
                return BodyFlow::Stopped;
            }
            if (start + 1 == blockEnd &&
                body.Lines[static_cast<size_t>(start)]->OpCode == OP_RETURN) {
                i = start; // a block of one Return ("If n < 2" / "Return n"): no need to come back
                continue;
            }
            if (start < blockEnd) {
                const BodyFlow flow =
                    RunBodyStatements(body, start, blockEnd, task, result, executed);
                if (flow != BodyFlow::Next) return flow;
            }
            i = after;
        } else if (statement->OpCode == OP_RETURN) {
            if (!EnterStatement(statement, task)) return BodyFlow::Stopped;
            if (!ReturnResult(statement, task, result)) {
                NoteFailedStatement(statement, task);
                return BodyFlow::Stopped;
            }
            return BodyFlow::Returned;
        } else {
            i = DoLine(statement, task);
            if (task->ErrorPending) return BodyFlow::Stopped;
            if (task->ReturnValue) { // a Return inside a loop
                result.Node = task->ReturnValue;
                task->ReturnValue = nullptr;
                return BodyFlow::Returned;
            }
        }
    }
    return i < 0 ? BodyFlow::Stopped : BodyFlow::Next;
}

BodyFlow RunBodyStatements(Q9_Program &body, int i, int end, TaskContext *task,
                           Q9_CallResult &result, Q9_Statement *&executed) {
    return RunBodyLoop(body, i, end, task, result, executed);
}

} // namespace

bool RunFunctionBody(Q9_Program &body, TaskContext *task, Q9_CallResult &result) {
    if (task->ErrorPending) return false;
    if (body.Status != Q9_STATUS_READY) body.Status = Q9_STATUS_READY;
    Q9_Statement *executed = nullptr;
    // The call frame cleared the loop and Break flags: a Break here is an error, as in RunInTask.
    const BodyFlow flow = RunBodyLoop(body, 1, body.NumLines, task, result, executed);
    if (task->ErrorPending) {
        if (!task->ErrorReported) HandleRunError(body, executed, task);
        delete result.Node;
        result = {};
        return false;
    }
    if (flow != BodyFlow::Returned) result.Node = MakeEmptyTextResult();
    return true;
}

} // namespace q9
