#include "graphics/run_surface.h"

#include "graphics/compose.h"
#include "graphics/png_file.h"
#include "graphics/raster.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace q9 {

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFF;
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

void FillRect(uint32_t *pixels, int stride, const Q9_Rect &area, uint32_t colour) {
    for (int y = area.Top; y < area.Bottom; ++y) {
        uint32_t *row = pixels + static_cast<ptrdiff_t>(y) * stride;
        std::fill(row + area.Left, row + area.Right, colour);
    }
}

Q9_Rect Whole(int width, int height) {
    return {0, 0, width, height};
}

Q9_Rect Clip(const Q9_Rect &area, int width, int height) {
    return {std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, width),
            std::min(area.Bottom, height)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CanvasBitmap

CanvasBitmap::CanvasBitmap(int width, int height) : raster(Raster::Create(width, height)) {
    if (!raster) return;
    pixels = raster->Pixels();
    stride = raster->Stride();
    Drawn = {};
}

CanvasBitmap::~CanvasBitmap() = default;

void CanvasBitmap::Fill(uint32_t colour) {
    if (pixels) pendingFill = colour;
}

void CanvasBitmap::FillNow() const {
    const uint32_t colour = *pendingFill;
    pendingFill.reset();
    raster->BeginDirectAccess();
    FillRect(pixels, stride, {0, 0, raster->Width(), raster->Height()}, colour);
    raster->EndDirectAccess();
}

void CanvasBitmap::AddDrawn(const Q9_Rect &area) {
    if (area.Empty()) return;
    if (Drawn.Empty()) {
        Drawn = area;
        return;
    }
    Drawn = {std::min(Drawn.Left, area.Left), std::min(Drawn.Top, area.Top),
             std::max(Drawn.Right, area.Right), std::max(Drawn.Bottom, area.Bottom)};
}

// ---------------------------------------------------------------------------------------------
// Surface and layers

RunSurface::RunSurface(int w, int h, WindowSink *windowSink)
    : width(w), height(h), sink(windowSink), mouseX(w / 2), mouseY(h / 2) {
    composedRaster = Raster::Create(width, height);
    // No fill: every pixel is composed before it is presented or written.
    if (composedRaster) {
        composed = composedRaster->Pixels();
        composedStride = composedRaster->Stride();
    }
    layers.reserve(10);
}

RunSurface::~RunSurface() {
    StopRefresh();
    layers.clear();
    sprites.clear(); // before the pictures they wear
}

int RunSurface::FindLayer(double z) const {
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].Z == z) return static_cast<int>(i);
        if (layers[i].Z > z) break;
    }
    return -1;
}

CanvasHandle *RunSurface::CanvasAt(double z, LayerResult &why) {
    const int i = FindLayer(z);
    if (i < 0) {
        why = LayerResult::NoLayer;
        return nullptr;
    }
    Layer &layer = layers[static_cast<size_t>(i)];
    if (layer.Arena) {
        why = LayerResult::IsArena;
        return nullptr;
    }
    why = LayerResult::Ok;
    return layer.Canvas.get();
}

int RunSurface::LayerCount() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return static_cast<int>(layers.size());
}

LayerResult RunSurface::CreateCanvas(double z, uint32_t invisible, uint32_t clear) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto at = std::find_if(layers.begin(), layers.end(), [z](const Layer &l) { return l.Z >= z; });
    if (at != layers.end() && at->Z == z)
        return at->Arena ? LayerResult::IsArena : LayerResult::Exists;
    auto bitmap = std::make_unique<CanvasBitmap>(width, height);
    if (!bitmap->Valid()) return LayerResult::Refused;
    bitmap->Invisible = invisible & kRgbMask;
    bitmap->Fill(clear & kRgbMask);
    if ((clear & kRgbMask) != bitmap->Invisible) bitmap->Drawn = Whole(width, height);
    bitmap->Opaque = (clear & kRgbMask) != bitmap->Invisible;
    // The place is kept as an index: making room in the list would leave an iterator pointing
    // into the freed storage.
    const auto place = at - layers.begin();
    Layer layer;
    layer.Z = z;
    layer.Canvas = std::make_unique<CanvasHandle>(this, z, std::move(bitmap));
    layers.insert(layers.begin() + place, std::move(layer));
    dirty.AddWhole(width, height);
    return LayerResult::Ok;
}

LayerResult RunSurface::DeleteCanvas(double z) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return why;
    if (canvas->Bitmap->Attached) return LayerResult::Attached;
    layers.erase(layers.begin() + FindLayer(z));
    dirty.AddWhole(width, height);
    return LayerResult::Ok;
}

LayerResult RunSurface::ClearCanvas(double z, uint32_t colour) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return why;
    colour &= kRgbMask;
    canvas->Bitmap->Fill(colour);
    canvas->Bitmap->Drawn = colour != canvas->Bitmap->Invisible ? Whole(width, height) : Q9_Rect{};
    canvas->Bitmap->Opaque = colour != canvas->Bitmap->Invisible;
    dirty.AddWhole(width, height);
    return LayerResult::Ok;
}

LayerResult RunSurface::SetInvisible(double z, uint32_t colour) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return why;
    canvas->Bitmap->Invisible = colour & kRgbMask;
    canvas->Bitmap->Drawn = Whole(width, height);
    canvas->Bitmap->Opaque = false; // unknown: some pixels may have the new colour
    dirty.AddWhole(width, height);
    return LayerResult::Ok;
}

LayerResult RunSurface::SetTransparency(double z, int percent) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (percent < 0 || percent > 100) return LayerResult::Refused;
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return why;
    canvas->Transparency = percent;
    if (!canvas->Bitmap->Drawn.Empty()) dirty.Add(canvas->Bitmap->Drawn, width, height);
    return LayerResult::Ok;
}

LayerResult RunSurface::GetInvisible(double z, uint32_t &colour) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (canvas) colour = canvas->Bitmap->Invisible;
    return why;
}

LayerResult RunSurface::GetTransparency(double z, int &percent) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (canvas) percent = canvas->Transparency;
    return why;
}

CanvasHandle *RunSurface::Attach(double z, LayerResult &why) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return nullptr;
    if (canvas->Bitmap->Attached) {
        why = LayerResult::Attached;
        return nullptr;
    }
    canvas->Bitmap->Attached = true;
    return canvas;
}

bool RunSurface::Detach(CanvasHandle *handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!handle || !handle->Bitmap->Attached) return false;
    handle->Bitmap->Attached = false;
    return true;
}

void RunSurface::SetBackground(uint32_t colour) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    background = colour & kRgbMask;
    dirty.AddWhole(width, height);
}

uint32_t RunSurface::Background() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return background;
}

void RunSurface::Queue(const Q9_Rect &area) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    dirty.Add(area, width, height);
}

void RunSurface::QueueWhole() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    dirty.AddWhole(width, height);
}

bool RunSurface::WaitForRefresh(int limitMs) {
    QueueWhole();
    const uint64_t seen = Cycles();
    for (int waited = 0; waited < limitMs; waited += 10) {
        Q9_SleepMs(10);
        if (Cycles() != seen) return true;
    }
    return false;
}

void RunSurface::DetachSink() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    sink = nullptr;
}

int RunSurface::SetCursor(int shape) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int previous = cursor;
    cursor = shape;
    if (sink) sink->SetCursor(shape);
    return previous;
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool RunSurface::IsTopLayer(const CanvasHandle &handle) const {
    return !layers.empty() && layers.back().Canvas.get() == &handle;
}

// After a primitive: the canvas's drawn extent grows; the area is shown at once when the
// canvas is on top and draws directly (nothing can cover or blend it), else queued.
void RunSurface::Drawn(CanvasHandle &handle, const Q9_Rect &area) {
    DrawnIn(handle, area, static_cast<uint32_t>(handle.Colour));
}

void RunSurface::DrawnIn(CanvasHandle &handle, const Q9_Rect &area, uint32_t colour) {
    const Q9_Rect clipped = Clip(area, width, height);
    if (clipped.Empty()) return;
    handle.Bitmap->AddDrawn(clipped);
    if (handle.Scratch) return; // never shown
    if ((colour & kRgbMask) == handle.Bitmap->Invisible) handle.Bitmap->Opaque = false;
    if (sink && handle.DirectDraw() && IsTopLayer(handle)) {
        ComposeRect(clipped);
        Present(clipped);
        return;
    }
    dirty.Add(clipped, width, height);
}

void RunSurface::DrawLine(CanvasHandle &handle, int toX, int toY) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int fromX = static_cast<int>(handle.X);
    const int fromY = static_cast<int>(handle.Y);
    const int lineWidth = std::max(handle.Width, 1);
    handle.X = toX;
    handle.Y = toY;
    // A move that ends where it starts draws nothing (a line excludes its end point).
    if (fromX == toX && fromY == toY) return;
    // Pixel centres: a one-pixel line covers exactly the pixels it passes through.
    handle.Bitmap->Pixels().StrokeLine(fromX + 0.5, fromY + 0.5, toX + 0.5, toY + 0.5, lineWidth,
                                       static_cast<uint32_t>(std::max(handle.Colour, 0)));
    Drawn(handle, {std::min(fromX, toX) - lineWidth, std::min(fromY, toY) - lineWidth,
                   std::max(fromX, toX) + lineWidth + 1, std::max(fromY, toY) + lineWidth + 1});
}

void RunSurface::DrawArc(CanvasHandle &handle, const Q9_Rect &square, double x1, double y1,
                         double x2, double y2, bool full) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int lineWidth = std::max(handle.Width, 1);
    // The circle inscribed in the square, through pixel centres.
    const double cx = (square.Left + square.Right - 1) / 2.0 + 0.5;
    const double cy = (square.Top + square.Bottom - 1) / 2.0 + 0.5;
    const double radius = (square.Right - 1 - square.Left) / 2.0;
    // The raster's angles grow clockwise on the screen (y points down).
    const double a1 = full ? 0 : std::atan2(y1 + 0.5 - cy, x1 + 0.5 - cx);
    const double a2 = full ? -2 * M_PI : std::atan2(y2 + 0.5 - cy, x2 + 0.5 - cx);
    handle.Bitmap->Pixels().StrokeArc(cx, cy, radius, a1, a2, full, lineWidth,
                                      static_cast<uint32_t>(std::max(handle.Colour, 0)));
    Drawn(handle, {square.Left - lineWidth, square.Top - lineWidth, square.Right + lineWidth,
                   square.Bottom + lineWidth});
}

void RunSurface::FillPolygon(CanvasHandle &handle, const std::vector<int> &x,
                             const std::vector<int> &y, uint32_t colour, const uint8_t *pattern,
                             int penWidth) {
    const size_t count = std::min(x.size(), y.size());
    if (count < 3) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Through pixel centres, as lines are drawn: the outline drawn over the fill lies on it.
    std::vector<double> px(count), py(count);
    Q9_Rect box{x[0], y[0], x[0], y[0]};
    for (size_t i = 0; i < count; ++i) {
        px[i] = x[i] + 0.5;
        py[i] = y[i] + 0.5;
        box.Left = std::min(box.Left, x[i]), box.Right = std::max(box.Right, x[i]);
        box.Top = std::min(box.Top, y[i]), box.Bottom = std::max(box.Bottom, y[i]);
    }
    const uint32_t lineColour = static_cast<uint32_t>(std::max(handle.Colour, 0)) & kRgbMask;
    handle.Bitmap->Pixels().FillPolygon(px.data(), py.data(), static_cast<int>(count),
                                        colour & kRgbMask, pattern, lineColour);
    const int margin = std::max(penWidth, 1);
    const Q9_Rect area{box.Left - margin, box.Top - margin, box.Right + margin + 1,
                       box.Bottom + margin + 1};
    DrawnIn(handle, area, colour);
    if (pattern) DrawnIn(handle, area, lineColour);
}

std::shared_ptr<const std::vector<uint8_t>> RunSurface::FindSound(const std::string &name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = sounds.find(name);
    return found == sounds.end() ? nullptr : found->second;
}

void RunSurface::StoreSound(const std::string &name,
                            std::shared_ptr<const std::vector<uint8_t>> bytes) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    sounds[name] = std::move(bytes);
}

// ---------------------------------------------------------------------------------------------
// Composition

// Row by row, every layer over the row before the next row: the row being composed stays in
// the processor's nearest cache while the canvases stream past it.
void RunSurface::ComposeRect(const Q9_Rect &area) {
    const Q9_Rect clipped = Clip(area, width, height);
    if (clipped.Empty() || !composed) return;
    const int count = clipped.Right - clipped.Left;
    // Nothing below the highest canvas that covers everything can show.
    size_t first = layers.size();
    while (first > 0 && !Covers(layers[first - 1]))
        --first;
    if (first > 0) --first;
    // A covering canvas writes every pixel (it is drawn all over): no background under it.
    const bool covered = first < layers.size() && Covers(layers[first]);
    for (int y = clipped.Top; y < clipped.Bottom; ++y) {
        uint32_t *row = composed + static_cast<ptrdiff_t>(y) * composedStride + clipped.Left;
        if (!covered) std::fill(row, row + count, background);
        for (size_t i = first; i < layers.size(); ++i) {
            if (layers[i].Canvas)
                ComposeCanvasRow(*layers[i].Canvas, row, y, clipped.Left, count);
            else
                ComposeArenaRow(layers[i], row, y, clipped.Left, count);
        }
    }
}

bool RunSurface::Covers(const Layer &layer) {
    return layer.Canvas && layer.Canvas->Transparency == 0 && layer.Canvas->Bitmap->Opaque;
}

// Only the canvas's drawn extent is read: outside it every pixel has the invisible colour.
void RunSurface::ComposeCanvasRow(const CanvasHandle &canvas, uint32_t *row, int y, int left,
                                  int count) {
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

void RunSurface::ComposeWhole() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (composedRaster) composedRaster->BeginDirectAccess();
    AnimateSprites(Q9_NowMs());
    ComposeRect(Whole(width, height));
    if (composedRaster) composedRaster->EndDirectAccess();
}

void RunSurface::Present(const Q9_Rect &area) {
    if (!sink) return;
    for (int attempt = 0; attempt < kPresentTries; ++attempt) {
        if (sink->Present(composed, composedStride, area)) return;
        Q9_SleepMs(kPresentRetryMs);
    }
}

// The picture is copied under the lock and written outside it, so that the tasks and the
// refresh thread go on while the file is encoded.
bool RunSurface::WritePng(const std::string &path, WriteError &error) {
    std::vector<uint32_t> copy;
    if (!CopyPicture(copy)) {
        error.Text = "the picture could not be made";
        return false;
    }
    return WritePngFile(path, copy.data(), width, height, width * 4, error);
}

bool RunSurface::CopyPicture(std::vector<uint32_t> &pixels) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!composedRaster) return false;
    ComposeWhole();
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint32_t *row = composed + static_cast<ptrdiff_t>(y) * composedStride;
        std::copy(row, row + width, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Refresh thread

void RunSurface::StartRefresh() {
    if (refresh.joinable()) return;
    stopRequested.store(false);
    lastFullMs = lastWorkMs = Q9_NowMs();
    refresh = std::thread([this] { RefreshLoop(); });
}

void RunSurface::StopRefresh() {
    if (!refresh.joinable()) return;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        dirty.Clear();
    }
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        stopRequested.store(true, std::memory_order_release);
    }
    wake.notify_all();
    refresh.join();
}

void RunSurface::RefreshLoop() {
    // Without a window nobody sees the composition before the run ends (a picture is composed
    // when it is written): the thread starts at the quiet pace, until something keeps it busy.
    int quiet = kQuietCycles;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (sink) quiet = 0;
    }
    while (!stopRequested.load(std::memory_order_acquire)) {
        cycles.fetch_add(1, std::memory_order_acq_rel);
        ReadMouse();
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
            quiet = RefreshCycle(Q9_NowMs()) ? 0 : quiet + 1;
        } catch (const std::bad_alloc &) {
            quiet = 0;
        }
    }
}

void RunSurface::ReadMouse() {
    int x = 0;
    int y = 0;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!sink) return;
    int buttons = 0;
    if (sink->MouseButtons(buttons)) mouseButtons.store(buttons & 3, std::memory_order_relaxed);
    if (!sink->MousePosition(x, y)) return;
    mouseKnown.store(true, std::memory_order_relaxed);
    mouseX.store(x, std::memory_order_relaxed);
    mouseY.store(y, std::memory_order_relaxed);
}

bool RunSurface::RefreshCycle(int64_t now) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (layers.empty()) return false;
    const bool busy = !dirty.IsEmpty() || std::any_of(layers.begin(), layers.end(),
                                                      [](const Layer &l) { return l.Arena; });
    AnimateSprites(now);
    if (now - lastFullMs >= kFullRefreshMs) {
        dirty.AddWhole(width, height);
        lastFullMs = now;
    }
    if (dirty.IsEmpty()) {
        if (now - lastWorkMs <= kIdleLimitMs) {
            SpriteEvents();
            return busy;
        }
        dirty.Add({0, 0, 2, 2}, width, height);
    }
    lastWorkMs = now;
    dirty.Coalesce();
    for (int i = 0; i < dirty.Count(); ++i) {
        ComposeRect(dirty[i]);
        Present(dirty[i]);
    }
    dirty.Clear();
    SpriteEvents();
    return busy;
}

} // namespace q9
