// Expression evaluation and statement dispatch on a task bound to the benchmark's thread: the
// two hot paths every program runs through, measured one expression or one small program at a
// time so that a change to either shows here before it shows in the peer workloads.
#include "core/obj_node.h"
#include "core/program.h"
#include "core/var.h"
#include "runtime/builtins.h"
#include "runtime/calls.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace q9;

namespace {

// A world and a task made current on the calling thread, with a few variables set.
class BenchTask {
public:
    BenchTask() : world(std::make_unique<RunWorld>()) {
        RegisterAllBuiltIns();
        RegisterCallBuiltIns();
        RegisterScopeBuiltIns();
        task = std::make_unique<TaskContext>(world.get(), "(default)", nullptr, nullptr);
        SetCurrentTask(task.get());
        Run("a = 3; b = 4.5; s = \"text\"; L = [1, 2, 3, 4, 5]; M{\"k\"} = 7\n"
            "Function twice(n)\n  Return n * 2\n");
    }
    ~BenchTask() { SetCurrentTask(nullptr); }
    BenchTask(const BenchTask &) = delete;
    BenchTask &operator=(const BenchTask &) = delete;

    std::unique_ptr<Q9_Program> Compile(const std::string &text) {
        return std::make_unique<Q9_Program>("bench.Q9", text.data(), text.size(), true,
                                            &world->Functions);
    }
    void Run(const std::string &text) { Compile(text)->Run(0); }

    std::unique_ptr<RunWorld> world;
    std::unique_ptr<TaskContext> task;
};

// One expression evaluated again and again; the argument picks it from the table.
const char *const kExpressions[] = {
    "a * 2 + b - 1",        // numbers and operators
    "s . \"-\" . a",        // text joined with text and a number
    "L[2] + L[3]",          // list elements
    "M{\"k\"} + 1",         // an array element
    "twice(a) + 1",         // a user function
    "length(s) + abs(-a)",  // built-ins
    "a < b & (b < 10 | 0)", // comparisons and logic
};

void BM_Evaluate(benchmark::State &state) {
    BenchTask bench;
    Q9_ObjNode node;
    Q9_ParseError error;
    const std::string text = kExpressions[state.range(0)];
    if (!node.ParseString(text.data(), text.size(), error)) {
        state.SkipWithError("parse error");
        return;
    }
    state.SetLabel(text);
    Q9_Value value;
    if (!(value = EvalExpr(&node, bench.task.get())).Kind() || !value.Ok()) {
        state.SkipWithError(bench.task->Error.Text.c_str());
        return;
    }
    for (auto _ : state) {
        value = EvalExpr(&node, bench.task.get());
        benchmark::DoNotOptimize(value.Num());
    }
}
BENCHMARK(BM_Evaluate)->DenseRange(0, static_cast<int>(std::size(kExpressions)) - 1);

// A loop body of typical statements run 1000 times: the cost of the statement runner and its
// dispatch per statement.
const char *const kPrograms[] = {
    "Repeat i, 1, 1000\n  x = i * 2\n  y = x + 1\n",
    "Repeat i, 1, 1000\n  If i % 3 == 0\n    x = 1\n  ElsIf i % 3 == 1\n    x = 2\n  Else\n"
    "    x = 3\n",
    "t = \"\"\nRepeat i, 1, 1000\n  t = t . \"x\"\n",
    "Repeat i, 1, 1000\n  L[i % 5] = i\n",
    "Repeat i, 1, 1000\n  x = twice(i)\n",
};

void BM_RunStatements(benchmark::State &state) {
    BenchTask bench;
    const auto program = bench.Compile(kPrograms[state.range(0)]);
    if (program->Status != Q9_ProgramStatus::Ready) {
        state.SkipWithError("compile error");
        return;
    }
    for (auto _ : state) {
        program->Run(0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RunStatements)->DenseRange(0, static_cast<int>(std::size(kPrograms)) - 1);

} // namespace
