// The statement runner: how one statement runs (DoLine: the check point, the quick forms of
// assignments, then the dispatch), how a block of statements runs, and the choice of the block
// of an If chain, all inline where statements run one after another: in the loops, the If
// executor, the run loop of programs and the loop of function bodies.
#pragma once

#include "core/message_keys.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "runtime/assign.h"
#include "runtime/assign_fast.h"
#include "runtime/calls.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/task_context.h"

#include <atomic>

namespace q9 {

inline int Next(const Q9_Statement *statement) {
    return statement->LineIndx + 1;
}

inline Q9_Statement *StatementAt(const Q9_Statement *owner, int index) {
    return owner->Program->Lines[static_cast<size_t>(index)];
}

inline void NoteErrorStatement(TaskContext *task) {
    if (!task->Error.Statement) task->Error.Statement = task->CurrentStatement;
}

// What every statement does before it runs: it becomes the task's current statement and
// answers a pending request (pause, step, stop) or stops at a breakpoint. False when the task
// must stop.
[[gnu::always_inline]] inline bool EnterStatement(Q9_Statement *statement, TaskContext *task) {
    task->CurrentStatement = statement;
    return !task->HasRequest() || task->StatementCheckPoint(statement);
}

// A failed statement of a program with a file name takes the error, unless a deeper statement
// already did or the error was reported already.
inline void NoteFailedStatement(Q9_Statement *statement, TaskContext *task) {
    if (task->Error.Pending && statement->Program->FileName && !task->Error.Reported &&
        !task->Error.Statement)
        task->Error.Statement = statement;
}

// The rest of a statement whose quick form (if any) did not do it all: 'fast' is what the
// quick form answered.
[[gnu::always_inline]] inline int FinishLine(Q9_Statement *statement, TaskContext *task,
                                             FastPath fast) {
    const int next = fast == FastPath::Failed  ? Next(statement)
                     : HasQuickForm(statement) ? ExecAssignGeneral(statement, task)
                                               : Dispatch(statement, task);
    if (task->Error.Pending && statement->Program->FileName && !task->Error.Reported) {
        if (!task->Error.Statement) task->Error.Statement = statement;
        return -1;
    }
    return next;
}

// The next statement of a run of statements after this one, or -1 when the run must stop.
// Done by a quick form, a statement leaves nothing pending (no error, Break or Return), which
// 'quick' then says: the caller need not look.
[[gnu::always_inline]] inline int DoLineOf(Q9_Statement *statement, TaskContext *task,
                                           bool &quick) {
    quick = false;
    if (!EnterStatement(statement, task)) return -1;
    const FastPath fast = QuickStatement(statement, task);
    if (fast == FastPath::Done) {
        quick = true;
        return Next(statement);
    }
    return FinishLine(statement, task, fast);
}

// Q9_Statement::DoOneLine, inline where statements run one after another.
[[gnu::always_inline]] inline int DoLine(Q9_Statement *statement, TaskContext *task) {
    bool quick = false;
    return DoLineOf(statement, task, quick);
}

// The statements first..end-1 of the owner's program, until one stops the block (see ExecBlock).
// Inline in the loops, which run their bodies many times.
[[gnu::always_inline]] inline int RunStatements(Q9_Statement *owner, int first, int end,
                                                TaskContext *task, bool stopOnBreak) {
    const Q9_Program &program = *owner->Program;
    int i = first;
    while (i >= 0 && i < end) {
        bool quick = false;
        i = DoLineOf(program.Lines[static_cast<size_t>(i)], task, quick);
        if (quick) continue;
        if (task->Error.Pending || task->ReturnValue.Ok() || (stopOnBreak && task->BreakPending))
            break;
    }
    return i;
}

// The number of a condition or count: most are plain comparisons of numbers.
inline bool StatementNumber(Q9_ObjNode *expression, TaskContext *task, double &value) {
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
        after = statement->ChainEnd >= 0 ? statement->ChainEnd : statement->BlockEnd;
        if (NumTruth(condition)) {
            start = statement->LineIndx + 1;
            end = statement->BlockEnd;
            return true;
        }
        if (statement->ChainEnd < 0) {
            start = end = after;
            return true;
        }
        Q9_Statement *clause = StatementAt(statement, statement->BlockEnd);
        if (clause->OpCode != OP_ELSIF) {
            start = statement->BlockEnd + 1;
            end = statement->ChainEnd;
            return true;
        }
        // The ElsIf is not passed to DoOneLine, but errors in its condition belong to it.
        task->CurrentStatement = clause;
        statement = clause;
    }
}

// The value a Return statement hands back (borrowed values as the expression gave them); a
// failure after an error.
[[gnu::always_inline]] inline Q9_Value ReturnResult(Q9_Statement *statement, TaskContext *task) {
    if (statement->NumArgs == 0) return Q9_Value::OfText("");
    Q9_ObjNode *expression = statement->Args[0];
    double number = 0;
    if (QuickNumber(expression, task, number)) return Q9_Value::OfNumber(number);
    Q9_Value value = expression->EvalShape.load(std::memory_order_relaxed) == ShapeCallOperands
                         ? EvalCallOperands(expression, task)
                         : EvalExpr(expression, task);
    if (!value.Ok()) task->SetErrorMsg(kMsgIErr); // unless the evaluation recorded its own error
    return value;
}

} // namespace q9
