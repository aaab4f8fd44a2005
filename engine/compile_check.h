// The compile check before a run: a host compiles the program on its own thread, with its
// libraries, so that a mistake is shown before any run (or window) is made. Every host and
// RunControl describe a failing compile in the same terms: the message, and the file and line
// of the statement that failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace q9 {

class Q9_Program;

// Where a compile stopped and why.
struct CompileErrorInfo {
    std::string Message;
    std::string FileName; // the failing statement's file: the program's, or a library's
    int Line = 0;         // 1-based line of the statement in its program text; 0: none found
    int Start = 0;        // the statement's characters in that text
    int Length = 0;
};

// The compile error of 'program' (which failed to compile); 'fileName' is the name it was
// compiled under, used when the error names no statement of another file.
CompileErrorInfo DescribeCompileError(const Q9_Program &program, const std::string &fileName);

// Compiles 'text' (without header lines) under 'fileName', loading its libraries into a
// scratch table of functions, so that their mistakes show too and no run's table changes.
// None when the program compiles.
std::optional<CompileErrorInfo> FindCompileError(std::string_view text,
                                                 const std::string &fileName);

} // namespace q9
