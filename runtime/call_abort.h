// Aborting a call while it is being set up. A failure there (an unknown function, too many
// arguments, a parameter that cannot be bound, a deep recursion, a failed argument) throws a
// Q9_Exception at once, with its message waiting in this thread's call-error buffer; the call
// machinery catches it and makes the message the task's pending error, unless an evaluation
// recorded one already. Exceptions never leave the call machinery.
#pragma once

#include "platform/task_limits.h"
#include "runtime/task_context.h"

#include <cstdint>
#include <string>

namespace q9 {

[[noreturn]] void AbortCall();
// Aborts the call with a catalogue message of the given category.
[[noreturn]] void FailCall(int32_t category, const char *key, ...);
// Aborts the call after an evaluation failed; the evaluation has recorded its error.
[[noreturn]] void AbortAfterEvaluation();
// The message of the call aborted last on this thread.
const std::string &CallErrorText();

inline bool StackNearlyExhausted(const TaskContext *task) {
    if (!task->StackBase) return false;
    const auto base = reinterpret_cast<uintptr_t>(task->StackBase);
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here >= base) return false;
    return (base - here) + kStackReserveBytes > task->StackBytes;
}

// The levels message "68" counts: user-function calls and exec() texts in progress.
inline int NestingDepth(const TaskContext *task) {
    return task->CallDepth + task->ExecDepth;
}

// Whether one more call would nest too deep. The cap counts exec() texts too: each one in
// progress has lowered MaxCallDepth by one, so that the call path compares one counter.
inline bool RecursionTooDeep(const TaskContext *task) {
    return task->CallDepth >= task->MaxCallDepth || StackNearlyExhausted(task);
}

// Whether one more call of the numeric form would nest too deep: its frames are small, so it
// may go kNumericCallsPerNestedCall times the cap deep (a general call there is still refused).
inline bool NumericRecursionTooDeep(const TaskContext *task) {
    const int cap = task->MaxCallDepth > INT_MAX / kNumericCallsPerNestedCall
                        ? INT_MAX
                        : task->MaxCallDepth * kNumericCallsPerNestedCall;
    return task->CallDepth >= cap || StackNearlyExhausted(task);
}

// Whether one more exec() text would nest too deep: an exec() that runs exec() without end
// recurses on the task's stack as a function that calls itself does.
inline bool ExecTooDeep(const TaskContext *task) {
    return RecursionTooDeep(task);
}

// Aborts the call with "68" when the recursion is too deep.
void CheckRecursion(const TaskContext *task);

} // namespace q9
