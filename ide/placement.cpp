/*
 * Pure arithmetic on rectangles, with no state shared between calls. One function clamps a
 * rectangle into an area; the other picks the saved rectangle, the current one, or a centred one
 * cut to the work area. Moving the window is left to the caller.
 */
#include "ide/placement.h"

#include <algorithm>

namespace q9 {

Q9_FileRect FitIntoArea(Q9_FileRect rect, int32_t width, int32_t height) {
    // Size comes before position: once the rectangle is no larger than the area, moving it in from
    // one edge cannot push it out at the other. In a width of 300, edges 250 and 450 become 100
    // and 300.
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
    if (afterStartup) {
        // Each axis is judged alone: a saved 800 by 300 over a current 600 by 400 keeps its own
        // left and right but takes the current top and bottom.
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
