#include "reference/help_topic.h"

#include "core/ascii_case.h"

#include <algorithm>

namespace q9 {

namespace {

bool IsNameChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (byte >= 0x80 && byte <= 0x9F);
}

const Q9_MenuItem *FindAnyCase(const std::vector<Q9_MenuItem> &items, std::string_view word,
                               bool function) {
    for (const Q9_MenuItem &item : items)
        if (item.IsFunction == function && EqualNoCase(item.Name, word)) return &item;
    return nullptr;
}

// The statement a first word names, abbreviated or not.
const Q9_MenuItem *Keyword(const std::vector<Q9_MenuItem> &items, std::string_view word) {
    const Q9_KeywordLookup found = Q9_CmdTable::Instance().LookupKeyword(word);
    if (found.ErrCode != 0) return nullptr;
    return FindAnyCase(items, found.FirstMatch, false);
}

// Whether only blanks and tabs stand between the statement's start (the line's, or a ';') and
// 'start'.
bool StartsAStatement(std::string_view line, size_t start) {
    for (size_t i = start; i > 0; --i) {
        const char c = line[i - 1];
        if (c == ';') return true;
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

// Whether "=" (not "==") follows the word ending at 'end': the word names a variable.
bool IsAssigned(std::string_view line, size_t end) {
    while (end < line.size() && (line[end] == ' ' || line[end] == '\t'))
        ++end;
    return end < line.size() && line[end] == '=' &&
           (end + 1 >= line.size() || line[end + 1] != '=');
}

} // namespace

const Q9_MenuItem *HelpItemAt(std::string_view line, size_t column,
                              const std::vector<Q9_MenuItem> &items) {
    column = std::min(column, line.size());
    size_t start = column, end = column;
    while (start > 0 && IsNameChar(line[start - 1]))
        --start;
    while (end < line.size() && IsNameChar(line[end]))
        ++end;
    const std::string_view word = line.substr(start, end - start);
    if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return nullptr;
    if (end < line.size() && line[end] == '(') return FindAnyCase(items, word, true);
    if (IsAssigned(line, end)) return nullptr; // a variable, whatever its name
    if (StartsAStatement(line, start))
        if (const Q9_MenuItem *item = Keyword(items, word)) return item;
    if (const Q9_MenuItem *item = FindAnyCase(items, word, false)) return item;
    return FindAnyCase(items, word, true);
}

} // namespace q9
