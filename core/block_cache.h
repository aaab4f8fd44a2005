// Per-thread caches of freed blocks of one size, for the small objects the interpreter makes
// and frees at a high rate (value cells and expression nodes). A block freed on one thread goes
// into that thread's cache; a cache holds at most MaxCached blocks and gives them back to the
// heap when its thread ends. After that, blocks freed during the thread's exit (static tables
// destroyed at process exit, say) go straight back to the heap.
#pragma once

#include <cstddef>
#include <new>

template <size_t Size> class Q9_BlockCache {
public:
    static void *Allocate() {
        Cache &cache = Local();
        if (cache.Head) {
            Block *block = cache.Head;
            cache.Head = block->Next;
            --cache.Count;
            return block;
        }
        return ::operator new(Size);
    }

    static void Release(void *pointer) {
        Cache &cache = Local();
        if (cache.Closed || cache.Count >= MaxCached) {
            ::operator delete(pointer);
            return;
        }
        if (!cache.Registered) Register(cache);
        auto *block = static_cast<Block *>(pointer);
        block->Next = cache.Head;
        cache.Head = block;
        ++cache.Count;
    }

private:
    static_assert(Size >= sizeof(void *), "a block must hold the free-list link");
    static constexpr int MaxCached = 4096; // enough for deep recursion; bounded memory

    struct Block {
        Block *Next;
    };
    // Trivially destructible, so it stays usable while the thread's other objects are
    // destroyed; the Cleaner empties it and closes it.
    struct Cache {
        Block *Head;
        int Count;
        bool Registered;
        bool Closed;
    };
    struct Cleaner {
        Cache *Owner = nullptr;
        ~Cleaner() {
            if (!Owner) return;
            Owner->Closed = true;
            while (Owner->Head) {
                Block *next = Owner->Head->Next;
                ::operator delete(Owner->Head);
                Owner->Head = next;
            }
            Owner->Count = 0;
        }
    };

    static Cache &Local() {
        thread_local Cache cache{nullptr, 0, false, false};
        return cache;
    }

    static void Register(Cache &cache) {
        thread_local Cleaner cleaner;
        cleaner.Owner = &cache;
        cache.Registered = true;
    }
};
