// The rectangles of a run surface that changed since the last refresh cycle.
//
// Rectangles are clipped to the surface when queued. The list holds at most kCapacity
// rectangles: when it would overflow it is coalesced, and when coalescing leaves it nearly
// full it collapses into the bounding box of everything queued. Not locked: the surface lock
// guards it.
#pragma once

#include "platform/window_sink.h"

#include <array>
#include <cstddef>

namespace q9 {

class DirtyList {
public:
    static constexpr int kCapacity = 49;
    // Merging two overlapping rectangles into their bounding box is worth it when the box
    // covers fewer than this many pixels that neither of them does.
    static constexpr long long kMergeWaste = 150;

    DirtyList() { Clear(); }

    // Empties the list and resets the bounding box.
    void Clear();
    // Adds 'area' clipped to a surface of width x height; an empty result is dropped.
    void Add(const Q9_Rect &area, int width, int height);
    // Replaces the list with the whole surface.
    void AddWhole(int width, int height);
    // Drops rectangles inside others and merges overlapping pairs that waste little.
    void Coalesce();

    int Count() const { return count; }
    bool IsEmpty() const { return count == 0; }
    const Q9_Rect &operator[](int i) const { return rects[static_cast<size_t>(i)]; }
    // The box around everything queued since the last Clear (reset: 10000, 10000, -10000,
    // -10000).
    const Q9_Rect &Bounds() const { return bounds; }

private:
    bool CoalescePass();
    void RemoveAt(int i);

    std::array<Q9_Rect, kCapacity> rects{};
    int count = 0;
    Q9_Rect bounds;
};

} // namespace q9
