// Clock of the platform layer: monotonic milliseconds and sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

namespace q9 {

// Monotonic milliseconds since an arbitrary start (the tick counter of run timing).
inline int64_t Q9_NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Milliseconds since the system started (counts time spent suspended, as uptime does).
inline int64_t Q9_UptimeMs() {
    timespec ts{};
#if defined(__EMSCRIPTEN__)
    // WebAssembly's clock_gettime has no CLOCK_BOOTTIME (it fails and leaves 0).
    clock_gettime(CLOCK_MONOTONIC, &ts);
#else
    clock_gettime(CLOCK_BOOTTIME, &ts);
#endif
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline void Q9_SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace q9
