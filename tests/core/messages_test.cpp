// Tests of the message catalogue: its shape (keys per category, end marker), the keys the code
// raises, lookups, formatting and the internal-error path.
#include "core/messages.h"

#include "core/message_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace q9;

namespace {

// Each row ties a category's spelling to the constant and to its plain integer, so a change to any
// one of the three shows up as a mismatch.
struct CategoryCase {
    const char *letters; // the three letters of the category
    int32_t value;       // the constant code uses
    int32_t raw;         // the documented integer value
};

const CategoryCase kCategories[] = {
    {"ETR", MSG_ETR, 5395525},
    {"ETC", MSG_ETC, 4412485},
    {"EDI", MSG_EDI, 4801605},
};

// Keys of one category in catalogue order.
std::vector<std::string> CatalogueKeys(int32_t category) {
    // The catalogue has no length of its own here: the walk stops at the entry whose Lang is 1, so
    // that marker must be present or the loop would run past the table.
    std::vector<std::string> keys;
    for (const MsgEntry *e = MsgCatalogue(); e->Lang != 1; ++e) {
        if (e->Category == category) keys.emplace_back(e->Key);
    }
    return keys;
}

// The result is also the index of the end marker, which the end-marker test relies on.
size_t EntryCount() {
    size_t n = 0;
    while (MsgCatalogue()[n].Lang != 1)
        ++n;
    return n;
}

TEST(MessageCatalogue, CategoryValuesAreTheLettersReadLittleEndian) {
    for (const CategoryCase &c : kCategories) {
        const auto letter = [&](int i) { return static_cast<int32_t>(c.letters[i]); };
        // The first letter is the lowest byte. For "ETR" the bytes are 69, 84 and 82, so the value
        // is 69 + 84 * 256 + 82 * 65536 = 5395525, the integer in the table.
        EXPECT_EQ(c.value, letter(0) | letter(1) << 8 | letter(2) << 16) << c.letters;
        EXPECT_EQ(c.value, c.raw) << c.letters;
    }
}

TEST(MessageCatalogue, EachCategoryHoldsItsKeysOnce) {
    for (const CategoryCase &c : kCategories) {
        const std::vector<std::string> keys = CatalogueKeys(c.value);
        EXPECT_FALSE(keys.empty()) << c.letters;
        // A set drops repeated keys, so its size falls below that of the vector as soon as one key
        // occurs twice. The same key in two different categories is allowed.
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size())
            << c.letters << ": a key appears twice";
    }
}

// Every key the code raises by name has its text in the category it is raised in: a key
// that the catalogue lacks would show the bare key to the user.
TEST(MessageCatalogue, EveryKeyTheCodeRaisesIsInItsCategory) {
    std::set<std::pair<int32_t, std::string>> seen;
    for (const Q9_MessageKey &key : kMessageKeys) {
        const std::vector<std::string> keys = CatalogueKeys(key.Category);
        EXPECT_NE(std::find(keys.begin(), keys.end(), key.Key), keys.end())
            << key.Key << " is not in its category";
        // insert() reports false in second when the pair is already there, which means that two
        // rows of kMessageKeys name the same category and key.
        EXPECT_TRUE(seen.insert({key.Category, key.Key}).second) << key.Key << " has two names";
    }
}

TEST(MessageCatalogue, EveryEntryIsLanguageZeroOfAKnownCategoryAndTheEndMarkerFollows) {
    const std::set<int32_t> categories = {MSG_ETR, MSG_ETC, MSG_EDI};
    const size_t n = EntryCount();
    size_t perCategory = 0;
    for (const CategoryCase &c : kCategories)
        perCategory += CatalogueKeys(c.value).size();
    // The three categories are counted separately and added up, so an entry with any other
    // category value makes the sum smaller than n.
    EXPECT_EQ(n, perCategory) << "every entry belongs to one of the three categories";
    for (size_t i = 0; i < n; ++i) {
        const MsgEntry &e = MsgCatalogue()[i];
        EXPECT_EQ(e.Lang, 0) << i;
        EXPECT_TRUE(categories.count(e.Category)) << i;
        // These two checks stop the test on a null pointer, because the first character of Key is
        // read just below.
        ASSERT_NE(e.Key, nullptr) << i;
        ASSERT_NE(e.Text, nullptr) << i;
        EXPECT_NE(e.Key[0], '\0') << i;
    }
    // Index n is the first entry with Lang 1, so this reads the marker itself and nothing behind
    // it.
    const MsgEntry &end = MsgCatalogue()[n];
    EXPECT_EQ(end.Lang, 1);
    EXPECT_EQ(end.Category, 0);
    EXPECT_STREQ(end.Key, "");
    EXPECT_STREQ(end.Text, "");
}

// Every text is handed to printf-style formatting, so a stray '%' would read an argument that
// was never passed. Only the conversions the catalogue uses are allowed.
TEST(MessageCatalogue, TextsUseOnlyTheKnownPlaceholders) {
    const std::set<std::string> allowed = {"%s", "%d", "%ld", "%g", "%.0f", "%.g"};
    for (const MsgEntry *e = MsgCatalogue(); e->Lang != 1; ++e) {
        for (const char *p = std::strchr(e->Text, '%'); p; p = std::strchr(p + 1, '%')) {
            // The length runs from the '%' through the conversion letter: for "%.0f" strcspn skips
            // ".0", giving 2, and the 2 added for '%' and 'f' make 4. With no such letter left in
            // the text, the count reaches the terminating NUL and the piece matches nothing in the
            // allowed set. A doubled "%%" is rejected too.
            const size_t len = std::strcspn(p + 1, "sdgf") + 2;
            EXPECT_TRUE(allowed.count(std::string(p, len)))
                << "key " << e->Key << ": " << std::string(p, len);
        }
    }
}

// Key "12" exists in all three categories, so a lookup that compared the key alone would return
// the same text each time.
TEST(MessageLookup, SameKeyInDifferentCategoriesGivesDifferentTexts) {
    const char *etc = GetMsg(MSG_ETC, "12");
    const char *etr = GetMsg(MSG_ETR, "12");
    const char *edi = GetMsg(MSG_EDI, "12");
    EXPECT_STREQ(etc, "A Library command cannot be a part of a function...");
    EXPECT_STREQ(etr, "the animation's speed or duration parameters must be greater than zero ");
    EXPECT_STREQ(edi, "bitmap width = %ld");
}

// A few texts whose category is easy to confuse, and the special entries.
TEST(MessageLookup, TellingEntriesHaveTheirTexts) {
    struct Case {
        int32_t category;
        const char *key;
        const char *text;
    };
    const Case cases[] = {
        {MSG_ETC, "7", ""},
        {MSG_ETR, "28", "(obsolete msg)"},
        {MSG_ETC, "41",
         "too many continuation lines -- %d is the limit, and it seems reasonable enough..."},
        {MSG_ETC, "25", "could not understand the line"},
        {MSG_ETR, "25",
         "if you use four arguments in a Repeat statement, then the first argument must be a name "
         "of a variable.  For example,\n   Repeat i, 0, 100, 2"},
        {MSG_ETC, "35", "the expression is too mind boggling for Q9."},
        {MSG_ETR, "35", "an Else or ElsIf statement has no corresponding If"},
        {MSG_ETR, "5", "a comma is illegal in this context"},
        {MSG_ETC, "5", "The library has errors.  Open the file and Run it to see what's wrong."},
        {MSG_ETR, "div0", "division by zero"},
        {MSG_ETR, "iErr", "Internal Q9 Error"},
        {MSG_ETC, "mustBCm",
         "A compound statement must have at least one following statement which is indented to "
         "the right relative to it. \n\nBAD:                      GOOD:\n  IF z>0                "
         "    IF z>0\n  PRINT \"done\"                  PRINT \"done\""},
        {MSG_EDI, "mathMenu", "Q9 Built-In Functions: Math"},
        {MSG_EDI, "9",
         "The startup file \"_ZR_startup.Q9\" contains syntax errors, and therefore cannot be "
         "used.  Open the file and click GO to find the errors."},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(GetMsg(c.category, c.key), c.text) << c.key;
}

// Texts that were plainly wrong stay mended: typing errors, and tools or file types the system
// does not have.
TEST(MessageCatalogue, TextsHoldNoKnownSlips) {
    const char *slips[] = {"occured", "inconsistancy", " an Q9 ", "charcter",
                           "bacause", "Two many",      "R,B,G",   "WinZip",
                           "iZR",     "must even",     "with ''", "*.WAV and *.BMP"};
    for (const MsgEntry *e = MsgCatalogue(); e->Lang != 1; ++e)
        for (const char *slip : slips)
            EXPECT_EQ(std::strstr(e->Text, slip), nullptr) << e->Key << ": " << slip;
}

// The two samples of "mustBCm" are read in a fixed-pitch font (the terminal, the compile
// error's box): the GOOD one must show its second line indented deeper than its first.
TEST(MessageCatalogue, TheGoodSampleOfMustBCmIsIndented) {
    const std::string text = GetMsg(MSG_ETC, "mustBCm");
    const size_t samples = text.find("BAD:");
    ASSERT_NE(samples, std::string::npos);
    std::vector<std::string> lines;
    for (size_t start = samples, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 3u);
    const size_t good = lines[0].find("GOOD:");
    const auto column = [good](const std::string &line, const char *word) {
        return line.find(word, good);
    };
    // BAD: both lines start in the same column; GOOD: the PRINT stands deeper than the IF. The
    // two IFs stand as far from their headings.
    EXPECT_EQ(lines[1].find("IF"), lines[2].find("PRINT"));
    EXPECT_EQ(column(lines[1], "IF") - good, lines[1].find("IF"));
    EXPECT_GT(column(lines[2], "PRINT"), column(lines[1], "IF"));
}

// EXPECT_EQ on two char pointers compares addresses, not characters. Callers can therefore pass a
// finished sentence in place of a key and get that very pointer back, with no copy made.
TEST(MessageLookup, MissingKeyComesBackAsTheSamePointer) {
    const char *sentence = "an already formatted sentence";
    EXPECT_EQ(GetMsg(MSG_ETR, sentence), sentence);
    const char *wrongCase = "DIV0";
    EXPECT_EQ(GetMsg(MSG_ETR, wrongCase), wrongCase);
    const char *otherCategory = "div0";
    EXPECT_EQ(GetMsg(MSG_EDI, otherCategory), otherCategory);
    // The key and category do exist, but only for language 0, so asking for language 1 counts as a
    // miss.
    const char *otherLanguage = "div0";
    EXPECT_EQ(GetMsg(MSG_ETR, otherLanguage, 1), otherLanguage);
    // The end marker also has an empty Key, and this lookup must not take it for a match.
    const char *empty = "";
    EXPECT_EQ(GetMsg(MSG_ETC, empty), empty);
}

TEST(MessageFormat, FormatMsgFillsThePlaceholders) {
    EXPECT_EQ(FormatMsg(MSG_ETC, "20", "Repeat", 2),
              "the \"Repeat\" command cannot have 2 arguments.");
    EXPECT_EQ(FormatMsg(MSG_ETR, "varLU", "Size"),
              "variable 'Size' is undefined -- it was never assigned a value");
    // The arguments pass through printf-style formatting, so their C++ types must fit the
    // placeholders: the L suffix and the decimal point in 5.0 below are part of the call, not
    // decoration.
    EXPECT_EQ(FormatMsg(MSG_ETR, "55", 1000L, "fact"),
              "call nesting limit (1000 nested calls) was reached when fact() was called.  The "
              "limit can be modified, or removed, from the Preferences command in the File menu");
    EXPECT_EQ(FormatMsg(MSG_ETR, "cnvsNon", 5.0), "the requested Canvas at Z=5 does not exist");
    EXPECT_EQ(FormatMsg(MSG_ETR, "whileEx", "division by zero"),
              "The error was detected while executing code in exec():\ndivision by zero");
    EXPECT_EQ(FormatMsg(MSG_ETC, "7"), "");
    // A missing key becomes the format string itself, so it is returned unchanged when it holds no
    // '%'.
    EXPECT_EQ(FormatMsg(MSG_ETR, "no such key"), "no such key");
}

TEST(MessageFormat, FormatTextHandlesLongAndEmptyResults) {
    // The 5000 characters make sure that the result grows with its content instead of being cut at
    // a fixed buffer size.
    const std::string longWord(5000, 'x');
    EXPECT_EQ(FormatText("<%s>", longWord.c_str()), "<" + longWord + ">");
    EXPECT_EQ(FormatText("%s", ""), "");
}

// Death tests: the process must end, whatever the hook does.
bool ExitedWithFailure(int status) {
    // The exit status has a meaning only after a normal exit, so WIFEXITED comes first. A process
    // ended by a signal, as by abort(), does not pass.
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

// It writes to stderr because that is the stream EXPECT_EXIT matches its pattern against. It then
// returns normally, which leaves ending the process to InternalError.
void EchoingHook(const std::string &fullText) {
    std::fprintf(stderr, "hook got <%s>\n", fullText.c_str());
}

TEST(InternalErrorDeathTest, PrintsThePrefixedTextAndEndsTheProcess) {
    EXPECT_EXIT(
        InternalError("Q9_Statement::DoOneLine: illegal op code %ld, srcLineNum=%ld", 99L, 4L),
        ExitedWithFailure,
        "INTERNAL ERROR:\nQ9_Statement::DoOneLine: illegal op code 99, srcLineNum=4");
}

TEST(InternalErrorDeathTest, HookReceivesTheFullTextAndTheProcessStillEnds) {
    // The block runs in the child process of the death test, so the hook set here does not stay
    // installed for other tests.
    EXPECT_EXIT(
        {
            SetInternalErrorHook(EchoingHook);
            InternalError("doEvalErr err stat=%ld", 77L);
        },
        ExitedWithFailure, "hook got <INTERNAL ERROR:\ndoEvalErr err stat=77>");
}

// The '^' ties the match to the start of stderr. If the echoing hook were still active, its "hook
// got <" would come first and the pattern would fail. The format %08lX pads 0x1234 to eight
// digits, 00001234.
TEST(InternalErrorDeathTest, NullHookRestoresTheDefault) {
    EXPECT_EXIT(
        {
            SetInternalErrorHook(EchoingHook);
            SetInternalErrorHook(nullptr);
            InternalError("Q9_ObjNode::Reduce Op=0x%08lX", 0x1234UL);
        },
        ExitedWithFailure, "^INTERNAL ERROR:\nQ9_ObjNode::Reduce Op=0x00001234");
}

} // namespace
