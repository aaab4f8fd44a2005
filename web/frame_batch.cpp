/*
 * Keeps a full RGBA copy of the picture and a list of the areas changed in it. Presenting converts
 * the clipped pixels into the copy and notes the area; taking cuts the noted areas out of the copy
 * and empties the list. Both work under one lock, so a cut never holds half a presentation.
 */
#include "web/frame_batch.h"

#include <algorithm>
#include <cstring>

namespace q9 {

// The buffer is sized from the clamped members, not the arguments, so 0 x 0 still gives one pixel
// of 4 bytes.
FrameBatch::FrameBatch(int w, int h)
    : width(std::max(1, w)), height(std::max(1, h)),
      rgba(static_cast<size_t>(width) * height * 4, 0xFF) {}

bool FrameBatch::Present(const uint32_t *pixels, int stride, const Q9_Rect &area) {
    // In a picture 300 wide, an area from -5 to 310 becomes 0 to 300; source and copy share these
    // coordinates.
    const int left = std::max(0, area.Left), top = std::max(0, area.Top);
    const int right = std::min(width, area.Right), bottom = std::min(height, area.Bottom);
    if (!pixels || right <= left || bottom <= top) return false;
    std::lock_guard<std::mutex> guard(lock);
    for (int y = top; y < bottom; ++y) {
        const uint32_t *from = pixels + static_cast<size_t>(y) * stride + left;
        uint8_t *to = rgba.data() + (static_cast<size_t>(y) * width + left) * 4;
        for (int x = left; x < right; ++x, ++from, to += 4) {
            to[0] = static_cast<uint8_t>(*from >> 16);
            to[1] = static_cast<uint8_t>(*from >> 8);
            to[2] = static_cast<uint8_t>(*from);
            to[3] = 0xFF; // the top byte of a composed pixel is undefined
        }
    }
    // Read before the area is added, so only the first presentation after a take reports true.
    const bool wasEmpty = dirty.IsEmpty();
    dirty.Add(Q9_Rect{left, top, right, bottom}, width, height);
    return wasEmpty;
}

FrameBatch::Rect FrameBatch::Cut(const Q9_Rect &area) const {
    Rect cut;
    cut.X = area.Left;
    cut.Y = area.Top;
    cut.W = area.Right - area.Left;
    cut.H = area.Bottom - area.Top;
    cut.Rgba.resize(static_cast<size_t>(cut.W) * cut.H * 4);
    const size_t rowBytes = static_cast<size_t>(cut.W) * 4;
    for (int y = 0; y < cut.H; ++y)
        std::memcpy(cut.Rgba.data() + y * rowBytes,
                    rgba.data() + (static_cast<size_t>(cut.Y + y) * width + cut.X) * 4, rowBytes);
    return cut;
}

std::vector<FrameBatch::Rect> FrameBatch::Take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Rect> taken;
    if (dirty.IsEmpty()) return taken;
    dirty.Coalesce();
    taken.reserve(static_cast<size_t>(dirty.Count()));
    for (int i = 0; i < dirty.Count(); ++i)
        taken.push_back(Cut(dirty[i]));
    dirty.Clear();
    return taken;
}

FrameBatch::Rect FrameBatch::Whole() {
    std::lock_guard<std::mutex> guard(lock);
    return Cut(Q9_Rect{0, 0, width, height});
}

} // namespace q9
