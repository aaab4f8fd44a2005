// The colouring walk: statements are cut at line ends and at ";" outside strings and comments;
// a backslash takes the next character with it (so a backslash at a line end continues the
// statement); the first word of a statement is a keyword when the catalogue names exactly one
// statement by it and it is not the target of an assignment or the name of a call.
#include "core/colouring.h"

#include "core/cmd_table.h"

namespace q9 {

namespace {

constexpr Q9_Rgb kColourTable[] = {
    {0, 0, 0},     // Plain
    {240, 0, 0},   // Keyword
    {128, 0, 160}, // BlockKeyword
    {0, 0, 240},   // String
    {12, 163, 15}, // Comment
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Characters of a keyword candidate: letters, "_" and the bytes 0x80 to 0x9F, which the
// language treats as letters.
bool IsWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || (u >= 0x80 && u <= 0x9F);
}

// The keyword at the start of the statement beginning at 'start', if any: its length (0 when
// the first word is not a keyword) and its entry.
struct KeywordAt {
    size_t Length = 0;
    const Q9_KeywordEntry *Entry = nullptr;
};

KeywordAt FindKeyword(std::string_view line, size_t start) {
    size_t i = start;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const size_t wordStart = i;
    while (i < line.size() && IsWordChar(line[i]))
        ++i;
    const size_t length = i - wordStart;
    if (length == 0 || length > static_cast<size_t>(Q9_CmdTable::MaxKeywordLength)) return {};
    const bool atEnd = i == line.size() || line[i] == ';';
    const bool comment = line.substr(i, 2) == "//";
    if (!atEnd && !comment) {
        if (!IsBlank(line[i])) return {}; // "(" or "=" or anything else: not a statement word
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i < line.size() && line[i] == '=') return {};
    }
    const Q9_KeywordLookup found =
        Q9_CmdTable::Instance().LookupKeyword(line.substr(wordStart, length));
    if (found.ErrCode != 0 || found.LastEntry == nullptr) return {};
    return {wordStart + length, found.LastEntry};
}

class LineColourer {
public:
    LineColourer(std::string_view text, Q9_ColourState start, std::vector<Q9_TextColour> &out,
                 std::string *syntaxHint)
        : line(text), state(start), colours(out), hint(syntaxHint) {
        colours.assign(line.size(), Q9_TextColour::Plain);
    }

    Q9_ColourState Run() {
        const bool continued = state.Continued;
        state.Continued = false;
        inString = continued && state.InString;
        state.InString = false;
        if (!continued) StartStatement(0);
        size_t i = 0;
        while (i < line.size())
            i = Step(i);
        if (state.Continued) state.InString = inString;
        return state;
    }

private:
    void StartStatement(size_t start) {
        if (state.InBlockComment) return;
        const KeywordAt keyword = FindKeyword(line, start);
        if (!keyword.Entry) return;
        const Q9_TextColour colour =
            keyword.Entry->Compound ? Q9_TextColour::BlockKeyword : Q9_TextColour::Keyword;
        for (size_t i = start; i < keyword.Length; ++i)
            if (!IsBlank(line[i])) colours[i] = colour;
        if (hint && hint->empty()) *hint = keyword.Entry->Syntax;
    }

    // Colours the character at 'i' and returns the position of the next one.
    size_t Step(size_t i) {
        const char c = line[i];
        const bool hasNext = i + 1 < line.size();
        if (state.InBlockComment) {
            colours[i] = Q9_TextColour::Comment;
            if (c == '*' && hasNext && line[i + 1] == '/') {
                colours[i + 1] = Q9_TextColour::Comment;
                state.InBlockComment = false;
                return i + 2;
            }
            return i + 1;
        }
        if (inLineComment) {
            colours[i] = Q9_TextColour::Comment;
            return i + 1;
        }
        if (c == '\\') return Escape(i);
        if (inString) {
            colours[i] = Q9_TextColour::String;
            if (c == '"') inString = false;
            return i + 1;
        }
        if (c == '"') {
            colours[i] = Q9_TextColour::String;
            inString = true;
            return i + 1;
        }
        if (c == '/' && hasNext && (line[i + 1] == '/' || line[i + 1] == '*')) {
            colours[i] = colours[i + 1] = Q9_TextColour::Comment;
            if (line[i + 1] == '/')
                inLineComment = true;
            else
                state.InBlockComment = true;
            return i + 2;
        }
        if (c == ';') StartStatement(i + 1);
        return i + 1;
    }

    // A backslash and the character it takes with it keep the colour around them; at the end
    // of the line it continues the statement on the next line.
    size_t Escape(size_t i) {
        const Q9_TextColour colour = inString ? Q9_TextColour::String : colours[i];
        colours[i] = colour;
        if (i + 1 >= line.size()) {
            state.Continued = true;
            return i + 1;
        }
        colours[i + 1] = colour;
        return i + 2;
    }

    std::string_view line;
    Q9_ColourState state;
    std::vector<Q9_TextColour> &colours;
    std::string *hint;
    bool inString = false;
    bool inLineComment = false;
};

} // namespace

Q9_Rgb TextColourRgb(Q9_TextColour colour) {
    return kColourTable[static_cast<size_t>(colour)];
}

int Q9_ColourState::ToInt() const {
    return (InBlockComment ? 1 : 0) | (Continued ? 2 : 0) | (InString ? 4 : 0);
}

Q9_ColourState Q9_ColourState::FromInt(int packed) {
    if (packed < 0) return {};
    return {(packed & 1) != 0, (packed & 2) != 0, (packed & 4) != 0};
}

Q9_ColourState ColourLine(std::string_view line, Q9_ColourState state,
                          std::vector<Q9_TextColour> &colours, std::string *hint) {
    return LineColourer(line, state, colours, hint).Run();
}

std::vector<Q9_TextColour> ColourText(std::string_view text, std::string *hint) {
    std::vector<Q9_TextColour> all;
    all.reserve(text.size());
    std::vector<Q9_TextColour> line;
    Q9_ColourState state;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        state = ColourLine(text.substr(start, end - start), state, line, hint);
        all.insert(all.end(), line.begin(), line.end());
        if (end == text.size()) break;
        size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        all.insert(all.end(), next - end, Q9_TextColour::Plain);
        start = next;
    }
    return all;
}

} // namespace q9
