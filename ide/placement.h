// Where windows go when a .Q9 file is opened: the main window from the W header line, the edit
// and RUN windows fitted into the free part of the MDI client area; and where they go when no
// header names a place: the main window filling the screen up to a comfortable size, a
// program's edit window on the left of the free area and its RUN window beside it.
#pragma once

#include "ide/q9_file.h"

#include <optional>

namespace q9 {

// Fits 'rect' into a free area of 'width' by 'height' whose top-left corner is (0, 0): shrunk
// to the area when larger, then shifted inside it.
Q9_FileRect FitIntoArea(Q9_FileRect rect, int32_t width, int32_t height);

// The main window's new rectangle for a saved one. After start-up a saved rectangle may only
// enlarge the window; a rectangle that leaves the work area is shrunk to it and centred. An
// empty or inside-out rectangle leaves the window where it is.
Q9_FileRect PlaceMainWindow(Q9_FileRect saved, const Q9_FileRect &current,
                            const Q9_FileRect &workArea, bool afterStartup);

// An edit window keeps at least this width beside its RUN window where the area allows, and a
// RUN window squeezed in beside its edit window at least this one (pixels).
inline constexpr int32_t kMinEditWidth = 320;
inline constexpr int32_t kMinRunWidth = 320;
// Wider edit windows than this leave the rest of a wide screen to the RUN window.
inline constexpr int32_t kMaxEditWidth = 1000;

// The main window's first rectangle on a work area: the whole area up to a comfortable size,
// centred.
Q9_FileRect DefaultMainWindow(const Q9_FileRect &workArea);

// The place of the 'index'-th edit window (0 for the first) that no header places, in a free
// area of 'width' by 'height': the left part, leaving 'runWidth' on the right for its RUN
// window while the edit window keeps kMinEditWidth (the left half on a narrow area). Later
// windows step down and to the right.
Q9_FileRect DefaultEditPlace(int32_t width, int32_t height, int32_t runWidth, int index);

// The place of a RUN window of 'runWidth' by 'runHeight' that no header places, beside its
// edit window 'edit' (none: a published program's window, on the right of the area): to the
// right of it, else to its left, else narrowed into the larger side when at least
// kMinRunWidth is left there, else over the edit window at the right of the area. Not fitted
// into the area yet.
Q9_FileRect BesideEditPlace(const std::optional<Q9_FileRect> &edit, int32_t width, int32_t height,
                            int32_t runWidth, int32_t runHeight);

} // namespace q9
