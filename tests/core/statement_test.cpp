// The statement compiler: one statement's text to op code, indentation and argument trees, or
// to the error that stops the build.
#include "core/cmd_table.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace q9;

namespace {

struct Compiled {
    std::unique_ptr<Q9_Statement> Statement;
    bool Ok = false;
};

// The statement belongs to no program and covers the whole text. An indentArg of -1 means that the
// indentation is counted from the leading blanks; a value from 0 up is taken as the indentation
// itself, as the driver needs for statements after a ';'. Pass spansLines as true for text with
// continuation lines or block comments.
Compiled CompileText(const std::string &text, int indentArg = -1, bool spansLines = false) {
    Compiled out;
    out.Statement = std::make_unique<Q9_Statement>(nullptr, 0, 0, static_cast<int>(text.size()));
    out.Ok = out.Statement->Compile(text.data(), indentArg, spansLines);
    return out;
}

// Lists only the top node of each argument tree, so "If x == 1" gives the one kind NK_EQ and
// nothing about its operands.
std::vector<int> ArgKinds(const Q9_Statement &statement) {
    std::vector<int> kinds;
    for (int i = 0; i < statement.NumArgs; ++i)
        kinds.push_back(statement.Args[i]->Type);
    return kinds;
}

struct GoodCase {
    const char *Text;
    int IndentArg;
    bool SpansLines;
    int Op;
    int Indent;
    std::vector<int> Args;
};

const GoodCase kGoodCases[] = {
    {"", -1, false, OP_EMPTY, 0, {}},
    {"  \t ", -1, false, OP_EMPTY, 4, {}},
    {"  Forward 10", -1, false, OP_FORWARD, 2, {NK_NUMBER}},
    {"\tForward 10   ", -1, false, OP_FORWARD, 1, {NK_NUMBER}},
    {"Forward 10", 3, false, OP_FORWARD, 3, {NK_NUMBER}},
    {"Goto 1, 2, 90", -1, false, OP_GOTO, 0, {NK_NUMBER, NK_NUMBER, NK_NUMBER}},
    {"fo 5", -1, false, OP_FORWARD, 0, {NK_NUMBER}},
    {"Repeat", -1, false, OP_REPEAT, 0, {}},
    {"Repeat 3", -1, false, OP_REPEAT, 0, {NK_NUMBER}},
    {"Ret", -1, false, OP_RETURN, 0, {}},
    {"RETURN x", -1, false, OP_RETURN, 0, {NK_NAME}},
    {"Break   ", -1, false, OP_BREAK, 0, {}},
    {"If x == 1", -1, false, OP_IF, 0, {NK_EQ}},
    // A word followed by '=' is a variable, a keyword followed by '(' a call.
    {"Pen = 5", -1, false, OP_ASSIGN, 0, {NK_NAME, NK_NUMBER}},
    {"Pen speed=5", -1, false, OP_PEN, 0, {NK_ASSIGN}},
    {"Forward(3)", -1, false, OP_CALL, 0, {NK_UCALL}},
    {"$f()", -1, false, OP_CALL, 0, {NK_DCALL}},
    {"abs(1)", -1, false, OP_CALL, 0, {NK_BCALL}},
    // Assignment targets decide the op by their prefix.
    {"x = 1", -1, false, OP_ASSIGN, 0, {NK_NAME, NK_NUMBER}},
    {"x[1] = 2", -1, false, OP_ASSIGN, 0, {NK_LELEM, NK_NUMBER}},
    {"a{1} = 2", -1, false, OP_ASSIGN, 0, {NK_AELEM, NK_NUMBER}},
    {":c = 1", -1, false, OP_ASSIGN_COMMON, 0, {NK_CNAME, NK_NUMBER}},
    {":c[1] = 1", -1, false, OP_ASSIGN_COMMON, 0, {NK_CLELEM, NK_NUMBER}},
    {"::g = 1", -1, false, OP_ASSIGN_GLOBAL, 0, {NK_GNAME, NK_NUMBER}},
    {"::a{1} = 2", -1, false, OP_ASSIGN_GLOBAL, 0, {NK_GAELEM, NK_NUMBER}},
    {"scale=[c,1]", 1, false, OP_ASSIGN, 1, {NK_NAME, NK_LISTLIT}},
    {"Local x", -1, false, OP_LOCAL, 0, {NK_LOCALARGS}},
    // Continuation lines and block comments are cleaned to spaces first.
    {"Forward \\\n  10", -1, true, OP_FORWARD, 0, {NK_NUMBER}},
    {"Goto 1, \\\r\n 2", -1, true, OP_GOTO, 0, {NK_NUMBER, NK_NUMBER}},
    {"Forward /* a\n b */ 10", -1, true, OP_FORWARD, 0, {NK_NUMBER}},
    {"/* c */ Forward 1", -1, true, OP_FORWARD, 8, {NK_NUMBER}},
    {"/* only\n a comment */", -1, true, OP_EMPTY, 21, {}},
    {"Print \"a\\/*b\"", -1, true, OP_PRINT, 0, {NK_STRING}},
};

TEST(StatementCompile, CompilesOpIndentAndArguments) {
    for (const GoodCase &c : kGoodCases) {
        SCOPED_TRACE(c.Text);
        const Compiled out = CompileText(c.Text, c.IndentArg, c.SpansLines);
        // Prints the compiler's own message when a case that should compile does not.
        ASSERT_TRUE(out.Ok) << out.Statement->ErrMsg.value_or("");
        EXPECT_EQ(out.Statement->OpCode, c.Op);
        EXPECT_EQ(out.Statement->Indent, c.Indent);
        EXPECT_EQ(ArgKinds(*out.Statement), c.Args);
        EXPECT_FALSE(out.Statement->ErrMsg);
    }
}

struct BadCase {
    const char *Text;
    int IndentArg;
    bool SpansLines;
    const char *Key;
    const char *Message; // none: only the key is checked
};

// A block command with a given indentation, here 0 or 2, is refused with "40" whatever the number
// is. The unknown word is quoted whole at 12 letters, while the one of 16 letters is cut to its
// first 13 and three dots. "Re" fits more than one command, so it gets a question of its own
// instead of the message for unknown words.
const BadCase kBadCases[] = {
    {"Re 5", -1, false, "18", "Did you mean \"Return\", or \"Repeat\", or maybe something else?"},
    {"Frobnicate 1", -1, false, "19", "cannot understand \"Frobnicate\"."},
    {"Abcdefghijkl 1", -1, false, "19", "cannot understand \"Abcdefghijkl\"."},
    {"Abcdefghijklmnop 1", -1, false, "19", "cannot understand \"Abcdefghijklm...\"."},
    // An integer standing alone is read as a (non-keyword) word.
    {"42", -1, false, "19", nullptr},
    {"x + 1", -1, false, "19", nullptr},
    {"If x", 0, false, "40", nullptr},
    {"Repeat 3", 2, false, "40", nullptr},
    {"Background 1, 2", -1, false, "20", "the \"Background\" command cannot have 2 arguments."},
    {"Repeat 1, 2", -1, false, "20", nullptr},
    {"If", -1, false, "20", "the \"If\" command cannot have 0 arguments."},
    {"Break 1", -1, false, "20", nullptr},
    {"Local", -1, false, "2", nullptr},
    {"Local   ", -1, false, "2", nullptr},
    {"Local x+1", -1, false, "14", nullptr},
    {"Local x, 3", -1, false, "14", nullptr},
    {"Local :x", -1, false, "14", nullptr},
    {"f(1) = 2", -1, false, "badASSG", nullptr},
    {"-x = 2", -1, false, "badASSG", nullptr},
    {"3.5", -1, false, "25", "could not understand the line"},
    {"(x)", -1, false, "25", nullptr},
    {"x == 1", -1, false, "25", nullptr},
    {"x=1, y=2", -1, false, "25", nullptr},
    // Parse errors keep the parser's key and text.
    {"Print (1", -1, false, "nprnR0", "a '(' has no matching ')'"},
    {"x = 1 +", -1, false, "39", nullptr},
    {"Forward 1/0", -1, false, "62", nullptr},
    {"x = 1 /* open", -1, true, "cmntNC", nullptr},
    {"/* open\n", -1, true, "cmntNC", nullptr},
};

TEST(StatementCompile, ReportsTheFirstError) {
    for (const BadCase &c : kBadCases) {
        SCOPED_TRACE(c.Text);
        const Compiled out = CompileText(c.Text, c.IndentArg, c.SpansLines);
        ASSERT_FALSE(out.Ok);
        // ErrKey must be known to be set before it is compared as a C string.
        ASSERT_TRUE(out.Statement->ErrKey);
        EXPECT_STREQ(out.Statement->ErrKey, c.Key);
        ASSERT_TRUE(out.Statement->ErrMsg);
        if (c.Message) {
            EXPECT_EQ(*out.Statement->ErrMsg, c.Message);
        }
        // A failed statement keeps no argument trees, even when some were already parsed, as with
        // the two numbers of "Background 1, 2".
        EXPECT_EQ(out.Statement->NumArgs, 0);
    }
}

// However many variables are declared, Local has exactly one argument, a list node. A plain name
// stays a name in it, and a declaration with a value becomes an assignment node with the name on
// its left.
TEST(StatementCompile, LocalWrapsItsDeclarationsInOneNode) {
    const Compiled out = CompileText("Local x, y=3");
    ASSERT_TRUE(out.Ok);
    ASSERT_EQ(out.Statement->NumArgs, 1);
    const Q9_ObjNode &list = *out.Statement->Args[0];
    ASSERT_EQ(list.Type, NK_LOCALARGS);
    ASSERT_EQ(list.NumItems, 2);
    EXPECT_EQ(list.Items[0]->Type, NK_NAME);
    EXPECT_EQ(list.Items[1]->Type, NK_ASSIGN);
    EXPECT_STREQ(list.Items[1]->Left->LowerName(), "y");
}

TEST(StatementCompile, AssignmentKeepsTargetAndValue) {
    const Compiled out = CompileText("Total = Total + 1");
    ASSERT_TRUE(out.Ok);
    ASSERT_EQ(out.Statement->NumArgs, 2);
    // LowerName gives the name in lower case, which is how Total is found as "total".
    EXPECT_STREQ(out.Statement->Args[0]->LowerName(), "total");
    EXPECT_EQ(out.Statement->Args[1]->Type, NK_ADD);
}

TEST(StatementCompile, StatementLengthLimitIs999) {
    // Three characters of code and 996 blanks make exactly 999. Trailing blanks count toward the
    // limit, so one more is already too long.
    const std::string longest = "x=1" + std::string(Q9_Statement::MaxLength - 3, ' ');
    ASSERT_EQ(longest.size(), 999u);
    EXPECT_TRUE(CompileText(longest).Ok);

    const Compiled tooLong = CompileText(longest + " ");
    ASSERT_FALSE(tooLong.Ok);
    EXPECT_STREQ(tooLong.Statement->ErrKey, "15");
    EXPECT_EQ(*tooLong.Statement->ErrMsg, "cannot handle this  LONG  line");

    // The limit holds for continued statements too; cleaning never reads past it.
    const std::string continued = "x=1 \\\n" + std::string(993, ' ');
    // The first line is 6 bytes with its backslash and line end, and 993 blanks bring it to 999,
    // the longest allowed length. The length is measured on the raw text, so the joined lines give
    // no extra room.
    EXPECT_TRUE(CompileText(continued, -1, true).Ok);
    EXPECT_STREQ(CompileText(continued + " ", -1, true).Statement->ErrKey, "15");
}

TEST(StatementCompile, CompilesOnlyItsOwnCharacters) {
    // The driver hands over a window into the whole program text: nothing after SrcLen counts.
    const std::string text = "Forward 10; Right 5";
    // The length of 10 covers "Forward 10" and ends just before the ';', so the Right behind it
    // must neither be compiled nor cause an error.
    Q9_Statement statement(nullptr, 0, 0, 10);
    ASSERT_TRUE(statement.Compile(text.data(), -1, false));
    EXPECT_EQ(statement.OpCode, OP_FORWARD);
}

} // namespace
