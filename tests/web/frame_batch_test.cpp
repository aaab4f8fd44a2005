// The picture batched for the page: what the refresh thread presents comes out as RGBA
// rectangles that, painted in order over the page's canvas, give the composed picture.
#include "web/frame_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace q9;

namespace {

// A composed picture whose every pixel differs (the top byte undefined, as the surface's).
std::vector<uint32_t> Composed(int width, int height, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // The multiplier is odd, so the low 24 bits stay distinct for up to 2^24 pixels. The seed only
    // shifts them, so the pictures of seeds 1 and 7 differ at every pixel and a stale one shows.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xAB000000u | ((static_cast<uint32_t>(i) * 2654435761u + seed) & 0xFFFFFFu);
    return pixels;
}

// The page's canvas: rectangles painted with putImageData.
struct Canvas {
    int Width;
    int Height;
    // Sized from Width and Height, which must stay declared before it: Canvas{64, 48} gets 64 * 48
    // * 4 = 12288 zero bytes.
    std::vector<uint8_t> Rgba = std::vector<uint8_t>(static_cast<size_t>(Width) * Height * 4, 0);
    void Paint(const FrameBatch::Rect &r) {
        ASSERT_EQ(r.Rgba.size(), static_cast<size_t>(r.W) * r.H * 4);
        for (int y = 0; y < r.H; ++y)
            for (int x = 0; x < r.W * 4; ++x)
                Rgba[(static_cast<size_t>(r.Y + y) * Width + r.X) * 4 + x] =
                    r.Rgba[static_cast<size_t>(y) * r.W * 4 + x];
    }
    // Packs the RGBA bytes as 0xAARRGGBB, the layout of the composed pixels, so the two compare
    // directly.
    uint32_t At(int x, int y) const {
        const uint8_t *p = &Rgba[(static_cast<size_t>(y) * Width + x) * 4];
        return static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
    }
};

TEST(FrameBatch, RectanglesPaintTheComposedPicture) {
    constexpr int kW = 64, kH = 48;
    const std::vector<uint32_t> first = Composed(kW, kH, 1), second = Composed(kW, kH, 7);
    FrameBatch batch(kW, kH);
    Canvas canvas{kW, kH};
    for (const FrameBatch::Rect &r : {batch.Whole()})
        canvas.Paint(r);
    EXPECT_EQ(canvas.At(5, 5), 0xFFFFFFFFu) << "white before the first presentation";
    // Overlapping, touching, clipped and repeated areas, over two pictures in turn.
    const Q9_Rect areas[] = {{0, 0, 10, 10},  {5, 5, 20, 12}, {60, 40, 80, 60}, {-5, 30, 3, 35},
                             {30, 0, 31, 48}, {5, 5, 20, 12}, {10, 20, 40, 25}, {0, 47, 64, 48}};
    // Both rounds share one batch and one canvas, so the second shows that areas presented after a
    // Take bring new pixels over the old.
    for (const std::vector<uint32_t> *picture : {&first, &second}) {
        bool first_presentation = true;
        for (const Q9_Rect &area : areas) {
            // True is expected only for the first area since the last Take; later ones join what
            // is already pending.
            EXPECT_EQ(batch.Present(picture->data(), kW, area), first_presentation);
            first_presentation = false;
        }
        for (const FrameBatch::Rect &r : batch.Take())
            canvas.Paint(r);
        EXPECT_TRUE(batch.Take().empty()) << "taken once";
        // Clipped as the batch must clip, right and bottom exclusive: {60, 40, 80, 60} checks x 60
        // to 63 and y 40 to 47.
        for (const Q9_Rect &area : areas)
            for (int y = std::max(0, area.Top); y < std::min(kH, area.Bottom); ++y)
                for (int x = std::max(0, area.Left); x < std::min(kW, area.Right); ++x)
                    ASSERT_EQ(canvas.At(x, y), 0xFF000000u | ((*picture)[y * kW + x] & 0xFFFFFF))
                        << x << "," << y;
    }
}

TEST(FrameBatch, NothingOutsideThePictureIsTaken) {
    FrameBatch batch(8, 8);
    const std::vector<uint32_t> picture = Composed(8, 8, 3);
    EXPECT_FALSE(batch.Present(picture.data(), 8, {8, 0, 12, 4}));
    // Left equals Right, so the area lies inside the picture but is empty.
    EXPECT_FALSE(batch.Present(picture.data(), 8, {3, 3, 3, 6}));
    EXPECT_FALSE(batch.Present(nullptr, 8, {0, 0, 8, 8}));
    EXPECT_TRUE(batch.Take().empty());
}

TEST(FrameBatch, ManySmallChangesStayFewRectangles) {
    constexpr int kW = 400, kH = 300;
    const std::vector<uint32_t> picture = Composed(kW, kH, 5);
    FrameBatch batch(kW, kH);
    for (int i = 0; i < 500; ++i) {
        // Taking 10 off each modulus keeps the squares inside the picture, at 500 different
        // places: i = 11 gives x = 407 % 390 = 17 and y = 583 % 290 = 3.
        const int x = (i * 37) % (kW - 10), y = (i * 53) % (kH - 10);
        batch.Present(picture.data(), kW, {x, y, x + 10, y + 10});
    }
    // No Take came between the 500 presentations, so their areas must have been merged to meet the
    // bound below.
    const std::vector<FrameBatch::Rect> rects = batch.Take();
    EXPECT_GE(rects.size(), 1u);
    EXPECT_LE(rects.size(), 49u);
}

} // namespace
