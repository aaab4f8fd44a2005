/*
 * Checks the table that the language's keywords, built-in functions and menus are all read from. A
 * keyword is found by any unambiguous beginning of its name, and the lookup result then decides
 * which argument counts are allowed; built-ins are found by their exact lower-case name. Built-in
 * handlers sit in slots shared by the whole process, so a test that sets one must clear it again.
 * The menu list is the common thread: several tests walk it to check that its entries can be
 * looked up and are numbered without gaps.
 */
#include "core/cmd_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

using namespace q9;

namespace {

// The tests share the process-wide instance, so what one of them changes through it is seen by
// those that run later.
Q9_CmdTable &Table() {
    return Q9_CmdTable::Instance();
}

// Callers look built-ins up by the lower-case name, as the parser stores it.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) {
        // Changes only the ASCII letters, whatever the locale; other bytes, such as the '_' of
        // "HI_ComboAdd", pass through.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// ErrCode is 0 for a match, 1 for a word that begins several keywords and 2 for no match. Op is
// the keyword's code for a match and 0 in the other two cases.
struct LookupCase {
    std::string_view Word;
    int ErrCode;
    const char *First; // found name, or first of two ambiguous names
    const char *Second;
    int Op;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const LookupCase &c, std::ostream *out) {
    *out << c.Word;
}

std::string CaseName(std::string_view word) {
    std::string name;
    // The loop variable is unsigned because isalnum is undefined for negative values, which a byte
    // such as 0x85 would be where char is signed.
    for (unsigned char c : word) {
        name += std::isalnum(c) ? static_cast<char>(c) : '_';
    }
    // The empty word is one of the cases, and it needs a readable name too.
    return name.empty() ? "empty" : name;
}

class KeywordLookup : public testing::TestWithParam<LookupCase> {};

// Which fields of the result count depends on ErrCode: LastEntry is set for a single match only,
// and SecondMatch is checked only when the word is ambiguous.
TEST_P(KeywordLookup, MatchesUniquePrefixesCaseInsensitively) {
    const LookupCase &c = GetParam();
    const Q9_KeywordLookup r = Table().LookupKeyword(c.Word);
    EXPECT_EQ(r.ErrCode, c.ErrCode);
    EXPECT_EQ(r.Op, c.Op);
    // Nothing matched, so there are no names to compare and the table's are null.
    if (c.ErrCode == 2) {
        EXPECT_EQ(r.LastEntry, nullptr);
        return;
    }
    ASSERT_NE(r.FirstMatch, nullptr);
    EXPECT_STREQ(r.FirstMatch, c.First);
    if (c.ErrCode == 1) {
        ASSERT_NE(r.SecondMatch, nullptr);
        EXPECT_STREQ(r.SecondMatch, c.Second);
        // An ambiguous word must not yield an entry, or a caller could go on with a keyword the
        // user did not clearly mean.
        EXPECT_EQ(r.LastEntry, nullptr);
    } else {
        ASSERT_NE(r.LastEntry, nullptr);
        EXPECT_STREQ(r.LastEntry->Name, c.First);
        EXPECT_EQ(r.LastEntry->Op, c.Op);
    }
}

// The letter's keywords are met newest first, so an ambiguity names the two registered last.
const LookupCase kLookupCases[] = {
    {"re", 1, "Return", "Repeat", 0},
    {"r", 1, "Right", "Return", 0},
    {"st", 1, "Straight", "Stamp", 0},
    {"b", 1, "Break", "Backward", 0},
    {"els", 1, "Elsif", "Else", 0},
    {"t", 1, "Task", "Text", 0},
    {"sta", 0, "Stamp", nullptr, OP_STAMP},
    {"ret", 0, "Return", nullptr, OP_RETURN},
    {"RETURN", 0, "Return", nullptr, OP_RETURN},
    {"rEtUrN", 0, "Return", nullptr, OP_RETURN},
    {"do", 0, "Down", nullptr, OP_DOWN},
    {"fo", 0, "Forward", nullptr, OP_FORWARD},
    {"up", 0, "Up", nullptr, OP_UP},
    {"else", 0, "Else", nullptr, OP_ELSE},
    {"ElsIf", 0, "Elsif", nullptr, OP_ELSIF},
    {"wi", 0, "Width", nullptr, OP_WIDTH},
    {"pe", 0, "Pen", nullptr, OP_PEN},
    {"loc", 0, "Local", nullptr, OP_LOCAL},
    {"rand", 0, "Randomize", nullptr, OP_RANDOMIZE},
    {"background", 0, "Background", nullptr, OP_BACKGROUND},
    {"Backgrounds", 2, nullptr, nullptr, 0},
    {"Backgroundaaaaaaaaa", 2, nullptr, nullptr, 0},  // 19 letters: searched, no match
    {"Backgroundaaaaaaaaaa", 2, nullptr, nullptr, 0}, // 20 letters: never searched
    {"xy", 2, nullptr, nullptr, 0},
    {"", 2, nullptr, nullptr, 0},
    {"1repeat", 2, nullptr, nullptr, 0},
    {"_repeat", 2, nullptr, nullptr, 0},
    {"\x85re", 2, nullptr, nullptr, 0},
    {"re\x85", 2, nullptr, nullptr, 0},
    {std::string_view("re\0t", 4), 2, nullptr, nullptr, 0},
};

// The index in front keeps test names unique even if CaseName maps two words to the same text.
INSTANTIATE_TEST_SUITE_P(Words, KeywordLookup, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LookupCase> &param) {
                             return std::to_string(param.index) + "_" + CaseName(param.param.Word);
                         });

TEST(KeywordLookupLimits, VeryLongWordIsNotFound) {
    const std::string longWord = "Repeat" + std::string(5000, 'a');
    EXPECT_EQ(Table().LookupKeyword(longWord).ErrCode, 2);
    // Twenty letters is the shortest length that the lookup table above marks as never searched.
    EXPECT_EQ(Table().LookupKeyword(std::string(20, 'R')).ErrCode, 2);
}

struct CountCase {
    const char *Keyword;
    int Count;
    bool Allowed;
};

// The allowed counts can have gaps, so a lowest and a highest count would not describe them:
// Background takes 1 or 3 but not 2, and Repeat takes 0, 1, 3 or 4. Canvas is also tried with -1,
// 31, 32 and 1000, counts far outside its set that must be refused like any other.
TEST(ArgCountAllowed, FollowsEachKeywordsCountSet) {
    const CountCase cases[] = {
        {"Background", 1, true},  {"Background", 2, false}, {"Background", 3, true},
        {"Background", 0, false}, {"Repeat", 0, true},      {"Repeat", 1, true},
        {"Repeat", 2, false},     {"Repeat", 3, true},      {"Repeat", 4, true},
        {"Repeat", 5, false},     {"Local", 1, true},       {"Local", 0, false},
        {"Local", 2, false},      {"Canvas", 9, true},      {"Canvas", 10, false},
        {"Canvas", 0, false},     {"Import", 1, false},     {"Import", 2, true},
        {"Task", 2, true},        {"Task", 1, false},       {"Break", 0, true},
        {"Break", 1, false},      {"Canvas", 31, false},    {"Canvas", 32, false},
        {"Canvas", 1000, false},  {"Canvas", -1, false},
    };
    for (const CountCase &c : cases) {
        const Q9_KeywordLookup r = Table().LookupKeyword(c.Keyword);
        // A failed lookup allows no count at all, so without this stop the rows that expect false
        // would pass for the wrong reason.
        ASSERT_EQ(r.ErrCode, 0) << c.Keyword;
        EXPECT_EQ(Q9_CmdTable::ArgCountAllowed(r, c.Count), c.Allowed)
            << c.Keyword << " with " << c.Count;
    }
}

// "re" is ambiguous (Return, Repeat) and "zzz" begins no keyword; neither may take over the counts
// of a near match.
TEST(ArgCountAllowed, FailedLookupAllowsNothing) {
    for (const char *word : {"re", "zzz"}) {
        const Q9_KeywordLookup r = Table().LookupKeyword(word);
        for (int n = 0; n < 10; ++n)
            EXPECT_FALSE(Q9_CmdTable::ArgCountAllowed(r, n)) << word << " " << n;
    }
}

TEST(OpInfo, NamesSyntaxAndPlaceholders) {
    // Numbers that belong to no keyword, below, between and above the real codes, must all give a
    // usable answer. The braces around OP_COUNT turn it into an int, since a list in a for loop
    // needs one type throughout.
    for (int op : {-1, 0, 1, 2, 3, 4, 5, 6, 10, 39, int{OP_COUNT}, 1000}) {
        // Starts as true so that the check below proves OpName wrote false, even for an unknown
        // code.
        bool compound = true;
        const char *syntax = nullptr;
        EXPECT_STREQ(Table().OpName(op, &compound, &syntax), "???") << op;
        EXPECT_FALSE(compound) << op;
        EXPECT_NE(syntax, nullptr) << op;
    }
    const char *syntax = nullptr;
    // Either output may be left out: null is passed for the compound flag here, and the last two
    // checks pass neither.
    EXPECT_STREQ(Table().OpName(OP_FILL, nullptr, &syntax), "Fill");
    EXPECT_STREQ(
        syntax, "Fill |  Fill RGBlist |   Fill RGBlist, patt | Fill r, g, b  | Fill r, g, b, patt");
    EXPECT_STREQ(Table().OpName(OP_ELSIF, nullptr, &syntax), "Elsif");
    // The syntax text is spelled "ElsIf" while the name is "Elsif"; both are compared exactly, so
    // changing the case of either one fails here.
    EXPECT_STREQ(syntax, "ElsIf bool");
    EXPECT_STREQ(Table().OpName(OP_LOCAL), "Local");
    EXPECT_STREQ(Table().OpName(OP_RANDOMIZE), "Randomize");
}

TEST(OpInfo, OnlyBlockStatementsAreCompound) {
    const std::set<int> compound = {OP_ELSE, OP_ELSIF,   OP_FILL,   OP_FUNCTION,
                                    OP_IF,   OP_PICTURE, OP_REPEAT, OP_WHILE};
    for (int op = 0; op < OP_COUNT; ++op) {
        const bool expected = compound.count(op) != 0;
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // is noticed.
        bool viaName = !expected;
        Table().OpName(op, &viaName);
        EXPECT_EQ(Table().IsCompound(op), expected) << op;
        EXPECT_EQ(viaName, expected) << op;
    }
    // Codes just outside the range on both sides must answer false.
    EXPECT_FALSE(Table().IsCompound(-1));
    EXPECT_FALSE(Table().IsCompound(OP_COUNT));
}

// A full name has to be found without ambiguity and lead back to the same name. A new keyword that
// is the beginning of an older one, or the other way round, is tested here without a new row.
TEST(OpInfo, EveryKeywordFindsItsOwnOp) {
    for (const Q9_MenuItem &item : Table().MenuItems()) {
        if (item.IsFunction) continue;
        const Q9_KeywordLookup r = Table().LookupKeyword(item.Name);
        ASSERT_EQ(r.ErrCode, 0) << item.Name;
        EXPECT_STREQ(Table().OpName(r.Op), item.Name);
    }
}

TEST(BuiltIns, NamesAreCaseInsensitiveThroughLowerCase) {
    // Kept as a pointer so that the loop can check that each spelling reaches the very same entry.
    const Q9_BuiltIn *listlen = Table().LookupBuiltIn("listlen");
    ASSERT_NE(listlen, nullptr);
    for (const char *written : {"listLen", "LISTLEN", "listlen"})
        EXPECT_EQ(Table().LookupBuiltIn(Lower(written)), listlen) << written;
    EXPECT_EQ(Table().LookupBuiltIn("listLen"), nullptr); // not lowered: not a stored name
    EXPECT_NE(Table().LookupBuiltIn("hi_comboadd"), nullptr);
    EXPECT_EQ(Table().LookupBuiltIn("nosuch"), nullptr);
    EXPECT_EQ(Table().LookupBuiltIn(""), nullptr);
}

TEST(BuiltIns, Arities) {
    const struct {
        const char *Name;
        int Arity;
    } cases[] = {{"abs", 1},  {"atan2", 2},           {"substr", 3}, {"hi_combocreate", 4},
                 {"xy", 0},   {"penup", 0},           {"width", 0},  {"sublist", 3},
                 {"wait", 2}, {"hi_comboselected", 0}};
    for (const auto &c : cases) {
        const Q9_BuiltIn *b = Table().LookupBuiltIn(c.Name);
        ASSERT_NE(b, nullptr) << c.Name;
        EXPECT_EQ(b->Arity, c.Arity) << c.Name;
        EXPECT_FALSE(b->Variadic) << c.Name;
    }
}

// Two names, two entries, but one place for the function: setting the handler under either name
// sets it for both.
TEST(BuiltIns, FormatAndSprintfShareOneVariadicSlot) {
    const Q9_BuiltIn *format = Table().LookupBuiltIn("format");
    const Q9_BuiltIn *sprintfB = Table().LookupBuiltIn("sprintf");
    ASSERT_NE(format, nullptr);
    ASSERT_NE(sprintfB, nullptr);
    EXPECT_NE(format, sprintfB);
    // Handler points to the slot's variable, so this compares the places and not the functions
    // stored there.
    EXPECT_EQ(format->Handler, sprintfB->Handler);
    EXPECT_EQ(format->Slot, sprintfB->Slot);
    for (const Q9_BuiltIn *b : {format, sprintfB}) {
        EXPECT_TRUE(b->Variadic);
        EXPECT_EQ(b->Arity, 1);
    }
}

// The 98 menu functions use 97 slots because format and sprintf share one. With 97 different
// numbers, a lowest of 0 and a highest of 96, the numbering can have no gap.
TEST(BuiltIns, EveryMenuFunctionHasItsOwnSlotExceptTheSharedOne) {
    std::set<Q9_BuiltInHandler *> handlers;
    std::set<int> slots;
    int functions = 0;
    for (const Q9_MenuItem &item : Table().MenuItems()) {
        if (!item.IsFunction) continue;
        ++functions;
        // Menu names keep their mixed case, so they are lowered before the lookup.
        const Q9_BuiltIn *b = Table().LookupBuiltIn(Lower(item.Name));
        ASSERT_NE(b, nullptr) << item.Name;
        handlers.insert(b->Handler);
        slots.insert(b->Slot);
    }
    EXPECT_EQ(functions, 98);
    EXPECT_EQ(handlers.size(), 97u);
    EXPECT_EQ(slots.size(), 97u);
    EXPECT_EQ(*slots.begin(), 0);
    EXPECT_EQ(*slots.rbegin(), 96);
}

// Two tables hold separate entries, but these point to the same handler variables, so a handler
// set once serves every instance.
TEST(BuiltIns, SlotsAreProcessWide) {
    const Q9_CmdTable other; // the environment keeps its own instance for the menus
    for (const char *name : {"abs", "format", "sprintf", "xy"})
        EXPECT_EQ(other.LookupBuiltIn(name)->Handler, Table().LookupBuiltIn(name)->Handler);
    EXPECT_EQ(&Q9_CmdTable::Instance(), &Table());
}

// Only its address matters: the tests below store and compare it but do not call it.
Q9_Value FakeFormat(Q9_ObjNode **, int, TaskContext *) {
    return Q9_Value::Failure();
}

TEST(BuiltIns, SetHandlerFillsTheSharedSlot) {
    EXPECT_TRUE(Q9_CmdTable::SetHandler("format", FakeFormat));
    EXPECT_EQ(*Table().LookupBuiltIn("format")->Handler, FakeFormat);
    EXPECT_EQ(*Table().LookupBuiltIn("sprintf")->Handler, FakeFormat);
    // A neighbouring built-in must stay empty; only the named slot may be filled.
    EXPECT_EQ(*Table().LookupBuiltIn("abs")->Handler, nullptr);
    EXPECT_FALSE(Q9_CmdTable::SetHandler("nosuch", FakeFormat));
    // Clears the slot again, through the other name this time. The slots outlive this test, so the
    // fake would otherwise still be there for later ones.
    EXPECT_TRUE(Q9_CmdTable::SetHandler("sprintf", nullptr));
    EXPECT_EQ(*Table().LookupBuiltIn("format")->Handler, nullptr);
}

// Command numbers follow the position in the list, with keywords from 2001 and functions from
// 2501. Adding or moving an entry shifts the numbers after it, and the counts 37 and 98 here have
// to follow.
TEST(Menus, CommandsCountUpInRegistrationOrder) {
    const std::vector<Q9_MenuItem> &items = Table().MenuItems();
    ASSERT_EQ(items.size(), 37u + 98u);
    const auto firstFunction =
        std::find_if(items.begin(), items.end(), [](const auto &m) { return m.IsFunction; });
    // The numbering below splits the list at 37, so the test stops here if the keywords do not end
    // there.
    ASSERT_EQ(firstFunction - items.begin(), 37);
    EXPECT_TRUE(
        std::all_of(firstFunction, items.end(), [](const auto &m) { return m.IsFunction; }));
    for (size_t i = 0; i < items.size(); ++i) {
        // Index 0 gives 2001 and index 36 gives 2037; index 37 starts again at 2501 and the last
        // one, 134, gives 2598.
        const int expected = i < 37 ? 2001 + static_cast<int>(i) : 2501 + static_cast<int>(i - 37);
        EXPECT_EQ(items[i].Command, expected) << items[i].Name;
    }

    EXPECT_STREQ(items.front().Name, "Background");
    EXPECT_EQ(items.front().Group, Q9_MenuGroup::BasicDrawing);
    EXPECT_STREQ(items[36].Name, "Width");
    EXPECT_STREQ(firstFunction->Name, "abs");
    EXPECT_EQ(firstFunction->Command, 2501);
    EXPECT_EQ(firstFunction->Group, Q9_MenuGroup::Math);
    EXPECT_STREQ(items.back().Name, "xy");
    EXPECT_EQ(items.back().Command, 2501 + 97);
    EXPECT_EQ(items.back().Group, Q9_MenuGroup::State);
}

TEST(Menus, ItemsKeepTheRegisteredSpellingAndGroup) {
    const struct {
        const char *Name;
        Q9_MenuGroup Group;
    } cases[] = {
        {"Elsif", Q9_MenuGroup::ProgramControl},
        {"Local", Q9_MenuGroup::OtherStatements},
        {"Text", Q9_MenuGroup::AdvancedDrawing},
        {"sWidth", Q9_MenuGroup::Strings},
        {"HI_ComboAdd", Q9_MenuGroup::MiscFunctions},
        {"penUp", Q9_MenuGroup::PenState},
        {"textBB", Q9_MenuGroup::Strings},
        {"textSize", Q9_MenuGroup::TextState},
        {"listlen", Q9_MenuGroup::Lists},
        {"get_char", Q9_MenuGroup::InputOutput},
    };
    const std::vector<Q9_MenuItem> &items = Table().MenuItems();
    for (const auto &c : cases) {
        // Compares the exact spelling, so "penUp" would not be found if the list stored it in
        // lower case.
        const auto it = std::find_if(items.begin(), items.end(), [&](const Q9_MenuItem &m) {
            return std::string_view(m.Name) == c.Name;
        });
        // Has to stop the test on a miss, because the next line reads through the iterator.
        ASSERT_NE(it, items.end()) << c.Name;
        EXPECT_EQ(it->Group, c.Group) << c.Name;
    }
}

TEST(Menus, CaptionKeys) {
    const char *keys[] = {"bdrawMenu", "adrawMenu", "progMenu",   "otherMenu",  "mathMenu",
                          "strMenu",   "stateMenu", "pStateMenu", "tStateMenu", "varMenu",
                          "listMenu",  "ioMenu",    "miscMenu"};
    // The group's number is the index into 'keys', so the array must follow the order of the
    // Q9_MenuGroup values, and the 13 must grow with it.
    for (int g = 0; g < 13; ++g)
        EXPECT_STREQ(MenuCaptionKey(static_cast<Q9_MenuGroup>(g)), keys[g]) << g;
}

} // namespace
