/*
 * Checks that Beautify rewrites statement keywords to their full spelling and leaves the rest of
 * the text alone. Beautify returns edits or an error rather than new text, so the tests pass its
 * edits to ApplyEdits and compare the resulting string. A table drives the whole-text cases;
 * separate tests cover a partial range, a compile error and the edit arithmetic.
 */
#include "core/beautify.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

using namespace q9;

namespace {

struct BeautifyCase {
    const char *Name;
    std::string_view Text;
    std::string_view Expected;
};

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
                             // "lower case keyword" becomes "lower_case_keyword"; names must still
                             // differ after this replacement.
                             std::string name = param.param.Name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(Beautify, OnlyTheStatementsOfTheRange) {
    const std::string text = "fo 10\r\nfo 20\r\nfo 30\r\n";
    // The last argument is an end offset, not a length: 7 + 13 = 20 would reach into the third
    // statement, which starts at 14 and must stay "fo".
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
    EXPECT_EQ(result.Error->Line, 2);
    EXPECT_EQ(result.Error->Start, 7);
}

TEST(Beautify, ApplyEditsShiftsLaterPositions) {
    // Both positions refer to the original text: the first edit adds five characters, moving "le"
    // from 6 to 11.
    const std::vector<Q9_TextEdit> edits = {{0, 2, "Forward"}, {6, 2, "Left"}};
    EXPECT_EQ(ApplyEdits("fo 10;le 5", edits), "Forward 10;Left 5");
}

} // namespace
