// Syntax colouring of program text: which colour every character of a line shows, and the
// syntax line of the first statement keyword met (the status-bar hint).
//
// Free of any user-interface library so that the editor's highlighter and the HTML export
// colour a program the same way. Text is bytes, one per character, as the editor streams them.
// Lines are coloured one at a time with the state their previous line left, which is all a
// block comment, a continued statement or an open string carry across a line end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

enum class Q9_TextColour : uint8_t { Plain, Keyword, BlockKeyword, String, Comment };

struct Q9_Rgb {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};

// The colour the editor shows for each kind: black text, red keywords, purple keywords that
// open an indented block, blue strings, green comments.
Q9_Rgb TextColourRgb(Q9_TextColour colour);

// What one line hands to the next.
struct Q9_ColourState {
    bool InBlockComment = false; // inside "/*" ... "*/"
    bool Continued = false;      // the line ended with a backslash: the statement goes on
    bool InString = false;       // a string was open when the statement was continued

    int ToInt() const;
    static Q9_ColourState FromInt(int packed); // any negative value is the start of a text
    bool operator==(const Q9_ColourState &) const = default;
};

// Colours 'line' (without its line end) starting in 'state'; 'colours' is resized to the
// line's length. 'hint', when given and still empty, receives the syntax line of the first
// statement keyword of the line. Returns the state at the end of the line.
Q9_ColourState ColourLine(std::string_view line, Q9_ColourState state,
                          std::vector<Q9_TextColour> &colours, std::string *hint = nullptr);

// Colours a whole text whose lines end with CR LF, LF or CR; line-end characters are Plain.
std::vector<Q9_TextColour> ColourText(std::string_view text, std::string *hint = nullptr);

} // namespace q9
