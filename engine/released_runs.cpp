// Runs whose host let go of them (RunControl::Release): each is kept whole until its last task
// has ended, then freed on a thread of the process's own, so that neither the wait nor the
// freeing (a run may hold lists of millions of elements) falls on the host's thread.
//
// The keeper lives until the process ends and is never destroyed: at the exit of the process
// its thread may still be waiting for a task that is held in a system call, and such a task
// must find its run as it was. An exit handler gives the runs a few seconds to end and be
// freed; after that the thread frees nothing more (the process's own objects are being
// destroyed), and the runs still held stay as they are until the process is gone.
#include "engine/run_control.h"

#include "graphics/run_surface.h"
#include "runtime/run_world.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace q9 {

namespace {

// How often the keeper looks at its runs while one is left: a task that ends is freed within
// this time.
constexpr auto kLookEvery = std::chrono::milliseconds(10);
// At the exit of the process, runs are waited for this long before they are left alone.
constexpr int kExitWaitMs = 3000;

class ReleasedRuns {
public:
    static ReleasedRuns &Instance() {
        // Made at the first Release and never destroyed (see the top of the file). The exit
        // handler is registered after what the released runs use was made (by the runs
        // themselves, and the process-wide tables here), so it runs before any of that is
        // destroyed.
        static ReleasedRuns *keeper = [] {
            GlobalTable();
            GlobalLock();
            auto *made = new ReleasedRuns;
            std::atexit([] { Instance().AtExit(); });
            return made;
        }();
        return *keeper;
    }

    void Keep(std::unique_ptr<RunControl> run) {
        std::lock_guard<std::mutex> guard(lock);
        runs.push_back(std::move(run));
        if (!thread.joinable()) thread = std::thread([this] { Loop(); });
        changed.notify_all();
    }

    bool WaitUntilFreed(int timeoutMs) {
        std::unique_lock<std::mutex> guard(lock);
        const auto none = [this] { return runs.empty() && freeing == 0; };
        if (timeoutMs < 0) {
            changed.wait(guard, none);
            return true;
        }
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), none);
    }

private:
    ReleasedRuns() = default;

    void Loop() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            std::unique_ptr<RunControl> ended = TakeEnded();
            if (!ended) {
                changed.wait_for(guard, kLookEvery);
                continue;
            }
            ++freeing;
            guard.unlock();
            ended.reset();
            guard.lock();
            --freeing;
            changed.notify_all();
        }
    }

    // A run whose tasks have all ended, taken out of the list; none while the process exits.
    // The caller holds 'lock' (the task managers' locks are taken inside it, never the other
    // way round).
    std::unique_ptr<RunControl> TakeEnded() {
        if (exiting) return nullptr;
        for (auto at = runs.begin(); at != runs.end(); ++at) {
            if (!(*at)->WaitForEnd(0)) continue;
            std::unique_ptr<RunControl> run = std::move(*at);
            runs.erase(at);
            return run;
        }
        return nullptr;
    }

    // A run being freed is always let finish: its tasks have ended, so freeing it only takes
    // the time to give its memory back.
    void AtExit() {
        WaitUntilFreed(kExitWaitMs);
        std::unique_lock<std::mutex> guard(lock);
        exiting = true;
        changed.wait(guard, [this] { return freeing == 0; });
    }

    std::mutex lock; // guards everything below
    std::condition_variable changed;
    std::vector<std::unique_ptr<RunControl>> runs;
    int freeing = 0; // runs taken out of the list and not yet freed
    bool exiting = false;
    std::thread thread;
};

} // namespace

void RunControl::Release(std::unique_ptr<RunControl> run) {
    if (!run) return;
    run->RequestStop();
    if (RunSurface *surface = run->world->Surface.get()) surface->DetachSink();
    ReleasedRuns::Instance().Keep(std::move(run));
}

bool RunControl::WaitForReleasedRuns(int timeoutMs) {
    return ReleasedRuns::Instance().WaitUntilFreed(timeoutMs);
}

} // namespace q9
