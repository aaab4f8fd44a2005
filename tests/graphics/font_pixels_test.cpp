// Text drawn with FreeType against cairo's FreeType backend drawing the same requests, pixel
// for pixel: faces of every kind installed (TrueType, CFF, Type 1, serif, mono, a face without
// bold or italic, a symbol font), styles, sizes 8 to 72, directions, colours, and texts that
// run over every edge. cairo's backend and fontconfig serve only as the reference here.
#include "graphics/font_faces.h"
#include "graphics/raster.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace q9;

namespace {

// The reference: the font as fontconfig matches it, drawn by cairo without antialiasing.
struct CairoReference {
    // Owned here and released by the destructor. It stays null when fontconfig finds no match, so
    // the test asserts it before calling Width, Metrics or Draw, which use it unchecked.
    cairo_scaled_font_t *Scaled = nullptr;
    std::string Family;
    FT_Face Face = nullptr; // borrowed for the underline

    // Resolves the request in the order fontconfig needs: pattern, substitutions, match. The match
    // then becomes a cairo face, scaled by the pixel size with an identity transform, so extents
    // come out in unrotated pixels; the angle enters only in Draw.
    explicit CairoReference(const FontRequest &request) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8 *>(request.Face.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, request.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, request.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.Pixels);
        FcPatternAddBool(pattern, FC_ANTIALIAS, FcFalse);
        // Both substitutions must run before FcFontMatch: the first applies the configured
        // aliases, such as the one for sans-serif, and the second fills in whatever the pattern
        // still leaves open.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) return;
        FcChar8 *family = nullptr;
        // The string belongs to the match, so it is copied into Family before the match is
        // destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
            Family = reinterpret_cast<const char *>(family);
        cairo_font_face_t *face = cairo_ft_font_face_create_for_pattern(match);
        FcPatternDestroy(match);
        cairo_matrix_t size, identity;
        cairo_matrix_init_scale(&size, request.Pixels, request.Pixels);
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t *options = Options();
        // The scaled font keeps its own reference to the face and its own copy of the options, so
        // both can be released right after.
        Scaled = cairo_scaled_font_create(face, &size, &identity, options);
        cairo_font_options_destroy(options);
        cairo_font_face_destroy(face);
    }
    ~CairoReference() {
        if (Scaled) cairo_scaled_font_destroy(Scaled);
    }
    // A copy would hold the same scaled font and release it a second time.
    CairoReference(const CairoReference &) = delete;
    CairoReference &operator=(const CairoReference &) = delete;

    // The caller destroys the result. The constructor and Draw both take their options from here,
    // so measuring and drawing cannot drift apart. Hinted metrics make cairo round advances to
    // whole pixels.
    static cairo_font_options_t *Options() {
        cairo_font_options_t *options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        return options;
    }

    double Width(const std::string &text) const {
        if (text.empty()) return 0;
        cairo_text_extents_t extents;
        cairo_scaled_font_text_extents(Scaled, text.c_str(), &extents);
        return std::round(extents.x_advance);
    }

    // Ascent and descent round up separately, while the leading is taken from the unrounded
    // values. With ascent 14.2, descent 3.6 and height 18.9 the leading is round(1.1) = 1 and the
    // line height 15 + 4 + 1 = 20. A negative leading counts as zero, so lines never get closer
    // than ascent plus descent.
    void Metrics(double &ascent, double &descent, double &lineHeight) const {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(Scaled, &extents);
        ascent = std::ceil(extents.ascent);
        descent = std::ceil(extents.descent);
        const double leading = std::round(extents.height - extents.ascent - extents.descent);
        lineHeight = ascent + descent + std::max(0.0, leading);
    }

    // Moves the origin to (x, y) and turns the axes, then draws text and underline as if unrotated
    // at (0, 0). Save and restore keep the colour, transform and font from leaking into the next
    // stroke.
    void Draw(cairo_t *cairo, const FontRequest &request, double x, double y,
              const std::string &text, uint32_t colour) const {
        cairo_save(cairo);
        // The colour is 0xRRGGBB: 0x0080FF gives red 0, green 128/255 and blue 1.
        cairo_set_source_rgb(cairo, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                             (colour & 0xFF) / 255.0);
        cairo_translate(cairo, x, y);
        // With y pointing down, a positive cairo angle turns clockwise. The minus sign makes
        // Degrees counterclockwise, so text at 90 degrees runs up the picture.
        cairo_rotate(cairo, -request.Degrees * M_PI / 180);
        cairo_set_font_face(cairo, cairo_scaled_font_get_font_face(Scaled));
        cairo_matrix_t size;
        cairo_scaled_font_get_font_matrix(Scaled, &size);
        cairo_set_font_matrix(cairo, &size);
        cairo_font_options_t *options = Options();
        cairo_set_font_options(cairo, options);
        cairo_font_options_destroy(options);
        cairo_move_to(cairo, 0, 0);
        if (!text.empty()) cairo_show_text(cairo, text.c_str());
        if (request.Underline) {
            // Fallback for faces without usable underline values: at 40 pixels the offset is 4 and
            // the thickness round(2.86) = 3. At 8 pixels both come to 1, the least allowed.
            double offset = std::max(1.0, std::round(request.Pixels / 10.0));
            double thickness = std::max(1.0, std::round(request.Pixels / 14.0));
            // A face that was locked must be unlocked again, which is why the unlock below depends
            // only on ft and not on the underline values.
            FT_Face ft = cairo_ft_scaled_font_lock_face(Scaled);
            if (ft && ft->units_per_EM > 0 && ft->underline_thickness > 0) {
                const double scale = static_cast<double>(request.Pixels) / ft->units_per_EM;
                // Font units have y pointing up, so a position below the baseline is negative and
                // is negated here. With 2048 units per em, position -130 and thickness 90, 40
                // pixels give round(2.54) = 3 and round(1.76) = 2.
                offset = std::max(1.0, std::round(-ft->underline_position * scale));
                thickness = std::max(1.0, std::round(ft->underline_thickness * scale));
            }
            if (ft) cairo_ft_scaled_font_unlock_face(Scaled);
            // Drops the current point left by the move and the text, so the fill covers the
            // rectangle alone.
            cairo_new_path(cairo);
            cairo_rectangle(cairo, 0, offset, Width(text), thickness);
            cairo_fill(cairo);
        }
        cairo_restore(cairo);
    }
};

constexpr int kWidth = 220, kHeight = 160;
// The comparison at the end takes in all 32 bits of a pixel, so both pictures start from the same
// value, top byte included.
constexpr uint32_t kPaper = 0xFFF0E8D0u;

// X and Y are where the baseline starts. Text is UTF-8 written as hex escapes; a literal is split
// where the next letter is itself a hex digit, as between \xBC and "ber", or the escape would
// swallow it.
struct Stroke {
    double X, Y;
    const char *Text;
};

// Texts that cross each edge and corner, with accents, Greek, Cyrillic, CJK, a tab, symbols
// and a character no face has.
const Stroke kStrokes[] = {
    {20, 40, "Hello, World! gjpqy"},
    {-30, 90,
     "\xC3\x84rger \xC3\xBC"
     "ber \xC3\x96l \xC3\x9F\xC3\xA9"},
    {150, 150, "\xCE\x91\xCE\x92\xCE\x93 \xD0\x96\xD0\xB6 \xE2\x82\xAC"},
    {100, 8, "\xE6\x97\xA5\xE6\x9C\xAC tab\there \xF0\x9F\x98\x80"},
    {200, 120, "iiii WWWW ffi"},
    {5, 158, "Edge 0123456789"},
};

struct Style {
    bool Bold, Italic, Underline;
};

class FontPixels : public testing::TestWithParam<const char *> {};

// Runs 4 styles x 6 sizes x 10 angles = 240 pictures for one family. Each compares the chosen
// face, the metrics, the width of every stroke and then every pixel.
TEST_P(FontPixels, DrawnAsCairoDrawsThem) {
    const std::string family = GetParam();
    const Style styles[] = {
        {false, false, false}, {true, false, true}, {false, true, false}, {true, true, true}};
    const int sizes[] = {8, 11, 15, 23, 40, 72};
    const double angles[] = {0, 30, 45, 90, 135, 180, 270, 333.3, 0.1, 359.9};
    const uint32_t colours[] = {0x000000, 0xFF0000, 0x0080FF, 0x33B319};
    // k moves through the colours from case to case, starting with colours[1]. Ten angles leave a
    // remainder of 2 by 4, so an angle gets another colour at the next size.
    int k = 0, cases = 0, failures = 0;
    for (const Style &style : styles) {
        for (int pixels : sizes) {
            for (double degrees : angles) {
                ++k;
                FontRequest request;
                request.Face = family;
                request.Pixels = pixels;
                request.Degrees = degrees;
                request.Bold = style.Bold;
                request.Italic = style.Italic;
                request.Underline = style.Underline;
                const uint32_t colour = colours[k % 4];
                std::unique_ptr<RasterFont> font = RasterFont::Create(request);
                ASSERT_TRUE(font) << family;
                CairoReference reference(request);
                ASSERT_TRUE(reference.Scaled) << family;

                std::ostringstream what;
                what << family << " " << pixels << " px" << (style.Bold ? " bold" : "")
                     << (style.Italic ? " italic" : "") << (style.Underline ? " underline" : "")
                     << " at " << degrees << " degrees";
                // Both sides must settle on the same installed family, also when the request is an
                // alias or a name that needs a fallback.
                EXPECT_EQ(font->Face(), reference.Family) << what.str();
                double ascent, descent, lineHeight;
                reference.Metrics(ascent, descent, lineHeight);
                // Metrics returns whole numbers from ceil and round, so exact equality of doubles
                // is meant here.
                EXPECT_EQ(font->Ascent(), ascent) << what.str();
                EXPECT_EQ(font->Descent(), descent) << what.str();
                EXPECT_EQ(font->LineHeight(), lineHeight) << what.str();

                std::unique_ptr<Raster> raster = Raster::Create(kWidth, kHeight);
                ASSERT_TRUE(raster);
                cairo_surface_t *surface =
                    cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
                cairo_t *cairo = cairo_create(surface);
                // This setting governs the underline's fill; the glyphs take theirs from the font
                // options.
                cairo_set_antialias(cairo, CAIRO_ANTIALIAS_NONE);
                raster->BeginDirectAccess();
                // Cairo wants a flush before its pixels are touched directly and mark_dirty
                // afterwards, or it may work from stale contents.
                cairo_surface_flush(surface);
                auto *expected =
                    reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(surface));
                // Cairo gives the stride in bytes; dividing by 4 makes it pixels, to index the
                // uint32_t pointer.
                const int expectedStride = cairo_image_surface_get_stride(surface) / 4;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        raster->Pixels()[y * raster->Stride() + x] = kPaper;
                        expected[y * expectedStride + x] = kPaper;
                    }
                raster->EndDirectAccess();
                cairo_surface_mark_dirty(surface);
                // All strokes go onto one picture in the same order on both sides, so overlapping
                // text is compared too.
                for (const Stroke &stroke : kStrokes) {
                    EXPECT_EQ(font->Width(stroke.Text), reference.Width(stroke.Text))
                        << what.str() << ": " << stroke.Text;
                    raster->DrawText(*font, stroke.X, stroke.Y, stroke.Text, colour);
                    reference.Draw(cairo, request, stroke.X, stroke.Y, stroke.Text, colour);
                }
                // Finishes cairo's pending drawing before its memory is read through the pointer
                // taken above.
                cairo_surface_flush(surface);
                raster->BeginDirectAccess();
                int differing = 0;
                std::ostringstream first;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        const uint32_t got = raster->Pixels()[y * raster->Stride() + x];
                        const uint32_t want = expected[y * expectedStride + x];
                        if (got == want) continue;
                        // Counts every difference but describes only the first, so a failure stays
                        // one readable line.
                        if (differing++ == 0)
                            first << std::hex << " first at (" << std::dec << x << ", " << y
                                  << "): " << std::hex << got << " instead of " << want;
                    }
                raster->EndDirectAccess();
                ++cases;
                if (differing) ++failures;
                EXPECT_EQ(differing, 0) << what.str() << ":" << first.str();
                cairo_destroy(cairo);
                cairo_surface_destroy(surface);
            }
        }
    }
    // The checks in the loop do not stop it, so this line sums up how many pictures of the family
    // differ.
    EXPECT_EQ(failures, 0) << failures << " of " << cases << " pictures differ";
}

INSTANTIATE_TEST_SUITE_P(Faces, FontPixels,
                         testing::Values("DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
                                         "Liberation Sans", "Liberation Serif", "Liberation Mono",
                                         "Nimbus Roman", "C059", "Droid Sans Fallback",
                                         "Noto Sans Mono", "Standard Symbols PS", "URW Gothic",
                                         "sans-serif", "No Such Face Q9"),
                         [](const testing::TestParamInfo<const char *> &param) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "sans-serif" becomes "sans_serif". The cast matters because
                             // std::isalnum is undefined for negative values.
                             std::string name;
                             for (const char *c = param.param; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
