// The requester's side of a task's request slot: placing a request and publishing it.
//
// The task reads its slot without a lock at every check point, so a request must appear in
// the slot in one store, after everything that belongs to it (evaluation text, event data) has
// been written. PostRequest therefore keeps the task's lock across the return when it
// succeeds; the caller writes the request's data and CommitRequest stores the slot.
#include "platform/clock.h"
#include "runtime/task_context.h"

#include <chrono>
#include <thread>

namespace q9 {

namespace {

// A busy slot is looked at this many times, this far apart, before the requester gives up:
// long enough for a task to reach its next check point, short enough for a host to stay
// responsive.
constexpr int kPostTries = 100;
constexpr int kPostRetryDelayMs = 2;

enum PostResult : int {
    POST_PLACED = 0,
    POST_BUSY = 1,
    POST_TIMED_OUT = 2,
    POST_STOPPING = 3,
};

} // namespace

int TaskContext::PostRequest(int request, bool wait) {
    Lock.lock();
    for (int attempt = 0; attempt < kPostTries; ++attempt) {
        const int slot = Request.load();
        if (IsFreeSlot(slot)) {
            PendingRequest = request;
            return POST_PLACED; // Lock stays held until CommitRequest
        }
        if (slot == REQ_STOP) {
            Lock.unlock();
            return POST_STOPPING;
        }
        if (!wait) {
            Lock.unlock();
            return POST_BUSY;
        }
        Q9_SleepMs(kPostRetryDelayMs);
    }
    Lock.unlock();
    return POST_TIMED_OUT;
}

void TaskContext::WithdrawRequest() {
    PendingRequest = 0;
    Lock.unlock();
}

void TaskContext::CommitRequest() {
    Request.store(PendingRequest);
    PendingRequest = 0;
    Lock.unlock();
}

TaskContext::EventOffer TaskContext::OfferSpriteEvent(int request, const Q9_SpriteEvent &event,
                                                      bool mayWait) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const int slot = Request.load();
    if (slot == REQ_STOP) return EventOffer::Stopping;
    if (request == REQ_MOUSE && MouseEventPending.load()) return EventOffer::Busy;
    const bool inHandler = InHandler.load();
    if (IsFreeSlot(slot) && !inHandler) {
        SpriteEvent = event;
        if (request == REQ_MOUSE) MouseEventPending.store(true);
        Request.store(request); // last: the task sees the data once it sees the request
        return EventOffer::Placed;
    }
    const bool busyWithEvent = inHandler || (slot >= REQ_BOUNDARY && slot <= REQ_MOUSE);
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
    int expected = watch ? REQ_NONE : REQ_WATCH;
    Request.compare_exchange_strong(expected, watch ? REQ_WATCH : REQ_NONE);
}

} // namespace q9
