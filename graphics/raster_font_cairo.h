// The fonts of the cairo raster: the part of raster_cairo that draws text. Only the cairo
// raster includes this.
#pragma once

#include "graphics/raster.h"

#include <cairo.h>

#include <string>

namespace q9 {

// Shows the text (UTF-8) with the font at the context's origin, its baseline along the
// context's x axis, underlined when the font asks for it.
void DrawCairoText(cairo_t *cairo, const RasterFont &font, const std::string &text);

} // namespace q9
