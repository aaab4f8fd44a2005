// Text on canvases: where lines go (pure layout over a font's metrics), which bytes are shown
// as what, fonts matched through the system's matcher, and glyphs drawn without antialiasing.
#include "graphics/raster.h"
#include "graphics/run_surface.h"
#include "graphics/text_bytes.h"
#include "graphics/text_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using namespace q9;

namespace {

// Every character 10 pixels wide; ascent 12, descent 3, lines 20 apart.
TextMetrics FixedMetrics() {
    // Made-up metrics keep the expected positions free of the fonts installed on the machine. The
    // width counts bytes, which equals characters for the plain ASCII texts used here.
    TextMetrics metrics;
    metrics.Ascent = 12;
    metrics.Descent = 3;
    metrics.LineHeight = 20;
    metrics.Width = [](const std::string &text) { return 10.0 * text.size(); };
    return metrics;
}

struct LayoutCase {
    const char *Name;
    const char *Text;
    double Degrees;
    int SecondLineX, SecondLineY; // baseline start of line 1 (or -1 when there is one line)
    // For "abcd" the box runs from 100 to 100 + 4 * 10 = 140 across and from 100 - 12 = 88 to 100
    // + 3 = 103 down. Turned by 90 degrees the ascent points left, giving 88 to 103 across, and
    // the text climbs from 100 to 60.
    Q9_Rect Bounds;
    // The end lies on the baseline of the last line, behind its text. After "ab\r" that line is
    // empty, so the end is its start, (100, 120).
    int EndX, EndY;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const LayoutCase &c, std::ostream *out) {
    *out << c.Name;
}

// Written at (100, 100).
const LayoutCase kLayouts[] = {
    {"one line", "abcd", 0, -1, -1, {100, 88, 140, 103}, 140, 100},
    {"second line one line height lower", "ab\rabcd", 0, 100, 120, {100, 88, 140, 123}, 140, 120},
    {"empty last line", "ab\r", 0, 100, 120, {100, 88, 120, 123}, 100, 120},
    {"rotated by 90 runs upwards", "abcd", 90, -1, -1, {88, 60, 103, 100}, 100, 60},
    {"rotated lines step to the right", "ab\rab", 90, 120, 100, {88, 80, 123, 100}, 120, 80},
    {"upside down", "ab", 180, -1, -1, {80, 97, 100, 112}, 80, 100},
};

class TextLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(TextLayoutTest, LinesBoxAndEnd) {
    const LayoutCase &c = GetParam();
    const TextLayout layout = LayOutText(c.Text, 100, 100, c.Degrees, FixedMetrics());
    // Later checks index the first line, so an empty layout has to stop the test here.
    ASSERT_FALSE(layout.Lines.empty());
    EXPECT_EQ(layout.Lines[0].BaselineX, 100);
    EXPECT_EQ(layout.Lines[0].BaselineY, 100);
    if (c.SecondLineX >= 0) {
        ASSERT_EQ(layout.Lines.size(), 2u);
        EXPECT_EQ(layout.Lines[1].BaselineX, c.SecondLineX);
        EXPECT_EQ(layout.Lines[1].BaselineY, c.SecondLineY);
    } else {
        EXPECT_EQ(layout.Lines.size(), 1u);
    }
    EXPECT_EQ(layout.Bounds, c.Bounds) << layout.Bounds.Left << "," << layout.Bounds.Top << ","
                                       << layout.Bounds.Right << "," << layout.Bounds.Bottom;
    EXPECT_EQ(layout.EndX, c.EndX);
    EXPECT_EQ(layout.EndY, c.EndY);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TextLayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase> &param) {
                             std::string name = param.param.Name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(TextBytes, ValidUtf8IsShownAsItIsAndOtherBytesAsWindows1252) {
    // A hexadecimal escape takes in all hex digits that follow, so the space in "\x80 5" also
    // keeps the 5 out of it. Bytes that only look like UTF-8 are shown one by one: the cut-off C3
    // becomes the letter U+00C3, written C3 83.
    const struct {
        std::string Bytes;
        std::string Shown;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                   // UTF-8 stays
        {"caf\xE9", "caf\xC3\xA9"},                       // Latin-1 letter
        {"\x80 5", "\xE2\x82\xAC 5"},                     // the euro sign of 0x80
        {"\x81", "\xEF\xBF\xBD"},                         // undefined in the code page
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                 // overlong form: not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // a surrogate: not UTF-8
        {"ab\xC3", "ab\xC3\x83"},                         // cut short
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShownText(c.Bytes), c.Shown) << c.Bytes;
}

TEST(RasterFonts, TheMatcherTellsWhichFaceWasObtained) {
    FontRequest request;
    request.Face = "DejaVu Sans";
    request.Pixels = 14;
    auto font = RasterFont::Create(request);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->Face(), "DejaVu Sans");
    EXPECT_GT(font->Ascent(), 0);
    EXPECT_GE(font->LineHeight(), font->Ascent() + font->Descent());
    EXPECT_GT(font->Width("Wide text"), font->Width("text"));
    EXPECT_EQ(font->Width(""), 0);

    request.Face = "No Such Face Q9";
    auto other = RasterFont::Create(request);
    ASSERT_TRUE(other);
    EXPECT_NE(other->Face(), "No Such Face Q9");
}

// A noncharacter (U+FFFE, U+FDD0) is valid UTF-8: it measures and draws as a missing glyph,
// and the raster goes on drawing after it.
TEST(RasterFonts, ANoncharacterIsAMissingGlyphAndDrawingGoesOn) {
    FontRequest request;
    request.Face = "DejaVu Sans";
    request.Pixels = 14;
    auto font = RasterFont::Create(request);
    ASSERT_TRUE(font);
    const std::string text = "a\xEF\xBF\xBE"
                             "b\xEF\xB7\x90";
    EXPECT_GT(font->Width(text), font->Width("ab"));
    EXPECT_GT(font->Width("ab"), 0) << "the font still measures";
    auto raster = Raster::Create(100, 40);
    ASSERT_TRUE(raster);
    raster->BeginDirectAccess();
    for (int i = 0; i < raster->Stride() * raster->Height(); ++i)
        raster->Pixels()[i] = 0xFFFFFF;
    raster->EndDirectAccess();
    raster->DrawText(*font, 10, 20, text, 0x000000);
    raster->StrokeLine(0.5, 35.5, 99.5, 35.5, 1, 0xFF0000);
    raster->BeginDirectAccess();
    int ink = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            ink += (raster->Pixels()[y * raster->Stride() + x] & 0xFFFFFF) == 0;
    EXPECT_GT(ink, 20);
    EXPECT_EQ(raster->Pixels()[35 * raster->Stride() + 50] & 0xFFFFFF, 0xFF0000u);
    raster->EndDirectAccess();
}

TEST(CanvasText, GlyphsHaveOnlyTheTextColourAndFontsAreMadeOnlyWhenTheRequestChanges) {
    RunSurface surface(200, 100, nullptr);
    ASSERT_EQ(surface.CreateCanvas(1, 0xFFFFFF, 0xFFFFFF), LayerResult::Ok);
    LayerResult why;
    CanvasHandle *handle = surface.Attach(1, why);
    ASSERT_TRUE(handle);
    handle->Colour = 0x123456;
    FontRequest request;
    request.Face = "DejaVu Serif";
    request.Pixels = 20;
    request.Degrees = 30;
    ASSERT_TRUE(surface.SelectFont(*handle, request));
    // Kept only to compare addresses: the same object after the second request means that no new
    // font was made.
    const RasterFont *first = handle->Font.get();
    request.Face = "dejavu serif"; // faces compare without regard to case
    ASSERT_TRUE(surface.SelectFont(*handle, request));
    EXPECT_EQ(handle->Font.get(), first);
    handle->X = 20;
    handle->Y = 80;
    const TextLayout layout = surface.DrawText(*handle, "Smooth? No.", true);
    // Drawing leaves the position at the end of the text, so further text can follow on.
    EXPECT_EQ(handle->X, layout.EndX);
    EXPECT_LT(handle->Y, 80); // the baseline rises at 30 degrees
    // Gathers each colour on the canvas. Smoothing would add mixtures of white and the text
    // colour, most readily on strokes slanted by 30 degrees.
    std::set<uint32_t> colours;
    CanvasBitmap &bitmap = *handle->Bitmap;
    // Row() is read between the begin and end calls, which bracket direct access to the pixels.
    bitmap.Pixels().BeginDirectAccess();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            colours.insert(bitmap.Row(y)[x] & 0xFFFFFF);
    bitmap.Pixels().EndDirectAccess();
    // Equality also demands that the text colour occurs, so a call that drew nothing would fail.
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFFFFFF, 0x123456}));
    surface.Detach(handle);
}

// The first and last rows of a canvas that hold a pixel of the text colour, or {-1, -1}.
std::pair<int, int> InkedRows(CanvasBitmap &bitmap, int width, int height, uint32_t colour) {
    std::pair<int, int> rows{-1, -1};
    bitmap.Pixels().BeginDirectAccess();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((bitmap.Row(y)[x] & 0xFFFFFF) != colour) continue;
            if (rows.first < 0) rows.first = y;
            rows.second = y;
            break;
        }
    }
    bitmap.Pixels().EndDirectAccess();
    return rows;
}

// The ink of a text drawn in one line and in two: the second line's ink is the first's moved
// down by the font's line height, which is never less than the font's height, so two lines
// are at least twice as tall on the canvas as one.
TEST(CanvasText, SecondLineIsDrawnOneFontHeightLowerAtLeast) {
    const struct {
        const char *Face;
        int Pixels;
    } cases[] = {{"DejaVu Sans", 8},
                 {"DejaVu Sans", 14},
                 {"DejaVu Serif", 21},
                 {"DejaVu Sans Mono", 33},
                 {"DejaVu Sans", 50}};
    constexpr int kWidth = 200, kHeight = 200;
    constexpr uint32_t kInk = 0x102030;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Face) + " " + std::to_string(c.Pixels));
        FontRequest request;
        request.Face = c.Face;
        request.Pixels = c.Pixels;
        std::pair<int, int> rows[2];
        double lineHeight = 0, fontHeight = 0;
        for (int lines = 1; lines <= 2; ++lines) {
            RunSurface surface(kWidth, kHeight, nullptr);
            ASSERT_EQ(surface.CreateCanvas(1, 0xFFFFFF, 0xFFFFFF), LayerResult::Ok);
            LayerResult why;
            CanvasHandle *handle = surface.Attach(1, why);
            ASSERT_TRUE(handle);
            handle->Colour = kInk;
            ASSERT_TRUE(surface.SelectFont(*handle, request));
            lineHeight = handle->Font->LineHeight();
            fontHeight = handle->Font->Ascent() + handle->Font->Descent();
            handle->X = 10;
            handle->Y = 60;
            surface.DrawText(*handle, lines == 1 ? "Ag" : "Ag\rAg", false);
            rows[lines - 1] = InkedRows(*handle->Bitmap, kWidth, kHeight, kInk);
            surface.Detach(handle);
        }
        ASSERT_GE(rows[0].first, 0);
        EXPECT_GE(lineHeight, fontHeight);
        EXPECT_EQ(rows[1].first, rows[0].first);
        EXPECT_EQ(rows[1].second, rows[0].second + static_cast<int>(lineHeight));
        const int one = rows[0].second - rows[0].first + 1;
        const int two = rows[1].second - rows[1].first + 1;
        EXPECT_GE(two, 2 * one);
    }
}

} // namespace
