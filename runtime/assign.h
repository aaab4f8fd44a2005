// Assignments by the general path: the right side is evaluated into a value, then stored in
// the variable or element (made when missing). Common and global assignments hold their
// scope's lock for the whole statement. The quick forms (assign_fast.h) are tried first.
#pragma once

namespace q9 {

class Q9_Statement;
class TaskContext;

// The general path of a plain assignment (op 4, 5 or 6); the next statement's index.
[[gnu::noinline]] int ExecAssignGeneral(Q9_Statement *statement, TaskContext *task);
// An assignment: the quick form of its form first, then the general path.
int ExecAssign(Q9_Statement *statement, TaskContext *task);

} // namespace q9
