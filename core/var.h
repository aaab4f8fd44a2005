// Values (Q9_Var), the hashed name table (Q9_VarTable) and the list store (Q9_List).
//
// A Q9_Var owns its payload. A table entry owns its value only when its Owned flag is set;
// entries with Owned clear are borrowed views whose values must outlive the entry.
// None of these types lock: each table is guarded by the lock of the scope that owns it, and
// even Find must hold that lock on a shared table because it updates the Recent cache.
#pragma once

#include "core/list.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

class Q9_VarTable;
class Q9_List;
class Q9_Program;
struct Q9_BuiltIn;

enum Q9_VarType : int32_t {
    Q9T_CLEARED = 0,  // no value yet
    Q9T_NUMBER = 1,   // double
    Q9T_STRING = 2,   // owned zero-terminated text
    Q9T_SOUND = 6,    // owned sound record
    Q9T_UFUNC = 8,    // owned Q9_Program (function body)
    Q9T_BUILTIN = 9,  // owned Q9_BuiltIn record
    Q9T_AARRAY = 10,  // owned Q9_VarTable
    Q9T_LIST = 11,    // owned Q9_List
    Q9T_PEN = 12,     // owned pen object
    Q9T_PICTURE = 13, // owned picture object
    Q9T_SPRITE = 14,  // owned sprite object
    Q9T_GMODEL = 15,  // owned cycle kind (graphic model)
    Q9T_TASK = 16,    // owned task object
};

// Run-time objects (sound, pen, picture, sprite, graphic model, task) are defined by the engine,
// and function bodies (type 8) by the program module; each registers how its payloads are
// destroyed, so that values never depend on that code. Register at start-up, before any value
// of the type exists: a payload whose type has no destroyer is left alone when its value dies.
// Types outside 6, 8 and 12..16 are ignored (the core destroys the others itself).
using Q9_ObjectDestroyer = void (*)(void *object);
void Q9_SetObjectDestroyer(int32_t type, Q9_ObjectDestroyer destroyer);

class Q9_Var;
// Q9_DeleteCell (below) frees a cell that a table or list let go of; a pinned cell is only
// marked orphaned and is freed when its last pin goes. Every place that frees a variable cell
// goes through it.
void Q9_DeleteCellSlow(Q9_Var *cell);
void Q9_PinCell(Q9_Var *cell);
void Q9_UnpinCell(Q9_Var *cell); // frees an orphaned cell when its last pin goes

// The owned zero-terminated texts of values and nodes. Each one keeps its length and the room
// it has just before its first character, so that appending to a text can take place in the
// room it has: make them only with these functions and free them only with Q9_StrFree.
char *Q9_StrDup(std::string_view text);
// A text of 'length' characters for the caller to fill; its terminator is written.
char *Q9_StrAlloc(size_t length);
void Q9_StrFree(char *text);
// The length of such a text, which it keeps: no need to look for its terminator.
size_t Q9_StrLength(const char *text);
// Appends 'more' (no zero character inside) to an owned text, in place when it has the room,
// else in a new allocation with room for as much again (the text is then replaced). Appending
// to the same text many times therefore costs time in proportion to the characters appended.
void Q9_StrAppend(char *&text, std::string_view more);

class Q9_Var {
public:
    int32_t Type = Q9T_CLEARED;
    // Indirect (*X) parameters pin the caller's cell for the duration of the call; a pinned
    // cell whose container goes away meanwhile is orphaned instead of freed (Q9_DeleteCell).
    // Bit 31: orphaned; bits 0-30: the number of pins. Fits the padding after Type.
    uint32_t PinState = 0;
    union {
        double Num;
        char *Str;
        void *Ptr;
        Q9_VarTable *Table;
        Q9_List *List;
        Q9_Program *Func;
        Q9_BuiltIn *BuiltIn;
    };

    Q9_Var() : Ptr(nullptr) {}
    explicit Q9_Var(double n) : Type(Q9T_NUMBER), Num(n) {}
    ~Q9_Var() {
        if (Type != Q9T_NUMBER && Type != Q9T_CLEARED) DestroyPayload(); // numbers own nothing
    }
    Q9_Var(const Q9_Var &) = delete;
    Q9_Var &operator=(const Q9_Var &) = delete;

    // Cells are made and freed at a high rate: they come from a per-thread block cache.
    static void *operator new(size_t size);
    static void operator delete(void *pointer);

    static Q9_Var *MakeNumber(double n);
    static Q9_Var *MakeString(std::string_view text); // copies the text
    static Q9_Var *MakeTakenString(char *ownedText);  // takes over a Q9_StrDup'ed text
    static Q9_Var *MakeList(Q9_List *list);           // takes over the list
    static Q9_Var *MakeAArray(Q9_VarTable *table);    // takes over the table
    static Q9_Var *MakeCleared();                     // type 0, to be filled by the caller

    // Each setter destroys the current payload first, unless it is the very payload being
    // stored again (setting a value from its own text or list is safe).
    void SetNumber(double n) {
        if (Type != Q9T_NUMBER && Type != Q9T_CLEARED) DestroyPayload(); // the hot case: none
        Type = Q9T_NUMBER;
        Num = n;
    }
    void SetString(std::string_view text);
    void TakeString(char *ownedText);
    void SetList(Q9_List *list);
    void SetAArray(Q9_VarTable *table);
    void SetObject(int32_t type, void *object); // any other type with an owned payload
    void Clear();                               // back to type 0

    // Deep copy of a number, string, associative array or list. Any other type is an internal
    // error: callers never copy functions or objects.
    Q9_Var *Copy() const;

    // Moves the payload out to the caller; this value becomes type 0.
    void *Release();

    // The value itself (type and payload), moved out and later put back in place: a call lends
    // a variable's cell to a parameter of the same name this way. Taking leaves type 0;
    // putting destroys the current payload first.
    struct Saved {
        int32_t Type;
        uint64_t Bits;
    };
    Saved TakeValue() {
        Saved saved{Type, 0};
        std::memcpy(&saved.Bits, &Num, sizeof saved.Bits);
        Type = Q9T_CLEARED;
        Ptr = nullptr;
        return saved;
    }
    void PutValue(const Saved &saved) {
        if (Type != Q9T_NUMBER && Type != Q9T_CLEARED) DestroyPayload();
        Type = saved.Type;
        std::memcpy(&Num, &saved.Bits, sizeof saved.Bits);
    }

private:
    void DestroyPayload();
};

inline constexpr uint32_t Q9_PinCountMask = 0x7FFFFFFFu; // of Q9_Var::PinState
inline constexpr uint32_t Q9_OrphanBit = 0x80000000u;

inline bool Q9_IsPinned(const Q9_Var *cell) {
    return (cell->PinState & Q9_PinCountMask) != 0;
}

inline void Q9_DeleteCell(Q9_Var *cell) {
    if (cell && cell->PinState == 0)
        delete cell; // the common case: nothing pins it
    else
        Q9_DeleteCellSlow(cell);
}

// Hashed name -> value table with a one-entry cache per first byte.
class Q9_VarTable {
public:
    struct Entry {
        char *Name;
        bool Owned;
        Q9_Var *Value;
        Entry *Next;
        uint32_t Length;    // of Name, so names may hold any byte and compare without strlen
        uint32_t HashValue; // Hash(Name): chains compare it first, and growth need not rehash
        // Short names (most of them) live here, so that binding a name for a call and removing
        // it again allocates nothing: entries come from a per-thread block cache too.
        char ShortName[24];

        static void *operator new(size_t size);
        static void operator delete(void *pointer);
    };

    explicit Q9_VarTable(int numBuckets = 16); // rounded up to a power of two
    ~Q9_VarTable();
    Q9_VarTable(const Q9_VarTable &) = delete;
    Q9_VarTable &operator=(const Q9_VarTable &) = delete;

    static uint32_t Hash(const char *name, size_t length);

    // The Recent hit is the common case: it is checked inline, everything else is out of line.
    Q9_Var *Find(const char *name, bool *owned = nullptr) {
        const Entry *e = Recent[static_cast<unsigned char>(name[0])];
        if (!e || !RecentIsNamed(e, name)) return FindMiss(name, owned);
        if (owned) *owned = e->Owned;
        return e->Value;
    }
    Q9_Var *Find(std::string_view name, bool *owned = nullptr);
    // Lookup that leaves the Recent cache alone, for tables that several threads only read.
    Q9_Var *Peek(std::string_view name) const;
    // Returns true when a new entry was made. With replace set, an owned old value that is a
    // different object is destroyed; otherwise the old value is left to the caller.
    bool Set(std::string_view name, Q9_Var *value, bool owned, bool replace);
    bool Remove(std::string_view name);
    // Binds the name to 'value' (inserting it when missing) and hands back the value it had,
    // which the caller now keeps, with its Owned flag; none when the name was not there.
    Q9_Var *Exchange(const char *name, Q9_Var *value, bool owned, bool *oldOwned);
    // Exchange that hands back the old value in *old and returns the entry that holds the name
    // now, so that the value can be exchanged again with ExchangeAt while Removals() stays the
    // same (no entry can have gone).
    Entry *ExchangeEntry(const char *name, Q9_Var *value, bool owned, Q9_Var **old, bool *oldOwned);
    // Remove for an entry that ExchangeEntry returned, under the same condition as ExchangeAt.
    void RemoveEntry(Entry *e);
    static Q9_Var *ExchangeAt(Entry *e, Q9_Var *value, bool owned, bool *oldOwned) {
        Q9_Var *old = e->Value;
        *oldOwned = e->Owned;
        e->Value = value;
        e->Owned = owned;
        return old;
    }

    // The entry of a name, for lookup caches: an entry stays valid, and keeps its name, until
    // the table's Removals count changes (the value in it may change meanwhile). Id tells
    // tables apart: no two tables of a process get the same one.
    const Entry *FindEntry(const char *name) {
        const Entry *e = Recent[static_cast<unsigned char>(name[0])];
        return e && RecentIsNamed(e, name) ? e : FindEntryMiss(name);
    }
    const Entry *PeekEntry(const char *name) const; // leaves the Recent cache alone
    uint64_t Id() const { return id; }
    uint64_t Removals() const { return removals; }

    // Walk chain by chain: ResetWalk, then Next until it returns false. Removing the entry just
    // returned is allowed; inserting during a walk may repeat or skip entries.
    void ResetWalk();
    bool Next(const char **name, Q9_Var **value);

    // The names sorted in unsigned byte order.
    std::vector<std::string> SortedNames() const;

    // New table with the same names and Owned flags and a Copy of every owned value; a borrowed
    // entry borrows the same value in the copy (a copy nobody owned would be lost).
    Q9_VarTable *Copy() const;

    int NumEntries = 0;
    int NumBuckets = 0;
    int Mask = 0;
    int NumEmpty = 0;

    // Whether the entry holds the zero-terminated name. Names are short, so a plain loop beats
    // a call to strcmp; the name is never read past its end.
    static bool SameCName(const Entry *e, const char *name) {
        for (uint32_t k = 0; k < e->Length; ++k) {
            if (name[k] == '\0' || e->Name[k] != name[k]) return false;
        }
        return name[e->Length] == '\0';
    }

private:
    // SameCName for the entry in the Recent slot of the name's first byte. Every entry in a
    // slot starts with the slot's byte, so a name that is not empty matches it in its first
    // byte already (the one-letter names of loops and parameters need just one more test).
    static bool RecentIsNamed(const Entry *e, const char *name) {
        if (name[0] == '\0') return e->Length == 0;
        for (uint32_t k = 1; k < e->Length; ++k) {
            if (name[k] == '\0' || e->Name[k] != name[k]) return false;
        }
        return name[e->Length] == '\0';
    }
    Q9_Var *FindMiss(const char *name, bool *owned);
    const Entry *FindEntryMiss(const char *name);
    Entry *Lookup(const char *name, size_t length, uint32_t hash) const;
    Q9_Var *FindInChain(const char *name, size_t length, uint32_t hash, bool *owned);
    static uint32_t HashCName(const char *name, size_t *length);
    Entry *Insert(std::string_view name, uint32_t hash, Q9_Var *value, bool owned);
    Entry *InsertAndGrow(std::string_view name, uint32_t hash, Q9_Var *value, bool owned);
    void Rebuild(int newBuckets);
    void Unlink(Entry *e, Entry *previous, int bucket);
    static void DestroyEntry(Entry *e);

    Entry **Buckets = nullptr;
    int IterBucket = 0;
    Entry *IterEntry = nullptr;
    Entry *Recent[256] = {};
    uint64_t id;
    uint64_t removals = 0;
};

} // namespace q9
