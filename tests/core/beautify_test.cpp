/*
 * Checks that shortened or differently cased keywords are rewritten to their full spelling while
 * all other text stays as it was. Beautify looks at a range of a text and returns edits, which
 * ApplyEdits then carries out; BeautifyWholeText does both for a whole file and keeps its line
 * ends. Two tables of input and expected text drive the parameterised tests, and single tests
 * cover ranges, edit positions and compile errors. On an error neither way hands back a partial
 * result, only the place of the failing statement.
 */
#include "core/beautify.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

using namespace q9;

namespace {

// Name also becomes part of the test's name, so names in one table must still differ after their
// spaces and signs have turned into underscores.
struct BeautifyCase {
    const char *Name;
    std::string_view Text;
    std::string_view Expected;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const BeautifyCase &c, std::ostream *out) {
    *out << c.Name;
}

// "up = 3" and "f(up)" hold a word that is also a keyword: it is respelled only where it stands as
// a statement.
const BeautifyCase kCases[] = {
    {"lower case keyword", "forward 10\r\n", "Forward 10\r\n"},
    {"abbreviated keyword", "fo 10\r\nle 90\r\n", "Forward 10\r\nLeft 90\r\n"},
    {"already spelled", "Forward 10\r\n", "Forward 10\r\n"},
    {"indented block", "rep 3\r\n\tfo 10\r\n", "Repeat 3\r\n\tForward 10\r\n"},
    {"assignments and calls stay", "up = 3\r\nfunction f(x)\r\n\tfo x\r\nf(up)\r\n",
     "up = 3\r\nFunction f(x)\r\n\tForward x\r\nf(up)\r\n"},
    {"statements after semicolons", "up; fo 5; do\r\n", "Up; Forward 5; Down\r\n"},
    {"comment lines stay", "// fo 10\r\nup\r\n", "// fo 10\r\nUp\r\n"},
};

class BeautifyTest : public ::testing::TestWithParam<BeautifyCase> {};

TEST_P(BeautifyTest, SpellsKeywordsAsTheCatalogue) {
    const BeautifyCase &c = GetParam();
    const Q9_BeautifyResult result = Beautify(c.Text, "test.Q9", 0, c.Text.size());
    ASSERT_FALSE(result.Error.has_value());
    EXPECT_EQ(ApplyEdits(c.Text, result.Edits), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, BeautifyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BeautifyCase> &param) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "lower case keyword" becomes "lower_case_keyword".
                             std::string name = param.param.Name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(Beautify, OnlyTheStatementsOfTheRange) {
    const std::string text = "fo 10\r\nfo 20\r\nfo 30\r\n";
    // "fo 10" with CR LF takes 7 bytes, so 7 is the 'f' of "fo 20" and 13 is that line's LF.
    const Q9_BeautifyResult result = Beautify(text, "t.Q9", 7, 13); // the second line
    ASSERT_FALSE(result.Error.has_value());
    EXPECT_EQ(ApplyEdits(text, result.Edits), "fo 10\r\nForward 20\r\nfo 30\r\n");
}

TEST(Beautify, RefusesOnACompileErrorAndNamesTheStatement) {
    const std::string text = "fo 10\r\nfo (10\r\nup\r\n";
    const Q9_BeautifyResult result = Beautify(text, "t.Q9", 0, text.size());
    ASSERT_TRUE(result.Error.has_value());
    EXPECT_TRUE(result.Edits.empty());
    EXPECT_FALSE(result.Error->Message.empty());
    // Lines count from 1 but Start is an offset from 0: the second line begins after the 7 bytes
    // of the first.
    EXPECT_EQ(result.Error->Line, 2);
    EXPECT_EQ(result.Error->Start, 7);
}

TEST(Beautify, ApplyEditsShiftsLaterPositions) {
    // Both positions refer to the text before any edit. "Forward" is 5 longer than "fo", so "le",
    // given as 6, stands at 11 once the first edit is made.
    const std::vector<Q9_TextEdit> edits = {{0, 2, "Forward"}, {6, 2, "Left"}};
    EXPECT_EQ(ApplyEdits("fo 10;le 5", edits), "Forward 10;Left 5");
}

// A whole file's text keeps each line's end, of whatever kind, while the statements are read
// with LF line ends as the editor holds them.
struct WholeTextCase {
    const char *Name;
    std::string_view Text;
    std::string_view Expected;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const WholeTextCase &c, std::ostream *out) {
    *out << c.Name;
}

// In the mixed case "\r\r\n" is a CR followed by a CR LF, so there is an empty line between them.
// A backslash at a line's end continues the statement, and the number on the next line stays where
// it was.
const WholeTextCase kWholeTexts[] = {
    {"CR LF", "fo 1\r\nle 2\r\n", "Forward 1\r\nLeft 2\r\n"},
    {"LF, no last line end", "fo 1\nle 2", "Forward 1\nLeft 2"},
    {"CR", "fo 1\rle 2\r", "Forward 1\rLeft 2\r"},
    {"mixed, with empty lines", "fo 1\r\n\nle 2\r\r\nup\n", "Forward 1\r\n\nLeft 2\r\r\nUp\n"},
    {"continued statement", "fo \\\r\n  10\r\nri 5\n", "Forward \\\r\n  10\r\nRight 5\n"},
    {"empty", "", ""},
};

class BeautifyWholeTextTest : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(BeautifyWholeTextTest, KeepsEveryLineEnd) {
    const WholeTextCase &c = GetParam();
    const Q9_BeautifiedText result = BeautifyWholeText(c.Text, "t.Q9");
    ASSERT_FALSE(result.Error.has_value());
    EXPECT_EQ(result.Text, c.Expected);
    // Changed must say whether the text really differs, so the empty text has to report false.
    EXPECT_EQ(result.Changed, c.Text != c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, BeautifyWholeTextTest, ::testing::ValuesIn(kWholeTexts),
                         [](const ::testing::TestParamInfo<WholeTextCase> &param) {
                             std::string name = param.param.Name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(BeautifyWholeText, ErrorPositionsAreThoseOfTheCompiledText) {
    const Q9_BeautifiedText result = BeautifyWholeText("fo 1\r\nfo (10\r\n", "t.Q9");
    ASSERT_TRUE(result.Error.has_value());
    EXPECT_TRUE(result.Text.empty());
    EXPECT_EQ(result.Compiled, "fo 1\nfo (10\n");
    EXPECT_EQ(result.Error->Line, 2);
    // Start counts in Compiled, where "fo 1" and its LF take 5 bytes; in the text passed in, with
    // CR LF, the same statement begins at 6.
    EXPECT_EQ(result.Error->Start, 5);
}

} // namespace
