// Expression nodes: the parsed form of expressions and, later, the carriers of run-time
// results.
//
// A node owns its Left, Right, every node in Items, the Items array, and the text, name buffer,
// table or list of its kind. A node of kind NK_MOVED frees nothing (its parts went elsewhere).
// ParseString never throws; on failure the receiving node has kind NK_ERROR and the error
// describes the first problem met.
#pragma once

#include "core/block_cache.h"

#include "core/node_kinds.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace q9 {

class Q9_VarTable;
class Q9_List;
struct Q9_BuiltIn;

// The first parse error: its ETC key and the formatted message.
struct Q9_ParseError {
    const char *Key = nullptr;
    std::string Text;
    bool Failed() const { return Key != nullptr; }
};

// Name buffers of 'bytes' bytes. Most names are short, and a program holds one or two for each
// of its statements: a buffer of up to kShortNameBuffer bytes (a name of up to 7 characters)
// comes from a cache of blocks of that size instead of the heap, which would take twice that.
inline constexpr size_t kShortNameBuffer = 16;
inline char *AllocateNameBuffer(size_t bytes) {
    if (bytes <= kShortNameBuffer)
        return static_cast<char *>(Q9_BlockCache<kShortNameBuffer, alignof(void *)>::Allocate());
    return new char[bytes];
}
// Frees a buffer made by SetName, whose size follows from its first part.
inline void FreeNameBuffer(char *buffer) {
    if (!buffer) return;
    if (2 * std::strlen(buffer) + 2 <= kShortNameBuffer)
        Q9_BlockCache<kShortNameBuffer, alignof(void *)>::Release(buffer);
    else
        delete[] buffer;
}

class Q9_ObjNode {
public:
    // The small fields first, so that a node takes 48 bytes: a program holds several for each
    // of its statements. Node kinds are below 256 (core/node_kinds.h).
    int16_t Type = NK_FRESH;
    // The evaluator's note on the shape of the tree below this node, made on its first
    // evaluation (0: none yet); its values are the evaluator's (runtime/eval_fast.h) and the
    // core never reads it. Trees do not change once evaluated; several tasks may evaluate one
    // tree, hence atomic (all write the same value).
    mutable std::atomic<signed char> EvalShape{0};
    // The element code's note on an element node (runtime/elements.cpp), made the same way;
    // it fills what would be padding, so the node keeps its size.
    mutable std::atomic<unsigned char> ElementShape{0};
    int NumItems = 0;
    Q9_ObjNode *Left = nullptr;
    Q9_ObjNode *Right = nullptr;
    union {
        double Num;                // NK_NUMBER
        char *Str;                 // NK_STRING: owned text
        const Q9_BuiltIn *BuiltIn; // NK_BCALL: the registry's record (handler slot, arity)
        Q9_VarTable *Table;        // NK_AAVALUE: owned table
        Q9_List *List;             // NK_LISTVALUE: owned list
        void *Ptr;
    } Data;
    // Name buffer of names and calls (NK_INDIRECT, NK_UCALL, NK_DCALL, NK_BCALL, NK_NAME,
    // NK_CNAME, NK_GNAME): the name with A-Z lowered, a zero byte, the name as written, a zero
    // byte. Owned.
    char *NameBuf = nullptr;
    Q9_ObjNode **Items = nullptr;

    Q9_ObjNode() { Data.Ptr = nullptr; }
    explicit Q9_ObjNode(int type) : Type(type) { Data.Ptr = nullptr; }
    ~Q9_ObjNode() { Clear(); }
    Q9_ObjNode(const Q9_ObjNode &) = delete;
    Q9_ObjNode &operator=(const Q9_ObjNode &) = delete;

    // Result nodes are made and freed for every call: they come from a per-thread block cache.
    // Nodes come from a per-thread cache of blocks: a parse makes and frees many at a time.
    // Blocks of the node's own size and alignment: rounding them up to the heap's alignment
    // would add a sixth to each.
    static void *operator new(size_t size) {
        if (size != sizeof(Q9_ObjNode)) return ::operator new(size);
        return Q9_BlockCache<sizeof(Q9_ObjNode), alignof(Q9_ObjNode)>::Allocate();
    }
    static void operator delete(void *pointer) {
        if (pointer) Q9_BlockCache<sizeof(Q9_ObjNode), alignof(Q9_ObjNode)>::Release(pointer);
    }

    static Q9_ObjNode *MakeNumber(double n);
    static Q9_ObjNode *MakeString(std::string_view text);

    // Frees everything the node owns and makes it a fresh node.
    void Clear();
    // Takes over the other node's kind and parts; the other node becomes NK_MOVED.
    void MoveFrom(Q9_ObjNode &other);

    // How many call nodes of user functions (NK_UCALL, NK_DCALL) the process has freed so far:
    // a cache keyed by a call node's address is still about that node while this stays the same.
    static uint64_t FreedCallNodes() { return freedCallNodes.load(std::memory_order_acquire); }

    const char *LowerName() const { return NameBuf; }
    const char *WrittenName() const;
    void SetName(std::string_view written); // builds the name buffer

    // Parses one expression or comma-separated argument list into this node. Returns false
    // and fills 'error' on failure (this node is then NK_ERROR).
    bool ParseString(const char *text, size_t length, Q9_ParseError &error);

    // Makes this node the operator node over the two operands, folding constants. Takes over
    // both operands. A division by a literal zero sets 'error' ("62"); both operands are then
    // freed and this node is NK_ERROR. An operator outside the two-operand kinds is an
    // internal error (the process ends).
    void Reduce(Q9_ObjNode *left, Q9_ObjNode *right, int op, Q9_ParseError &error);

    // Text form of the tree, for display and for lists.
    std::string ToText() const;

    // Maximum number of tokens in one expression (the end token included).
    static constexpr int MaxTokens = 200;

private:
    static std::atomic<uint64_t> freedCallNodes;
};

} // namespace q9
