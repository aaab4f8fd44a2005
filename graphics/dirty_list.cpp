/*
 * Gathers changed rectangles in a fixed array, giving up exactness to keep the list short. Add
 * clips and appends; when the array is nearly full it first runs Coalesce, which repeats
 * CoalescePass until a pass removes nothing. The bounding box grows alongside the list, so it is
 * ready when the list must collapse into it, and only Clear resets it.
 */
#include "graphics/dirty_list.h"

#include <algorithm>

namespace q9 {

namespace {

// Above this many rectangles after coalescing the list is not worth keeping: it becomes the
// bounding box.
constexpr int kCollapseAt = 40;

// Right and bottom edges are exclusive: spans 0..10 and 10..20 only touch, so they don't overlap.
bool Overlap(const Q9_Rect &a, const Q9_Rect &b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool Inside(const Q9_Rect &inner, const Q9_Rect &outer) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

Q9_Rect Union(const Q9_Rect &a, const Q9_Rect &b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

} // namespace

void DirtyList::Clear() {
    count = 0;
    // Inside out, so that the first Union yields the added rectangle itself, for coordinates up to
    // 10000.
    bounds = {10000, 10000, -10000, -10000};
}

void DirtyList::Add(const Q9_Rect &area, int width, int height) {
    const Q9_Rect clipped{std::max(area.Left, 0), std::max(area.Top, 0),
                          std::min(area.Right, width), std::min(area.Bottom, height)};
    if (clipped.Empty()) return;
    bounds = Union(bounds, clipped);
    if (count >= kCapacity - 1) {
        Coalesce();
        if (count >= kCollapseAt) {
            // bounds already covers clipped, which is still appended below as a second entry.
            rects[0] = bounds;
            count = 1;
        }
    }
    rects[static_cast<size_t>(count++)] = clipped;
}

void DirtyList::AddWhole(int width, int height) {
    rects[0] = {0, 0, width, height};
    count = width > 0 && height > 0 ? 1 : 0;
    if (count) bounds = Union(bounds, rects[0]);
}

void DirtyList::Coalesce() {
    while (count > 1 && CoalescePass()) {
    }
}

// One pass over the pairs; true when something was removed.
bool DirtyList::CoalescePass() {
    bool removed = false;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const Q9_Rect a = rects[static_cast<size_t>(i)];
            const Q9_Rect b = rects[static_cast<size_t>(j)];
            if (!Overlap(a, b)) continue;
            if (Inside(b, a)) {
                // The next rectangle slides into j, so j steps back to visit it.
                RemoveAt(j--);
            } else if (Inside(a, b)) {
                RemoveAt(i);
                j = i; // the pair loop restarts for the rectangle now at i
            } else {
                const Q9_Rect box = Union(a, b);
                // Two 10 x 10 squares offset by 5 both ways have a 15 x 15 box: 225 - 100 - 100 =
                // 25, so they merge.
                if (box.Area() - a.Area() - b.Area() >= kMergeWaste) continue;
                rects[static_cast<size_t>(j)] = box;
                RemoveAt(i);
                j = i;
            }
            removed = true;
        }
    }
    return removed;
}

void DirtyList::RemoveAt(int i) {
    std::copy(rects.begin() + i + 1, rects.begin() + count, rects.begin() + i);
    --count;
}

} // namespace q9
