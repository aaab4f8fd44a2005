// The raster on cairo: RGB24 image surfaces over the platform's pixel memory, drawn with
// antialiasing off, round line caps and joins.
#include "graphics/raster.h"

#include "graphics/raster_font_ft.h"
#include "platform/pixel_memory.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace q9 {

namespace {

// The pixels of an image surface, freed with it.
struct PixelMemory {
    void *Memory;
    size_t Bytes;
};
const cairo_user_data_key_t kPixelMemoryKey{};

void FreePixels(void *data) {
    auto *pixels = static_cast<PixelMemory *>(data);
    Q9_FreePixelMemory(pixels->Memory, pixels->Bytes);
    delete pixels;
}

// An RGB24 image surface over pixels of the platform's pixel memory; none when it cannot be
// made.
cairo_surface_t *MakeImage(int width, int height, uint32_t *&pixels, int &stride) {
    pixels = nullptr;
    const int byteStride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (byteStride <= 0 || height <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(byteStride) * static_cast<size_t>(height);
    void *memory = Q9_AllocPixelMemory(bytes);
    if (!memory) return nullptr;
    cairo_surface_t *surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char *>(memory), CAIRO_FORMAT_RGB24, width, height, byteStride);
    auto *owner = new PixelMemory{memory, bytes};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kPixelMemoryKey, owner, FreePixels) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        FreePixels(owner);
        return nullptr;
    }
    pixels = static_cast<uint32_t *>(memory);
    stride = byteStride / 4;
    return surface;
}

void SetSource(cairo_t *cairo, uint32_t colour) {
    cairo_set_source_rgb(cairo, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         (colour & 0xFF) / 255.0);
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
    cairo_move_to(cairo, x1, y1);
    cairo_line_to(cairo, x2, y2);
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
    cairo_surface_t *tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        return nullptr;
    }
    cairo_surface_flush(tile);
    unsigned char *data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    for (int row = 0; row < 8; ++row) {
        auto *pixel = reinterpret_cast<uint32_t *>(data + row * stride);
        for (int column = 0; column < 8; ++column)
            pixel[column] = (rows[row] & (0x80 >> column)) ? setColour : clearColour;
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t *source = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    return source;
}

class CairoRaster final : public Raster {
public:
    CairoRaster(cairo_surface_t *image, uint32_t *pixelMemory, int pixelStride)
        : surface(image), cairo(cairo_create(image)), pixels(pixelMemory), stride(pixelStride) {
        cairo_set_antialias(cairo, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    }
    ~CairoRaster() override {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
    }
    CairoRaster(const CairoRaster &) = delete;
    CairoRaster &operator=(const CairoRaster &) = delete;

    int Width() const override { return cairo_image_surface_get_width(surface); }
    int Height() const override { return cairo_image_surface_get_height(surface); }
    uint32_t *Pixels() override { return pixels; }
    int Stride() const override { return stride; }
    void BeginDirectAccess() override { cairo_surface_flush(surface); }
    void EndDirectAccess() override { cairo_surface_mark_dirty(surface); }

    void StrokeLine(double x1, double y1, double x2, double y2, int width,
                    uint32_t colour) override {
        Begin(width, colour);
        AddClippedSegment(cairo, x1, y1, x2, y2, Width(), Height(), width);
        Finish();
    }

    void StrokeArc(double cx, double cy, double radius, double a1, double a2, bool full, int width,
                   uint32_t colour) override {
        Begin(width, colour);
        if (std::fabs(cx) + radius < kCairoSafe && std::fabs(cy) + radius < kCairoSafe) {
            if (full)
                cairo_arc(cairo, cx, cy, radius, 0, 2 * M_PI);
            else
                cairo_arc_negative(cairo, cx, cy, radius, a1, a2);
        } else {
            while (a2 > a1)
                a2 -= 2 * M_PI;
            AddArcAsChords(cairo, cx, cy, radius, a1, a1 - a2, Width(), Height(), width);
        }
        Finish();
    }

    void FillPolygon(const double *x, const double *y, int count, uint32_t colour,
                     const uint8_t *pattern, uint32_t setColour) override {
        if (count < 3) return;
        PolygonPoints points;
        points.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            points.emplace_back(x[i], y[i]);
        constexpr double kMargin = 16;
        points =
            CutToBox(std::move(points), -kMargin, -kMargin, Width() + kMargin, Height() + kMargin);
        if (points.size() < 3) return;
        cairo_save(cairo);
        cairo_pattern_t *source = pattern ? MakePatternSource(pattern, colour, setColour) : nullptr;
        if (source)
            cairo_set_source(cairo, source);
        else
            SetSource(cairo, colour);
        cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_new_path(cairo);
        cairo_move_to(cairo, points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i)
            cairo_line_to(cairo, points[i].first, points[i].second);
        cairo_close_path(cairo);
        cairo_fill(cairo);
        cairo_restore(cairo);
        if (source) cairo_pattern_destroy(source);
        cairo_surface_flush(surface);
    }

    void DrawText(const RasterFont &font, double x, double y, const std::string &text,
                  uint32_t colour) override {
        if (std::fabs(x) > kCairoSafe || std::fabs(y) > kCairoSafe) return;
        cairo_surface_flush(surface);
        DrawFontGlyphs(font, x, y, text, colour, pixels, stride, Width(), Height());
        cairo_surface_mark_dirty(surface);
        if (!font.Request().Underline) return;
        // The underline runs along the baseline under the whole advance, turned with it.
        double offset = 1, thickness = 1;
        FontUnderline(font, offset, thickness);
        cairo_save(cairo);
        SetSource(cairo, colour);
        cairo_translate(cairo, x, y);
        cairo_rotate(cairo, -font.Request().Degrees * M_PI / 180);
        cairo_new_path(cairo);
        cairo_rectangle(cairo, 0, offset, font.Width(text), thickness);
        cairo_fill(cairo);
        cairo_restore(cairo);
        cairo_surface_flush(surface);
    }

private:
    void Begin(int width, uint32_t colour) {
        SetSource(cairo, colour);
        cairo_set_line_width(cairo, width);
        cairo_new_path(cairo);
    }
    void Finish() {
        cairo_stroke(cairo);
        cairo_surface_flush(surface);
    }

    cairo_surface_t *surface;
    cairo_t *cairo;
    uint32_t *pixels;
    int stride; // pixels per row
};

} // namespace

std::unique_ptr<Raster> Raster::Create(int width, int height) {
    uint32_t *pixels = nullptr;
    int stride = 0;
    cairo_surface_t *image = MakeImage(width, height, pixels, stride);
    if (!image) return nullptr;
    return std::make_unique<CairoRaster>(image, pixels, stride);
}

} // namespace q9
