// The pixel kernels of composition: one row of a canvas over what lies below it. Written so
// that the compiler turns them into vector code (no branches, no aliasing between source and
// destination).
#pragma once

#include <cstdint>

namespace q9 {

// Pixels of the source that differ from the invisible colour replace the destination's.
void ComposeOpaqueRow(uint32_t *__restrict dst, const uint32_t *__restrict src, int count,
                      uint32_t invisible);

// As ComposeOpaqueRow, with 'transparency' percent (1..99) of the destination showing
// through: per channel (src * (100 - t) + dst * t + 49) / 100.
void ComposeBlendRow(uint32_t *__restrict dst, const uint32_t *__restrict src, int count,
                     uint32_t invisible, uint32_t transparency);

// One channel of that blend (exact integer arithmetic; the kernel must agree with it).
inline uint32_t BlendChannel(uint32_t src, uint32_t dst, uint32_t transparency) {
    return (src * (100 - transparency) + dst * transparency + 49) / 100;
}

} // namespace q9
