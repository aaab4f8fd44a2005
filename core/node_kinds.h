// Kinds of expression nodes. Operators are numbered so that (kind & 0xFF0) is the precedence
// class: a larger class binds tighter.
#pragma once

namespace q9 {

enum Q9_NodeKind : int {
    NK_OR = 16,        // the bar: logical or
    NK_AND = 32,       // &
    NK_ASSIGN = 48,    // =
    NK_EQ = 64,        // ==
    NK_NE = 65,        // !=
    NK_LT = 66,        // <
    NK_LE = 67,        // <=
    NK_GT = 68,        // >
    NK_GE = 69,        // >=
    NK_CONCAT = 80,    // .
    NK_MOD = 96,       // %
    NK_ADD = 112,      // +
    NK_SUB = 113,      // -
    NK_MUL = 128,      // *
    NK_DIV = 129,      // /
    NK_POW = 144,      // ^
    NK_NOT = 160,      // unary !
    NK_NEG = 161,      // unary -
    NK_INDIRECT = 162, // *name, only as a whole argument
    NK_DOLLAR = 163,   // token $
    NK_UCALL = 176,    // call of a user function
    NK_DCALL = 177,    // $name(...): calls the function named by the variable's value
    NK_BCALL = 178,    // call of a built-in function
    NK_LPAREN = 192,
    NK_RPAREN = 193,
    NK_LBRACKET = 194,
    NK_RBRACKET = 195,
    NK_LBRACE = 196,
    NK_RBRACE = 197,
    NK_PGROUP = 198, // parser-internal groups; contents in Right
    NK_SGROUP = 199,
    NK_CGROUP = 200,
    NK_COMMA = 201,
    NK_COMMALIST = 202,
    NK_COLON = 203,  // token :
    NK_DCOLON = 204, // token ::
    NK_NUMBER = 208,
    NK_STRING = 209,
    NK_NAME = 210,    // task-local variable
    NK_CNAME = 211,   // :name
    NK_GNAME = 212,   // ::name
    NK_AAVALUE = 213, // associative array value (run-time results only)
    NK_AELEM = 214,   // associative-array element; Left = base, Right = index
    NK_CAELEM = 215,
    NK_GAELEM = 216,
    NK_LISTLIT = 217,   // list literal; Items
    NK_LISTVALUE = 218, // list value (run-time results only)
    NK_LELEM = 219,     // list element; Left = base, Right = index
    NK_CLELEM = 220,
    NK_GLELEM = 221,
    NK_LOCALARGS = 222, // argument list of a Local statement
    NK_END = 240,
    NK_ERROR = 241,
    NK_MOVED = 242, // parts moved elsewhere: destroying frees nothing
    NK_FRESH = 243,
};

inline constexpr int NodeClass(int kind) {
    return kind & 0xFF0;
}
inline constexpr bool IsBinaryOperator(int kind) {
    return kind >= NK_OR && kind <= NK_POW;
}

} // namespace q9
