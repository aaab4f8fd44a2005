#include "compose.h"

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFF;

// x / 100 for 0 <= x <= 25549 (the largest blend sum, 255 * 100 + 49), by multiplication: the
// identity holds on that whole range (the tests check every value).
inline uint32_t DivideBy100(uint32_t x) {
    return (x * 5243) >> 19;
}

} // namespace

void ComposeOpaqueRow(uint32_t *__restrict dst, const uint32_t *__restrict src, int count,
                      uint32_t invisible) {
    for (int x = 0; x < count; ++x) {
        const uint32_t s = src[x] & kRgbMask;
        const uint32_t keep = 0u - static_cast<uint32_t>(s == invisible); // all ones: keep dst
        dst[x] = (dst[x] & keep) | (s & ~keep);
    }
}

void ComposeBlendRow(uint32_t *__restrict dst, const uint32_t *__restrict src, int count,
                     uint32_t invisible, uint32_t transparency) {
    const uint32_t t = transparency, u = 100 - transparency;
    for (int x = 0; x < count; ++x) {
        const uint32_t s = src[x] & kRgbMask;
        const uint32_t d = dst[x];
        const uint32_t r = DivideBy100(((s >> 16) & 0xFF) * u + ((d >> 16) & 0xFF) * t + 49);
        const uint32_t g = DivideBy100(((s >> 8) & 0xFF) * u + ((d >> 8) & 0xFF) * t + 49);
        const uint32_t b = DivideBy100((s & 0xFF) * u + (d & 0xFF) * t + 49);
        const uint32_t keep = 0u - static_cast<uint32_t>(s == invisible);
        dst[x] = (d & keep) | (((r << 16) | (g << 8) | b) & ~keep);
    }
}
