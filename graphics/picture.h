// Pictures: named sets of frame images by direction, which sprites wear and Stamp prints.
//
// A frame is a small image with an anchor (the point placed on its owner's position) and a
// transparent colour whose pixels are never drawn. Frame images are immutable once made and
// shared (a sprite keeps the image it showed last while a program redefines the frame).
//
// Locking: a PictureModel is used under the surface lock only (the frames are added under it
// and the refresh thread reads them under it), so it has no lock of its own.
#pragma once

#include "platform/window_sink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace q9 {

class Sprite;

struct FrameImage {
    int Width = 1;
    int Height = 1;
    int AnchorX = 0; // image pixels from the top-left corner
    int AnchorY = 0;
    uint32_t Transparent = 0xFFFFFF;
    std::vector<uint32_t> Pixels; // Width * Height, row after row, 0x00RRGGBB

    const uint32_t *Row(int y) const { return Pixels.data() + static_cast<ptrdiff_t>(y) * Width; }
    // Whether the pixel is drawn (it differs from the transparent colour).
    bool Solid(int x, int y) const { return (Row(y)[x] & 0xFFFFFF) != Transparent; }
};
using FramePtr = std::shared_ptr<const FrameImage>;

struct PictureFrame {
    int Number = 0;
    FramePtr Image;
};

struct PictureDirection {
    double Degrees = 0;
    std::vector<PictureFrame> Frames; // ascending numbers
};

class PictureModel {
public:
    explicit PictureModel(std::string name) : Name(std::move(name)) {}

    // Adds frame 'number' of direction 'degrees' (-1: after the last one), replacing a frame
    // of that number. Sprites wearing the picture in that direction show it at the next cycle.
    void AddFrame(double degrees, int number, FramePtr image);
    // The direction nearest to 'heading' on the circle (the first in descending order wins a
    // tie), or none when the picture has no frames.
    const PictureDirection *Nearest(double heading) const;
    const PictureDirection *Find(double degrees) const;

    // The sprites wearing the picture.
    void Register(Sprite *sprite);
    void Unregister(Sprite *sprite);

    std::string Name;
    std::vector<PictureDirection> Directions; // descending degrees

private:
    std::vector<Sprite *> clients;
};

// Cuts a frame out of 'pixels' (width x height, 'stride' pixels a row): the tightest rectangle
// inside 'source' holding pixels that differ from 'transparent' (a single pixel at (0, 0) when
// there is none), scaled by sx, sy (each in -1..1, not 0; a negative value mirrors). The anchor
// is given in bitmap pixels. 'cut' receives the rectangle taken from the bitmap.
FramePtr CutOutFrame(const uint32_t *pixels, int stride, int width, int height,
                     uint32_t transparent, const Q9_Rect &source, double sx, double sy, int anchorX,
                     int anchorY, Q9_Rect &cut);

} // namespace q9
