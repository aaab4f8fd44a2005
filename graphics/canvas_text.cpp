// Text on canvases: the font a canvas writes in, and Print's lines drawn and measured.
#include "graphics/run_surface.h"

#include "graphics/text_bytes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

namespace q9 {

namespace {

// Compares byte by byte, ignoring case. The size test must come first, since std::equal takes its
// length from a alone and would run past a shorter b. The casts keep bytes above 127 from reaching
// tolower as negative values.
bool SameFace(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A font serves a request that names the face it was asked for or the face it obtained.
bool Serves(const RasterFont &font, const FontRequest &b) {
    const FontRequest &a = font.Request();
    return (SameFace(a.Face, b.Face) || SameFace(font.Face(), b.Face)) && a.Pixels == b.Pixels &&
           a.Degrees == b.Degrees && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline;
}

// Width captures the font by reference, so the metrics must not outlive it. It measures ShownText,
// the same form DrawText draws, so widths match the glyphs.
TextMetrics MetricsOf(const RasterFont &font) {
    TextMetrics metrics;
    metrics.Ascent = font.Ascent();
    metrics.Descent = font.Descent();
    metrics.LineHeight = font.LineHeight();
    metrics.Width = [&font](const std::string &bytes) { return font.Width(ShownText(bytes)); };
    return metrics;
}

} // namespace

bool RunSurface::SelectFont(CanvasHandle &handle, const FontRequest &request) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (handle.Font && Serves(*handle.Font, request)) return true;
    std::shared_ptr<const RasterFont> font = RasterFont::Create(request);
    if (!font) return false;
    // Replaced only once the new font exists: when creation fails the handle keeps its earlier
    // one.
    handle.Font = std::move(font);
    return true;
}

TextLayout RunSurface::MeasureText(CanvasHandle &handle, const std::string &text) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Without a font the layout has no lines, and DrawText relies on that to return before it
    // dereferences Font.
    if (!handle.Font) return {};
    return LayOutText(text, static_cast<int>(handle.X), static_cast<int>(handle.Y),
                      handle.Font->Request().Degrees, MetricsOf(*handle.Font));
}

TextLayout RunSurface::DrawText(CanvasHandle &handle, const std::string &text, bool move) {
    // MeasureText locks again, which the recursive mutex allows; holding the lock throughout keeps
    // measuring and drawing on the same font and position.
    std::lock_guard<std::recursive_mutex> guard(lock);
    TextLayout layout = MeasureText(handle, text);
    if (layout.Lines.empty()) return layout;
    // A negative colour draws as 0, black; cast directly, -1 would become 0xFFFFFFFF.
    const uint32_t colour = static_cast<uint32_t>(std::max(handle.Colour, 0));
    for (const TextLine &line : layout.Lines) {
        if (line.Text.empty()) continue;
        handle.Bitmap->Pixels().DrawText(*handle.Font, line.BaselineX, line.BaselineY,
                                         ShownText(line.Text), colour);
    }
    // Glyphs may reach a pixel past their cell (italics, hinting).
    const Q9_Rect &b = layout.Bounds;
    Drawn(handle, {b.Left - 2, b.Top - 2, b.Right + 3, b.Bottom + 3});
    if (move) {
        handle.X = layout.EndX;
        handle.Y = layout.EndY;
    }
    return layout;
}

} // namespace q9
