// The picture a web page shows, kept in the worker that runs the program. The run's refresh
// thread presents composed rectangles here; the worker's own thread takes what changed since
// its last turn as RGBA rectangles ready for the page's putImageData. Presentations between two
// turns are merged (the dirty list of the run surface merges them), and a rectangle always
// carries the newest pixels, so a slow page loses frames, never pixels.
//
// Thread-safe: Present and Take may be called on different threads.
#pragma once

#include "graphics/dirty_list.h"
#include "platform/window_sink.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace q9 {

class FrameBatch {
public:
    // A picture of width x height (at least 1 x 1), white until presented.
    FrameBatch(int width, int height);

    int Width() const { return width; }
    int Height() const { return height; }

    // Copies 'area' (clipped to the picture) of 'pixels' (0x00RRGGBB, 'stride' pixels a row).
    // True when nothing was waiting before: the taker is to be woken.
    bool Present(const uint32_t *pixels, int stride, const Q9_Rect &area);

    struct Rect {
        int X = 0;
        int Y = 0;
        int W = 0;
        int H = 0;
        std::vector<uint8_t> Rgba; // W * H * 4 bytes, opaque, row after row
    };
    // The rectangles changed since the last call, with their pixels; empty when none.
    std::vector<Rect> Take();
    // The whole picture as one rectangle (a page that starts over paints it).
    Rect Whole();

private:
    Rect Cut(const Q9_Rect &area) const; // under the lock

    const int width;
    const int height;
    mutable std::mutex lock;
    std::vector<uint8_t> rgba; // the picture, RGBA
    DirtyList dirty;
};

} // namespace q9
