// The uptime clock takes the first clock the system can read: a system without a boot-time
// clock (a browser's WebAssembly) still gives a growing count instead of 0.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace q9;

namespace {

// No system has a clock of this number: reading it fails as reading a missing clock does.
const clockid_t kMissingClock = static_cast<clockid_t>(0x7FFF);

int64_t MonotonicMs() {
    timespec ts{};
    EXPECT_EQ(clock_gettime(CLOCK_MONOTONIC, &ts), 0);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TEST(Clock, AClockThatCannotBeReadIsPassedOver) {
    timespec ts{};
    ASSERT_NE(clock_gettime(kMissingClock, &ts), 0);
    const int64_t before = MonotonicMs();
    const int64_t reading = FirstClockMs({kMissingClock, CLOCK_MONOTONIC});
    const int64_t after = MonotonicMs();
    EXPECT_GE(reading, before);
    EXPECT_LE(reading, after);
}

TEST(Clock, WithoutAnyClockTheSteadyClockCounts) {
    const int64_t before = Q9_NowMs();
    const int64_t reading = FirstClockMs({kMissingClock, kMissingClock});
    const int64_t after = Q9_NowMs();
    EXPECT_GE(reading, before);
    EXPECT_LE(reading, after);
    EXPECT_GT(reading, 0);
}

TEST(Clock, UptimeIsTheBootClockWhereThereIsOne) {
#ifdef CLOCK_BOOTTIME
    timespec ts{};
    ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &ts), 0);
    const int64_t before = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    const int64_t monotonic = MonotonicMs();
    const int64_t uptime = Q9_UptimeMs();
    EXPECT_GE(uptime, before);
    // Boot time counts suspended time too: never behind the monotonic clock.
    EXPECT_GE(uptime, monotonic);
#else
    EXPECT_GT(Q9_UptimeMs(), 0);
#endif
}

} // namespace
