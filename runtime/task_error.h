// A task's pending error and how the task unwinds (an error, a Halt, a stop).
#pragma once

#include <string>

namespace q9 {

class Q9_Statement;

enum Q9_HaltKind : int {
    HALT_NONE = 0,
    HALT_STATEMENT = 1, // Halt executed
    HALT_STOPPED = 2,   // stopped on request
};

// A task's pending error. The first error recorded wins until it is cleared; a Halt and a stop
// unwind the task as an error without a text, told apart by HaltKind. Statement is the
// statement the error belongs to, once known (a deeper statement takes it first).
struct Q9_TaskError {
    bool Pending = false;
    std::string Text;
    Q9_Statement *Statement = nullptr;
    bool Reported = false;      // the run loop reported it (or handed it to the host)
    bool ExecRewrapped = false; // exec() code wrapped it once for its calling statement
    int HaltKind = HALT_NONE;

    // Records an error with its text unless one is pending; false when one was.
    bool Record(const std::string &text, Q9_Statement *statement) {
        if (Pending) return false;
        Text = text;
        if (!Statement) Statement = statement;
        Pending = true;
        return true;
    }
    // Records the unwinding of a Halt or a stop (kind HALT_STATEMENT or HALT_STOPPED) unless an
    // error is pending.
    void RecordHalt(int kind, Q9_Statement *statement) {
        if (Pending) return;
        HaltKind = kind;
        Text.clear();
        if (!Statement) Statement = statement;
        Pending = true;
    }
    // Clears the error and how it was handled, so that a later error (inside exec() code, say)
    // is wrapped and reported again.
    void Clear() { *this = Q9_TaskError(); }
};

} // namespace q9
