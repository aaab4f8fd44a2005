// The list store: owned cells in a slot array with a front offset, so that removing the first
// element is constant time and appending grows the array in large steps.
#include "core/list.h"

#include "core/messages.h"
#include "core/var.h"

#include <algorithm>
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

} // namespace

Q9_List::~Q9_List() {
    for (int k = 0; k < length; ++k)
        Q9_DeleteCell(cells[front + k]);
    std::free(cells);
}

Q9_Var *Q9_List::Get(int i) {
    if (i < 0 || i >= length) return nullptr;
    Q9_Var *&slot = cells[front + i];
    if (!slot) slot = Q9_Var::MakeString("");
    return slot;
}

const Q9_Var *Q9_List::Peek(int i) const {
    if (i < 0 || i >= length) return nullptr;
    return cells[front + i];
}

void Q9_List::Set(int i, Q9_Var *cell) {
    if (i < 0) InternalError("Q9_List::Set: index %ld", static_cast<long>(i));
    if (i < length) {
        Q9_Var *&slot = cells[front + i];
        if (slot != cell) Q9_DeleteCell(slot); // storing the same cell again must not free it
        slot = cell;
        return;
    }
    const int slot = MakeRoom(i); // first: it may replace the slot array
    cells[slot] = cell;
}

// Makes element i (i >= length) addressable and sets length to i + 1; the slots between the old
// end and i stay empty (holes). Returns the slot of element i.
int Q9_List::MakeRoom(int i) {
    if (front + i < capacity) {
        // There is room behind the last element.
    } else if (i < capacity) {
        // Room only if the elements move down to slot 0; clear what they leave behind.
        std::copy(cells + front, cells + front + length, cells);
        std::fill(cells + length, cells + front + length, nullptr);
        front = 0;
    } else {
        // The slot array is resized in place where the allocator can (a large one is moved by
        // remapping its pages, not copied): a long list built by appends then touches each
        // slot's memory about once instead of once per growth step.
        const int grown = GrownCapacity(i);
        if (front > 0) {
            std::memmove(cells, cells + front, static_cast<size_t>(length) * sizeof(Q9_Var *));
            front = 0;
        }
        void *fresh = std::realloc(cells, static_cast<size_t>(grown) * sizeof(Q9_Var *));
        if (!fresh) throw std::bad_alloc();
        cells = static_cast<Q9_Var **>(fresh);
        std::fill(cells + length, cells + grown, nullptr);
        capacity = grown;
    }
    length = i + 1;
    return front + i;
}

Q9_Var *Q9_List::RemoveLast() {
    if (length == 0) return nullptr;
    Q9_Var *cell = Get(length - 1);
    cells[front + length - 1] = nullptr;
    --length;
    return cell;
}

Q9_Var *Q9_List::RemoveFirst() {
    if (length == 0) return nullptr;
    Q9_Var *cell = Get(0);
    cells[front] = nullptr;
    ++front;
    --length;
    return cell;
}

Q9_List *Q9_List::Copy() const {
    Q9_List *copy = new Q9_List;
    if (length == 0) return copy;
    copy->MakeRoom(length - 1);
    for (int k = 0; k < length; ++k) {
        const Q9_Var *cell = cells[front + k];
        copy->cells[k] = cell ? cell->Copy() : nullptr;
    }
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
        std::copy(other.cells + other.front, other.cells + other.front + added,
                  cells + front + start);
        std::fill(other.cells + other.front, other.cells + other.front + added, nullptr);
        other.length = 0;
        other.front = 0;
        return;
    }
    for (int k = 0; k < added; ++k) {
        const Q9_Var *cell = other.cells[other.front + k];
        cells[front + start + k] = cell ? cell->Copy() : nullptr;
    }
}

} // namespace q9
