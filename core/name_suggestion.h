// The name a mistyped word most likely stands for, told under a compile error ("Did you mean
// Forward?").
//
// A word is compared with the statement keywords or with the built-in functions of the
// registry, without regard to case, by the number of edits that turn one into the other: a
// letter missing, one too many, one wrong, or two neighbours swapped. Keywords may be written
// abbreviated, so a word is also held against the beginnings of a keyword ("Fowr" is one swap
// from "Forw", the abbreviation of Forward). Short words could be almost anything, so the
// edits allowed grow with the word's length, and a suggestion is made only when a single name
// is the closest. Free of any user-interface library; the IDE and the headless runner tell the
// same suggestion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace q9 {

enum class Q9_NameKind { Keyword, BuiltIn };

// The keyword or built-in name (spelled as registered) that 'word' most likely stands for, or
// none: when the word already is such a name (or a keyword's abbreviation), is shorter than
// three characters, or no single name is close enough.
std::optional<std::string> SuggestName(std::string_view word, Q9_NameKind kind);

// The suggestion for a statement that did not compile: its first word held against the
// keywords (unless it is a keyword, an abbreviation of one, or the name an assignment or a
// call begins with), else each name called with "(" that is no built-in function held against
// the built-in functions. Strings and comments are passed over.
std::optional<std::string> SuggestForStatement(std::string_view statement);

// The same for the statement at [start, start + length) of a program's text (the positions a
// compiled statement keeps); positions outside the text are clipped.
std::optional<std::string> SuggestForStatementAt(std::string_view text, int start, int length);

// The sentence shown under the compile error's message: the catalogue's "Did you mean %s?"
// with the name.
std::string SuggestionText(const std::string &name);

} // namespace q9
