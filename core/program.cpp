// The compile driver: cuts a program text into statements, compiles each, checks that compound
// statements have blocks, validates or loads libraries and splits function definitions off into
// programs of their own. The first error ends the build and stays attached to its statement.
#include "core/program.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/statement.h"
#include "core/var.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace q9 {

namespace {

// Lines starts with room for this many statements, which most programs fit in, and doubles
// when full, so a long program is compiled in linear time.
constexpr int kLinesFirstRoom = 64;

constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF", 3);

std::atomic<Q9_CompileErrorSink *> g_compileErrorSink{nullptr};
std::atomic<Q9_RunErrorDisplay> g_runErrorDisplay{nullptr};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Length of the line end at 'i': 2 for CR LF, 1 for a lone CR or LF, 0 for anything else.
size_t LineEndLength(std::string_view text, size_t i) {
    if (i >= text.size()) return 0;
    if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    return text[i] == '\n' ? 1 : 0;
}

// Where one statement ends and what it holds.
struct ScanResult {
    size_t Terminator = 0; // the CR, LF or ';' that ends it, or the end of the text
    size_t TextEnd = 0;    // the start of a "//" comment, else the terminator
    bool Blank = true;
    bool SpansLines = false; // holds continuation lines or block comments
};

class StatementScanner {
public:
    StatementScanner(std::string_view source, int &lineCounter) : text(source), line(lineCounter) {}

    ScanResult Scan(size_t start) {
        size_t i = start;
        while (i < text.size() && !EndsStatement(text[i]))
            i = Step(i);
        result.Terminator = i;
        result.TextEnd = commentStart == std::string_view::npos ? i : commentStart;
        return result;
    }

private:
    bool EndsStatement(char c) const {
        return c == '\r' || c == '\n' || (c == ';' && !inString && !inLineComment);
    }

    // Handles the character at 'i' and returns the position of the next one.
    size_t Step(size_t i) {
        const char c = text[i];
        const bool slashBefore = previousSlash;
        previousSlash = false;
        if (c == '\\' && i + 1 < text.size()) return Escape(i);
        if (inLineComment) return i + 1;
        if (c == '"') {
            inString = !inString;
            result.Blank = false;
            return i + 1;
        }
        if (c == '/' && slashBefore && !inString) {
            commentStart = i - 1;
            inLineComment = true;
            return i + 1;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') return SkipBlockComment(i + 2);
        if (!IsBlank(c)) result.Blank = false;
        previousSlash = c == '/' && !inString;
        return i + 1;
    }

    // A backslash takes the next character: a line end continues the statement on the next
    // line; any other character is taken as ordinary text, so an escaped quote inside a string
    // neither ends the string nor lets a following ';' end the statement.
    size_t Escape(size_t i) {
        const size_t lineEnd = LineEndLength(text, i + 1);
        if (lineEnd != 0) {
            ++line;
            result.SpansLines = true;
            return i + 1 + lineEnd;
        }
        if (!IsBlank(text[i + 1])) result.Blank = false;
        return i + 2;
    }

    // Block comments open anywhere, also inside string literals, and run across line ends.
    // An unclosed one runs to the end of the text; it makes the statement non-blank so that
    // the compiler reports it instead of silently dropping the rest of the program.
    size_t SkipBlockComment(size_t i) {
        result.SpansLines = true;
        result.Blank = false;
        while (i < text.size()) {
            if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') return i + 2;
            const size_t lineEnd = LineEndLength(text, i);
            if (lineEnd != 0) ++line;
            i += lineEnd != 0 ? lineEnd : 1;
        }
        return i;
    }

    std::string_view text;
    int &line;
    ScanResult result;
    bool inString = false;
    bool inLineComment = false;
    bool previousSlash = false;
    size_t commentStart = std::string_view::npos;
};

Q9_Statement *StatementAt(const Q9_Program &program, int position) {
    if (position < 0 || position >= program.NumLines) return nullptr;
    Q9_Statement *statement = program.Lines[static_cast<size_t>(position)];
    return statement && statement->LineIndx == position ? statement : nullptr;
}

bool IsCompound(const Q9_Statement &statement) {
    return Q9_CmdTable::Instance().IsCompound(statement.OpCode);
}

// Parameters of a Function declaration: names, indirect names, or names with a default value.
bool IsParameter(const Q9_ObjNode *node) {
    if (node->Type == NK_NAME || node->Type == NK_INDIRECT) return true;
    return node->Type == NK_ASSIGN && node->Left && node->Left->Type == NK_NAME;
}

// The ETC key of what is wrong with a Function declaration, or none.
const char *DeclarationError(const Q9_Statement &function) {
    const Q9_ObjNode *call = function.NumArgs > 0 ? function.Args[0] : nullptr;
    if (call && call->Type == NK_BCALL) return kMsgRedefinedBuiltIn;
    if (!call || call->Type != NK_UCALL) return kMsgFunctionWithoutArguments;
    for (int i = 0; i < call->NumItems; ++i) {
        if (!IsParameter(call->Items[i])) return kMsgIllegalFunctionParameter;
    }
    return nullptr;
}

void DestroyFunctionBody(void *body) {
    delete static_cast<Q9_Program *>(body);
}

// Stores the body as an owned user function, replacing an earlier one of the same name.
void StoreFunction(Q9_VarTable &functions, const char *lowerName, Q9_Program *body) {
    // Values of type 8 own their body; the value layer learns here how to destroy one (an
    // atomic store of the same function each time, so no start-up order is needed).
    Q9_SetObjectDestroyer(Q9T_UFUNC, DestroyFunctionBody);
    Q9_Var *value = Q9_Var::MakeCleared();
    value->SetObject(Q9T_UFUNC, body);
    functions.Set(lowerName, value, true, true);
}

} // namespace

// State of the compile driver between statements.
struct Q9_Program::ScanState {
    size_t Pos = 0;
    int Line = 0;
    bool AtLineStart = true;
    // Indent of the last statement that began a line. Before any, statements after a leading
    // ';' get 0, as at the top level.
    int FirstIndent = -1;
    bool SawFunction = false;
    bool SawLibrary = false;

    void ConsumeTerminator(std::string_view text, size_t at) {
        if (at >= text.size()) {
            Pos = text.size();
            AtLineStart = false;
            return;
        }
        const size_t lineEnd = LineEndLength(text, at);
        AtLineStart = lineEnd != 0;
        if (lineEnd != 0) ++Line;
        Pos = at + (lineEnd != 0 ? lineEnd : 1);
    }
};

void SetCompileErrorSink(Q9_CompileErrorSink *sink) {
    g_compileErrorSink.store(sink);
}
Q9_CompileErrorSink *GetCompileErrorSink() {
    return g_compileErrorSink.load();
}
void SetRunErrorDisplay(Q9_RunErrorDisplay display) {
    g_runErrorDisplay.store(display);
}

Q9_Program::Q9_Program(const char *fileName, const char *text, size_t length, bool resolve,
                       Q9_VarTable *functions) {
    if (fileName) FileName = fileName;
    Compile(text, length, resolve, functions);
}

Q9_Program::Q9_Program(std::optional<std::string> fileName, Q9_ProgramStatus status)
    : Status(status), FileName(std::move(fileName)) {}

Q9_Program::~Q9_Program() {
    delete runForm.load(std::memory_order_relaxed);
    for (Q9_Statement *statement : Lines)
        delete statement;
}

Q9_RunForm *Q9_Program::SetRunForm(Q9_RunForm *form) const {
    Q9_RunForm *kept = nullptr;
    if (runForm.compare_exchange_strong(kept, form, std::memory_order_acq_rel)) return form;
    delete form; // several tasks made one at once: the first one kept stays
    return kept;
}

int Q9_Program::Append(Q9_Statement *statement) {
    // Room first: a failed allocation leaves the program as it was.
    if (NumLines == MaxLines) {
        const int room = MaxLines == 0 ? kLinesFirstRoom : MaxLines * 2;
        Lines.reserve(static_cast<size_t>(room));
        MaxLines = room;
    }
    statement->Program = this;
    statement->LineIndx = NumLines;
    Lines.push_back(statement);
    return ++NumLines;
}

std::string Q9_Program::ErrorText(Q9_Statement **statement) const {
    Q9_Statement *found = StatementAt(*this, ErrorLine);
    if (found && !found->ErrMsg) found = nullptr;
    if (statement) *statement = found;
    return found ? *found->ErrMsg : std::string();
}

void Q9_Program::DisplayErr() {
    if (Status != Q9_ProgramStatus::CompileError && Status != Q9_ProgramStatus::RunError) return;
    const Q9_Statement *statement = StatementAt(*this, ErrorLine);
    if (!statement || !statement->ErrMsg)
        InternalError("Q9_Program::DisplayErr: ErrorLine=%ld", static_cast<long>(ErrorLine));
    if (Status == Q9_ProgramStatus::RunError) {
        if (Q9_RunErrorDisplay display = g_runErrorDisplay.load()) display(*this);
        return;
    }
    Q9_CompileErrorSink *sink = GetCompileErrorSink();
    if (!sink) return;
    Q9_CompileErrorReport report;
    report.Message = *statement->ErrMsg;
    report.FileName = FileName;
    report.Start = statement->SrcStart;
    report.Length = statement->SrcLen;
    report.Line = statement->srcLineNum + 1;
    sink->ShowCompileError(report);
}

void Q9_Program::Compile(const char *text, size_t length, bool resolve, Q9_VarTable *functions) {
    const std::string_view source = text ? std::string_view(text, length) : std::string_view();
    ScanState state;
    // Editors on other systems often start a UTF-8 file with a byte-order mark; it is no part
    // of the program. Positions still count from the start of the text.
    if (source.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        state.Pos = kByteOrderMark.size();
    // Building never throws: a host compiles on its user-interface thread, which must survive
    // a program too large for the memory there is.
    try {
        Build(source, state, resolve, functions);
    } catch (const std::bad_alloc &) {
        FailForMemory(state);
    }
}

// Memory ran out while the program was built. What was compiled is given back first, so that
// there is memory for the error, which goes to a statement where the compiler had got to.
void Q9_Program::FailForMemory(const ScanState &state) {
    for (Q9_Statement *statement : Lines)
        delete statement;
    std::vector<Q9_Statement *>().swap(Lines);
    NumLines = 0;
    MaxLines = 0;
    try {
        Append(new Q9_Statement(this, state.Line, static_cast<int>(state.Pos), 0));
        SetError(0, kMsgCompileOutOfMemory);
    } catch (const std::bad_alloc &) {
        // Not even that: the program fails without a statement to show.
        Status = Q9_ProgramStatus::CompileError;
        ErrorLine = -1;
    }
}

void Q9_Program::Build(std::string_view source, ScanState &state, bool resolve,
                       Q9_VarTable *functions) {
    if (!CompileStatements(source, state)) return;
    if (NumLines == 0) {
        Status = Q9_ProgramStatus::Ready; // empty is not an error; the runtime refuses to run it
        return;
    }
    if (IsCompound(*Lines.back())) {
        SetError(NumLines - 1, kMsgMustBCm);
        return;
    }
    if (state.SawLibrary && !resolve && !CheckLibraries()) return;
    if ((state.SawLibrary || state.SawFunction) && resolve && !MoveFunctions(functions)) {
        Compact();
        return;
    }
    Status = Q9_ProgramStatus::Ready;
    Compact();
}

bool Q9_Program::CompileStatements(std::string_view text, ScanState &state) {
    while (state.Pos < text.size()) {
        if (!CompileOneStatement(text, state)) return false;
    }
    return true;
}

bool Q9_Program::CompileOneStatement(std::string_view text, ScanState &state) {
    const size_t start = state.Pos;
    const ScanResult scan = StatementScanner(text, state.Line).Scan(start);
    if (text.substr(start, scan.Terminator - start).find('\0') != std::string_view::npos) {
        // Everything after a NUL would silently drop out of the statement's text.
        Append(new Q9_Statement(this, state.Line, static_cast<int>(start),
                                static_cast<int>(scan.TextEnd - start)));
        return SetError(NumLines - 1, kMsgNulChar);
    }
    if (!scan.Blank && NumLines >= MaxStatements) {
        Append(new Q9_Statement(this, state.Line, static_cast<int>(start),
                                static_cast<int>(scan.TextEnd - start)));
        return SetError(NumLines - 1, kMsgTooManyStatements, MaxStatements);
    }
    if (!scan.Blank) {
        // A statement that spans lines carries the number of its last line.
        auto statement = std::make_unique<Q9_Statement>(this, state.Line, static_cast<int>(start),
                                                        static_cast<int>(scan.TextEnd - start));
        const int indentArg = state.AtLineStart ? -1 : state.FirstIndent + 1;
        if (!statement->Compile(text.data() + start, indentArg, scan.SpansLines)) {
            Status = Q9_ProgramStatus::CompileError;
            Append(statement.release());
            ErrorLine = NumLines - 1;
            return false;
        }
        if (state.AtLineStart) state.FirstIndent = statement->Indent;
        if (statement->OpCode != OP_EMPTY && !AddStatement(statement, state)) return false;
    }
    state.ConsumeTerminator(text, scan.Terminator);
    return true;
}

// Appends a compiled statement; a compound statement before it needs it indented deeper.
bool Q9_Program::AddStatement(std::unique_ptr<Q9_Statement> &owned, ScanState &state) {
    Q9_Statement *statement = owned.get();
    Append(statement);
    owned.release(); // the program owns it once it is in Lines
    if (NumLines >= 2) {
        const Q9_Statement &before = *Lines[static_cast<size_t>(NumLines - 2)];
        if (IsCompound(before) && before.Indent >= statement->Indent)
            return SetError(NumLines - 2, kMsgMustBCm);
    }
    state.SawFunction = state.SawFunction || statement->OpCode == OP_FUNCTION;
    state.SawLibrary = state.SawLibrary || statement->OpCode == OP_LIBRARY;
    return true;
}

// The check build validates every Library statement without loading anything.
bool Q9_Program::CheckLibraries() {
    for (int i = 0; i < NumLines; ++i) {
        if (Lines[static_cast<size_t>(i)]->OpCode == OP_LIBRARY && !ReadLibrary(i, nullptr, true))
            return false;
    }
    return true;
}

bool Q9_Program::SetError(int position, const char *key, ...) {
    Status = Q9_ProgramStatus::CompileError;
    ErrorLine = position;
    va_list args;
    va_start(args, key);
    Lines[static_cast<size_t>(position)]->SetCompileErrorV(key, args);
    va_end(args);
    return false;
}

// Loads libraries and moves every function definition into a body program of its own, in
// statement order, so that a later definition of a name replaces an earlier one.
bool Q9_Program::MoveFunctions(Q9_VarTable *functions) {
    int i = 0;
    while (i < NumLines) {
        Q9_Statement *statement = Lines[static_cast<size_t>(i)];
        if (statement && statement->OpCode == OP_LIBRARY) {
            if (!ReadLibrary(i, functions, false)) return false;
            delete statement;
            Lines[static_cast<size_t>(i)] = nullptr;
            ++i;
        } else if (statement && statement->OpCode == OP_FUNCTION) {
            if (!MoveFunction(i, functions, i)) return false;
        } else {
            ++i;
        }
    }
    return true;
}

// The body is the Function statement and every statement indented deeper than it.
bool Q9_Program::MoveFunction(int position, Q9_VarTable *functions, int &next) {
    Q9_Statement *function = Lines[static_cast<size_t>(position)];
    if (const char *key = DeclarationError(*function)) return SetError(position, key);
    int end = position + 1;
    for (; end < NumLines && Lines[static_cast<size_t>(end)]->Indent > function->Indent; ++end) {
        const int op = Lines[static_cast<size_t>(end)]->OpCode;
        if (op == OP_LIBRARY) return SetError(end, kMsgLibraryInFunction);
        if (op == OP_FUNCTION) return SetError(end, kMsgFunctionInFunction);
    }
    auto body = std::make_unique<Q9_Program>(FileName, Q9_ProgramStatus::Ready);
    for (int i = position; i < end; ++i) {
        body->Append(Lines[static_cast<size_t>(i)]);
        Lines[static_cast<size_t>(i)] = nullptr;
    }
    body->MarkBlocks();
    next = end;
    if (functions) StoreFunction(*functions, function->Args[0]->LowerName(), body.release());
    return true;
}

// Drops the slots emptied by the function pass; the error, if any, stays on its statement.
void Q9_Program::Compact() {
    Q9_Statement *errorStatement =
        Status == Q9_ProgramStatus::CompileError ? StatementAt(*this, ErrorLine) : nullptr;
    Lines.erase(std::remove(Lines.begin(), Lines.end(), nullptr), Lines.end());
    NumLines = static_cast<int>(Lines.size());
    for (int i = 0; i < NumLines; ++i)
        Lines[static_cast<size_t>(i)]->LineIndx = i;
    if (errorStatement) ErrorLine = errorStatement->LineIndx;
    MarkBlocks();
}

void Q9_Program::MarkBlocks() {
    // A block ends at the first statement that is not indented deeper than its owner: owners
    // wait on a stack until that statement comes.
    std::vector<Q9_Statement *> open;
    for (Q9_Statement *statement : Lines) {
        while (!open.empty() && open.back()->Indent >= statement->Indent) {
            open.back()->BlockEnd = statement->LineIndx;
            open.pop_back();
        }
        open.push_back(statement);
    }
    for (Q9_Statement *statement : open)
        statement->BlockEnd = NumLines;
    // A chain goes on through the clauses that follow at the owner's indentation; the chain
    // of a clause is known first, walking backwards.
    for (int i = NumLines - 1; i >= 0; --i) {
        Q9_Statement *statement = Lines[static_cast<size_t>(i)];
        const int end = statement->BlockEnd;
        const Q9_Statement *next = end < NumLines ? Lines[static_cast<size_t>(end)] : nullptr;
        statement->ChainEnd = -1;
        if (next && IsClauseOf(next, statement))
            statement->ChainEnd = next->ChainEnd >= 0 ? next->ChainEnd : next->BlockEnd;
    }
}

} // namespace q9
