// The language reference as data: the entries of help/*.txt, one per statement and built-in
// function, read from the one text format that both the page generator and the environment's
// tool tips use.
//
// The format (a line's meaning depends on its first column):
//
//   # a comment line (outside an example)
//   @Forward                 starts an entry; the name exactly as registered
//   syntax: Forward distance one form of the call; may repeat
//   summary: One sentence.   the menu item's tool tip
//   text:                    then paragraphs separated by blank lines; `backticks` mark code
//   example:                 then a whole program, every line kept as written, until a line
//                            that is exactly "messages:", a line starting with '@', or the end
//   messages:                then one catalogue key per line, optionally followed by a blank
//                            and a note saying when it is raised
//
// A bare message key is looked up among the run-time and the compile errors, then among the
// environment's texts; a key that names both a run-time and a compile error must be written
// with its category, "ETR:45" or "ETC:45" (likewise "EDI:").
//
// Reading fails with "FILE:LINE: what is wrong" on the first fault; nothing is half-read.
#pragma once

#include "core/cmd_table.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

struct Q9_HelpMessage {
    std::string Key;
    int32_t Category = 0; // MSG_ETR, MSG_ETC or MSG_EDI
    std::string Text;     // the catalogue's text, placeholders and all
    std::string Note;     // when it is raised; may be empty
};

struct Q9_HelpEntry {
    std::string Name;
    std::string File; // where the entry was read, for reports
    int Line = 0;     // the line of its '@'
    std::vector<std::string> Syntax;
    std::string Summary;
    std::vector<std::string> Paragraphs; // each joined into one line
    std::string Example;                 // the program, lines ending in '\n'
    std::vector<Q9_HelpMessage> Messages;
};

// Reads the entries of one file's text, appending them to 'entries'. On a fault returns false
// with 'error' set, and leaves 'entries' as it was.
bool ReadHelpSource(std::string_view text, std::string_view fileName,
                    std::vector<Q9_HelpEntry> &entries, std::string &error);

// The registered item an entry describes (names match exactly, so the statement Width and the
// function width are two entries), or none.
const Q9_MenuItem *FindHelpItem(const std::vector<Q9_MenuItem> &items, std::string_view name);
const Q9_HelpEntry *FindHelpEntry(const std::vector<Q9_HelpEntry> &entries, std::string_view name);

// What the entries lack or have too much against the registry.
struct Q9_HelpCheck {
    std::vector<std::string> Errors;            // unregistered or repeated names
    std::vector<std::string> MissingStatements; // registered statements without an entry
    std::vector<std::string> MissingFunctions;  // registered functions without an entry
};
Q9_HelpCheck CheckHelpEntries(const std::vector<Q9_HelpEntry> &entries,
                              const std::vector<Q9_MenuItem> &items);

} // namespace q9
