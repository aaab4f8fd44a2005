// The list store: element slots in an array with a front offset, so that removing the first
// element is constant time and appending grows the array in large steps.
#include "core/list.h"

#include "core/messages.h"
#include "core/var.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace q9 {

namespace {

// Small lists grow by a fixed 100 slots, larger ones by 30 %, so n appends cost amortised
// constant time each.
constexpr int kSmallListLimit = 299;
constexpr int kSmallGrowth = 100;
constexpr double kLargeGrowth = 1.3;

int GrownCapacity(int i) {
    if (i <= kSmallListLimit) return i + kSmallGrowth;
    return static_cast<int>(i * kLargeGrowth);
}

// A slot is a value of its own: a number held in place. Two types that no value has mark the
// other kinds of slot; they never leave this file.
constexpr int32_t kHoleSlot = -1; // no element yet
constexpr int32_t kCellSlot = -2; // Ptr is the element's own cell, which the list owns

// A slot's bytes are all there is to it (a type and a payload that points elsewhere), so the
// slots move to another place of memory by copying their bytes: the array grows by realloc.
static_assert(sizeof(Q9_Var) == 16, "a list slot is a type and a payload");

void MakeHole(Q9_Var &slot) {
    ::new (&slot) Q9_Var();
    slot.Type = kHoleSlot;
}

void HoldCell(Q9_Var &slot, Q9_Var *cell) {
    ::new (&slot) Q9_Var();
    slot.Type = kCellSlot;
    slot.Ptr = cell;
}

Q9_Var *CellOf(const Q9_Var &slot) {
    return static_cast<Q9_Var *>(slot.Ptr);
}

void ReleaseSlot(Q9_Var &slot) {
    if (slot.Type == kCellSlot)
        Q9_DeleteCell(CellOf(slot));
    else if (slot.Type != kHoleSlot)
        slot.~Q9_Var(); // a value held in place
}

void MoveSlots(Q9_Var *to, const Q9_Var *from, int count) {
    std::memmove(static_cast<void *>(to), static_cast<const void *>(from),
                 static_cast<size_t>(count) * sizeof(Q9_Var));
}

} // namespace

Q9_List::~Q9_List() {
    for (int k = 0; k < length; ++k) {
        Q9_Var &slot = items[front + k];
        if (slot.Type != Q9T_NUMBER) ReleaseSlot(slot); // a number held in place owns nothing
    }
    std::free(items);
}

Q9_Var *Q9_List::Get(int i) {
    if (i < 0 || i >= length) return nullptr;
    Q9_Var &slot = items[front + i];
    if (slot.Type == kCellSlot) return CellOf(slot);
    Q9_Var *cell = nullptr;
    if (slot.Type == kHoleSlot) {
        cell = Q9_Var::MakeString("");
    } else {
        cell = Q9_Var::MakeCleared(); // the value moves into a cell that stays where it is
        cell->PutValue(slot.TakeValue());
    }
    HoldCell(slot, cell);
    return cell;
}

const Q9_Var *Q9_List::Peek(int i) const {
    if (i < 0 || i >= length) return nullptr;
    const Q9_Var &slot = items[front + i];
    if (slot.Type == kCellSlot) return CellOf(slot);
    return slot.Type == kHoleSlot ? nullptr : &slot;
}

void Q9_List::Set(int i, Q9_Var *cell) {
    if (i < 0) InternalError("Q9_List::Set: index %ld", static_cast<long>(i));
    if (i < length) {
        Q9_Var &slot = items[front + i];
        // Storing the same cell again must not free it.
        if (slot.Type == kCellSlot && CellOf(slot) == cell) return;
        ReleaseSlot(slot);
        HoldCell(slot, cell);
        return;
    }
    const int slot = MakeRoom(i); // first: it may move the slots
    HoldCell(items[slot], cell);
}

void Q9_List::AppendNumber(double number) {
    if (front + length < capacity) { // the common case: room behind the last element
        ::new (&items[front + length]) Q9_Var(number);
        ++length;
        return;
    }
    const int slot = MakeRoom(length); // first: it may move the slots
    ::new (&items[slot]) Q9_Var(number);
}

// The copy is made before the room: making room may move the slots, and the value may be one.
void Q9_List::AppendCopy(const Q9_Var *value) {
    if (value && value->Type == Q9T_NUMBER) {
        AppendNumber(value->Num);
        return;
    }
    Q9_Var *cell = value ? value->Copy() : Q9_Var::MakeString("");
    const int slot = MakeRoom(length);
    HoldCell(items[slot], cell);
}

// Makes element i (i >= length) addressable and sets length to i + 1; the slots from the old
// end to i become holes. Returns the slot of element i.
int Q9_List::MakeRoom(int i) {
    if (front + i < capacity) {
        // There is room behind the last element.
    } else if (i < capacity) {
        // Room only if the elements move down to slot 0.
        MoveSlots(items, items + front, length);
        front = 0;
    } else {
        // The slot array is resized in place where the allocator can (a large one is moved by
        // remapping its pages, not copied), and the slots behind the elements are left
        // untouched: a long list built by appends then touches each slot's memory about once
        // instead of once per growth step, and only as far as its elements go.
        const int grown = GrownCapacity(i);
        if (front > 0) {
            MoveSlots(items, items + front, length);
            front = 0;
        }
        void *fresh =
            std::realloc(static_cast<void *>(items), static_cast<size_t>(grown) * sizeof(Q9_Var));
        if (!fresh) throw std::bad_alloc();
        items = static_cast<Q9_Var *>(fresh);
        capacity = grown;
    }
    for (int k = length; k <= i; ++k)
        MakeHole(items[front + k]);
    length = i + 1;
    return front + i;
}

Q9_Var *Q9_List::RemoveLast() {
    if (length == 0) return nullptr;
    Q9_Var *cell = Get(length - 1); // the caller owns the cell from here on
    --length;
    return cell;
}

Q9_Var *Q9_List::RemoveFirst() {
    if (length == 0) return nullptr;
    Q9_Var *cell = Get(0); // the caller owns the cell from here on
    ++front;
    --length;
    return cell;
}

// 'to' is a hole; it becomes a copy of 'from'.
void Q9_List::CopySlot(const Q9_Var &from, Q9_Var &to) const {
    if (from.Type == kHoleSlot) return;
    const Q9_Var &value = from.Type == kCellSlot ? *CellOf(from) : from;
    if (value.Type == Q9T_NUMBER)
        ::new (&to) Q9_Var(value.Num);
    else
        HoldCell(to, value.Copy());
}

Q9_List *Q9_List::Copy() const {
    Q9_List *copy = new Q9_List;
    if (length == 0) return copy;
    copy->MakeRoom(length - 1);
    for (int k = 0; k < length; ++k)
        CopySlot(items[front + k], copy->items[k]);
    return copy;
}

// Room for all new elements is made at once, before any is read from 'other', which may be
// this very list (L . L): its elements keep their positions when the slots move.
void Q9_List::AppendAll(Q9_List &other, bool take) {
    const int added = other.length;
    if (added == 0) return;
    const int start = length;
    MakeRoom(start + added - 1);
    if (take && &other != this) {
        MoveSlots(items + front + start, other.items + other.front, added);
        other.length = 0;
        other.front = 0;
        return;
    }
    for (int k = 0; k < added; ++k)
        CopySlot(other.items[other.front + k], items[front + start + k]);
}

} // namespace q9
