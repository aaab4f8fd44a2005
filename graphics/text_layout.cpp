/*
 * Computes where each line of a text sits, how much room the whole takes and where its last
 * baseline ends. The text is cut into pieces, each piece gets a baseline start and a width, and
 * the corners of its rotated cell widen one common box. Surface y grows downwards, which is why
 * moving along the text subtracts the sine.
 */
#include "graphics/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace q9 {

namespace {

// Text far outside any surface is laid out at this bound (its place no longer matters).
constexpr double kLimit = 1e9;

// NaN is caught first because clamp would let it through, and converting it to int is undefined.
// The limit of 1e9 fits a 32-bit int.
int Pin(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::round(std::clamp(value, -kLimit, kLimit)));
}

std::vector<std::string> SplitAtCarriageReturns(const std::string &text) {
    // Starts with one empty line, so the result is never empty, even for an empty text; LayOutText
    // relies on this when it calls back(). "a\r" gives "a" and "".
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

} // namespace

TextLayout LayOutText(const std::string &text, int x0, int y0, double degrees,
                      const TextMetrics &metrics) {
    const double radians = degrees * M_PI / 180;
    const double s = degrees == 0 ? 0 : std::sin(radians);
    const double c = degrees == 0 ? 1 : std::cos(radians);
    TextLayout layout;
    double left = std::numeric_limits<double>::max(), top = left;
    double right = -left, bottom = -left;
    const std::vector<std::string> pieces = SplitAtCarriageReturns(text);
    for (size_t k = 0; k < pieces.size(); ++k) {
        TextLine line;
        line.Text = pieces[k];
        // The offset is rounded before the pen is added. With height 20 at 90 degrees, line k = 1
        // of a text at (100, 100) starts at (120, 100).
        line.BaselineX = Pin(x0 + Pin(k * metrics.LineHeight * s));
        line.BaselineY = Pin(y0 + Pin(k * metrics.LineHeight * c));
        line.Width = metrics.Width ? metrics.Width(line.Text) : 0;
        // The text cell: from the ascent above the baseline to the descent below it, rotated.
        const double along[2] = {0, line.Width};
        const double across[2] = {-metrics.Ascent, metrics.Descent};
        for (double a : along) {
            for (double d : across) {
                const double x = line.BaselineX + a * c + d * s;
                const double y = line.BaselineY - a * s + d * c;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        layout.Lines.push_back(std::move(line));
    }
    // Rounded outwards, so pixels that are partly covered stay inside the box.
    layout.Bounds = {Pin(std::floor(left)), Pin(std::floor(top)), Pin(std::ceil(right)),
                     Pin(std::ceil(bottom))};
    const TextLine &last = layout.Lines.back();
    layout.EndX = Pin(last.BaselineX + Pin(last.Width * c));
    layout.EndY = Pin(last.BaselineY - Pin(last.Width * s));
    return layout;
}

} // namespace q9
