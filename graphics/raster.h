// The raster: a bitmap of 32-bit 0x??RRGGBB pixels (the top byte is undefined: mask it) and
// the few drawing operations the engine needs, drawn without antialiasing so that invisible
// colours and transparency see exact colours. The engine draws only through this interface;
// raster_cairo.cpp implements it on cairo, and another rasteriser can stand in for it.
#pragma once

#include <cstdint>
#include <memory>

namespace q9 {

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
};

} // namespace q9
