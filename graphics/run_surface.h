// The run surface: the off-screen picture of a run's drawing area, composed from layers
// ordered by Z, and the refresh thread that recomposes what changed and hands it to the
// window.
//
// Pixels are 32-bit 0x00RRGGBB everywhere (the top byte is undefined and always masked).
// Canvases are rasters (raster.h) drawn without antialiasing, so that invisible colours and
// transparency see exact colours.
//
// Locking: the surface lock (recursive) guards the layer list, every canvas's pixels, the
// dirty list and the composition buffer. Every public operation takes it itself; a caller may
// hold it around several operations (a group update). It is taken before the task manager's
// lock. The refresh thread holds it for the whole of a cycle's composition.
#pragma once

#include "graphics/dirty_list.h"
#include "graphics/raster.h"
#include "platform/window_sink.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace q9 {

class RunSurface;

// A canvas's pixels and drawing state. Owned by its CanvasHandle.
class CanvasBitmap {
public:
    CanvasBitmap(int width, int height);
    ~CanvasBitmap();
    CanvasBitmap(const CanvasBitmap &) = delete;
    CanvasBitmap &operator=(const CanvasBitmap &) = delete;

    // Whether the bitmap could be made (a huge surface may fail); a canvas without pixels is
    // never created.
    bool Valid() const { return pixels != nullptr; }
    uint32_t *Row(int y) { return pixels + static_cast<ptrdiff_t>(y) * stride; }
    const uint32_t *Row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
    int Stride() const { return stride; }
    // The raster the canvas is drawn on.
    Raster &Pixels() { return *raster; }
    // Fills every pixel with the colour.
    void Fill(uint32_t colour);
    // Widens the drawn extent (the area pictures are cut from).
    void AddDrawn(const Q9_Rect &area);

    uint32_t Invisible = 0xFFFFFF; // pixels of this colour let lower layers show
    bool Attached = false;         // a pen draws on this canvas
    // The drawn extent: every pixel outside it has the invisible colour, which composition
    // relies on to skip the rest; whatever changes pixels or the invisible colour widens it.
    // Pictures are cut from it.
    Q9_Rect Drawn;
    // True while no pixel has the invisible colour (the canvas was cleared to a visible colour
    // and nothing invisible was drawn since): composition then skips every layer below.
    bool Opaque = false;

private:
    std::unique_ptr<Raster> raster;
    uint32_t *pixels = nullptr;
    int stride = 0; // pixels per row
};

// The one handle of a canvas layer; the pen attached to the canvas draws through it.
class CanvasHandle {
public:
    CanvasHandle(RunSurface *owner, double z, std::unique_ptr<CanvasBitmap> bitmap)
        : Surface(owner), Z(z), Bitmap(std::move(bitmap)) {}

    RunSurface *Surface;
    double Z;
    std::unique_ptr<CanvasBitmap> Bitmap;
    double X = 0; // drawing position in surface pixels
    double Y = 0;
    int Width = -1;       // line width; -1 until a pen sets it
    int Transparency = 0; // percent: 0 opaque, 100 not drawn
    int32_t Colour = -1;  // line colour; -1 until a pen sets it

    // Direct drawing: the canvas is opaque and the line colour shows on it.
    bool DirectDraw() const {
        return Transparency == 0 && Colour >= 0 &&
               static_cast<uint32_t>(Colour) != Bitmap->Invisible;
    }
};

// A layer of the surface: a canvas, or (with the sprites) an arena.
struct Layer {
    double Z = 0;
    bool Arena = false;
    std::unique_ptr<CanvasHandle> Canvas; // for a canvas
};

// Results of the layer operations.
enum class LayerResult {
    Ok,
    Exists,   // create: a canvas is already at that Z (nothing changed)
    NoLayer,  // nothing at that Z
    IsArena,  // the layer at that Z is an arena
    Attached, // the canvas is attached to a pen
    Refused,  // a value out of range, or the pixels could not be made
};

class RunSurface {
public:
    // A surface of width x height pixels showing in 'sink' (none: nothing is shown, as in the
    // headless runner, which reads the composed picture at the end). The refresh thread is
    // not started yet.
    RunSurface(int width, int height, WindowSink *sink);
    ~RunSurface(); // stops the refresh thread
    RunSurface(const RunSurface &) = delete;
    RunSurface &operator=(const RunSurface &) = delete;

    // Whether the composition buffer could be made.
    bool Valid() const { return composed != nullptr; }
    int Width() const { return width; }
    int Height() const { return height; }
    std::recursive_mutex &Lock() { return lock; }

    // Refresh thread: Start returns once the thread runs; Stop once it has ended.
    void StartRefresh();
    void StopRefresh();
    uint64_t Cycles() const { return cycles.load(std::memory_order_acquire); }

    // Layers.
    LayerResult CreateCanvas(double z, uint32_t invisible, uint32_t clear);
    LayerResult DeleteCanvas(double z);
    LayerResult ClearCanvas(double z, uint32_t colour);
    LayerResult SetInvisible(double z, uint32_t colour);
    LayerResult SetTransparency(double z, int percent);
    LayerResult GetInvisible(double z, uint32_t &colour);
    LayerResult GetTransparency(double z, int &percent);
    int LayerCount();
    // Attaches a pen to the canvas at Z: the handle, or none with the reason.
    CanvasHandle *Attach(double z, LayerResult &why);
    // Releases a handle a pen held; false when it was not attached.
    bool Detach(CanvasHandle *handle);

    void SetBackground(uint32_t colour);
    uint32_t Background();

    // Dirty rectangles: one area, or the whole surface.
    void Queue(const Q9_Rect &area);
    void QueueWhole();
    // Queues the whole surface and waits until the refresh thread has run a cycle (at most
    // 'limitMs'; false when it did not).
    bool WaitForRefresh(int limitMs = 2000);
    // Several changes composed together: the caller holds the surface lock between the two.
    void BeginGroupUpdate() { lock.lock(); }
    void EndGroupUpdate() { lock.unlock(); }

    // Drawing through a canvas handle (the caller's pen sets width and colour first). Lines
    // and arcs end at the given point, which becomes the handle's position; the drawn area is
    // shown at once (direct drawing) or queued.
    void DrawLine(CanvasHandle &handle, int toX, int toY);
    // An arc of the circle inscribed in the square (left, top)-(right, bottom), right and
    // bottom exclusive, drawn counter-clockwise on the screen from (x1, y1) to (x2, y2); a
    // full circle when 'full' is set.
    void DrawArc(CanvasHandle &handle, const Q9_Rect &square, double x1, double y1, double x2,
                 double y2, bool full);

    // The composed picture: ComposeWhole recomposes every pixel (the caller may then read
    // Pixels under the lock).
    void ComposeWhole();
    const uint32_t *Pixels() const { return composed; }
    int Stride() const { return composedStride; }
    // Composes the whole surface and writes it as a PNG file; false with a message on failure.
    bool WritePng(const std::string &path, std::string &error);

    // Reads the mouse position from the window now (the refresh thread does so every cycle).
    void ReadMouse();
    // Mouse position in surface pixels (as last read from the window) and cursor shape.
    int MouseX() const { return mouseX.load(std::memory_order_relaxed); }
    int MouseY() const { return mouseY.load(std::memory_order_relaxed); }
    // Sets the window's cursor; returns the previous shape.
    int SetCursor(int shape);

    // Composes one rectangle (clipped) into the composition buffer. The caller holds the lock.
    void ComposeRect(const Q9_Rect &area);

private:
    int FindLayer(double z) const; // index of the layer at exactly z, or -1
    CanvasHandle *CanvasAt(double z, LayerResult &why);
    bool IsTopLayer(const CanvasHandle &handle) const;
    void Drawn(CanvasHandle &handle, const Q9_Rect &area);
    static bool Covers(const Layer &layer);
    static void ComposeCanvasRow(const CanvasHandle &canvas, uint32_t *row, int y, int left,
                                 int count);
    void Present(const Q9_Rect &area);
    void RefreshLoop();
    // One cycle; true while the thread should keep its fastest pace (work was queued, or
    // sprites may move).
    bool RefreshCycle(int64_t now);

    const int width;
    const int height;
    WindowSink *sink;
    std::recursive_mutex lock;

    std::unique_ptr<Raster> composedRaster;
    uint32_t *composed = nullptr;
    int composedStride = 0;

    uint32_t background = 0xFFFFFF;
    std::vector<Layer> layers; // ascending Z
    DirtyList dirty;

    // The centre until a window tells where the mouse is.
    std::atomic<int> mouseX;
    std::atomic<int> mouseY;
    int cursor = CURSOR_ARROW;

    std::thread refresh;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<uint64_t> cycles{0};
    int64_t lastFullMs = 0;
    int64_t lastWorkMs = 0;
};

} // namespace q9
