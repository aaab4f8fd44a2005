// The layers of a run surface in Z order: canvases (a canvas's pixels and the handle a pen
// draws through) and arenas (the sprites at one Z), over the background colour.
//
// Not locked: the surface lock guards the stack. The stack changes only its layers; what a
// change makes visible is queued by the surface, which knows the refresh cycle.
#pragma once

#include "graphics/raster.h"
#include "graphics/sprite.h"
#include "platform/window_sink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
    uint32_t *Row(int y) {
        FillIfPending();
        return pixels + static_cast<ptrdiff_t>(y) * stride;
    }
    const uint32_t *Row(int y) const {
        FillIfPending();
        return pixels + static_cast<ptrdiff_t>(y) * stride;
    }
    int Stride() const { return stride; }
    // The raster the canvas is drawn on.
    Raster &Pixels() {
        FillIfPending();
        return *raster;
    }
    // Fills every pixel with the colour. The pixels are written when they are first needed:
    // a canvas nobody draws on or reads (a program that never draws) is never touched.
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
    void FillIfPending() const {
        if (pendingFill) FillNow();
    }
    void FillNow() const;

    std::unique_ptr<Raster> raster;
    uint32_t *pixels = nullptr;
    int stride = 0; // pixels per row
    // The colour of a Fill not yet written (only the pixels change when it is).
    mutable std::optional<uint32_t> pendingFill;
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
    bool Scratch = false; // the hidden canvas pictures are drawn on: never shown
    // The font text is written in (none until a pen selects one); shared, so that a measurer
    // may keep it while a pen selects another.
    std::shared_ptr<const RasterFont> Font;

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
    std::vector<Sprite *> Sprites;        // for an arena, in drawing order

    // The canvas is drawn all over without transparency: nothing below it can show.
    bool Covers() const { return Canvas && Canvas->Transparency == 0 && Canvas->Bitmap->Opaque; }
};

// Results of the layer operations.
enum class LayerResult {
    Ok,
    Exists,   // create: a canvas is already at that Z (nothing changed)
    NoLayer,  // nothing at that Z
    IsArena,  // the layer at that Z is an arena
    Attached, // the canvas is attached to a pen
    Refused,  // a value out of range, or the pixels could not be made
    IsCanvas, // a sprite cannot live at that Z: a canvas is there
};

class LayerStack {
public:
    // The layers of a surface of width x height pixels; canvases are made that size.
    LayerStack(int width, int height);

    // Every layer, ascending Z.
    const std::vector<Layer> &All() const { return layers; }
    std::vector<Layer> &All() { return layers; }
    bool Empty() const { return layers.empty(); }
    int Count() const { return static_cast<int>(layers.size()); }
    bool AnyArena() const;
    void Clear() { layers.clear(); }

    // Index of the layer at exactly z, or -1.
    int Find(double z) const;
    // The canvas at Z, or none with the reason.
    CanvasHandle *CanvasAt(double z, LayerResult &why);
    // Whether the canvas is the highest layer (nothing covers or blends what it draws).
    bool IsTop(const CanvasHandle &handle) const {
        return !layers.empty() && layers.back().Canvas.get() == &handle;
    }

    // A canvas at Z whose pixels all have 'clear' (Exists or IsArena when Z is taken, Refused
    // when the pixels could not be made). Its handle names 'owner' as its surface.
    LayerResult CreateCanvas(double z, uint32_t invisible, uint32_t clear, RunSurface *owner);
    // Removes the canvas at Z unless a pen is attached to it.
    LayerResult DeleteCanvas(double z);

    // The Z of the arena a new sprite goes to: 0.1, or past canvases 0.1 + k * 0.1234; none
    // when every Z tried holds a canvas.
    std::optional<double> FreeArenaZ() const;
    // Puts the sprite into the arena at its Z (made when missing): IsCanvas when a canvas is
    // there.
    LayerResult AddToArena(Sprite &sprite);
    // Takes the sprite out of its arena; an arena left empty goes.
    void RemoveFromArena(Sprite &sprite);

    uint32_t Background() const { return background; }
    void SetBackground(uint32_t colour) { background = colour; }

private:
    const int width;
    const int height;
    uint32_t background = 0xFFFFFF;
    std::vector<Layer> layers; // ascending Z
};

} // namespace q9
