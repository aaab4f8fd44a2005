// Expression nodes: making, clearing and moving them, their names, and their allocation. The
// parser (parser.h), the constant folding and the text form live in files of their own.
#include "core/obj_node.h"

#include "core/block_cache.h"
#include "core/messages.h"
#include "core/var.h"

#include <cstring>
#include <string>

namespace q9 {

Q9_ObjNode *Q9_ObjNode::MakeNumber(double n) {
    auto *node = new Q9_ObjNode(NK_NUMBER);
    node->Data.Num = n;
    return node;
}

Q9_ObjNode *Q9_ObjNode::MakeString(std::string_view text) {
    auto *node = new Q9_ObjNode(NK_STRING);
    node->Data.Str = Q9_StrDup(text);
    return node;
}

std::atomic<uint64_t> Q9_ObjNode::freedCallNodes{0};

// The destructor runs this before operator delete returns the block, so the count of freed call
// nodes has already risen when a new node can take the same address.
void Q9_ObjNode::Clear() {
    if (Type == NK_UCALL || Type == NK_DCALL)
        freedCallNodes.fetch_add(1, std::memory_order_acq_rel);
    if (Type != NK_MOVED) {
        delete Left;
        delete Right;
        for (int i = 0; i < NumItems; ++i)
            delete Items[i];
        delete[] Items;
        FreeNameBuffer(NameBuf);
        // Only these three kinds own what Data points to; a number has no pointer there, and a
        // built-in call merely refers to the registry's record.
        if (Type == NK_STRING)
            Q9_StrFree(Data.Str);
        else if (Type == NK_AAVALUE)
            delete Data.Table;
        else if (Type == NK_LISTVALUE)
            delete Data.List;
    }
    Type = NK_FRESH;
    Left = Right = nullptr;
    Data.Ptr = nullptr;
    NameBuf = nullptr;
    Items = nullptr;
    NumItems = 0;
}

// The other node must not lie below this one, because Clear would delete it before its fields are
// read.
void Q9_ObjNode::MoveFrom(Q9_ObjNode &other) {
    if (&other == this) return;
    Clear();
    Type = other.Type;
    Left = other.Left;
    Right = other.Right;
    Data = other.Data;
    NameBuf = other.NameBuf;
    Items = other.Items;
    NumItems = other.NumItems;
    other.Type = NK_MOVED;
    other.Left = other.Right = nullptr;
    other.Data.Ptr = nullptr;
    other.NameBuf = nullptr;
    other.Items = nullptr;
    other.NumItems = 0;
}

// For "Forward" the buffer holds "forward", a zero, "Forward", a zero: strlen gives 7, so the
// written form starts at offset 8.
const char *Q9_ObjNode::WrittenName() const {
    return NameBuf ? NameBuf + std::strlen(NameBuf) + 1 : nullptr;
}

} // namespace q9
