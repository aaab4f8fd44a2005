// The two-operand operators of expressions: how each prints and whether two constants fold at
// parse time. Shared by the parser, its constant folding and the text form.
#pragma once

#include "core/node_kinds.h"

#include <iterator>

namespace q9 {

// Two-operand operators: how each prints and whether two constants fold at parse time. The
// assignment is never folded: at statement level it is an assignment, not a value.

struct OperatorInfo {
    int Kind;
    const char *Text;
    bool Folds;
};

inline constexpr OperatorInfo kOperators[] = {
    {NK_OR, "|", true},    {NK_AND, "&", true},    {NK_ASSIGN, "=", false}, {NK_EQ, "==", true},
    {NK_NE, "\xAD", true}, {NK_LT, "<", true},     {NK_LE, "<=", true},     {NK_GT, ">", true},
    {NK_GE, ">=", true},   {NK_CONCAT, ".", true}, {NK_MOD, "%", true},     {NK_ADD, "+", true},
    {NK_SUB, "-", true},   {NK_MUL, "*", true},    {NK_DIV, "/", true},     {NK_POW, "^", true},
};

inline const OperatorInfo *FindOperator(int kind) {
    for (const OperatorInfo &op : kOperators) {
        if (op.Kind == kind) return &op;
    }
    return nullptr;
}

} // namespace q9
