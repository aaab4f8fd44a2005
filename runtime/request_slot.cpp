// The requester's side of a task's request slot: claiming it, publishing the request.
#include "runtime/request_slot.h"

#include "platform/clock.h"

namespace q9 {

namespace {

// A busy slot is looked at this many times, this far apart, before the requester gives up:
// long enough for a task to reach its next check point, short enough for a host to stay
// responsive.
constexpr int kPostTries = 100;
constexpr int kPostRetryDelayMs = 2;

} // namespace

void RequestSlot::Claim::Commit() {
    slot.value.store(request);
    lock.unlock();
}

RequestSlot::Claim RequestSlot::Post(int request, bool wait) {
    std::unique_lock<std::recursive_mutex> held(mutex);
    ClaimStatus refusal = ClaimStatus::TimedOut;
    int slot = REQ_NONE;
    for (int attempt = 0; attempt < kPostTries; ++attempt) {
        slot = value.load();
        if (IsFreeSlot(slot))
            return Claim(*this, std::move(held), request, ClaimStatus::Placed, slot);
        if (slot == REQ_STOP) {
            refusal = ClaimStatus::Stopping;
            break;
        }
        if (!wait) {
            refusal = ClaimStatus::Busy;
            break;
        }
        Q9_SleepMs(kPostRetryDelayMs);
    }
    held.unlock();
    return Claim(*this, std::move(held), 0, refusal, slot);
}

} // namespace q9
