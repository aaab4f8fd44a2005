// The BMP and GIF readers on files made by the tests: every rule of the BMP format we enforce,
// the GIF frames with their disposal, transparency and anchors, and how every reader gives up
// when its caller cancels.
#include "graphics/bmp_file.h"
#include "graphics/gif_file.h"
#include "graphics/png_file.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace q9;
using namespace q9::fixtures;

namespace {

// Six pixels of a 3 x 2 picture, top row first.
const std::vector<uint32_t> kSix = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};

// Passes no token, so these decodes cannot be cancelled.
ImageFileError Decode(const std::vector<uint8_t> &bytes, DecodedImage &image) {
    return DecodeBmp(bytes.data(), bytes.size(), image);
}

// One row of the table: MakeBmp builds a file from Layout and kSix, and the reader must answer
// with Expected.
struct BmpCase {
    const char *Name;
    BmpLayout Layout;
    ImageFileError Expected;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const BmpCase &c, std::ostream *out) {
    *out << c.Name;
}

// Starts from the default layout, a valid 24-bit file, and changes one thing, so a refusal can be
// put down to that change. It takes a plain function pointer, so the lambdas must not capture.
BmpLayout With(void (*change)(BmpLayout &)) {
    BmpLayout layout;
    change(layout);
    return layout;
}

// Three pixels of 3 bytes make rows of 9, normally padded to 12, or 24 for both rows; a delta of
// -6 therefore declares 18. Rows padded to 10 are accepted, bare rows of 9 are not. Depth answers
// 8 bits and compression, while 48 bits, which is no BMP depth, is BadFormat.
const BmpCase kBmpCases[] = {
    {"24 bits with row padding", BmpLayout{}, ImageFileError::None},
    {"image size 18 for rows of 12", With([](BmpLayout &s) { s.ImageSizeDelta = -6; }),
     ImageFileError::BadFormat},
    {"rows of 9 padded to 10", With([](BmpLayout &s) { s.RowPadding = 1; }), ImageFileError::None},
    {"rows without padding", With([](BmpLayout &s) { s.RowPadding = 0; }),
     ImageFileError::BadFormat},
    {"8 bits", With([](BmpLayout &s) { s.Bits = 8; }), ImageFileError::Depth},
    {"compressed", With([](BmpLayout &s) { s.Compression = 1; }), ImageFileError::Depth},
    {"48 bits", With([](BmpLayout &s) { s.Bits = 48; }), ImageFileError::BadFormat},
    {"two planes", With([](BmpLayout &s) { s.Planes = 2; }), ImageFileError::BadFormat},
    {"colour table before the pixels", With([](BmpLayout &s) { s.ExtraAfterHeaders = 8; }),
     ImageFileError::BadFormat},
    {"16 bits", With([](BmpLayout &s) { s.Bits = 16; }), ImageFileError::None},
    {"32 bits", With([](BmpLayout &s) { s.Bits = 32; }), ImageFileError::None},
};

class BmpReaderTest : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpReaderTest, AcceptsOrRefuses) {
    DecodedImage image;
    EXPECT_EQ(Decode(MakeBmp(GetParam().Layout, kSix), image), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Files, BmpReaderTest, testing::ValuesIn(kBmpCases),
                         [](const testing::TestParamInfo<BmpCase> &param) {
                             // Characters GoogleTest does not allow in a name become underscores.
                             // Names must also be unique in the suite, so two cases may not differ
                             // only in such characters.
                             std::string name = param.param.Name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The two files differ only in the order of their rows, and both must decode to kSix with the top
// row first. The anchor is the centre rounded down: 3 / 2 = 1 and 2 / 2 = 1.
TEST(BmpReader, TopDownAndBottomUpGiveTheSamePicture) {
    BmpLayout layout;
    DecodedImage up, down;
    ASSERT_EQ(Decode(MakeBmp(layout, kSix), up), ImageFileError::None);
    layout.TopDown = true;
    ASSERT_EQ(Decode(MakeBmp(layout, kSix), down), ImageFileError::None);
    EXPECT_EQ(up.Pixels, kSix);
    EXPECT_EQ(down.Pixels, kSix);
    EXPECT_EQ(up.Width, 3);
    EXPECT_EQ(up.Height, 2);
    EXPECT_EQ(up.AnchorX, 1);
    EXPECT_EQ(up.AnchorY, 1);
}

TEST(BmpReader, SixteenBitChannelsAreScaledToEightBits) {
    BmpLayout layout;
    layout.Bits = 16;
    DecodedImage image;
    ASSERT_EQ(Decode(MakeBmp(layout, kSix), image), ImageFileError::None);
    // Full channels become 255, the low bits of others are lost to 5 bits.
    EXPECT_EQ(image.Pixels[0], 0xFF0000u);
    EXPECT_EQ(image.Pixels[4], 0xFFFFFFu);
    // 0x123456 in five bits per channel is 2, 6 and 10. Scaled by 255 / 31 these are 16.5, 49.4
    // and 82.3, cut to 0x10, 0x31 and 0x52.
    EXPECT_EQ(image.Pixels[3], 0x103152u);
}

// Three bytes are too few to judge, even with the right signature, and count as NoData. Fifty
// zeros have neither the signature nor the 54 bytes of the usual two headers and count as
// BadFormat.
TEST(BmpReader, ShortAndMissingFiles) {
    DecodedImage image;
    const std::vector<uint8_t> three = {'B', 'M', 0};
    EXPECT_EQ(Decode(three, image), ImageFileError::NoData);
    const std::vector<uint8_t> fifty(50, 0);
    EXPECT_EQ(Decode(fifty, image), ImageFileError::BadFormat);
    EXPECT_EQ(ReadBmpFile("no/such/file.bmp", image), ImageFileError::NotFound);
}

// The product of the two sizes is about 4.6e18 pixels, and three bytes for each goes past a signed
// 64-bit integer. A size check that wrapped round could accept the file and then try to allocate
// for it.
TEST(BmpReader, HugeDimensionsInAFileThatCannotHoldThemAreRefused) {
    BmpLayout layout;
    std::vector<uint8_t> bytes = MakeBmp(layout, kSix);
    Put32(bytes, 18, 0x7FFFFFFF); // width
    Put32(bytes, 22, 0x7FFFFFFF); // height
    DecodedImage image;
    EXPECT_EQ(Decode(bytes, image), ImageFileError::BadFormat);
}

// Gives each test a folder named after the process, created on the first call of Path and removed
// with its contents after the test.
class GifReaderTest : public testing::Test {
protected:
    std::string Path(const char *name) {
        const auto dir =
            std::filesystem::temp_directory_path() / ("q9_gif_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }
    // Runs also when an ASSERT has ended the test early, so no files stay behind.
    void TearDown() override {
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("q9_gif_" + std::to_string(::getpid())));
    }
};

TEST_F(GifReaderTest, FramesWithDisposalKeepThePreviousImageUnderThem) {
    // Screen 10 x 10; frame 0: a 2 x 2 red square at (0, 0); frame 1 (disposal 1, index 0
    // transparent): a green pixel at (5, 5); frame 2 (disposal 0): a blue pixel at (9, 9).
    GifFrame first{0, 0, 2, 2, {1, 1, 1, 1}, 0, -1, false};
    // The frame's own disposal decides what these expectations ask for: with 1 it is laid over the
    // image before it, with 0 it stands alone, as the third frame does.
    GifFrame second{5, 5, 1, 1, {2}, 1, 0, false};
    GifFrame third{9, 9, 1, 1, {3}, 0, -1, false};
    const std::string path = Path("three.gif");
    ASSERT_TRUE(WriteGif(path, 10, 10, {first, second, third}));
    std::vector<DecodedImage> frames;
    ASSERT_EQ(ReadGifFile(path, frames), ImageFileError::None);
    ASSERT_EQ(frames.size(), 3u);
    // No transparent index in the first frame: white.
    EXPECT_EQ(frames[0].Transparent, 0xFFFFFFu);
    EXPECT_EQ(frames[0].Pixels, std::vector<uint32_t>(4, 0xFF0000));
    // The anchor is the screen's centre (5, 5) measured from the image's top left corner, here (0,
    // 0).
    EXPECT_EQ(frames[0].AnchorX, 5);
    EXPECT_EQ(frames[0].AnchorY, 5);
    // The second covers both areas: the red square, then the green pixel at (5, 5).
    const DecodedImage &two = frames[1];
    // The area that holds both the square at (0, 0) and the pixel at (5, 5) runs from 0 to 5 each
    // way, so it is 6 x 6.
    ASSERT_EQ(two.Width, 6);
    ASSERT_EQ(two.Height, 6);
    EXPECT_EQ(two.Pixels[0], 0xFF0000u);
    EXPECT_EQ(two.Pixels[5 * 6 + 5], 0x00FF00u);
    // (2, 2) lies just outside the red square and away from the green pixel. No frame painted it,
    // so it holds the transparent colour.
    EXPECT_EQ(two.Pixels[2 * 6 + 2], two.Transparent);
    EXPECT_EQ(two.AnchorX, 5);
    // The third stands alone at (9, 9): its anchor keeps the screen's centre.
    ASSERT_EQ(frames[2].Width, 1);
    EXPECT_EQ(frames[2].Pixels[0], 0x0000FFu);
    // The centre 5 less the image's left edge 9 is -4; an anchor may lie outside its image.
    EXPECT_EQ(frames[2].AnchorX, -4);
    EXPECT_EQ(frames[2].AnchorY, -4);
}

TEST_F(GifReaderTest, TransparentIndexAndInterlacedRows) {
    // Interlacing stores rows 0 and 8 first, then 4, then 2 and 6, then the odd ones. Nine rows is
    // the smallest height at which the first pass has two rows.
    GifFrame frame{0, 0, 2, 9, {}, 0, 2, true};
    // The first column holds y % 4, so rows put back in the wrong order show up; the second holds
    // the transparent index throughout.
    for (int y = 0; y < 9; ++y)
        frame.Indices.insert(frame.Indices.end(), {static_cast<uint8_t>(y % 4), 2});
    const std::string path = Path("interlaced.gif");
    ASSERT_TRUE(WriteGif(path, 2, 9, {frame}));
    std::vector<DecodedImage> frames;
    ASSERT_EQ(ReadGifFile(path, frames), ImageFileError::None);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Transparent, 0x00FF00u); // the colour of index 2
    const uint32_t colours[4] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    // Checks the first column only: the picture is 2 wide, so row y starts at y * 2.
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(frames[0].Pixels[static_cast<size_t>(y) * 2], colours[y % 4]) << y;
}

TEST_F(GifReaderTest, DamagedAndForeignFilesAreRefused) {
    std::vector<DecodedImage> frames;
    // The signature is complete, but a GIF needs 13 bytes before its first block.
    const std::vector<uint8_t> seven = {'G', 'I', 'F', '8', '9', 'a', 0};
    EXPECT_EQ(DecodeGif(seven.data(), seven.size(), frames), ImageFileError::NoData);
    const std::vector<uint8_t> bmp = MakeBmp(BmpLayout{}, kSix);
    EXPECT_EQ(DecodeGif(bmp.data(), bmp.size(), frames), ImageFileError::BadFormat);
    // A screen and a trailer, but no image.
    std::vector<uint8_t> empty = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    EXPECT_EQ(DecodeGif(empty.data(), empty.size(), frames), ImageFileError::BadFormat);
    EXPECT_EQ(ReadGifFile("no/such.gif", frames), ImageFileError::NotFound);
}

// A reader whose token is set when it starts keeps nothing and says so, whatever it reads.
TEST_F(GifReaderTest, EveryReaderGivesUpWhenCancelled) {
    const std::string bmp = Path("six.bmp"), gif = Path("one.gif"), png = Path("six.png");
    WriteFile(bmp, MakeBmp(BmpLayout{}, kSix));
    ASSERT_TRUE(WriteGif(gif, 1, 1, {GifFrame{0, 0, 1, 1, {1}, 0, -1, false}}));
    WriteError error;
    // The stride is in bytes here: 3 pixels of 4 bytes are 12.
    ASSERT_TRUE(WritePngFile(png, kSix.data(), 3, 2, 12, error)) << error.Text;
    const std::vector<uint8_t> gifBytes = MakeLongGif(2, 8);
    const std::vector<uint8_t> bmpBytes = MakeBmp(BmpLayout{}, kSix);
    // The token watches this flag rather than copying its value, so the flag has to outlive every
    // reader that is given the token.
    std::atomic<bool> set{true};
    const CancelToken cancelled(set);
    // Read calls one reader with the token and reports in kept how much its output holds
    // afterwards: bytes, pixels or frames, depending on the reader.
    struct Reader {
        const char *Name;
        std::function<ImageFileError(const CancelToken &, size_t &kept)> Read;
    };
    // Each entry makes its output anew on every call, so what kept reports cannot be left over
    // from the run before. A new reader that takes a token should get an entry here.
    const Reader readers[] = {
        {"whole file",
         [&](const CancelToken &token, size_t &kept) {
             std::vector<uint8_t> bytes;
             const ImageFileError result = ReadWholeFile(bmp, 1, bytes, token);
             kept = bytes.size();
             return result;
         }},
        {"BMP in memory",
         [&](const CancelToken &token, size_t &kept) {
             DecodedImage image;
             const ImageFileError result =
                 DecodeBmp(bmpBytes.data(), bmpBytes.size(), image, token);
             kept = image.Pixels.size();
             return result;
         }},
        {"BMP file",
         [&](const CancelToken &token, size_t &kept) {
             DecodedImage image;
             const ImageFileError result = ReadBmpFile(bmp, image, token);
             kept = image.Pixels.size();
             return result;
         }},
        {"GIF in memory",
         [&](const CancelToken &token, size_t &kept) {
             std::vector<DecodedImage> frames;
             const ImageFileError result =
                 DecodeGif(gifBytes.data(), gifBytes.size(), frames, token);
             kept = frames.size();
             return result;
         }},
        {"GIF file",
         [&](const CancelToken &token, size_t &kept) {
             std::vector<DecodedImage> frames;
             const ImageFileError result = ReadGifFile(gif, frames, token);
             kept = frames.size();
             return result;
         }},
        {"PNG file",
         [&](const CancelToken &token, size_t &kept) {
             DecodedImage image;
             const ImageFileError result = ReadPngFile(png, image, token);
             kept = image.Pixels.size();
             return result;
         }},
    };
    for (const Reader &reader : readers) {
        size_t kept = 0;
        // Runs each reader first with a default token, which never cancels. Success with some
        // output shows that the input is good, so the empty result of the second run comes from
        // the token alone.
        EXPECT_EQ(reader.Read(CancelToken(), kept), ImageFileError::None) << reader.Name;
        EXPECT_GT(kept, 0u) << reader.Name;
        EXPECT_EQ(reader.Read(cancelled, kept), ImageFileError::Cancelled) << reader.Name;
        EXPECT_EQ(kept, 0u) << reader.Name;
    }
}

// Decoding 600 frames of 3300 x 3300 pixels takes half a minute; a token set while the rows
// are decoded ends it there.
TEST(GifReader, ALongDecodeEndsWhenCancelledMidway) {
    // The bytes are made before the thread starts, so its 50 ms are not spent on building the
    // file. The ASSERT also has to come first: leaving the test with an unjoined thread would end
    // the program.
    const std::vector<uint8_t> bytes = MakeLongGif(600, 3300);
    ASSERT_FALSE(bytes.empty());
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel.store(true);
    });
    std::vector<DecodedImage> frames;
    const ImageFileError result =
        DecodeGif(bytes.data(), bytes.size(), frames, CancelToken(cancel));
    // Joined before any check, and before the flag the thread writes to goes out of scope.
    canceller.join();
    EXPECT_EQ(result, ImageFileError::Cancelled);
    // Frames already decoded when the token was set are dropped too, so a caller never gets part
    // of an animation.
    EXPECT_TRUE(frames.empty());
}

} // namespace
