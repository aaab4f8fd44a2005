// A task's request slot as requesters see it: what a claim meets, what commit publishes, and
// that a claim given up on leaves the slot as it was and lets the next requester in.
#include "runtime/request_slot.h"

#include <gtest/gtest.h>

#include <thread>

using namespace q9;

namespace {

TEST(RequestSlotTest, ClaimIsPlacedOrRefusedByWhatTheSlotHolds) {
    const struct {
        const char *Name;
        int Slot;
        bool Wait;
        ClaimStatus Expected;
    } cases[] = {
        {"free", REQ_NONE, false, ClaimStatus::Placed},
        {"free, watching breakpoints", REQ_WATCH, false, ClaimStatus::Placed},
        {"free, a step running", REQ_STEPPED, false, ClaimStatus::Placed},
        {"busy", REQ_PAUSE, false, ClaimStatus::Busy},
        {"busy with an event", REQ_COLLISION, false, ClaimStatus::Busy},
        {"busy for as long as the requester waits", REQ_EVALUATE, true, ClaimStatus::TimedOut},
        {"being stopped", REQ_STOP, false, ClaimStatus::Stopping},
        {"being stopped, requester would wait", REQ_STOP, true, ClaimStatus::Stopping},
    };
    for (const auto &c : cases) {
        RequestSlot slot;
        slot.Store(c.Slot);
        {
            RequestSlot::Claim claim = slot.Post(REQ_CONTINUE, c.Wait);
            EXPECT_EQ(claim.Status(), c.Expected) << c.Name;
            EXPECT_EQ(claim.Found(), c.Slot) << c.Name;
        }
        EXPECT_EQ(slot.Load(), c.Slot) << c.Name << ": a claim not committed changes nothing";
    }
}

TEST(RequestSlotTest, CommitPublishesTheRequest) {
    RequestSlot slot;
    RequestSlot::Claim claim = slot.Post(REQ_EVALUATE, false);
    ASSERT_TRUE(claim.Placed());
    EXPECT_EQ(slot.Load(), REQ_NONE); // not yet: the requester still writes the data
    claim.Commit();
    EXPECT_EQ(slot.Load(), REQ_EVALUATE);
}

// A placed claim holds the slot's lock until it is committed or dropped: another thread's
// claim waits for it, then finds the slot as the first one left it.
TEST(RequestSlotTest, PlacedClaimHoldsOffOtherRequestersUntilItEnds) {
    const bool commits[] = {false, true};
    for (const bool commit : commits) {
        RequestSlot slot;
        ClaimStatus second = ClaimStatus::Placed;
        std::thread other;
        {
            RequestSlot::Claim claim = slot.Post(REQ_PAUSE, false);
            ASSERT_TRUE(claim.Placed());
            other = std::thread([&] { second = slot.Post(REQ_STOP, false).Status(); });
            if (commit) claim.Commit();
        }
        other.join();
        EXPECT_EQ(second, commit ? ClaimStatus::Busy : ClaimStatus::Placed) << commit;
        EXPECT_EQ(slot.Load(), commit ? REQ_PAUSE : REQ_NONE) << commit;
    }
}

} // namespace
