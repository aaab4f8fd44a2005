// The raster on cairo: RGB24 image surfaces over the platform's pixel memory, drawn with
// antialiasing off, round line caps and joins. The pixels are ours and the cairo surface over
// them is made at the first operation that needs cairo: a raster that is only filled, composed
// or read (a program that never draws a line) loads no cairo and touches no page it does not
// write.
#include "graphics/raster.h"

#include "graphics/cairo_functions.h"
#include "graphics/raster_font_ft.h"
#include "platform/pixel_memory.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace q9 {

const CairoFunctions &Cairo() {
    static const CairoFunctions *const table =
        OpenSharedLibrary<CairoFunctions>(Q9_CAIRO_LIBRARY, [](void *lib, CairoFunctions &f) {
            return Q9_CAIRO_FUNCTIONS(Q9_LIBRARY_RESOLVE) true;
        });
    return RequireSharedLibrary(table, Q9_CAIRO_LIBRARY);
}

namespace {

// cairo's image surfaces have at most this many pixels a side; a larger raster is refused
// when it is made, not at its first line.
constexpr int kMostCairoSide = 32767;

void SetSource(cairo_t *cairo, uint32_t colour) {
    Cairo().cairo_set_source_rgb(cairo, ((colour >> 16) & 0xFF) / 255.0,
                                 ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
}

// cairo keeps coordinates in 24.8 fixed point, good to about 8 million: geometry further out
// is brought inside before it reaches cairo.
constexpr double kCairoSafe = 4e6;

// Cuts the segment to the box (Liang-Barsky); false when nothing of it is inside. The part
// kept lies on the same line, so what is drawn inside the box does not change.
bool ClipSegment(double &x1, double &y1, double &x2, double &y2, double left, double top,
                 double right, double bottom) {
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    const double x0 = x1, y0 = y1;
    x1 = x0 + t0 * dx, y1 = y0 + t0 * dy;
    x2 = x0 + t1 * dx, y2 = y0 + t1 * dy;
    return true;
}

// Adds the segment to the path, cut to the surface with a margin wider than any line end.
void AddClippedSegment(cairo_t *cairo, double x1, double y1, double x2, double y2, int width,
                       int height, int lineWidth) {
    const double margin = lineWidth + 2.0;
    if (!ClipSegment(x1, y1, x2, y2, -margin, -margin, width + margin, height + margin)) return;
    Cairo().cairo_move_to(cairo, x1, y1);
    Cairo().cairo_line_to(cairo, x2, y2);
}

// An arc too large for cairo, as a chain of clipped chords from angle a1 going the way of
// decreasing angles (counter-clockwise on the screen) by 'sweep' radians.
void AddArcAsChords(cairo_t *cairo, double cx, double cy, double radius, double a1, double sweep,
                    int width, int height, int lineWidth) {
    constexpr int kChords = 4096;
    double px = cx + radius * std::cos(a1), py = cy + radius * std::sin(a1);
    for (int k = 1; k <= kChords; ++k) {
        const double a = a1 - sweep * k / kChords;
        const double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        AddClippedSegment(cairo, px, py, x, y, width, height, lineWidth);
        px = x, py = y;
    }
}

// A polygon's points, kept inside a box: cut by each side of the box in turn (Sutherland and
// Hodgman). The pieces added run along the box's sides, outside the bitmap, so the even-odd fill
// of every pixel inside is what the whole polygon gives; cairo never sees coordinates it cannot
// hold.
using PolygonPoints = std::vector<std::pair<double, double>>;

PolygonPoints CutBySide(const PolygonPoints &points, int axis, double limit, bool keepBelow) {
    PolygonPoints kept;
    const auto inside = [&](const std::pair<double, double> &p) {
        const double v = axis == 0 ? p.first : p.second;
        return keepBelow ? v <= limit : v >= limit;
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const auto &a = points[i];
        const auto &b = points[(i + 1) % points.size()];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn) kept.push_back(a);
        if (aIn != bIn) {
            const double av = axis == 0 ? a.first : a.second;
            const double bv = axis == 0 ? b.first : b.second;
            const double t = (limit - av) / (bv - av);
            kept.emplace_back(a.first + t * (b.first - a.first),
                              a.second + t * (b.second - a.second));
        }
    }
    return kept;
}

PolygonPoints CutToBox(PolygonPoints points, double left, double top, double right, double bottom) {
    points = CutBySide(points, 0, left, false);
    points = CutBySide(points, 0, right, true);
    points = CutBySide(points, 1, top, false);
    return CutBySide(points, 1, bottom, true);
}

// An 8 x 8 image of the pattern, repeated from the bitmap's origin.
cairo_pattern_t *MakePatternSource(const uint8_t *rows, uint32_t clearColour, uint32_t setColour) {
    cairo_surface_t *tile = Cairo().cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    if (Cairo().cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        Cairo().cairo_surface_destroy(tile);
        return nullptr;
    }
    Cairo().cairo_surface_flush(tile);
    unsigned char *data = Cairo().cairo_image_surface_get_data(tile);
    const int stride = Cairo().cairo_image_surface_get_stride(tile);
    for (int row = 0; row < 8; ++row) {
        auto *pixel = reinterpret_cast<uint32_t *>(data + row * stride);
        for (int column = 0; column < 8; ++column)
            pixel[column] = (rows[row] & (0x80 >> column)) ? setColour : clearColour;
    }
    Cairo().cairo_surface_mark_dirty(tile);
    cairo_pattern_t *source = Cairo().cairo_pattern_create_for_surface(tile);
    Cairo().cairo_surface_destroy(tile);
    Cairo().cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    Cairo().cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    return source;
}

class CairoRaster final : public Raster {
public:
    CairoRaster(uint32_t *pixelMemory, size_t pixelBytes, int w, int h)
        : pixels(pixelMemory), bytes(pixelBytes), width(w), height(h) {}
    ~CairoRaster() override {
        if (cairo) {
            Cairo().cairo_destroy(cairo);
            Cairo().cairo_surface_destroy(surface);
        }
        Q9_FreePixelMemory(pixels, bytes);
    }
    CairoRaster(const CairoRaster &) = delete;
    CairoRaster &operator=(const CairoRaster &) = delete;

    int Width() const override { return width; }
    int Height() const override { return height; }
    uint32_t *Pixels() override { return pixels; }
    int Stride() const override { return width; }
    void BeginDirectAccess() override {
        Prepare();
        if (surface) Cairo().cairo_surface_flush(surface);
    }
    void EndDirectAccess() override {
        if (surface) Cairo().cairo_surface_mark_dirty(surface);
    }

    void StrokeLine(double x1, double y1, double x2, double y2, int lineWidth,
                    uint32_t colour) override {
        Begin(lineWidth, colour);
        AddClippedSegment(cairo, x1, y1, x2, y2, width, height, lineWidth);
        Finish();
    }

    void StrokeArc(double cx, double cy, double radius, double a1, double a2, bool full,
                   int lineWidth, uint32_t colour) override {
        Begin(lineWidth, colour);
        if (std::fabs(cx) + radius < kCairoSafe && std::fabs(cy) + radius < kCairoSafe) {
            if (full)
                Cairo().cairo_arc(cairo, cx, cy, radius, 0, 2 * M_PI);
            else
                Cairo().cairo_arc_negative(cairo, cx, cy, radius, a1, a2);
        } else {
            while (a2 > a1)
                a2 -= 2 * M_PI;
            AddArcAsChords(cairo, cx, cy, radius, a1, a1 - a2, width, height, lineWidth);
        }
        Finish();
    }

    void FillPolygon(const double *x, const double *y, int count, uint32_t colour,
                     const uint8_t *pattern, uint32_t setColour) override {
        if (count < 3) return;
        Context();
        PolygonPoints points;
        points.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            points.emplace_back(x[i], y[i]);
        constexpr double kMargin = 16;
        points =
            CutToBox(std::move(points), -kMargin, -kMargin, Width() + kMargin, Height() + kMargin);
        if (points.size() < 3) return;
        Cairo().cairo_save(cairo);
        cairo_pattern_t *source = pattern ? MakePatternSource(pattern, colour, setColour) : nullptr;
        if (source)
            Cairo().cairo_set_source(cairo, source);
        else
            SetSource(cairo, colour);
        Cairo().cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
        Cairo().cairo_new_path(cairo);
        Cairo().cairo_move_to(cairo, points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i)
            Cairo().cairo_line_to(cairo, points[i].first, points[i].second);
        Cairo().cairo_close_path(cairo);
        Cairo().cairo_fill(cairo);
        Cairo().cairo_restore(cairo);
        if (source) Cairo().cairo_pattern_destroy(source);
        Cairo().cairo_surface_flush(surface);
    }

    void DrawText(const RasterFont &font, double x, double y, const std::string &text,
                  uint32_t colour) override {
        if (std::fabs(x) > kCairoSafe || std::fabs(y) > kCairoSafe) return;
        Context();
        Cairo().cairo_surface_flush(surface);
        DrawFontGlyphs(font, x, y, text, colour, pixels, width, width, height);
        Cairo().cairo_surface_mark_dirty(surface);
        if (!font.Request().Underline) return;
        // The underline runs along the baseline under the whole advance, turned with it.
        double offset = 1, thickness = 1;
        FontUnderline(font, offset, thickness);
        Cairo().cairo_save(cairo);
        SetSource(cairo, colour);
        Cairo().cairo_translate(cairo, x, y);
        Cairo().cairo_rotate(cairo, -font.Request().Degrees * M_PI / 180);
        Cairo().cairo_new_path(cairo);
        Cairo().cairo_rectangle(cairo, 0, offset, font.Width(text), thickness);
        Cairo().cairo_fill(cairo);
        Cairo().cairo_restore(cairo);
        Cairo().cairo_surface_flush(surface);
    }

private:
    // The pages are brought in before the first write all over them.
    void Prepare() {
        if (prepared) return;
        prepared = true;
        Q9_PreparePixelMemory(pixels, bytes);
    }

    // The cairo surface over the pixels and its context, made the first time; throws
    // LibraryUnavailable when cairo cannot be loaded, std::bad_alloc when cairo has no memory.
    void Context() {
        if (cairo) return;
        const CairoFunctions &c = Cairo();
        Prepare();
        cairo_surface_t *image =
            c.cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(pixels),
                                                  CAIRO_FORMAT_RGB24, width, height, width * 4);
        if (c.cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            c.cairo_surface_destroy(image);
            throw std::bad_alloc();
        }
        cairo_t *context = c.cairo_create(image);
        c.cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
        c.cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
        c.cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
        surface = image;
        cairo = context;
    }

    void Begin(int lineWidth, uint32_t colour) {
        Context();
        SetSource(cairo, colour);
        Cairo().cairo_set_line_width(cairo, lineWidth);
        Cairo().cairo_new_path(cairo);
    }
    void Finish() {
        Cairo().cairo_stroke(cairo);
        Cairo().cairo_surface_flush(surface);
    }

    uint32_t *pixels; // width pixels a row
    size_t bytes;
    int width, height;
    bool prepared = false;
    cairo_surface_t *surface = nullptr; // with 'cairo', made by Context()
    cairo_t *cairo = nullptr;
};

} // namespace

std::unique_ptr<Raster> Raster::Create(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMostCairoSide || height > kMostCairoSide)
        return nullptr;
    const size_t bytes = size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height);
    auto *pixels = static_cast<uint32_t *>(Q9_AllocPixelMemory(bytes));
    if (!pixels) return nullptr;
    return std::make_unique<CairoRaster>(pixels, bytes, width, height);
}

} // namespace q9
