#include "graphics/surface_refresh.h"

#include "graphics/compose.h"
#include "platform/clock.h"

#include <algorithm>
#include <new>

namespace q9 {

namespace {

// How often the refresh thread wakes up; and, with nothing to do for longer than the idle
// limit, it still composes a 2x2 corner so that sprite events keep being evaluated.
constexpr int kCycleSleepMs = 1;
// A surface without sprites has nothing to animate or to test for events: after this many
// cycles in which nothing was queued the thread wakes less often, which keeps an idle run
// cheap. The first change queued brings the 1 ms cycle back at the next wake.
constexpr int kQuietCycles = 20;
constexpr int kQuietSleepMs = 10;
constexpr int64_t kIdleLimitMs = 74;
// Everything is recomposed this often, which repairs whatever a window lost.
constexpr int64_t kFullRefreshMs = 3000;
// A window copy that fails is tried this many times, this far apart.
constexpr int kPresentTries = 10;
constexpr int kPresentRetryMs = 5;

Q9_Rect Clip(const Q9_Rect &area, int width, int height) {
    return {std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, width),
            std::min(area.Bottom, height)};
}

Q9_Rect Intersect(const Q9_Rect &a, const Q9_Rect &b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

Q9_Rect Bounds(const Q9_Rect &a, const Q9_Rect &b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

// Only the canvas's drawn extent is read: outside it every pixel has the invisible colour.
void ComposeCanvasRow(const CanvasHandle &canvas, uint32_t *row, int y, int left, int count) {
    const uint32_t t = static_cast<uint32_t>(canvas.Transparency);
    const Q9_Rect &drawn = canvas.Bitmap->Drawn;
    if (t >= 100 || y < drawn.Top || y >= drawn.Bottom) return;
    const int from = std::max(left, drawn.Left), to = std::min(left + count, drawn.Right);
    if (from >= to) return;
    row += from - left;
    count = to - from;
    const uint32_t *src = canvas.Bitmap->Row(y) + from;
    if (t == 0)
        ComposeOpaqueRow(row, src, count, canvas.Bitmap->Invisible);
    else
        ComposeBlendRow(row, src, count, canvas.Bitmap->Invisible, t);
}

void ComposeArenaRow(const Layer &arena, uint32_t *row, int y, int left, int count) {
    for (const Sprite *sprite : arena.Sprites) {
        if (!sprite->Visible || sprite->Transparency >= 100 || !sprite->Frame) continue;
        const Q9_Rect &r = sprite->Rect;
        if (y < r.Top || y >= r.Bottom) continue;
        const int from = std::max(left, r.Left), to = std::min(left + count, r.Right);
        if (from >= to) continue;
        const FrameImage &frame = *sprite->Frame;
        const uint32_t *src = frame.Row(y - r.Top) + (from - r.Left);
        uint32_t *dst = row + (from - left);
        if (sprite->Transparency == 0)
            ComposeOpaqueRow(dst, src, to - from, frame.Transparent);
        else
            ComposeBlendRow(dst, src, to - from, frame.Transparent,
                            static_cast<uint32_t>(sprite->Transparency));
    }
}

} // namespace

SurfaceRefresh::SurfaceRefresh(int w, int h, std::recursive_mutex &surfaceLock,
                               const LayerStack &stack, WindowSink *windowSink,
                               RefreshHooks &refreshHooks)
    : width(w), height(h), lock(surfaceLock), layers(stack), sink(windowSink), hooks(refreshHooks) {
    composedRaster = Raster::Create(width, height);
    // No fill: every pixel is composed before it is presented or written.
    if (composedRaster) {
        composed = composedRaster->Pixels();
        composedStride = composedRaster->Stride();
    }
}

SurfaceRefresh::~SurfaceRefresh() {
    Stop();
}

// ---------------------------------------------------------------------------------------------
// Dirty list

// One rectangle when the bounding box of both places wastes little. Both are cut to the
// surface first: a sprite far outside it has nothing to redraw, and the sizes of boxes around
// far-apart places would not fit in pixels.
void SurfaceRefresh::QueueMove(const Q9_Rect &before, const Q9_Rect &after) {
    const Q9_Rect surface{0, 0, width, height};
    const Q9_Rect from = before.Right < 0 ? Q9_Rect{} : Intersect(before, surface);
    const Q9_Rect to = after.Right < 0 ? Q9_Rect{} : Intersect(after, surface);
    if (from.Empty() || to.Empty()) {
        if (!from.Empty()) dirty.Add(from, width, height);
        if (!to.Empty()) dirty.Add(to, width, height);
        return;
    }
    const Q9_Rect box = Bounds(from, to);
    const long long waste = box.Area() - from.Area() - to.Area() + Intersect(from, to).Area();
    if (waste < DirtyList::kMergeWaste) {
        dirty.Add(box, width, height);
    } else {
        dirty.Add(from, width, height);
        dirty.Add(to, width, height);
    }
}

// ---------------------------------------------------------------------------------------------
// Composition

// Row by row, every layer over the row before the next row: the row being composed stays in
// the processor's nearest cache while the canvases stream past it.
void SurfaceRefresh::ComposeRect(const Q9_Rect &area) {
    if (composed) ComposeInto(area, composed, composedStride);
}

void SurfaceRefresh::ComposeInto(const Q9_Rect &area, uint32_t *target, int stride) {
    const Q9_Rect clipped = Clip(area, width, height);
    if (clipped.Empty()) return;
    const int count = clipped.Right - clipped.Left;
    const std::vector<Layer> &all = layers.All();
    // Nothing below the highest canvas that covers everything can show.
    size_t first = all.size();
    while (first > 0 && !all[first - 1].Covers())
        --first;
    if (first > 0) --first;
    // A covering canvas writes every pixel (it is drawn all over): no background under it.
    const bool covered = first < all.size() && all[first].Covers();
    const uint32_t background = layers.Background();
    for (int y = clipped.Top; y < clipped.Bottom; ++y) {
        uint32_t *row = target + static_cast<ptrdiff_t>(y) * stride + clipped.Left;
        if (!covered) std::fill(row, row + count, background);
        for (size_t i = first; i < all.size(); ++i) {
            if (all[i].Canvas)
                ComposeCanvasRow(*all[i].Canvas, row, y, clipped.Left, count);
            else
                ComposeArenaRow(all[i], row, y, clipped.Left, count);
        }
    }
}

void SurfaceRefresh::Present(const Q9_Rect &area) {
    if (!sink) return;
    for (int attempt = 0; attempt < kPresentTries; ++attempt) {
        if (sink->Present(composed, composedStride, area)) return;
        Q9_SleepMs(kPresentRetryMs);
    }
}

void SurfaceRefresh::ComposeWhole() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (composedRaster) composedRaster->BeginDirectAccess();
    hooks.Animate(Q9_NowMs());
    ComposeRect({0, 0, width, height});
    if (composedRaster) composedRaster->EndDirectAccess();
}

bool SurfaceRefresh::CopyPicture(std::vector<uint32_t> &pixels) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!composedRaster) return false;
    // A headless run's composition buffer is then never touched: nobody shows it.
    hooks.Animate(Q9_NowMs());
    pixels.resize(static_cast<size_t>(width) * height);
    ComposeInto({0, 0, width, height}, pixels.data(), width);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Refresh thread

void SurfaceRefresh::Start() {
    if (thread.joinable()) return;
    stopRequested.store(false);
    lastFullMs = lastWorkMs = Q9_NowMs();
    thread = std::thread([this] { Loop(); });
}

void SurfaceRefresh::Stop() {
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        dirty.Clear();
    }
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        stopRequested.store(true, std::memory_order_release);
    }
    wake.notify_all();
    thread.join();
}

bool SurfaceRefresh::WaitForCycle(int limitMs) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        QueueWhole();
    }
    const uint64_t seen = Cycles();
    for (int waited = 0; waited < limitMs; waited += 10) {
        Q9_SleepMs(10);
        if (Cycles() != seen) return true;
    }
    return false;
}

void SurfaceRefresh::Loop() {
    // Without a window nobody sees the composition before the run ends (a picture is composed
    // when it is written): the thread starts at the quiet pace, until something keeps it busy.
    int quiet = kQuietCycles;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (sink) quiet = 0;
    }
    while (!stopRequested.load(std::memory_order_acquire)) {
        cycles.fetch_add(1, std::memory_order_acq_rel);
        hooks.ReadInput();
        {
            std::unique_lock<std::mutex> guard(wakeLock);
            const int sleepMs = quiet >= kQuietCycles ? kQuietSleepMs : kCycleSleepMs;
            if (wake.wait_for(guard, std::chrono::milliseconds(sleepMs),
                              [this] { return stopRequested.load(std::memory_order_acquire); }))
                break;
        }
        // A cycle that finds no memory (for its list of rectangles, a sprite's frame) is given up;
        // what it would have shown is still dirty and shown by a later cycle. The thread must not
        // end: the process would end with it.
        try {
            quiet = Cycle(Q9_NowMs()) ? 0 : quiet + 1;
        } catch (const std::bad_alloc &) {
            quiet = 0;
        }
    }
}

bool SurfaceRefresh::Cycle(int64_t now) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (layers.Empty()) return false;
    const bool busy = !dirty.IsEmpty() || layers.AnyArena();
    hooks.Animate(now);
    if (now - lastFullMs >= kFullRefreshMs) {
        dirty.AddWhole(width, height);
        lastFullMs = now;
    }
    if (dirty.IsEmpty()) {
        if (now - lastWorkMs <= kIdleLimitMs) {
            hooks.DetectEvents();
            return busy;
        }
        dirty.Add({0, 0, 2, 2}, width, height);
    }
    lastWorkMs = now;
    // Without a window the composition is made when it is read (ComposeWhole, CopyPicture):
    // composing it here would only touch its pages.
    if (sink) {
        dirty.Coalesce();
        for (int i = 0; i < dirty.Count(); ++i) {
            ComposeRect(dirty[i]);
            Present(dirty[i]);
        }
    }
    dirty.Clear();
    hooks.DetectEvents();
    return busy;
}

} // namespace q9
