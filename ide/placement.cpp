/*
 * Works out window rectangles by integer arithmetic alone; it moves no window and keeps no state
 * between calls. Rectangles are held as four edges, so a size is added to the left or top edge to
 * get the opposite one. Saved rectangles are corrected against an area, while default places are
 * derived from the area's size.
 */
#include "ide/placement.h"

#include <algorithm>

namespace q9 {

namespace {

// The main window grows no larger than this on a large screen.
constexpr int32_t kComfortableWidth = 1500;
constexpr int32_t kComfortableHeight = 1000;
// Each further edit window steps this far down and to the right, this many times over.
constexpr int32_t kCascadeStep = 24;
constexpr int kCascadeSteps = 6;

Q9_FileRect Sized(int32_t left, int32_t top, int32_t width, int32_t height) {
    return {left, top, left + width, top + height};
}

} // namespace

// Shrinking comes before shifting: once the rectangle is no larger than the area, moving one edge
// in cannot push the other out. In a width of 400, side edges 300 and 500 become 200 and 400.
Q9_FileRect FitIntoArea(Q9_FileRect rect, int32_t width, int32_t height) {
    if (width < rect.Width()) {
        rect.Left = 0;
        rect.Right = width;
    }
    if (height < rect.Height()) {
        rect.Top = 0;
        rect.Bottom = height;
    }
    if (rect.Left < 0) {
        rect.Right -= rect.Left;
        rect.Left = 0;
    }
    if (rect.Right > width) {
        rect.Left -= rect.Right - width;
        rect.Right = width;
    }
    if (rect.Top < 0) {
        rect.Bottom -= rect.Top;
        rect.Top = 0;
    }
    if (rect.Bottom > height) {
        rect.Top -= rect.Bottom - height;
        rect.Bottom = height;
    }
    return rect;
}

Q9_FileRect PlaceMainWindow(Q9_FileRect saved, const Q9_FileRect &current,
                            const Q9_FileRect &workArea, bool afterStartup) {
    // An empty or inside-out rectangle cannot come from a window: a damaged header.
    if (saved.Width() <= 0 || saved.Height() <= 0) return current;
    // Width and height are judged apart: a saved width of 600 against a current 800 takes both
    // current side edges, while the saved top and bottom may still stand.
    if (afterStartup) {
        if (saved.Width() < current.Width()) {
            saved.Left = current.Left;
            saved.Right = current.Right;
        }
        if (saved.Height() < current.Height()) {
            saved.Top = current.Top;
            saved.Bottom = current.Bottom;
        }
    }
    const bool outside = saved.Left < workArea.Left || saved.Top < workArea.Top ||
                         saved.Right > workArea.Right || saved.Bottom > workArea.Bottom;
    if (!outside) return saved;
    // Both directions are centred even when a single edge was outside. Side edges 1800 and 2600 on
    // a work area from 0 to 1920 become 560 and 1360.
    const int32_t width = std::min(saved.Width(), workArea.Width());
    const int32_t height = std::min(saved.Height(), workArea.Height());
    Q9_FileRect placed;
    placed.Left = workArea.Left + (workArea.Width() - width) / 2;
    placed.Top = workArea.Top + (workArea.Height() - height) / 2;
    placed.Right = placed.Left + width;
    placed.Bottom = placed.Top + height;
    return placed;
}

} // namespace q9

namespace q9 {

Q9_FileRect DefaultMainWindow(const Q9_FileRect &workArea) {
    const int32_t width = std::min(workArea.Width(), kComfortableWidth);
    const int32_t height = std::min(workArea.Height(), kComfortableHeight);
    return Sized(workArea.Left + (workArea.Width() - width) / 2,
                 workArea.Top + (workArea.Height() - height) / 2, width, height);
}

Q9_FileRect DefaultEditPlace(int32_t width, int32_t height, int32_t runWidth, int index) {
    int32_t editWidth = width - runWidth;
    // With a RUN width of 1000, a total width of 1200 leaves 200, which is raised to 320; a total
    // of 600 cannot hold both minimums and is halved to 300.
    if (editWidth < kMinEditWidth)
        editWidth = width >= kMinEditWidth + kMinRunWidth ? kMinEditWidth : width / 2;
    editWidth = std::min(editWidth, kMaxEditWidth);
    // The steps start over after six windows: index 7 gives 7 % 6 = 1, so 24 pixels.
    const int32_t step = kCascadeStep * (index % kCascadeSteps);
    // Stepping keeps the right and bottom edges, so the RUN window's room stays free.
    if (editWidth - step < kMinEditWidth / 2 || height - step < kMinEditWidth / 2)
        return Sized(0, 0, editWidth, height);
    return {step, step, editWidth, height};
}

Q9_FileRect BesideEditPlace(const std::optional<Q9_FileRect> &edit, int32_t width, int32_t height,
                            int32_t runWidth, int32_t runHeight) {
    if (!edit) return Sized(width - runWidth, 0, runWidth, runHeight);
    // The inner maximum keeps the upper bound from falling below 0, as std::clamp requires.
    const int32_t top = std::clamp(edit->Top, 0, std::max(0, height - runHeight));
    const int32_t rightRoom = width - edit->Right;
    const int32_t leftRoom = edit->Left;
    if (rightRoom >= runWidth) return Sized(edit->Right, top, runWidth, runHeight);
    if (leftRoom >= runWidth) return Sized(edit->Left - runWidth, top, runWidth, runHeight);
    if (std::max(rightRoom, leftRoom) >= kMinRunWidth) {
        if (rightRoom >= leftRoom) return Sized(edit->Right, top, rightRoom, runHeight);
        return Sized(0, top, leftRoom, runHeight);
    }
    return Sized(width - runWidth, top, runWidth, runHeight);
}

} // namespace q9
