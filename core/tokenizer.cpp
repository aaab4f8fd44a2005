// The tokenizer of the expression parser: numbers, names, strings (with the expressions
// embedded between bars), operators and punctuation, each into a token slot.
#include "core/parser.h"

#include "core/message_keys.h"
#include "core/value_ops.h"
#include "core/var.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace q9::parsing {

// A text of MaxTokens tokens has no room left for its end token: it is too complex ("35").
bool Parser::Tokenize() {
    while (numSlots < Q9_ObjNode::MaxTokens) {
        Slot token;
        if (!ReadToken(token)) return false;
        if (token.Kind == NK_END) return true;
        slots[numSlots++] = token;
    }
    return Fail(kMsgTooComplex);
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
        if (rule->NeedsMoreText && AtEnd(pos + 1)) return Fail(kMsgGiveUP);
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
    return Fail(kMsgGiveUP);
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
            if (exponent) return FailShowing(kMsgNumberPointInExponent, start, p + 1);
            if (point) return FailShowing(kMsgNumberTwoPoints, start, p + 1);
            point = true;
        } else if (c == 'e' || c == 'E') {
            if (exponent) return FailShowing(kMsgNumberTwoExponents, start, p + 1);
            exponent = true;
            if (p + 1 < length && text[p + 1] == '-') ++p;
        } else {
            break;
        }
        ++p;
        if (p - start > kMaxNumberLength) return Fail(kMsgNumberTooLong);
    }
    if (p < length && IsNameStart(text[p]))
        return FailShowing(kMsgNumberEndsWithLetter, start, p + 1);
    if (exponent && exponentDigits == 0) return FailShowing(kMsgExponentWithoutDigits, start, p);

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
        if (p >= length || text[p] == '\0') return Fail(kMsgQuote1);
        if (text[p] == '\\') {
            ++p; // the next character is taken literally
            if (p >= length || text[p] == '\0') return Fail(kMsgQuote1);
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
    if (numBars > kMaxBars) return Fail(kMsgTooManyBars);
    if (numBars % 2 != 0) return Fail(kMsgOddBars);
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

} // namespace q9::parsing

namespace q9 {

// The name buffer: the lower-case key, then the name as written. Here beside the tokenizer,
// which names every name it reads. Readers take both parts as terminated texts, so a name ends
// at a zero byte.
void Q9_ObjNode::SetName(std::string_view written) {
    written = written.substr(0, written.find('\0'));
    const size_t n = written.size();
    char *buf = AllocateNameBuffer(2 * n + 2);
    for (size_t i = 0; i < n; ++i) {
        const char c = written[i];
        buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    buf[n] = '\0';
    std::memcpy(buf + n + 1, written.data(), n);
    buf[2 * n + 1] = '\0';
    FreeNameBuffer(NameBuf);
    NameBuf = buf;
}

} // namespace q9
