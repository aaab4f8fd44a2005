// The expression parser's own pieces, shared by its tokenizer (tokenizer.cpp) and its passes
// (expression_parser.cpp): byte classes, token rules, brackets, token slots and the Parser.
//
// One parse works on a fixed array of MaxTokens token slots on the caller's stack. Punctuation
// and operator tokens hold no node, so only operands and the finished tree touch the heap. Each
// pass compacts its slice of the slot array in place; a slot whose node has moved on is left
// empty, so that after a failure the parser frees exactly the nodes still sitting in slots.
#pragma once

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/operators.h"
#include "platform/portable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace q9::parsing {

// The double nearest to pi: the value of the byte 0xB9 in program text.
inline constexpr double kPi = 3.141592653589793;
// A number literal longer than this is rejected ("23").
inline constexpr size_t kMaxNumberLength = 95;
// Unescaped bars one string literal may hold; one more is "51".
inline constexpr int kMaxBars = 29;

// Byte classes. Program text is bytes: classify them as unsigned, never through the C locale.

inline bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The bytes 0x80 to 0x9F count as letters whatever character set the editor shows.
inline bool IsNameStart(unsigned char c) {
    return IsLetter(c) || c == '_' || (c >= 0x80 && c <= 0x9F);
}
inline bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || IsDigit(c);
}

// Operator and punctuation spellings. Rules sharing a first byte are adjacent, longer first, so
// the first rule that matches wins. A rule that needs more text fails with "giveUP" as the last
// character of the text.

struct TokenRule {
    std::string_view Text;
    int Kind;
    bool NeedsMoreText;
};

inline constexpr TokenRule kTokenRules[] = {
    {"//", NK_END, false},   {"/", NK_DIV, false},      {"!=", NK_NE, false},
    {"!", NK_NOT, true},     {"::", NK_DCOLON, false},  {":", NK_COLON, true},
    {"<=", NK_LE, false},    {"<", NK_LT, true},        {"==", NK_EQ, false},
    {"=", NK_ASSIGN, true},  {">=", NK_GE, false},      {">", NK_GT, true},
    {"\xAD", NK_NE, false},  {"\xB2", NK_LE, false},    {"\xB3", NK_GE, false},
    {"$", NK_DOLLAR, false}, {"%", NK_MOD, false},      {"&", NK_AND, false},
    {"(", NK_LPAREN, false}, {")", NK_RPAREN, false},   {"*", NK_MUL, false},
    {"+", NK_ADD, false},    {",", NK_COMMA, false},    {"-", NK_SUB, false},
    {".", NK_CONCAT, false}, {"[", NK_LBRACKET, false}, {"]", NK_RBRACKET, false},
    {"^", NK_POW, false},    {"{", NK_LBRACE, false},   {"}", NK_RBRACE, false},
    {"|", NK_OR, false},
};
inline constexpr int kNumTokenRules = static_cast<int>(std::size(kTokenRules));

constexpr unsigned char FirstByte(const TokenRule &rule) {
    return static_cast<unsigned char>(rule.Text[0]);
}

// First rule per first byte; kNumTokenRules where no rule starts with the byte.
constexpr std::array<unsigned char, 256> BuildRuleIndex() {
    std::array<unsigned char, 256> index{};
    index.fill(kNumTokenRules);
    for (int i = kNumTokenRules - 1; i >= 0; --i)
        index[FirstByte(kTokenRules[i])] = static_cast<unsigned char>(i);
    return index;
}
inline constexpr std::array<unsigned char, 256> kRuleIndex = BuildRuleIndex();

constexpr bool RulesGroupedByFirstByte() {
    for (int i = 1; i < kNumTokenRules; ++i) {
        for (int j = 0; j + 1 < i; ++j) {
            if (FirstByte(kTokenRules[j]) == FirstByte(kTokenRules[i]) &&
                FirstByte(kTokenRules[i - 1]) != FirstByte(kTokenRules[i]))
                return false;
        }
    }
    return true;
}
static_assert(RulesGroupedByFirstByte(), "token rules with one first byte must be adjacent");

// Brackets and the groups they form.

struct BracketInfo {
    int Open, Close, Group;
    const char *Unmatched; // an opening bracket without its partner
    const char *Stray;     // a closing bracket without an opening one
};

inline constexpr BracketInfo kBrackets[] = {
    {NK_LPAREN, NK_RPAREN, NK_PGROUP, kMsgNprnR0, kMsgNprnR1},
    {NK_LBRACKET, NK_RBRACKET, NK_SGROUP, kMsgNprnS0, kMsgNprnS1},
    {NK_LBRACE, NK_RBRACE, NK_CGROUP, kMsgNprnC0, kMsgNprnC1},
};

inline const BracketInfo *BracketOpenedBy(int kind) {
    for (const BracketInfo &b : kBrackets) {
        if (b.Open == kind) return &b;
    }
    return nullptr;
}

inline const BracketInfo *BracketClosedBy(int kind) {
    for (const BracketInfo &b : kBrackets) {
        if (b.Close == kind) return &b;
    }
    return nullptr;
}

// Variables and elements that take a scope prefix: the plain kind, then its `:` and `::` forms.
struct ScopedKinds {
    int Plain, Common, Global;
};

inline constexpr ScopedKinds kScopedKinds[] = {
    {NK_NAME, NK_CNAME, NK_GNAME},
    {NK_AELEM, NK_CAELEM, NK_GAELEM},
    {NK_LELEM, NK_CLELEM, NK_GLELEM},
};

// Token slots.

inline constexpr int kEmptySlot = 0;   // consumed: its node (if any) lives elsewhere now
inline constexpr int kOperandSlot = 1; // Node is an operand: literal, name, call, element, subtree

struct Slot {
    int Kind = kEmptySlot; // kEmptySlot, kOperandSlot, a token kind or a group kind
    // For a parenthesis group: its contents are the comma list of its own top level, so a
    // call takes them as separate arguments. "f((1,2))" passes one comma-list argument.
    bool BareList = false;
    Q9_ObjNode *Node = nullptr; // owned: the operand, or the contents of a group
};

inline Slot OperandSlot(Q9_ObjNode *node) {
    return Slot{kOperandSlot, false, node};
}
inline Slot TokenSlot(int kind) {
    return Slot{kind, false, nullptr};
}

inline bool IsOperand(const Slot &s) {
    return s.Kind == kOperandSlot;
}
inline bool IsOperandOf(const Slot &s, int type) {
    return IsOperand(s) && s.Node->Type == type;
}
inline bool IsElement(const Slot &s) {
    return IsOperandOf(s, NK_AELEM) || IsOperandOf(s, NK_LELEM);
}
inline bool IsIndexable(const Slot &s) {
    return IsOperandOf(s, NK_NAME) || IsElement(s);
}
// An operator token right before a `-` or `!` makes it unary; an unbound `!` counts too, so
// that "!-x" nests.
inline bool IsOperatorToken(const Slot &s) {
    return IsBinaryOperator(s.Kind) || s.Kind == NK_NOT;
}

// Moves a slot down to a lower position during compaction, leaving its old place empty.
inline void MoveSlot(Slot *s, int from, int to) {
    if (from != to) {
        s[to] = s[from];
        s[from] = Slot{};
    }
}

inline void ClearSlots(Slot *s, int from, int to) {
    for (int i = from; i < to; ++i)
        s[i] = Slot{};
}

inline Q9_ObjNode *TakeNode(Slot &s) {
    Q9_ObjNode *node = s.Node;
    s = Slot{};
    return node;
}

// Hands out a comma list's items (the caller owns the array and the nodes) and frees the
// emptied list node.
inline Q9_ObjNode **StealItems(Q9_ObjNode *list, int &count) {
    Q9_ObjNode **items = list->Items;
    count = list->NumItems;
    list->Items = nullptr;
    list->NumItems = 0;
    delete list;
    return items;
}

// The items a group contributes to a call or a list literal: none for an empty group, the
// items of its own comma list, else its one expression. Takes over the group's contents.
inline void TakeGroupItems(Slot &group, Q9_ObjNode *target) {
    Q9_ObjNode *contents = group.Node;
    const bool bare = group.BareList;
    group = Slot{};
    if (!contents) return;
    if (bare && contents->Type == NK_COMMALIST) {
        target->Items = StealItems(contents, target->NumItems);
        return;
    }
    target->Items = new Q9_ObjNode *[1] { contents };
    target->NumItems = 1;
}

inline int GroupItemCount(const Slot &group) {
    if (!group.Node) return 0;
    if (group.BareList && group.Node->Type == NK_COMMALIST) return group.Node->NumItems;
    return 1;
}

// The decimal value of a checked number literal. from_chars does not depend on the process
// locale (a GUI may set one with a decimal comma).
inline double LiteralValue(const char *first, const char *last) {
    double value = 0;
    if (ParseDouble(first, last, value).ec == std::errc::result_out_of_range) {
        // At most 95 characters: out of range is an overflow for a positive exponent and an
        // underflow for a negative one, as the C library's conversion gives them.
        const char *mark = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
        value = (mark + 1 < last && mark[1] == '-') ? 0.0 : HUGE_VAL;
    }
    return value;
}

inline bool ArityAccepts(const Q9_BuiltIn &builtIn, int count) {
    return builtIn.Variadic ? count >= builtIn.Arity : count == builtIn.Arity;
}

// One parse: the tokenizer, the passes and the slots they share.

class Parser {
public:
    Parser(const char *source, size_t sourceLength, Q9_ParseError &failure)
        : text(reinterpret_cast<const unsigned char *>(source)), length(sourceLength),
          error(failure) {}
    ~Parser() { ClearSlotNodes(); }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // The finished tree, owned by the caller, or none after a failure.
    Q9_ObjNode *Run();

private:
    // What Fail returns: false to the passes, none to the parses.
    struct Failure {
        operator bool() const { return false; }
        operator Q9_ObjNode *() const { return nullptr; }
    };

    // Records the first error (formatted from the ETC catalogue).
    template <typename... Args> Failure Fail(const char *key, Args... args) {
        if (!error.Failed()) {
            error.Key = key;
            error.Text = FormatMsg(MSG_ETC, key, args...);
        }
        return {};
    }
    Failure FailShowing(const char *key, size_t from, size_t to) {
        const std::string shown(reinterpret_cast<const char *>(text) + from, to - from);
        return Fail(key, shown.c_str());
    }

    // Tokenizer.
    bool Tokenize();
    bool AtEnd(size_t p) const;
    bool ReadToken(Slot &out);
    const TokenRule *MatchRule() const;
    bool ReadNumber(Slot &out);
    bool ReadName(Slot &out);
    bool ReadString(Slot &out);
    bool ScanString(size_t &close, size_t *bars, int &numBars);
    Q9_ObjNode *DecodeString(size_t from, size_t to);
    Q9_ObjNode *ParseEmbedded(size_t open, size_t close, const size_t *bars, int numBars);

    // Parse of a token slice and its passes, in order.
    Q9_ObjNode *Parse(Slot *s, int n, bool &bareList);
    bool FormGroups(Slot *s, int &n);
    Q9_ObjNode *MakeCommaList(Slot *s, int &n);
    bool FormCallsAndElements(Slot *s, int &n);
    int Combine(Slot &base, Slot &next, bool dollar);
    bool MakeCall(Slot &name, Slot &group, bool dollar);
    bool MakeElement(Slot &base, Slot &group, bool curly);
    bool ApplyPrefixes(Slot *s, int &n);
    bool RemoveGroups(Slot *s, int &n);
    void BindUnary(Slot *s, int &n);
    Q9_ObjNode *ApplyPrecedence(Slot *s, int n);
    bool ReduceTop();
    void DropStacks();

    void ClearSlotNodes();

    const unsigned char *text;
    size_t length;
    size_t pos = 0;
    Q9_ParseError &error;

    Slot slots[Q9_ObjNode::MaxTokens];
    int numSlots = 0;

    // Stacks of the precedence pass. That pass never nests, so one pair serves the parse.
    Q9_ObjNode *operands[Q9_ObjNode::MaxTokens];
    int operators[Q9_ObjNode::MaxTokens];
    int numOperands = 0;
    int numOperators = 0;
};

} // namespace q9::parsing
