// How large the stacks of task threads are and how much of a stack the recursion bound keeps
// free: settings of the platform, which another platform (a browser's WebAssembly, a small
// device) sets to what it has. The call machinery measures the stack in use against them and
// stops a runaway recursion with error "68" well before the end.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace q9 {

// The stack of a task thread: reserved, not committed, so it costs little until a deep
// recursion uses it. 64 MiB lets a function of one statement recurse about 80,000 levels deep
// and one of a few statements about 45,000 (a level takes 0.8 to 1.5 KB, an exec() text nested
// in another about 1 KB): deeper than any recursion over a list or a drawing that a program
// means to make (Python stops at 1,000 levels). More would only let a recursion without end run
// longer before error "68", and reserve more address space per task: kMostTasksPerRun tasks
// reserve 64 GB here (256 GB at the 256 MiB tasks once had), which a system that counts every
// reservation against its memory (strict overcommit) refuses.
// The sanitizers cannot follow a task down a stack of the full size. AddressSanitizer cleans
// up a thread's stack after an exception (the call machinery throws) only when the stack is
// smaller than 64 MiB; ThreadSanitizer keeps call stacks of at most 65536 frames, which a deep
// recursion on a large stack exceeds (8 MiB still stays under it; 4 MiB leaves a margin).
// Sanitized builds therefore give tasks smaller stacks (ASan's 60 MiB stays under its 64); the
// recursion bound, measured against the stack, adapts.
#if defined(__SANITIZE_ADDRESS__)
#define Q9_ADDRESS_SANITIZER 1
#elif defined(__SANITIZE_THREAD__)
#define Q9_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q9_ADDRESS_SANITIZER 1
#elif __has_feature(thread_sanitizer)
#define Q9_THREAD_SANITIZER 1
#endif
#endif
// A browser's WebAssembly keeps the stacks of all threads in the one memory of the program,
// which has no room for stacks of that size: a run of 24 tasks with 256 MiB stacks hung there,
// with 4 MiB stacks every run went through. The nesting cap below, not the stack, bounds
// recursion there.
#if defined(__EMSCRIPTEN__)
inline constexpr size_t kTaskStackBytes = size_t{4} << 20;
#elif defined(Q9_ADDRESS_SANITIZER)
inline constexpr size_t kTaskStackBytes = size_t{60} << 20;
#elif defined(Q9_THREAD_SANITIZER)
inline constexpr size_t kTaskStackBytes = size_t{4} << 20;
#else
inline constexpr size_t kTaskStackBytes = size_t{64} << 20;
#endif

// The most tasks one run has at once. A program's tasks are its actors (a pen for each sprite,
// a clock, a listener): the examples have three at most, and a program with a task for each of
// a few hundred sprites stays inside. Each task is a thread with a stack of its own: a thousand
// of them reserve 64 GB of address space (nothing of it is used until a recursion goes deep)
// and take about 50 MB, which one run may have; a program that starts tasks in a loop without
// end meets the cap in a fraction of a second instead of using up the system's threads.
// In a browser every task is a web worker and its stack lives in the program's one memory of
// at most 2 GB: 256 tasks of 4 MiB stay well inside it (and a sprite for each still fits).
#if defined(__EMSCRIPTEN__)
inline constexpr int kMostTasksPerRun = 256;
#else
inline constexpr int kMostTasksPerRun = 1000;
#endif

// A context made active on a thread that the task manager did not start (tests, tools) cannot
// know how large that thread's stack is. The platform's default stack is 8 MiB for the main
// thread and for std::thread, so counting on 4 MiB leaves room for whatever ran before.
inline constexpr size_t kForeignThreadStackBytes = size_t{4} << 20;

// A call needs this much stack left for its own frames, the evaluations of its body and the
// built-ins it calls; a deeper recursion stops with error "68" instead of overflowing.
inline constexpr uintptr_t kStackReserveBytes = uintptr_t{1} << 20;

// The most user-function calls and exec() texts a task nests, besides the measured stack: one
// more is error "68". In a browser the JavaScript stack of the worker runs out long before the
// task's own stack, and it cannot be measured: every nested call of the interpreter passes
// through JavaScript frames for its exceptions, and Chromium's stack ends at 150 to 200 levels
// of them. A cap of 120 stops a runaway recursion there as cleanly as the stack bound does on the
// desktop, where there is no cap.
#if defined(__EMSCRIPTEN__)
inline constexpr int kMostNestedCalls = 120;
#else
inline constexpr int kMostNestedCalls = INT_MAX;
#endif

// A call of the numeric form (a register machine for functions of numbers alone) nests far
// fewer JavaScript frames than a general call: Chromium's stack holds about 3,500 of them. So
// that a numeric recursion as deep as a thousand levels runs in a browser too, those calls may
// nest this many times the cap deep (the desktop has no cap to multiply).
#if defined(__EMSCRIPTEN__)
inline constexpr int kNumericCallsPerNestedCall = 16;
#else
inline constexpr int kNumericCallsPerNestedCall = 1;
#endif

// The cap that tasks made from now on take: kMostNestedCalls unless a host or a test has set
// another for the process (a test shows the browser's bound on the desktop this way).
inline std::atomic<int> &NestedCallCap() {
    static std::atomic<int> cap{kMostNestedCalls};
    return cap;
}
inline int MostNestedCalls() {
    return NestedCallCap().load(std::memory_order_relaxed);
}
inline void SetMostNestedCalls(int cap) {
    NestedCallCap().store(cap, std::memory_order_relaxed);
}

} // namespace q9
