/*
 * Keeps a picture's frames sorted by direction and number, and cuts such frames out of raw pixel
 * buffers. AddFrame tells the registered sprites when a direction they use gains or changes a
 * frame, so they choose their frames again. Lookups return pointers into the model's own direction
 * list, by nearest heading or by exact degrees. CutOutFrame stands apart from the model: it trims,
 * scales and mirrors a rectangle of pixels into a new shared frame. Nothing here takes a lock.
 */
#include "graphics/picture.h"

#include "graphics/sprite.h"

#include <algorithm>
#include <cmath>

namespace q9 {

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFF;

// A heading reduced into [0, 360).
double Reduce(double degrees) {
    if (!std::isfinite(degrees)) return 0;
    double reduced = std::fmod(degrees, 360.0);
    if (reduced < 0) reduced += 360;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which has to become 0.
    return reduced >= 360 ? 0 : reduced;
}

// The smaller arc between two headings.
double Distance(double a, double b) {
    const double d = std::fabs(Reduce(a) - Reduce(b));
    // The way round through 0 may be shorter: 350 and 10 differ by 340, so the result is 20.
    return std::min(d, 360 - d);
}

int RoundHalfAway(double v) {
    return static_cast<int>(std::round(v));
}

// The tightest rectangle inside 'source' holding a pixel other than 'transparent'.
Q9_Rect Tightest(const uint32_t *pixels, int stride, const Q9_Rect &source, uint32_t transparent) {
    // Starts inside out, so the first solid pixel sets all four edges; right and bottom are
    // exclusive.
    Q9_Rect r{source.Right, source.Bottom, source.Left, source.Top};
    for (int y = source.Top; y < source.Bottom; ++y) {
        const uint32_t *row = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = source.Left; x < source.Right; ++x) {
            if ((row[x] & kRgbMask) == transparent) continue;
            r.Left = std::min(r.Left, x);
            r.Right = std::max(r.Right, x + 1);
            r.Top = std::min(r.Top, y);
            r.Bottom = std::max(r.Bottom, y + 1);
        }
    }
    // With no solid pixel the edges stay inside out; one pixel at the origin stands in, so a frame
    // never has zero size.
    if (r.Empty()) return {0, 0, 1, 1};
    return r;
}

// One axis of the cut-out: how many frame pixels the 'count' source pixels from 'low' become,
// and where source pixel i lands.
struct AxisMap {
    int Size = 1;
    bool Scaled = false;
    bool Mirrored = false;
    int Count = 1;

    AxisMap(int low, int high, double scale) : Count(high - low) {
        Scaled = scale != 1;
        Mirrored = scale < 0;
        if (!Scaled) {
            Size = Count;
            return;
        }
        const double middle = low + Count / 2.0;
        const double half = std::fabs(scale) * Count / 2.0;
        // For low 0, high 10 and scale 0.5, middle is 5 and half is 2.5: newLow truncates to 2,
        // newHigh rounds 7.5 to 8, and Size is 6. A scale of 0 still leaves one pixel.
        const int newLow = static_cast<int>(middle - half);
        int newHigh = std::min(RoundHalfAway(middle + half), high);
        newHigh = std::max(newHigh, newLow + 1);
        Size = newHigh - newLow;
    }
    int Map(int i) const {
        if (!Scaled) return i;
        // Mirroring flips the source index before scaling, so a scale of -1 keeps the size and
        // only reverses the order.
        if (Mirrored) i = Count - 1 - i;
        const int to = RoundHalfAway(static_cast<double>(i) * Size / Count);
        // Rounding can reach Size itself: with 10 pixels mapped to 4, index 9 gives 3.6, which
        // rounds to 4 and is clamped to 3.
        return std::clamp(to, 0, Size - 1);
    }
};

} // namespace

void PictureModel::AddFrame(double degrees, int number, FramePtr image) {
    // Directions run from high to low degrees: 120 goes between 180 and 90. The match is exact and
    // degrees are not reduced here.
    auto at = std::find_if(Directions.begin(), Directions.end(),
                           [degrees](const PictureDirection &d) { return d.Degrees <= degrees; });
    if (at == Directions.end() || at->Degrees != degrees) {
        PictureDirection fresh;
        fresh.Degrees = degrees;
        at = Directions.insert(at, std::move(fresh));
    }
    std::vector<PictureFrame> &frames = at->Frames;
    // A negative number means append: one past the highest number, or 0 for the first frame.
    if (number < 0) number = frames.empty() ? 0 : frames.back().Number + 1;
    auto place = std::find_if(frames.begin(), frames.end(),
                              [number](const PictureFrame &f) { return f.Number >= number; });
    // Numbers stay ascending and unique; a repeated number replaces the image.
    if (place != frames.end() && place->Number == number)
        place->Image = std::move(image);
    else
        frames.insert(place, PictureFrame{number, std::move(image)});
    for (Sprite *client : clients) {
        if (client->Direction == degrees || client->Direction == kNoDirection)
            client->ChooseFrames(true);
    }
}

// Null when there are no directions. On a tie the earlier entry wins, which is the higher one in
// AddFrame's order: heading 45 between 90 and 0 gives 90.
const PictureDirection *PictureModel::Nearest(double heading) const {
    if (Directions.empty()) return nullptr;
    if (Directions.size() == 1) return &Directions.front();
    const PictureDirection *best = nullptr;
    double bestDistance = 1000000;
    for (const PictureDirection &d : Directions) {
        const double distance = Distance(heading, d.Degrees);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &d;
        }
    }
    return best;
}

// Compares exactly, without wrapping, so 360 does not find 0.
const PictureDirection *PictureModel::Find(double degrees) const {
    for (const PictureDirection &d : Directions) {
        if (d.Degrees == degrees) return &d;
    }
    return nullptr;
}

// The pointer is not owned and AddFrame calls through it, so a sprite must unregister before it is
// destroyed. Registering twice has no further effect.
void PictureModel::Register(Sprite *sprite) {
    if (std::find(clients.begin(), clients.end(), sprite) == clients.end())
        clients.push_back(sprite);
}

void PictureModel::Unregister(Sprite *sprite) {
    clients.erase(std::remove(clients.begin(), clients.end(), sprite), clients.end());
}

// The source is clipped to the buffer and trimmed to its solid pixels, and only then scaled; 'cut'
// reports the trimmed rectangle in unscaled source pixels.
FramePtr CutOutFrame(const uint32_t *pixels, int stride, int width, int height,
                     uint32_t transparent, const Q9_Rect &source, double sx, double sy, int anchorX,
                     int anchorY, Q9_Rect &cut) {
    // Colours are compared without their top byte, so the key must lose its own as well.
    transparent &= kRgbMask;
    const Q9_Rect within{std::max(source.Left, 0), std::max(source.Top, 0),
                         std::min(source.Right, width), std::min(source.Bottom, height)};
    const Q9_Rect r =
        within.Empty() ? Q9_Rect{0, 0, 1, 1} : Tightest(pixels, stride, within, transparent);
    cut = r;
    const AxisMap across(r.Left, r.Right, sx);
    const AxisMap down(r.Top, r.Bottom, sy);
    auto frame = std::make_shared<FrameImage>();
    frame->Width = across.Size;
    frame->Height = down.Size;
    frame->Transparent = transparent;
    frame->Pixels.assign(static_cast<size_t>(frame->Width) * frame->Height, transparent);
    // The anchor becomes relative to the trimmed corner and may lie outside the frame: anchor 5
    // with r.Left 20 gives -15.
    frame->AnchorX = anchorX - r.Left;
    frame->AnchorY = anchorY - r.Top;
    if (across.Scaled)
        frame->AnchorX =
            RoundHalfAway(frame->Width / 2.0 + sx * (frame->AnchorX - frame->Width / 2.0));
    if (down.Scaled)
        frame->AnchorY =
            RoundHalfAway(frame->Height / 2.0 + sy * (frame->AnchorY - frame->Height / 2.0));
    // Per frame pixel of one row: the channel sums of the solid source pixels landing on it.
    std::vector<uint32_t> sums(static_cast<size_t>(frame->Width) * 4);
    for (int row = 0; row < down.Count; ++row) {
        const uint32_t *src = pixels + static_cast<ptrdiff_t>(r.Top + row) * stride + r.Left;
        // When the height shrinks, several source rows can map to one frame row; the last one
        // written replaces the others, as averaging works only across a row.
        uint32_t *dst = frame->Pixels.data() + static_cast<ptrdiff_t>(down.Map(row)) * frame->Width;
        if (!across.Scaled) {
            for (int i = 0; i < across.Count; ++i)
                dst[i] = src[i] & kRgbMask;
            continue;
        }
        std::fill(sums.begin(), sums.end(), 0);
        for (int i = 0; i < across.Count; ++i) {
            const uint32_t p = src[i] & kRgbMask;
            // Transparent pixels stay out of the average, so the key colour does not bleed into
            // the edges.
            if (p == transparent) continue;
            uint32_t *sum = &sums[static_cast<size_t>(across.Map(i)) * 4];
            sum[0] += p >> 16 & 0xFF;
            sum[1] += p >> 8 & 0xFF;
            sum[2] += p & 0xFF;
            sum[3] += 1;
        }
        for (int x = 0; x < frame->Width; ++x) {
            const uint32_t *sum = &sums[static_cast<size_t>(x) * 4];
            // Each channel is averaged with truncation: FF0000 and 0000FF landing together give
            // 7F007F.
            dst[x] = sum[3] == 0
                         ? transparent
                         : (sum[0] / sum[3]) << 16 | (sum[1] / sum[3]) << 8 | sum[2] / sum[3];
        }
    }
    return frame;
}

} // namespace q9
