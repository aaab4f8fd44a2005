// q9run: the headless runner of Q9 programs.
//
// Runs a program without a window until its last task ends, or only compiles it (--check).
// Exit status: 0 normal end or Halt, 1 run-time error, 2 compile error (or nothing to run),
// 3 usage or I/O error, 124 stopped by --timeout.
#include "messages.h"
#include "program.h"
#include "run_control.h"
#include "statement.h"
#include "task_context.h"
#include "var.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitRunError = 1;
constexpr int kExitCompileError = 2;
constexpr int kExitUsage = 3;
constexpr int kExitTimeout = 124;

// After --timeout has stopped the run, this long is granted for the tasks to end; a task that
// never reaches a check point (a deadlock, say) must not keep the runner alive.
constexpr int kStopGraceMs = 2000;

struct Options {
    bool help = false;
    bool check = false;
    double timeoutSeconds = -1; // none
    std::string file;
};

void PrintUsage(FILE *out) {
    std::fputs(
        "usage: q9run [--timeout SECONDS] FILE\n"
        "       q9run --check FILE\n"
        "       q9run --help\n"
        "\n"
        "The headless runner of Q9 programs.\n"
        "  FILE              run the program until its last task ends. The text given to a\n"
        "                    Halt statement is printed on standard output. A run-time error\n"
        "                    is printed on standard error as FILE:LINE: message (task NAME),\n"
        "                    where FILE is the file of the failing statement (a library's for\n"
        "                    its functions). Statements that draw, play sounds or start tasks\n"
        "                    are not available in this runner yet; they stop the run with an\n"
        "                    error saying so.\n"
        "  --timeout SECONDS stop the run when it has not ended after SECONDS and exit 124\n"
        "  --check FILE      compile FILE (with its libraries) without running it\n"
        "  --help            show this text\n"
        "\n"
        "Line numbers count the file's document header lines. A compile error is printed as\n"
        "FILE:LINE: message.\n"
        "\n"
        "Exit status: 0 normal end or Halt, 1 run-time error, 2 compile error (or a program\n"
        "without executable statements), 3 usage or I/O error, 124 stopped by --timeout.\n",
        out);
}

bool ParseTimeout(const char *text, double &seconds) {
    char *end = nullptr;
    seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0) {
        std::fprintf(stderr, "q9run: --timeout needs a positive number of seconds, not '%s'\n",
                     text);
        return false;
    }
    return true;
}

bool ParseOptions(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--check") == 0) {
            options.check = true;
        } else if (std::strcmp(arg, "--timeout") == 0) {
            if (i + 1 >= argc) {
                std::fputs("q9run: --timeout needs a number of seconds\n", stderr);
                return false;
            }
            if (!ParseTimeout(argv[++i], options.timeoutSeconds)) return false;
        } else if (std::strncmp(arg, "--timeout=", 10) == 0) {
            if (!ParseTimeout(arg + 10, options.timeoutSeconds)) return false;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "q9run: unknown option '%s'\n", arg);
            return false;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            std::fprintf(stderr, "q9run: more than one program given ('%s')\n", arg);
            return false;
        }
    }
    return true;
}

// Line ends in a text, CR LF counting once.
int CountLineEnds(std::string_view text) {
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++count;
    }
    return count;
}

// The number of document header lines before the program text.
int HeaderLines(const std::string &text) {
    const std::string_view body = Q9_SkipHeaderLines(text);
    return CountLineEnds(std::string_view(text).substr(0, text.size() - body.size()));
}

// Line numbers of the compiler and the runtime count from the program text, after the header
// lines; messages count from the top of the file, as an editor shows it. The main program's
// header is known; another file (a library) is read again to count its header.
class LineMapper {
public:
    LineMapper(std::string mainFile, int mainHeaderLines)
        : file(std::move(mainFile)), headerLines(mainHeaderLines) {}

    int FileLine(const std::string &fileName, int line) const {
        if (fileName == file) return line + headerLines;
        std::string text;
        return Q9_ReadSourceFile(fileName, text) ? line + HeaderLines(text) : line;
    }

private:
    std::string file;
    int headerLines;
};

// Prints the compile error as FILE:LINE: message; the line is that of the failing statement.
void PrintCompileError(const Q9_Program &program, const std::string &fallbackName,
                       const LineMapper &lines) {
    Q9_Statement *statement = nullptr;
    const std::string text = program.ErrorText(&statement);
    const std::string name = statement && statement->Program && statement->Program->FileName
                                 ? *statement->Program->FileName
                                 : fallbackName;
    const int line = statement ? lines.FileLine(name, statement->srcLineNum + 1) : 0;
    std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), line, text.c_str());
}

bool ReadProgram(const std::string &path, std::string &text) {
    if (Q9_ReadSourceFile(path, text)) return true;
    std::fprintf(stderr, "q9run: cannot read '%s'\n", path.c_str());
    return false;
}

int CheckProgram(const std::string &path) {
    std::string text;
    if (!ReadProgram(path, text)) return kExitUsage;
    const std::string_view body = Q9_SkipHeaderLines(text);
    // Resolve libraries into a scratch table, so that errors inside them are found too.
    Q9_VarTable functions(16);
    Q9_Program program(path.c_str(), body.data(), body.size(), true, &functions);
    if (program.Status == Q9_STATUS_READY) return kExitOk;
    PrintCompileError(program, path, LineMapper(path, HeaderLines(text)));
    return kExitCompileError;
}

// What a start that did not start tells the user.
int ReportStartFailure(RunControl &run, int status, const std::string &path,
                       const LineMapper &lines) {
    if (status == RC_COMPILE_ERROR && run.CompileError()) {
        const RunControl::CompileErrorInfo &error = *run.CompileError();
        std::fprintf(stderr, "%s:%d: %s\n", error.FileName.c_str(),
                     lines.FileLine(error.FileName, error.Line), error.Message.c_str());
        return kExitCompileError;
    }
    if (status == RC_NOT_EXECUTABLE) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), GetMsg(MSG_EDI, "notExec"));
        return kExitCompileError;
    }
    std::fprintf(stderr, "q9run: the program could not be started (status %d)\n", status);
    return kExitUsage;
}

// The outcome of a run that has ended: Halt and a normal end succeed, an error fails.
int ReportEnd(RunControl &run, const LineMapper &lines) {
    Q9_ErrorRecord record;
    if (run.Error(record) != RC_ERROR) return kExitOk;
    if (record.HaltKind == HALT_STATEMENT) {
        if (record.HaltMessage) std::printf("%s\n", record.HaltMessage->c_str());
        return kExitOk;
    }
    if (record.Message.empty()) return kExitOk; // stopped, not failed
    std::fprintf(stderr, "%s:%d: %s (task %s)\n", record.FileName.c_str(),
                 lines.FileLine(record.FileName, record.Line), record.Message.c_str(),
                 record.TaskName.c_str());
    return kExitRunError;
}

// Milliseconds for WaitForEnd: -1 without a timeout; very long timeouts are clamped.
int TimeoutMs(double seconds) {
    if (seconds < 0) return -1;
    const double ms = std::ceil(seconds * 1000);
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int RunProgram(const std::string &path, double timeoutSeconds) {
    std::string text;
    if (!ReadProgram(path, text)) return kExitUsage;
    const LineMapper lines(path, HeaderLines(text));
    RunControl run;
    const int status = run.Start(std::string(Q9_SkipHeaderLines(text)), path);
    if (status != RC_STARTED) return ReportStartFailure(run, status, path, lines);
    const int timeoutMs = TimeoutMs(timeoutSeconds);
    if (!run.WaitForEnd(timeoutMs)) {
        std::fprintf(stderr, "q9run: %s: stopped after %g seconds (--timeout)\n", path.c_str(),
                     timeoutSeconds);
        run.Stop();
        if (!run.WaitForEnd(kStopGraceMs)) {
            std::fflush(nullptr);
            std::_Exit(kExitTimeout); // a task that cannot be stopped must not hang the runner
        }
        return kExitTimeout;
    }
    return ReportEnd(run, lines);
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (options.help) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (options.file.empty()) {
        std::fputs("q9run: no program given\n", stderr);
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (options.check) return CheckProgram(options.file);
    return RunProgram(options.file, options.timeoutSeconds);
}
