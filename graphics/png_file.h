// Writing a picture as a PNG file.
#pragma once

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

} // namespace q9
