// Beautify: statement keywords written abbreviated or in another case are replaced by the
// catalogue's spelling ("fo 10" becomes "Forward 10").
//
// Free of any user-interface library. The text is compiled first (without loading libraries);
// a compile error refuses the whole operation and is handed back for the caller to report.
#pragma once

#include "core/program.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

// One replacement in the original text's positions.
struct Q9_TextEdit {
    size_t Start = 0;
    size_t Length = 0;
    std::string Text;
};

struct Q9_BeautifyResult {
    std::optional<Q9_CompileErrorReport> Error; // set: nothing may change
    std::vector<Q9_TextEdit> Edits;             // in ascending order, not overlapping
};

// Compiles 'text' under 'fileName' and lists the keyword replacements for the statements that
// start within the character range [from, to] (the caller widens it to whole logical lines).
// Assignments and calls are left alone: their first word is a name, not a keyword.
Q9_BeautifyResult Beautify(std::string_view text, const std::string &fileName, size_t from,
                           size_t to);

// Applies edits listed in ascending order; positions after an edit shift by its length change.
std::string ApplyEdits(std::string_view text, const std::vector<Q9_TextEdit> &edits);

// Beautify of a whole program text as a file holds it, whose lines may end in CR LF, LF or CR
// (even mixed): the text is compiled as the editor holds it, every line end a LF, which is
// the text the IDE's Beautify works on when every line is selected; each line of the result
// keeps the line end it had.
struct Q9_BeautifiedText {
    std::optional<Q9_CompileErrorReport> Error; // set: Text is empty
    std::string Compiled; // the text as compiled (line ends as LF): the error's positions
    std::string Text;     // the beautified text with the original line ends
    bool Changed = false; // whether any keyword was replaced
};
Q9_BeautifiedText BeautifyWholeText(std::string_view text, const std::string &fileName);

} // namespace q9
