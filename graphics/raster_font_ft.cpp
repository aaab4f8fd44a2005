// Fonts drawn with FreeType the way cairo's FreeType backend draws them without antialiasing,
// step for step, so that a picture is the same whether cairo reaches the fonts or we do: the
// size and the rotation go to FreeType as cairo hands them over (the scale split off the
// matrix, the rest truncated to 16.16), glyphs are hinted for monochrome and rendered by
// FreeType's monochrome renderer (whose box rounding decides where a thin stem's pixel falls),
// advances are FreeType's hinted ones, each glyph lands at its rounded device position, and a
// text that crosses the picture's edge is cut to the union of its glyphs' metric boxes, as
// cairo cuts it. Positions are computed with cairo's own matrix operations, in cairo's order,
// so that every rounding falls the same way.
#include "graphics/raster_font_ft.h"

#include "graphics/cairo_functions.h"
#include "graphics/font_faces.h"
#include "platform/shared_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace q9 {

namespace {

// FreeType is opened at the first font made (platform/shared_library.h).
#define Q9_FREETYPE_FUNCTIONS(X)                                                                   \
    X(FT_Done_Face)                                                                                \
    X(FT_Get_Char_Index)                                                                           \
    X(FT_GlyphSlot_Embolden)                                                                       \
    X(FT_Init_FreeType)                                                                            \
    X(FT_Load_Glyph)                                                                               \
    X(FT_New_Face)                                                                                 \
    X(FT_New_Memory_Face)                                                                          \
    X(FT_Outline_Get_CBox)                                                                         \
    X(FT_Render_Glyph)                                                                             \
    X(FT_Select_Charmap)                                                                           \
    X(FT_Set_Char_Size)                                                                            \
    X(FT_Set_Transform)

struct FreeTypeFunctions {
    Q9_FREETYPE_FUNCTIONS(Q9_LIBRARY_POINTER)
};

// The table; throws LibraryUnavailable when FreeType cannot be loaded.
const FreeTypeFunctions &FreeType() {
    static const FreeTypeFunctions *const table = OpenSharedLibrary<FreeTypeFunctions>(
        Q9_FREETYPE_LIBRARY, [](void *lib, FreeTypeFunctions &f) {
            return Q9_FREETYPE_FUNCTIONS(Q9_LIBRARY_RESOLVE) true;
        });
    return RequireSharedLibrary(table, Q9_FREETYPE_LIBRARY);
}

// One FreeType library for the process. FreeType asks for a lock around making and freeing
// faces; each face is then used under its font's own lock.
std::mutex &LibraryLock() {
    static std::mutex lock;
    return lock;
}

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FreeType().FT_Init_FreeType(&made) != 0) return static_cast<FT_Library>(nullptr);
        return made;
    }();
    return library;
}

// The scale factors of a matrix along its x basis and across it, as cairo computes them.
bool BasisScaleFactors(const cairo_matrix_t &matrix, double &basis, double &normal) {
    double det = matrix.xx * matrix.yy - matrix.yx * matrix.xy;
    if (!(det * det >= 0.)) return false;
    if (det == 0) {
        basis = normal = 0;
        return true;
    }
    double x = 1, y = 0;
    Cairo().cairo_matrix_transform_distance(&matrix, &x, &y);
    const double major = std::hypot(x, y);
    if (det < 0) det = -det;
    basis = major;
    normal = major != 0 ? det / major : 0.0;
    return true;
}

// A size and direction as FreeType is given it: the character size and the shape left over.
struct FtScale {
    double XScale = 1;
    double YScale = 1;
    FT_Matrix Shape{};
    double FsMaxAdvance = 0; // the face's widest advance and its height, in font space
    double FsHeight = 0;
};

bool MakeScale(const cairo_matrix_t &scale, FtScale &made) {
    double xScale = 0, yScale = 0;
    if (!BasisScaleFactors(scale, xScale, yScale)) return false;
    // FreeType sets sizes below one to one; the shape takes the rest.
    xScale = std::max(xScale, 1.0);
    yScale = std::max(yScale, 1.0);
    cairo_matrix_t normalized = scale;
    Cairo().cairo_matrix_scale(&normalized, 1.0 / xScale, 1.0 / yScale);
    made.XScale = xScale;
    made.YScale = yScale;
    made.Shape.xx = static_cast<FT_Fixed>(normalized.xx * 65536.0);
    made.Shape.yx = -static_cast<FT_Fixed>(normalized.yx * 65536.0);
    made.Shape.xy = -static_cast<FT_Fixed>(normalized.xy * 65536.0);
    made.Shape.yy = static_cast<FT_Fixed>(normalized.yy * 65536.0);
    return true;
}

// cairo's fixed-point coordinates (24.8), rounded to nearest the way cairo rounds them.
int32_t ToFixed(double value) {
    const double magic = static_cast<double>(1LL << (52 - 8)) * 1.5;
    const double shifted = value + magic;
    uint64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
}
double ThroughFixed(double value) {
    return static_cast<double>(ToFixed(value)) / 256.0;
}
int FixedFloor(int32_t fixed) {
    return fixed >> 8;
}
int FixedCeil(int32_t fixed) {
    return (fixed + 255) >> 8;
}

int RoundPosition(double value) {
    return static_cast<int>(std::floor(value + 0.5));
}

// The code points of UTF-8 text up to its first NUL; a byte that starts no sequence stands
// for U+FFFD.
std::vector<char32_t> CodePoints(const std::string &text) {
    std::vector<char32_t> codes;
    codes.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] != '\0') {
        const auto b = static_cast<unsigned char>(text[i]);
        int more = b < 0x80             ? 0
                   : (b & 0xE0) == 0xC0 ? 1
                   : (b & 0xF0) == 0xE0 ? 2
                   : (b & 0xF8) == 0xF0 ? 3
                                        : -1;
        char32_t code = more == 0   ? b
                        : more == 1 ? (b & 0x1F)
                        : more == 2 ? (b & 0x0F)
                                    : (b & 0x07);
        bool ok = more >= 0 && i + static_cast<size_t>(more) < n;
        for (int k = 1; ok && k <= more; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                code = (code << 6) | (c & 0x3F);
        }
        if (!ok) {
            codes.push_back(0xFFFD);
            ++i;
            continue;
        }
        codes.push_back(code);
        i += static_cast<size_t>(more) + 1;
    }
    return codes;
}

// A rectangle of pixels: left and top in, right and bottom out.
struct Clip {
    int Left, Top, Right, Bottom;
};

// A glyph at one scale: its advance in user space and its mask, the mask's top-left corner
// relative to the glyph's origin in device pixels.
struct Glyph {
    double AdvanceX = 0;
    double AdvanceY = 0;
    int32_t Box[4] = {}; // the box its metrics give, fixed point, relative to the origin
    bool HasMask = false;
    bool Mono = true; // one bit a pixel, most significant first; else one byte of coverage
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Rows = 0;
    int Pitch = 0;
    std::vector<unsigned char> Bits;
};

class FtFont final : public RasterFont {
public:
    FtFont(const FontRequest &made, FontFace chosen, FT_Face opened,
           std::shared_ptr<const std::vector<unsigned char>> bytes)
        : RasterFont(made), face(std::move(chosen)), ft(opened), memory(std::move(bytes)) {}
    ~FtFont() override {
        std::lock_guard<std::mutex> guard(LibraryLock());
        FreeType().FT_Done_Face(ft);
    }
    FtFont(const FtFont &) = delete;
    FtFont &operator=(const FtFont &) = delete;

    // Works out the scales and the metrics; false when FreeType cannot size the face.
    bool Prepare() {
        const FontRequest &asked = Request();
        Cairo().cairo_matrix_init_scale(&fontMatrix, asked.Pixels, asked.Pixels);
        // Measuring: the font on an untransformed context.
        cairo_matrix_t identity;
        Cairo().cairo_matrix_init_identity(&identity);
        cairo_matrix_t scale;
        Cairo().cairo_matrix_multiply(&scale, &fontMatrix, &identity);
        if (!MakeScale(scale, metricScale)) return false;
        metricMatrix = drawMatrix = scale;
        // Drawing: the context is moved to the baseline's start and turned by the direction;
        // the move leaves the scale alone.
        const double angle = -asked.Degrees * M_PI / 180;
        Cairo().cairo_matrix_init_identity(&ctm);
        Cairo().cairo_matrix_init_identity(&ctmInverse);
        if (angle != 0.) {
            cairo_matrix_t turn;
            Cairo().cairo_matrix_init_rotate(&turn, angle);
            Cairo().cairo_matrix_multiply(&ctm, &turn, &ctm);
            Cairo().cairo_matrix_init_rotate(&turn, -angle);
            Cairo().cairo_matrix_multiply(&ctmInverse, &ctmInverse, &turn);
            rotated = true;
            Cairo().cairo_matrix_multiply(&scale, &fontMatrix, &ctm);
            if (!MakeScale(scale, drawScale)) return false;
            drawMatrix = scale;
        }
        std::lock_guard<std::mutex> guard(lock);
        if (rotated) {
            if (!SetScale(drawScale)) return false;
            ReadExtents(drawScale);
        }
        if (!SetScale(metricScale)) return false;
        ReadExtents(metricScale);
        double fontScaleX = 0, fontScaleY = 0;
        BasisScaleFactors(fontMatrix, fontScaleX, fontScaleY);
        const FT_Size_Metrics &metrics = ft->size->metrics;
        const double yFactor = metricScale.YScale == 0 ? 0 : 1 / metricScale.YScale;
        const double fsAscent = (static_cast<double>(metrics.ascender) / 64.0) * yFactor;
        const double fsDescent = (static_cast<double>(-metrics.descender) / 64.0) * yFactor;
        const double fsHeight = (static_cast<double>(metrics.height) / 64.0) * yFactor;
        const double extentAscent = fsAscent * fontScaleY;
        const double extentDescent = fsDescent * fontScaleY;
        const double extentHeight = fsHeight * fontScaleY;
        ascent = std::ceil(extentAscent);
        descent = std::ceil(extentDescent);
        // The font's height (ascent and descent, as a text cell is tall) plus the space its
        // designer puts between lines: a text of two lines is at least twice as tall as one.
        // The face's own line distance is rounded on its own and may fall below the cell.
        const double leading = std::round(extentHeight - extentAscent - extentDescent);
        lineHeight = ascent + descent + std::max(0.0, leading);
        const double pixels = asked.Pixels;
        underlineOffset = std::max(1.0, std::round(pixels / 10));
        underlineThickness = std::max(1.0, std::round(pixels / 14));
        if (ft->units_per_EM > 0 && ft->underline_thickness > 0) {
            const double emScale = pixels / ft->units_per_EM;
            underlineOffset = std::max(1.0, std::round(-ft->underline_position * emScale));
            underlineThickness = std::max(1.0, std::round(ft->underline_thickness * emScale));
        }
        return true;
    }

    const std::string &Face() const override { return face.Family; }
    double Ascent() const override { return ascent; }
    double Descent() const override { return descent; }
    double LineHeight() const override { return lineHeight; }
    double Width(const std::string &text) const override {
        const std::vector<char32_t> codes = CodePoints(text);
        if (codes.empty()) return 0;
        std::lock_guard<std::mutex> guard(lock);
        double x = 0;
        for (char32_t code : codes) {
            const Glyph *glyph = GlyphOf(IndexOf(code), false);
            if (glyph) x += glyph->AdvanceX;
        }
        return std::round(x);
    }

    void Draw(double x, double y, const std::string &text, uint32_t colour, uint32_t *pixels,
              int stride, int width, int height) const {
        const std::vector<char32_t> codes = CodePoints(text);
        if (codes.empty()) return;
        // The context: moved to (x, y), then turned, as the raster sets it up.
        cairo_matrix_t move, toUser, toDevice = ctm, inverse = ctmInverse;
        Cairo().cairo_matrix_init_translate(&move, x, y);
        cairo_matrix_t start;
        Cairo().cairo_matrix_init_identity(&start);
        Cairo().cairo_matrix_multiply(&start, &move, &start);
        if (rotated)
            Cairo().cairo_matrix_multiply(&toDevice, &ctm, &start);
        else
            toDevice = start;
        Cairo().cairo_matrix_init_translate(&move, -x, -y);
        cairo_matrix_t startInverse;
        Cairo().cairo_matrix_init_identity(&startInverse);
        Cairo().cairo_matrix_multiply(&startInverse, &startInverse, &move);
        if (rotated)
            Cairo().cairo_matrix_multiply(&inverse, &startInverse, &ctmInverse);
        else
            inverse = startInverse;
        // The current point at the user origin goes through the path's fixed point and back.
        double ux = 0, uy = 0;
        Cairo().cairo_matrix_transform_point(&toDevice, &ux, &uy);
        ux = ThroughFixed(ux);
        uy = ThroughFixed(uy);
        Cairo().cairo_matrix_transform_point(&inverse, &ux, &uy);
        const bool translation =
            toDevice.xx == 1.0 && toDevice.yx == 0.0 && toDevice.xy == 0.0 && toDevice.yy == 1.0;
        toUser = toDevice;
        const uint32_t ink = 0xFF000000u | (colour & 0xFFFFFFu);
        std::lock_guard<std::mutex> guard(lock);
        const FtScale &scale = rotated ? drawScale : metricScale;
        const cairo_matrix_t &matrix = rotated ? drawMatrix : metricMatrix;
        // Glyphs whose origin lies ten em beyond the picture are left out, as cairo does.
        const double maxScale = std::max(std::fabs(matrix.xx) + std::fabs(matrix.xy),
                                         std::fabs(matrix.yx) + std::fabs(matrix.yy));
        const double scale10 = 10 * maxScale;
        const double keepX1 = -scale10, keepY1 = -scale10;
        const double keepX2 = width + scale10, keepY2 = height + scale10;
        struct Placed {
            const Glyph *Shape;
            double X, Y;
        };
        std::vector<Placed> placed;
        placed.reserve(codes.size());
        double gx = ux, gy = uy;
        for (char32_t code : codes) {
            const Glyph *glyph = GlyphOf(IndexOf(code), rotated);
            if (!glyph) return;
            double dx = gx, dy = gy;
            if (translation) {
                dx = gx + (0.0 + toUser.x0 + 0.0);
                dy = gy + (0.0 + toUser.y0 + 0.0);
            } else {
                Cairo().cairo_matrix_transform_point(&toUser, &dx, &dy);
            }
            gx += glyph->AdvanceX;
            gy += glyph->AdvanceY;
            if (keepX1 <= dx && dx <= keepX2 && keepY1 <= dy && dy <= keepY2)
                placed.push_back({glyph, dx, dy});
        }
        if (placed.empty()) return;
        // A cheap first test of whether anything can show.
        if (scale.FsMaxAdvance != 0 && scale.FsHeight != 0 && maxScale != 0) {
            double x0 = placed[0].X, x1 = x0, y0 = placed[0].Y, y1 = y0;
            for (const Placed &p : placed) {
                x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
                y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
            }
            const double pad = std::max(scale.FsMaxAdvance, scale.FsHeight) * maxScale;
            const double left = std::floor(x0 - pad), top = std::floor(y0 - pad);
            const double right = std::ceil(x1 + pad), bottom = std::ceil(y1 + pad);
            if (right <= 0 || bottom <= 0 || left >= width || top >= height) return;
        }
        // The union of the glyphs' boxes at their rounded positions; where it crosses the
        // picture's edge, what lies outside it is not drawn.
        int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const Placed &p : placed) {
            const int32_t px = RoundPosition(p.X) * 256, py = RoundPosition(p.Y) * 256;
            box[0] = std::min(box[0], px + p.Shape->Box[0]);
            box[1] = std::min(box[1], py + p.Shape->Box[1]);
            box[2] = std::max(box[2], px + p.Shape->Box[2]);
            box[3] = std::max(box[3], py + p.Shape->Box[3]);
        }
        const int maskLeft = FixedFloor(box[0]), maskTop = FixedFloor(box[1]);
        const int maskRight = FixedCeil(box[2]), maskBottom = FixedCeil(box[3]);
        Clip clip{0, 0, width, height};
        const Clip bounded{std::max(0, maskLeft), std::max(0, maskTop), std::min(width, maskRight),
                           std::min(height, maskBottom)};
        if (bounded.Right <= bounded.Left || bounded.Bottom <= bounded.Top) return;
        if (maskRight - maskLeft > bounded.Right - bounded.Left ||
            maskBottom - maskTop > bounded.Bottom - bounded.Top)
            clip = bounded;
        for (const Placed &p : placed)
            if (p.Shape->HasMask)
                Paint(*p.Shape, RoundPosition(p.X) + p.Shape->Left,
                      RoundPosition(p.Y) - p.Shape->Top, ink, pixels, stride, clip);
    }

    double UnderlineOffset() const { return underlineOffset; }
    double UnderlineThickness() const { return underlineThickness; }

private:
    void ReadExtents(FtScale &scale) const {
        const FT_Size_Metrics &metrics = ft->size->metrics;
        const double xFactor = scale.XScale == 0 ? 0 : 1 / scale.XScale;
        const double yFactor = scale.YScale == 0 ? 0 : 1 / scale.YScale;
        scale.FsMaxAdvance = (static_cast<double>(metrics.max_advance) / 64.0) * xFactor;
        scale.FsHeight = (static_cast<double>(metrics.height) / 64.0) * yFactor;
    }

    bool SetScale(const FtScale &scale) const {
        if (current == &scale) return true;
        current = nullptr;
        FT_Matrix shape = scale.Shape;
        FreeType().FT_Set_Transform(ft, &shape, nullptr);
        if (FreeType().FT_Set_Char_Size(ft, static_cast<FT_F26Dot6>(scale.XScale * 64.0 + .5),
                                        static_cast<FT_F26Dot6>(scale.YScale * 64.0 + .5), 0,
                                        0) != 0)
            return false;
        current = &scale;
        return true;
    }

    // The glyph of the code point as fontconfig finds it: in the face's character map, else
    // in the other of Unicode and symbol maps, symbol fonts also at U+F000 and up.
    FT_UInt IndexOf(char32_t code) const {
        auto found = indexes.find(code);
        if (found != indexes.end()) return found->second;
        static const FT_Encoding kEncodings[] = {FT_ENCODING_UNICODE, FT_ENCODING_MS_SYMBOL};
        constexpr int kCount = 2;
        int initial = 0;
        if (ft->charmap) {
            for (; initial < kCount; ++initial)
                if (kEncodings[initial] == ft->charmap->encoding) break;
            if (initial == kCount) initial = 0;
        }
        FT_UInt index = 0;
        for (int offset = 0; offset < kCount && index == 0; ++offset) {
            const FT_Encoding encoding = kEncodings[(initial + offset) % kCount];
            if (!ft->charmap || ft->charmap->encoding != encoding)
                if (FreeType().FT_Select_Charmap(ft, encoding) != 0) continue;
            index = FreeType().FT_Get_Char_Index(ft, code);
            if (index == 0 && code < 0x100 && ft->charmap &&
                ft->charmap->encoding == FT_ENCODING_MS_SYMBOL)
                index = FreeType().FT_Get_Char_Index(ft, code + 0xF000);
        }
        indexes.emplace(code, index);
        return index;
    }

    const Glyph *GlyphOf(FT_UInt index, bool drawing) const {
        const bool turned = drawing && rotated;
        auto &cache = turned ? drawGlyphs : metricGlyphs;
        auto found = cache.find(index);
        if (found != cache.end()) return &found->second;
        if (!SetScale(turned ? drawScale : metricScale)) return nullptr;
        const FtScale &scale = *current;
        FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME |
                         FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
        if (face.Autohint) flags |= FT_LOAD_FORCE_AUTOHINT;
        const FT_Error error = FreeType().FT_Load_Glyph(ft, index, flags);
        if (error == FT_Err_Out_Of_Memory) return nullptr;
        FT_GlyphSlot slot = ft->glyph;
        if (face.SyntheticBold) FreeType().FT_GlyphSlot_Embolden(slot);
        Glyph glyph;
        // Font-space advance, then user space through the font matrix.
        const double xFactor = scale.XScale == 0 ? 0 : 1 / scale.XScale;
        const double yFactor = scale.YScale == 0 ? 0 : 1 / scale.YScale;
        glyph.AdvanceX = (static_cast<double>(slot->metrics.horiAdvance) / 64.0) * xFactor;
        glyph.AdvanceY = 0 * yFactor;
        Cairo().cairo_matrix_transform_distance(&fontMatrix, &glyph.AdvanceX, &glyph.AdvanceY);
        // Where cairo reckons the glyph lies, from its metrics: text is cut to the union of
        // these boxes where it crosses the edge of the picture.
        const double bearingX = (static_cast<double>(slot->metrics.horiBearingX) / 64.0) * xFactor;
        const double bearingY = (static_cast<double>(-slot->metrics.horiBearingY) / 64.0) * yFactor;
        const double boxWidth = (static_cast<double>(slot->metrics.width) / 64.0) * xFactor;
        const double boxHeight = (static_cast<double>(slot->metrics.height) / 64.0) * yFactor;
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool first = true;
        for (double hm = 0.0; hm <= 1.0; hm += 1.0)
            for (double wm = 0.0; wm <= 1.0; wm += 1.0) {
                double cx = bearingX + boxWidth * wm, cy = bearingY + boxHeight * hm;
                Cairo().cairo_matrix_transform_distance(turned ? &drawMatrix : &metricMatrix, &cx,
                                                        &cy);
                if (first || cx < minX) minX = cx;
                if (first || cx > maxX) maxX = cx;
                if (first || cy < minY) minY = cy;
                if (first || cy > maxY) maxY = cy;
                first = false;
            }
        glyph.Box[0] = ToFixed(minX);
        glyph.Box[1] = ToFixed(minY);
        glyph.Box[2] = ToFixed(maxX);
        glyph.Box[3] = ToFixed(maxY);
        Render(slot, glyph);
        return &cache.emplace(index, std::move(glyph)).first->second;
    }

    // The glyph's mask as FreeType renders it: outlines in one bit a pixel; a glyph the face
    // holds as a bitmap (a strike) as it is, upright (no face offered here has strikes).
    static void Render(FT_GlyphSlot slot, Glyph &glyph) {
        const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
        if (outline) {
            // An outline whose control box covers no whole pixel has no mask.
            FT_BBox box;
            FreeType().FT_Outline_Get_CBox(&slot->outline, &box);
            const FT_Pos columns = (((box.xMax + 63) & -64) - (box.xMin & -64)) >> 6;
            const FT_Pos rows = (((box.yMax + 63) & -64) - (box.yMin & -64)) >> 6;
            if (columns * rows == 0) return;
        }
        if (FreeType().FT_Render_Glyph(slot,
                                       outline ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return;
        const FT_Bitmap &bitmap = slot->bitmap;
        if (bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer) return;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            return;
        glyph.Mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        glyph.Width = static_cast<int>(bitmap.width);
        glyph.Rows = static_cast<int>(bitmap.rows);
        glyph.Pitch = std::abs(bitmap.pitch);
        glyph.Bits.resize(static_cast<size_t>(glyph.Pitch) * bitmap.rows);
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char *from =
                bitmap.pitch >= 0 ? bitmap.buffer + static_cast<size_t>(row) * bitmap.pitch
                                  : bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - row) *
                                                        static_cast<size_t>(-bitmap.pitch);
            std::memcpy(glyph.Bits.data() + static_cast<size_t>(row) * glyph.Pitch, from,
                        static_cast<size_t>(glyph.Pitch));
        }
        glyph.Left = slot->bitmap_left;
        glyph.Top = slot->bitmap_top;
        glyph.HasMask = true;
    }

    // The mask over the pixels in the ink, as an opaque source over a mask composes: a set
    // bit takes the ink; a coverage byte blends as pixman rounds.
    static void Paint(const Glyph &glyph, int left, int top, uint32_t ink, uint32_t *pixels,
                      int stride, const Clip &clip) {
        const int x0 = std::max(0, clip.Left - left), x1 = std::min(glyph.Width, clip.Right - left);
        const int y0 = std::max(0, clip.Top - top), y1 = std::min(glyph.Rows, clip.Bottom - top);
        for (int row = y0; row < y1; ++row) {
            const unsigned char *bits = glyph.Bits.data() + static_cast<size_t>(row) * glyph.Pitch;
            uint32_t *out = pixels + static_cast<ptrdiff_t>(top + row) * stride + left;
            for (int column = x0; column < x1; ++column) {
                if (glyph.Mono) {
                    if (bits[column >> 3] & (0x80 >> (column & 7))) out[column] = ink;
                    continue;
                }
                const unsigned m = bits[column];
                if (m == 0) continue;
                const auto mul = [](unsigned a, unsigned b) {
                    const unsigned t = a * b + 0x80;
                    return ((t >> 8) + t) >> 8;
                };
                uint32_t blended = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const unsigned s = (ink >> shift) & 0xFF, d = (out[column] >> shift) & 0xFF;
                    blended |= std::min(255u, mul(s, m) + mul(d, 255 - m)) << shift;
                }
                out[column] = blended;
            }
        }
    }

    FontFace face;
    FT_Face ft;
    std::shared_ptr<const std::vector<unsigned char>> memory; // the face's bytes, if in memory
    cairo_matrix_t fontMatrix{};
    cairo_matrix_t metricMatrix{}; // the font matrix times the context's, for measuring
    cairo_matrix_t drawMatrix{};   // and for drawing
    cairo_matrix_t ctm{};          // the direction (without the move to the baseline)
    cairo_matrix_t ctmInverse{};   // and back, built as cairo builds it
    bool rotated = false;
    FtScale metricScale;
    FtScale drawScale;
    double ascent = 0;
    double descent = 0;
    double lineHeight = 0;
    double underlineOffset = 1;
    double underlineThickness = 1;

    mutable std::mutex lock; // guards the face and the caches
    mutable const FtScale *current = nullptr;
    mutable std::unordered_map<char32_t, FT_UInt> indexes;
    mutable std::unordered_map<FT_UInt, Glyph> metricGlyphs;
    mutable std::unordered_map<FT_UInt, Glyph> drawGlyphs;
};

// A font as a program holds it: the request as made, drawn by a font that may serve other
// requests of the same face, size and direction.
class SharedFont final : public RasterFont {
public:
    SharedFont(const FontRequest &made, std::shared_ptr<const FtFont> font)
        : RasterFont(made), core(std::move(font)) {}
    const std::string &Face() const override { return core->Face(); }
    double Ascent() const override { return core->Ascent(); }
    double Descent() const override { return core->Descent(); }
    double LineHeight() const override { return core->LineHeight(); }
    double Width(const std::string &text) const override { return core->Width(text); }
    const FtFont &Core() const { return *core; }

private:
    std::shared_ptr<const FtFont> core;
};

// The fonts made last, kept as cairo keeps its fonts, so that a program that goes back and
// forth between a few fonts does not open and size a face each time.
struct FontKey {
    std::string File;
    int Index;
    bool SyntheticBold;
    bool Autohint;
    std::string Family;
    int Pixels;
    double Degrees;
    bool operator==(const FontKey &) const = default;
};

std::shared_ptr<const FtFont> RecentFont(const FontKey &key,
                                         const std::shared_ptr<const FtFont> &made) {
    constexpr size_t kKept = 64;
    static std::mutex lock;
    static std::list<std::pair<FontKey, std::shared_ptr<const FtFont>>> recent;
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        if (!(it->first == key)) continue;
        recent.splice(recent.begin(), recent, it);
        return it->second;
    }
    if (!made) return nullptr;
    recent.emplace_front(key, made);
    if (recent.size() > kKept) recent.pop_back();
    return made;
}

std::shared_ptr<const FtFont> MakeFont(const FontRequest &request, FontFace chosen) {
    std::shared_ptr<const std::vector<unsigned char>> bytes = FontFileBytes(chosen.File);
    FT_Face ft = nullptr;
    {
        std::lock_guard<std::mutex> guard(LibraryLock());
        FT_Library library = Library();
        if (!library) return nullptr;
        const FT_Error error =
            bytes ? FreeType().FT_New_Memory_Face(library, bytes->data(),
                                                  static_cast<FT_Long>(bytes->size()), chosen.Index,
                                                  &ft)
                  : FreeType().FT_New_Face(library, chosen.File.c_str(), chosen.Index, &ft);
        if (error != 0) return nullptr;
    }
    auto font = std::make_shared<FtFont>(request, std::move(chosen), ft, std::move(bytes));
    if (!font->Prepare()) return nullptr;
    return font;
}

} // namespace

std::unique_ptr<RasterFont> RasterFont::Create(const FontRequest &request) {
    if (request.Pixels <= 0) return nullptr;
    const std::shared_ptr<const FontFaces> faces = SystemFontFaces();
    if (!faces) return nullptr;
    std::optional<FontFace> chosen =
        faces->Find(request.Face, request.Bold, request.Italic, request.Pixels);
    if (!chosen) return nullptr;
    const FontKey key{chosen->File,   chosen->Index,  chosen->SyntheticBold, chosen->Autohint,
                      chosen->Family, request.Pixels, request.Degrees};
    std::shared_ptr<const FtFont> font = RecentFont(key, nullptr);
    if (!font) font = RecentFont(key, MakeFont(request, std::move(*chosen)));
    if (!font) return nullptr;
    return std::make_unique<SharedFont>(request, std::move(font));
}

std::string RasterFont::MatchFace(const std::string &family) {
    const std::shared_ptr<const FontFaces> faces = SystemFontFaces();
    if (!faces) return family;
    FontRequest request;
    std::optional<FontFace> chosen = faces->Find(family, false, false, request.Pixels);
    if (!chosen || chosen->Family.empty()) return family;
    return chosen->Family;
}

void DrawFontGlyphs(const RasterFont &font, double x, double y, const std::string &text,
                    uint32_t colour, uint32_t *pixels, int stride, int width, int height) {
    static_cast<const SharedFont &>(font).Core().Draw(x, y, text, colour, pixels, stride, width,
                                                      height);
}

void FontUnderline(const RasterFont &font, double &offset, double &thickness) {
    const FtFont &ft = static_cast<const SharedFont &>(font).Core();
    offset = ft.UnderlineOffset();
    thickness = ft.UnderlineThickness();
}

} // namespace q9
