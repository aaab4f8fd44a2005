// A task's request slot: the one place where other threads ask a task to do something (pause,
// step, stop, evaluate, run taskinterrupt, serve a sprite event).
//
// The task reads the slot without a lock at every check point, so a request must appear in one
// store, after everything that belongs to it (evaluation text, event data) has been written.
// A requester therefore claims the slot (Post): the claim holds the slot's lock while the
// requester writes the request's data, Commit publishes the request, and a claim destroyed
// without Commit withdraws it. Only the task itself frees its slot.
#pragma once

#include <atomic>
#include <mutex>

namespace q9 {

// The requests a slot holds; REQ_NONE, REQ_WATCH and REQ_STEPPED mean the slot is free.
// A task whose run has breakpoints keeps REQ_WATCH in its free slot, so that the check before
// each statement (taken only when the slot is not REQ_NONE) also looks at the breakpoints: a run
// without breakpoints pays nothing for them. A task that runs a single step keeps REQ_STEPPED
// in its free slot until the step is over: the check before its next statement pauses it there,
// while the check points inside the stepped statement (a Pause, wait(), a glide) let it go on,
// and other requests (a pause, a stop, an evaluation) still reach it there.
enum Q9_TaskRequest : int {
    REQ_CONTINUE = 1,
    REQ_STEP = 2,
    REQ_PAUSE = 3,
    REQ_DEBUG = 4, // pause and become the debug task
    REQ_STOP = 5,
    REQ_EVALUATE = 6,
    REQ_BOUNDARY = 7,  // sprite event: the sprite touched the boundary
    REQ_COLLISION = 8, // sprite event: the sprite touched another one
    REQ_MOUSE = 9,     // sprite event: the mouse entered, left or clicked the sprite
    REQ_INTERRUPT = 10,
    REQ_NONE = 11,
    REQ_WATCH = 12,   // free; the task looks for breakpoints before each statement
    REQ_STEPPED = 13, // free; the task pauses before its next statement (a step is running)
};

inline bool IsFreeSlot(int request) {
    return request >= REQ_NONE;
}
// A request the task serves at a check point (anything but a free slot).
inline bool IsServedRequest(int request) {
    return request >= REQ_CONTINUE && request <= REQ_INTERRUPT;
}
inline bool IsSpriteEvent(int request) {
    return request >= REQ_BOUNDARY && request <= REQ_MOUSE;
}

// What became of a claim: placed (the requester may write the request's data and commit), or
// one of the refusals.
enum class ClaimStatus {
    Placed,
    Busy,     // the slot holds another request and the requester would not wait
    TimedOut, // the slot stayed busy for as long as the requester waits
    Stopping, // the task is being stopped: no request but the stop reaches it
};

class RequestSlot {
public:
    RequestSlot() = default;
    RequestSlot(const RequestSlot &) = delete;
    RequestSlot &operator=(const RequestSlot &) = delete;

    // The request in the slot (or the free value), as the task and observers see it.
    int Load(std::memory_order order = std::memory_order_seq_cst) const {
        return value.load(order);
    }
    // The task's own stores: freeing the slot, or setting a task up before its thread runs.
    void Store(int request) { value.store(request); }
    // Replaces 'expected' by 'desired' if the slot still holds it.
    bool Replace(int expected, int desired) {
        return value.compare_exchange_strong(expected, desired);
    }

    // A requester's hold on the slot. A placed claim keeps the slot's lock until Commit or its
    // destruction; a refused one holds nothing.
    class Claim {
    public:
        ~Claim() =
            default; // a placed claim not committed is withdrawn: the lock goes, the slot stays
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;

        bool Placed() const { return status == ClaimStatus::Placed; }
        ClaimStatus Status() const { return status; }
        // What the slot held when the claim was decided (the free value of a placed claim).
        int Found() const { return found; }
        // Publishes the request in the slot and lets the lock go (a placed claim, once).
        void Commit();

    private:
        friend class RequestSlot;
        Claim(RequestSlot &owner, std::unique_lock<std::recursive_mutex> held, int placed,
              ClaimStatus result, int seen)
            : slot(owner), lock(std::move(held)), request(placed), status(result), found(seen) {}

        RequestSlot &slot;
        std::unique_lock<std::recursive_mutex> lock;
        int request;
        ClaimStatus status;
        int found;
    };

    // Claims the slot for 'request' from another thread: a free slot is claimed at once; a
    // busy one refuses (Busy) unless 'wait' is set, and then it is looked at again a while
    // before the claim gives up (TimedOut). A slot holding a stop refuses with Stopping.
    Claim Post(int request, bool wait);

    // The slot's lock: requesters hold it while they claim; the task takes it for the state
    // that requesters look at together with the slot (the events waiting for a handler).
    std::recursive_mutex &Lock() { return mutex; }

private:
    std::atomic<int> value{REQ_NONE};
    std::recursive_mutex mutex;
};

} // namespace q9
