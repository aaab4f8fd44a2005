// Our BMP reader: uncompressed files of 16 (5-5-5), 24 or 32 bits per pixel whose pixels
// follow the two headers at once, decoded into the surface's 32-bit pixels (16-bit channels
// are scaled up). The anchor is the image's centre. Pure: no state, any thread.
#pragma once

#include "graphics/decoded_image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace q9 {

// Cancelled (no pixels) when the token is set before the reader is done; it is looked at
// between blocks of the file and rows of the picture.
ImageFileError ReadBmpFile(const std::string &path, DecodedImage &image, CancelToken cancel = {});
// The same for a file already in memory ('size' bytes at 'data').
ImageFileError DecodeBmp(const uint8_t *data, size_t size, DecodedImage &image,
                         CancelToken cancel = {});

} // namespace q9
