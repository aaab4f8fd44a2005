// The fonts of the raster: faces from the face table drawn with FreeType, glyph for glyph as
// cairo's FreeType backend draws them without antialiasing, so that pictures do not depend on
// whether cairo can reach the system's fonts. Only the cairo raster includes this.
#pragma once

#include "graphics/raster.h"

#include <cstdint>
#include <string>

namespace q9 {

// Writes the glyphs of the text (UTF-8) in 'colour', the baseline starting at (x, y) and
// running in the font's direction, into the width x height pixels (0x??RRGGBB, 'stride'
// pixels a row); what falls outside is cut away.
void DrawFontGlyphs(const RasterFont &font, double x, double y, const std::string &text,
                    uint32_t colour, uint32_t *pixels, int stride, int width, int height);

// Where the font's underline lies below the baseline and how thick it is, in pixels.
void FontUnderline(const RasterFont &font, double &offset, double &thickness);

} // namespace q9
