// What the tests of whole runs ask of a run from outside: a common variable's value, and a
// condition waited for without hanging the test.
#pragma once

#include "core/value_ops.h"
#include "core/var.h"
#include "engine/run_control.h"
#include "runtime/run_world.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace q9::test {

// Guards against a hang only: a condition that does not hold after this long fails the test.
constexpr int kWaitLimitMs = 20000;

// Whether the condition came to hold, looked at every 2 ms for at most 'limitMs'.
inline bool WaitFor(const std::function<bool()> &condition, int limitMs = kWaitLimitMs) {
    for (int waited = 0; waited < limitMs; waited += 2) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A common variable in display form: "<undefined>" when missing, "<other>" for a list or an
// array.
inline std::string Common(RunControl &run, const char *name) {
    std::lock_guard<std::recursive_mutex> lock(run.World().CommonLock);
    const Q9_Var *cell = run.World().Common.Peek(name);
    if (!cell) return "<undefined>";
    if (cell->Type == Q9T_NUMBER) return NumToDisplay(cell->Num);
    return cell->Type == Q9T_STRING ? cell->Str : "<other>";
}

} // namespace q9::test
