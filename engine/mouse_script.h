// A scripted mouse for runs without a window: "x,y[,buttons]@seconds;..." moves the mouse to
// program point (x, y) with the given buttons (bit 1 left, bit 0 right; none: released) when
// the run has gone on for that many seconds. Before the first step the mouse is outside the
// drawing area. q9run's --mouse and the program tests use it.
#pragma once

#include "platform/window_sink.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace q9 {

struct MouseStep {
    double X = 0; // program coordinates
    double Y = 0;
    int Buttons = 0;
    int64_t AtMs = 0;
};

// Reads a script; false with 'badStep' set to the first piece that is not a step (spaces
// removed), for the host to name.
bool ParseMouseScript(const std::string &text, std::vector<MouseStep> &steps, std::string &badStep);

// A window that shows nothing and whose mouse follows the script from Start on.
class ScriptedMouse : public WindowSink {
public:
    ScriptedMouse(std::vector<MouseStep> steps, int width, int height);
    // The script's time zero (the start of the run).
    void Start();

    bool Present(const uint32_t *, int, const Q9_Rect &) override { return true; }
    bool MousePosition(int &x, int &y) override;
    bool MouseButtons(int &buttons) override;

private:
    const MouseStep *Current() const;

    std::vector<MouseStep> steps; // by time
    int centreX;
    int centreY;
    std::atomic<int64_t> startMs{0};
};

} // namespace q9
