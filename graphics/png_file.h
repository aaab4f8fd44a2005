// Writing a picture as a PNG file, and reading one for Import.
#pragma once

#include "graphics/decoded_image.h"

#include <cstdint>
#include <string>

namespace q9 {

// Writes width x height pixels of the form 0x??RRGGBB (the top byte is ignored), 'stride'
// bytes from one row to the next, as an 8-bit RGB PNG file. The fastest deflate level is used:
// the pictures are the engine's own, mostly flat colour, and a run's largest area must be
// written in seconds. False with 'error' set when the file cannot be written; a file that
// could not be finished is removed.
bool WritePngFile(const std::string &path, const uint32_t *pixels, int width, int height,
                  int stride, std::string &error);

// Reads a PNG file (through the rasteriser's reader) into the surface's pixels; pixels that
// are more than half transparent get the image's transparent colour (white). The anchor is
// the image's centre. NotFound, NoData or BadFormat on failure; Cancelled (no pixels) when the
// token is set before the reader is done.
ImageFileError ReadPngFile(const std::string &path, DecodedImage &image, CancelToken cancel = {});

} // namespace q9
