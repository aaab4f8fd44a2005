// q9run: the headless runner of Q9 programs.
//
// For now it compiles (--check); running programs arrives with the interpreter. Exit status:
// 0 success, 2 compile error, 3 usage or I/O error.
#include "program.h"
#include "statement.h"
#include "var.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCompileError = 2;
constexpr int kExitUsage = 3;

struct Options {
    bool help = false;
    bool check = false;
    std::string file;
};

void PrintUsage(FILE *out)
{
    std::fputs("usage: q9run --check FILE\n"
               "       q9run --help\n"
               "\n"
               "The headless runner of Q9 programs.\n"
               "  --check FILE   compile FILE (with its libraries) without running it; on a\n"
               "                 compile error print FILE:LINE: message and exit 2\n"
               "  --help         show this text\n"
               "\n"
               "Exit status: 0 success, 2 compile error, 3 usage or I/O error.\n",
               out);
}

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--check") == 0) {
            options.check = true;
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
int CountLineEnds(std::string_view text)
{
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++count;
    }
    return count;
}

// Prints the compile error as FILE:LINE: message; the line is that of the failing statement.
// headerLines is the number of document header lines skipped before the program text.
void PrintCompileError(const Q9_Program &program, const std::string &fallbackName,
                       int headerLines)
{
    Q9_Statement *statement = nullptr;
    const std::string text = program.ErrorText(&statement);
    const int line = statement ? statement->srcLineNum + 1 + headerLines : 0;
    const std::string name =
        statement && statement->Program && statement->Program->FileName
            ? *statement->Program->FileName
            : fallbackName;
    std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), line, text.c_str());
}

int CheckProgram(const std::string &path)
{
    std::string text;
    if (!Q9_ReadSourceFile(path, text)) {
        std::fprintf(stderr, "q9run: cannot read '%s'\n", path.c_str());
        return kExitUsage;
    }
    const std::string_view body = Q9_SkipHeaderLines(text);
    // Resolve libraries into a scratch table, so that errors inside them are found too.
    Q9_VarTable functions(16);
    Q9_Program program(path.c_str(), body.data(), body.size(), true, &functions);
    if (program.Status == Q9_STATUS_READY)
        return kExitOk;
    PrintCompileError(program, path, CountLineEnds(std::string_view(text).substr(0, text.size() - body.size())));
    return kExitCompileError;
}

} // namespace

int main(int argc, char **argv)
{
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
    if (!options.check) {
        std::fputs("q9run: running programs is not available yet; use --check\n", stderr);
        return kExitUsage;
    }
    return CheckProgram(options.file);
}
