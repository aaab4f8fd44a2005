// Faces for the WebAssembly build, which has no fontconfig: a stand-in until text is drawn with
// FreeType over a face table (ft-text's table replaces this file and its .cpp). Every request
// gets DejaVu Sans in the weight and slant asked for, read from the system's font folder.
#pragma once

#if defined(__EMSCRIPTEN__)

#include "graphics/raster.h"

#include <cairo.h>

#include <string>

namespace q9 {

// The face for the request (its family name in 'family'), or null when the font file cannot
// be read. The caller owns the reference.
cairo_font_face_t *FixedFontFace(const FontRequest &request, std::string &family);
// The family that stands for every family asked for.
std::string FixedFontFamily();

} // namespace q9

#endif
