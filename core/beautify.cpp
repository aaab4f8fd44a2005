/*
 * Compiles the text, then compares the first word of the statements in range with the command
 * table's spelling and collects a replacement where they differ. The text itself stays unchanged
 * until the edits go to ApplyEdits, which needs the same text because they hold positions in it. A
 * compile error returns before any edit is collected.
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

// The cast makes bytes 0x80 to 0x9F compare as 128 to 159 even where char is signed. Digits end a
// word, so "fo10" gives "fo".
bool IsWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || (u >= 0x80 && u <= 0x9F);
}

// The statements whose first word is a name rather than a keyword, or that have none.
bool HasKeyword(int op) {
    // An opcode not listed here counts as having a keyword.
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
    // The comparison is case-sensitive, so "forward" is still replaced by "Forward".
    if (word.empty() || word == spelling || std::strcmp(spelling, "???") == 0) return std::nullopt;
    return Q9_TextEdit{start, word.size(), spelling};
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
        // Only the start counts, and a statement starting exactly at 'to' is included.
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
        // Skipping an edit that starts before 'at' keeps the unsigned subtraction below from
        // wrapping.
        if (edit.Start < at || edit.Start + edit.Length > text.size()) continue;
        out.append(text.substr(at, edit.Start - at));
        out.append(edit.Text);
        at = edit.Start + edit.Length;
    }
    // For "fo 10" with the edit {0, 2, "Forward"}, 'at' is 2 and this adds " 10".
    out.append(text.substr(at));
    return out;
}

} // namespace q9
