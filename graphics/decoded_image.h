// An image read from a file, in the surface's pixel format (0x00RRGGBB, top row first, no gap
// between rows), with its anchor and transparent colour: what Import cuts frames from.
#pragma once

#include "platform/cancel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

struct DecodedImage {
    int Width = 0;
    int Height = 0;
    int AnchorX = 0; // image pixels from the top-left corner
    int AnchorY = 0;
    uint32_t Transparent = 0xFFFFFF;
    std::vector<uint32_t> Pixels; // Width * Height
};

// Why an image file could not be read; each has its message for the file's kind.
enum class ImageFileError {
    None,
    NotFound,    // the file does not exist or cannot be opened
    NoData,      // shorter than the least meaningful file
    ReadError,   // a short read
    BadFormat,   // not a file of its kind
    Depth,       // a BMP file of fewer than 16 bits per pixel or compressed
    Cancelled,   // the caller's token was set before the reader was done (nothing is kept)
    OutOfMemory, // no memory for the file's bytes or its pixels
};

// Reads a whole file with a few spare bytes after its end (as the readers expect). NotFound,
// NoData (fewer than 'least' bytes), ReadError or OutOfMemory on failure; Cancelled when the
// token is set while the file is read (it is read in blocks, so that a large or slow file gives
// up soon). 'bytes' is empty after any failure. The readers of image files never throw: memory
// that runs out is OutOfMemory.
ImageFileError ReadWholeFile(const std::string &path, size_t least, std::vector<uint8_t> &bytes,
                             CancelToken cancel = {});
// The same for a file held in memory (an archive's file): its bytes are copied, with the
// spare bytes after them. NoData (fewer than 'least' bytes) or OutOfMemory.
ImageFileError CopyWholeFile(std::string_view file, size_t least, std::vector<uint8_t> &bytes);

} // namespace q9
