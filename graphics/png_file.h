// Writing a picture as a PNG file, and reading one for Import.
#pragma once

#include "graphics/decoded_image.h"
#include "platform/atomic_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace q9 {

// Writes width x height pixels of the form 0x??RRGGBB (the top byte is ignored), 'stride'
// bytes from one row to the next, as an 8-bit RGB PNG file. The fastest deflate level is used:
// the pictures are the engine's own, mostly flat colour, and a run's largest area must be
// written in seconds. The file is replaced only when all of it was written
// (platform/atomic_file.h): false with 'error' set, and an older file of that name as it was,
// when it cannot be written.
bool WritePngFile(const std::string &path, const uint32_t *pixels, int width, int height,
                  int stride, WriteError &error);

// Reads a PNG file (any colour type, bit depth and interlacing) into the surface's pixels;
// pixels that are more than half transparent get the image's transparent colour (white). The
// anchor is the image's centre. NotFound, ReadError or OutOfMemory for the file; NoData when it
// ends early, BadFormat when it is no PNG file or a damaged one; Cancelled (no pixels) when the
// token is set before the reader is done (it is looked at between chunks, pieces of the
// compressed data and rows).
ImageFileError ReadPngFile(const std::string &path, DecodedImage &image, CancelToken cancel = {});
// The same for a file already in memory ('size' bytes at 'data').
ImageFileError DecodePng(const uint8_t *data, size_t size, DecodedImage &image,
                         CancelToken cancel = {});

} // namespace q9
