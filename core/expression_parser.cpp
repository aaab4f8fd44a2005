// The passes of the expression parser over a slice of token slots: groups, comma lists, calls
// and elements, prefixes, unary operators and precedence; and the constant folding of
// Q9_ObjNode::Reduce.
#include "core/parser.h"

#include "core/message_keys.h"
#include "core/value_ops.h"
#include "core/var.h"

#include <cstring>

namespace q9 {

namespace parsing {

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

// Parse of a token slice. Every pass returns at once after a failure; on success every slot
// of the slice has been consumed into the returned node.

// The passes are called from here alone: flattened into it, as they were written inline.
[[gnu::flatten]] Q9_ObjNode *Parser::Parse(Slot *s, int n, bool &bareList) {
    bareList = false;
    if (n == 0) return Fail(kMsgCannotUnderstandLine);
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
            if (i == start) return Fail(kMsgExtraComma);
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
                return Fail(kMsgIllegD);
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
            Fail(kMsgParenthesesAfterElement);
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
        return Fail(kMsgBifBA, call->WrittenName(), builtIn->Arity, count);
    call->Type = dollar ? NK_DCALL : builtIn ? NK_BCALL : NK_UCALL;
    if (builtIn) call->Data.BuiltIn = builtIn;
    TakeGroupItems(group, call);
    return true;
}

// "A{k}" and "L[i]"; a comma-list index "L[i,j]" nests: the element j of the element i.
bool Parser::MakeElement(Slot &base, Slot &group, bool curly) {
    if (!group.Node) return Fail(curly ? kMsgEmptyArrayIndex : kMsgEmptyListIndex);
    const bool commaIndex = group.BareList && group.Node->Type == NK_COMMALIST;
    if (curly && commaIndex) return Fail(kMsgCommaInArrayIndex);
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
            if (!scoped) return Fail(prefix == NK_COLON ? kMsgIllegC : kMsgIllegG);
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
        if (slot.Kind == NK_CGROUP) return Fail(kMsgIllegalCurlyBraces);
        if (IsOperandOf(slot, NK_COMMALIST)) return Fail(kMsgIllegalComma);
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
            return Fail(kMsgCannotUnderstandLine);
        }
        while (numOperators > 0 && NodeClass(operators[numOperators - 1]) >= NodeClass(op)) {
            if (numOperands < 2) {
                DropStacks();
                return Fail(kMsgCannotUnderstandLine);
            }
            if (!ReduceTop()) return nullptr;
        }
        operators[numOperators++] = op;
        s[r] = Slot{};
    }
    while (numOperators > 0 && numOperands >= 2) {
        if (!ReduceTop()) return nullptr;
    }
    const char *leftOver = numOperands > 1    ? kMsgOperatorMissing
                           : numOperators > 0 ? kMsgOperandMissing
                                              : nullptr;
    if (numOperands == 0 && numOperators == 0)
        leftOver = kMsgCannotUnderstandLine; // nothing at all: "()"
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

} // namespace parsing

bool Q9_ObjNode::ParseString(const char *text, size_t length, Q9_ParseError &error) {
    error.Key = nullptr;
    error.Text.clear();
    Clear();
    Q9_ObjNode *tree = nullptr;
    {
        parsing::Parser parser(text, length, error);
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
bool FoldLiterals(const Q9_ObjNode *left, const Q9_ObjNode *right, int op, Q9_Value &result) {
    if (left->Type == NK_NUMBER && right->Type == NK_NUMBER) {
        result = ApplyBinaryOperator(op, Q9_Value::OfNumber(left->Data.Num),
                                     Q9_Value::OfNumber(right->Data.Num));
        return true;
    }
    if (op == NK_CONCAT && left->Type == NK_STRING && right->Type == NK_STRING) {
        result = ApplyBinaryOperator(op, Q9_Value::OfText(left->Data.Str),
                                     Q9_Value::OfText(right->Data.Str));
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
    Q9_Value folded;
    const bool constant = info->Folds && FoldLiterals(left, right, op, folded);
    // A division by the literal 0 is certain whatever the left operand turns out to be.
    const bool divByZero =
        (op == NK_DIV && IsLiteralZero(right)) || (constant && folded.Kind() == ES_DIV0);
    if (divByZero) {
        delete left;
        delete right;
        Type = NK_ERROR;
        error.Key = kMsgDivisionByZeroConstant;
        error.Text = FormatMsg(MSG_ETC, kMsgDivisionByZeroConstant);
        return;
    }
    if (constant && folded.Ok()) {
        delete left;
        delete right;
        if (folded.IsString()) {
            Type = NK_STRING;
            Data.Str = folded.TakeText();
        } else {
            Type = NK_NUMBER;
            Data.Num = folded.Num();
        }
        return;
    }
    Type = op;
    Left = left;
    Right = right;
}

} // namespace q9
