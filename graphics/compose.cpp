#include "graphics/compose.h"

namespace q9 {

// The kernels are built twice on x86-64, for the baseline and for AVX2, and the loader picks
// the version the processor runs best: composition is the refresh thread's main work. Not in
// sanitizer builds: the loader runs the chooser before a sanitizer's run time is ready, and
// an instrumented chooser crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define Q9_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define Q9_VECTOR_CLONES
#endif

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFF;

} // namespace

// Division by 100 of a blend sum (at most 255 * 100 + 49 = 25549) is done as (x * 5243) >> 19,
// which is exact on that whole range (the tests check every value).

Q9_VECTOR_CLONES void ComposeOpaqueRow(uint32_t *__restrict dst, const uint32_t *__restrict src,
                                       int count, uint32_t invisible) {
    for (int x = 0; x < count; ++x) {
        const uint32_t s = src[x] & kRgbMask;
        const uint32_t keep = 0u - static_cast<uint32_t>(s == invisible); // all ones: keep dst
        dst[x] = (dst[x] & keep) | (s & ~keep);
    }
}

namespace {

// The blend of every byte of 'count' bytes: channels are blended alike, so the pixels are
// handled as a plain byte array, which the compiler vectorises with 16-bit lanes (the largest
// sum, 25549, fits). The top byte of each pixel is blended too and masked off later.
inline void BlendBytes(const uint8_t *__restrict src, const uint8_t *__restrict dst,
                       uint8_t *__restrict out, int count, uint16_t transparency) {
    const uint16_t t = transparency, u = static_cast<uint16_t>(100 - transparency);
    for (int i = 0; i < count; ++i) {
        const uint16_t sum = static_cast<uint16_t>(src[i] * u + dst[i] * t + 49);
        out[i] = static_cast<uint8_t>(static_cast<uint16_t>((uint32_t{sum} * 5243u) >> 16) >> 3);
    }
}

} // namespace

Q9_VECTOR_CLONES void ComposeBlendRow(uint32_t *__restrict dst, const uint32_t *__restrict src,
                                      int count, uint32_t invisible, uint32_t transparency) {
    constexpr int kChunk = 256; // pixels blended at a time, in a buffer on the stack
    uint32_t blended[kChunk];
    for (int start = 0; start < count; start += kChunk) {
        const int n = count - start < kChunk ? count - start : kChunk;
        BlendBytes(reinterpret_cast<const uint8_t *>(src + start),
                   reinterpret_cast<const uint8_t *>(dst + start),
                   reinterpret_cast<uint8_t *>(blended), n * 4,
                   static_cast<uint16_t>(transparency));
        for (int x = 0; x < n; ++x) {
            const uint32_t keep =
                0u - static_cast<uint32_t>((src[start + x] & kRgbMask) == invisible);
            dst[start + x] = (dst[start + x] & keep) | (blended[x] & kRgbMask & ~keep);
        }
    }
}

} // namespace q9
