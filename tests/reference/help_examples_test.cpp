// Every example of the help pages is a program a pupil may copy: each one runs headless to its
// end without an error, and soon (none waits for the mouse or a key, none loops for ever).
#include "reference/help_source.h"

#include "../run_results_print.h"
#include "core/program.h"
#include "engine/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace q9;

namespace fs = std::filesystem;

namespace {

// A generous bound for a short example on a busy machine; an example that needs it is
// waiting for something that never comes.
constexpr int kRunLimitMilliseconds = 30000;

std::vector<Q9_HelpEntry> ReadEntries() {
    std::vector<Q9_HelpEntry> entries;
    std::vector<fs::path> files;
    for (const auto &file : fs::directory_iterator(Q9_HELP_SOURCE_DIR))
        if (file.path().extension() == ".txt") files.push_back(file.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        if (!ReadHelpSource(text.str(), file.filename().string(), entries, error))
            ADD_FAILURE() << error;
    }
    return entries;
}

const std::vector<Q9_HelpEntry> &Entries() {
    static const std::vector<Q9_HelpEntry> entries = ReadEntries();
    return entries;
}

std::vector<size_t> EntryIndices() {
    std::vector<size_t> indices(Entries().size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = i;
    return indices;
}

class HelpExample : public testing::TestWithParam<size_t> {};

TEST_P(HelpExample, RunsToItsEnd) {
    const Q9_HelpEntry &entry = Entries()[GetParam()];
    // Each example runs in a folder of its own, removed afterwards, so that the files it writes
    // stay out of the sources.
    const fs::path folder =
        fs::temp_directory_path() /
        ("q9-help-example-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    fs::create_directories(folder);
    // The files the examples use (a library, a picture, a sound) lie beside them.
    fs::copy(fs::path(Q9_HELP_SOURCE_DIR) / "files", folder, fs::copy_options::recursive);
    struct Remove {
        fs::path Folder;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(Folder, ignored);
        }
    } remove{folder};
    const std::string path = (folder / (entry.Name + ".Q9")).string();
    RunControl run;
    ASSERT_EQ(run.Start(entry.Example, path), StartResult::Started)
        << entry.File << ":" << entry.Line << ": "
        << (run.CompileError() ? run.CompileError()->Message : std::string());
    ASSERT_TRUE(run.WaitForEnd(kRunLimitMilliseconds)) << entry.Name << " does not end by itself";
    Q9_ErrorRecord record;
    if (run.Error(record) != ErrorResult::Recorded || record.HaltKind == HALT_STATEMENT) return;
    ADD_FAILURE() << entry.File << ": the example of " << entry.Name << ", line " << record.Line
                  << ": " << record.Message;
}

INSTANTIATE_TEST_SUITE_P(Help, HelpExample, testing::ValuesIn(EntryIndices()),
                         [](const auto &example) {
                             // Width and width are two entries: the index keeps them apart.
                             const std::string &name = Entries()[example.param].Name;
                             std::string id;
                             for (char c : name)
                                 id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return id + "_" + std::to_string(example.param);
                         });

} // namespace
