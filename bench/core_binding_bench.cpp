// Binding a name for the length of a call and giving the name back: the table work of every
// parameter of a user-function call, in a task-local table of typical size.
//
//   fresh      the caller has no variable of the parameter's name: the call inserts the name
//              and removes it again (by name, and through the entry the binding kept);
//   shadowing  the caller has a variable of that name (recursion, a common loop variable): the
//              call swaps its cell in and the saved one back (by name, and through the entry).
#include "core/var.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace q9;

namespace {

constexpr size_t kOtherVariables = 40;

// A task's table: a few dozen variables besides the parameter.
void FillTable(Q9_VarTable &table, std::vector<Q9_Var> &values) {
    for (size_t i = 0; i < values.size(); ++i)
        table.Set("v" + std::to_string(i), &values[i], false, false);
}

void BM_BindFreshByName(benchmark::State &state) {
    Q9_VarTable table;
    std::vector<Q9_Var> values(kOtherVariables);
    FillTable(table, values);
    Q9_Var parameter(1);
    for (auto _ : state) {
        bool oldOwned = false;
        benchmark::DoNotOptimize(table.Exchange("n", &parameter, false, &oldOwned));
        table.Remove("n");
    }
}

void BM_BindFreshByEntry(benchmark::State &state) {
    Q9_VarTable table;
    std::vector<Q9_Var> values(kOtherVariables);
    FillTable(table, values);
    Q9_Var parameter(1);
    for (auto _ : state) {
        Q9_Var *old = nullptr;
        bool oldOwned = false;
        Q9_VarTable::Entry *entry = table.ExchangeEntry("n", &parameter, false, &old, &oldOwned);
        table.RemoveEntry(entry);
    }
}

void BM_BindShadowingByName(benchmark::State &state) {
    Q9_VarTable table;
    std::vector<Q9_Var> values(kOtherVariables);
    FillTable(table, values);
    Q9_Var callers(0);
    Q9_Var parameter(1);
    table.Set("n", &callers, false, false);
    for (auto _ : state) {
        bool owned = false;
        Q9_Var *saved = table.Exchange("n", &parameter, false, &owned);
        benchmark::DoNotOptimize(table.Exchange("n", saved, owned, &owned));
    }
}

void BM_BindShadowingByEntry(benchmark::State &state) {
    Q9_VarTable table;
    std::vector<Q9_Var> values(kOtherVariables);
    FillTable(table, values);
    Q9_Var callers(0);
    Q9_Var parameter(1);
    table.Set("n", &callers, false, false);
    for (auto _ : state) {
        Q9_Var *saved = nullptr;
        bool owned = false;
        Q9_VarTable::Entry *entry = table.ExchangeEntry("n", &parameter, false, &saved, &owned);
        benchmark::DoNotOptimize(Q9_VarTable::ExchangeAt(entry, saved, owned, &owned));
    }
}

} // namespace

BENCHMARK(BM_BindFreshByName);
BENCHMARK(BM_BindFreshByEntry);
BENCHMARK(BM_BindShadowingByName);
BENCHMARK(BM_BindShadowingByEntry);
