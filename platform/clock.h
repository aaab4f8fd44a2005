// Clock of the platform layer: monotonic milliseconds and sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <thread>

namespace q9 {

// Monotonic milliseconds since an arbitrary start (the tick counter of run timing).
inline int64_t Q9_NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Milliseconds of the first of 'clocks' that this system can read, or of the steady clock when
// it can read none. A clock the system does not have fails to read (a browser's WebAssembly has
// no boot-time clock); a reading taken from it anyway would be 0 for ever.
inline int64_t FirstClockMs(std::initializer_list<clockid_t> clocks) {
    for (const clockid_t clock : clocks) {
        timespec ts{};
        if (clock_gettime(clock, &ts) == 0)
            return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    return Q9_NowMs();
}

// Milliseconds since the system started (counts time spent suspended, as uptime does). Where
// the system cannot say, the monotonic clock's milliseconds stand in: time since some start,
// still growing as uptime does.
inline int64_t Q9_UptimeMs() {
#ifdef CLOCK_BOOTTIME
    return FirstClockMs({CLOCK_BOOTTIME, CLOCK_MONOTONIC});
#else
    return FirstClockMs({CLOCK_MONOTONIC});
#endif
}

inline void Q9_SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace q9
