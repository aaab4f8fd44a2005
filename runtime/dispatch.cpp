/*
 * Turns a statement's op code into the function that runs it. A table built at compile time leads
 * the language's own statements straight to their executors, and the engine statements to one
 * shared function, ExecEngine. That function finds the real executor in a slot filled at run time
 * by SetStatementExecutor, so a slot can change while the table stays constant.
 */
#include "runtime/dispatch.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/statement.h"
#include "runtime/assign.h"
#include "runtime/control_flow.h"
#include "runtime/statement_runner.h"
#include "runtime/task_context.h"

#include <array>
#include <atomic>

namespace q9 {

namespace {

// Statements of the drawing engine, and Task: they run through the executor slots, which
// stay empty until their registration installs them.
constexpr int kEngineOps[] = {
    OP_BACKGROUND, OP_BACKWARD, OP_CANVAS,   OP_CIRCLE, OP_COLOR,   OP_DOWN,  OP_FILL,  OP_FORWARD,
    OP_GOTO,       OP_IMPORT,   OP_LEFT,     OP_PEN,    OP_PICTURE, OP_PRINT, OP_RIGHT, OP_SOUND,
    OP_STAMP,      OP_SPRITE,   OP_STRAIGHT, OP_TEXT,   OP_TASK,    OP_UP,    OP_WIDTH,
};

// Indexed by op code like the table, so the entries of core statements exist but stay empty.
// Atomic, so that one thread can install an executor while another runs statements.
std::array<std::atomic<Q9_Executor>, OP_COUNT> g_engineExecutors{};
// The statements that hold a block (Fill, Picture) run it themselves: the run goes on at its
// end. Read from the keyword table when the executor is installed.
std::array<std::atomic<bool>, OP_COUNT> g_engineHoldsBlock{};

int ExecEngine(Q9_Statement *statement, TaskContext *task) {
    const int op = statement->OpCode;
    // The acquire pairs with the release in SetStatementExecutor: whoever sees an executor also
    // sees the block flag stored before it, which is why the flag can be read relaxed below.
    const Q9_Executor executor =
        g_engineExecutors[static_cast<size_t>(op)].load(std::memory_order_acquire);
    if (!executor) {
        task->SetErrorMsg(kMsgNotInThisRunner, Q9_CmdTable::Instance().OpName(op));
        return -1;
    }
    executor(statement, task);
    return g_engineHoldsBlock[static_cast<size_t>(op)].load(std::memory_order_relaxed)
               ? statement->BlockEnd
               : Next(statement);
}

using CoreExecutor = int (*)(Q9_Statement *statement, TaskContext *task);

struct CoreEntry {
    int Op;
    CoreExecutor Run;
};

// The order of the rows does not matter, since each is placed by its op code. A code in neither
// this list nor kEngineOps keeps a null entry, which Dispatch reports as illegal.
constexpr CoreEntry kCoreExecutors[] = {
    {OP_EMPTY, ExecNothing},        {OP_ASSIGN, ExecAssign},     {OP_ASSIGN_COMMON, ExecAssign},
    {OP_ASSIGN_GLOBAL, ExecAssign}, {OP_BREAK, ExecBreak},       {OP_CALL, ExecCall},
    {OP_DEBUG, ExecDebug},          {OP_ELSE, ExecOrphanClause}, {OP_ELSIF, ExecOrphanClause},
    {OP_FUNCTION, ExecNothing},     {OP_HALT, ExecHalt},         {OP_IF, ExecIf},
    {OP_LIBRARY, ExecNothing},      {OP_LOCAL, ExecLocal},       {OP_PAUSE, ExecPause},
    {OP_REPEAT, ExecRepeat},        {OP_RETURN, ExecReturn},     {OP_RANDOMIZE, ExecRandomize},
    {OP_WHILE, ExecWhile},
};

// Evaluated at compile time, so an op code outside the table stops the build. The engine loop runs
// last and would win for a code in both lists.
constexpr std::array<CoreExecutor, OP_COUNT> MakeDispatchTable() {
    std::array<CoreExecutor, OP_COUNT> table{};
    for (const CoreEntry &entry : kCoreExecutors)
        table[static_cast<size_t>(entry.Op)] = entry.Run;
    for (const int op : kEngineOps)
        table[static_cast<size_t>(op)] = ExecEngine;
    return table;
}

constexpr std::array<CoreExecutor, OP_COUNT> kDispatch = MakeDispatchTable();

// The range test must come first, as it guards the index.
bool IsEngineOp(int op) {
    return op >= 0 && op < OP_COUNT && kDispatch[static_cast<size_t>(op)] == ExecEngine;
}

} // namespace

int Dispatch(Q9_Statement *statement, TaskContext *task) {
    const int op = statement->OpCode;
    const CoreExecutor executor =
        op >= 0 && op < OP_COUNT ? kDispatch[static_cast<size_t>(op)] : nullptr;
    if (!executor)
        InternalError("Q9_Statement::DoOneLine: illegal op code %ld, srcLineNum=%ld",
                      static_cast<long>(op), static_cast<long>(statement->srcLineNum));
    return executor(statement, task);
}

void SetStatementExecutor(int op, Q9_Executor executor) {
    if (!IsEngineOp(op))
        InternalError("SetStatementExecutor: op code %ld has no executor slot",
                      static_cast<long>(op));
    // The flag goes in before the executor; the other way round, a task could run a new block
    // statement with the old flag and continue at the wrong statement.
    g_engineHoldsBlock[static_cast<size_t>(op)].store(Q9_CmdTable::Instance().IsCompound(op),
                                                      std::memory_order_relaxed);
    g_engineExecutors[static_cast<size_t>(op)].store(executor, std::memory_order_release);
}

} // namespace q9
