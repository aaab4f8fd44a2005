// Variable lookup: Q9_VarTable::Find against std::unordered_map on the same names.
//
// Three access patterns, each over a table of 50 typical program variables:
//   recent_hit  names with distinct first bytes, so every lookup hits the Recent cache;
//   chain_hit   names that share their first byte with the name looked up before them in the
//               same group, so the cache always misses and the chain is walked;
//   miss        names that are not in the table.
// The map is measured with a key string built once (its best case) and with the key converted
// from a C string at each lookup (what an interpreter holding char* names would do).
#include "core/var.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using namespace q9;

namespace {

const std::vector<std::string> &TableNames() {
    static const std::vector<std::string> names = {
        "x",     "y",     "z",       "i",     "j",     "k",      "n",     "count",  "total",
        "sum",   "speed", "size",    "angle", "step",  "radius", "color", "width",  "height",
        "dx",    "dy",    "index",   "item",  "list",  "name",   "score", "lives",  "level",
        "time",  "delay", "result",  "value", "left",  "right",  "top",   "bottom", "red",
        "green", "blue",  "counter", "steps", "temp",  "answer", "guess", "maxval", "minval",
        "px",    "py",    "cx",      "cy",    "length"};
    return names;
}

// The table's names grouped by first byte, in table order.
std::map<unsigned char, std::vector<std::string>> GroupsByFirstByte() {
    std::map<unsigned char, std::vector<std::string>> groups;
    for (const std::string &n : TableNames())
        groups[static_cast<unsigned char>(n[0])].push_back(n);
    return groups;
}

enum class Pattern { RecentHit, ChainHit, Miss };

std::vector<std::string> LookupSequence(Pattern pattern) {
    std::vector<std::string> sequence;
    switch (pattern) {
    case Pattern::RecentHit:
        for (const auto &[first, group] : GroupsByFirstByte())
            sequence.push_back(group.front());
        break;
    case Pattern::ChainHit:
        // A whole group in a row: each name evicts the one before it from the shared slot,
        // and the last one of the previous round evicts the first.
        for (const auto &[first, group] : GroupsByFirstByte()) {
            if (group.size() > 1) sequence.insert(sequence.end(), group.begin(), group.end());
        }
        break;
    case Pattern::Miss:
        sequence = {"xx",  "total2", "speedx", "w",       "angle1", "foo",
                    "bar", "q",      "tmp",    "radius2", "counts", "dz"};
        break;
    }
    return sequence;
}

void SetPerLookupCounter(benchmark::State &state, size_t lookupsPerIteration) {
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookupsPerIteration));
    state.counters["per_lookup"] = benchmark::Counter(
        static_cast<double>(lookupsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Q9Find(benchmark::State &state, Pattern pattern) {
    Q9_VarTable table;
    for (const std::string &n : TableNames())
        table.Set(n, Q9_Var::MakeNumber(1), true, false);
    const std::vector<std::string> sequence = LookupSequence(pattern);
    std::vector<const char *> keys;
    for (const std::string &n : sequence)
        keys.push_back(n.c_str());
    for (auto _ : state) {
        for (const char *key : keys)
            benchmark::DoNotOptimize(table.Find(key));
    }
    SetPerLookupCounter(state, keys.size());
}

using Map = std::unordered_map<std::string, Q9_Var *>;

Map MakeMap(std::vector<Q9_Var> &values) {
    Map map;
    for (size_t k = 0; k < TableNames().size(); ++k)
        map[TableNames()[k]] = &values[k];
    return map;
}

void BM_MapFindBuiltKey(benchmark::State &state, Pattern pattern) {
    std::vector<Q9_Var> values(TableNames().size());
    const Map map = MakeMap(values);
    const std::vector<std::string> keys = LookupSequence(pattern);
    for (auto _ : state) {
        for (const std::string &key : keys) {
            auto it = map.find(key);
            benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        }
    }
    SetPerLookupCounter(state, keys.size());
}

void BM_MapFindConvertedKey(benchmark::State &state, Pattern pattern) {
    std::vector<Q9_Var> values(TableNames().size());
    const Map map = MakeMap(values);
    const std::vector<std::string> sequence = LookupSequence(pattern);
    std::vector<const char *> keys;
    for (const std::string &n : sequence)
        keys.push_back(n.c_str());
    for (auto _ : state) {
        for (const char *key : keys) {
            auto it = map.find(std::string(key));
            benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        }
    }
    SetPerLookupCounter(state, keys.size());
}

BENCHMARK_CAPTURE(BM_Q9Find, recent_hit, Pattern::RecentHit);
BENCHMARK_CAPTURE(BM_MapFindBuiltKey, recent_hit, Pattern::RecentHit);
BENCHMARK_CAPTURE(BM_MapFindConvertedKey, recent_hit, Pattern::RecentHit);
BENCHMARK_CAPTURE(BM_Q9Find, chain_hit, Pattern::ChainHit);
BENCHMARK_CAPTURE(BM_MapFindBuiltKey, chain_hit, Pattern::ChainHit);
BENCHMARK_CAPTURE(BM_MapFindConvertedKey, chain_hit, Pattern::ChainHit);
BENCHMARK_CAPTURE(BM_Q9Find, miss, Pattern::Miss);
BENCHMARK_CAPTURE(BM_MapFindBuiltKey, miss, Pattern::Miss);
BENCHMARK_CAPTURE(BM_MapFindConvertedKey, miss, Pattern::Miss);

} // namespace
