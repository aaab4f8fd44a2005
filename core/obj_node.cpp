// Expression nodes: tokenizer, the pass-based parser, constant folding and the text form.
//
// One parse works on a fixed array of MaxTokens token slots on the caller's stack. Punctuation
// and operator tokens hold no node, so only operands and the finished tree touch the heap. Each
// pass compacts its slice of the slot array in place; a slot whose node has moved on is left
// empty, so that after a failure the parser frees exactly the nodes still sitting in slots.

#include "core/obj_node.h"

#include "core/block_cache.h"

#include "core/cmd_table.h"
#include "core/messages.h"
#include "core/value_ops.h"
#include "core/var.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace q9 {

namespace {

// The double nearest to pi: the value of the byte 0xB9 in program text.
constexpr double kPi = 3.141592653589793;
// A number literal longer than this is rejected ("23").
constexpr size_t kMaxNumberLength = 95;
// Unescaped bars one string literal may hold; one more is "51".
constexpr int kMaxBars = 29;

// ---------------------------------------------------------------------------------------------
// Byte classes. Program text is bytes: classify them as unsigned, never through the C locale.

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The bytes 0x80 to 0x9F count as letters whatever character set the editor shows.
bool IsNameStart(unsigned char c) {
    return IsLetter(c) || c == '_' || (c >= 0x80 && c <= 0x9F);
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || IsDigit(c);
}

// ---------------------------------------------------------------------------------------------
// Two-operand operators: how each prints and whether two constants fold at parse time. The
// assignment is never folded: at statement level it is an assignment, not a value.

struct OperatorInfo {
    int Kind;
    const char *Text;
    bool Folds;
};

constexpr OperatorInfo kOperators[] = {
    {NK_OR, "|", true},    {NK_AND, "&", true},    {NK_ASSIGN, "=", false}, {NK_EQ, "==", true},
    {NK_NE, "\xAD", true}, {NK_LT, "<", true},     {NK_LE, "<=", true},     {NK_GT, ">", true},
    {NK_GE, ">=", true},   {NK_CONCAT, ".", true}, {NK_MOD, "%", true},     {NK_ADD, "+", true},
    {NK_SUB, "-", true},   {NK_MUL, "*", true},    {NK_DIV, "/", true},     {NK_POW, "^", true},
};

const OperatorInfo *FindOperator(int kind) {
    for (const OperatorInfo &op : kOperators) {
        if (op.Kind == kind) return &op;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Operator and punctuation spellings. Rules sharing a first byte are adjacent, longer first, so
// the first rule that matches wins. A rule that needs more text fails with "giveUP" as the last
// character of the text.

struct TokenRule {
    std::string_view Text;
    int Kind;
    bool NeedsMoreText;
};

constexpr TokenRule kTokenRules[] = {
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
constexpr int kNumTokenRules = static_cast<int>(std::size(kTokenRules));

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
constexpr std::array<unsigned char, 256> kRuleIndex = BuildRuleIndex();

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

// ---------------------------------------------------------------------------------------------
// Brackets and the groups they form.

struct BracketInfo {
    int Open, Close, Group;
    const char *Unmatched; // an opening bracket without its partner
    const char *Stray;     // a closing bracket without an opening one
};

constexpr BracketInfo kBrackets[] = {
    {NK_LPAREN, NK_RPAREN, NK_PGROUP, "nprnR0", "nprnR1"},
    {NK_LBRACKET, NK_RBRACKET, NK_SGROUP, "nprnS0", "nprnS1"},
    {NK_LBRACE, NK_RBRACE, NK_CGROUP, "nprnC0", "nprnC1"},
};

const BracketInfo *BracketOpenedBy(int kind) {
    for (const BracketInfo &b : kBrackets) {
        if (b.Open == kind) return &b;
    }
    return nullptr;
}

const BracketInfo *BracketClosedBy(int kind) {
    for (const BracketInfo &b : kBrackets) {
        if (b.Close == kind) return &b;
    }
    return nullptr;
}

// Variables and elements that take a scope prefix: the plain kind, then its `:` and `::` forms.
struct ScopedKinds {
    int Plain, Common, Global;
};

constexpr ScopedKinds kScopedKinds[] = {
    {NK_NAME, NK_CNAME, NK_GNAME},
    {NK_AELEM, NK_CAELEM, NK_GAELEM},
    {NK_LELEM, NK_CLELEM, NK_GLELEM},
};

// ---------------------------------------------------------------------------------------------
// Token slots.

constexpr int kEmptySlot = 0;   // consumed: its node (if any) lives elsewhere now
constexpr int kOperandSlot = 1; // Node is an operand: literal, name, call, element, subtree

struct Slot {
    int Kind = kEmptySlot; // kEmptySlot, kOperandSlot, a token kind or a group kind
    // For a parenthesis group: its contents are the comma list of its own top level, so a
    // call takes them as separate arguments. "f((1,2))" passes one comma-list argument.
    bool BareList = false;
    Q9_ObjNode *Node = nullptr; // owned: the operand, or the contents of a group
};

Slot OperandSlot(Q9_ObjNode *node) {
    return Slot{kOperandSlot, false, node};
}
Slot TokenSlot(int kind) {
    return Slot{kind, false, nullptr};
}

bool IsOperand(const Slot &s) {
    return s.Kind == kOperandSlot;
}
bool IsOperandOf(const Slot &s, int type) {
    return IsOperand(s) && s.Node->Type == type;
}
bool IsElement(const Slot &s) {
    return IsOperandOf(s, NK_AELEM) || IsOperandOf(s, NK_LELEM);
}
bool IsIndexable(const Slot &s) {
    return IsOperandOf(s, NK_NAME) || IsElement(s);
}
// An operator token right before a `-` or `!` makes it unary; an unbound `!` counts too, so
// that "!-x" nests.
bool IsOperatorToken(const Slot &s) {
    return IsBinaryOperator(s.Kind) || s.Kind == NK_NOT;
}

// Moves a slot down to a lower position during compaction, leaving its old place empty.
void MoveSlot(Slot *s, int from, int to) {
    if (from != to) {
        s[to] = s[from];
        s[from] = Slot{};
    }
}

void ClearSlots(Slot *s, int from, int to) {
    for (int i = from; i < to; ++i)
        s[i] = Slot{};
}

Q9_ObjNode *TakeNode(Slot &s) {
    Q9_ObjNode *node = s.Node;
    s = Slot{};
    return node;
}

// Hands out a comma list's items (the caller owns the array and the nodes) and frees the
// emptied list node.
Q9_ObjNode **StealItems(Q9_ObjNode *list, int &count) {
    Q9_ObjNode **items = list->Items;
    count = list->NumItems;
    list->Items = nullptr;
    list->NumItems = 0;
    delete list;
    return items;
}

// The items a group contributes to a call or a list literal: none for an empty group, the
// items of its own comma list, else its one expression. Takes over the group's contents.
void TakeGroupItems(Slot &group, Q9_ObjNode *target) {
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

int GroupItemCount(const Slot &group) {
    if (!group.Node) return 0;
    if (group.BareList && group.Node->Type == NK_COMMALIST) return group.Node->NumItems;
    return 1;
}

// The decimal value of a checked number literal. from_chars does not depend on the process
// locale (a GUI may set one with a decimal comma).
double LiteralValue(const char *first, const char *last) {
    double value = 0;
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
        // At most 95 characters: out of range is an overflow for a positive exponent and an
        // underflow for a negative one, as the C library's conversion gives them.
        const char *mark = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
        value = (mark + 1 < last && mark[1] == '-') ? 0.0 : HUGE_VAL;
    }
    return value;
}

bool ArityAccepts(const Q9_BuiltIn &builtIn, int count) {
    return builtIn.Variadic ? count >= builtIn.Arity : count == builtIn.Arity;
}

// ---------------------------------------------------------------------------------------------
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

void Parser::ClearSlotNodes() {
    for (int i = 0; i < numSlots; ++i)
        delete TakeNode(slots[i]);
}

Q9_ObjNode *Parser::Run() {
    if (!Tokenize()) return nullptr;
    bool bareList = false;
    Q9_ObjNode *tree = Parse(slots, numSlots, bareList);
    if (!tree) return nullptr;
    for (int i = 0; i < numSlots; ++i) {
        if (slots[i].Kind != kEmptySlot)
            InternalError("Q9_ObjNode::ParseString Type=0x%X, i=%ld, tokenIndx=%ld",
                          static_cast<unsigned>(slots[i].Kind), static_cast<long>(i),
                          static_cast<long>(numSlots));
    }
    return tree;
}

// ---------------------------------------------------------------------------------------------
// Tokenizer.

// A text of MaxTokens tokens has no room left for its end token: it is too complex ("35").
bool Parser::Tokenize() {
    while (numSlots < Q9_ObjNode::MaxTokens) {
        Slot token;
        if (!ReadToken(token)) return false;
        if (token.Kind == NK_END) return true;
        slots[numSlots++] = token;
    }
    return Fail("35");
}

bool Parser::AtEnd(size_t p) const {
    return p >= length || text[p] == '\0' || text[p] == '\r' || text[p] == '\n';
}

const TokenRule *Parser::MatchRule() const {
    const unsigned char first = text[pos];
    for (int i = kRuleIndex[first]; i < kNumTokenRules && FirstByte(kTokenRules[i]) == first; ++i) {
        const std::string_view spelling = kTokenRules[i].Text;
        if (spelling.size() == 1 ||
            (pos + 1 < length && text[pos + 1] == static_cast<unsigned char>(spelling[1])))
            return &kTokenRules[i];
    }
    return nullptr;
}

bool Parser::ReadToken(Slot &out) {
    while (pos < length && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    if (AtEnd(pos)) {
        out = TokenSlot(NK_END);
        return true;
    }
    if (const TokenRule *rule = MatchRule()) {
        if (rule->NeedsMoreText && AtEnd(pos + 1)) return Fail("giveUP");
        pos += rule->Text.size();
        out = TokenSlot(rule->Kind);
        return true;
    }
    const unsigned char c = text[pos];
    if (c == '"') return ReadString(out);
    if (c == 0xB9) {
        ++pos;
        out = OperandSlot(Q9_ObjNode::MakeNumber(kPi));
        return true;
    }
    if (IsDigit(c)) return ReadNumber(out);
    if (IsNameStart(c)) return ReadName(out);
    return Fail("giveUP");
}

// Digits, one decimal point, one exponent mark optionally followed directly by '-', and the
// exponent's digits. A literal never starts with '.': a leading '.' is the concatenation.
bool Parser::ReadNumber(Slot &out) {
    const size_t start = pos;
    size_t p = pos;
    bool point = false, exponent = false;
    int exponentDigits = 0;
    while (p < length) {
        const unsigned char c = text[p];
        if (IsDigit(c)) {
            if (exponent) ++exponentDigits;
        } else if (c == '.') {
            if (exponent) return FailShowing("43", start, p + 1);
            if (point) return FailShowing("42", start, p + 1);
            point = true;
        } else if (c == 'e' || c == 'E') {
            if (exponent) return FailShowing("44", start, p + 1);
            exponent = true;
            if (p + 1 < length && text[p + 1] == '-') ++p;
        } else {
            break;
        }
        ++p;
        if (p - start > kMaxNumberLength) return Fail("23");
    }
    if (p < length && IsNameStart(text[p])) return FailShowing("45", start, p + 1);
    if (exponent && exponentDigits == 0) return FailShowing("60", start, p);

    const char *raw = reinterpret_cast<const char *>(text);
    out = OperandSlot(Q9_ObjNode::MakeNumber(LiteralValue(raw + start, raw + p)));
    pos = p;
    return true;
}

bool Parser::ReadName(Slot &out) {
    const size_t start = pos;
    while (pos < length && IsNameChar(text[pos]))
        ++pos;
    auto *node = new Q9_ObjNode(NK_NAME);
    node->SetName(std::string_view(reinterpret_cast<const char *>(text) + start, pos - start));
    out = OperandSlot(node);
    return true;
}

// Finds the closing quote and the unescaped bars. A NUL ends the text, even inside a string.
bool Parser::ScanString(size_t &close, size_t *bars, int &numBars) {
    numBars = 0;
    for (size_t p = pos + 1;; ++p) {
        if (p >= length || text[p] == '\0') return Fail("quote1");
        if (text[p] == '\\') {
            ++p; // the next character is taken literally
            if (p >= length || text[p] == '\0') return Fail("quote1");
        } else if (text[p] == '"') {
            close = p;
            return true;
        } else if (text[p] == '|') {
            if (numBars < kMaxBars) bars[numBars] = p;
            ++numBars;
        }
    }
}

bool Parser::ReadString(Slot &out) {
    size_t close = 0;
    size_t bars[kMaxBars];
    int numBars = 0;
    if (!ScanString(close, bars, numBars)) return false;
    if (numBars > kMaxBars) return Fail("51");
    if (numBars % 2 != 0) return Fail("50");
    Q9_ObjNode *node =
        numBars == 0 ? DecodeString(pos + 1, close) : ParseEmbedded(pos, close, bars, numBars);
    if (!node) return false;
    pos = close + 1;
    out = OperandSlot(node);
    return true;
}

// A backslash takes the next character literally; backslash n is a carriage return.
Q9_ObjNode *Parser::DecodeString(size_t from, size_t to) {
    std::string decoded;
    decoded.reserve(to - from);
    for (size_t p = from; p < to; ++p) {
        unsigned char c = text[p];
        if (c == '\\') {
            c = text[++p];
            if (c == 'n') c = '\r';
        }
        decoded.push_back(static_cast<char>(c));
    }
    return Q9_ObjNode::MakeString(decoded);
}

// "a|x|b" is parsed as "a".(x)."b": literal stretches stay raw, so the inner parse applies
// their escapes; empty literal stretches are left out. The inner error is the error of the
// whole. An embedded stretch cannot hold a string of its own (its quote would end this one),
// so this recursion is one level deep.
Q9_ObjNode *Parser::ParseEmbedded(size_t open, size_t close, const size_t *bars, int numBars) {
    const char *raw = reinterpret_cast<const char *>(text);
    std::string rewritten;
    size_t from = open + 1;
    for (int k = 0; k <= numBars; ++k) {
        const size_t to = k < numBars ? bars[k] : close;
        const std::string_view stretch(raw + from, to - from);
        const bool embedded = k % 2 != 0;
        if (embedded || !stretch.empty()) {
            if (!rewritten.empty()) rewritten += '.';
            rewritten += embedded ? '(' : '"';
            rewritten += stretch;
            rewritten += embedded ? ')' : '"';
        }
        from = to + 1;
    }
    auto *node = new Q9_ObjNode;
    if (!node->ParseString(rewritten.data(), rewritten.size(), error)) {
        delete node;
        return nullptr;
    }
    return node;
}

// ---------------------------------------------------------------------------------------------
// Parse of a token slice. Every pass returns at once after a failure; on success every slot
// of the slice has been consumed into the returned node.

Q9_ObjNode *Parser::Parse(Slot *s, int n, bool &bareList) {
    bareList = false;
    if (n == 0) return Fail("25");
    // A comma list can stand here as one token: a string whose embedded expression is one.
    if (n == 1 && IsOperand(s[0]) && s[0].Node->Type != NK_COMMALIST) return TakeNode(s[0]);
    if (n == 2 && s[0].Kind == NK_MUL && IsOperandOf(s[1], NK_NAME)) {
        s[0] = Slot{};
        Q9_ObjNode *name = TakeNode(s[1]);
        name->Type = NK_INDIRECT;
        return name;
    }
    if (!FormGroups(s, n)) return nullptr;
    for (int i = 0; i < n; ++i) {
        if (s[i].Kind == NK_COMMA) {
            bareList = true;
            return MakeCommaList(s, n);
        }
    }
    if (!FormCallsAndElements(s, n) || !ApplyPrefixes(s, n) || !RemoveGroups(s, n)) return nullptr;
    BindUnary(s, n);
    return ApplyPrecedence(s, n);
}

// Each opening bracket takes everything up to its partner (nesting counted on its own kind
// only) and becomes a group slot holding the parse of the inner tokens.
bool Parser::FormGroups(Slot *s, int &n) {
    int w = 0;
    for (int r = 0; r < n; ++w) {
        if (const BracketInfo *stray = BracketClosedBy(s[r].Kind)) return Fail(stray->Stray);
        const BracketInfo *b = BracketOpenedBy(s[r].Kind);
        if (!b) {
            MoveSlot(s, r++, w);
            continue;
        }
        int depth = 0, match = -1;
        for (int k = r; k < n && match < 0; ++k) {
            if (s[k].Kind == b->Open)
                ++depth;
            else if (s[k].Kind == b->Close && --depth == 0)
                match = k;
        }
        if (match < 0) return Fail(b->Unmatched);
        Slot group = TokenSlot(b->Group);
        if (match > r + 1) {
            group.Node = Parse(s + r + 1, match - r - 1, group.BareList);
            if (!group.Node) return false;
        }
        s[r] = Slot{};
        s[match] = Slot{};
        s[w] = group;
        r = match + 1;
    }
    ClearSlots(s, w, n);
    n = w;
    return true;
}

Q9_ObjNode *Parser::MakeCommaList(Slot *s, int &n) {
    int numItems = 1;
    for (int i = 0, start = 0; i <= n; ++i) {
        if (i == n || s[i].Kind == NK_COMMA) {
            if (i == start) return Fail("52");
            numItems += i < n;
            start = i + 1;
        }
    }
    auto *list = new Q9_ObjNode(NK_COMMALIST);
    list->Items = new Q9_ObjNode *[numItems];
    for (int i = 0, start = 0; i <= n; ++i) {
        if (i < n && s[i].Kind != NK_COMMA) continue;
        bool bare = false;
        Q9_ObjNode *item = Parse(s + start, i - start, bare);
        if (!item) {
            delete list;
            return nullptr;
        }
        list->Items[list->NumItems++] = item;
        start = i + 1;
    }
    ClearSlots(s, 0, n);
    n = 0;
    return list;
}

// Calls and element accesses. After a combination the new operand is tried again with the
// next slot, so one left-to-right walk reaches what repeated passes would.
bool Parser::FormCallsAndElements(Slot *s, int &n) {
    int w = 0;
    for (int r = 0; r < n; ++w) {
        bool dollar = false;
        if (s[r].Kind == NK_DOLLAR) {
            // $ must stand directly before the name of a call: "$f(x)".
            if (!(r + 2 < n && IsOperandOf(s[r + 1], NK_NAME) && s[r + 2].Kind == NK_PGROUP))
                return Fail("illegD");
            dollar = true;
            s[r++] = Slot{};
        }
        MoveSlot(s, r++, w);
        while (r < n) {
            const int step = Combine(s[w], s[r], dollar);
            if (step < 0) return false;
            if (step == 0) break;
            dollar = false;
            ++r;
        }
    }
    ClearSlots(s, w, n);
    n = w;
    return true;
}

// Returns 1 when 'next' was consumed into 'base', 0 when they do not combine, -1 on failure.
int Parser::Combine(Slot &base, Slot &next, bool dollar) {
    if (next.Kind == NK_PGROUP) {
        if (IsOperandOf(base, NK_NAME)) return MakeCall(base, next, dollar) ? 1 : -1;
        if (IsElement(base)) {
            Fail("59");
            return -1;
        }
        return 0;
    }
    if ((next.Kind == NK_CGROUP || next.Kind == NK_SGROUP) && IsIndexable(base))
        return MakeElement(base, next, next.Kind == NK_CGROUP) ? 1 : -1;
    return 0;
}

// A built-in is resolved here, once, unless the call goes through $ (then the callee is the
// value of the variable at run time).
bool Parser::MakeCall(Slot &name, Slot &group, bool dollar) {
    Q9_ObjNode *call = name.Node;
    const int count = GroupItemCount(group);
    const Q9_BuiltIn *builtIn =
        dollar ? nullptr : Q9_CmdTable::Instance().LookupBuiltIn(call->LowerName());
    if (builtIn && !ArityAccepts(*builtIn, count))
        return Fail("bifBA", call->WrittenName(), builtIn->Arity, count);
    call->Type = dollar ? NK_DCALL : builtIn ? NK_BCALL : NK_UCALL;
    if (builtIn) call->Data.BuiltIn = builtIn;
    TakeGroupItems(group, call);
    return true;
}

// "A{k}" and "L[i]"; a comma-list index "L[i,j]" nests: the element j of the element i.
bool Parser::MakeElement(Slot &base, Slot &group, bool curly) {
    if (!group.Node) return Fail(curly ? "54" : "53");
    const bool commaIndex = group.BareList && group.Node->Type == NK_COMMALIST;
    if (curly && commaIndex) return Fail("56");
    const int kind = curly ? NK_AELEM : NK_LELEM;
    int numIndices = 1;
    Q9_ObjNode *single = group.Node;
    Q9_ObjNode **indices = commaIndex ? StealItems(group.Node, numIndices) : &single;
    group = Slot{};
    for (int i = 0; i < numIndices; ++i) {
        auto *element = new Q9_ObjNode(kind);
        element->Left = base.Node;
        element->Right = indices[i];
        base.Node = element;
    }
    if (commaIndex) delete[] indices;
    return true;
}

bool Parser::ApplyPrefixes(Slot *s, int &n) {
    int w = 0;
    for (int r = 0; r < n; ++r, ++w) {
        const int prefix = s[r].Kind;
        if (prefix == NK_COLON || prefix == NK_DCOLON) {
            const ScopedKinds *scoped = nullptr;
            if (r + 1 < n && IsOperand(s[r + 1])) {
                for (const ScopedKinds &k : kScopedKinds) {
                    if (k.Plain == s[r + 1].Node->Type) scoped = &k;
                }
            }
            if (!scoped) return Fail(prefix == NK_COLON ? "illegC" : "illegG");
            s[r++] = Slot{};
            s[r].Node->Type = prefix == NK_COLON ? scoped->Common : scoped->Global;
        }
        MoveSlot(s, r, w);
    }
    ClearSlots(s, w, n);
    n = w;
    return true;
}

// Groups that were not call arguments or indices: parentheses give way to their contents
// (a parenthesized comma list stays a value and fails only when evaluated), square brackets
// make a list literal, curly braces are an error.
bool Parser::RemoveGroups(Slot *s, int &n) {
    int w = 0;
    for (int r = 0; r < n; ++r) {
        Slot &slot = s[r];
        if (slot.Kind == NK_CGROUP) return Fail("57");
        if (IsOperandOf(slot, NK_COMMALIST)) return Fail("58");
        if (slot.Kind == NK_PGROUP) {
            if (!slot.Node) {
                slot = Slot{};
                continue;
            }
            slot = OperandSlot(slot.Node);
        } else if (slot.Kind == NK_SGROUP) {
            auto *list = new Q9_ObjNode(NK_LISTLIT);
            TakeGroupItems(slot, list);
            slot = OperandSlot(list);
        }
        MoveSlot(s, r, w++);
    }
    ClearSlots(s, w, n);
    n = w;
    return true;
}

// Right to left, so that stacked signs nest: "- -x" and "!-x".
void Parser::BindUnary(Slot *s, int &n) {
    bool removed = false;
    for (int r = n - 2; r >= 0; --r) {
        const int kind = s[r].Kind;
        if ((kind != NK_SUB && kind != NK_NOT) || !IsOperand(s[r + 1])) continue;
        if (r > 0 && !IsOperatorToken(s[r - 1])) continue;
        auto *unary = new Q9_ObjNode(kind == NK_SUB ? NK_NEG : NK_NOT);
        unary->Right = TakeNode(s[r + 1]);
        s[r] = OperandSlot(unary);
        removed = true;
    }
    if (!removed) return;
    int w = 0;
    for (int r = 0; r < n; ++r) {
        if (s[r].Kind != kEmptySlot) MoveSlot(s, r, w++);
    }
    n = w;
}

// Operands and operators left to right; a stacked operator of the same or a tighter class is
// applied before a new one is pushed, so every class associates to the left.
Q9_ObjNode *Parser::ApplyPrecedence(Slot *s, int n) {
    numOperands = numOperators = 0;
    for (int r = 0; r < n; ++r) {
        if (IsOperand(s[r])) {
            operands[numOperands++] = TakeNode(s[r]);
            continue;
        }
        const int op = s[r].Kind;
        // A `!` that found no operand is neither an operand nor a two-operand operator.
        if (!IsBinaryOperator(op)) {
            DropStacks();
            return Fail("25");
        }
        while (numOperators > 0 && NodeClass(operators[numOperators - 1]) >= NodeClass(op)) {
            if (numOperands < 2) {
                DropStacks();
                return Fail("25");
            }
            if (!ReduceTop()) return nullptr;
        }
        operators[numOperators++] = op;
        s[r] = Slot{};
    }
    while (numOperators > 0 && numOperands >= 2) {
        if (!ReduceTop()) return nullptr;
    }
    const char *leftOver = numOperands > 1 ? "38" : numOperators > 0 ? "39" : nullptr;
    if (numOperands == 0 && numOperators == 0) leftOver = "25"; // nothing at all: "()"
    if (leftOver) {
        DropStacks();
        return Fail(leftOver);
    }
    numOperands = 0;
    return operands[0];
}

bool Parser::ReduceTop() {
    const int op = operators[--numOperators];
    Q9_ObjNode *right = operands[--numOperands];
    Q9_ObjNode *left = operands[--numOperands];
    auto *node = new Q9_ObjNode;
    node->Reduce(left, right, op, error);
    if (error.Failed()) {
        delete node;
        DropStacks();
        return false;
    }
    operands[numOperands++] = node;
    return true;
}

void Parser::DropStacks() {
    while (numOperands > 0)
        delete operands[--numOperands];
    numOperators = 0;
}

// ---------------------------------------------------------------------------------------------
// Text form.

void AppendText(const Q9_ObjNode *node, std::string &out);

// CR, LF and CR LF print as backslash n; the quote, the backslash and the bar are escaped, so
// the text parses back to the same string.
void AppendQuoted(const char *s, std::string &out) {
    out += '"';
    for (; *s; ++s) {
        if (*s == '\r' || *s == '\n') {
            if (s[0] == '\r' && s[1] == '\n') ++s;
            out += "\\n";
            continue;
        }
        if (*s == '"' || *s == '\\' || *s == '|') out += '\\';
        out += *s;
    }
    out += '"';
}

void AppendInternalError(int kind, std::string &out) {
    out += FormatText("(**INTERNAL ERR 0x%X**)", static_cast<unsigned>(kind));
}

void AppendItems(Q9_ObjNode *const *items, int numItems, std::string &out) {
    for (int i = 0; i < numItems; ++i) {
        if (i > 0) out += ", ";
        AppendText(items[i], out);
    }
}

void AppendListValue(const Q9_List &list, std::string &out) {
    out += '[';
    for (int i = 0; i < list.Length(); ++i) {
        if (i > 0) out += ", ";
        const Q9_Var *cell = list.Peek(i);
        if (!cell) {
            out += "\"\""; // a hole reads as an empty string
            continue;
        }
        switch (cell->Type) {
        case Q9T_NUMBER:
            out += NumToDisplay(cell->Num);
            break;
        case Q9T_STRING:
            AppendQuoted(cell->Str, out);
            break;
        case Q9T_LIST:
            AppendListValue(*cell->List, out);
            break;
        case Q9T_AARRAY:
            AppendInternalError(NK_AAVALUE, out); // as an array node prints
            break;
        default:
            out += "?internal_err?";
        }
    }
    out += ']';
}

const char *ScopePrefix(int kind) {
    for (const ScopedKinds &k : kScopedKinds) {
        if (kind == k.Common) return ":";
        if (kind == k.Global) return "::";
    }
    return "";
}

// "(left op right)"; a unary operator prints with an empty left text: "( - x)".
void AppendOperator(const Q9_ObjNode *left, const char *op, const Q9_ObjNode *right,
                    std::string &out) {
    out += '(';
    if (left) AppendText(left, out);
    out += ' ';
    out += op;
    out += ' ';
    if (right) AppendText(right, out);
    out += ')';
}

void AppendText(const Q9_ObjNode *node, std::string &out) {
    if (const OperatorInfo *op = FindOperator(node->Type)) {
        AppendOperator(node->Left, op->Text, node->Right, out);
        return;
    }
    switch (node->Type) {
    case NK_NOT:
    case NK_NEG:
        AppendOperator(nullptr, node->Type == NK_NOT ? "!" : "-", node->Right, out);
        return;
    case NK_NUMBER:
        out += NumToDisplay(node->Data.Num);
        return;
    case NK_STRING:
        AppendQuoted(node->Data.Str, out);
        return;
    case NK_NAME:
    case NK_CNAME:
    case NK_GNAME:
        out += ScopePrefix(node->Type);
        out += node->WrittenName();
        return;
    case NK_AELEM:
    case NK_CAELEM:
    case NK_GAELEM:
    case NK_LELEM:
    case NK_CLELEM:
    case NK_GLELEM: {
        const bool curly = node->Type <= NK_GAELEM;
        out += ScopePrefix(node->Type);
        AppendText(node->Left, out);
        out += curly ? '{' : '[';
        AppendText(node->Right, out);
        out += curly ? '}' : ']';
        return;
    }
    case NK_UCALL:
    case NK_DCALL:
    case NK_BCALL:
        if (node->Type == NK_BCALL) {
            out += "BUILT_IN";
        } else {
            out += node->Type == NK_DCALL ? "$" : "";
            out += node->WrittenName();
        }
        out += '(';
        AppendItems(node->Items, node->NumItems, out);
        out += ')';
        return;
    case NK_LISTLIT:
        out += '[';
        AppendItems(node->Items, node->NumItems, out);
        out += ']';
        return;
    case NK_LISTVALUE:
        AppendListValue(*node->Data.List, out);
        return;
    default:
        AppendInternalError(node->Type, out);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Q9_ObjNode

Q9_ObjNode *Q9_ObjNode::MakeNumber(double n) {
    auto *node = new Q9_ObjNode(NK_NUMBER);
    node->Data.Num = n;
    return node;
}

Q9_ObjNode *Q9_ObjNode::MakeString(std::string_view text) {
    auto *node = new Q9_ObjNode(NK_STRING);
    node->Data.Str = Q9_StrDup(text);
    return node;
}

std::atomic<uint64_t> Q9_ObjNode::freedCallNodes{0};

void Q9_ObjNode::Clear() {
    if (Type == NK_UCALL || Type == NK_DCALL)
        freedCallNodes.fetch_add(1, std::memory_order_acq_rel);
    if (Type != NK_MOVED) {
        delete Left;
        delete Right;
        for (int i = 0; i < NumItems; ++i)
            delete Items[i];
        delete[] Items;
        delete[] NameBuf;
        if (Type == NK_STRING)
            Q9_StrFree(Data.Str);
        else if (Type == NK_AAVALUE)
            delete Data.Table;
        else if (Type == NK_LISTVALUE)
            delete Data.List;
    }
    Type = NK_FRESH;
    Left = Right = nullptr;
    Data.Ptr = nullptr;
    NameBuf = nullptr;
    Items = nullptr;
    NumItems = 0;
}

void Q9_ObjNode::MoveFrom(Q9_ObjNode &other) {
    if (&other == this) return;
    Clear();
    Type = other.Type;
    Left = other.Left;
    Right = other.Right;
    Data = other.Data;
    NameBuf = other.NameBuf;
    Items = other.Items;
    NumItems = other.NumItems;
    other.Type = NK_MOVED;
    other.Left = other.Right = nullptr;
    other.Data.Ptr = nullptr;
    other.NameBuf = nullptr;
    other.Items = nullptr;
    other.NumItems = 0;
}

const char *Q9_ObjNode::WrittenName() const {
    return NameBuf ? NameBuf + std::strlen(NameBuf) + 1 : nullptr;
}

void Q9_ObjNode::SetName(std::string_view written) {
    const size_t n = written.size();
    char *buf = new char[2 * n + 2];
    for (size_t i = 0; i < n; ++i) {
        const char c = written[i];
        buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    buf[n] = '\0';
    std::memcpy(buf + n + 1, written.data(), n);
    buf[2 * n + 1] = '\0';
    delete[] NameBuf;
    NameBuf = buf;
}

bool Q9_ObjNode::ParseString(const char *text, size_t length, Q9_ParseError &error) {
    error.Key = nullptr;
    error.Text.clear();
    Clear();
    Q9_ObjNode *tree = nullptr;
    {
        Parser parser(text, length, error);
        tree = parser.Run();
    }
    if (!tree) {
        Type = NK_ERROR;
        return false;
    }
    MoveFrom(*tree);
    delete tree;
    return true;
}

namespace {

// Folds two literals through the operator function the evaluator uses: two numbers under any
// folding operator, two strings under concatenation. Returns false when they do not fold.
bool FoldLiterals(const Q9_ObjNode *left, const Q9_ObjNode *right, int op, Q9_OpResult &result) {
    if (left->Type == NK_NUMBER && right->Type == NK_NUMBER) {
        result = ApplyBinaryOperator(op, Q9_Operand::Number(left->Data.Num),
                                     Q9_Operand::Number(right->Data.Num));
        return true;
    }
    if (op == NK_CONCAT && left->Type == NK_STRING && right->Type == NK_STRING) {
        result = ApplyBinaryOperator(op, Q9_Operand::String(left->Data.Str),
                                     Q9_Operand::String(right->Data.Str));
        return true;
    }
    return false;
}

bool IsLiteralZero(const Q9_ObjNode *node) {
    return node->Type == NK_NUMBER && node->Data.Num == 0;
}

} // namespace

void Q9_ObjNode::Reduce(Q9_ObjNode *left, Q9_ObjNode *right, int op, Q9_ParseError &error) {
    const OperatorInfo *info = FindOperator(op);
    if (!info) InternalError("Q9_ObjNode::Reduce Op=0x%08lX", static_cast<unsigned long>(op));
    Clear();
    Q9_OpResult folded;
    const bool constant = info->Folds && FoldLiterals(left, right, op, folded);
    // A division by the literal 0 is certain whatever the left operand turns out to be.
    const bool divByZero = (op == NK_DIV && IsLiteralZero(right)) ||
                           (constant && folded.Failed() && std::strcmp(folded.ErrKey, "div0") == 0);
    if (divByZero) {
        delete left;
        delete right;
        Type = NK_ERROR;
        error.Key = "62";
        error.Text = FormatMsg(MSG_ETC, "62");
        return;
    }
    if (constant && !folded.Failed()) {
        delete left;
        delete right;
        if (folded.IsString) {
            Type = NK_STRING;
            Data.Str = Q9_StrDup(folded.Str);
        } else {
            Type = NK_NUMBER;
            Data.Num = folded.Num;
        }
        return;
    }
    Type = op;
    Left = left;
    Right = right;
}

std::string Q9_ObjNode::ToText() const {
    std::string out;
    AppendText(this, out);
    return out;
}

void *Q9_ObjNode::operator new(size_t size) {
    if (size != sizeof(Q9_ObjNode)) return ::operator new(size);
    return Q9_BlockCache<sizeof(Q9_ObjNode)>::Allocate();
}

void Q9_ObjNode::operator delete(void *pointer) {
    if (pointer) Q9_BlockCache<sizeof(Q9_ObjNode)>::Release(pointer);
}

} // namespace q9
