// The help pages made from the reference entries: one page per statement (folder ST) and per
// built-in function (folder BI), named exactly as the item of the Help menu (ST/Forward.htm,
// BI/abs.htm), and an index page at the top of the help folder. Pages are UTF-8 HTML with a
// small style sheet of their own, so one page read alone still looks right; the example is
// coloured as the editor colours it.
#pragma once

#include "core/cmd_table.h"
#include "reference/help_source.h"

#include <string>
#include <string_view>
#include <vector>

namespace q9 {

// The path of an item's page below the help folder: "ST/Forward.htm", "BI/abs.htm".
std::string HelpPagePath(const Q9_MenuItem &item);

// Where an entry's example lies below the help folder, as a program a reader opens and runs:
// "examples/statements/Forward.Q9", in a folder named after the entry's source file (so that the
// statement Width and the function width stay apart), with the files examples use beside it.
// Its picture, what the example draws, is the same path ending in ".png".
std::string HelpExamplePath(const Q9_HelpEntry &entry);
std::string HelpPicturePath(const Q9_HelpEntry &entry);

// The page of one entry. 'item' is the registered item it describes; links in the text to
// other statements and functions use 'items'. Below the example, a link opens it ("Open this
// example") and, with 'withPicture', the picture it draws is shown.
std::string HelpPageHtml(const Q9_HelpEntry &entry, const Q9_MenuItem &item,
                         const std::vector<Q9_MenuItem> &items, bool withPicture = false);

// The page of an item whose entry has not been written yet.
std::string MissingHelpPageHtml(const Q9_MenuItem &item);

// The index: every group of the Help menu with its items and their summaries.
std::string HelpIndexHtml(const std::vector<Q9_HelpEntry> &entries,
                          const std::vector<Q9_MenuItem> &items);

} // namespace q9
