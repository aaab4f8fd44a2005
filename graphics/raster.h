// The raster: a bitmap of 32-bit 0x??RRGGBB pixels (the top byte is undefined: mask it) and
// the few drawing operations the engine needs, drawn without antialiasing so that invisible
// colours and transparency see exact colours. The engine draws only through this interface;
// raster_cairo.cpp implements it on cairo, and another rasteriser can stand in for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace q9 {

class RasterFont;

class Raster {
public:
    // A width x height bitmap (its pixels undefined), or none when its pixels cannot be had.
    static std::unique_ptr<Raster> Create(int width, int height);

    virtual ~Raster() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The pixels, row after row, Stride() pixels apart. The engine may read and write them
    // between BeginDirectAccess and EndDirectAccess (the rasteriser may keep work pending).
    virtual uint32_t *Pixels() = 0;
    virtual int Stride() const = 0;
    virtual void BeginDirectAccess() = 0;
    virtual void EndDirectAccess() = 0;

    // A line 'width' pixels wide with round ends, from (x1, y1) to (x2, y2) in pixel
    // coordinates (pixel centres are at .5). Geometry of any size is accepted: what lies far
    // outside the bitmap is cut away first.
    virtual void StrokeLine(double x1, double y1, double x2, double y2, int width,
                            uint32_t colour) = 0;
    // An arc of the circle at (cx, cy) from angle a1 to angle a2 (radians, growing clockwise
    // on the screen), going the way of decreasing angles, or the whole circle when 'full'.
    virtual void StrokeArc(double cx, double cy, double radius, double a1, double a2, bool full,
                           int width, uint32_t colour) = 0;
    // The polygon through the 'count' points (pixel coordinates; pixel centres are at .5)
    // filled by the even-odd rule: with 'colour', or, when 'pattern' is given (eight rows, top
    // first, the most significant bit leftmost), with the 8 x 8 pattern whose set bits are
    // 'setColour' and clear bits 'colour', aligned to the bitmap's origin.
    virtual void FillPolygon(const double *x, const double *y, int count, uint32_t colour,
                             const uint8_t *pattern, uint32_t setColour) = 0;
    // Writes the text (UTF-8) with the font, its baseline starting at (x, y) and running in
    // the font's direction; no background is drawn.
    virtual void DrawText(const RasterFont &font, double x, double y, const std::string &text,
                          uint32_t colour) = 0;
};

// What a program asks of a font: a face, an em height in pixels, a direction (degrees,
// counter-clockwise) and the styles.
struct FontRequest {
    std::string Face;
    int Pixels = 14;
    double Degrees = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// A font of the face table (font_faces.h: fontconfig on the desktop, the player's own faces in
// the browser), drawn with FreeType without antialiasing. Immutable once made: it may be
// measured from any thread.
class RasterFont {
public:
    // The font the matcher gives for the request (it always gives one: compare Face() with the
    // request to know whether the face was obtained); none when no font can be made.
    static std::unique_ptr<RasterFont> Create(const FontRequest &request);
    // The face the matcher gives for a generic family such as "sans-serif".
    static std::string MatchFace(const std::string &family);

    virtual ~RasterFont() = default;
    const FontRequest &Request() const { return request; }
    // The face obtained.
    virtual const std::string &Face() const = 0;
    // Pixels above and below the baseline; the distance between two lines' baselines, which is
    // the font's height (ascent and descent) plus its external leading, never less.
    virtual double Ascent() const = 0;
    virtual double Descent() const = 0;
    virtual double LineHeight() const = 0;
    // The advance of the text (UTF-8) along its baseline.
    virtual double Width(const std::string &text) const = 0;

protected:
    explicit RasterFont(const FontRequest &made) : request(made) {}

private:
    FontRequest request;
};

} // namespace q9
