// The window a run surface shows its picture in.
//
// The refresh thread (and a drawing task, for direct drawing) hands composed rectangles to the
// sink, reads the mouse position from it and sets its cursor. Every call is made with the
// surface lock held, so calls never overlap; a sink that hands pixels to another thread (a GUI
// thread) copies them before it returns. The IDE's RUN view, the headless runner and the tests
// each provide one.
#pragma once

#include <cstdint>

namespace q9 {

class HostWindow;

// A rectangle of surface pixels; right and bottom are exclusive.
struct Q9_Rect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Empty() const { return Right <= Left || Bottom <= Top; }
    long long Area() const {
        return Empty() ? 0 : static_cast<long long>(Right - Left) * (Bottom - Top);
    }
    bool operator==(const Q9_Rect &) const = default;
};

// Cursor shapes a program can ask for; any other value is a host-defined cursor handle.
enum Q9_CursorShape : int {
    CURSOR_ARROW = 1,
    CURSOR_IBEAM = 2,
    CURSOR_WAIT = 3,
    CURSOR_CROSS = 4,
};

class WindowSink {
public:
    virtual ~WindowSink() = default;

    // Copies 'area' of the composed picture to the window. 'pixels' is the whole picture,
    // 0x00RRGGBB (the top byte is undefined), 'stride' pixels per row. False when the copy
    // failed; the surface then retries.
    virtual bool Present(const uint32_t *pixels, int stride, const Q9_Rect &area) = 0;

    // The mouse position in drawing-area pixels; false when the mouse is not known.
    virtual bool MousePosition(int & /*x*/, int & /*y*/) { return false; }

    // The mouse buttons (bit 1 left, bit 0 right); false when the window leaves them to the
    // host, which sets them through the run's control.
    virtual bool MouseButtons(int & /*buttons*/) { return false; }

    // Shows the cursor shape (Q9_CursorShape or a host handle).
    virtual void SetCursor(int /*shape*/) {}

    // The window's handles and combo box (host_window.h); none: the run keeps a window-less
    // model of them.
    virtual HostWindow *Host() { return nullptr; }
};

} // namespace q9
