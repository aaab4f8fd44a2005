/*
 * Parses short expression texts into Q9_ObjNode trees and compares the outcome with what is
 * expected: the printed form, the node types, the computed value or the error key. Most tests go
 * through Parsed, which runs the parse in its constructor and keeps the tree, the error and the
 * result together for the checks that follow. Large tables hold one source text per row, and
 * smaller tests cover limits, reuse of a node and ownership. The later tests build nodes by hand
 * and call Reduce, ToText and MoveFrom directly.
 */
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/value_ops.h"
#include "core/var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace q9;

namespace {

// The source string is often a temporary that is gone once the constructor returns, so the tree
// and the error must not point into it.
struct Parsed {
    Q9_ObjNode node;
    Q9_ParseError error;
    bool ok = false;

    explicit Parsed(const std::string &text) {
        // The text is passed with its length rather than as a C string, so a NUL byte inside it
        // reaches the parser along with the bytes behind it.
        ok = node.ParseString(text.data(), text.size(), error);
    }
};

// Evaluates a tree made only of literals and operators, through the shared operator function,
// so that unfolded constant trees ("-2^2") can be checked for their value.
double ConstantValue(const Q9_ObjNode *n) {
    if (n->Type == NK_NUMBER) return n->Data.Num;
    // A unary operator keeps its operand in Right, and Left is not touched here.
    if (n->Type == NK_NEG || n->Type == NK_NOT)
        return ApplyUnaryOperator(n->Type, Q9_Value::OfNumber(ConstantValue(n->Right))).AsNumber();
    // This is an EXPECT because the ASSERT macros return without a value and so cannot be used in
    // a function returning double. For "-2^2" the left side gives -2 and the right side 2, so the
    // power is 4.
    EXPECT_TRUE(IsBinaryOperator(n->Type)) << n->ToText();
    return ApplyBinaryOperator(n->Type, Q9_Value::OfNumber(ConstantValue(n->Left)),
                               Q9_Value::OfNumber(ConstantValue(n->Right)))
        .AsNumber();
}

// n tokens: "1+1+...": an odd count ends with a number, an even count with a '+'.
std::string TokenChain(int n) {
    // Each character is one token, so the length of the text equals n: n = 4 gives "1+1+".
    std::string text = "1";
    for (int i = 1; i < n; ++i)
        text += i % 2 ? "+" : "1";
    return text;
}

// Nested(2, "x") gives "((x))".
std::string Nested(int depth, const std::string &inner) {
    return std::string(depth, '(') + inner + std::string(depth, ')');
}

// ---------------------------------------------------------------------------------------------

struct TextCase {
    const char *Source;
    const char *Text; // ToText of the parsed tree
};

TEST(ObjNodeParse, BuildsTheExpectedTree) {
    // ToText puts parentheses around each operator node, which makes the grouping visible: 2^3^2
    // gives 64 because it is read as (2^3)^2, where the other grouping would give 512. Where the
    // operands stay apart, as in "7 % -2.6", the unfolded minus is a node and not a number, so the
    // operator above it cannot fold either. Printed numbers are shortened, as in 0.33333 for 1/3.
    const TextCase cases[] = {
        // Folding and precedence: every class associates to the left, also ^ and =.
        {"2+3*4", "14"},
        {"2*3+4", "10"},
        {"10-4-3", "3"},
        {"2^3^2", "64"},
        {"((1+2))*3", "9"},
        {"a + b % c", "((a + b) % c)"},
        {"a * b + c ^ d", "((a * b) + (c ^ d))"},
        {"x = a & b", "((x = a) & b)"},
        {"x = y = 3", "((x = y) = 3)"},
        {"a | b & c", "(a | (b & c))"},
        {"a . b == c", "((a . b) == c)"},
        {"3 = 4", "(3 = 4)"}, // an assignment is never folded
        // Unary operators bind tighter than every two-operand operator and are never folded.
        {"-x^2", "(( - x) ^ 2)"},
        {"-2^2", "(( - 2) ^ 2)"},
        {"1 - -2", "(1 - ( - 2))"},
        {"2 * -3", "(2 * ( - 3))"},
        {"!-x", "( ! ( - x))"},
        {"- -x", "( - ( - x))"},
        {"!a & b", "(( ! a) & b)"},
        // Folding follows the shared operator rules.
        {"3 == 3", "1"},
        {"\"b\" < \"a\"", "(\"b\" < \"a\")"}, // only '.' folds strings
        {"1 | 0", "1"},
        {"0.9 & 1", "0"},
        {"7 % -2.6", "(7 % ( - 2.6))"},
        {"1 . 2", "\"12\""},
        {"\"a\" . \"b\"", "\"ab\""},
        {"\"a\" . 1", "(\"a\" . 1)"},
        {"1/3 . \"\"", "(0.33333 . \"\")"},
        {"x % 0", "(x % 0)"},
        // Operator spellings, the single-byte operators and their printed forms.
        {"a != b", "(a \xAD b)"},
        {"a \xAD b", "(a \xAD b)"},
        {"a <= b", "(a <= b)"},
        {"a \xB2 b", "(a <= b)"},
        {"a >= b", "(a >= b)"},
        {"a \xB3 b", "(a >= b)"},
        {"a<b", "(a < b)"},
        {"a>b", "(a > b)"},
        {"a|b", "(a | b)"},
        {"\xB9", "3.1416"},
        {"2*\xB9*r", "(6.2832 * r)"},
        // Names, prefixes, elements, calls, list literals.
        {"MyVar", "MyVar"},
        {"_a1\x85", "_a1\x85"},
        {":X", ":X"},
        {"::Y", "::Y"},
        {"A{1}", "A{1}"},
        {":A{k}", ":A{k}"},
        {"::L[2]", "::L[2]"},
        {"A{x}[2]", "A{x}[2]"},
        {":A{x}[2]", ":A{x}[2]"},
        {"L[1]{k}[2]", "L[1]{k}[2]"},
        {"BB[1,0]", "BB[1][0]"},
        {"F(1,x)", "F(1, x)"},
        {"f()", "f()"},
        {"f(g(1), [2])", "f(g(1), [2])"},
        {"$f(1)", "$f(1)"},
        {"$abs(1, 2)", "$abs(1, 2)"}, // through $ the callee is found at run time
        {"abs(-1)", "BUILT_IN(( - 1))"},
        {"Format(\"%d %d\", 1, 2)", "BUILT_IN(\"%d %d\", 1, 2)"},
        {"sprintf(\"x\")", "BUILT_IN(\"x\")"},
        {"[[1,2],3]", "[[1, 2], 3]"},
        {"[]", "[]"},
        {"[x]", "[x]"},
        {"[1] . [2]", "([1] . [2])"},
        {"(x)", "x"},
        // Strings: escapes, embedded expressions.
        {"\"a\\\"b\"", "\"a\\\"b\""},
        {"\"a\\\\b\"", "\"a\\\\b\""},
        {"\"a\\|b\"", "\"a\\|b\""},
        {"\"a\\nb\"", "\"a\\nb\""},
        {"\"\\q\"", "\"q\""},
        {"\"a|x|b\"", "((\"a\" . x) . \"b\")"},
        {"\"|x|\"", "x"},
        {"\"|1+2|\"", "3"},
        {"\"n=|n|\"", "(\"n=\" . n)"},
        {"\"|a||b|\"", "(a . b)"},
        {"\"|a|\\|\"", "(a . \"\\|\")"},
        // End of text: comments, line ends, NUL; blanks before tokens.
        {"1 // comment", "1"},
        {"1\n2", "1"},
        {"1\r2", "1"},
        {" \t 7", "7"},
    };
    for (const TextCase &c : cases) {
        Parsed p(c.Source);
        // A failed parse ends the whole test here, since the printed form of a failed tree would
        // say nothing useful.
        ASSERT_TRUE(p.ok) << c.Source << ": " << p.error.Text;
        EXPECT_EQ(p.node.ToText(), c.Text) << c.Source;
        EXPECT_EQ(p.error.Key, nullptr);
    }
}

struct ValueCase {
    const char *Source;
    double Value;
};

TEST(ObjNodeParse, NumberLiteralsAndConstantTrees) {
    // Exponents out of range are not errors: 1e999 becomes infinity and 1e-999 becomes 0. The
    // remainder takes the sign of the left operand, so 7 % -2.6 is 1 and not negative.
    const ValueCase cases[] = {
        {"1e5", 100000}, {"1E2", 100},    {"1e-5", 1e-5}, {"2.5", 2.5},
        {"1.", 1},       {"1.e2", 100},   {"007", 7},     {"\xB9", 3.141592653589793},
        {"-2^2", 4},     {"- -3", 3},     {"2 * -3", -6}, {"!0", 1},
        {"!-1", 0},      {"1 - -2", 3},   {"2^3^2", 64},  {"1e999", HUGE_VAL},
        {"1e-999", 0},   {"7 % -2.6", 1},
    };
    for (const ValueCase &c : cases) {
        Parsed p(c.Source);
        ASSERT_TRUE(p.ok) << c.Source << ": " << p.error.Text;
        // The comparison is exact, without a tolerance, so a literal must be converted to the very
        // same double that the C++ compiler produces.
        EXPECT_EQ(ConstantValue(&p.node), c.Value) << c.Source;
    }
    // The minus belongs to the exponent, so the text is a single number and not a subtraction.
    EXPECT_EQ(Parsed("1e-5").node.Type, NK_NUMBER);
}

// ---------------------------------------------------------------------------------------------

struct ErrorCase {
    const char *Source;
    const char *Key;
    // Rows with only two values leave this null, and the check of the message text is then skipped
    // for them.
    const char *Shown = nullptr; // a part of the message text, where it shows the input
};

TEST(ObjNodeParse, ReportsTheFirstError) {
    // Number errors show the text up to and including the character that broke the rule, so
    // "1.2.3" reports "1.2.". The innermost open bracket decides which bracket error is raised:
    // "([)]" complains about the square one. In "abs((1,2), 3)" the inner list counts as one
    // argument, which makes two in all. A literal zero divisor is an error even when the left side
    // is unknown, whereas "x % 0" parses and "1 % 0" does not.
    const ErrorCase cases[] = {
        // Tokenizer.
        {"#", "giveUP"},
        {"x \xC0", "giveUP"},
        {"x !", "giveUP"},
        {"x :", "giveUP"},
        {"x <", "giveUP"},
        {"x =", "giveUP"},
        {"x >", "giveUP"},
        {"x <\n1", "giveUP"},
        {"\"abc", "quote1"},
        {"\"abc\\\"", "quote1"},
        {"\"ab\\", "quote1"},
        {"1.2.3", "42", "\"1.2.\""},
        {"1e5.2", "43", "\"1e5.\""},
        {"1.5e.2", "43", "\"1.5e.\""},
        {"1e5e2", "44", "\"1e5e\""},
        {"12abc", "45", "\"12a\""},
        {"3_", "45", "\"3_\""},
        {"3\x85", "45", "\"3\x85\""},
        {"1e+5", "60", "\"1e\""},
        {"1e", "60", "\"1e\""},
        {"2 * 1e-", "60", "\"1e-\""},
        {"\"a|b\"", "50"},
        {"\"a|1 2|\"", "38"}, // the inner error is the error of the whole
        {"\"|(|\"", "nprnR0"},
        // Parser.
        {"", "25"},
        {"// only a comment", "25"},
        {"()", "25"},
        {"1 * + 2", "25"},
        {"1 ! 2", "25"}, // a '!' without an operand
        {"!+1", "25"},
        {"1 2", "38"},
        {"f(1)(2)", "38"},
        {"f(1)[2]", "38"},
        {"(a)(b)", "38"},
        {"1 *", "39"},
        {"-", "39"},
        {"+", "39"},
        {"x + ()", "39"}, // an empty group disappears
        {"1,,2", "52"},
        {",1", "52"},
        {"1,", "52"},
        {"f(1,)", "52"},
        {"L[]", "53"},
        {"A{}", "54"},
        {"A{1,2}", "56"},
        {"{1}", "57"},
        {"x + {1}", "57"},
        {"\"|1,2|\"", "58"},
        {"f(\"|1,2|\")", "58"},
        {"L[1](2)", "59"},
        {"A{1}(2)", "59"},
        {"x/0", "62"},
        {"1/0", "62"},
        {"f(x)/0.0", "62"},
        {"5 % 0.4", "62"},
        {"2 + 1 % 0", "62"},
        {"abs()", "bifBA", "'abs' requires 1 parameters, but you specified 0"},
        {"ABS(1,2)", "bifBA", "'ABS' requires 1 parameters, but you specified 2"},
        {"format()", "bifBA"},
        {"sprintf()", "bifBA"},
        {"abs((1,2), 3)", "bifBA"},
        {":f(1)", "illegC"},
        {": 3", "illegC"},
        {":(x)", "illegC"},
        {"::3", "illegG"},
        {"::", "illegG"},
        {":: :x", "illegG"},
        {"$x", "illegD"},
        {"$", "illegD"},
        {"$$f()", "illegD"},
        {"$ 1 + f()", "illegD"},
        {"f() $", "illegD"},
        {"$L[1]", "illegD"},
        {"(1", "nprnR0"},
        {"(", "nprnR0"},
        {"(]", "nprnR0"},
        {"1)", "nprnR1"},
        {"[1", "nprnS0"},
        {"([)]", "nprnS0"},
        {"1]", "nprnS1"},
        {"{1", "nprnC0"},
        {"1}", "nprnC1"},
    };
    for (const ErrorCase &c : cases) {
        Parsed p(c.Source);
        EXPECT_FALSE(p.ok) << c.Source;
        ASSERT_TRUE(p.error.Failed()) << c.Source;
        EXPECT_STREQ(p.error.Key, c.Key) << c.Source << ": " << p.error.Text;
        // After a failure the node itself is marked as well, so a caller that holds only the tree
        // can still tell.
        EXPECT_EQ(p.node.Type, NK_ERROR) << c.Source;
        EXPECT_FALSE(p.error.Text.empty()) << c.Source;
        if (c.Shown) {
            EXPECT_NE(p.error.Text.find(c.Shown), std::string::npos) << p.error.Text;
        }
    }
}

TEST(ObjNodeParse, MessagesComeFromTheCatalogue) {
    // The whole text is compared here, with the piece of the number already filled in. Message
    // "62" has no placeholder, so a plain lookup is enough for it.
    Parsed p("1.2.3");
    EXPECT_EQ(p.error.Text, FormatMsg(MSG_ETC, "42", "1.2."));
    Parsed q("x/0");
    EXPECT_EQ(q.error.Text, GetMsg(MSG_ETC, "62"));
}

TEST(ObjNodeParse, BuiltInArityIsCheckedAtParseTime) {
    // Format takes one argument or more, abs exactly one and seconds none, so the same key covers
    // both too few and too many.
    EXPECT_TRUE(Parsed("format(1)").ok);
    EXPECT_TRUE(Parsed("format(1,2,3)").ok);
    EXPECT_TRUE(Parsed("abs(1)").ok);
    EXPECT_TRUE(Parsed("seconds()").ok);
    EXPECT_STREQ(Parsed("seconds(1)").error.Key, "bifBA");
    // Built-in names match in any letter case. The whole name has to match, though: abs2 below
    // becomes an ordinary call.
    Parsed call("Abs(x)");
    ASSERT_TRUE(call.ok);
    EXPECT_EQ(call.node.Type, NK_BCALL);
    EXPECT_NE(call.node.Data.BuiltIn, nullptr);
    EXPECT_EQ(Parsed("abs2(x)").node.Type, NK_UCALL);
    // A leading $ leaves the callee open until run time, so the name is not tied to the built-in
    // and its arity is not checked.
    EXPECT_EQ(Parsed("$abs(x)").node.Type, NK_DCALL);
}

TEST(ObjNodeParse, NumberLengthLimit) {
    // 95 digits are the longest number accepted, and one more fails.
    EXPECT_TRUE(Parsed(std::string(95, '1')).ok);
    EXPECT_STREQ(Parsed(std::string(96, '1')).error.Key, "23");
    // The length error wins over the letter after the digits, which in a shorter number would give
    // key "45".
    EXPECT_STREQ(Parsed(std::string(500, '7') + "x").error.Key, "23");
}

TEST(ObjNodeParse, BarLimitInStrings) {
    std::string ok = "\"";
    // Each round adds one embedded expression with two bars, so 14 rounds give 28.
    for (int i = 0; i < 14; ++i)
        ok += "|1|";
    ok += "\"";
    Parsed p(ok); // 28 bars
    ASSERT_TRUE(p.ok) << p.error.Text;
    // A string joined with a number does not fold, so the chain of 14 ones still ends in a
    // concatenation node.
    EXPECT_EQ(p.node.Type, NK_CONCAT);
    EXPECT_STREQ(Parsed("\"" + std::string(30, '|') + "\"").error.Key, "51");
    // With 31 bars one is left without a partner, which would give key "50" in a short string, but
    // the limit is reported instead.
    EXPECT_STREQ(Parsed("\"" + std::string(31, '|') + "\"").error.Key, "51");
}

// ---------------------------------------------------------------------------------------------

TEST(ObjNodeParse, TokenLimit) {
    // 199 tokens are 100 ones and 99 plus signs, so the folded result is 100.
    Parsed most(TokenChain(199));
    ASSERT_TRUE(most.ok) << most.error.Text;
    EXPECT_EQ(most.node.ToText(), "100");
    // The chain of 200 also ends in a '+' without an operand, yet the limit is what gets reported.
    // The chain of 201 is well formed, so there the length is the only possible cause.
    EXPECT_STREQ(Parsed(TokenChain(200)).error.Key, "35");
    EXPECT_STREQ(Parsed(TokenChain(201)).error.Key, "35");
    EXPECT_STREQ(Parsed(TokenChain(1000)).error.Key, "35");
    // Depth of nesting is bounded by the token limit: 99 pairs and one operand.
    Parsed deep(Nested(99, "x"));
    ASSERT_TRUE(deep.ok) << deep.error.Text;
    EXPECT_EQ(deep.node.ToText(), "x");
    // These are 81 tokens, well under the limit. Unlike parentheses, which vanish from the tree,
    // each pair of square brackets is a node and has to print back.
    const std::string lists = std::string(40, '[') + "1" + std::string(40, ']');
    Parsed deepLists(lists);
    ASSERT_TRUE(deepLists.ok) << deepLists.error.Text;
    EXPECT_EQ(deepLists.node.ToText(), lists);
}

TEST(ObjNodeParse, CommaLists) {
    Parsed top("1, x, 3");
    ASSERT_TRUE(top.ok);
    ASSERT_EQ(top.node.Type, NK_COMMALIST);
    // The count is asserted before Items is indexed, so a short list stops the test instead of
    // reading past its end.
    ASSERT_EQ(top.node.NumItems, 3);
    EXPECT_EQ(top.node.Items[1]->ToText(), "x");

    // A parenthesized comma list is a value that fails only when evaluated.
    Parsed assign("x = (1,2)");
    ASSERT_TRUE(assign.ok) << assign.error.Text;
    ASSERT_EQ(assign.node.Type, NK_ASSIGN);
    EXPECT_EQ(assign.node.Right->Type, NK_COMMALIST);

    // The outer parentheses belong to the call and the inner ones make a single comma list, so the
    // call has one argument. Without the inner pair, as in "f(1,2)" below, there are two.
    Parsed one("f((1,2))");
    ASSERT_TRUE(one.ok) << one.error.Text;
    ASSERT_EQ(one.node.Type, NK_UCALL);
    ASSERT_EQ(one.node.NumItems, 1);
    EXPECT_EQ(one.node.Items[0]->Type, NK_COMMALIST);
    EXPECT_EQ(one.node.Items[0]->NumItems, 2);

    Parsed two("f(1,2)");
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.node.NumItems, 2);

    // The same rule holds inside square brackets: the list has one item, and that item is the
    // comma list.
    Parsed literal("[(1,2)]");
    ASSERT_TRUE(literal.ok);
    ASSERT_EQ(literal.node.NumItems, 1);
    EXPECT_EQ(literal.node.Items[0]->Type, NK_COMMALIST);
}

TEST(ObjNodeParse, TreeShapes) {
    Parsed element("BB[1,0]"); // the element 0 of the element 1 of BB
    ASSERT_TRUE(element.ok);
    ASSERT_EQ(element.node.Type, NK_LELEM);
    // The last index sits at the root and the earlier ones lie deeper on the left. The type of
    // each node is asserted before its children are followed, because they might be null
    // otherwise.
    EXPECT_EQ(element.node.Right->Data.Num, 0);
    ASSERT_EQ(element.node.Left->Type, NK_LELEM);
    EXPECT_EQ(element.node.Left->Right->Data.Num, 1);
    EXPECT_EQ(element.node.Left->Left->Type, NK_NAME);

    // The pieces join from the left, as ("a" . x) . "b", so the last piece is the right child of
    // the root.
    Parsed concat("\"a|x|b\"");
    ASSERT_TRUE(concat.ok);
    ASSERT_EQ(concat.node.Type, NK_CONCAT);
    EXPECT_EQ(concat.node.Right->Type, NK_STRING);
    ASSERT_EQ(concat.node.Left->Type, NK_CONCAT);
    EXPECT_EQ(concat.node.Left->Left->Type, NK_STRING);
    EXPECT_EQ(concat.node.Left->Right->Type, NK_NAME);

    Parsed nested("[[1,2],3]");
    ASSERT_TRUE(nested.ok);
    ASSERT_EQ(nested.node.Type, NK_LISTLIT);
    ASSERT_EQ(nested.node.NumItems, 2);
    EXPECT_EQ(nested.node.Items[0]->Type, NK_LISTLIT);
    EXPECT_EQ(nested.node.Items[0]->NumItems, 2);

    // At the start of an operand '*' is an indirection and not a multiplication, and the colon
    // prefixes select a different node type for names and for both kinds of element.
    const std::pair<const char *, int> kinds[] = {
        {"*x", NK_INDIRECT},   {":x", NK_CNAME},      {"::x", NK_GNAME},    {"A{1}", NK_AELEM},
        {":A{1}", NK_CAELEM},  {"::A{1}", NK_GAELEM}, {"L[1]", NK_LELEM},   {":L[1]", NK_CLELEM},
        {"::L[1]", NK_GLELEM}, {"\"s\"", NK_STRING},  {"x = 1", NK_ASSIGN}, {"f(*x)", NK_UCALL},
    };
    for (const auto &[source, kind] : kinds) {
        Parsed p(source);
        ASSERT_TRUE(p.ok) << source;
        EXPECT_EQ(p.node.Type, kind) << source;
    }
    EXPECT_EQ(Parsed("f(*x)").node.Items[0]->Type, NK_INDIRECT);
    // The star is not part of the name. The temporary lives until the comparison is done, so the
    // pointer taken from its node is still valid there.
    EXPECT_STREQ(Parsed("*Ab").node.WrittenName(), "Ab");
}

TEST(ObjNodeParse, NameBufferHoldsLowerAndWrittenForms) {
    // The byte 0x85 is valid in a name and is left as it is by the lowering. A hex escape in C++
    // takes in all hex digits that follow it, so the character after it must not be one: Z is
    // fine, while A would change the byte.
    Parsed p("MyVar\x85Z");
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(p.node.LowerName(), "myvar\x85z");
    EXPECT_STREQ(p.node.WrittenName(), "MyVar\x85Z");
    Parsed call("$Go(1)");
    ASSERT_TRUE(call.ok);
    // The $ marks the call but is left out of both forms of the name.
    EXPECT_STREQ(call.node.LowerName(), "go");
    EXPECT_STREQ(call.node.WrittenName(), "Go");
}

TEST(ObjNodeParse, StringLiteralsDecodeEscapes) {
    // The escape \n is stored as a carriage return, and an unknown escape such as \q just loses
    // its backslash. Inside quotes the bytes 0xB9 and 0xAD are ordinary characters, although
    // outside they stand for a number and an operator.
    const std::pair<const char *, const char *> cases[] = {
        {"\"a\\nb\"", "a\rb"},        {"\"a\\\"b\"", "a\"b"}, {"\"\\\\\"", "\\"},
        {"\"a\\|b\"", "a|b"},         {"\"\"", ""},           {"\"x\\q\"", "xq"},
        {"\"\xB9\xAD\"", "\xB9\xAD"},
    };
    for (const auto &[source, value] : cases) {
        Parsed p(source);
        ASSERT_TRUE(p.ok) << source;
        ASSERT_EQ(p.node.Type, NK_STRING);
        EXPECT_STREQ(p.node.Data.Str, value) << source;
    }
}

TEST(ObjNodeParse, ReusingANodeFreesTheOldTree) {
    // One node and one error object serve all the calls on purpose: each parse must drop the
    // previous tree and reset the previous error.
    Q9_ObjNode node;
    Q9_ParseError error;
    const char *text = "f(a, [1, b], c{2})";
    ASSERT_TRUE(node.ParseString(text, std::strlen(text), error));
    // One character less cuts off the closing parenthesis of the call, so the parse fails after
    // parts of a tree have been read.
    EXPECT_FALSE(node.ParseString(text, std::strlen(text) - 1, error));
    EXPECT_STREQ(error.Key, "nprnR0");
    ASSERT_TRUE(node.ParseString("\"ok\"", 4, error));
    // Success has to clear the key and the text left by the failed call before it.
    EXPECT_EQ(error.Key, nullptr);
    EXPECT_TRUE(error.Text.empty());
    // The length bounds the text: the rest is not read.
    ASSERT_TRUE(node.ParseString("12345", 2, error));
    EXPECT_EQ(node.ToText(), "12");
}

TEST(ObjNodeParse, ArbitraryBytesNeverCrash) {
    // Every byte at every position of a small template: the parse either succeeds or fails
    // with a key, and the sanitizers watch the rest.
    const std::string base = "a(\"|b|\"[1]){2}";
    // The upper bound is inclusive, so a byte is also appended after the last character: 15
    // positions times 256 values make 3840 parses.
    for (size_t at = 0; at <= base.size(); ++at) {
        // The counter is an int because an unsigned char would wrap to 0 after 255 and the loop
        // would not end.
        for (int b = 0; b < 256; ++b) {
            std::string text = base;
            text.insert(at, 1, static_cast<char>(b));
            Parsed p(text);
            EXPECT_EQ(p.ok, !p.error.Failed());
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST(ObjNodeReduce, DivisionByZeroFreesTheOperands) {
    Q9_ObjNode node;
    Q9_ParseError error;
    // Reduce takes over both operands, on failure as well: the test keeps no pointer to them, so
    // nothing else could free them.
    node.Reduce(Q9_ObjNode::MakeString("x"), Q9_ObjNode::MakeNumber(0), NK_DIV, error);
    EXPECT_STREQ(error.Key, "62");
    EXPECT_EQ(node.Type, NK_ERROR);
}

TEST(ObjNodeReduce, FoldsThroughTheSharedOperators) {
    Q9_ObjNode node;
    Q9_ParseError error;
    node.Reduce(Q9_ObjNode::MakeNumber(7.5), Q9_ObjNode::MakeNumber(2), NK_MOD, error);
    EXPECT_FALSE(error.Failed());
    ASSERT_EQ(node.Type, NK_NUMBER);
    // The expected 0 fits operands rounded to whole numbers, 8 % 2. Cutting 7.5 down to 7 would
    // give 1, and a floating-point remainder would give 1.5.
    EXPECT_EQ(node.Data.Num, 0);
    // The node still holds the number from the first call and is overwritten. A number and a
    // string do not fold, so both operands stay visible in the text.
    node.Reduce(Q9_ObjNode::MakeNumber(1.0 / 3), Q9_ObjNode::MakeString("!"), NK_CONCAT, error);
    EXPECT_EQ(node.ToText(), "(0.33333 . \"!\")");
}

TEST(ObjNodeReduceDeathTest, UnknownOperatorIsAnInternalError) {
    // NK_NOT takes one operand, so Reduce has no rule for it with two. The exit code is checked
    // exactly here, where the message tests accept any code other than 0.
    EXPECT_EXIT(
        {
            Q9_ObjNode node;
            Q9_ParseError error;
            node.Reduce(Q9_ObjNode::MakeNumber(1), Q9_ObjNode::MakeNumber(2), NK_NOT, error);
        },
        testing::ExitedWithCode(70), "Q9_ObjNode::Reduce Op=0x000000A0");
}

// ---------------------------------------------------------------------------------------------

TEST(ObjNodeText, StringsPrintEscaped) {
    const std::pair<const char *, const char *> cases[] = {
        {"a\r\nb", "\"a\\nb\""},
        {"a\nb", "\"a\\nb\""},
        {"a\rb", "\"a\\nb\""},
        {"\r\n\r\n", "\"\\n\\n\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a|b", "\"a\\|b\""},
        {"c:\\d", "\"c:\\\\d\""},
        {"", "\"\""},
    };
    // The comparison runs both ways: the value must print as the text, and the text must parse
    // back to the value with its line ends unified.
    for (const auto &[value, text] : cases) {
        Q9_ObjNode *node = Q9_ObjNode::MakeString(value);
        EXPECT_EQ(node->ToText(), text);
        // The printed form parses back to the same string (CR LF becomes CR).
        Parsed back(text);
        ASSERT_TRUE(back.ok) << text;
        ASSERT_EQ(back.node.Type, NK_STRING);
        std::string expected = value;
        // Pairs of CR LF have to be merged before single LFs are changed. The other order would
        // turn each pair into two CRs, whereas "a\r\nb" has to end up as "a\rb".
        for (size_t i; (i = expected.find("\r\n")) != std::string::npos;)
            expected.replace(i, 2, "\r");
        for (char &c : expected)
            c = c == '\n' ? '\r' : c;
        EXPECT_EQ(back.node.Data.Str, expected);
        // This node was never handed to a tree or to Reduce, so the test has to delete it.
        delete node;
    }
}

TEST(ObjNodeText, ListValues) {
    // The test deletes nothing itself: the inner list goes into the outer one, and the outer one
    // into the node.
    auto *inner = new Q9_List;
    inner->Append(Q9_Var::MakeNumber(2));
    auto *list = new Q9_List;
    list->Append(Q9_Var::MakeNumber(1.0 / 3));
    list->Append(Q9_Var::MakeString("a\"|"));
    list->Append(Q9_Var::MakeList(inner));
    // This kind of value has no printed form inside a list, so a mark with its kind code takes its
    // place and the items after it are still printed.
    list->Append(Q9_Var::MakeAArray(new Q9_VarTable(16)));
    list->Set(5, Q9_Var::MakeNumber(5)); // leaves a hole at 4
    Q9_ObjNode node(NK_LISTVALUE);
    node.Data.List = list;
    // Strings inside a list are escaped like literals, inner lists print in the same way, and the
    // hole shows up as an empty string.
    EXPECT_EQ(node.ToText(), "[0.33333, \"a\\\"\\|\", [2], (**INTERNAL ERR 0xD5**), \"\", 5]");
}

TEST(ObjNodeText, UnknownKindsPrintAnInternalErrorMark) {
    // A comma list has no printed form of its own. ToText puts the mark into its result rather
    // than ending the process as InternalError does, so it can still be used while reporting a
    // problem.
    Q9_ObjNode node(NK_COMMALIST);
    EXPECT_EQ(node.ToText(), "(**INTERNAL ERR 0xCA**)");
    Q9_ObjNode bad(0x1234);
    EXPECT_EQ(bad.ToText(), "(**INTERNAL ERR 0x1234**)");
}

TEST(ObjNodeOwnership, MoveFromHandsOverTheParts) {
    Parsed p("f(a, [1], b{2})");
    ASSERT_TRUE(p.ok);
    Q9_ObjNode target;
    target.MoveFrom(p.node);
    // Both nodes are destroyed at the end of the test, so the source must have given up its parts,
    // or they would be freed twice.
    EXPECT_EQ(p.node.Type, NK_MOVED);
    EXPECT_EQ(target.ToText(), "f(a, [1], b{2})");
    // Clear leaves a node that looks newly made, with no pointer to the old items, so its
    // destructor has nothing left to free.
    target.Clear();
    EXPECT_EQ(target.Type, NK_FRESH);
    EXPECT_EQ(target.Items, nullptr);
}

} // namespace
