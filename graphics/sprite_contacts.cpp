// The events the refresh thread detects for sprites: crossing the surface boundary, touching
// another sprite's pixels, and the mouse entering, leaving or clicking a sprite. They are
// handed to the SpriteEventSink, which knows the tasks that own the sprites.
#include "graphics/run_surface.h"

#include <algorithm>
#include <cmath>

namespace q9 {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

bool Shown(const Sprite &sprite) {
    return sprite.Visible && sprite.Transparency < 100 && sprite.Frame;
}

// The pixels both frames cover in the overlap of their rectangles: their bounding box, empty
// when the sprites touch only with transparent pixels.
Q9_Rect CommonPixels(const Sprite &a, const Sprite &b) {
    const Q9_Rect overlap{std::max(a.Rect.Left, b.Rect.Left), std::max(a.Rect.Top, b.Rect.Top),
                          std::min(a.Rect.Right, b.Rect.Right),
                          std::min(a.Rect.Bottom, b.Rect.Bottom)};
    Q9_Rect box{overlap.Right, overlap.Bottom, overlap.Left, overlap.Top};
    for (int y = overlap.Top; y < overlap.Bottom; ++y) {
        const uint32_t *rowA = a.Frame->Row(y - a.Rect.Top) - a.Rect.Left;
        const uint32_t *rowB = b.Frame->Row(y - b.Rect.Top) - b.Rect.Left;
        for (int x = overlap.Left; x < overlap.Right; ++x) {
            if ((rowA[x] & 0xFFFFFF) == a.Frame->Transparent ||
                (rowB[x] & 0xFFFFFF) == b.Frame->Transparent)
                continue;
            box.Left = std::min(box.Left, x);
            box.Right = std::max(box.Right, x + 1);
            box.Top = std::min(box.Top, y);
            box.Bottom = std::max(box.Bottom, y + 1);
        }
    }
    return box;
}

// The heading that leads away from the contact: from the contact's centre back through the
// centre of the sprite's own frame (frame coordinates, y down), in [0, 360].
double RecoilFrom(const Sprite &sprite, const Q9_Rect &contact) {
    const double dx = (static_cast<double>(contact.Left) + contact.Right) / 2.0 -
                      (static_cast<double>(sprite.Rect.Left) + sprite.Rect.Right) / 2.0;
    const double dy = (static_cast<double>(contact.Top) + contact.Bottom) / 2.0 -
                      (static_cast<double>(sprite.Rect.Top) + sprite.Rect.Bottom) / 2.0;
    double direction = 180 - std::atan2(dy, dx) * kDegreesPerRadian;
    if (direction < 0) direction += 360;
    if (direction > 360) direction -= 360;
    return direction;
}

} // namespace

double BoundaryDirection(unsigned edges) {
    switch (edges) {
    case EDGE_BOTTOM:
    case EDGE_TOP | EDGE_BOTTOM:
    case EDGE_LEFT | EDGE_RIGHT | EDGE_BOTTOM:
        return 90;
    case EDGE_TOP:
    case EDGE_LEFT | EDGE_RIGHT | EDGE_TOP:
        return 270;
    case EDGE_RIGHT:
    case EDGE_RIGHT | EDGE_TOP | EDGE_BOTTOM:
        return 180;
    case EDGE_RIGHT | EDGE_BOTTOM:
        return 135;
    case EDGE_RIGHT | EDGE_TOP:
        return 225;
    case EDGE_LEFT | EDGE_BOTTOM:
        return 45;
    case EDGE_LEFT | EDGE_TOP:
        return 315;
    default: // the left edge alone, and every other mixture
        return 0;
    }
}

void RunSurface::SpriteEvents() {
    if (!events) return;
    BoundaryEvents();
    for (Layer &layer : layers.All()) {
        if (layer.Arena) CollisionEvents(layer);
    }
    MouseEvents();
}

void RunSurface::BoundaryEvents() {
    for (Layer &layer : layers.All()) {
        for (Sprite *sprite : layer.Sprites) {
            if (!sprite->BoundaryOn || !sprite->OwnerPen || !Shown(*sprite)) continue;
            const Q9_Rect &r = sprite->Rect;
            unsigned edges = 0;
            if (r.Left < 0) edges |= EDGE_LEFT;
            if (r.Right > width) edges |= EDGE_RIGHT;
            if (r.Top < 0) edges |= EDGE_TOP;
            if (r.Bottom > height) edges |= EDGE_BOTTOM;
            if (edges) events->Boundary(*sprite, BoundaryDirection(edges));
        }
    }
}

// Rectangles first, pixels only where they overlap; the sprites are swept in the order of
// their left edges, so that far-apart pairs are never looked at.
void RunSurface::CollisionEvents(Layer &arena) {
    std::vector<Sprite *> candidates;
    bool anyOn = false;
    for (Sprite *sprite : arena.Sprites) {
        if (!Shown(*sprite)) continue;
        candidates.push_back(sprite);
        anyOn = anyOn || (sprite->CollisionOn && sprite->OwnerPen);
    }
    if (!anyOn || candidates.size() < 2) return;
    std::sort(candidates.begin(), candidates.end(),
              [](const Sprite *a, const Sprite *b) { return a->Rect.Left < b->Rect.Left; });
    for (size_t i = 0; i < candidates.size(); ++i) {
        Sprite &a = *candidates[i];
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            Sprite &b = *candidates[j];
            if (b.Rect.Left >= a.Rect.Right) break;
            const bool aOn = a.CollisionOn && a.OwnerPen, bOn = b.CollisionOn && b.OwnerPen;
            if (!aOn && !bOn) continue;
            if (b.Rect.Top >= a.Rect.Bottom || a.Rect.Top >= b.Rect.Bottom) continue;
            const Q9_Rect contact = CommonPixels(a, b);
            if (contact.Empty()) continue;
            if (aOn) events->Collision(a, b, RecoilFrom(a, contact));
            if (bOn) events->Collision(b, a, RecoilFrom(b, contact));
        }
    }
}

// The sprite the mouse points at: in the highest arena, the first of its list with a mouse
// mask and a solid pixel there, unless a canvas above shows a pixel of its own there.
Sprite *RunSurface::SpriteUnderMouse(int x, int y) {
    const std::vector<Layer> &all = layers.All();
    for (size_t i = all.size(); i-- > 0;) {
        const Layer &layer = all[i];
        if (layer.Canvas) {
            const CanvasBitmap &bitmap = *layer.Canvas->Bitmap;
            if (layer.Canvas->Transparency < 100 &&
                (bitmap.Row(y)[x] & 0xFFFFFF) != bitmap.Invisible)
                return nullptr;
            continue;
        }
        for (Sprite *sprite : layer.Sprites) {
            if (!sprite->MouseMask || !Shown(*sprite)) continue;
            const Q9_Rect &r = sprite->Rect;
            if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) continue;
            if (sprite->Frame->Solid(x - r.Left, y - r.Top)) return sprite;
        }
    }
    return nullptr;
}

void RunSurface::MouseEvents() {
    const int x = mouseX.load(std::memory_order_relaxed);
    const int y = mouseY.load(std::memory_order_relaxed);
    const bool inside =
        mouseKnown.load(std::memory_order_relaxed) && x >= 0 && x < width && y >= 0 && y < height;
    Sprite *under = inside ? SpriteUnderMouse(x, y) : nullptr;
    for (auto &entry : sprites) {
        Sprite &sprite = *entry.second;
        if (&sprite == under || !(sprite.MouseState & 4)) continue;
        if (events->Mouse(sprite, 2, 0)) sprite.MouseState &= ~4u;
    }
    if (!under) return;
    const int buttons = mouseButtons.load(std::memory_order_relaxed);
    const uint8_t state = static_cast<uint8_t>(under->MouseMask & (buttons | 4));
    if (state == under->MouseState) return;
    const unsigned changed = state ^ under->MouseState;
    const int code = (changed & 4) ? ((state & 4) ? 1 : 2) : 0;
    if (events->Mouse(*under, code, static_cast<int>(changed & 3))) under->MouseState = state;
}

} // namespace q9
