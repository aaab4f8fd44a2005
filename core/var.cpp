// Values, their payload ownership, and the hashed name table.
#include "core/var.h"

#include "core/block_cache.h"

#include "core/cmd_table.h"
#include "core/messages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

namespace q9 {

namespace {

// One slot per type code up to the last object type. Destroyers are registered at start-up and
// read by every thread that destroys values, hence atomic slots.
constexpr int32_t kLastType = Q9T_TASK;
std::array<std::atomic<Q9_ObjectDestroyer>, kLastType + 1> g_destroyers{};

bool IsRegisteredType(int32_t type) {
    return type == Q9T_SOUND || type == Q9T_UFUNC || (type >= Q9T_PEN && type <= Q9T_TASK);
}

void DestroyRegistered(int32_t type, void *object) {
    if (!object || !IsRegisteredType(type)) return;
    Q9_ObjectDestroyer destroyer = g_destroyers[type].load(std::memory_order_acquire);
    if (destroyer) destroyer(object);
}

} // namespace

void Q9_SetObjectDestroyer(int32_t type, Q9_ObjectDestroyer destroyer) {
    if (IsRegisteredType(type)) g_destroyers[type].store(destroyer, std::memory_order_release);
}

namespace {

// What stands before the first character of every owned text.
struct TextHeader {
    size_t Length;   // the characters before the terminator
    size_t Capacity; // the characters the allocation has room for, besides the terminator
};
constexpr size_t kTextHeader = sizeof(TextHeader); // keeps the text as aligned as the block

TextHeader &HeaderOf(char *text) {
    return *std::launder(reinterpret_cast<TextHeader *>(text - kTextHeader));
}

// Short texts (keys, words, numbers) are made and freed at a high rate, like cells: they come
// from a per-thread block cache, with room for this many characters. A text's capacity tells
// where its block came from, so every short one gets exactly this capacity.
constexpr size_t kShortTextBlock = 32;
constexpr size_t kShortTextCapacity = kShortTextBlock - kTextHeader - 1;
using ShortTextCache = Q9_BlockCache<kShortTextBlock>;

char *AllocateText(size_t capacity, size_t length) {
    char *block = nullptr;
    if (capacity <= kShortTextCapacity) {
        capacity = kShortTextCapacity;
        block = static_cast<char *>(ShortTextCache::Allocate());
    } else {
        block = static_cast<char *>(::operator new(kTextHeader + capacity + 1));
    }
    new (block) TextHeader{length, capacity};
    char *text = block + kTextHeader;
    text[length] = '\0';
    return text;
}

} // namespace

char *Q9_StrAlloc(size_t length) {
    return AllocateText(length, length);
}

char *Q9_StrDup(std::string_view text) {
    char *copy = Q9_StrAlloc(text.size());
    std::memcpy(copy, text.data(), text.size());
    if (std::memchr(text.data(), '\0', text.size())) HeaderOf(copy).Length = std::strlen(copy);
    return copy;
}

size_t Q9_StrLength(const char *text) {
    return HeaderOf(const_cast<char *>(text)).Length;
}

void Q9_StrFree(char *text) {
    if (!text) return;
    if (HeaderOf(text).Capacity == kShortTextCapacity) {
        ShortTextCache::Release(text - kTextHeader);
    } else {
        ::operator delete(text - kTextHeader);
    }
}

void Q9_StrAppend(char *&text, std::string_view more) {
    TextHeader &header = HeaderOf(text);
    const size_t length = header.Length;
    const size_t needed = length + more.size();
    if (needed <= header.Capacity) {
        std::memcpy(text + length, more.data(), more.size());
        text[needed] = '\0';
        header.Length = needed;
        return;
    }
    char *grown = AllocateText(std::max(needed, 2 * header.Capacity), needed);
    std::memcpy(grown, text, length);
    std::memcpy(grown + length, more.data(), more.size()); // 'more' may lie in the old text
    Q9_StrFree(text);
    text = grown;
}

// ---- Q9_Var ----

Q9_Var *Q9_Var::MakeNumber(double n) {
    return new Q9_Var(n);
}

Q9_Var *Q9_Var::MakeString(std::string_view text) {
    return MakeTakenString(Q9_StrDup(text));
}

Q9_Var *Q9_Var::MakeTakenString(char *ownedText) {
    Q9_Var *v = new Q9_Var;
    v->TakeString(ownedText);
    return v;
}

Q9_Var *Q9_Var::MakeList(Q9_List *list) {
    Q9_Var *v = new Q9_Var;
    v->SetList(list);
    return v;
}

Q9_Var *Q9_Var::MakeAArray(Q9_VarTable *table) {
    Q9_Var *v = new Q9_Var;
    v->SetAArray(table);
    return v;
}

Q9_Var *Q9_Var::MakeCleared() {
    return new Q9_Var;
}

// A text that fits the room of the one the value holds is copied into it, which spares an
// allocation for each assignment of a word or a key; the copy may overlap, so a value may be
// set from its own text. Otherwise the text is copied before the old payload goes.
void Q9_Var::SetString(std::string_view text) {
    if (Type == Q9T_STRING && Str && text.size() <= HeaderOf(Str).Capacity) {
        std::memmove(Str, text.data(), text.size());
        Str[text.size()] = '\0';
        HeaderOf(Str).Length = std::memchr(Str, '\0', text.size()) ? std::strlen(Str) : text.size();
        return;
    }
    TakeString(Q9_StrDup(text));
}

void Q9_Var::TakeString(char *ownedText) {
    SetObject(Q9T_STRING, ownedText);
}

void Q9_Var::SetList(Q9_List *list) {
    SetObject(Q9T_LIST, list);
}

void Q9_Var::SetAArray(Q9_VarTable *table) {
    SetObject(Q9T_AARRAY, table);
}

// Storing the payload the value already holds keeps it: destroying it first would leave the
// value pointing at freed memory.
void Q9_Var::SetObject(int32_t type, void *object) {
    if (Type != type || Ptr != object) DestroyPayload();
    Type = type;
    Ptr = object;
}

void Q9_Var::Clear() {
    DestroyPayload();
    Type = Q9T_CLEARED;
    Ptr = nullptr;
}

Q9_Var *Q9_Var::Copy() const {
    switch (Type) {
    case Q9T_NUMBER:
        return MakeNumber(Num);
    case Q9T_STRING:
        return MakeString(Str);
    case Q9T_AARRAY:
        return MakeAArray(Table->Copy());
    case Q9T_LIST:
        return MakeList(List->Copy());
    default:
        InternalError("*Q9_Var::Copy(): Type=0x%08lX", static_cast<unsigned long>(Type));
    }
}

void *Q9_Var::operator new(size_t size) {
    if (size != sizeof(Q9_Var)) return ::operator new(size);
    return Q9_BlockCache<sizeof(Q9_Var)>::Allocate();
}

void Q9_Var::operator delete(void *pointer) {
    if (pointer) Q9_BlockCache<sizeof(Q9_Var)>::Release(pointer);
}

void Q9_DeleteCellSlow(Q9_Var *cell) {
    if (!cell) return;
    if (Q9_IsPinned(cell)) {
        cell->PinState |= Q9_OrphanBit;
        return;
    }
    delete cell;
}

void Q9_PinCell(Q9_Var *cell) {
    // A pin per call in progress: the stack bound on recursion keeps this far below 2^31.
    ++cell->PinState;
}

void Q9_UnpinCell(Q9_Var *cell) {
    if (Q9_IsPinned(cell)) --cell->PinState;
    if (cell->PinState == Q9_OrphanBit) delete cell;
}

void *Q9_Var::Release() {
    void *payload = (Type == Q9T_CLEARED || Type == Q9T_NUMBER) ? nullptr : Ptr;
    Type = Q9T_CLEARED;
    Ptr = nullptr;
    return payload;
}

void Q9_Var::DestroyPayload() {
    switch (Type) {
    case Q9T_CLEARED:
    case Q9T_NUMBER:
        break;
    case Q9T_STRING:
        Q9_StrFree(Str);
        break;
    case Q9T_BUILTIN:
        delete BuiltIn;
        break;
    case Q9T_AARRAY:
        delete Table;
        break;
    case Q9T_LIST:
        delete List;
        break;
    default:
        DestroyRegistered(Type, Ptr);
        break;
    }
    Type = Q9T_CLEARED;
    Ptr = nullptr;
}

// ---- Q9_VarTable ----

namespace {

constexpr int kHashedChars = 16;
constexpr int32_t kHashWeights[kHashedChars] = {61, 59, 53, 47, 43, 41, 37, 31,
                                                29, 23, 17, 13, 11, 7,  3,  1};
constexpr int kMaxGrowableBuckets = 65536;
constexpr int kGrowthFactor = 16;

int RoundUpToPowerOfTwo(int n) {
    int buckets = 1;
    while (buckets < n && buckets < (1 << 30))
        buckets <<= 1;
    return buckets;
}

// The Recent slot of a name: its first byte, or 0 for the empty name.
inline unsigned char FirstByte(const char *name, size_t length) {
    return length ? static_cast<unsigned char>(name[0]) : 0;
}

// Names are short, so a plain loop beats a call to memcmp.
inline bool SameName(const Q9_VarTable::Entry *e, const char *name, size_t length) {
    if (e->Length != length) return false;
    for (size_t k = 0; k < length; ++k) {
        if (e->Name[k] != name[k]) return false;
    }
    return true;
}

// Table ids: a relaxed counter is enough, only uniqueness matters.
std::atomic<uint64_t> g_nextTableId{1};

} // namespace

Q9_VarTable::Q9_VarTable(int numBuckets)
    : id(g_nextTableId.fetch_add(1, std::memory_order_relaxed)) {
    NumBuckets = RoundUpToPowerOfTwo(numBuckets);
    Mask = NumBuckets - 1;
    NumEmpty = NumBuckets;
    Buckets = new Entry *[NumBuckets]();
}

Q9_VarTable::~Q9_VarTable() {
    for (int b = 0; b < NumBuckets; ++b) {
        Entry *e = Buckets[b];
        while (e) {
            Entry *next = e->Next;
            DestroyEntry(e);
            e = next;
        }
    }
    delete[] Buckets;
}

// Arithmetic is unsigned so that the wrap-around of long names is defined; the characters are
// signed bytes, so bytes above 127 pull the sum down.
uint32_t Q9_VarTable::Hash(const char *name, size_t length) {
    uint32_t h = 0;
    const size_t hashed = std::min<size_t>(length, kHashedChars);
    for (size_t i = 0; i < hashed; ++i) {
        const int32_t c = static_cast<signed char>(name[i]);
        h = h * 5u + static_cast<uint32_t>(c * kHashWeights[i]);
    }
    if (length > kHashedChars) h = (h * 5u) ^ static_cast<uint32_t>(length);
    return h;
}

// Hash() of a zero-terminated name, measuring it on the way: a lookup by C string then reads
// a short name only once.
uint32_t Q9_VarTable::HashCName(const char *name, size_t *length) {
    uint32_t h = 0;
    size_t n = 0;
    for (; n < kHashedChars && name[n] != '\0'; ++n) {
        h = h * 5u + static_cast<uint32_t>(static_cast<signed char>(name[n]) * kHashWeights[n]);
    }
    if (n == kHashedChars && name[n] != '\0') {
        n += std::strlen(name + n);
        h = (h * 5u) ^ static_cast<uint32_t>(n);
    }
    *length = n;
    return h;
}

Q9_VarTable::Entry *Q9_VarTable::Lookup(const char *name, size_t length, uint32_t hash) const {
    for (Entry *e = Buckets[hash & static_cast<uint32_t>(Mask)]; e; e = e->Next) {
        if (e->HashValue == hash && SameName(e, name, length)) return e;
    }
    return nullptr;
}

Q9_Var *Q9_VarTable::FindMiss(const char *name, bool *owned) {
    size_t length = 0;
    const uint32_t hash = HashCName(name, &length);
    return FindInChain(name, length, hash, owned);
}

const Q9_VarTable::Entry *Q9_VarTable::FindEntryMiss(const char *name) {
    size_t length = 0;
    const uint32_t hash = HashCName(name, &length);
    Entry *e = Lookup(name, length, hash);
    if (e) Recent[FirstByte(name, length)] = e;
    return e;
}

const Q9_VarTable::Entry *Q9_VarTable::PeekEntry(const char *name) const {
    size_t length = 0;
    const uint32_t hash = HashCName(name, &length);
    return Lookup(name, length, hash);
}

Q9_Var *Q9_VarTable::Find(std::string_view name, bool *owned) {
    const Entry *e = Recent[FirstByte(name.data(), name.size())];
    if (!e || !SameName(e, name.data(), name.size())) {
        return FindInChain(name.data(), name.size(), Hash(name.data(), name.size()), owned);
    }
    if (owned) *owned = e->Owned;
    return e->Value;
}

Q9_Var *Q9_VarTable::FindInChain(const char *name, size_t length, uint32_t hash, bool *owned) {
    Entry *e = Lookup(name, length, hash);
    if (!e) return nullptr;
    Recent[FirstByte(name, length)] = e;
    if (owned) *owned = e->Owned;
    return e->Value;
}

Q9_Var *Q9_VarTable::Peek(std::string_view name) const {
    const Entry *e = Lookup(name.data(), name.size(), Hash(name.data(), name.size()));
    return e ? e->Value : nullptr;
}

// A name in the Recent cache is found without hashing it.
bool Q9_VarTable::Set(std::string_view name, Q9_Var *value, bool owned, bool replace) {
    Entry *e = Recent[FirstByte(name.data(), name.size())];
    uint32_t hash = 0;
    if (!e || !SameName(e, name.data(), name.size())) {
        hash = Hash(name.data(), name.size());
        e = Lookup(name.data(), name.size(), hash);
    }
    if (e) {
        if (replace && e->Owned && e->Value != value) Q9_DeleteCell(e->Value);
        e->Value = value;
        e->Owned = owned;
        Recent[FirstByte(name.data(), name.size())] = e;
        return false;
    }
    InsertAndGrow(name, hash, value, owned);
    return true;
}

// Growth moves the entries as they are, so the new one stays valid.
Q9_VarTable::Entry *Q9_VarTable::InsertAndGrow(std::string_view name, uint32_t hash, Q9_Var *value,
                                               bool owned) {
    Entry *e = Insert(name, hash, value, owned);
    if (4 * NumBuckets < NumEntries && NumBuckets < kMaxGrowableBuckets) {
        Rebuild(NumBuckets * kGrowthFactor);
    }
    return e;
}

// Puts a new entry at the head of its chain; the caller knows the name is not in the table.
Q9_VarTable::Entry *Q9_VarTable::Insert(std::string_view name, uint32_t hash, Q9_Var *value,
                                        bool owned) {
    Entry *&head = Buckets[hash & static_cast<uint32_t>(Mask)];
    if (!head) --NumEmpty;
    auto *e = new Entry; // every member is set below: the short-name room is not cleared
    e->Owned = owned;
    e->Value = value;
    e->Next = head;
    e->Length = static_cast<uint32_t>(name.size());
    e->HashValue = hash;
    if (name.size() < sizeof e->ShortName) {
        // Names are short: a plain loop beats a call to memcpy.
        for (size_t k = 0; k < name.size(); ++k)
            e->ShortName[k] = name[k];
        e->ShortName[name.size()] = '\0';
        e->Name = e->ShortName;
    } else {
        e->Name = Q9_StrDup(name);
    }
    head = e;
    ++NumEntries;
    Recent[FirstByte(name.data(), name.size())] = head;
    return head;
}

// Entries move to their new chains as they are, so the Recent slots stay valid.
void Q9_VarTable::Rebuild(int newBuckets) {
    Entry **fresh = new Entry *[newBuckets]();
    const uint32_t newMask = static_cast<uint32_t>(newBuckets - 1);
    int empty = newBuckets;
    for (int b = 0; b < NumBuckets; ++b) {
        Entry *e = Buckets[b];
        while (e) {
            Entry *next = e->Next;
            Entry *&head = fresh[e->HashValue & newMask];
            if (!head) --empty;
            e->Next = head;
            head = e;
            e = next;
        }
    }
    delete[] Buckets;
    Buckets = fresh;
    NumBuckets = newBuckets;
    Mask = newBuckets - 1;
    NumEmpty = empty;
    ResetWalk();
}

Q9_Var *Q9_VarTable::Exchange(const char *name, Q9_Var *value, bool owned, bool *oldOwned) {
    Q9_Var *old = nullptr;
    ExchangeEntry(name, value, owned, &old, oldOwned);
    return old;
}

Q9_VarTable::Entry *Q9_VarTable::ExchangeEntry(const char *name, Q9_Var *value, bool owned,
                                               Q9_Var **old, bool *oldOwned) {
    Entry *e = Recent[static_cast<unsigned char>(name[0])];
    if (!e || !RecentIsNamed(e, name)) {
        size_t length = 0;
        const uint32_t hash = HashCName(name, &length);
        e = Lookup(name, length, hash);
        if (!e) {
            *old = nullptr;
            *oldOwned = false;
            return InsertAndGrow(std::string_view(name, length), hash, value, owned);
        }
        Recent[FirstByte(name, length)] = e;
    }
    *old = ExchangeAt(e, value, owned, oldOwned);
    return e;
}

bool Q9_VarTable::Remove(std::string_view name) {
    const uint32_t hash = Hash(name.data(), name.size());
    const int bucket = static_cast<int>(hash & static_cast<uint32_t>(Mask));
    Entry *previous = nullptr;
    for (Entry *e = Buckets[bucket]; e; previous = e, e = e->Next) {
        if (e->HashValue == hash && SameName(e, name.data(), name.size())) {
            Unlink(e, previous, bucket);
            DestroyEntry(e);
            return true;
        }
    }
    return false;
}

void Q9_VarTable::RemoveEntry(Entry *e) {
    const int bucket = static_cast<int>(e->HashValue & static_cast<uint32_t>(Mask));
    Entry *previous = nullptr;
    for (Entry *x = Buckets[bucket]; x != e; x = x->Next)
        previous = x;
    Unlink(e, previous, bucket);
    DestroyEntry(e);
}

void Q9_VarTable::Unlink(Entry *e, Entry *previous, int bucket) {
    ++removals;
    (previous ? previous->Next : Buckets[bucket]) = e->Next;
    if (!Buckets[bucket]) ++NumEmpty;
    --NumEntries;
    Recent[FirstByte(e->Name, e->Length)] = nullptr;
    // A walk that would return this entry next goes on with its successor instead.
    if (IterEntry == e) IterEntry = e->Next;
}

void *Q9_VarTable::Entry::operator new(size_t size) {
    if (size != sizeof(Entry)) return ::operator new(size);
    return Q9_BlockCache<sizeof(Entry)>::Allocate();
}

void Q9_VarTable::Entry::operator delete(void *pointer) {
    if (pointer) Q9_BlockCache<sizeof(Entry)>::Release(pointer);
}

void Q9_VarTable::DestroyEntry(Entry *e) {
    if (e->Name != e->ShortName) Q9_StrFree(e->Name);
    if (e->Owned) Q9_DeleteCell(e->Value);
    delete e;
}

// IterEntry is the entry the next call returns, or none when the walk must look for the next
// non-empty chain from IterBucket on.
void Q9_VarTable::ResetWalk() {
    IterBucket = 0;
    IterEntry = nullptr;
}

bool Q9_VarTable::Next(const char **name, Q9_Var **value) {
    while (!IterEntry && IterBucket < NumBuckets)
        IterEntry = Buckets[IterBucket++];
    if (!IterEntry) return false;
    *name = IterEntry->Name;
    *value = IterEntry->Value;
    IterEntry = IterEntry->Next;
    return true;
}

std::vector<std::string> Q9_VarTable::SortedNames() const {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(NumEntries));
    for (int b = 0; b < NumBuckets; ++b) {
        for (const Entry *e = Buckets[b]; e; e = e->Next)
            names.emplace_back(e->Name, e->Length);
    }
    // std::string compares its characters as unsigned char, which is the byte order we need.
    std::sort(names.begin(), names.end());
    return names;
}

Q9_VarTable *Q9_VarTable::Copy() const {
    Q9_VarTable *copy = new Q9_VarTable(NumBuckets);
    for (int b = 0; b < NumBuckets; ++b) {
        for (const Entry *e = Buckets[b]; e; e = e->Next) {
            Q9_Var *value = (e->Owned && e->Value) ? e->Value->Copy() : e->Value;
            copy->Insert(std::string_view(e->Name, e->Length), e->HashValue, value, e->Owned);
        }
    }
    return copy;
}

} // namespace q9
