// Lists of values (Q9_List), the payload of list variables.
#pragma once

namespace q9 {

class Q9_Var;

// A list: an array of element slots with a front offset. A slot holds a number in place (the
// common element, which then costs no cell of its own), or an owned cell, or nothing (a hole:
// an empty slot inside the list, which reads as an empty string; the first Get fills it).
//
// Get hands out a cell that stays where it is while the list grows and shrinks around it (an
// indirect parameter may pin it): a number held in place moves into a cell of its own first.
// Peek only looks: what it returns stays valid until the list next changes.
class Q9_List {
public:
    Q9_List() = default;
    ~Q9_List();
    Q9_List(const Q9_List &) = delete;
    Q9_List &operator=(const Q9_List &) = delete;

    int Length() const { return length; }
    int Capacity() const { return capacity; }
    int Front() const { return front; }

    Q9_Var *Get(int i);              // none outside 0..Length-1; fills a hole first
    const Q9_Var *Peek(int i) const; // none for a hole or outside the list; no filling
    void Set(int i, Q9_Var *cell);   // takes over the cell; destroys the old one; i >= 0
    void Append(Q9_Var *cell) { Set(length, cell); }
    void AppendNumber(double number); // held in place, without a cell
    // Appends a copy of a value (a number is held in place), or an empty text for none.
    void AppendCopy(const Q9_Var *value);
    Q9_Var *RemoveLast();  // caller takes the cell; none on an empty list
    Q9_Var *RemoveFirst(); // caller takes the cell; none on an empty list
    Q9_List *Copy() const; // deep copy; holes stay holes
    // Appends copies of another list's elements (moves them when 'take' is set; 'other' is
    // then left empty).
    void AppendAll(Q9_List &other, bool take);

private:
    // The slot for element i once length is at least i + 1. Out of line: the appends that find
    // room behind the last element stay short.
    [[gnu::noinline]] int MakeRoom(int i);
    void CopySlot(const Q9_Var &from, Q9_Var &to) const;

    // Slots front..front+length-1 are in use; the others hold nothing and are not touched
    // until they are, so that a list's memory grows with its elements, not its capacity.
    Q9_Var *items = nullptr;
    int length = 0;
    int capacity = 0;
    int front = 0;
};

} // namespace q9
