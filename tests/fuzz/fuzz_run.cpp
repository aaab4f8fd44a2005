// Compiles and runs the program it is given, so that the interpreter, the built-ins and the
// drawing engine all meet arbitrary programs, not only the compiler.
//
// Each input runs on a small drawing area (kept small so that every canvas a program makes is
// cheap) for at most kRunBudgetMs; a run still going then is stopped the way a user's Stop
// button stops it, and must end within kStopGraceMs: a run that cannot be stopped is a fault,
// reported by aborting. scripts/fuzz.sh runs this in an empty scratch folder, so the file
// built-ins only ever touch files the fuzzer's own programs made.
//
// Each program then runs a second time as the program of a published archive, with a picture,
// a sound and a text file beside it, in the archive's sandbox, which it must not leave
// (sandbox_check.h): whatever a program does with file names, it reads only the archive's
// files and its own, and writes only into its private folder.
//
// Besides libFuzzer's byte mutations, a mutator that knows lines and statements changes the
// programs the way people do: it repeats, drops and swaps lines, changes a statement's keyword,
// and wraps a statement in a loop that gives it a changing argument. Faults that only show
// when a statement runs many times with different values are found this way in minutes.
#include "sandbox_check.h"

#include "../graphics/image_fixtures.h"
#include "../publish/zip_test_util.h"
#include "core/cmd_table.h"
#include "engine/run_control.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace q9;

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

// Long enough for a few thousand statements under the sanitizers, short enough that a fuzzing
// run tries several programs a second even when most of them loop forever.
constexpr int kRunBudgetMs = 150;
// The check points are a few statements apart at most; this is far beyond what any stop needs.
constexpr int kStopGraceMs = 5000;
// Programs over this many bytes add nothing that shorter ones do not reach, and slow the
// fuzzer down.
constexpr size_t kMaxProgramBytes = 4096;

std::vector<std::string> SplitLines(const uint8_t *data, size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    lines.push_back(line);
    return lines;
}

const std::vector<std::string> &Keywords() {
    static const std::vector<std::string> keywords = [] {
        std::vector<std::string> names;
        for (const Q9_MenuItem &item : Q9_CmdTable::Instance().MenuItems()) {
            if (!item.IsFunction) names.emplace_back(item.Name);
        }
        return names;
    }();
    return keywords;
}

size_t Indent(const std::string &line) {
    return line.find_first_not_of(" \t") == std::string::npos ? line.size()
                                                              : line.find_first_not_of(" \t");
}

// The statement's first word becomes another keyword.
void ChangeKeyword(std::string &line, std::minstd_rand &random) {
    const size_t start = Indent(line);
    size_t end = start;
    while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])))
        ++end;
    const auto &keywords = Keywords();
    line.replace(start, end - start, keywords[random() % keywords.size()]);
}

// The line runs in a loop, and one of its numbers (if any) becomes the loop's variable.
void WrapInLoop(std::vector<std::string> &lines, size_t at, std::minstd_rand &random) {
    static const int kCounts[] = {2, 10, 20, 100};
    std::string &line = lines[at];
    const std::string indent = line.substr(0, Indent(line));
    std::vector<size_t> numbers;
    for (size_t i = Indent(line); i < line.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(line[i])) &&
            (i == 0 || !std::isalnum(static_cast<unsigned char>(line[i - 1]))))
            numbers.push_back(i);
    }
    if (!numbers.empty()) {
        const size_t start = numbers[random() % numbers.size()];
        size_t end = start;
        while (end < line.size() &&
               (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '.'))
            ++end;
        line.replace(start, end - start, "i");
    }
    line.insert(0, "  ");
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(at),
                 indent + "Repeat i, 1, " + std::to_string(kCounts[random() % 4]));
}

void MutateLines(std::vector<std::string> &lines, std::minstd_rand &random) {
    const size_t at = random() % lines.size();
    switch (random() % 5) {
    case 0:
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), lines[at]);
        break;
    case 1:
        if (lines.size() > 1) lines.erase(lines.begin() + static_cast<ptrdiff_t>(at));
        break;
    case 2:
        std::swap(lines[at], lines[random() % lines.size()]);
        break;
    case 3:
        ChangeKeyword(lines[at], random);
        break;
    default:
        WrapInLoop(lines, at, random);
        break;
    }
}

// The archive holds beside its program a picture, a short sound and a text file.
std::string ArchiveOf(const std::string &program) {
    static const std::vector<uint8_t> bmp =
        fixtures::MakeBmp({}, std::vector<uint32_t>(6, 0xFF0000));
    static const std::vector<uint8_t> wav = fixtures::MakeWav(80);
    const std::string zip = test::MakeStoredZip({{"prog.Q9", program},
                                                 {"pic.bmp", {bmp.begin(), bmp.end()}},
                                                 {"song.wav", {wav.begin(), wav.end()}},
                                                 {"notes.txt", "one\ntwo\n"}});
    return WrapQ9a(zip).value_or("");
}

void RunAsProgram(const std::string &text) {
    RunControl run;
    run.SetDrawingArea(48, 32, nullptr);
    if (run.Start(text, "fuzz.Q9") != StartResult::Started) return;
    if (!run.WaitForEnd(kRunBudgetMs)) {
        run.Stop();
        if (!run.WaitForEnd(kStopGraceMs)) {
            std::fputs("fuzz_run: the run did not end after Stop\n", stderr);
            std::abort();
        }
    }
    Q9_ErrorRecord record;
    (void)run.Error(record);
    (void)run.HaltMessage();
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::vector<std::string> lines = SplitLines(data, size);
    MutateLines(lines, random);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxProgramBytes) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    RunAsProgram(text);
    fuzz::PlayInSandbox(ArchiveOf(text), kRunBudgetMs, kStopGraceMs);
    return 0;
}
