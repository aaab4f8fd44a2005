// The animated GIF writer, read back with giflib: merged frames, delays that add up, changed
// rectangles drawn over what shows, exact and quantised palettes, the loop, and the file.
#include "graphics/gif_writer.h"

#include "../gif_readback.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace q9;
using namespace q9::readback;

namespace {

constexpr int kW = 40;
constexpr int kH = 30;

// A picture of one colour with a square of another at (x, y).
std::vector<uint32_t> Scene(uint32_t ground, int x = -1, int y = -1, uint32_t square = 0xFF0000,
                            int side = 5) {
    std::vector<uint32_t> pixels(kW * kH, ground);
    // The square is clipped to the picture, so any position is valid. The default (-1, -1) with
    // side 5 still leaves a 4 x 4 square in the top left corner.
    for (int row = std::max(0, y); row < std::min(kH, y + side); ++row)
        for (int col = std::max(0, x); col < std::min(kW, x + side); ++col)
            pixels[row * kW + col] = square;
    return pixels;
}

// Every pixel a colour of its own: 64 x 64 = 4096 colours.
std::vector<uint32_t> Gradient(int size, int shift = 0) {
    // Up to size 64 no channel wraps without a shift: x * 4, y * 4 and (x + y) * 2 all end at 252.
    // The shift turns red alone, so a shift of 16 changes every pixel yet keeps all colours
    // distinct.
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels[y * size + x] = static_cast<uint32_t>((x * 4 + shift) % 256) << 16 |
                                   static_cast<uint32_t>(y * 4) << 8 |
                                   static_cast<uint32_t>((x + y) * 2 % 256);
    return pixels;
}

// Ms is when the picture starts to show, not how long. It lasts until the next one starts, or
// until the end time given to Finish.
struct Timed {
    std::vector<uint32_t> Pixels;
    int64_t Ms;
};

// The pictures encoded and read back; the animation stays for what it tells.
struct Encoded {
    std::unique_ptr<GifAnimation> Gif;
    GifAnimationRead Read;
};

// Adds the pictures in time order, finishes at endMs and parses the resulting bytes. The pixels
// must hold width x height values, as the width is also passed as the stride. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
Encoded EncodeWith(const std::vector<Timed> &frames, int64_t endMs, int width = kW, int height = kH,
                   GifDither dither = GifDither::FloydSteinberg) {
    Encoded out{std::make_unique<GifAnimation>(width, height, dither), {}};
    for (const Timed &frame : frames)
        EXPECT_TRUE(out.Gif->AddFrame(frame.Pixels.data(), width, frame.Ms));
    EXPECT_TRUE(out.Gif->Finish(endMs));
    out.Read = ReadGifBytes(out.Gif->Bytes());
    return out;
}

GifAnimationRead Encode(const std::vector<Timed> &frames, int64_t endMs) {
    return EncodeWith(frames, endMs).Read;
}

// Starts in milliseconds become delays in hundredths: a shows from 0 to 80 for 8, b from 80 to 200
// for 12, and a again from 200 to 240 for 4. The last a stays a frame of its own because b was
// shown in between.
TEST(GifWriter, IdenticalPicturesMergeIntoOneLongerFrame) {
    const auto a = Scene(0xFFFFFF, 2, 3), b = Scene(0xFFFFFF, 20, 10);
    const GifAnimationRead read =
        Encode({{a, 0}, {a, 40}, {b, 80}, {b, 120}, {b, 160}, {a, 200}}, 240);
    ASSERT_TRUE(read.Ok);
    EXPECT_TRUE(read.Loops);
    EXPECT_EQ(read.Width, kW);
    EXPECT_EQ(read.Height, kH);
    ASSERT_EQ(read.Frames.size(), 3u);
    EXPECT_EQ(read.Frames[0].Delay, 8);
    EXPECT_EQ(read.Frames[1].Delay, 12);
    EXPECT_EQ(read.Frames[2].Delay, 4);
    EXPECT_EQ(read.Frames[0].Picture, a);
    EXPECT_EQ(read.Frames[1].Picture, b);
    EXPECT_EQ(read.Frames[2].Picture, a);
    // Each frame must stay on the screen, since a later one may store just the rectangle that
    // changed.
    for (const GifFrame &frame : read.Frames)
        EXPECT_EQ(frame.Disposal, DISPOSE_DO_NOT);
}

TEST(GifWriter, RoundedDelaysAddUpToTheWholeTime) {
    // 30 pictures a second: 33.3 ms each, which no delay holds; the total must not drift.
    std::vector<Timed> frames;
    // The square moves by a pixel each time, so no two neighbours merge. The starts are cut to
    // whole milliseconds: 0, 33, 66, 100.
    for (int i = 0; i < 30; ++i)
        frames.push_back({Scene(0xFFFFFF, i, 0), i * 1000 / 30});
    const GifAnimationRead read = Encode(frames, 1000);
    ASSERT_EQ(read.Frames.size(), 30u);
    // Thirty delays of 3 would total 90, so exactly ten of them must be 4 to reach 100.
    EXPECT_EQ(read.TotalDelay(), 100);
    for (const GifFrame &frame : read.Frames) {
        EXPECT_GE(frame.Delay, 3);
        EXPECT_LE(frame.Delay, 4);
    }
}

TEST(GifWriter, AChangedFrameStoresOnlyItsRectangleWithTheRestTransparent) {
    const auto a = Scene(0x0000FF, 2, 3), b = Scene(0x0000FF, 10, 6);
    const GifAnimationRead read = Encode({{a, 0}, {b, 100}}, 200);
    ASSERT_EQ(read.Frames.size(), 2u);
    const GifFrame &whole = read.Frames[0];
    EXPECT_EQ(whole.Width, kW);
    EXPECT_EQ(whole.Height, kH);
    // -1 stands for no transparent index: the first frame has nothing beneath it to let through.
    EXPECT_EQ(whole.Transparent, -1);
    const GifFrame &change = read.Frames[1];
    // The old square (2..6, 3..7) and the new one (10..14, 6..10).
    EXPECT_EQ(change.Left, 2);
    EXPECT_EQ(change.Top, 3);
    // The rectangle spans both squares: columns 2 to 14 make 13, rows 3 to 10 make 8. Picture is
    // the whole screen after this frame, so it is compared with all of b.
    EXPECT_EQ(change.Width, 13);
    EXPECT_EQ(change.Height, 8);
    EXPECT_GE(change.Transparent, 0);
    EXPECT_EQ(change.Picture, b);
}

TEST(GifWriter, AFewColoursAreExactAndUseTheGlobalPalette) {
    // Blue reaches at most 199 + 0x30 = 247, so nothing carries into green and the 200 colours
    // stay distinct.
    std::vector<uint32_t> many(kW * kH);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint32_t>(i % 200) * 0x010101 + 0x30; // 200 greys, exact
    // The first rows shifted by a pixel: 200 colours, all of them the first frame's.
    auto changed = many;
    // 300 pixels are more than one run of 200, so the changed part uses every colour of the first
    // frame. Reading i + 1 goes no further than index 300 of 1200.
    for (size_t i = 0; i < 300; ++i)
        changed[i] = many[i + 1];
    const Encoded encoded = EncodeWith({{many, 0}, {changed, 50}}, 100);
    const GifAnimationRead &read = encoded.Read;
    ASSERT_EQ(read.Frames.size(), 2u);
    EXPECT_EQ(encoded.Gif->QuantisedFrames(), 0);
    EXPECT_EQ(read.Frames[0].Picture, many);
    EXPECT_EQ(read.Frames[1].Picture, changed);
    EXPECT_FALSE(read.Frames[1].Local);
    // A few colours, even the first frame's, get a small table of the frame's own: its
    // shorter codes cost less than the table.
    auto few = many;
    // Pixel 5 takes a colour the first frame has, pixel 6 one it lacks. Two colours and a
    // transparent index fit a table of 4, as GIF table sizes are powers of two.
    few[5] = many[7];
    few[6] = 0x00FF00;
    const GifAnimationRead other = Encode({{many, 0}, {few, 50}}, 100);
    ASSERT_EQ(other.Frames.size(), 2u);
    EXPECT_TRUE(other.Frames[1].Local);
    EXPECT_LE(other.Frames[1].Colours, 4);
    EXPECT_EQ(other.Frames[1].Picture, few);
}

// b differs from a in the top byte alone, so the two must merge into one frame of 80 ms.
TEST(GifWriter, TheTopByteOfPixelsIsIgnored) {
    auto a = Scene(0x123456, 1, 1);
    auto b = a;
    for (uint32_t &p : b)
        p |= 0xFF000000;
    const GifAnimationRead read = Encode({{a, 0}, {b, 40}}, 80);
    ASSERT_EQ(read.Frames.size(), 1u);
    EXPECT_EQ(read.Frames[0].Delay, 8);
}

TEST(GifWriter, ManyColoursAreQuantisedTheSameWayEachTime) {
    constexpr int kSide = 64;
    for (const GifDither dither : {GifDither::None, GifDither::FloydSteinberg}) {
        SCOPED_TRACE(dither == GifDither::None ? "no dithering" : "Floyd-Steinberg");
        const auto first = Gradient(kSide), second = Gradient(kSide, 16);
        const Encoded encoded = EncodeWith({{first, 0}, {second, 100}}, 200, kSide, kSide, dither);
        const GifAnimationRead &read = encoded.Read;
        ASSERT_EQ(read.Frames.size(), 2u);
        // Both pictures have 4096 colours against the 256 a GIF table can hold, and every pixel of
        // the second differs from the first, so neither frame can be stored exactly.
        EXPECT_EQ(encoded.Gif->QuantisedFrames(), 2);
        EXPECT_LE(read.Frames[0].Colours, 256);
        // Close to the picture: the mean error of a channel stays within a few levels.
        for (size_t f = 0; f < 2; ++f) {
            // Sums the absolute differences of blue, green and red and divides by three values per
            // pixel. The casts to int let a difference go below zero before std::abs.
            const auto &source = f == 0 ? first : second;
            double error = 0;
            for (size_t i = 0; i < source.size(); ++i)
                for (int shift : {0, 8, 16})
                    error += std::abs(static_cast<int>(source[i] >> shift & 0xFF) -
                                      static_cast<int>(read.Frames[f].Picture[i] >> shift & 0xFF));
            EXPECT_LT(error / (source.size() * 3.0), 6.0) << "frame " << f;
        }
        const Encoded again = EncodeWith({{first, 0}, {second, 100}}, 200, kSide, kSide, dither);
        // Equal input must give equal bytes, so the encoder may not depend on chance or on state
        // left by an earlier run.
        EXPECT_EQ(again.Gif->Bytes(), encoded.Gif->Bytes());
    }
}

// A GIF delay is a 16-bit count of hundredths, at most 65535. 1000 seconds are 100000, so at least
// two frames are needed, and the last must still show the same picture.
TEST(GifWriter, ADelayLongerThanAFrameHoldsContinuesInMoreFrames) {
    const auto a = Scene(0xFFFFFF, 2, 3);
    const GifAnimationRead read = Encode({{a, 0}}, 1'000'000); // 1000 seconds
    ASSERT_GE(read.Frames.size(), 2u);
    EXPECT_EQ(read.TotalDelay(), 100000);
    EXPECT_EQ(read.Frames.back().Picture, a);
}

// The picture starts and ends at 0 ms, which would be a delay of 0; it is raised to 1.
TEST(GifWriter, TheLastFrameShowsAtLeastAHundredthOfASecond) {
    const GifAnimationRead read = Encode({{Scene(0xFFFFFF), 0}}, 0);
    ASSERT_EQ(read.Frames.size(), 1u);
    EXPECT_EQ(read.Frames[0].Delay, 1);
}

// Without a frame both calls refuse, and Write has to leave a text that says why.
TEST(GifWriter, NothingToFinishWithoutAFrame) {
    GifAnimation gif(kW, kH);
    EXPECT_FALSE(gif.Finish(100));
    WriteError error;
    EXPECT_FALSE(gif.Write("unused.gif", error));
    EXPECT_FALSE(error.Text.empty());
}

TEST(GifWriter, TheFileIsWrittenWholeOrNotAtAll) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("q9_gif_writer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    GifAnimation gif(kW, kH);
    const auto a = Scene(0xFFFFFF, 2, 3);
    ASSERT_TRUE(gif.AddFrame(a.data(), kW, 0));
    ASSERT_TRUE(gif.Finish(500));
    WriteError error;
    const std::string path = (folder / "out.gif").string();
    ASSERT_TRUE(gif.Write(path, error)) << error.Text;
    const GifAnimationRead read = ReadGifFile(path);
    ASSERT_TRUE(read.Ok);
    EXPECT_EQ(read.Frames.size(), 1u);
    // The same finished animation is written again, now into a folder that does not exist: the
    // call must fail and set a code other than zero.
    EXPECT_FALSE(gif.Write((folder / "missing" / "out.gif").string(), error));
    EXPECT_NE(error.Code, 0);
    std::filesystem::remove_all(folder);
}

TEST(MedianCut, PaletteOfTheColours) {
    // Most is the largest palette allowed; Expected is compared in order, so the order of the
    // result counts as well.
    struct Case {
        const char *Name;
        std::vector<uint32_t> Pixels;
        int Most;
        std::vector<uint32_t> Expected;
    };
    // In the cluster case three pixels of 0 and one of 4 average to 4 / 4 = 1 per channel, and F0
    // with F8 gives F4. A plain mean of the distinct colours would give 2 for the dark cluster.
    // Duplicates appear once in a palette, and room for none gives an empty one.
    const Case cases[] = {
        {"fewer colours than room: the colours, sorted",
         {0x00FF00, 0xFF0000, 0x00FF00, 0x0000FF},
         4,
         {0x0000FF, 0x00FF00, 0xFF0000}},
        {"two clusters: their means weighted by pixels",
         {0x000000, 0x000000, 0x000000, 0x040404, 0xF0F0F0, 0xF8F8F8},
         2,
         {0x010101, 0xF4F4F4}},
        {"one colour", {0x123456, 0x123456}, 1, {0x123456}},
        {"no room", {0x123456}, 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MedianCutPalette(c.Pixels, c.Most), c.Expected) << c.Name;
}

} // namespace
