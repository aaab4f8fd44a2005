// The compiled form of one Q9 text: a main program, a library, a function body or exec() text.
//
// A Q9_Program owns its statements and its file name. Building happens in the constructor and
// stops at the first error: Status 1 then names the failing statement through ErrorLine and its
// ErrMsg. Building never throws: memory that runs out is a compile error too ("noMem"). Run
// (the runtime's part) only reads Lines, so several tasks may run one program.
#pragma once

#include "core/value.h"

#include "core/library.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

class Q9_Statement;
class Q9_VarTable;
class Q9_ObjNode;

// Where a program stands: made but not compiled, stopped by a compile error, stopped by a
// run-time error, or ready to run (again).
enum class Q9_ProgramStatus : int { New = 0, CompileError = 1, RunError = 2, Ready = 3 };

// What DisplayErr hands a host for a compile error: the message to show with an OK button,
// then the document to bring up with a character range selected.
struct Q9_CompileErrorReport {
    std::string Message;
    std::optional<std::string> FileName;
    int Start = 0;
    int Length = 0;
    int Line = 0; // 1-based source line of the statement
};

// Implemented by a host (the IDE, the headless runner). Called on the thread that builds.
class Q9_CompileErrorSink {
public:
    virtual ~Q9_CompileErrorSink() = default;
    virtual void ShowCompileError(const Q9_CompileErrorReport &report) = 0;
};
// The process-wide sink; none by default (DisplayErr then shows nothing).
void SetCompileErrorSink(Q9_CompileErrorSink *sink);
Q9_CompileErrorSink *GetCompileErrorSink();

// How DisplayErr shows a run-time error (Status 2): set by the runtime, which claims the
// report for the calling task and records it for the host. None by default (nothing shown).
class Q9_Program;
using Q9_RunErrorDisplay = void (*)(Q9_Program &program);
void SetRunErrorDisplay(Q9_RunErrorDisplay display);

// What the runtime derives from a compiled program the first time it needs it and keeps with
// the program (statements never change once compiled).
class Q9_RunForm {
public:
    Q9_RunForm() = default;
    virtual ~Q9_RunForm() = default;
    Q9_RunForm(const Q9_RunForm &) = delete;
    Q9_RunForm &operator=(const Q9_RunForm &) = delete;
};

class Q9_Program {
public:
    // fileName may be none; text need not be terminated; functions is the run's table of user
    // functions or none. resolve loads libraries and moves function bodies into the table.
    Q9_Program(const char *fileName, const char *text, size_t length, bool resolve,
               Q9_VarTable *functions);
    Q9_Program(std::optional<std::string> fileName,
               Q9_ProgramStatus status); // an empty program (bodies)
    ~Q9_Program();
    Q9_Program(const Q9_Program &) = delete;
    Q9_Program &operator=(const Q9_Program &) = delete;

    // Atomic: tasks running the same function body may mark it ready or failed at once.
    std::atomic<Q9_ProgramStatus> Status{Q9_ProgramStatus::New};
    int NumLines = 0;
    std::vector<Q9_Statement *> Lines; // room for 64 at first, doubled when full
    std::atomic<int> ErrorLine{0};
    std::optional<std::string> FileName;
    int MaxLines = 0;

    // The most statements one text compiles to (a further one is error "progBig"). Compiled, a
    // statement takes about 350 bytes, so a million take about 350 MB: the most a program should
    // cost a machine that also runs the environment. That is more than three times a program
    // that sets every point of the default 640 x 480 drawing area with a statement of its own;
    // the programs people write have a few thousand. A library is a text of its own.
    static constexpr int MaxStatements = 1'000'000;

    // The runtime's form of the program, once made (see SetRunForm).
    Q9_RunForm *RunForm() const { return runForm.load(std::memory_order_acquire); }
    // Keeps 'form' with the program unless a form was kept first; returns the kept one. The
    // program owns it from then on; a form not kept is freed here.
    Q9_RunForm *SetRunForm(Q9_RunForm *form) const;

    // Appends a statement (taking it over); returns the new count.
    int Append(Q9_Statement *statement);

    // The text of the current error and its statement, or an empty text and none.
    std::string ErrorText(Q9_Statement **statement = nullptr) const;

    // Shows the current error: a compile error goes to the compile-error sink; a run-time
    // error is claimed for the calling task and recorded for the host (runtime).
    void DisplayErr();

    // Validates and (unless checkOnly or without a table) loads the library named by the
    // Library statement at 'position'. On failure the statement carries the error.
    bool ReadLibrary(int position, Q9_VarTable *functions, bool checkOnly);

    // Runs statements from 'start' on the calling task (defined by the runtime): the value of
    // a Return, an empty text when the statements end without one, no value after an error.
    Q9_Value Run(int start);

private:
    struct ScanState;

    void Compile(const char *text, size_t length, bool resolve, Q9_VarTable *functions);
    void Build(std::string_view source, ScanState &state, bool resolve, Q9_VarTable *functions);
    void FailForMemory(const ScanState &state);
    bool CompileStatements(std::string_view text, ScanState &state);
    bool CompileOneStatement(std::string_view text, ScanState &state);
    bool AddStatement(std::unique_ptr<Q9_Statement> &statement, ScanState &state);
    bool CheckLibraries();
    bool SetError(int position, const char *key, ...);
    bool MoveFunctions(Q9_VarTable *functions);
    bool MoveFunction(int position, Q9_VarTable *functions, int &next);
    void Compact();
    // Sets the block ends and chain ends of every statement (see Q9_Statement).
    void MarkBlocks();

    mutable std::atomic<Q9_RunForm *> runForm{nullptr};
};

} // namespace q9
