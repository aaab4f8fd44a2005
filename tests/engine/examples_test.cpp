// Every example program runs to its end without an error, as a user who opens it expects.
#include "../run_results_print.h"
#include "core/messages.h"
#include "core/program.h"
#include "engine/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace q9;

namespace fs = std::filesystem;

namespace {

// Turns each .Q9 file directly inside Q9_EXAMPLES_DIR into one test. The file names are collected
// and sorted while the suite is instantiated; the test body then loads one file, drops its header
// lines and runs the rest to its end. A run passes when it leaves no error record, or when its
// record comes from a Halt statement.
class ExampleTest : public testing::TestWithParam<std::string> {};

TEST_P(ExampleTest, RunsToItsEnd) {
    const fs::path path = fs::path(Q9_EXAMPLES_DIR) / GetParam();
    std::string text;
    ASSERT_TRUE(Q9_ReadSourceFile(path.string(), text));
    RunControl run;
    ASSERT_EQ(run.Start(std::string(Q9_SkipHeaderLines(text)), path.string()), StartResult::Started)
        << (run.CompileError() ? run.CompileError()->Message : std::string());
    ASSERT_TRUE(run.WaitForEnd(60000)) << "still running after a minute";
    Q9_ErrorRecord record;
    // Halt leaves a record as well, so an example that stops itself this way still passes.
    if (run.Error(record) != ErrorResult::Recorded || record.HaltKind == HALT_STATEMENT) return;
    ADD_FAILURE() << "line " << record.Line << ": " << record.Message;
}

std::vector<std::string> FindExamples() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Q9_EXAMPLES_DIR)) {
        if (entry.path().extension() == ".Q9") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, testing::ValuesIn(FindExamples()),
                         [](const auto &example) {
                             // FindExamples lets through only names ending in ".Q9", so cutting
                             // three characters is in range: "my-demo.Q9" becomes "my_demo".
                             std::string name = example.param.substr(0, example.param.size() - 3);
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

} // namespace
