// The name told under a compile error: which mistyped words get a keyword or a built-in
// function, and which are left alone (names that are right, words too short or too far from
// any name, two names equally close, variables and strings).
#include "core/name_suggestion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace q9;

namespace {

struct NameCase {
    const char *word;
    Q9_NameKind kind;
    const char *expected; // none: no suggestion
};

const NameCase kNameCases[] = {
    // A letter missing, one too many, one wrong, two swapped.
    {"forwrd", Q9_NameKind::Keyword, "Forward"},
    {"Colr", Q9_NameKind::Keyword, "Color"},
    {"Forwward", Q9_NameKind::Keyword, "Forward"},
    {"Pint", Q9_NameKind::Keyword, "Print"},
    {"Widht", Q9_NameKind::Keyword, "Width"},
    {"whlie", Q9_NameKind::Keyword, "While"},
    {"Repaet", Q9_NameKind::Keyword, "Repeat"},
    {"Straigth", Q9_NameKind::Keyword, "Straight"},
    {"Circel", Q9_NameKind::Keyword, "Circle"},
    {"Backgrund", Q9_NameKind::Keyword, "Background"},
    {"Esle", Q9_NameKind::Keyword, "Else"},
    {"Upp", Q9_NameKind::Keyword, "Up"},
    // The number typed onto the keyword.
    {"Forward10", Q9_NameKind::Keyword, "Forward"},
    // An abbreviation with a slip in it.
    {"Fowr", Q9_NameKind::Keyword, "Forward"},
    {"Bakgr", Q9_NameKind::Keyword, "Background"},
    // Right already: a keyword, its abbreviation, any case.
    {"Forward", Q9_NameKind::Keyword, nullptr},
    {"fo", Q9_NameKind::Keyword, nullptr},
    {"REPEAT", Q9_NameKind::Keyword, nullptr},
    // Too short to tell, too far from any keyword.
    {"Fw", Q9_NameKind::Keyword, nullptr},
    {"Rite", Q9_NameKind::Keyword, nullptr},
    {"elephant", Q9_NameKind::Keyword, nullptr},
    {"", Q9_NameKind::Keyword, nullptr},
    // Built-in functions are written out: no abbreviations, any case.
    {"lenght", Q9_NameKind::BuiltIn, "length"},
    {"sqr", Q9_NameKind::BuiltIn, "sqrt"},
    {"toUper", Q9_NameKind::BuiltIn, "toUpper"},
    {"randon", Q9_NameKind::BuiltIn, "random"},
    {"LISTLEN", Q9_NameKind::BuiltIn, nullptr},
    {"abs", Q9_NameKind::BuiltIn, nullptr},
    {"myShape", Q9_NameKind::BuiltIn, nullptr},
    // Equally close to two names: no guess ("max" and "min" are both one letter from "mix").
    {"mix", Q9_NameKind::BuiltIn, nullptr},
};

TEST(SuggestName, TellsTheOneCloseName) {
    for (const NameCase &c : kNameCases) {
        const std::optional<std::string> found = SuggestName(c.word, c.kind);
        if (c.expected)
            EXPECT_EQ(found.value_or("(none)"), c.expected) << c.word;
        else
            EXPECT_FALSE(found) << c.word << " -> " << *found;
    }
}

struct StatementCase {
    const char *statement;
    const char *expected; // none: no suggestion
};

const StatementCase kStatementCases[] = {
    {"forwrd 50", "Forward"},
    {"\t\tColr 1, 0, 0", "Color"},
    {"Pritn \"hello\" // greet", "Print"},
    {"Forward10", "Forward"},
    // The first word of an assignment or a call is a name of the program's own.
    {"colr = 3", nullptr},
    {"colr[2] = 3", nullptr},
    {"colr{\"a\"} = 3", nullptr},
    {"colr == 3", "Color"},
    // A call of a function that is no built-in, in any place of the statement.
    {"Forward sqr(4) 5", "sqrt"},
    {"x = lenght(\"abc\") +", "length"},
    {"lenght(\"abc\")", "length"},
    // Strings, comments and indirect calls hide names.
    {"Print \"lenght(3)\" 4", nullptr},
    {"Forward 10 // lenght(3)", nullptr},
    {"Forward 10 /* lenght(3) */ 5", nullptr},
    {"x = $lenght(3) 4", nullptr},
    // Nothing to suggest.
    {"Forward (10", nullptr},
    {"Forward sqrt(4) 5", nullptr},
    {"", nullptr},
    {"   ", nullptr},
    {"12 + 4", nullptr},
};

TEST(SuggestForStatement, LooksAtTheFirstWordThenTheCalls) {
    for (const StatementCase &c : kStatementCases) {
        const std::optional<std::string> found = SuggestForStatement(c.statement);
        if (c.expected)
            EXPECT_EQ(found.value_or("(none)"), c.expected) << c.statement;
        else
            EXPECT_FALSE(found) << c.statement << " -> " << *found;
    }
}

TEST(SuggestForStatement, TakesTheStatementsPlaceInTheText) {
    const std::string text = "Up\nforwrd 50\nDown";
    EXPECT_EQ(SuggestForStatementAt(text, 3, 9).value_or(""), "Forward");
    EXPECT_FALSE(SuggestForStatementAt(text, 0, 2));
    // A place beyond the text gives nothing rather than reading past it.
    EXPECT_FALSE(SuggestForStatementAt(text, 100, 9));
    EXPECT_FALSE(SuggestForStatementAt(text, -4, -1));
    EXPECT_EQ(SuggestForStatementAt(text, 3, 1000).value_or(""), "Forward");
}

TEST(SuggestionText, IsTheCataloguesSentence) {
    EXPECT_EQ(SuggestionText("Forward"), "Did you mean Forward?");
}

} // namespace
