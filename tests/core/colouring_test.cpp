/*
 * Checks how source text is split into coloured characters, both line by line and across line
 * ends. Mask folds the resulting colours into a string, so an expected colouring can be written
 * under its source text and compared in one step. The table cases start from a fresh state, while
 * the tests after them follow the state that one line hands to the next, its packing into an
 * integer and the colour values.
 */
#include "core/colouring.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

using namespace q9;

namespace {

// One letter per character: '.' plain, 'K' keyword, 'B' keyword that opens a block, 'S' string,
// 'C' comment.
std::string Mask(const std::vector<Q9_TextColour> &colours) {
    std::string mask;
    // The switch has no default: a colour without a case adds no letter, so the mask comes out
    // shorter than the line and the comparison fails.
    for (Q9_TextColour colour : colours) {
        switch (colour) {
        case Q9_TextColour::Plain:
            mask += '.';
            break;
        case Q9_TextColour::Keyword:
            mask += 'K';
            break;
        case Q9_TextColour::BlockKeyword:
            mask += 'B';
            break;
        case Q9_TextColour::String:
            mask += 'S';
            break;
        case Q9_TextColour::Comment:
            mask += 'C';
            break;
        }
    }
    return mask;
}

// Mask needs one letter per character of Line after C++ escapes are resolved. An empty Hint means
// the hint is not checked, not that none is expected.
struct LineCase {
    const char *Name;
    std::string_view Line;
    std::string_view Mask;
    std::string_view Hint;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const LineCase &c, std::ostream *out) {
    *out << c.Name;
}

// A keyword counts at the start of a statement, so in "Up; Down" both words are coloured, while a
// semicolon inside a string or comment starts nothing. What follows the word matters too: "=", "("
// or a block comment leaves it plain, but "//" does not.
const LineCase kLines[] = {
    {"simple keyword", "Forward 10", "KKKKKKK...", "Forward distance"},
    {"keyword in lower case", "forward 10", "KKKKKKK...", "Forward distance"},
    {"abbreviated keyword", "fo 10", "KK...", "Forward distance"},
    {"keyword alone", "Up", "KK",
     "Up   |   Up [x, y]   |   Up [x, y, direction]   |   Up x, y   |   Up x, y, direction"},
    {"keyword after tabs", "\t\tLeft 5", "..KKKK..", "Left degrees"},
    {"compound keyword", "Repeat 4", "BBBBBB..",
     "Repeat   |   Repeat n   |   Repeat var, from, to [, step]"},
    {"compound keyword if", "If x > 1", "BB......", "If bool"},
    {"assignment is not a keyword", "up = 3", "......", ""},
    {"assignment without blanks", "up=3", "....", ""},
    {"call is not a keyword", "left(3)", ".......", ""},
    {"unknown word", "Frobnicate 3", "............", ""},
    {"keyword then line comment", "Up// lift", "KKCCCCCCC", ""},
    {"word then block comment is no keyword", "Up/* x */", "..CCCCCCC", ""},
    {"string", "Print \"hi\"", "KKKKK.SSSS", ""},
    {"semicolon in string", "Print \"a;up\"", "KKKKK.SSSSSS", ""},
    {"semicolon starts a statement", "Up; Down", "KK..KKKK", ""},
    {"semicolon in comment", "// a; Up", "CCCCCCCC", ""},
    {"line comment", "x = 1 // note", "......CCCCCCC", ""},
    {"block comment inside", "x = /* y */ 1", "....CCCCCCC..", ""},
    {"open block comment", "Up /* more", "KK.CCCCCCC", ""},
    {"backslash keeps quote in string", "Print \"a\\\"b\"", "KKKKK.SSSSSS", ""},
    {"word of twenty letters", "Abcdefghijabcdefghij", "....................", ""},
    {"digits end the word", "Forward10", ".........", ""},
};

class ColourLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ColourLineTest, ColoursEveryCharacter) {
    const LineCase &c = GetParam();
    std::vector<Q9_TextColour> colours;
    std::string hint;
    ColourLine(c.Line, {}, colours, &hint);
    EXPECT_EQ(Mask(colours), c.Mask);
    if (!c.Hint.empty()) {
        EXPECT_EQ(hint, c.Hint);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ColourLineTest, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase> &param) {
                             std::string name = param.param.Name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "simple keyword" becomes "simple_keyword". Two names that
                             // differ only in punctuation would collide.
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(ColourText, BlockCommentSpansLinesAndEnds) {
    // The mask also has letters for the line ends, two dots per "\r\n". Down stays plain because
    // it is not the first thing on its line, whereas Up on the last line is a keyword again.
    const std::string text = "/* one\r\nUp */ Down\r\nUp";
    EXPECT_EQ(Mask(ColourText(text)), "CCCCCC..CCCCC.......KK");
}

TEST(ColourText, ContinuedStatementHasNoKeywordOnItsSecondLine) {
    // "Up" on the second line continues the statement of the first; it is an argument.
    std::vector<Q9_TextColour> colours;
    Q9_ColourState state = ColourLine("Print \"a\\", {}, colours);
    EXPECT_TRUE(state.Continued);
    EXPECT_TRUE(state.InString);
    state = ColourLine("Up\"", state, colours);
    // Three letters, not twelve: the second call replaces the colours of the first.
    EXPECT_EQ(Mask(colours), "SSS");
    EXPECT_FALSE(state.Continued);
}

TEST(ColourText, StateSurvivesPacking) {
    // The values 0 to 7 must come back unchanged; -1 must read as the fresh state.
    for (int packed = 0; packed < 8; ++packed)
        EXPECT_EQ(Q9_ColourState::FromInt(packed).ToInt(), packed);
    EXPECT_EQ(Q9_ColourState::FromInt(-1), Q9_ColourState{});
}

TEST(ColourText, ColoursAreTheEditorsOwn) {
    const Q9_Rgb purple = TextColourRgb(Q9_TextColour::BlockKeyword);
    EXPECT_EQ(purple.Red, 128);
    EXPECT_EQ(purple.Blue, 160);
    EXPECT_EQ(TextColourRgb(Q9_TextColour::Comment).Green, 163);
    EXPECT_EQ(TextColourRgb(Q9_TextColour::String).Blue, 240);
    EXPECT_EQ(TextColourRgb(Q9_TextColour::Keyword).Red, 240);
}

} // namespace
