#include "graphics/compose.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) && defined(__GNUC__)
#define Q9_AVX2_BLEND 1

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The blend with AVX2, eight pixels at a time in one pass: each source byte is paired with
// its destination byte, and one multiply-add per pair gives s * (100 - t) + d * t in a 16-bit
// lane (both weights fit a signed byte, the sum a signed word); the division is the one above.
// Returns how many pixels it did (a multiple of 8); the caller does the rest.
__attribute__((target("avx2"))) int BlendRowAvx2(uint32_t *__restrict dst,
                                                 const uint32_t *__restrict src, int count,
                                                 uint32_t invisible, uint32_t transparency) {
    const __m256i weights =
        _mm256_set1_epi16(static_cast<int16_t>((transparency << 8) | (100 - transparency)));
    const __m256i round = _mm256_set1_epi16(49);
    const __m256i divide = _mm256_set1_epi16(5243);
    const __m256i rgb = _mm256_set1_epi32(static_cast<int>(kRgbMask));
    const __m256i hidden = _mm256_set1_epi32(static_cast<int>(invisible));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + x));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + x));
        __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(s, d), weights);
        __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(s, d), weights);
        low = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(low, round), divide), 3);
        high = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(high, round), divide), 3);
        const __m256i blended = _mm256_and_si256(_mm256_packus_epi16(low, high), rgb);
        const __m256i keep = _mm256_cmpeq_epi32(_mm256_and_si256(s, rgb), hidden);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x),
                            _mm256_blendv_epi8(blended, d, keep));
    }
    return x;
}
#endif

} // namespace

Q9_VECTOR_CLONES void ComposeBlendRow(uint32_t *__restrict dst, const uint32_t *__restrict src,
                                      int count, uint32_t invisible, uint32_t transparency) {
#ifdef Q9_AVX2_BLEND
    if (HasAvx2()) {
        const int done = BlendRowAvx2(dst, src, count, invisible, transparency);
        dst += done;
        src += done;
        count -= done;
    }
#endif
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
