// The sprite side of the run surface: the tables of pictures and sprites, their places in the
// arenas, Stamp, the scratch canvas of picture definitions, and the per-cycle animation of
// sprites (their drawing is part of composition, surface_refresh.cpp).
#include "graphics/compose.h"
#include "graphics/run_surface.h"

#include <algorithm>
#include <optional>

namespace q9 {

namespace {

// Keeps a run surface's pictures and sprites in tables by name and places each sprite in an arena
// layer at its depth. Stamp copies a picture frame onto a canvas, and one scratch canvas is lent
// out and wiped again between uses. Sprite changes reach the screen in two steps: the methods here
// alter a sprite and mark it, then AnimateSprites picks its frame and rectangle and queues the
// areas to recompose. Methods that take no lock rely on their caller for it.
constexpr uint32_t kWhite = 0xFFFFFF;

// With no overlap the result has crossed edges instead of a special value, so callers test Empty
// or loop from Top to Bottom.
Q9_Rect Intersect(const Q9_Rect &a, const Q9_Rect &b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

Q9_Rect Bounds(const Q9_Rect &a, const Q9_Rect &b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pictures, Stamp and the scratch canvas

PictureModel *RunSurface::FindPicture(const std::string &name) {
    auto found = pictures.find(name);
    return found == pictures.end() ? nullptr : found->second.get();
}

PictureModel &RunSurface::MakePicture(const std::string &name) {
    std::unique_ptr<PictureModel> &slot = pictures[name];
    // An existing picture comes back unchanged. The table holds pointers, so a returned reference
    // survives later insertions.
    if (!slot) slot = std::make_unique<PictureModel>(name);
    return *slot;
}

void RunSurface::Stamp(CanvasHandle &handle, const FrameImage &frame, int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const Q9_Rect place{x - frame.AnchorX, y - frame.AnchorY, x - frame.AnchorX + frame.Width,
                        y - frame.AnchorY + frame.Height};
    const Q9_Rect clipped = Intersect(place, {0, 0, width, height});
    if (clipped.Empty()) return;
    Raster &raster = handle.Bitmap->Pixels();
    raster.BeginDirectAccess();
    for (int row = clipped.Top; row < clipped.Bottom; ++row) {
        // Skips the part of the frame cut off by clipping: with x 3, AnchorX 5 and Width 10, place
        // runs from -2 to 8, so copying starts at frame column 2 and canvas column 0.
        const uint32_t *src = frame.Row(row - place.Top) + (clipped.Left - place.Left);
        uint32_t *dst = handle.Bitmap->Row(row) + clipped.Left;
        ComposeOpaqueRow(dst, src, clipped.Right - clipped.Left, frame.Transparent);
    }
    raster.EndDirectAccess();
    // A frame whose transparent colour is not the canvas's may write that colour.
    if (frame.Transparent != handle.Bitmap->Invisible) handle.Bitmap->Opaque = false;
    Drawn(handle, clipped);
}

CanvasHandle *RunSurface::TakeScratch() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // There is a single scratch canvas, so a second taker gets null until ReleaseScratch runs.
    if (scratchBusy) return nullptr;
    if (!scratch) {
        auto bitmap = std::make_unique<CanvasBitmap>(width, height);
        if (!bitmap->Valid()) return nullptr;
        bitmap->Invisible = kWhite;
        bitmap->Fill(kWhite);
        scratch = std::make_unique<CanvasHandle>(this, 0, std::move(bitmap));
        scratch->Scratch = true;
    }
    // Set only after creation succeeded, so a failed allocation does not leave the canvas marked
    // as taken.
    scratchBusy = true;
    scratch->Bitmap->Drawn = {};
    scratch->Bitmap->Attached = false;
    return scratch.get();
}

void RunSurface::ReleaseScratch(const Q9_Rect &used) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!scratch) return;
    // Everything drawn lies inside the drawn extent: clearing it leaves the canvas white.
    const Q9_Rect area = Intersect(Bounds(used, scratch->Bitmap->Drawn), {0, 0, width, height});
    Raster &raster = scratch->Bitmap->Pixels();
    raster.BeginDirectAccess();
    for (int y = area.Top; y < area.Bottom; ++y)
        std::fill(scratch->Bitmap->Row(y) + area.Left, scratch->Bitmap->Row(y) + area.Right,
                  scratch->Bitmap->Invisible);
    raster.EndDirectAccess();
    // Reset only after the fill, because the area to wipe was computed from this extent.
    scratch->Bitmap->Drawn = {};
    scratch->Bitmap->Attached = false;
    scratchBusy = false;
}

// ---------------------------------------------------------------------------------------------
// Sprites and arenas

Sprite *RunSurface::FindSprite(const std::string &name) {
    auto found = sprites.find(name);
    return found == sprites.end() ? nullptr : found->second.get();
}

Sprite *RunSurface::NewSprite(const std::string &name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const std::optional<double> z = layers.FreeArenaZ();
    if (!z) return nullptr;
    auto sprite = std::make_unique<Sprite>(name);
    sprite->Z = *z;
    sprite->X = width / 2;
    sprite->Y = height / 2;
    // On failure the sprite is not yet in the table and is destroyed with its unique_ptr.
    if (AddToArena(*sprite) != LayerResult::Ok) return nullptr;
    Sprite *made = sprite.get();
    sprites[name] = std::move(sprite);
    return made;
}

void RunSurface::DeleteSprite(Sprite *sprite) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Arenas hold plain pointers, so the sprite must leave its layer before the erase destroys it.
    RemoveFromArena(*sprite);
    sprites.erase(sprite->Name);
}

LayerResult RunSurface::MoveSprite(Sprite &sprite, double z) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (z == sprite.Z) return LayerResult::Ok;
    const int at = layers.Find(z);
    // Refused before anything is touched, so the sprite keeps its old depth and place.
    if (at >= 0 && !layers.All()[static_cast<size_t>(at)].Arena) return LayerResult::IsCanvas;
    RemoveFromArena(sprite);
    sprite.Z = z;
    // Removal cleared the frame and rectangle; this mark makes the next AnimateSprites work them
    // out again, even for a hidden sprite.
    sprite.Changed = true;
    return AddToArena(sprite);
}

void RunSurface::RemoveFromArena(Sprite &sprite) {
    // The old place is queued before it is overwritten, otherwise the sprite's image would stay on
    // screen. A negative Right means it has no place.
    if (sprite.Rect.Right >= 0) refresh.Queue(sprite.Rect);
    sprite.Rect = {0, 0, -1, -1};
    sprite.Frame.reset();
    layers.RemoveFromArena(sprite);
}

void RunSurface::SetEventSink(SpriteEventSink *eventSink) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // While this is null, SpriteEvents returns at once and no events are detected.
    events = eventSink;
}

// ---------------------------------------------------------------------------------------------
// Animation

void RunSurface::AnimateSprites(int64_t now) {
    for (Layer &layer : layers.All()) {
        if (!layer.Arena) continue;
        for (Sprite *sprite : layer.Sprites) {
            // A hidden sprite is skipped only once its last change has been handled, so the area
            // it vacated is still recomposed once.
            if (!sprite->Changed && (!sprite->Visible || sprite->Transparency >= 100)) continue;
            const PictureDirection *frames = sprite->Frames();
            const int n = frames ? static_cast<int>(frames->Frames.size()) : 0;
            if (n == 0) {
                refresh.QueueMove(sprite->Rect, {0, 0, -1, -1});
                sprite->Rect = {0, 0, -1, -1};
                sprite->Frame.reset();
                sprite->Changed = false;
                continue;
            }
            // The n == 0 case has already left the loop body, so the remainder is defined and the
            // index stays below n.
            const int index =
                sprite->Cycle.Kind == CycleKind::None ? 0 : sprite->Cycle.Frame(n, now) % n;
            const FramePtr &frame = frames->Frames[static_cast<size_t>(index)].Image;
            const Q9_Rect rect = sprite->RectFor(*frame);
            if (sprite->Changed || frame != sprite->Frame || index != sprite->FrameIndex ||
                !(rect == sprite->Rect)) {
                // Needs the old rectangle, so it comes before the assignment below.
                refresh.QueueMove(sprite->Rect, rect);
                sprite->Rect = rect;
                sprite->Frame = frame;
                sprite->FrameIndex = index;
            }
            sprite->Changed = false;
        }
    }
}

} // namespace q9
