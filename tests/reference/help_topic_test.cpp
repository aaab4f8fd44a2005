// The page F1 opens for the word at the caret: a statement or a built-in function, told apart
// by the word's place when both have the name.
#include "reference/help_topic.h"

#include <gtest/gtest.h>

#include <string>

using namespace q9;

namespace {

struct Case {
    const char *line; // '|' marks the caret
    const char *expected;
    bool function;
};

const Case kCases[] = {
    {"Forward| 10", "Forward", false},
    {"|Forward 10", "Forward", false},
    {"  For|ward 10", "Forward", false},
    {"fo| 10", "Forward", false},                  // abbreviated, as the compiler reads it
    {"Up; rep|eat 3", "Repeat", false},            // after a ';' a statement starts
    {"Forward abs|(-3)", "abs", true},             // called: a function
    {"x = TOUPPER|(\"a\")", "toUpper", true},      // in any case
    {"Wid|th 5", "Width", false},                  // the statement's place
    {"Forward wid|th()", "width", true},           // the function's
    {"// then Circle| is drawn", "Circle", false}, // a keyword written out, anywhere
    {"x = random| + 1", "random", true},           // a function without its parentheses
    {"x| = 12", nullptr, false},                   // assigned: a variable, though x() is a function
    {"If x| == 12", "x", true},
    {"Print \"He|llo\"", nullptr, false},
    {"x = ci| + 2", nullptr, false}, // an abbreviation only at a statement's start
    {"Forward 1|0", nullptr, false},
    {"|", nullptr, false},
    {"Forward 10 |", nullptr, false},
};

TEST(HelpTopic, TheWordAtTheCaretNamesItsItem) {
    const std::vector<Q9_MenuItem> &items = Q9_CmdTable::Instance().MenuItems();
    for (const Case &c : kCases) {
        std::string line = c.line;
        const size_t caret = line.find('|');
        line.erase(caret, 1);
        const Q9_MenuItem *item = HelpItemAt(line, caret, items);
        if (!c.expected) {
            EXPECT_EQ(item, nullptr) << c.line << " -> " << item->Name;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.line;
        EXPECT_STREQ(item->Name, c.expected) << c.line;
        EXPECT_EQ(item->IsFunction, c.function) << c.line;
    }
}

} // namespace
