/*
 * Keeps the layers of a surface in one vector sorted by Z, where each entry is either a canvas
 * owning its pixels or an arena pointing to sprites. Lookups compare Z exactly; insertions go
 * before the first layer with a higher Z, which keeps the order that Find relies on. A canvas's
 * fill is only noted at first and written when its pixels are asked for. Sprites are filed under
 * their own Z, so that value must stay the same between adding and removing them.
 */
#include "graphics/layer_stack.h"

#include <algorithm>

namespace q9 {

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFF;
// A sprite's first arena, and the step past canvases that occupy it.
constexpr double kFirstArenaZ = 0.1;
constexpr double kArenaStep = 0.1234;
// Beyond this many steps every Z tried holds a canvas: the program made thousands of them.
constexpr int kArenaTries = 100000;

} // namespace

// ---------------------------------------------------------------------------------------------
// CanvasBitmap

CanvasBitmap::CanvasBitmap(int width, int height) : raster(Raster::Create(width, height)) {
    // Without a raster, pixels stays null: Valid() reports that, and Fill does nothing.
    if (!raster) return;
    pixels = raster->Pixels();
    stride = raster->Stride();
    Drawn = {};
}

CanvasBitmap::~CanvasBitmap() = default;

void CanvasBitmap::Fill(uint32_t colour) {
    // A later Fill replaces one still pending, so only the last colour is written. Drawn and
    // Opaque are left for the caller to set.
    if (pixels) pendingFill = colour;
}

void CanvasBitmap::FillNow() const {
    // FillIfPending is the one caller and has checked that a colour is pending.
    const uint32_t colour = *pendingFill;
    pendingFill.reset();
    const int width = raster->Width();
    const int height = raster->Height();
    raster->BeginDirectAccess();
    for (int y = 0; y < height; ++y) {
        uint32_t *row = pixels + static_cast<ptrdiff_t>(y) * stride;
        std::fill(row, row + width, colour);
    }
    raster->EndDirectAccess();
}

void CanvasBitmap::AddDrawn(const Q9_Rect &area) {
    if (area.Empty()) return;
    if (Drawn.Empty()) {
        Drawn = area;
        return;
    }
    // The result is the bounding box of both: {0, 0, 10, 10} and {20, 5, 30, 8} give {0, 0, 30,
    // 10}.
    Drawn = {std::min(Drawn.Left, area.Left), std::min(Drawn.Top, area.Top),
             std::max(Drawn.Right, area.Right), std::max(Drawn.Bottom, area.Bottom)};
}

// ---------------------------------------------------------------------------------------------
// LayerStack

LayerStack::LayerStack(int w, int h) : width(w), height(h) {
    layers.reserve(10);
}

bool LayerStack::AnyArena() const {
    return std::any_of(layers.begin(), layers.end(), [](const Layer &l) { return l.Arena; });
}

int LayerStack::Find(double z) const {
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].Z == z) return static_cast<int>(i);
        if (layers[i].Z > z) break;
    }
    return -1;
}

CanvasHandle *LayerStack::CanvasAt(double z, LayerResult &why) {
    const int i = Find(z);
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

LayerResult LayerStack::CreateCanvas(double z, uint32_t invisible, uint32_t clear,
                                     RunSurface *owner) {
    auto at = std::find_if(layers.begin(), layers.end(), [z](const Layer &l) { return l.Z >= z; });
    if (at != layers.end() && at->Z == z)
        return at->Arena ? LayerResult::IsArena : LayerResult::Exists;
    auto bitmap = std::make_unique<CanvasBitmap>(width, height);
    if (!bitmap->Valid()) return LayerResult::Refused;
    bitmap->Invisible = invisible & kRgbMask;
    bitmap->Fill(clear & kRgbMask);
    // Cleared to the invisible colour, the canvas has nothing to show and Drawn stays empty. Both
    // colours are masked, so a differing top byte does not count.
    if ((clear & kRgbMask) != bitmap->Invisible) bitmap->Drawn = {0, 0, width, height};
    bitmap->Opaque = (clear & kRgbMask) != bitmap->Invisible;
    // The place is kept as an index: making room in the list would leave an iterator pointing
    // into the freed storage.
    const auto place = at - layers.begin();
    Layer layer;
    layer.Z = z;
    layer.Canvas = std::make_unique<CanvasHandle>(owner, z, std::move(bitmap));
    layers.insert(layers.begin() + place, std::move(layer));
    return LayerResult::Ok;
}

LayerResult LayerStack::DeleteCanvas(double z) {
    LayerResult why;
    CanvasHandle *canvas = CanvasAt(z, why);
    if (!canvas) return why;
    // Erasing the layer destroys the handle, which an attached pen still points to.
    if (canvas->Bitmap->Attached) return LayerResult::Attached;
    layers.erase(layers.begin() + Find(z));
    return LayerResult::Ok;
}

std::optional<double> LayerStack::FreeArenaZ() const {
    double z = kFirstArenaZ;
    for (int tries = 0;; ++tries) {
        const int at = Find(z);
        // An existing arena is shared. With canvases at 0.1 and 0.2234 the result is about 0.3468;
        // the same additions are repeated on every call, so Find's exact comparison meets arenas
        // made earlier.
        if (at < 0 || layers[static_cast<size_t>(at)].Arena) return z;
        if (tries == kArenaTries) return std::nullopt;
        z += kArenaStep;
    }
}

LayerResult LayerStack::AddToArena(Sprite &sprite) {
    auto at = std::find_if(layers.begin(), layers.end(),
                           [&sprite](const Layer &l) { return l.Z >= sprite.Z; });
    if (at == layers.end() || at->Z != sprite.Z) {
        Layer arena;
        arena.Z = sprite.Z;
        arena.Arena = true;
        // Inserting invalidates the old iterator, so the returned one takes its place.
        at = layers.insert(at, std::move(arena));
    } else if (!at->Arena) {
        return LayerResult::IsCanvas;
    }
    // A sprite added again keeps its place in the drawing order.
    if (std::find(at->Sprites.begin(), at->Sprites.end(), &sprite) == at->Sprites.end())
        at->Sprites.push_back(&sprite);
    sprite.Changed = true;
    return LayerResult::Ok;
}

void LayerStack::RemoveFromArena(Sprite &sprite) {
    const int at = Find(sprite.Z);
    if (at < 0 || !layers[static_cast<size_t>(at)].Arena) return;
    std::vector<Sprite *> &list = layers[static_cast<size_t>(at)].Sprites;
    list.erase(std::remove(list.begin(), list.end(), &sprite), list.end());
    // This ends the life of the vector that list refers to, so it comes last.
    if (list.empty()) layers.erase(layers.begin() + at);
}

} // namespace q9
