// Lists of values (Q9_List), the payload of list variables.
#pragma once

namespace q9 {

class Q9_Var;

// A list: an array of owned cells with a front offset. Holes (empty slots inside the list)
// read as empty strings: the first access fills them.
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
    Q9_Var *RemoveLast();  // caller takes the cell; none on an empty list
    Q9_Var *RemoveFirst(); // caller takes the cell; none on an empty list
    Q9_List *Copy() const; // deep copy; holes stay holes
    // Appends copies of another list's elements (moves them when 'take' is set; 'other' is
    // then left empty).
    void AppendAll(Q9_List &other, bool take);

private:
    int MakeRoom(int i); // the slot for element i once length is at least i + 1

    Q9_Var **cells = nullptr;
    int length = 0;
    int capacity = 0;
    int front = 0;
};

} // namespace q9
