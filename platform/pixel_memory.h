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

// Zero-filled memory of 'bytes' bytes, or none when it cannot be had; no page of it is there
// until it is touched or prepared (Q9_PreparePixelMemory), so that an array nobody draws on
// (the surface of a program that never draws) costs nothing. Free it with Q9_FreePixelMemory
// and the same size.
inline void *Q9_AllocPixelMemory(size_t bytes) {
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (bytes >= kPixelMemoryHugePageBytes) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

// Brings in the pages of an array about to be written all over: a smaller one gets them in one
// call instead of a fault per page (larger ones have huge pages). Nothing changes where the
// system cannot do it: the pages then come one fault at a time.
inline void Q9_PreparePixelMemory(void *memory, size_t bytes) {
#if defined(MADV_POPULATE_WRITE) && !defined(__EMSCRIPTEN__)
    if (memory && bytes < kPixelMemoryHugePageBytes) madvise(memory, bytes, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

inline void Q9_FreePixelMemory(void *memory, size_t bytes) {
    if (memory) munmap(memory, bytes);
}

} // namespace q9
