// Requests from other threads that the task itself looks at: sprite events offered by the
// sprite engine, and the run's breakpoints shown in a free slot.
#include "runtime/task_context.h"

namespace q9 {

// The event goes into the slot through a claim like any request, so that its data is written
// before the task can see it; a claim given up on (a handler running, a mouse event still
// undelivered) is withdrawn. The waiting events share the slot's lock.
TaskContext::EventOffer TaskContext::OfferSpriteEvent(int request, const Q9_SpriteEvent &event,
                                                      bool mayWait) {
    std::lock_guard<std::recursive_mutex> guard(Slot.Lock());
    RequestSlot::Claim claim = Slot.Post(request, false);
    if (claim.Status() == ClaimStatus::Stopping) return EventOffer::Stopping;
    if (request == REQ_MOUSE && MouseEventPending.load()) return EventOffer::Busy;
    const bool inHandler = InHandler.load();
    if (claim.Placed() && !inHandler) {
        SpriteEvent = event;
        if (request == REQ_MOUSE) MouseEventPending.store(true);
        claim.Commit();
        return EventOffer::Placed;
    }
    const bool busyWithEvent = inHandler || IsSpriteEvent(claim.Found());
    if (!busyWithEvent || !mayWait) return EventOffer::Busy;
    for (WaitingEvent &waiting : waitingEvents) {
        if (waiting.Request == request && waiting.Event.Sprite == event.Sprite) {
            waiting.Event = event;
            return EventOffer::Waiting;
        }
    }
    waitingEvents.push_back({request, event});
    return EventOffer::Waiting;
}

void TaskContext::WatchBreakpoints(bool watch) {
    Slot.Replace(watch ? REQ_NONE : REQ_WATCH, watch ? REQ_WATCH : REQ_NONE);
}

} // namespace q9
