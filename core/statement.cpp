// The statement compiler: one statement's text becomes an op code and argument trees.
//
// A statement is a keyword statement (keyword, then comma-separated arguments), an assignment,
// or a call standing alone. Keyword spelling, compound flags and argument counts come from the
// keyword table; expressions come from the expression parser. The first problem found becomes
// the statement's error; nothing is thrown.
#include "core/statement.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace q9 {

bool IsClauseOf(const Q9_Statement *clause, const Q9_Statement *owner) {
    return (clause->OpCode == OP_ELSE || clause->OpCode == OP_ELSIF) &&
           clause->Indent == owner->Indent;
}

CompiledLine::~CompiledLine() {
    FreeArgs();
}

void CompiledLine::FreeArgs() {
    for (int i = 0; i < NumArgs; ++i)
        delete Args[i];
    delete[] Args;
    Args = nullptr;
    NumArgs = 0;
}

bool Q9_Statement::SetCompileError(const char *key, ...) {
    va_list args;
    va_start(args, key);
    SetCompileErrorV(key, args);
    va_end(args);
    return false;
}

bool Q9_Statement::SetCompileErrorV(const char *key, va_list args) {
    ErrMsg = FormatTextV(GetMsg(MSG_ETC, key), args);
    ErrKey = key;
    return false;
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Letters, digits, '_' and the bytes 0x80..0x9F, which the language counts as letters.
bool IsWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           (u >= 0x80 && u <= 0x9F);
}

size_t SkipBlanks(std::string_view text, size_t i) {
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

// Copies a statement that holds continuation lines or block comments into 'out' (same length)
// with the comments and the continuations turned into spaces, so that column positions stay
// those of the source. Returns false when a block comment is still open at the end.
bool CleanSpanningText(std::string_view text, std::string &out) {
    out.assign(text.size(), ' ');
    bool inComment = false;
    size_t i = 0;
    while (i < text.size()) {
        const bool pairFollows = i + 1 < text.size();
        if (inComment) {
            inComment = !(text[i] == '*' && pairFollows && text[i + 1] == '/');
            i += inComment ? 1 : 2;
        } else if (text[i] == '/' && pairFollows && text[i + 1] == '*') {
            inComment = true;
            i += 2;
        } else if (text[i] == '\\' && pairFollows && IsLineEnd(text[i + 1])) {
            i += (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n') ? 3 : 2;
        } else if (text[i] == '\\' && pairFollows) {
            // The escaped character is ordinary: a "\/" never opens a comment, as in the scanner.
            out[i] = text[i];
            out[i + 1] = text[i + 1];
            i += 2;
        } else {
            out[i] = text[i];
            ++i;
        }
    }
    return !inComment;
}

// The first word is read as a keyword only when a blank or the end follows it and the next
// non-blank character is not '=': "Pen = 5" assigns to a variable and "Forward(3)" is a call.
size_t KeywordCandidateEnd(std::string_view text, size_t start) {
    size_t end = start;
    while (end < text.size() && IsWordByte(text[end]))
        ++end;
    if (end == start || (end < text.size() && !IsBlank(text[end]))) return start;
    const size_t next = SkipBlanks(text, end);
    return next < text.size() && text[next] == '=' ? start : end;
}

// "19" shows long words cut to their first 13 characters.
std::string WordForMessage(std::string_view word) {
    constexpr size_t kShownLength = 12;
    if (word.size() <= kShownLength) return std::string(word);
    return std::string(word.substr(0, kShownLength + 1)) + "...";
}

// Assignment targets by prefix: plain (op 4), common ':' (op 5), global '::' (op 6).
struct AssignTarget {
    int Kind;
    int Op;
};
constexpr std::array<AssignTarget, 9> kAssignTargets{{
    {NK_NAME, OP_ASSIGN},
    {NK_AELEM, OP_ASSIGN},
    {NK_LELEM, OP_ASSIGN},
    {NK_CNAME, OP_ASSIGN_COMMON},
    {NK_CAELEM, OP_ASSIGN_COMMON},
    {NK_CLELEM, OP_ASSIGN_COMMON},
    {NK_GNAME, OP_ASSIGN_GLOBAL},
    {NK_GAELEM, OP_ASSIGN_GLOBAL},
    {NK_GLELEM, OP_ASSIGN_GLOBAL},
}};

int AssignOpFor(int targetKind) {
    for (const AssignTarget &t : kAssignTargets) {
        if (t.Kind == targetKind) return t.Op;
    }
    return 0;
}

bool IsCallKind(int kind) {
    return kind == NK_UCALL || kind == NK_DCALL || kind == NK_BCALL;
}

// A Local declares names, each plain or with a starting value.
bool IsLocalDeclaration(const Q9_ObjNode *node) {
    if (node->Type == NK_NAME) return true;
    return node->Type == NK_ASSIGN && node->Left && node->Left->Type == NK_NAME;
}

Q9_ObjNode **NewArgArray(std::initializer_list<Q9_ObjNode *> nodes) {
    auto **args = new Q9_ObjNode *[nodes.size()];
    size_t i = 0;
    for (Q9_ObjNode *node : nodes)
        args[i++] = node;
    return args;
}

// Compiles text that needs no more cleaning.
class StatementCompiler {
public:
    StatementCompiler(Q9_Statement &statement, std::string_view source, int indentation)
        : st(statement), text(source), indentArg(indentation) {}

    bool Compile() {
        const size_t start = SkipBlanks(text, 0);
        st.Indent = indentArg == -1 ? static_cast<int>(start) : indentArg;
        if (start == text.size()) {
            st.OpCode = OP_EMPTY;
            return true;
        }
        const size_t wordEnd = KeywordCandidateEnd(text, start);
        if (wordEnd != start) return CompileKeyword(text.substr(start, wordEnd - start), wordEnd);
        return CompileExpressionStatement(start);
    }

private:
    bool CompileKeyword(std::string_view word, size_t argsStart) {
        const Q9_KeywordLookup found = Q9_CmdTable::Instance().LookupKeyword(word);
        if (found.ErrCode == 2)
            return st.SetCompileError(kMsgUnknownWord, WordForMessage(word).c_str());
        if (found.ErrCode == 1)
            return st.SetCompileError(kMsgAmbiguousKeyword, found.FirstMatch, found.SecondMatch);
        if (found.ErrCode != 0 || !found.LastEntry)
            InternalError("Q9_Statement::Compile Q9_CmdTable->ErrCode = %ld",
                          static_cast<long>(found.ErrCode));
        const Q9_KeywordEntry &entry = *found.LastEntry;
        // Statements after ';' form the body of the line's first statement, which leaves no
        // place for a block of their own.
        if (indentArg != -1 && entry.Compound)
            return st.SetCompileError(kMsgCompoundNotAlone, entry.Name);
        if (!ParseArguments(argsStart)) return false;
        if (entry.Op == OP_LOCAL) return FinishLocal();
        if (!Q9_CmdTable::ArgCountAllowed(found, st.NumArgs)) {
            const int count = st.NumArgs;
            st.FreeArgs();
            return st.SetCompileError(kMsgWrongArgumentCount, entry.Name, count);
        }
        st.OpCode = entry.Op;
        return true;
    }

    // The top-level comma-separated expressions after the keyword become the arguments.
    bool ParseArguments(size_t from) {
        from = SkipBlanks(text, from);
        if (from == text.size()) return true;
        Q9_ObjNode *root = Parse(from);
        if (!root) return false;
        if (root->Type != NK_COMMALIST) {
            st.Args = NewArgArray({root});
            st.NumArgs = 1;
            return true;
        }
        st.NumArgs = root->NumItems;
        st.Args = new Q9_ObjNode *[static_cast<size_t>(st.NumArgs)];
        for (int i = 0; i < st.NumArgs; ++i)
            st.Args[i] = root->Items[i];
        root->NumItems = 0; // the items now belong to the statement
        delete root;
        return true;
    }

    bool FinishLocal() {
        if (st.NumArgs == 0) return st.SetCompileError(kMsgLocalWithoutVariable);
        for (int i = 0; i < st.NumArgs; ++i) {
            if (!IsLocalDeclaration(st.Args[i])) {
                st.FreeArgs();
                return st.SetCompileError(kMsgIllegalLocalArgument);
            }
        }
        auto *list = new Q9_ObjNode(NK_LOCALARGS);
        list->Items = st.Args;
        list->NumItems = st.NumArgs;
        st.Args = NewArgArray({list});
        st.NumArgs = 1;
        st.OpCode = OP_LOCAL;
        return true;
    }

    bool CompileExpressionStatement(size_t from) {
        Q9_ObjNode *root = Parse(from);
        if (!root) return false;
        if (IsCallKind(root->Type)) {
            st.Args = NewArgArray({root});
            st.NumArgs = 1;
            st.OpCode = OP_CALL;
            return true;
        }
        if (root->Type != NK_ASSIGN) {
            delete root;
            return st.SetCompileError(kMsgCannotUnderstandLine);
        }
        const int op = root->Left ? AssignOpFor(root->Left->Type) : 0;
        if (op == 0) {
            delete root;
            return st.SetCompileError(kMsgBadASSG);
        }
        st.Args = NewArgArray({root->Left, root->Right});
        st.NumArgs = 2;
        root->Left = root->Right = nullptr; // the '=' node itself is dropped
        delete root;
        st.OpCode = op;
        return true;
    }

    // Parses text from 'from' to the end; on failure the parse error becomes the statement's.
    Q9_ObjNode *Parse(size_t from) {
        auto *root = new Q9_ObjNode;
        Q9_ParseError error;
        if (root->ParseString(text.data() + from, text.size() - from, error)) return root;
        delete root;
        st.ErrMsg = error.Text;
        st.ErrKey = error.Key;
        return nullptr;
    }

    Q9_Statement &st;
    std::string_view text;
    int indentArg;
};

} // namespace

bool Q9_Statement::Compile(const char *text, int indentArg, bool spansLines) {
    Indent = 0;
    if (SrcLen > MaxLength) return SetCompileError(kMsgLineTooLong);
    const std::string_view source(text, static_cast<size_t>(SrcLen));
    if (!spansLines) return StatementCompiler(*this, source, indentArg).Compile();
    std::string cleaned;
    if (!CleanSpanningText(source, cleaned)) return SetCompileError(kMsgCmntNC);
    return StatementCompiler(*this, cleaned, indentArg).Compile();
}

} // namespace q9
