// The records of a task's calls in progress.
#pragma once

#include <string>

namespace q9 {

class Q9_Var;

// One parameter or Local binding of a call in progress; undone in list order when the call
// returns.
struct Q9_Binding {
    std::string Key;         // lower-case name (the local table's key)
    Q9_Var *Saved = nullptr; // the cell the name had before, or none
    bool SavedOwned = false; // whether the table owned the saved cell
    Q9_Var *Bound = nullptr; // the cell bound now
    bool Indirect = false;   // a *X parameter: the cell belongs to the caller
    Q9_Binding *Next = nullptr;
};

} // namespace q9
