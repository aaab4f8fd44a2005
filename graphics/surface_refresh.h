// The refresh cycle of a run surface: the dirty list of what changed, the composition of the
// layers into the composition buffer, the copy into the window, and the refresh thread that
// runs a cycle every millisecond (less often while nothing happens).
//
// Locking: everything here is guarded by the surface lock, which the refresh thread holds
// for the whole of a cycle; the operations below that do not take it say that the caller
// holds it.
#pragma once

#include "graphics/dirty_list.h"
#include "graphics/layer_stack.h"
#include "graphics/raster.h"
#include "platform/window_sink.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace q9 {

// What a cycle asks of the surface besides composing: called on the refresh thread (and by
// ComposeWhole on the caller's), with the surface lock held except for ReadInput, which takes
// it itself.
class RefreshHooks {
public:
    virtual ~RefreshHooks() = default;
    // Before the cycle's pause: the mouse position and buttons from the window.
    virtual void ReadInput() = 0;
    // Before composing: sprites' new frames by the clock, their rectangles queued.
    virtual void Animate(int64_t now) = 0;
    // After composing: boundary, collision and mouse events of the sprites.
    virtual void DetectEvents() = 0;
};

class SurfaceRefresh {
public:
    // The refresh of a surface of width x height pixels guarded by 'lock', composing 'layers'
    // and showing them in 'sink' (none: nothing is shown). The thread is not started yet.
    SurfaceRefresh(int width, int height, std::recursive_mutex &lock, const LayerStack &layers,
                   WindowSink *sink, RefreshHooks &hooks);
    ~SurfaceRefresh(); // stops the thread
    SurfaceRefresh(const SurfaceRefresh &) = delete;
    SurfaceRefresh &operator=(const SurfaceRefresh &) = delete;

    // Whether the composition buffer could be made.
    bool Valid() const { return composed != nullptr; }
    const uint32_t *Pixels() const { return composed; }
    int Stride() const { return composedStride; }

    // Start returns once the thread runs; Stop once it has ended (what was queued is dropped).
    void Start();
    void Stop();
    uint64_t Cycles() const { return cycles.load(std::memory_order_acquire); }
    // Queues the whole surface and waits until the thread has run a cycle (at most 'limitMs';
    // false when it did not). The caller does not hold the lock.
    bool WaitForCycle(int limitMs);

    // The window shown in, none once detached. The caller holds the lock.
    WindowSink *Sink() const { return sink; }
    void DetachSink() { sink = nullptr; }

    // The dirty list, clipped to the surface. The caller holds the lock.
    void Queue(const Q9_Rect &area) { dirty.Add(area, width, height); }
    void QueueWhole() { dirty.AddWhole(width, height); }
    // The old and the new place of a sprite (either may be none: Right < 0).
    void QueueMove(const Q9_Rect &from, const Q9_Rect &to);

    // Composes one rectangle (clipped) into the composition buffer, and copies it into the
    // window. The caller holds the lock.
    void ComposeRect(const Q9_Rect &area);
    void Present(const Q9_Rect &area);
    // Animates the sprites by the clock and recomposes every pixel; takes the lock.
    void ComposeWhole();
    // The picture as ComposeWhole composes it (width x height, top row first), composed under
    // the lock straight into 'pixels' (the composition buffer is left as it was); false when
    // there is no picture.
    bool CopyPicture(std::vector<uint32_t> &pixels);

private:
    // ComposeRect into 'target', whose rows are 'stride' pixels apart.
    void ComposeInto(const Q9_Rect &area, uint32_t *target, int stride);
    void Loop();
    // One cycle at 'now'; true while the thread should keep its fastest pace (work was queued,
    // or sprites may move).
    bool Cycle(int64_t now);

    const int width;
    const int height;
    std::recursive_mutex &lock;
    const LayerStack &layers;
    WindowSink *sink;
    RefreshHooks &hooks;

    std::unique_ptr<Raster> composedRaster;
    uint32_t *composed = nullptr;
    int composedStride = 0;
    DirtyList dirty;

    std::thread thread;
    std::atomic<bool> stopRequested{false};
    // The thread sleeps between cycles on this, so a stop wakes it at once.
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<uint64_t> cycles{0};
    int64_t lastFullMs = 0;
    int64_t lastWorkMs = 0;
};

} // namespace q9
