// A task's sprite events (requests REQ_BOUNDARY, REQ_COLLISION and REQ_MOUSE): how the refresh
// thread hands one to the task through its request slot, the events that wait behind the
// handler running now, and what the task's last handler answered.
//
// Locking. The refresh thread offers an event holding the slot's lock throughout (Offer): it
// writes the event's data under that lock before the claim commits the request, and the task
// copies the data out (StartHandler) only once it has seen the request in the slot and before
// it frees the slot, so the slot's store orders the two. The waiting events are guarded by the
// slot's lock. The handler flag is set by the task before it frees the slot and cleared by it
// under the slot's lock once no event waits (NextWaiting), so that an offer finds either a
// handler that will serve what it leaves waiting or a task that takes events in its slot again.
// The mouse flag is set by Offer with the request and cleared by the task once it has taken
// the event. Both flags are atomics, as other threads read them. The handler's result is the
// task thread's alone.
#pragma once

#include "runtime/request_slot.h"
#include "runtime/sprite_event.h"

#include <atomic>
#include <vector>

namespace q9 {

// What became of an offered event: placed in the slot, waiting behind the handler that runs or
// the event in the slot, refused (the task is busy otherwise), or refused as the task is being
// stopped.
enum class EventOffer { Placed, Waiting, Busy, Stopping };

class SpriteEventInbox {
public:
    explicit SpriteEventInbox(RequestSlot &requests) : slot(requests) {}
    SpriteEventInbox(const SpriteEventInbox &) = delete;
    SpriteEventInbox &operator=(const SpriteEventInbox &) = delete;

    // The refresh thread's: hands a sprite event to the task. The event is placed in the slot
    // when the slot is free and no handler runs. When the task is busy with another sprite
    // event (one in the slot or a handler running) and 'mayWait' is set, the event waits behind
    // it and the task serves it as soon as that handler has returned: so the second sprite of a
    // colliding pair is not refused every time the first one's event gets in ahead of it. One
    // event waits per sprite and kind (a later one replaces its data). Otherwise the event is
    // refused; a mouse event is refused too while an earlier one is undelivered.
    EventOffer Offer(int request, const Q9_SpriteEvent &event, bool mayWait);

    // The task thread's, in this order when it serves the event in its slot:
    // StartHandler: false while a handler runs already (nothing is taken); else the handler is
    // running from now on and 'event' receives the event in the slot. The task frees its slot
    // then and calls SlotFreed, which delivers a mouse event (a later one may be offered).
    // NextWaiting: the next event that waited behind the handler, or false once none waits,
    // and the handler is over then; a task being stopped ('stopping') serves none of them.
    bool StartHandler(Q9_SpriteEvent &event);
    void SlotFreed(int request);
    bool NextWaiting(bool stopping, int &request, Q9_SpriteEvent &event);
    bool InHandler() const { return inHandler.load(); }

    // The truth of the last handler's result, which ends the pen movement in progress: set by
    // the handler's caller, taken (and cleared) by the movement.
    void SetHandlerResult(bool result) { handlerResult = result; }
    bool TakeHandlerResult() {
        const bool result = handlerResult;
        handlerResult = false;
        return result;
    }

private:
    struct WaitingEvent {
        int Request;
        Q9_SpriteEvent Event;
    };

    RequestSlot &slot;
    Q9_SpriteEvent placed; // the event in the slot
    std::atomic<bool> mousePending{false};
    std::atomic<bool> inHandler{false};
    std::vector<WaitingEvent> waiting; // in the order they came
    bool handlerResult = false;
};

} // namespace q9
