// The GIF reader: giflib parses the blocks and decodes the LZW data; this turns the frames into
// decoded images of the surface's pixels: the transparent colour (the frame's, else the first
// frame's, else white), disposal method 1 (the previous image shows under the frame) and
// anchors that keep every frame's place relative to the centre of the GIF's screen.
// Pure: no state, any thread.
#pragma once

#include "graphics/decoded_image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace q9 {

// At most this many frames are kept; later ones are decoded and dropped.
inline constexpr int kMostGifFrames = 500;

// Reads the frames of a GIF file. The token is looked at between rows and frames: a file of a
// few megabytes may describe billions of pixels, seconds of decoding. Cancelled (no frames)
// when it is set before the reader is done.
ImageFileError ReadGifFile(const std::string &path, std::vector<DecodedImage> &frames,
                           CancelToken cancel = {});
// The same for a file already in memory.
ImageFileError DecodeGif(const uint8_t *data, size_t size, std::vector<DecodedImage> &frames,
                         CancelToken cancel = {});

} // namespace q9
