/*
 * Draws on canvases, changes their settings and keeps the record of what then has to be recomposed
 * for the window. Changes to a layer go through the layer stack and, when they succeed, queue an
 * area or the whole surface with the refresh object. Line, arc and polygon drawing puts pixels on
 * the handle's bitmap first and then passes through DrawnIn, which widens the drawn extent and
 * either shows the area at once or queues it. The surface lock is recursive, so an operation can
 * be called by a thread that already holds it for a group of changes.
 */
#include "graphics/run_surface.h"

#include "graphics/png_file.h"
#include "graphics/raster.h"

#include <algorithm>
#include <cmath>

namespace q9 {

namespace {

// Colours are compared with a canvas's invisible colour by plain equality, so an undefined top
// byte has to be cut off before a colour is stored or compared.
constexpr uint32_t kRgbMask = 0x00FFFFFF;

Q9_Rect Whole(int width, int height) {
    return {0, 0, width, height};
}

// An area wholly outside is not normalised: on a surface 100 wide, Left 120 and Right 130 become
// Left 120 and Right 100. The result therefore has to be tested with Empty() before use, as
// DrawnIn does.
Q9_Rect Clip(const Q9_Rect &area, int width, int height) {
    return {std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, width),
            std::min(area.Bottom, height)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Surface and layers

RunSurface::RunSurface(int w, int h, WindowSink *windowSink)
    : width(w), height(h), layers(w, h), refresh(w, h, lock, layers, windowSink, *this),
      mouseX(w / 2), mouseY(h / 2) {}

// The refresh thread calls back into this object through its hooks, so it must have ended before
// layers and sprites go. The surface lock must not be held here: stopping waits for the thread,
// and a cycle under way needs that lock to finish.
RunSurface::~RunSurface() {
    StopRefresh();
    layers.Clear();
    sprites.clear(); // before the pictures they wear
}

int RunSurface::LayerCount() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return layers.Count();
}

LayerResult RunSurface::CreateCanvas(double z, uint32_t invisible, uint32_t clear) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const LayerResult result = layers.CreateCanvas(z, invisible, clear, this);
    if (result == LayerResult::Ok) refresh.QueueWhole();
    return result;
}

LayerResult RunSurface::DeleteCanvas(double z) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const LayerResult result = layers.DeleteCanvas(z);
    if (result == LayerResult::Ok) refresh.QueueWhole();
    return result;
}

// Clearing to the invisible colour leaves the canvas with nothing to show: with Invisible 0,
// clearing to 0xFF000000 is masked to 0, so the drawn extent becomes empty and Opaque false. With
// another colour the extent is the whole canvas and Opaque is true. The whole surface is queued in
// both cases, because what the canvas showed before must disappear as well.
LayerResult RunSurface::ClearCanvas(double z, uint32_t colour) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return why;
    colour &= kRgbMask;
    canvas->Bitmap->Fill(colour);
    canvas->Bitmap->Drawn = colour != canvas->Bitmap->Invisible ? Whole(width, height) : Q9_Rect{};
    canvas->Bitmap->Opaque = colour != canvas->Bitmap->Invisible;
    refresh.QueueWhole();
    return LayerResult::Ok;
}

// The pixels stay as they are and only their meaning changes. Those in the old invisible colour
// now show, even where nothing was ever drawn, so the drawn extent has to grow to the whole
// canvas.
LayerResult RunSurface::SetInvisible(double z, uint32_t colour) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return why;
    canvas->Bitmap->Invisible = colour & kRgbMask;
    canvas->Bitmap->Drawn = Whole(width, height);
    canvas->Bitmap->Opaque = false; // unknown: some pixels may have the new colour
    refresh.QueueWhole();
    return LayerResult::Ok;
}

// The range is tested before the canvas is looked up, so 101 gives Refused even where Z has no
// canvas. Only the drawn extent can look different afterwards, and an empty one queues nothing.
LayerResult RunSurface::SetTransparency(double z, int percent) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (percent < 0 || percent > 100) return LayerResult::Refused;
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return why;
    canvas->Transparency = percent;
    if (!canvas->Bitmap->Drawn.Empty()) refresh.Queue(canvas->Bitmap->Drawn);
    return LayerResult::Ok;
}

// The colour is written only when a canvas is found; otherwise the caller's value stays untouched
// and the result gives the reason.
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

// A canvas takes one pen at a time. The flag on its bitmap stays set until Detach, and until then
// a second Attach fails with Attached.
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
    layers.SetBackground(colour & kRgbMask);
    refresh.QueueWhole();
}

uint32_t RunSurface::Background() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return layers.Background();
}

void RunSurface::Queue(const Q9_Rect &area) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    refresh.Queue(area);
}

void RunSurface::QueueWhole() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    refresh.QueueWhole();
}

void RunSurface::DetachSink() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    refresh.DetachSink();
}

// The shape is remembered even without a window, so the previous shape returned is right there
// too.
int RunSurface::SetCursor(int shape) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int previous = cursor;
    cursor = shape;
    if (WindowSink *sink = refresh.Sink()) sink->SetCursor(shape);
    return previous;
}

// Buttons and position are read independently: when the position cannot be had, the new buttons
// are kept and the last coordinates stay. X and Y are separate atomics, so a reader that needs a
// matching pair must hold the surface lock.
void RunSurface::ReadMouse() {
    int x = 0;
    int y = 0;
    std::lock_guard<std::recursive_mutex> guard(lock);
    WindowSink *sink = refresh.Sink();
    if (!sink) return;
    int buttons = 0;
    if (sink->MouseButtons(buttons)) mouseButtons.store(buttons & 3, std::memory_order_relaxed);
    if (!sink->MousePosition(x, y)) return;
    mouseKnown.store(true, std::memory_order_relaxed);
    mouseX.store(x, std::memory_order_relaxed);
    mouseY.store(y, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Drawing

// After a primitive: the canvas's drawn extent grows; the area is shown at once when the
// canvas is on top and draws directly (nothing can cover or blend it), else queued.
void RunSurface::Drawn(CanvasHandle &handle, const Q9_Rect &area) {
    DrawnIn(handle, area, static_cast<uint32_t>(handle.Colour));
}

// The caller holds the surface lock. The extent is recorded before the scratch test, so the hidden
// canvas keeps track of its drawn area too.
void RunSurface::DrawnIn(CanvasHandle &handle, const Q9_Rect &area, uint32_t colour) {
    const Q9_Rect clipped = Clip(area, width, height);
    if (clipped.Empty()) return;
    handle.Bitmap->AddDrawn(clipped);
    if (handle.Scratch) return; // never shown
    // Drawing in the invisible colour makes holes through which lower layers show, so the canvas
    // no longer counts as opaque.
    if ((colour & kRgbMask) == handle.Bitmap->Invisible) handle.Bitmap->Opaque = false;
    if (refresh.Sink() && handle.DirectDraw() && layers.IsTop(handle)) {
        // Composing comes first, since presenting shows what the composition buffer holds.
        refresh.ComposeRect(clipped);
        refresh.Present(clipped);
        return;
    }
    refresh.Queue(clipped);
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
    // Right and bottom are exclusive, hence the extra 1. A line of width 1 from (10, 20) to (30,
    // 20) gives the box (9, 19)-(32, 22).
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
    // Taken from the width alone, so the area must really be square. Left 10 and Right 21 give
    // radius 5 around 15.5, reaching the centres of pixels 10 and 20.
    const double radius = (square.Right - 1 - square.Left) / 2.0;
    // The raster's angles grow clockwise on the screen (y points down).
    const double a1 = full ? 0 : std::atan2(y1 + 0.5 - cy, x1 + 0.5 - cx);
    // A full circle runs from 0 down to minus one turn, as falling angles go counter-clockwise
    // here. For an arc the points only supply angles, so they need not lie on the circle.
    const double a2 = full ? -2 * M_PI : std::atan2(y2 + 0.5 - cy, x2 + 0.5 - cx);
    handle.Bitmap->Pixels().StrokeArc(cx, cy, radius, a1, a2, full, lineWidth,
                                      static_cast<uint32_t>(std::max(handle.Colour, 0)));
    Drawn(handle, {square.Left - lineWidth, square.Top - lineWidth, square.Right + lineWidth,
                   square.Bottom + lineWidth});
}

void RunSurface::FillPolygon(CanvasHandle &handle, const std::vector<int> &x,
                             const std::vector<int> &y, uint32_t colour, const uint8_t *pattern,
                             int penWidth) {
    // Surplus entries in the longer list are ignored.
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
    // The pen width does not affect the fill; it only widens the reported area to leave room for
    // an outline.
    const int margin = std::max(penWidth, 1);
    const Q9_Rect area{box.Left - margin, box.Top - margin, box.Right + margin + 1,
                       box.Bottom + margin + 1};
    DrawnIn(handle, area, colour);
    // A pattern brings in a second colour, and either one may be the invisible colour. With
    // Invisible 0xFFFFFF, a black fill and a white line colour, only this call clears Opaque.
    if (pattern) DrawnIn(handle, area, lineColour);
}

// The caller shares ownership of the bytes, so they stay valid after StoreSound replaces the name;
// an unknown name gives null.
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
// The composed picture

void RunSurface::ComposeWhole() {
    refresh.ComposeWhole();
}

// The picture is copied under the lock and written outside it, so that the tasks and the
// refresh thread go on while the file is encoded.
bool RunSurface::WritePng(const std::string &path, WriteError &error) {
    std::vector<uint32_t> copy;
    if (!CopyPicture(copy)) {
        error.Text = "the picture could not be made";
        return false;
    }
    // The rows of the copy are packed without gaps, so the stride in bytes is four per pixel: 2560
    // for a width of 640.
    return WritePngFile(path, copy.data(), width, height, width * 4, error);
}

bool RunSurface::CopyPicture(std::vector<uint32_t> &pixels) {
    return refresh.CopyPicture(pixels);
}

} // namespace q9
