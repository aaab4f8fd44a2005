// Memory for large pixel arrays, from the platform layer.
//
// A drawing area of 16384 x 16384 pixels takes a gigabyte per layer. Taken from the system as
// whole pages and, where the system allows it, backed by huge pages, touching it costs a few
// hundred page faults instead of a quarter of a million (seconds on a virtual machine).
#pragma once

#include <sys/mman.h>

#include <cstddef>

namespace q9 {

// Below this size the ordinary allocator is as good; see Q9_AllocPixelMemory.
constexpr size_t kPixelMemoryHugePageBytes = size_t{2} << 20;

// Zero-filled memory of 'bytes' bytes, or none when it cannot be had. Free it with
// Q9_FreePixelMemory and the same size.
inline void *Q9_AllocPixelMemory(size_t bytes) {
    // Every pixel array is filled as soon as it is made: smaller ones come with their pages
    // already there (one call instead of a fault per page); larger ones get huge pages below.
    const int populate = bytes < kPixelMemoryHugePageBytes ? MAP_POPULATE : 0;
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (bytes >= kPixelMemoryHugePageBytes) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

inline void Q9_FreePixelMemory(void *memory, size_t bytes) {
    if (memory) munmap(memory, bytes);
}

} // namespace q9
