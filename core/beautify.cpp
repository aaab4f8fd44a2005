/*
 * Finds keywords whose spelling differs from the catalogue's and rewrites them as text edits.
 * Beautify compiles the text and passes the statements in range to KeywordEdit, which reads the
 * word at the statement's source position and compares it with the name Q9_CmdTable holds for its
 * op code. ApplyEdits then copies the text with the edits put in. BeautifyWholeText joins the
 * lines with LF before both steps, so that compiler positions and edits refer to the same string,
 * and restores each line's own end afterwards.
 */
#include "core/beautify.h"

#include "core/cmd_table.h"
#include "core/statement.h"

#include <cstring>

namespace q9 {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The cast comes first because char may be signed, and bytes from 0x80 up would then compare as
// negative. Digits do not count, so in "fo10" the word is "fo".
bool IsWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || (u >= 0x80 && u <= 0x9F);
}

// The statements whose first word is a name rather than a keyword, or that have none.
bool HasKeyword(int op) {
    switch (op) {
    case OP_NOTCOMPILED:
    case OP_EMPTY:
    case OP_ASSIGN:
    case OP_ASSIGN_COMMON:
    case OP_ASSIGN_GLOBAL:
    case OP_CALL:
        return false;
    default:
        return true;
    }
}

// The op code picks the new spelling, so the abbreviation is not looked up again. For "  fo 10"
// compiled as OP_FORWARD with SrcStart 0, the blanks are passed, start becomes 2 and the edit is
// {2, 2, "Forward"}. A word already spelled like the catalogue gives no edit.
std::optional<Q9_TextEdit> KeywordEdit(std::string_view text, const Q9_Statement &statement) {
    if (!HasKeyword(statement.OpCode) || statement.SrcStart < 0) return std::nullopt;
    size_t i = static_cast<size_t>(statement.SrcStart);
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const size_t start = i;
    while (i < text.size() && IsWordChar(text[i]))
        ++i;
    const char *spelling = Q9_CmdTable::Instance().OpName(statement.OpCode);
    const std::string_view word = text.substr(start, i - start);
    if (word.empty() || word == spelling || std::strcmp(spelling, "???") == 0) return std::nullopt;
    return Q9_TextEdit{start, word.size(), spelling};
}

// A text's lines without their ends, and the end of each ("" for a last line without one).
struct SplitText {
    std::vector<std::string_view> Lines;
    std::vector<std::string_view> Ends;
};

SplitText SplitAtLineEnds(std::string_view text) {
    SplitText split;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            split.Lines.push_back(text.substr(start));
            split.Ends.push_back({});
            break;
        }
        // CR LF must be tried as a pair, or it would count as two line ends with an empty line
        // between them. At the last character compare sees only what is left, so a lone CR there
        // has length 1.
        const size_t endLength = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        split.Lines.push_back(text.substr(start, end - start));
        split.Ends.push_back(text.substr(end, endLength));
        start = end + endLength;
    }
    return split;
}

} // namespace

Q9_BeautifyResult Beautify(std::string_view text, const std::string &fileName, size_t from,
                           size_t to) {
    Q9_BeautifyResult result;
    Q9_Program program(fileName.c_str(), text.data(), text.size(), false, nullptr);
    if (program.Status == Q9_ProgramStatus::CompileError) {
        Q9_Statement *failing = nullptr;
        Q9_CompileErrorReport report;
        report.Message = program.ErrorText(&failing);
        report.FileName = fileName;
        if (failing) {
            report.Start = failing->SrcStart;
            report.Length = failing->SrcLen;
            report.Line = failing->srcLineNum + 1;
        }
        result.Error = report;
        return result;
    }
    for (const Q9_Statement *statement : program.Lines) {
        if (!statement || statement->SrcStart < 0) continue;
        const auto start = static_cast<size_t>(statement->SrcStart);
        // Both bounds are inclusive: a statement that starts exactly at 'to' is still taken.
        if (start < from || start > to) continue;
        if (auto edit = KeywordEdit(text, *statement)) result.Edits.push_back(*edit);
    }
    return result;
}

std::string ApplyEdits(std::string_view text, const std::vector<Q9_TextEdit> &edits) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (const Q9_TextEdit &edit : edits) {
        // An edit that starts before the copied part ends, or reaches past the text, is skipped
        // and 'at' stays put, which keeps the substr calls in range.
        if (edit.Start < at || edit.Start + edit.Length > text.size()) continue;
        out.append(text.substr(at, edit.Start - at));
        out.append(edit.Text);
        at = edit.Start + edit.Length;
    }
    out.append(text.substr(at));
    return out;
}

Q9_BeautifiedText BeautifyWholeText(std::string_view text, const std::string &fileName) {
    Q9_BeautifiedText result;
    const SplitText original = SplitAtLineEnds(text);
    for (size_t i = 0; i < original.Lines.size(); ++i) {
        result.Compiled.append(original.Lines[i]);
        if (!original.Ends[i].empty()) result.Compiled += '\n';
    }
    Q9_BeautifyResult edits = Beautify(result.Compiled, fileName, 0, result.Compiled.size());
    if (edits.Error) {
        result.Error = std::move(edits.Error);
        return result;
    }
    result.Changed = !edits.Edits.empty();
    // A replacement is a keyword within one line: the lines stay as many as they were.
    const std::string beautified = ApplyEdits(result.Compiled, edits.Edits);
    const SplitText lines = SplitAtLineEnds(beautified);
    // The original size plus the growth from the edits: "fo 10\r\n" has 7 characters, 6 as
    // compiled and 11 once beautified, so 7 + 11 - 6 = 12, the length of "Forward 10\r\n".
    result.Text.reserve(text.size() + beautified.size() - result.Compiled.size());
    for (size_t i = 0; i < lines.Lines.size(); ++i) {
        result.Text.append(lines.Lines[i]);
        if (i < original.Ends.size()) result.Text.append(original.Ends[i]);
    }
    return result;
}

} // namespace q9
