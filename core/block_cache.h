// Per-thread caches of free blocks of one size, for the small objects the interpreter makes
// and frees at a high rate (value cells, table entries and expression nodes).
//
// Blocks are cut from slabs of many blocks, so that a program building a list of a million
// numbers makes a few thousand heap allocations, not a million. A freed block goes into the
// cache of the thread that frees it; a cache that grows past MaxCached hands half of its blocks
// to a pool shared by all threads, from which caches refill before they cut a new slab, and a
// thread that ends hands over its whole cache. Slabs are never given back to the heap: the
// memory kept is what the most blocks alive at once needed, and it serves every later run of
// the process. Each slab records the next, from one process-wide root, so all of it stays
// reachable.
//
// Builds with AddressSanitizer use the heap for every block, so that it still sees a block
// that is used after it was freed.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>

namespace q9 {

#if defined(__SANITIZE_ADDRESS__)
#define Q9_BLOCK_CACHE_USES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q9_BLOCK_CACHE_USES_HEAP 1
#endif
#endif

// Blocks are 'Size' bytes rounded up to 'Align', which must suit the objects kept in them (the
// heap's own alignment unless a class asks for less).
template <size_t Size, size_t Align = alignof(std::max_align_t)> class Q9_BlockCache {
public:
    static void *Allocate() {
#ifdef Q9_BLOCK_CACHE_USES_HEAP
        return ::operator new(Size);
#else
        Cache &cache = Local();
        if (!cache.Head) {
            if (cache.Closed) return ::operator new(BlockBytes); // the thread is ending
            if (!cache.Registered) Register(cache);
            Refill(cache);
        }
        Block *block = cache.Head;
        cache.Head = block->Next;
        --cache.Count;
        return block;
#endif
    }

    static void Release(void *pointer) {
#ifdef Q9_BLOCK_CACHE_USES_HEAP
        ::operator delete(pointer);
#else
        auto *block = static_cast<Block *>(pointer);
        Cache &cache = Local();
        if (cache.Closed) { // the thread is ending: straight to the pool
            std::lock_guard<std::mutex> lock(Shared().Lock);
            block->Next = Shared().Head;
            Shared().Head = block;
            ++Shared().Count;
            return;
        }
        if (!cache.Registered) Register(cache);
        block->Next = cache.Head;
        cache.Head = block;
        if (++cache.Count > MaxCached) GiveHalf(cache);
#endif
    }

private:
    static_assert(Size >= sizeof(void *), "a block must hold the free-list link");
    static_assert(Align >= alignof(void *) && Align <= alignof(std::max_align_t) &&
                      (Align & (Align - 1)) == 0,
                  "blocks keep the link's alignment and at most the heap's");
    static constexpr int MaxCached = 8192;
    static constexpr int SlabBlocks = 512;
    static constexpr size_t BlockBytes = (Size + Align - 1) / Align * Align;

    struct Block {
        Block *Next;
    };
    // Trivially destructible, so it stays usable while the thread's other objects are
    // destroyed; the Cleaner hands it to the pool and closes it.
    struct Cache {
        Block *Head;
        int Count;
        bool Registered;
        bool Closed;
    };
    struct Pool {
        std::mutex Lock;
        Block *Head = nullptr;
        long Count = 0;
        void *Slabs = nullptr; // the newest slab; each starts with a link to the one before
    };
    struct Cleaner {
        Cache *Owner = nullptr;
        ~Cleaner() {
            if (!Owner) return;
            Owner->Closed = true;
            GiveAll(*Owner);
        }
    };

    static Cache &Local() {
        thread_local Cache cache{nullptr, 0, false, false};
        return cache;
    }

    // Never destroyed: blocks may be freed during the exit of the process.
    static Pool &Shared() {
        static Pool *pool = new Pool;
        return *pool;
    }

    static void Register(Cache &cache) {
        thread_local Cleaner cleaner;
        cleaner.Owner = &cache;
        cache.Registered = true;
    }

    // Moves 'count' blocks from the head of the cache to the pool.
    static void Give(Cache &cache, int count) {
        Block *first = cache.Head;
        Block *last = first;
        for (int k = 1; k < count; ++k)
            last = last->Next;
        cache.Head = last->Next;
        cache.Count -= count;
        Pool &pool = Shared();
        std::lock_guard<std::mutex> lock(pool.Lock);
        last->Next = pool.Head;
        pool.Head = first;
        pool.Count += count;
    }

    static void GiveHalf(Cache &cache) {
        Give(cache, cache.Count / 2);
    }

    static void GiveAll(Cache &cache) {
        if (cache.Count > 0) Give(cache, cache.Count);
        cache.Head = nullptr;
        cache.Count = 0;
    }

    // Takes up to half of MaxCached blocks from the pool, or cuts a new slab when it is empty.
    static void Refill(Cache &cache) {
        Pool &pool = Shared();
        {
            std::lock_guard<std::mutex> lock(pool.Lock);
            if (pool.Head) {
                Block *first = pool.Head;
                Block *last = first;
                int taken = 1;
                while (taken < MaxCached / 2 && last->Next) {
                    last = last->Next;
                    ++taken;
                }
                pool.Head = last->Next;
                pool.Count -= taken;
                last->Next = cache.Head;
                cache.Head = first;
                cache.Count += taken;
                return;
            }
        }
        constexpr size_t header = alignof(std::max_align_t);
        auto *slab = static_cast<unsigned char *>(::operator new(header + SlabBlocks * BlockBytes));
        {
            std::lock_guard<std::mutex> lock(pool.Lock);
            *reinterpret_cast<void **>(slab) = pool.Slabs;
            pool.Slabs = slab;
        }
        for (int k = SlabBlocks - 1; k >= 0; --k) {
            auto *block =
                reinterpret_cast<Block *>(slab + header + static_cast<size_t>(k) * BlockBytes);
            block->Next = cache.Head;
            cache.Head = block;
        }
        cache.Count += SlabBlocks;
    }
};

} // namespace q9
