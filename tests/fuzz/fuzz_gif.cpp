// Feeds arbitrary bytes to the GIF reader: every file gives frames or is refused, within the
// reader's bounds on frames and pixels.
#include "graphics/gif_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace q9;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<DecodedImage> frames;
    const ImageFileError error = DecodeGif(data, size, frames);
    if (error == ImageFileError::None && frames.empty()) std::abort();
    if (frames.size() > static_cast<size_t>(kMostGifFrames)) std::abort();
    for (const DecodedImage &frame : frames) {
        if (frame.Pixels.size() != static_cast<size_t>(frame.Width) * frame.Height) std::abort();
    }
    return 0;
}
