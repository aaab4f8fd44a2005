// Elements of lists and associative arrays: lookup, store, the list a list built-in works on,
// defined(), and the fast read of a task-local list's element.
#pragma once

#include "runtime/fast_path.h"

namespace q9 {

class Q9_List;
class Q9_ObjNode;
class Q9_Var;
class TaskContext;

// Element lookup and store in the scope given by the node's kind (plain, ':' or '::'), for
// associative-array elements (214..216) and list elements (219..221). Lookups return false on
// failure (error recorded); 'cell' is none when the element does not exist and 'create' is
// clear. Stores take over 'cell' on success and destroy it on failure.
bool FindElement(Q9_ObjNode *element, bool create, Q9_Var *&cell);
bool StoreElement(Q9_ObjNode *element, Q9_Var *cell);

// Whether evaluating 'expression' may replace, free or change the kind of the cell that
// FindElement gave for 'target' (so that an assignment must look it up again afterwards): what
// MayChangeValues says, except for reads of other elements of a one-level target's own
// variable, which change nothing once the target was found (in a shared scope only while the
// task holds its lock). 'target' is the target of one assignment statement and 'expression'
// that statement's right side: what the right side may do is noted on the target node.
bool MayMoveElement(const Q9_ObjNode *target, const Q9_ObjNode *expression);

// "A{k} = A{k} op x" for the cell FindElement found for the target of one assignment, when the
// cell holds a number, the key is a variable or a constant and QuickNumber computes x (so that
// reading the element again and x changes nothing and cannot fail): the number is updated in
// place (Done). General, having done nothing, for anything else and whenever the operator
// declines (a division by zero): the assignment then evaluates its right side as always.
FastPath QuickElementUpdate(const Q9_ObjNode *target, const Q9_ObjNode *expression, Q9_Var *cell,
                            TaskContext *task);

// A list to work on for the list built-ins: borrowed (owned == false) or a temporary the
// caller frees (owned == true). See the list built-ins for the create flag (push only). A
// borrowed list of a common or global variable stays in place only for a caller that holds
// that scope's lock (NodeScopeLock) around this call and its use of the list; without the lock
// the evaluation hands out a copy (owned). Fails without a message unless the evaluation
// recorded an error; with 'create' it first clears such an error and makes the target an empty
// list, failing only for a node that is neither a variable nor an element.
bool ListTarget(Q9_ObjNode *node, bool create, Q9_List *&list, bool &owned);

// The value of defined(node): 1 or 0, or false after recording "definedA" (or the error of
// an index expression).
bool DefinedValue(Q9_ObjNode *node, double &out);

// The element L[i] of a task-local variable L that already holds a list, for an index that
// QuickNumber computes and that names an element (not a hole): the fast path of list reads.
// None otherwise, without side effects and without recording anything: the general element
// lookup then runs (and creates, fills or reports as it does).
const Q9_Var *PeekLocalListElement(const Q9_ObjNode *element, TaskContext *task);

} // namespace q9
