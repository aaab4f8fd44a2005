// Writing an animation as a GIF file, one picture after another as they are taken.
//
// Each picture is compared with the one before: an identical picture only makes the one
// before last longer, and of a changed one only the rectangle around its changed pixels is
// stored, drawn over what shows ("do not dispose"), its unchanged pixels transparent. Colours
// are exact wherever the pixels a frame draws have at most 256 (255 with the transparent
// one); only a frame with more is quantised (median cut, optionally with Floyd-Steinberg
// dithering), and the same pictures always give the same bytes. The animation loops forever.
//
// The work is done as the pictures come: each is encoded when it is added (the delay of a
// frame, known only when the next one comes, is written into it then), so finishing costs no
// more than the end of the file. GIF delays are hundredths of a second; each frame's is the
// difference of its rounded start and end times, so the delays add up to the whole time.
#pragma once

#include "platform/atomic_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace q9 {

enum class GifDither {
    None,           // each pixel gets the nearest palette colour
    FloydSteinberg, // the error of each pixel is spread over its neighbours
};

// The palette of at most 'most' colours that stands for the colours of 'pixels' (0x??RRGGBB,
// the top byte ignored), found by median cut: the box of colours with the widest spread is
// cut at its median until there are 'most' boxes; each box gives the mean of its pixels. The
// colours themselves, sorted, when there are no more than 'most' of them. Deterministic.
std::vector<uint32_t> MedianCutPalette(const std::vector<uint32_t> &pixels, int most);

class GifAnimation {
public:
    // An animation of width x height pixels (both 1..65535).
    GifAnimation(int width, int height, GifDither dither = GifDither::FloydSteinberg);
    ~GifAnimation();
    GifAnimation(const GifAnimation &) = delete;
    GifAnimation &operator=(const GifAnimation &) = delete;

    // Adds the picture (width x height pixels of the form 0x??RRGGBB, 'stride' pixels from one
    // row to the next) that shows from 'timeMs' on, counted from the start of the animation;
    // times never go back (an earlier one counts as the previous frame's). False when the
    // frame could not be encoded (no memory): the animation is then lost.
    bool AddFrame(const uint32_t *pixels, int stride, int64_t timeMs);
    // Ends the animation at 'endMs' (the last frame shows until then, at least a hundredth of
    // a second): false when no frame was added or encoding failed. Nothing can be added after.
    bool Finish(int64_t endMs);

    // The file's bytes once finished.
    const std::string &Bytes() const { return bytes; }
    // Frames stored so far (identical pictures count once; a frame longer than the 655.35
    // seconds one GIF delay can hold is stored as several).
    int FrameCount() const { return frames; }
    // Frames whose colours had to be quantised.
    int QuantisedFrames() const { return quantised; }
    // Writes the finished file through the atomic writer: false with 'error' set (an older
    // file of that name as it was) when it cannot be written.
    bool Write(const std::string &path, WriteError &error) const;
    // The run-time name of giflib when it could not be loaded for the first frame (the
    // animation is then lost); empty otherwise.
    const std::string &MissingLibrary() const { return missingLibrary; }

    struct Encoder; // giflib's side, inside gif_writer.cpp

private:
    bool Begin(const uint32_t *pixels, int stride);
    bool EncodeChange(const uint32_t *pixels, int stride, int64_t timeMs);
    bool SetLastDelay(int64_t endMs);
    bool Fail();

    int width;
    int height;
    GifDither dither;
    std::unique_ptr<Encoder> encoder;
    std::vector<uint32_t> shown; // the last picture added
    std::string bytes;
    std::string missingLibrary;
    std::vector<uint32_t> globalColours; // the first frame's palette, the file's global one
    int globalTransparent = -1;          // its spare entry for unchanged pixels, or -1
    size_t lastDelayAt = 0;              // where the last frame's delay is in 'bytes'
    int64_t lastStartMs = 0;
    int frames = 0;
    int quantised = 0;
    bool failed = false;
    bool finished = false;
};

} // namespace q9
