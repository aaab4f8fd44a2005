// The text form of an expression tree: it prints so that it parses back to the same tree.
#include "core/obj_node.h"

#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/operators.h"
#include "core/parser.h"
#include "core/value_ops.h"
#include "core/var.h"

#include <string>

namespace q9 {

namespace {

using parsing::kScopedKinds;
using parsing::ScopedKinds;

// Declared ahead because AppendItems and AppendOperator call it on subtrees while it calls them.
void AppendText(const Q9_ObjNode *node, std::string &out);

// CR, LF and CR LF print as backslash n; the quote, the backslash and the bar are escaped, so
// the text parses back to the same string.
void AppendQuoted(const char *s, std::string &out) {
    out += '"';
    for (; *s; ++s) {
        if (*s == '\r' || *s == '\n') {
            // CR LF is taken as one line break, so a, CR, LF, b prints with a single backslash n
            // between the letters. Reading s[1] stays in bounds, since the closing NUL follows at
            // the latest.
            if (s[0] == '\r' && s[1] == '\n') ++s;
            out += "\\n";
            continue;
        }
        // An unescaped bar would open an embedded expression when the tokenizer reads the text
        // again.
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
            // Nested lists recurse, giving texts such as [1, [2, 3]].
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
    // A kind that is neither common nor global gets an empty prefix, so callers append the result
    // untested.
    return "";
}

// "(left op right)"; a unary operator prints with an empty left text: "( - x)".
void AppendOperator(const Q9_ObjNode *left, const char *op, const Q9_ObjNode *right,
                    std::string &out) {
    // Parentheses go round every operator, so grouping never rests on precedence: a + b * c prints
    // as (a + (b * c)).
    out += '(';
    if (left) AppendText(left, out);
    out += ' ';
    out += op;
    out += ' ';
    if (right) AppendText(right, out);
    out += ')';
}

// Kinds that FindOperator knows print from its table; the switch handles the rest. Children are
// printed by recursion into the same string, so the call depth follows the depth of the tree.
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
        // This test rests on the numeric order of the kinds: the three array element kinds must
        // not exceed NK_GAELEM, and the three list element kinds must lie above it.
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
        // The list here is a finished value rather than item nodes, so it needs its own printer,
        // with the same brackets and commas as NK_LISTLIT.
        AppendListValue(*node->Data.List, out);
        return;
    default:
        // An unknown kind leaves a marker in the text instead of stopping, so the rest of the tree
        // still prints.
        AppendInternalError(node->Type, out);
    }
}

} // namespace

std::string Q9_ObjNode::ToText() const {
    std::string out;
    AppendText(this, out);
    return out;
}

} // namespace q9
