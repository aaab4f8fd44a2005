// q9run: the headless runner of Q9 programs.
//
// Runs a program without a window until its last task ends, or only compiles it (--check);
// for a teacher's scripts it also writes the source pages of programs (--html) and writes
// their keywords in full (--beautify), as the IDE's Save As HTML and Beautify do.
// Named parameters reach the program in the common array argv; keys typed on standard input
// (or given with --keys) reach the keyboard built-in. Exit status: 0 normal end or Halt,
// 1 run-time error, 2 compile error (or nothing to run), 3 usage or I/O error, 124 stopped by
// --timeout, 130 stopped by Ctrl-C (SIGINT). A stopped run ends as a finished one does: the
// picture asked for with --png is written.
#include "core/ascii_case.h"
#include "core/beautify.h"
#include "core/library.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/name_suggestion.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/text_checksum.h"
#include "core/var.h"
#include "core/write_errors.h"
#include "engine/animation_recorder.h"
#include "engine/compile_check.h"
#include "engine/mouse_script.h"
#include "engine/run_control.h"
#include "graphics/font_faces.h"
#include "platform/static_file_server.h"
#include "publish/html_export.h"
#include "publish/publisher.h"
#include "publish/web_player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace q9;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitRunError = 1;
constexpr int kExitCompileError = 2;
constexpr int kExitUsage = 3;
constexpr int kExitTimeout = 124;
// The shell's status for a process ended by SIGINT (128 + 2): a script that runs q9run sees
// the Ctrl-C as it would see it for any other program.
constexpr int kExitInterrupted = 130;

// After --timeout or Ctrl-C has stopped the run, this long is granted for the tasks to end
// (they end within milliseconds: long statements look for the stop as they go); a task held
// where nothing looks (a read that never returns, a deadlock) must not keep the runner alive.
constexpr int kStopGraceMs = 2000;
// While the run goes on, the runner looks this often for a Ctrl-C and the timeout.
constexpr int kWatchMs = 5;

struct Options {
    bool help = false;
    bool check = false;
    bool echo = false;          // --echo
    double timeoutSeconds = -1; // none
    std::string file;
    std::vector<std::pair<std::string, std::string>> params; // --param NAME=value, in order
    std::vector<std::string> paramTexts;                     // --params TEXT, in order
    std::optional<std::string> keys;                         // --keys TEXT
    int width = 640;                                         // --size WxH
    int height = 480;
    std::optional<std::string> png;              // --png FILE
    std::optional<std::vector<MouseStep>> mouse; // --mouse SCRIPT
    std::optional<std::string> frames;           // --frames DIR
    std::optional<std::string> publish;          // --publish OUT.Q9A
    bool withFiles = false;                      // --with-files
    bool page = false;                           // --page
    std::optional<std::string> serve;            // --serve DIR
    std::optional<int> port;                     // --port N
    double fps = 10;                             // --fps N
    std::optional<std::string> html;             // --html OUT
    bool beautify = false;                       // --beautify
    bool inPlace = false;                        // --in-place
    std::vector<std::string> moreFiles;          // the programs after the first
    bool fpsGiven = false;
    std::optional<std::string> gif; // --gif OUT.GIF
    double gifSeconds = -1;         // --seconds S; none
    // When q9run started: --timeout counts from here.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// The largest drawing area --size accepts on either side: far above any screen, and small
// enough that a canvas of it stays well inside memory.
constexpr int kMaxSide = 16384;

void PrintUsage(FILE *out) {
    std::fputs(
        "usage: q9run [--size WxH] [--png FILE] [--timeout SECONDS] [--echo]\n"
        "             [--param NAME=value]... [--params TEXT]... [--keys TEXT]\n"
        "             [--mouse SCRIPT] [--frames DIR [--fps N]]\n"
        "             [--gif OUT.GIF [--fps N] [--seconds S]] FILE\n"
        "       q9run --check FILE\n"
        "       q9run --publish OUT.Q9A [--with-files] [--page [--size WxH]] FILE.Q9\n"
        "       q9run --serve DIR [--port N]\n"
        "       q9run --html OUT FILE.Q9 [FILE.Q9]...\n"
        "       q9run --beautify [--in-place] FILE.Q9 [FILE.Q9]...\n"
        "       q9run --help\n"
        "\n"
        "The headless runner of Q9 programs.\n"
        "  FILE              run the program until its last task ends (a FILE ending in\n"
        "                    .Q9A is a published archive: its program runs in a sandbox,\n"
        "                    reading only the archive's files and writing only into\n"
        "                    $XDG_DATA_HOME/q9studio/archives/NAME-HASH). The text given to a\n"
        "                    Halt statement is printed on standard output. A run-time error\n"
        "                    is printed on standard error as FILE:LINE: message (task NAME),\n"
        "                    where FILE is the file of the failing statement (a library's for\n"
        "                    its functions). The program draws on a picture of the\n"
        "                    drawing area that no window shows; --png saves it.\n"
        "  --size WxH        the drawing area in pixels (default 640x480)\n"
        "  --png FILE        write the picture the program drew as a PNG file when the run\n"
        "                    ends, also after a run-time error or --timeout\n"
        "  --timeout SECONDS stop the run when it has not ended SECONDS after q9run started\n"
        "                    (making a large drawing area counts) and exit 124; a picture\n"
        "                    asked for with --png is written after that, in about a second\n"
        "                    for each 100 million pixels\n"
        "  --echo            also write the text of every Print on standard output, one\n"
        "                    line for each line printed\n"
        "  --param NAME=value\n"
        "                    give the program the parameter :argv{\"NAME\"} = \"value\" (the\n"
        "                    name as written; repeatable)\n"
        "  --params TEXT     give the program the parameters of TEXT, pairs NAME=value\n"
        "                    separated by blanks, a value in single quotes when it holds\n"
        "                    blanks, for example --params \"A=1 B='two words'\"; names are\n"
        "                    upper-cased and reading stops at the first piece that is not a\n"
        "                    pair (repeatable)\n"
        "  --keys TEXT       type the characters of TEXT for the program's get_char(), one\n"
        "                    each time the program has taken the previous one; standard input\n"
        "                    is then not read\n"
        "  --mouse SCRIPT    move and click the mouse while the program runs: steps\n"
        "                    x,y[,buttons]@seconds separated by ';', in program coordinates\n"
        "                    (the centre is 0,0, y points up), buttons 1 right, 2 left, 3\n"
        "                    both, 0 or none released; for example\n"
        "                    --mouse \"0,0@0.5;0,0,2@1;0,0@1.2;300,300@2\". Before the first\n"
        "                    step the mouse is outside the drawing area\n"
        "  --frames DIR      while the program runs, write the picture N times a second as\n"
        "                    DIR/frame-00001.png, frame-00002.png, ... (DIR is made when\n"
        "                    missing), and once more when the run ends\n"
        "  --gif OUT.GIF     record what the program draws as an animated GIF that loops:\n"
        "                    the picture N times a second (--fps, 1 to 50, default 25) until\n"
        "                    the run ends, written when it ends (also after a run-time error,\n"
        "                    --timeout or Ctrl-C); a picture equal to the one before only\n"
        "                    makes that one last longer. The GIF starts at the program's first\n"
        "                    drawing: the empty drawing area before it is left out, so the GIF\n"
        "                    is that much shorter than the run (a program that draws nothing\n"
        "                    gives the empty area alone)\n"
        "  --seconds S       with --gif: record the first S seconds of the run, then stop it\n"
        "                    (exit 0 when it had not failed)\n"
        "  --fps N           frames a second for --frames, 0.1 to 100 (default 10), and for\n"
        "                    --gif, 1 to 50 (default 25)\n"
        "  --check FILE      compile FILE (with its libraries) without running it\n"
        "  --publish OUT.Q9A FILE.Q9\n"
        "                    publish the program FILE.Q9 alone as the archive OUT.Q9A, as\n"
        "                    the IDE's Quick Publish does (OUT.Q9A is replaced only when all\n"
        "                    of it was written; it may not be FILE.Q9 itself). A warning on\n"
        "                    standard error tells when no player would run the archive, and\n"
        "                    which files the program names that it leaves out\n"
        "  --with-files      with --publish: the archive also holds the files the program\n"
        "                    names, as the IDE's Publish... \"with the files it names\" does:\n"
        "                    the libraries of its Library statements (and theirs) and the\n"
        "                    files its Import statements name in quotes, found in its folder;\n"
        "                    a named file that is not there is told on standard error\n"
        "  --page            with --publish: also write the archive's page, as the IDE's\n"
        "                    Quick Publish (with page) does: OUT.html beside OUT.Q9A, with a\n"
        "                    drawing area of --size, and the web player's files beside it\n"
        "                    (q9player/ and q9sw.js, written only when they differ from the\n"
        "                    ones there). The player is taken from the folder named by\n"
        "                    $Q9_WEB_PLAYER, else from share/q9studio/web/player beside the\n"
        "                    installed q9run, else from the build tree; without one the page\n"
        "                    is written all the same (it tells how else to play the program)\n"
        "                    and a warning says so\n"
        "  --serve DIR       serve the files of DIR to a browser on this machine, at\n"
        "                    http://127.0.0.1:8080/ or the first free port after it, with the\n"
        "                    headers the web player needs, until Ctrl-C (exit 0). A folder\n"
        "                    shows its index.html or the list of its pages\n"
        "  --port N          with --serve: this port and no other (0: any free port)\n"
        "  --html OUT FILE.Q9 [FILE.Q9]...\n"
        "                    write the source page of each program, coloured as the editor\n"
        "                    colours it, as the IDE's Save As HTML does. With one program,\n"
        "                    OUT is the page's file, unless it is a folder (an existing one,\n"
        "                    or a name ending in '/'); with more than one, OUT is a folder\n"
        "                    (made when missing). In a folder each page is named after its\n"
        "                    program, as the IDE proposes it: prog.Q9 gets prog_src.html. A\n"
        "                    page replaces an old one only when all of it was written, and\n"
        "                    never the program itself; two programs whose pages would have\n"
        "                    the same name are refused before anything is written\n"
        "  --beautify FILE.Q9 [FILE.Q9]...\n"
        "                    write the statement keywords of each program in full and in\n"
        "                    their proper case, as the IDE's Beautify does on the whole\n"
        "                    program (\"fo 10\" becomes \"Forward 10\"; names of variables\n"
        "                    and functions stay), and print the program on standard output\n"
        "                    (without its header lines; with more than one program, each\n"
        "                    after a line \"==> FILE.Q9 <==\"). A program with a compile\n"
        "                    error is not printed: its error is, on standard error, as\n"
        "                    --check prints it; the other programs are still done\n"
        "  --in-place        with --beautify: rewrite each file instead of printing it; a\n"
        "                    file with a compile error, or with nothing to change, is left as\n"
        "                    it was, and a read-only file is not rewritten. The header lines\n"
        "                    stay, with the checksum of the new text, and every line keeps\n"
        "                    its line end; the file is replaced only when all of it was\n"
        "                    written\n"
        "  --help            show this text\n"
        "\n"
        "Without --keys, keys typed on standard input reach get_char(): from a terminal at\n"
        "once, as typed (the terminal is switched to unbuffered input without echo while the\n"
        "program runs), from a pipe or file one each time the previous one has been taken.\n"
        "\n"
        "Ctrl-C (SIGINT) stops a running program as --timeout does: the picture asked for\n"
        "with --png is written, and q9run exits 130. A second Ctrl-C ends q9run at once.\n"
        "\n"
        "LINE is the line of the file, as a text editor shows it: the header lines that the\n"
        "IDE writes at the top of a .Q9 file count. The IDE hides those lines and numbers the\n"
        "program's lines alone, so there a statement's number is smaller by the number of\n"
        "header lines (4 in a file the IDE saved). A compile error is printed as\n"
        "FILE:LINE: message, and where a word is close to a statement keyword or a built-in\n"
        "function, the name it most likely stands for follows on an indented line\n"
        "(\"Did you mean Forward?\").\n"
        "\n"
        "Exit status: 0 normal end or Halt, 1 run-time error, 2 compile error (or a program\n"
        "without executable statements), 3 usage or I/O error, 124 stopped by --timeout,\n"
        "130 stopped by Ctrl-C. With more than one program (--html, --beautify): 3 when a\n"
        "file could not be read or written, else 2 when a program has a compile error.\n",
        out);
}

bool ApplyHelp(Options &options, const char *) {
    options.help = true;
    return true;
}

bool ApplyEcho(Options &options, const char *) {
    options.echo = true;
    return true;
}

bool ApplyCheck(Options &options, const char *) {
    options.check = true;
    return true;
}

bool ApplyTimeout(Options &options, const char *text) {
    char *end = nullptr;
    double &seconds = options.timeoutSeconds;
    seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0) {
        std::fprintf(stderr, "q9run: --timeout needs a positive number of seconds, not '%s'\n",
                     text);
        return false;
    }
    return true;
}

// A side of --size: digits only, 1..kMaxSide; 'text' moves past them.
bool ReadSide(const char *&text, int &side) {
    long value = 0;
    const char *start = text;
    while (*text >= '0' && *text <= '9' && value <= kMaxSide)
        value = value * 10 + (*text++ - '0');
    side = static_cast<int>(value);
    return text != start && value >= 1 && value <= kMaxSide;
}

bool ApplySize(Options &options, const char *text) {
    int width = 0, height = 0;
    const char *at = text;
    if (!ReadSide(at, width) || (*at != 'x' && *at != 'X') || !ReadSide(++at, height) ||
        *at != '\0') {
        std::fprintf(stderr, "q9run: --size needs WxH, each 1 to %d pixels, not '%s'\n", kMaxSide,
                     text);
        return false;
    }
    options.width = width;
    options.height = height;
    return true;
}

bool ApplyPng(Options &options, const char *text) {
    options.png = text;
    return true;
}

bool ApplyParam(Options &options, const char *text) {
    const char *equals = std::strchr(text, '=');
    if (!equals || equals == text) {
        std::fprintf(stderr, "q9run: --param needs NAME=value, not '%s'\n", text);
        return false;
    }
    options.params.emplace_back(std::string(text, equals), std::string(equals + 1));
    return true;
}

bool ApplyParams(Options &options, const char *text) {
    options.paramTexts.emplace_back(text);
    return true;
}

bool ApplyMouse(Options &options, const char *text) {
    std::vector<MouseStep> steps;
    std::string badStep;
    if (!ParseMouseScript(text, steps, badStep)) {
        std::fprintf(stderr, "q9run: --mouse: '%s' is not x,y[,buttons]@seconds (buttons 0 to 3)\n",
                     badStep.c_str());
        return false;
    }
    options.mouse = std::move(steps);
    return true;
}

bool ApplyFrames(Options &options, const char *text) {
    if (*text == '\0') {
        std::fputs("q9run: --frames needs a folder\n", stderr);
        return false;
    }
    options.frames = text;
    return true;
}

// Beyond 100 frames a second the encoding of the pictures would be all the runner does.
constexpr double kMaxFps = 100;
constexpr double kMinFps = 0.1;

bool ApplyFps(Options &options, const char *text) {
    char *end = nullptr;
    const double fps = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(fps >= kMinFps && fps <= kMaxFps)) {
        std::fprintf(stderr, "q9run: --fps needs a number from 0.1 to 100, not '%s'\n", text);
        return false;
    }
    options.fps = fps;
    options.fpsGiven = true;
    return true;
}

bool ApplyGif(Options &options, const char *text) {
    if (*text == '\0') {
        std::fputs("q9run: --gif needs the name of the file to write\n", stderr);
        return false;
    }
    options.gif = text;
    return true;
}

bool ApplySeconds(Options &options, const char *text) {
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0) {
        std::fprintf(stderr, "q9run: --seconds needs a positive number of seconds, not '%s'\n",
                     text);
        return false;
    }
    options.gifSeconds = seconds;
    return true;
}

bool ApplyPublish(Options &options, const char *text) {
    if (*text == '\0') {
        std::fputs("q9run: --publish needs the name of the archive to write\n", stderr);
        return false;
    }
    options.publish = text;
    return true;
}

bool ApplyPage(Options &options, const char *) {
    options.page = true;
    return true;
}

bool ApplyServe(Options &options, const char *text) {
    if (*text == '\0') {
        std::fputs("q9run: --serve needs a folder\n", stderr);
        return false;
    }
    options.serve = text;
    return true;
}

bool ApplyPort(Options &options, const char *text) {
    char *end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "q9run: --port needs a number from 0 to 65535, not '%s'\n", text);
        return false;
    }
    options.port = static_cast<int>(port);
    return true;
}

bool ApplyWithFiles(Options &options, const char *) {
    options.withFiles = true;
    return true;
}

bool ApplyHtml(Options &options, const char *text) {
    if (*text == '\0') {
        std::fputs("q9run: --html needs the page or the folder to write\n", stderr);
        return false;
    }
    options.html = text;
    return true;
}

bool ApplyBeautify(Options &options, const char *) {
    options.beautify = true;
    return true;
}

bool ApplyInPlace(Options &options, const char *) {
    options.inPlace = true;
    return true;
}

bool ApplyKeys(Options &options, const char *text) {
    options.keys = text;
    return true;
}

struct OptionSpec {
    const char *Name;
    bool TakesValue;
    bool (*Apply)(Options &options, const char *value);
};

constexpr OptionSpec kOptions[] = {
    {"--help", false, ApplyHelp},
    {"-h", false, ApplyHelp},
    {"--check", false, ApplyCheck},
    {"--timeout", true, ApplyTimeout},
    {"--param", true, ApplyParam},
    {"--params", true, ApplyParams},
    {"--keys", true, ApplyKeys},
    {"--size", true, ApplySize},
    {"--png", true, ApplyPng},
    {"--mouse", true, ApplyMouse},
    {"--frames", true, ApplyFrames},
    {"--fps", true, ApplyFps},
    {"--publish", true, ApplyPublish},
    {"--echo", false, ApplyEcho},
    {"--with-files", false, ApplyWithFiles},
    {"--html", true, ApplyHtml},
    {"--beautify", false, ApplyBeautify},
    {"--in-place", false, ApplyInPlace},
    {"--page", false, ApplyPage},
    {"--serve", true, ApplyServe},
    {"--port", true, ApplyPort},
    {"--gif", true, ApplyGif},
    {"--seconds", true, ApplySeconds},
};

// The option an argument names, with its value when written --name=value.
const OptionSpec *FindOption(const char *arg, const char *&inlineValue) {
    inlineValue = nullptr;
    for (const OptionSpec &option : kOptions) {
        const size_t length = std::strlen(option.Name);
        if (std::strncmp(arg, option.Name, length) != 0) continue;
        if (arg[length] == '\0') return &option;
        if (option.TakesValue && arg[length] == '=') {
            inlineValue = arg + length + 1;
            return &option;
        }
    }
    return nullptr;
}

// Applies the option at argv[i], taking its value from the next argument when needed.
bool ApplyOption(int argc, char **argv, int &i, Options &options) {
    const char *value = nullptr;
    const OptionSpec *option = FindOption(argv[i], value);
    if (!option) {
        std::fprintf(stderr, "q9run: unknown option '%s'\n", argv[i]);
        return false;
    }
    if (option->TakesValue && !value) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "q9run: %s needs a value\n", option->Name);
            return false;
        }
        value = argv[++i];
    }
    return option->Apply(options, value);
}

bool ParseOptions(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] == '-' && arg[1] != '\0') {
            if (!ApplyOption(argc, argv, i, options)) return false;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            options.moreFiles.push_back(arg); // only --html and --beautify take them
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
    // The programs of an archive are known by their entry names only.
    explicit LineMapper(const std::vector<Q9_ArchiveEntry> &entries) : headerLines(0) {
        for (const Q9_ArchiveEntry &entry : entries)
            if (EndsWithNoCase(entry.Name, ".Q9")) archived[entry.Name] = HeaderLines(entry.Bytes);
    }

    int FileLine(const std::string &fileName, int line) const {
        if (fileName == file) return line + headerLines;
        if (const auto found = archived.find(fileName); found != archived.end())
            return line + found->second;
        std::string text;
        return Q9_ReadSourceFile(fileName, text) ? line + HeaderLines(text) : line;
    }

private:
    std::string file;
    int headerLines;
    std::map<std::string, int> archived;
};

// The text the compiler read for 'fileName': the main program's (without its header), an
// archived program's, or a library's read again. Empty when it cannot be read.
std::string CompiledText(const std::string &fileName, const std::string &mainFile,
                         std::string_view mainBody,
                         const std::vector<Q9_ArchiveEntry> &archived = {}) {
    if (fileName == mainFile) return std::string(mainBody);
    for (const Q9_ArchiveEntry &entry : archived)
        if (entry.Name == fileName) return std::string(Q9_SkipHeaderLines(entry.Bytes));
    std::string bytes;
    if (!Q9_ReadSourceFile(fileName, bytes)) return {};
    return std::string(Q9_SkipHeaderLines(bytes));
}

// Under a compile error, the name a mistyped word most likely stands for, indented on a line
// of its own: a reader of FILE:LINE lines still sees one error.
void PrintSuggestion(std::string_view text, int start, int length) {
    if (const std::optional<std::string> name = SuggestForStatementAt(text, start, length))
        std::fprintf(stderr, "    %s\n", SuggestionText(*name).c_str());
}

// Prints a compile error as FILE:LINE: message, the line that of the failing statement counted
// from the top of its file; then the suggestion, found in the text the compiler read for that
// file ('compiledText' gives it).
void PrintCompileError(const CompileErrorInfo &error, const LineMapper &lines,
                       const std::function<std::string()> &compiledText) {
    const int line = error.Line > 0 ? lines.FileLine(error.FileName, error.Line) : 0;
    std::fprintf(stderr, "%s:%d: %s\n", error.FileName.c_str(), line, error.Message.c_str());
    if (error.Line <= 0) return;
    // The suggestion is a help, not the message: when the memory has run out (the compile may
    // have stopped for that) the message stands alone.
    try {
        PrintSuggestion(compiledText(), error.Start, error.Length);
    } catch (const std::bad_alloc &) {
    }
}

// Why a file could not be read, as the message says it after the file's name; 'limit' is the
// most bytes its reader takes.
std::string UnreadableReason(WholeFileResult result, int systemError, size_t limit) {
    switch (result) {
    case WholeFileResult::Folder:
        return "it is a folder, not a file";
    case WholeFileResult::NotAFile:
        return "it is not a regular file";
    case WholeFileResult::TooLarge:
        return "it holds more than " + std::to_string(limit >> 20) + " MB, more than q9run reads";
    case WholeFileResult::OutOfMemory:
        return "there is not enough memory for it";
    case WholeFileResult::CannotOpen:
    case WholeFileResult::ReadError:
        if (systemError != 0) return std::strerror(systemError);
        break;
    case WholeFileResult::Read:
        break;
    }
    return "it cannot be read";
}

bool ReadProgram(const std::string &path, std::string &text) {
    int systemError = 0;
    const WholeFileResult result = Q9_ReadSourceFileFor(path, text, &systemError);
    if (result == WholeFileResult::Read) return true;
    std::fprintf(stderr, "q9run: cannot read '%s': %s\n", path.c_str(),
                 UnreadableReason(result, systemError, kMostSourceFileBytes).c_str());
    return false;
}

int CheckProgram(const std::string &path) {
    std::string text;
    if (!ReadProgram(path, text)) return kExitUsage;
    const std::string_view body = Q9_SkipHeaderLines(text);
    const std::optional<CompileErrorInfo> error = FindCompileError(body, path);
    if (!error) return kExitOk;
    PrintCompileError(*error, LineMapper(path, HeaderLines(text)),
                      [&] { return CompiledText(error->FileName, path, body); });
    return kExitCompileError;
}

// What a start that did not start tells the user.
int ReportStartFailure(RunControl &run, StartResult status, const std::string &path,
                       const LineMapper &lines, std::string_view body) {
    if (status == StartResult::CompileError && run.CompileError()) {
        const CompileErrorInfo &error = *run.CompileError();
        PrintCompileError(error, lines, [&] {
            return CompiledText(error.FileName, path, body, run.ArchiveEntries());
        });
        return kExitCompileError;
    }
    if (status == StartResult::NotExecutable) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), GetMsg(MSG_EDI, kMsgNotExec));
        return kExitCompileError;
    }
    if (status == StartResult::ArchiveUnreadable &&
        run.ArchiveFileRead() != WholeFileResult::Read) {
        std::fprintf(
            stderr, "q9run: cannot read '%s': %s\n", path.c_str(),
            UnreadableReason(run.ArchiveFileRead(), run.ArchiveFileError(), kQ9aFileLimit).c_str());
        return kExitUsage;
    }
    if (status == StartResult::ArchiveUnreadable) {
        std::fprintf(stderr, "q9run: '%s' is not a Q9 archive that can be played\n", path.c_str());
        return kExitUsage;
    }
    if (status == StartResult::ArchiveNoProgram) {
        std::fprintf(stderr, "%s: the archive holds no program (.Q9)\n", path.c_str());
        return kExitCompileError;
    }
    if (status == StartResult::ArchiveManyPrograms) {
        std::fprintf(stderr, "%s: the archive holds more than one program to run\n", path.c_str());
        return kExitCompileError;
    }
    std::fprintf(stderr, "q9run: the program could not be started (status %d)\n",
                 static_cast<int>(status));
    return kExitUsage;
}

// The outcome of a run that has ended: Halt and a normal end succeed, an error fails.
int ReportEnd(RunControl &run, const LineMapper &lines) {
    Q9_ErrorRecord record;
    if (run.Error(record) != ErrorResult::Recorded) return kExitOk;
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

// ---------------------------------------------------------------------------------------------
// Keys for the program

// The terminal's settings while a run reads keys from it, and the ones to give back. Kept in
// globals because the signal handlers restore them; they are written before the handlers are
// installed.
struct termios g_savedTerminal;
struct termios g_rawTerminal;
volatile sig_atomic_t g_terminalChanged = 0;

// Async-signal-safe: only tcsetattr.
void RestoreTerminal() {
    if (g_terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
}

// SIGINT is not among them: it stops the run (OnInterrupt), and the terminal is given back when
// the run's wait ends.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// A signal that ends the runner gives the terminal back first, then takes its default course.
extern "C" void OnEndingSignal(int signal) {
    RestoreTerminal();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Ctrl-Z: the shell gets its terminal back while the runner is stopped, and the runner takes
// it again when it continues. The handler runs with the signal unblocked (SA_NODEFER), so that
// raising it with the default action stops the process right here.
extern "C" void OnStopSignal(int) {
    RestoreTerminal();
    ::signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_NODEFER | SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
    if (g_terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &g_rawTerminal);
}

void InstallTerminalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals)
        sigaction(signal, &action, nullptr);
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_NODEFER | SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
}

// Switches a terminal on standard input to unbuffered input without echo, so that each key
// reaches the program as it is typed; Ctrl-C and the other signal keys keep working. Gives the
// terminal back on destruction, at exit and on the signals above.
class RawTerminal {
public:
    RawTerminal() {
        if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return;
        g_rawTerminal = g_savedTerminal;
        g_rawTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        g_rawTerminal.c_cc[VMIN] = 1;
        g_rawTerminal.c_cc[VTIME] = 0;
        InstallTerminalHandlers();
        std::atexit(RestoreTerminal);
        g_terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &g_rawTerminal) == 0;
    }
    ~RawTerminal() { RestoreTerminal(); }
    RawTerminal(const RawTerminal &) = delete;
    RawTerminal &operator=(const RawTerminal &) = delete;
};

// Feeds keys to the run on a thread of its own: the characters of --keys or what arrives on
// standard input. Keys typed on a terminal are passed at once, as a RUN window passes them (a
// key the program has not taken yet is replaced); keys from --keys, a pipe or a file are
// passed one at a time, each when the program has taken the previous one, so none is lost.
class KeyFeeder {
public:
    KeyFeeder(RunControl &target, const std::optional<std::string> &keys, bool terminal)
        : run(target), wake(MakeWakePipe()),
          thread([this, keys, terminal] { Feed(keys, terminal); }) {}
    // The thread is woken at once: the run's end waits for no poll to run out.
    ~KeyFeeder() {
        stopping.store(true);
        if (wake[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = write(wake[1], &byte, 1);
        }
        thread.join();
        for (const int end : wake)
            if (end >= 0) close(end);
    }
    KeyFeeder(const KeyFeeder &) = delete;
    KeyFeeder &operator=(const KeyFeeder &) = delete;

private:
    // How often the thread looks for a taken key or for input, and whether it must end.
    static constexpr auto kPoll = std::chrono::milliseconds(5);

    void Feed(const std::optional<std::string> &keys, bool terminal) {
        if (keys)
            FeedInTurn(*keys);
        else
            FeedInput(terminal);
    }

    void FeedInTurn(std::string_view keys) {
        for (const char key : keys) {
            if (!WaitUntilTaken()) return;
            run.SetLastKey(key);
        }
    }

    // A pipe whose reading end wakes the thread's waits when the feeder ends; both ends -1
    // when none can be had (the waits then run out as before).
    static std::array<int, 2> MakeWakePipe() {
        std::array<int, 2> ends{-1, -1};
        if (pipe(ends.data()) != 0) return {-1, -1};
        for (const int end : ends)
            fcntl(end, F_SETFD, FD_CLOEXEC);
        return ends;
    }

    bool WaitUntilTaken() {
        while (run.KeyWaiting()) {
            if (stopping.load()) return false;
            Await(-1);
        }
        return !stopping.load();
    }

    void FeedInput(bool terminal) {
        char buffer[256];
        while (!stopping.load()) {
            if (!InputReady()) continue;
            const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) return; // end of input, or it cannot be read
            const std::string_view keys(buffer, static_cast<size_t>(count));
            if (terminal) {
                for (const char key : keys)
                    run.SetLastKey(key);
            } else {
                FeedInTurn(keys);
            }
        }
    }

    // Waits a little for input; false when none came (or the wait was interrupted).
    bool InputReady() { return Await(STDIN_FILENO); }

    // Waits up to kPoll for input on 'fd' (none when -1) or the end of the feeder; true when
    // input is there.
    bool Await(int fd) {
        pollfd ends[2] = {{wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(ends, 2, static_cast<int>(kPoll.count())) <= 0) return false;
        return fd >= 0 && ends[1].revents != 0;
    }

    RunControl &run;
    std::atomic<bool> stopping{false};
    const std::array<int, 2> wake;
    std::thread thread;
};

// Milliseconds for WaitForEnd: -1 without a timeout, else what is left of it since q9run
// started (at least 0); very long timeouts are clamped.
int TimeoutMs(double seconds, std::chrono::steady_clock::time_point started) {
    if (seconds < 0) return -1;
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - started;
    const double ms = std::max(0.0, std::ceil(seconds * 1000 - spent.count()));
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Set by the first Ctrl-C while a program runs. The handler gives SIGINT its default course
// back at once, so that a second Ctrl-C ends the runner even if the stop does not.
volatile sig_atomic_t g_interrupted = 0;

// Async-signal-safe: a store and signal().
extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    ::signal(SIGINT, SIG_DFL);
}

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

// How the wait for a run ended.
enum class RunEnd { Ended, TimedOut, Interrupted };

// Waits for the end of the run, the timeout (milliseconds, < 0: none) or a Ctrl-C, looking
// at the last two every kWatchMs.
RunEnd WatchRun(RunControl &run, const Options &options) {
    for (;;) {
        const int left = TimeoutMs(options.timeoutSeconds, options.started);
        const int slice = left < 0 ? kWatchMs : std::min(kWatchMs, left);
        if (run.WaitForEnd(slice)) return RunEnd::Ended;
        if (g_interrupted) return RunEnd::Interrupted;
        if (left >= 0 && left <= slice) return RunEnd::TimedOut;
    }
}

// Parameters reach the program through the run's common array argv, before it starts.
void GiveParameters(RunControl &run, const Options &options) {
    for (const auto &[name, value] : options.params)
        run.SetParameter(name, value);
    for (const std::string &text : options.paramTexts)
        run.SetParameters(text);
}

// Where the program's keys come from when --keys gives none.
enum class KeyInput { None, Terminal, Stream };

// A terminal is read only by a runner in the foreground: reading it from the background would
// stop the runner (SIGTTIN).
KeyInput StandardInputKind() {
    if (!isatty(STDIN_FILENO)) return KeyInput::Stream;
    return tcgetpgrp(STDIN_FILENO) == getpgrp() ? KeyInput::Terminal : KeyInput::None;
}

// Waits for the end of the run (or the timeout, or a Ctrl-C) while keys are fed; the terminal
// is raw only for that time.
RunEnd AwaitEnd(RunControl &run, const Options &options) {
    const KeyInput input = options.keys ? KeyInput::Stream : StandardInputKind();
    if (input == KeyInput::None) return WatchRun(run, options);
    const bool terminal = input == KeyInput::Terminal;
    std::optional<RawTerminal> raw;
    if (terminal) raw.emplace();
    KeyFeeder keys(run, options.keys, terminal);
    return WatchRun(run, options);
}

// Why a picture file was not written, as q9run says it.
std::string PictureFailure(PictureResult result, const WriteError &error) {
    return result == PictureResult::NoPicture ? "the program was not run" : WriteErrorText(error);
}

// Writes the picture for --png; the run's exit status unless the file cannot be written.
int SavePicture(RunControl &run, const Options &options, int status) {
    if (!options.png) return status;
    WriteError error;
    const PictureResult result = run.WritePicture(*options.png, error);
    if (result == PictureResult::Written) return status;
    std::fprintf(stderr, "q9run: cannot write '%s': %s\n", options.png->c_str(),
                 PictureFailure(result, error).c_str());
    return status == kExitOk ? kExitUsage : status;
}

// How a run ended for the runner: its exit status, and whether the runner stopped it.
struct RunOutcome {
    int Status = kExitOk;
    bool Stopped = false;
};

RunOutcome AwaitRun(RunControl &run, const Options &options, const std::string &path,
                    const LineMapper &lines);

// The end of the runner after it stopped a run: the picture is written and the program's files
// are flushed; what the run's tasks still hold (lists of millions of elements take a while to
// free, a task held in a system call would never let go) is left to the system, which takes
// it back at once.
[[noreturn]] void EndAfterStop(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// Writes the picture as numbered PNG files at a steady pace on a thread of its own while the
// run goes on, and once more when it is stopped.
class FrameWriter {
public:
    FrameWriter(RunControl &target, std::string into, double fps)
        : run(target), folder(std::move(into)), periodMs(1000.0 / fps) {}
    ~FrameWriter() { Stop(); }
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;

    bool Start() {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "q9run: cannot make the folder '%s' for --frames\n",
                         folder.c_str());
            return false;
        }
        thread = std::thread([this] { Loop(); });
        return true;
    }
    // Ends the thread and writes the last frame; false when a frame could not be written.
    bool Stop() {
        if (!thread.joinable()) return ok;
        stop.store(true);
        thread.join();
        WriteOne();
        return ok;
    }

private:
    void Loop() {
        const auto start = std::chrono::steady_clock::now();
        while (!stop.load() && ok) {
            WriteOne();
            const auto next =
                start + std::chrono::microseconds(static_cast<int64_t>(periodMs * 1000 * count));
            while (!stop.load() && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void WriteOne() {
        if (!ok) return;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", ++count);
        const std::string path = (std::filesystem::path(folder) / name).string();
        WriteError error;
        const PictureResult result = run.WritePicture(path, error);
        if (result == PictureResult::Written) return;
        std::fprintf(stderr, "q9run: cannot write '%s': %s\n", path.c_str(),
                     PictureFailure(result, error).c_str());
        ok = false;
    }

    RunControl &run;
    std::string folder;
    double periodMs;
    int count = 0;
    bool ok = true;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// --gif: the recorder, started with the run; none (after saying why) when it cannot start.
// The animation begins with the program's first drawing: the empty area the run starts with
// would otherwise flash at every turn of the loop.
std::unique_ptr<AnimationRecorder> StartRecording(RunControl &run, const Options &options) {
    auto recorder = std::make_unique<AnimationRecorder>(
        run, options.fpsGiven ? options.fps : AnimationRecorder::kDefaultFps);
    recorder->SkipEmptyStart();
    if (options.gifSeconds > 0) recorder->SetLimit(options.gifSeconds, true);
    if (recorder->Start()) return recorder;
    std::fprintf(stderr, "q9run: cannot record '%s': the run has no picture\n",
                 options.gif->c_str());
    return nullptr;
}

// Why the GIF file was not written, as q9run says it.
std::string RecordingFailure(RecordingResult result, const WriteError &error) {
    switch (result) {
    case RecordingResult::NothingRecorded:
        return "nothing was recorded";
    case RecordingResult::OutOfMemory:
        return "there was not enough memory for the animation";
    case RecordingResult::LibraryMissing:
        return "the GIF library " + error.Text + " could not be loaded";
    case RecordingResult::Written:
    case RecordingResult::WriteFailed:
        break;
    }
    return error.Text;
}

// Ends the recording with the picture the run ended with and writes the GIF file.
bool SaveAnimation(AnimationRecorder &recorder, const Options &options) {
    WriteError error;
    const RecordingResult result = recorder.Write(*options.gif, error);
    if (result == RecordingResult::Written) return true;
    std::fprintf(stderr, "q9run: cannot write '%s': %s\n", options.gif->c_str(),
                 RecordingFailure(result, error).c_str());
    return false;
}

// Printed lines reach standard output as they are printed (tasks may print at once: one
// write per line keeps lines whole).
void EchoLine(const std::string &line) {
    const std::string withEnd = line + "\n";
    std::fwrite(withEnd.data(), 1, withEnd.size(), stdout);
    std::fflush(stdout);
}

int RunProgram(const Options &options) {
    const std::string &path = options.file;
    const bool archive = EndsWithNoCase(path, ".Q9A");
    std::string text;
    if (!archive && !ReadProgram(path, text)) return kExitUsage;
    // The scripted mouse is the run's window: it outlives the run.
    std::unique_ptr<ScriptedMouse> mouse;
    if (options.mouse)
        mouse = std::make_unique<ScriptedMouse>(*options.mouse, options.width, options.height);
    RunControl run;
    run.SetDrawingArea(options.width, options.height, mouse.get());
    GiveParameters(run, options);
    if (options.echo) run.SetPrintEcho(EchoLine);
    if (mouse) mouse->Start();
    // From the start of the run on, a Ctrl-C stops it (and one during the compile stops it
    // before its first statement).
    InstallInterruptHandler();
    const StartResult status = archive ? run.LoadArchiveFile(path)
                                       : run.Start(std::string(Q9_SkipHeaderLines(text)), path);
    const LineMapper lines =
        archive ? LineMapper(run.ArchiveEntries()) : LineMapper(path, HeaderLines(text));
    if (status != StartResult::Started)
        return ReportStartFailure(run, status, path, lines, Q9_SkipHeaderLines(text));
    std::unique_ptr<FrameWriter> frames;
    if (options.frames) {
        frames = std::make_unique<FrameWriter>(run, *options.frames, options.fps);
        if (!frames->Start()) {
            run.RequestStop();
            run.WaitForEnd(kStopGraceMs);
            return kExitUsage;
        }
    }
    std::unique_ptr<AnimationRecorder> recording;
    if (options.gif && !(recording = StartRecording(run, options))) {
        run.RequestStop();
        run.WaitForEnd(kStopGraceMs);
        return kExitUsage;
    }
    const RunOutcome outcome = AwaitRun(run, options, path, lines);
    int exitStatus = outcome.Status;
    if (frames && !frames->Stop() && exitStatus == kExitOk) exitStatus = kExitUsage;
    if (recording && !SaveAnimation(*recording, options) && exitStatus == kExitOk)
        exitStatus = kExitUsage;
    if (outcome.Stopped) EndAfterStop(exitStatus);
    return exitStatus;
}

// Stops the run for --timeout or a Ctrl-C and writes the picture once every task has served
// the stop. A task held where nothing looks for it (a read that never returns) must not hang
// the runner: after kStopGraceMs the picture is written as it is.
RunOutcome StopRun(RunControl &run, const Options &options, int exitStatus) {
    run.RequestStop();
    run.WaitUntilStopped(kStopGraceMs);
    return {SavePicture(run, options, exitStatus), true};
}

RunOutcome AwaitRun(RunControl &run, const Options &options, const std::string &path,
                    const LineMapper &lines) {
    switch (AwaitEnd(run, options)) {
    case RunEnd::TimedOut:
        std::fprintf(stderr, "q9run: %s: stopped after %g seconds (--timeout)\n", path.c_str(),
                     options.timeoutSeconds);
        return StopRun(run, options, kExitTimeout);
    case RunEnd::Interrupted:
        std::fprintf(stderr, "q9run: %s: stopped (interrupted)\n", path.c_str());
        return StopRun(run, options, kExitInterrupted);
    case RunEnd::Ended:
        break;
    }
    return {SavePicture(run, options, ReportEnd(run, lines)), false};
}

// Joins names with ", " for a message.
std::string NameList(const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Why no player would run the archive of 'plan' (the IDE's warning), or nothing.
std::string WouldNotPlay(const Q9_ArchivePlan &plan, const std::string &programName) {
    using Verdict = Q9_ArchiveProgram::Verdict;
    switch (plan.Play.Result) {
    case Verdict::Plays:
        return {};
    case Verdict::ManyPrograms: {
        std::vector<std::string> names;
        for (size_t i : plan.Play.Executable)
            names.push_back(plan.Sources[i].Name);
        return FormatMsg(MSG_EDI, kMsgPublishManyPrograms, NameList(names).c_str());
    }
    case Verdict::CompileError:
        return FormatMsg(MSG_EDI, kMsgPublishHasErrors,
                         plan.Sources[plan.Play.Failing].Name.c_str(), plan.Play.ErrorText.c_str());
    case Verdict::NotExecutable:
    case Verdict::NoProgram:
        break;
    }
    return FormatMsg(MSG_EDI, kMsgPublishNoProgram, programName.c_str());
}

// The archive's page beside it: OUT.Q9A gives OUT.html, as Quick Publish names its page.
std::string PagePathFor(const std::string &archive) {
    if (!EndsWithNoCase(archive, ".Q9A")) return archive + ".html";
    return archive.substr(0, archive.size() - 4) + ".html";
}

// Writes the archive's page and puts the web player beside it; a player that is not found is a
// warning (the page tells how else to play the program), a page or player that cannot be
// written an error.
bool WriteArchivePage(const std::string &program, const std::string &archive,
                      const Options &options) {
    const std::string pagePath = PagePathFor(archive);
    const std::string archiveName = std::filesystem::path(archive).filename().string();
    const std::string pageName = std::filesystem::path(pagePath).filename().string();
    const Q9_PageCredit credit{kQ9ProductSite, Q9_VERSION};
    const std::string page = ContainerPageHtml(archiveName, options.width, options.height, credit,
                                               kDefaultPlayerAddress);
    const char *failure = nullptr;
    switch (WritePage(pagePath, page, program)) {
    case Q9_PageStatus::Written:
        break;
    case Q9_PageStatus::OverProgram:
        failure = kMsgHtmlOverProgram;
        break;
    case Q9_PageStatus::DiskFull:
        failure = kMsgHtmlDiskFull;
        break;
    case Q9_PageStatus::IoError:
        failure = kMsgHtmlWriteError;
        break;
    }
    if (failure) {
        const std::string programName = std::filesystem::path(program).filename().string();
        std::fprintf(stderr, "q9run: %s: %s\n", pagePath.c_str(),
                     FormatMsg(MSG_EDI, failure, programName.c_str()).c_str());
        return false;
    }
    const Q9_PagePlayer player = PlaceWebPlayer(pagePath);
    const char *key = WebPlayerMessageKey(player);
    if (!key) return true;
    const std::string text = FormatMsg(MSG_EDI, key, pageName.c_str(), player.Copy.Path.c_str());
    if (!player.Found) {
        std::fprintf(stderr, "q9run: warning: %s\n", text.c_str());
        return true;
    }
    std::fprintf(stderr, "q9run: %s\n", text.c_str());
    return false;
}

// Publishes the program alone, as Quick Publish does, or with the files it names, and with
// --page its page; the messages are the IDE's. Warnings do not stop the publish: a script gets
// the archive it asked for and is told what a player will make of it. The page is written
// after a failed archive too, as the IDE writes it.
int PublishProgram(const std::string &program, const std::string &archive, const Options &options) {
    if (!EndsWithNoCase(program, ".Q9")) {
        std::fprintf(stderr, "q9run: %s: %s\n", program.c_str(), GetMsg(MSG_EDI, kMsgPublishNotQ9));
        return kExitUsage;
    }
    std::string text;
    if (!ReadProgram(program, text)) return kExitUsage;
    // The writer's own message for a missing folder is a general I/O error's.
    const std::filesystem::path folder = std::filesystem::path(archive).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "q9run: %s: the folder '%s' does not exist\n", archive.c_str(),
                     folder.string().c_str());
        return kExitUsage;
    }
    const Q9_ArchivePlan plan =
        PlanArchive(program, options.withFiles ? Q9_PublishScope::ProgramWithFiles
                                               : Q9_PublishScope::ProgramOnly);
    const std::string programName = std::filesystem::path(program).filename().string();
    if (const std::string why = WouldNotPlay(plan, programName); !why.empty())
        std::fprintf(stderr, "q9run: warning: %s\n", why.c_str());
    std::vector<std::string> leftOut;
    for (const Q9_ZipSource &file : plan.LeftOut())
        leftOut.push_back(file.Name);
    if (!leftOut.empty())
        std::fprintf(stderr,
                     "q9run: warning: the archive leaves out files %s uses: %s (--with-files "
                     "takes them along)\n",
                     programName.c_str(), NameList(leftOut).c_str());
    if (!plan.Named.Unavailable.empty())
        std::fprintf(stderr, "q9run: warning: %s\n",
                     FormatMsg(MSG_EDI, kMsgPublishUnavailable, programName.c_str(),
                               NameList(plan.Named.Unavailable).c_str())
                         .c_str());
    const Q9_PublishStatus status = PublishSources(plan.Sources, archive);
    if (status != Q9_PublishStatus::Published) {
        const std::string name = std::filesystem::path(archive).filename().string(); // "pubSelf"
        std::fprintf(stderr, "q9run: %s: %s\n", archive.c_str(),
                     FormatMsg(MSG_EDI, PublishMessageKey(status), name.c_str()).c_str());
        return kExitUsage; // no page beside an archive that was not written: it plays nothing
    }
    return !options.page || WriteArchivePage(program, archive, options) ? kExitOk : kExitUsage;
}

// Serves DIR until Ctrl-C or SIGTERM. The signals are taken by this thread alone (sigwait):
// the server's threads are started with them blocked.
int ServeFolder(const std::string &folder, std::optional<int> port) {
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    constexpr int kDefaultPort = 8080;
    constexpr int kPortsTried = 100;
    StaticFileServer server;
    server.SetLog(
        [](const std::string &line) { std::fprintf(stderr, "q9run: %s\n", line.c_str()); });
    std::string error;
    if (!server.Start(folder, port.value_or(kDefaultPort), port ? 1 : kPortsTried, error)) {
        std::fprintf(stderr, "q9run: --serve: %s\n", error.c_str());
        return kExitUsage;
    }
    std::printf("Serving %s at http://127.0.0.1:%d/ (Ctrl-C stops)\n", folder.c_str(),
                server.Port());
    std::fflush(stdout);
    int signal = 0;
    while (sigwait(&stopping, &signal) != 0) {
    }
    server.Stop();
    std::printf("Stopped.\n");
    return kExitOk;
}

// ---------------------------------------------------------------------------------------------
// The teacher's tools: source pages (--html) and Beautify (--beautify) of many programs at once

// The worse of two outcomes of one program among many: a file that could not be read or
// written outweighs a compile error.
int WorseStatus(int a, int b) {
    if (a == kExitUsage || b == kExitUsage) return kExitUsage;
    return std::max(a, b);
}

// The name of the page of 'program' in a folder, as the IDE proposes it beside the program:
// the file name without ".Q9" (in any case), followed by "_src.html".
std::string SourcePageName(const std::string &program) {
    std::string name = std::filesystem::path(program).filename().string();
    if (EndsWithNoCase(name, ".Q9")) name.resize(name.size() - 3);
    return name + "_src.html";
}

// Where --html writes each program's page: OUT itself for one program that is not given a
// folder, else the page named after its program in the folder OUT (made when missing). Empty,
// with the reason told, when the pages cannot be written there.
std::vector<std::string> SourcePageTargets(const std::string &out,
                                           const std::vector<std::string> &programs) {
    const bool folder =
        programs.size() > 1 || out.ends_with('/') || std::filesystem::is_directory(out);
    if (!folder) return {out};
    std::vector<std::string> targets;
    std::map<std::string, std::string> programOf; // page -> the program that takes it
    for (const std::string &program : programs) {
        const std::string page = (std::filesystem::path(out) / SourcePageName(program)).string();
        const auto [taken, added] = programOf.emplace(page, program);
        if (!added) {
            std::fprintf(stderr, "q9run: the pages of '%s' and '%s' would both be '%s'\n",
                         taken->second.c_str(), program.c_str(), page.c_str());
            return {};
        }
        targets.push_back(page);
    }
    std::error_code ec;
    if (std::filesystem::exists(out, ec) && !std::filesystem::is_directory(out, ec)) {
        std::fprintf(stderr,
                     "q9run: --html writes the pages of several programs into a folder, and "
                     "'%s' is not one\n",
                     out.c_str());
        return {};
    }
    std::filesystem::create_directories(out, ec);
    if (!std::filesystem::is_directory(out, ec)) {
        std::fprintf(stderr, "q9run: cannot make the folder '%s' for --html\n", out.c_str());
        return {};
    }
    return targets;
}

// Writes the page of Save As HTML for one program, with the credit a fresh IDE gives it.
int WriteSourcePage(const std::string &program, const std::string &page) {
    std::string text;
    if (!ReadProgram(program, text)) return kExitUsage;
    const Q9_PageCredit credit{kQ9ProductSite, Q9_VERSION};
    const std::string html = ProgramSourcePage(program, Q9_SkipHeaderLines(text), credit);
    std::string why;
    switch (WritePage(page, html, program)) {
    case Q9_PageStatus::Written:
        return kExitOk;
    case Q9_PageStatus::OverProgram: {
        const std::string name = std::filesystem::path(program).filename().string();
        why = FormatMsg(MSG_EDI, kMsgHtmlOverProgram, name.c_str());
        break;
    }
    case Q9_PageStatus::DiskFull:
        why = GetMsg(MSG_EDI, kMsgHtmlDiskFull);
        break;
    case Q9_PageStatus::IoError:
        why = GetMsg(MSG_EDI, kMsgHtmlWriteError);
        break;
    }
    std::fprintf(stderr, "q9run: %s: %s\n", page.c_str(), why.c_str());
    return kExitUsage;
}

int WriteSourcePages(const std::string &out, const std::vector<std::string> &programs) {
    const std::vector<std::string> pages = SourcePageTargets(out, programs);
    if (pages.empty()) return kExitUsage;
    int status = kExitOk;
    for (size_t i = 0; i < programs.size(); ++i)
        status = WorseStatus(status, WriteSourcePage(programs[i], pages[i]));
    return status;
}

// A file that its owner may not write (which root would otherwise ignore), or that we may not
// write for any other reason: the IDE refuses to change it, and so does --in-place.
bool IsReadOnly(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false; // the write will tell
    return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Rewrites the file of a beautified program: its header lines (with the checksum of the new
// text, so that the IDE does not take the file for damaged) and the new text.
int RewriteProgram(const std::string &path, std::string_view header, const std::string &text) {
    if (IsReadOnly(path)) {
        std::fprintf(stderr, "q9run: cannot rewrite '%s': it is read-only\n", path.c_str());
        return kExitUsage;
    }
    const std::string contents = WithTextChecksum(header, TextChecksum(text)) + text;
    WriteError error;
    if (WriteFileAtomically(path, contents, error)) return kExitOk;
    std::fprintf(stderr, "q9run: cannot write '%s': %s\n", path.c_str(),
                 WriteErrorText(error).c_str());
    return kExitUsage;
}

// Beautify of one program: printed (after a line naming it when 'banner'), or rewritten in
// place; a compile error is printed as --check prints it and nothing else happens.
int BeautifyProgram(const std::string &path, bool inPlace, bool banner) {
    std::string bytes;
    if (!ReadProgram(path, bytes)) return kExitUsage;
    const std::string_view body = Q9_SkipHeaderLines(bytes);
    const Q9_BeautifiedText result = BeautifyWholeText(body, path);
    if (result.Error) {
        // Beautify compiles in the core, without libraries; its error is printed as --check
        // prints one.
        const Q9_CompileErrorReport &report = *result.Error;
        const CompileErrorInfo error{report.Message, report.FileName.value_or(path), report.Line,
                                     report.Start, report.Length};
        PrintCompileError(error, LineMapper(path, HeaderLines(bytes)),
                          [&] { return result.Compiled; });
        return kExitCompileError;
    }
    if (inPlace) {
        if (!result.Changed) return kExitOk; // the file stays as it is, to its time stamp
        const std::string_view header(bytes.data(), bytes.size() - body.size());
        return RewriteProgram(path, header, result.Text);
    }
    if (banner) std::printf("==> %s <==\n", path.c_str());
    std::fwrite(result.Text.data(), 1, result.Text.size(), stdout);
    // The next program's line stands on a line of its own.
    if (banner && !result.Text.empty() && result.Text.back() != '\n' && result.Text.back() != '\r')
        std::fputc('\n', stdout);
    return kExitOk;
}

int BeautifyPrograms(const std::vector<std::string> &programs, bool inPlace) {
    int status = kExitOk;
    for (const std::string &program : programs) {
        // Errors go with the program they belong to.
        std::fflush(stdout);
        status = WorseStatus(status, BeautifyProgram(program, inPlace, programs.size() > 1));
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("q9run: cannot write the standard output\n", stderr);
        return kExitUsage;
    }
    return status;
}

// What is wrong with the options of --html and --beautify, or nothing.
const char *ToolOptionsError(const Options &options) {
    if (options.inPlace && !options.beautify) return "--in-place goes with --beautify";
    if (!options.html && !options.beautify) return nullptr;
    if (options.html && options.beautify) return "--html and --beautify go one at a time";
    if (options.check || options.publish)
        return "--html and --beautify go without --check and --publish";
    return nullptr;
}

#ifdef __EMSCRIPTEN__
// WebAssembly has no fontconfig: q9run.js draws text with the web player's face table, from
// $Q9_WEB_FONTS or the build's player folder, so that it draws what the player draws.
void InstallWebFonts() {
    const char *folder = std::getenv("Q9_WEB_FONTS");
    InstallFontFolder(folder && *folder ? folder : Q9_WEB_FONTS_DIR);
}
#endif

} // namespace

int main(int argc, char **argv) {
#ifdef __EMSCRIPTEN__
    InstallWebFonts();
#endif
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (options.help) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (options.port && !options.serve) {
        std::fputs("q9run: --port goes with --serve\n", stderr);
        return kExitUsage;
    }
    if (options.serve) {
        if (!options.file.empty() || !options.moreFiles.empty() || options.publish ||
            options.html || options.beautify) {
            std::fputs("q9run: --serve takes a folder and no program\n", stderr);
            return kExitUsage;
        }
        return ServeFolder(*options.serve, options.port);
    }
    if (options.file.empty()) {
        std::fputs("q9run: no program given\n", stderr);
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (const char *error = ToolOptionsError(options)) {
        std::fprintf(stderr, "q9run: %s\n", error);
        return kExitUsage;
    }
    if (!options.moreFiles.empty() && !options.html && !options.beautify) {
        std::fprintf(stderr, "q9run: more than one program given ('%s')\n",
                     options.moreFiles.front().c_str());
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (options.html || options.beautify) {
        std::vector<std::string> programs{options.file};
        programs.insert(programs.end(), options.moreFiles.begin(), options.moreFiles.end());
        return options.html ? WriteSourcePages(*options.html, programs)
                            : BeautifyPrograms(programs, options.inPlace);
    }
    if (options.withFiles && !options.publish) {
        std::fputs("q9run: --with-files goes with --publish\n", stderr);
        return kExitUsage;
    }
    if (options.gifSeconds > 0 && !options.gif) {
        std::fputs("q9run: --seconds goes with --gif\n", stderr);
        return kExitUsage;
    }
    if (options.gif && options.fpsGiven &&
        !(options.fps >= AnimationRecorder::kMinFps && options.fps <= AnimationRecorder::kMaxFps)) {
        std::fprintf(stderr, "q9run: --fps needs a number from 1 to 50 with --gif, not '%g'\n",
                     options.fps);
        return kExitUsage;
    }
    if (options.page && !options.publish) {
        std::fputs("q9run: --page goes with --publish\n", stderr);
        return kExitUsage;
    }
    if (options.publish) return PublishProgram(options.file, *options.publish, options);
    if (options.check) return CheckProgram(options.file);
    return RunProgram(options);
}
