#include "core/block_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace q9;

namespace {

constexpr size_t kBlockSize = 40;
using Cache = Q9_BlockCache<kBlockSize>;

std::vector<void *> AllocateMany(size_t count) {
    std::vector<void *> blocks;
    for (size_t i = 0; i < count; ++i) {
        void *block = Cache::Allocate();
        std::memset(block, static_cast<int>(i & 0xFF), kBlockSize); // every byte is usable
        blocks.push_back(block);
    }
    return blocks;
}

void ReleaseAll(const std::vector<void *> &blocks) {
    for (void *block : blocks)
        Cache::Release(block);
}

// More blocks than several slabs and than one thread's cache: all distinct, aligned, and
// none overlapping another.
TEST(BlockCacheTest, BlocksAreDistinctAlignedAndDoNotOverlap) {
    std::vector<void *> blocks = AllocateMany(20000);
    std::vector<uintptr_t> addresses;
    for (void *block : blocks) {
        const auto address = reinterpret_cast<uintptr_t>(block);
        EXPECT_EQ(address % alignof(std::max_align_t), 0u);
        addresses.push_back(address);
    }
    std::sort(addresses.begin(), addresses.end());
    for (size_t i = 1; i < addresses.size(); ++i)
        ASSERT_GE(addresses[i] - addresses[i - 1], kBlockSize);
    ReleaseAll(blocks);
}

// Blocks made on one thread may be freed on another, which then ends: the thread that comes
// after gets blocks again, and never one that is still in use.
TEST(BlockCacheTest, BlocksFreedOnOtherThreadsComeBack) {
    std::vector<void *> kept = AllocateMany(100);
    std::vector<void *> handed;
    std::thread maker([&] { handed = AllocateMany(30000); });
    maker.join();
    std::thread freer([&] { ReleaseAll(handed); });
    freer.join();

    std::vector<void *> again;
    std::thread user([&] {
        again = AllocateMany(30000);
        const std::set<void *> inUse(kept.begin(), kept.end());
        for (void *block : again)
            EXPECT_EQ(inUse.count(block), 0u);
        ReleaseAll(again);
    });
    user.join();
#ifndef Q9_BLOCK_CACHE_USES_HEAP
    // Without the heap in between, the blocks handed back are the ones given out again.
    const std::set<void *> freed(handed.begin(), handed.end());
    size_t reused = 0;
    for (void *block : again)
        reused += freed.count(block);
    EXPECT_GT(reused, again.size() / 2);
#endif
    ReleaseAll(kept);
}

// Several threads making and freeing blocks at once: no block is handed to two threads at a
// time (each thread's marks stay as it wrote them), and ThreadSanitizer checks the pool.
TEST(BlockCacheTest, ThreadsShareThePool) {
    std::atomic<int> overwritten{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &overwritten] {
            for (int round = 0; round < 20; ++round) {
                std::vector<void *> blocks = AllocateMany(5000);
                for (void *block : blocks)
                    std::memset(block, 'A' + t, kBlockSize);
                std::this_thread::yield();
                for (void *block : blocks) {
                    const auto *bytes = static_cast<const unsigned char *>(block);
                    if (bytes[0] != 'A' + t || bytes[kBlockSize - 1] != 'A' + t) ++overwritten;
                }
                ReleaseAll(blocks);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(overwritten.load(), 0);
}

} // namespace
