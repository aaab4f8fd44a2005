// One compiled statement: op code and argument trees (CompiledLine), plus its place in the
// source and the error attached to it (Q9_Statement).
//
// A statement owns its argument trees and its error text. Compile never throws: on failure it
// returns 1 and ErrMsg holds the message (possibly empty), ErrKey its catalogue key.
#pragma once

#include "core/block_cache.h"

#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace q9 {

class Q9_ObjNode;
class Q9_Program;
class TaskContext;

// A text that may be absent, in the room of one pointer: most statements never get one, and a
// program holds a million statements at most (Q9_Program::MaxStatements).
class Q9_OptionalText {
public:
    Q9_OptionalText() = default;
    Q9_OptionalText &operator=(std::string text) {
        value = std::make_unique<std::string>(std::move(text));
        return *this;
    }
    explicit operator bool() const { return value != nullptr; }
    bool has_value() const { return value != nullptr; }
    const std::string &operator*() const { return *value; }
    const std::string *operator->() const { return value.get(); }
    std::string value_or(std::string_view fallback) const {
        return value ? *value : std::string(fallback);
    }
    void reset() { value.reset(); }

private:
    std::unique_ptr<std::string> value;
};

class CompiledLine {
public:
    CompiledLine() = default;
    virtual ~CompiledLine();
    CompiledLine(const CompiledLine &) = delete;
    CompiledLine &operator=(const CompiledLine &) = delete;

    int OpCode = 1; // not compiled yet
    int NumArgs = 0;
    Q9_ObjNode **Args = nullptr;

    void FreeArgs();
};

class Q9_Statement;

// Whether 'clause' is an Else or ElsIf at the indentation of 'owner' (a clause of its If chain).
bool IsClauseOf(const Q9_Statement *clause, const Q9_Statement *owner);

class Q9_Statement : public CompiledLine {
public:
    Q9_Statement(Q9_Program *program, int lineNum, int srcStart, int srcLen)
        : Program(program), srcLineNum(lineNum), SrcStart(srcStart), SrcLen(srcLen) {}

    // Compiles the statement's text (SrcLen characters from 'text'). indentArg is -1 to
    // measure the indentation, else the indentation to use (the statement follows a ';').
    // spansLines tells that the text holds continuation lines or block comments. False on a
    // compile error, which the statement then holds (ErrKey, ErrMsg).
    bool Compile(const char *text, int indentArg, bool spansLines);

    // Stores a compile error: the ETC text of 'key' formatted with the arguments. 'key' must be
    // a static text (ErrKey keeps the pointer). Returns false, the answer of a failed compile.
    bool SetCompileError(const char *key, ...);
    bool SetCompileErrorV(const char *key, va_list args);

    // Executes the statement in the task (defined by the runtime) and returns the index of the
    // next statement of its program, or -1 to stop. Errors are recorded in the task.
    int DoOneLine(TaskContext *task);

    // Statements come from a cache of blocks of their size: a program may hold a million.
    static void *operator new(size_t size) {
        if (size != sizeof(Q9_Statement)) return ::operator new(size);
        return Q9_BlockCache<sizeof(Q9_Statement), alignof(Q9_Statement)>::Allocate();
    }
    static void operator delete(void *pointer, size_t size) {
        if (!pointer) return;
        if (size != sizeof(Q9_Statement))
            ::operator delete(pointer);
        else
            Q9_BlockCache<sizeof(Q9_Statement), alignof(Q9_Statement)>::Release(pointer);
    }

    Q9_Program *Program;
    int LineIndx = -1;
    int srcLineNum;
    int SrcStart;
    int SrcLen;
    Q9_OptionalText ErrMsg;
    const char *ErrKey = nullptr; // catalogue key of the compile error, for tools and tests
    int Indent = -1;
    // The block structure, set when the program's statements are complete (MarkBlocks): the
    // index of the first statement after the block this statement owns (the statements
    // indented deeper below it), and the index after the Else/ElsIf clauses that follow that
    // block at this statement's indentation (-1 when none follows).
    int BlockEnd = -1;
    int ChainEnd = -1;
    // The interpreter's note on the form of an assignment, made on its first run
    // (runtime/assign_fast.h); the core never reads it.
    int AssignForm = -1;

    // The longest statement the compiler accepts, in characters.
    static constexpr int MaxLength = 999;
};

} // namespace q9
