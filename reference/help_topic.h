// Which help page a word of a program leads to: F1 in the editor opens the page of the
// statement or built-in function at the caret.
//
// The word's place decides between a statement and a function of the same name (Width and
// width): a name followed by "(" is a function, the first word of a statement a keyword (which
// may be abbreviated, as the compiler reads it), a name assigned to a variable. Any other word
// is a keyword written out in full, or else a function named without its parentheses. Free of
// any user-interface library.
#pragma once

#include "core/cmd_table.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace q9 {

// The item of the word at 'column' of 'line' (the caret may stand just after the word), or none.
const Q9_MenuItem *HelpItemAt(std::string_view line, size_t column,
                              const std::vector<Q9_MenuItem> &items);

} // namespace q9
