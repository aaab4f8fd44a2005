// The run surface: the off-screen picture of a run's drawing area. It composes the layer stack
// (canvases and arenas in Z order, layer_stack.h) and the refresh cycle (dirty list,
// composition and the refresh thread, surface_refresh.h), and adds what a run draws with:
// drawing through canvas handles, pictures, sprites and their events, sounds, the mouse.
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

#include "graphics/layer_stack.h"
#include "graphics/picture.h"
#include "graphics/raster.h"
#include "graphics/sprite.h"
#include "graphics/surface_refresh.h"
#include "graphics/text_layout.h"
#include "platform/atomic_file.h"
#include "platform/host_window.h"
#include "platform/window_sink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace q9 {

// Where the refresh thread hands the events of sprites: the layer above, which knows the tasks
// that own them. Called with the surface lock held; each answers whether the event was taken
// (an event not taken is raised again in a later cycle).
class SpriteEventSink {
public:
    virtual ~SpriteEventSink() = default;
    // The sprite crossed the surface boundary; 'direction' points back inside.
    virtual bool Boundary(Sprite &sprite, double direction) = 0;
    // The sprite's pixels touch those of 'other'; 'direction' points away from the contact.
    virtual bool Collision(Sprite &sprite, Sprite &other, double direction) = 0;
    // The mouse entered (code 1) or left (2) the sprite, or its buttons changed (0);
    // 'buttons' holds the changed button bits (1 right, 2 left).
    virtual bool Mouse(Sprite &sprite, int code, int buttons) = 0;
};

class RunSurface : private RefreshHooks {
public:
    // A surface of width x height pixels showing in 'sink' (none: nothing is shown, as in the
    // headless runner, which reads the composed picture at the end). The refresh thread is
    // not started yet.
    RunSurface(int width, int height, WindowSink *sink);
    ~RunSurface() override; // stops the refresh thread
    RunSurface(const RunSurface &) = delete;
    RunSurface &operator=(const RunSurface &) = delete;

    // Whether the composition buffer could be made.
    bool Valid() const { return refresh.Valid(); }
    int Width() const { return width; }
    int Height() const { return height; }
    std::recursive_mutex &Lock() { return lock; }

    // Refresh thread: Start returns once the thread runs; Stop once it has ended.
    void StartRefresh() { refresh.Start(); }
    void StopRefresh() { refresh.Stop(); }
    uint64_t Cycles() const { return refresh.Cycles(); }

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
    bool WaitForRefresh(int limitMs = 2000) { return refresh.WaitForCycle(limitMs); }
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

    // The polygon through the points (surface pixels) filled by the even-odd rule with
    // 'colour', or with the 8 x 8 pattern (eight rows, most significant bit leftmost) whose set
    // bits have the handle's line colour, aligned to the canvas's origin; fewer than three
    // points fill nothing. The drawn extent grows by the points' box plus 'penWidth'.
    void FillPolygon(CanvasHandle &handle, const std::vector<int> &x, const std::vector<int> &y,
                     uint32_t colour, const uint8_t *pattern, int penWidth);

    // Text. SelectFont gives the handle the font of the request, made anew only when the
    // request differs from the font's (faces compared without regard to case); false when no
    // font can be made (the handle keeps its font).
    bool SelectFont(CanvasHandle &handle, const FontRequest &request);
    // Writes the text (program bytes: lines split at carriage returns) in the handle's font and
    // line colour at the handle's drawing position; with 'move' the drawing position becomes
    // the end of the text. Gives the layout (nothing is drawn, and the layout is empty, without
    // a font).
    TextLayout DrawText(CanvasHandle &handle, const std::string &text, bool move);
    // The layout the text would have, without drawing it.
    TextLayout MeasureText(CanvasHandle &handle, const std::string &text);
    // Forgets the window: once this returns, no thread of the run calls the sink again (every
    // call is made under the surface lock, which this takes). The surface goes on composing
    // for no window, as without one. A run whose host lets go of it while its tasks are still
    // ending does this before the host frees the window.
    void DetachSink();

    // The window's handles and combo box: the sink's, or a model without a window. The caller
    // holds the surface lock while it uses them, so that the window is not detached meanwhile.
    HostWindow &Host() {
        HostWindow *host = refresh.Sink() ? refresh.Sink()->Host() : nullptr;
        return host ? *host : windowless;
    }

    // Sounds by name, the complete bytes of their files (they live until the surface ends;
    // a sound of the same name is replaced). Thread-safe.
    std::shared_ptr<const std::vector<uint8_t>> FindSound(const std::string &name);
    void StoreSound(const std::string &name, std::shared_ptr<const std::vector<uint8_t>> bytes);

    // Where printed lines go besides the canvas (the headless runner's --echo): set before the
    // run starts, then only read; none: nowhere.
    std::function<void(const std::string &line)> PrintEcho;

    // The composed picture: ComposeWhole recomposes every pixel (the caller may then read
    // Pixels under the lock).
    void ComposeWhole();
    const uint32_t *Pixels() const { return refresh.Pixels(); }
    int Stride() const { return refresh.Stride(); }
    // Composes the whole surface and writes it as a PNG file; false with a message on failure.
    bool WritePng(const std::string &path, WriteError &error);
    // Composes the whole surface and copies it into 'pixels' (width x height, top row first);
    // false when there is no picture. The copy is made under the lock, the caller uses it
    // outside.
    bool CopyPicture(std::vector<uint32_t> &pixels);

    // Reads the mouse position from the window now (the refresh thread does so every cycle).
    void ReadMouse();
    // Mouse position in surface pixels (as last read from the window) and cursor shape.
    int MouseX() const { return mouseX.load(std::memory_order_relaxed); }
    int MouseY() const { return mouseY.load(std::memory_order_relaxed); }
    // Sets the window's cursor; returns the previous shape.
    int SetCursor(int shape);

    // Composes one rectangle (clipped) into the composition buffer. The caller holds the lock.
    void ComposeRect(const Q9_Rect &area) { refresh.ComposeRect(area); }

    // Pictures by name (they live until the surface ends). The caller holds the lock.
    PictureModel *FindPicture(const std::string &name);
    PictureModel &MakePicture(const std::string &name);
    // Copies a frame onto a canvas with its anchor on (x, y): solid pixels replace the canvas's.
    void Stamp(CanvasHandle &handle, const FrameImage &frame, int x, int y);
    // The hidden canvas pictures are drawn on, shared by all tasks: none while another task
    // holds it. Release fills 'used' with its invisible colour again and frees it.
    CanvasHandle *TakeScratch();
    void ReleaseScratch(const Q9_Rect &used);

    // Sprites by name. The caller holds the lock.
    Sprite *FindSprite(const std::string &name);
    // A new hidden sprite at the centre, in the arena at 0.1 (or, past canvases, 0.1 + k *
    // 0.1234); none when no arena could be found.
    Sprite *NewSprite(const std::string &name);
    // Removes the sprite from its arena (its last place is redrawn) and destroys it.
    void DeleteSprite(Sprite *sprite);
    // Moves the sprite to the arena at Z (made when missing): IsCanvas when a canvas is there.
    LayerResult MoveSprite(Sprite &sprite, double z);
    // Every sprite, by name.
    const std::map<std::string, std::unique_ptr<Sprite>> &Sprites() const { return sprites; }
    void SetEventSink(SpriteEventSink *eventSink);

    // One refresh cycle's work on sprites, also done before a picture is written: new frames
    // by the clock, new rectangles queued. The caller holds the lock.
    void AnimateSprites(int64_t now);
    // Boundary, collision and mouse events of this cycle. The caller holds the lock.
    void SpriteEvents();

    // Mouse buttons (1 right, 2 left), set by the host or read from the window.
    void SetMouseButtons(int buttons) { mouseButtons.store(buttons, std::memory_order_relaxed); }
    int MouseButtons() const { return mouseButtons.load(std::memory_order_relaxed); }

private:
    // The refresh cycle's hooks.
    void ReadInput() override { ReadMouse(); }
    void Animate(int64_t now) override { AnimateSprites(now); }
    void DetectEvents() override { SpriteEvents(); }

    CanvasHandle *CanvasAt(double z, LayerResult &why) { return layers.CanvasAt(z, why); }
    // After a primitive in the handle's line colour, or in 'colour'.
    void Drawn(CanvasHandle &handle, const Q9_Rect &area);
    void DrawnIn(CanvasHandle &handle, const Q9_Rect &area, uint32_t colour);
    LayerResult AddToArena(Sprite &sprite) { return layers.AddToArena(sprite); }
    void RemoveFromArena(Sprite &sprite);
    void BoundaryEvents();
    void CollisionEvents(Layer &arena);
    void MouseEvents();
    Sprite *SpriteUnderMouse(int x, int y);

    const int width;
    const int height;
    std::recursive_mutex lock;
    LayerStack layers;
    SurfaceRefresh refresh; // after the lock and the layers it works on

    // The centre until a window tells where the mouse is.
    std::atomic<int> mouseX;
    std::atomic<int> mouseY;
    int cursor = CURSOR_ARROW;
    std::atomic<int> mouseButtons{0};
    std::atomic<bool> mouseKnown{false};

    // Pictures outlive the sprites that wear them: declared first, destroyed last.
    std::map<std::string, std::unique_ptr<PictureModel>> pictures;
    std::map<std::string, std::unique_ptr<Sprite>> sprites;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> sounds;
    HostWindow windowless;
    std::unique_ptr<CanvasHandle> scratch;
    bool scratchBusy = false;
    SpriteEventSink *events = nullptr;
};

} // namespace q9
