// Where windows go when a .Q9 file is opened: the main window from the W header line, the edit
// and RUN windows fitted into the free part of the MDI client area.
#pragma once

#include "ide/q9_file.h"

namespace q9 {

// Fits 'rect' into a free area of 'width' by 'height' whose top-left corner is (0, 0): shrunk
// to the area when larger, then shifted inside it.
Q9_FileRect FitIntoArea(Q9_FileRect rect, int32_t width, int32_t height);

// The main window's new rectangle for a saved one. After start-up a saved rectangle may only
// enlarge the window; a rectangle that leaves the work area is shrunk to it and centred. An
// empty or inside-out rectangle leaves the window where it is.
Q9_FileRect PlaceMainWindow(Q9_FileRect saved, const Q9_FileRect &current,
                            const Q9_FileRect &workArea, bool afterStartup);

} // namespace q9
