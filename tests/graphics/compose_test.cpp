// The composition kernels against the blend formula, over every channel value and every
// transparency, and the invisible colour in both kernels.
#include "graphics/compose.h"

#include <gtest/gtest.h>

#include <vector>

using namespace q9;

namespace {

uint32_t Grey(uint32_t v) {
    return (v << 16) | (v << 8) | v;
}

TEST(ComposeTest, BlendKernelAgreesWithTheFormulaEverywhere) {
    std::vector<uint32_t> src(256), dst(256);
    for (uint32_t v = 0; v < 256; ++v)
        src[v] = Grey(v) | 0xFF000000; // top byte undefined
    for (uint32_t t = 1; t < 100; ++t) {
        for (uint32_t d = 0; d < 256; ++d) {
            std::fill(dst.begin(), dst.end(), Grey(d));
            // An invisible colour no source pixel has (the top byte is masked off).
            ComposeBlendRow(dst.data(), src.data(), 256, 0x123456, t);
            for (uint32_t v = 0; v < 256; ++v) {
                ASSERT_EQ(dst[v], Grey(BlendChannel(v, d, t)))
                    << "t=" << t << " s=" << v << " d=" << d;
            }
        }
    }
}

TEST(ComposeTest, InvisiblePixelsLeaveTheDestination) {
    const std::vector<uint32_t> src = {0xFFFFFFFF, 0x00FF0000, 0x7FFFFFFF, 0x000000FF};
    std::vector<uint32_t> opaque(4, 0x00123456), blended(4, 0x00123456);
    ComposeOpaqueRow(opaque.data(), src.data(), 4, 0xFFFFFF);
    EXPECT_EQ(opaque, (std::vector<uint32_t>{0x123456, 0xFF0000, 0x123456, 0x0000FF}));
    ComposeBlendRow(blended.data(), src.data(), 4, 0xFFFFFF, 50);
    EXPECT_EQ(blended[0], 0x123456u);
    EXPECT_EQ(blended[2], 0x123456u);
    EXPECT_EQ(blended[1], (BlendChannel(0xFF, 0x12, 50) << 16) | (BlendChannel(0, 0x34, 50) << 8) |
                              BlendChannel(0, 0x56, 50));
}

} // namespace
