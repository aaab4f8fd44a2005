// Where the lines of a printed text go: the text is split at carriage returns; the first line's
// baseline starts at the pen, every further line one line height further, perpendicular to the
// text's direction. Pure geometry over a font's metrics, shared by drawing and measuring.
#pragma once

#include "platform/window_sink.h"

#include <functional>
#include <string>
#include <vector>

namespace q9 {

struct TextLine {
    std::string Text;  // the line's bytes (no carriage return)
    int BaselineX = 0; // where its baseline starts, surface pixels
    int BaselineY = 0;
    double Width = 0;
};

struct TextLayout {
    std::vector<TextLine> Lines;
    Q9_Rect Bounds; // every line's rotated text cell
    int EndX = 0;   // the end of the last line's baseline
    int EndY = 0;
};

struct TextMetrics {
    double Ascent = 0;
    double Descent = 0;
    double LineHeight = 0;
    std::function<double(const std::string &)> Width;
};

// The layout of 'text' written at (x0, y0) in the direction 'degrees' (counter-clockwise).
TextLayout LayOutText(const std::string &text, int x0, int y0, double degrees,
                      const TextMetrics &metrics);

} // namespace q9
