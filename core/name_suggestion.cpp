#include "core/name_suggestion.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace q9 {

namespace {

// Words shorter than this are not judged: two letters are one edit from too many names.
constexpr size_t kShortestWord = 3;
// An abbreviation shorter than this is not held against a keyword's beginning ("Fo" and "Fi"
// are one edit apart, and both are keywords' beginnings).
constexpr size_t kShortestAbbreviation = 3;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return lower;
}

// The characters of names, as the parser reads them (bytes 0x80 to 0x9F count as letters).
bool IsNameStart(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (byte >= 0x80 && byte <= 0x9F);
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// The edits a word of this length may be away from a name: one for short words, more for
// long ones, where a slip of two letters still leaves the word recognisable.
int AllowedEdits(size_t length) {
    if (length < kShortestWord) return -1;
    if (length <= 4) return 1;
    if (length <= 8) return 2;
    return 3;
}

// Edits between two texts: insertions, deletions, substitutions and swaps of neighbours (the
// optimal string alignment distance).
int EditDistance(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// How far a word is from a name, and from the name written out in full.
struct Closeness {
    int Edits = INT_MAX;
    int FullEdits = INT_MAX;
};

Closeness Measure(const std::string &word, const std::string &name, bool abbreviates) {
    Closeness closeness;
    closeness.FullEdits = EditDistance(word, name);
    closeness.Edits = closeness.FullEdits;
    if (!abbreviates) return closeness;
    for (size_t k = kShortestAbbreviation; k < name.size(); ++k)
        closeness.Edits = std::min(closeness.Edits, EditDistance(word, name.substr(0, k)));
    return closeness;
}

// Whether 'a' is the better candidate: fewer edits, then fewer edits to the whole name, then
// the same first letter as the word (a slip rarely hits the first letter). Zero: a tie.
int Compare(const Closeness &a, bool aSameStart, const Closeness &b, bool bSameStart) {
    if (a.Edits != b.Edits) return a.Edits < b.Edits ? 1 : -1;
    if (a.FullEdits != b.FullEdits) return a.FullEdits < b.FullEdits ? 1 : -1;
    if (aSameStart != bSameStart) return aSameStart ? 1 : -1;
    return 0;
}

bool IsBuiltIn(std::string_view word) {
    return Q9_CmdTable::Instance().LookupBuiltIn(LowerCase(word)) != nullptr;
}

// What a statement's text holds at its start: the first word and what follows it.
struct FirstWord {
    std::string_view Word;
    bool NamesAVariableOrCall = false; // "x = ...", "l[2] = ...", "a{...} = ...", "f(...)"
};

FirstWord ReadFirstWord(std::string_view statement) {
    FirstWord first;
    size_t p = 0;
    while (p < statement.size() && (statement[p] == ' ' || statement[p] == '\t'))
        ++p;
    if (p >= statement.size() || !IsNameStart(statement[p])) return first;
    const size_t start = p;
    while (p < statement.size() && IsNameChar(statement[p]))
        ++p;
    first.Word = statement.substr(start, p - start);
    if (p < statement.size() && statement[p] == '(') {
        first.NamesAVariableOrCall = true;
        return first;
    }
    while (p < statement.size() && (statement[p] == ' ' || statement[p] == '\t'))
        ++p;
    if (p < statement.size()) {
        const char next = statement[p];
        const bool equality = next == '=' && p + 1 < statement.size() && statement[p + 1] == '=';
        first.NamesAVariableOrCall = (next == '=' && !equality) || next == '[' || next == '{';
    }
    return first;
}

// The names the statement calls with "(" that no built-in function has, in order.
std::vector<std::string_view> UnknownCalls(std::string_view statement) {
    std::vector<std::string_view> calls;
    size_t p = 0;
    while (p < statement.size()) {
        const char c = statement[p];
        if (c == '"') { // a string, with its escapes
            for (++p; p < statement.size() && statement[p] != '"'; ++p)
                if (statement[p] == '\\') ++p;
            ++p;
            continue;
        }
        if (c == '/' && p + 1 < statement.size() && statement[p + 1] == '/') {
            p = statement.find('\n', p);
            if (p == std::string_view::npos) break;
            continue;
        }
        if (c == '/' && p + 1 < statement.size() && statement[p + 1] == '*') {
            p = statement.find("*/", p + 2);
            if (p == std::string_view::npos) break;
            p += 2;
            continue;
        }
        if (!IsNameChar(c)) {
            ++p;
            continue;
        }
        const size_t start = p;
        while (p < statement.size() && IsNameChar(statement[p]))
            ++p;
        const std::string_view name = statement.substr(start, p - start);
        // "$f()" calls whatever f holds: its name is a variable's, not a function's.
        const bool indirect = start > 0 && statement[start - 1] == '$';
        if (IsNameStart(name[0]) && !indirect && p < statement.size() && statement[p] == '(' &&
            !IsBuiltIn(name))
            calls.push_back(name);
    }
    return calls;
}

} // namespace

std::optional<std::string> SuggestName(std::string_view written, Q9_NameKind kind) {
    const int allowed = AllowedEdits(written.size());
    if (allowed < 0) return std::nullopt;
    const bool keywords = kind == Q9_NameKind::Keyword;
    if (keywords ? Q9_CmdTable::Instance().LookupKeyword(written).ErrCode != 2 : IsBuiltIn(written))
        return std::nullopt;
    const std::string word = LowerCase(written);
    const char *best = nullptr;
    Closeness bestCloseness;
    bool bestSameStart = false;
    bool tied = false;
    for (const Q9_MenuItem &item : Q9_CmdTable::Instance().MenuItems()) {
        if (item.IsFunction == keywords) continue;
        const std::string name = LowerCase(item.Name);
        const Closeness closeness = Measure(word, name, keywords);
        if (closeness.Edits > allowed) continue;
        const bool sameStart = name[0] == word[0];
        const int order = best ? Compare(closeness, sameStart, bestCloseness, bestSameStart) : 1;
        if (order == 0) tied = true;
        if (order <= 0) continue;
        best = item.Name;
        bestCloseness = closeness;
        bestSameStart = sameStart;
        tied = false;
    }
    if (!best || tied) return std::nullopt;
    return std::string(best);
}

std::optional<std::string> SuggestForStatement(std::string_view statement) {
    const FirstWord first = ReadFirstWord(statement);
    if (!first.Word.empty() && !first.NamesAVariableOrCall)
        if (auto keyword = SuggestName(first.Word, Q9_NameKind::Keyword)) return keyword;
    for (std::string_view call : UnknownCalls(statement))
        if (auto builtIn = SuggestName(call, Q9_NameKind::BuiltIn)) return builtIn;
    return std::nullopt;
}

std::optional<std::string> SuggestForStatementAt(std::string_view text, int start, int length) {
    const size_t from = std::min(static_cast<size_t>(std::max(start, 0)), text.size());
    const size_t count = static_cast<size_t>(std::max(length, 0));
    return SuggestForStatement(text.substr(from, count));
}

std::string SuggestionText(const std::string &name) {
    return FormatMsg(MSG_ETC, kMsgDidYouMean, name.c_str());
}

} // namespace q9
