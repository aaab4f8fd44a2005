#include "runtime/sprite_event_inbox.h"

#include <mutex>
#include <utility>

namespace q9 {

// The event goes into the slot through a claim like any request, so that its data is written
// before the task can see it; a claim given up on (a handler running, a mouse event still
// undelivered) is withdrawn.
EventOffer SpriteEventInbox::Offer(int request, const Q9_SpriteEvent &event, bool mayWait) {
    std::lock_guard<std::recursive_mutex> guard(slot.Lock());
    RequestSlot::Claim claim = slot.Post(request, false);
    if (claim.Status() == ClaimStatus::Stopping) return EventOffer::Stopping;
    if (request == REQ_MOUSE && mousePending.load()) return EventOffer::Busy;
    const bool handlerRuns = inHandler.load();
    if (claim.Placed() && !handlerRuns) {
        placed = event;
        if (request == REQ_MOUSE) mousePending.store(true);
        claim.Commit();
        return EventOffer::Placed;
    }
    const bool busyWithEvent = handlerRuns || IsSpriteEvent(claim.Found());
    if (!busyWithEvent || !mayWait) return EventOffer::Busy;
    for (WaitingEvent &entry : waiting) {
        if (entry.Request == request && entry.Event.Sprite == event.Sprite) {
            entry.Event = event;
            return EventOffer::Waiting;
        }
    }
    waiting.push_back({request, event});
    return EventOffer::Waiting;
}

bool SpriteEventInbox::StartHandler(Q9_SpriteEvent &event) {
    if (inHandler.load()) return false;
    inHandler.store(true);
    event = placed; // copied before the slot is freed
    return true;
}

void SpriteEventInbox::SlotFreed(int request) {
    if (request == REQ_MOUSE) mousePending.store(false);
}

// The handler flag is cleared under the same lock the refresh thread looks at it with, so that
// no event is left waiting unserved.
bool SpriteEventInbox::NextWaiting(bool stopping, int &request, Q9_SpriteEvent &event) {
    std::lock_guard<std::recursive_mutex> guard(slot.Lock());
    if (stopping) waiting.clear();
    if (waiting.empty()) {
        inHandler.store(false);
        return false;
    }
    request = waiting.front().Request;
    event = std::move(waiting.front().Event);
    waiting.erase(waiting.begin());
    return true;
}

} // namespace q9
