// Fonts on cairo: the face is chosen by fontconfig (which always answers with some font, so
// the face obtained is read back from its match) and drawn through cairo's FreeType backend
// without antialiasing, so that text has exact colours like every other drawing.
#include "graphics/raster_font_cairo.h"

#include <cairo-ft.h>
#if defined(__EMSCRIPTEN__)
#include "graphics/font_face_fixed.h" // no fontconfig there
#else
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace q9 {

namespace {

cairo_font_options_t *PlainOptions() {
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    // Whole-pixel advances: a measured width is what drawing covers.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    return options;
}

#if !defined(__EMSCRIPTEN__)
// The pattern fontconfig matches for the request, or none.
FcPattern *MatchPattern(const FontRequest &request) {
    FcPattern *pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(request.Face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.Pixels);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcFalse);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

std::string FamilyOf(FcPattern *match) {
    FcChar8 *family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch || !family) return {};
    return reinterpret_cast<const char *>(family);
}
#endif

class CairoFont final : public RasterFont {
public:
    CairoFont(const FontRequest &made, std::string obtained, cairo_scaled_font_t *font)
        : RasterFont(made), face(std::move(obtained)), scaled(font) {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(scaled, &extents);
        ascent = std::ceil(extents.ascent);
        descent = std::ceil(extents.descent);
        // The font's height (ascent and descent, as a text cell is tall) plus the space its
        // designer puts between lines: a text of two lines is at least twice as tall as one.
        // The face's own line distance is rounded on its own and may fall below the cell.
        const double leading = std::round(extents.height - extents.ascent - extents.descent);
        lineHeight = ascent + descent + std::max(0.0, leading);
        ReadUnderline();
    }
    ~CairoFont() override { cairo_scaled_font_destroy(scaled); }
    CairoFont(const CairoFont &) = delete;
    CairoFont &operator=(const CairoFont &) = delete;

    const std::string &Face() const override { return face; }
    double Ascent() const override { return ascent; }
    double Descent() const override { return descent; }
    double LineHeight() const override { return lineHeight; }
    double Width(const std::string &text) const override {
        if (text.empty()) return 0;
        cairo_text_extents_t extents;
        cairo_scaled_font_text_extents(scaled, text.c_str(), &extents);
        return std::round(extents.x_advance);
    }

    cairo_scaled_font_t *Scaled() const { return scaled; }
    double UnderlineOffset() const { return underlineOffset; }
    double UnderlineThickness() const { return underlineThickness; }

private:
    // Where the face puts its underline (below the baseline), in pixels.
    void ReadUnderline() {
        const double pixels = Request().Pixels;
        // Fallbacks from the em height, kept when the face gives no usable figures: 30 pixels give
        // an offset of 3 and a thickness of 2.
        underlineOffset = std::max(1.0, std::round(pixels / 10));
        underlineThickness = std::max(1.0, std::round(pixels / 14));
        // Each successful lock needs its unlock below; a null face means that nothing was locked,
        // so returning at once is right.
        FT_Face ft = cairo_ft_scaled_font_lock_face(scaled);
        if (!ft) return;
        if (ft->units_per_EM > 0 && ft->underline_thickness > 0) {
            const double scale = pixels / ft->units_per_EM;
            // FreeType gives the position in font units, negative below the baseline, while
            // cairo's y grows downward, hence the minus. With 1000 units to the em, a position of
            // -100 at 20 pixels gives an offset of 2. The lower bound of 1 keeps the line off the
            // baseline.
            underlineOffset = std::max(1.0, std::round(-ft->underline_position * scale));
            underlineThickness = std::max(1.0, std::round(ft->underline_thickness * scale));
        }
        cairo_ft_scaled_font_unlock_face(scaled);
    }

    std::string face;
    cairo_scaled_font_t *scaled;
    double ascent = 0;
    double descent = 0;
    double lineHeight = 0;
    double underlineOffset = 1;
    double underlineThickness = 1;
};

} // namespace

std::unique_ptr<RasterFont> RasterFont::Create(const FontRequest &request) {
    if (request.Pixels <= 0) return nullptr;
#if defined(__EMSCRIPTEN__)
    std::string obtained;
    cairo_font_face_t *face = FixedFontFace(request, obtained);
    if (!face) return nullptr;
#else
    FcPattern *match = MatchPattern(request);
    if (!match) return nullptr;
    const std::string obtained = FamilyOf(match);
    cairo_font_face_t *face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match); // the face keeps its own reference
#endif
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, request.Pixels, request.Pixels);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t *options = PlainOptions();
    cairo_scaled_font_t *scaled = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(scaled);
        return nullptr;
    }
    return std::make_unique<CairoFont>(request, obtained, scaled);
}

std::string RasterFont::MatchFace(const std::string &family) {
#if defined(__EMSCRIPTEN__)
    (void)family;
    return FixedFontFamily();
#else
    FontRequest request;
    request.Face = family;
    FcPattern *match = MatchPattern(request);
    if (!match) return family;
    std::string face = FamilyOf(match);
    FcPatternDestroy(match);
    return face.empty() ? family : face;
#endif
}

// Draws from the context's origin with its current source colour, so the caller sets the position,
// rotation and colour first. The font settings of the context are changed and not put back;
// CairoRaster::DrawText saves and restores around the call. The font must be a CairoFont, the only
// kind that RasterFont::Create makes, because the cast is unchecked.
void DrawCairoText(cairo_t *cairo, const RasterFont &font, const std::string &text) {
    const auto &cairoFont = static_cast<const CairoFont &>(font);
    cairo_scaled_font_t *scaled = cairoFont.Scaled();
    cairo_set_font_face(cairo, cairo_scaled_font_get_font_face(scaled));
    cairo_matrix_t size;
    cairo_scaled_font_get_font_matrix(scaled, &size);
    cairo_set_font_matrix(cairo, &size);
    cairo_font_options_t *options = PlainOptions();
    cairo_set_font_options(cairo, options);
    cairo_font_options_destroy(options);
    cairo_move_to(cairo, 0, 0);
    if (!text.empty()) cairo_show_text(cairo, text.c_str());
    if (font.Request().Underline) {
        // Showing text leaves a current point at its end, so the path is cleared before the
        // underline. The rectangle is as long as the measured width and, being drawn in the same
        // rotated space, follows the baseline.
        cairo_new_path(cairo);
        cairo_rectangle(cairo, 0, cairoFont.UnderlineOffset(), font.Width(text),
                        cairoFont.UnderlineThickness());
        cairo_fill(cairo);
    }
}

} // namespace q9
