// A teacher's tools in q9run, run as a script runs them: --html writes the source pages of
// many programs at once, named as the IDE names them; --beautify prints or rewrites programs
// with their keywords in full, keeps what the file holds besides (header lines, line ends)
// and leaves a program with a compile error alone. (That the page and the text are the IDE's
// own is held against the IDE in tests/ide/q9run_agreement_test.cpp.)
#include "../text_files.h"
#include "core/text_checksum.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace q9;

namespace fs = std::filesystem;

namespace {

using q9::testing_files::ReadText;
using q9::testing_files::WriteText;

const std::string kMarker("//*\x02", 4);

// Header lines as the IDE writes them, with the checksum of 'text'.
std::string Header(const std::string &text) {
    return kMarker + "E 10 400 20 300\r\n" + kMarker + "R 0 0 0 0\r\n" + kMarker +
           "W 0 900 0 700\r\n" + WithTextChecksum(kMarker + "z 1\r\n", TextChecksum(text));
}

struct Outcome {
    int Status = -1;
    std::string Out;
    std::string Errors;
};

class Q9RunToolsTest : public testing::Test {
protected:
    void SetUp() override {
        scratch = fs::temp_directory_path() / ("q9run_tools_" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "work");
    }
    void TearDown() override {
        fs::permissions(scratch, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(scratch);
    }

    fs::path Work(const std::string &name) const { return scratch / "work" / name; }

    // Runs q9run with 'args' in the work folder.
    Outcome Run(std::vector<std::string> args) {
        const std::string out = (scratch / "stdout").string();
        const std::string errors = (scratch / "stderr").string();
        std::string binary = Q9RUN_BINARY;
        std::vector<char *> argv{binary.data()};
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string folder = (scratch / "work").string();
        const pid_t child = fork();
        if (child == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(folder.c_str()) != 0)
                _exit(125);
            execv(argv[0], argv.data());
            _exit(126);
        }
        Outcome outcome;
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.Status = WEXITSTATUS(status);
        outcome.Out = ReadText(out);
        outcome.Errors = ReadText(errors);
        return outcome;
    }

    fs::path scratch;
};

// ---- --html

TEST_F(Q9RunToolsTest, HtmlNamesThePagesAsTheIdeProposesThem) {
    WriteText(Work("a.Q9"), Header("fo 10\r\n") + "fo 10\r\n");
    WriteText(Work("sub/b.q9"), "up\n");
    fs::create_directories(Work("pages"));
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Pages; // the page of each program, in order
        std::vector<std::string> Titles;
    } cases[] = {
        {{"--html", "one.html", "a.Q9"}, {"one.html"}, {"a.Q9"}},
        {{"--html", "pages", "a.Q9"}, {"pages/a_src.html"}, {"a.Q9"}},  // an existing folder
        {{"--html", "new/", "sub/b.q9"}, {"new/b_src.html"}, {"b.q9"}}, // made
        {{"--html", "all", "a.Q9", "sub/b.q9"},
         {"all/a_src.html", "all/b_src.html"},
         {"a.Q9", "b.q9"}},
        {{"--html=both", "sub/b.q9", "a.Q9"},
         {"both/b_src.html", "both/a_src.html"},
         {"b.q9", "a.Q9"}},
    };
    for (const auto &c : cases) {
        const Outcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.Status, 0) << c.Args[1] << ": " << outcome.Errors;
        EXPECT_EQ(outcome.Errors, "");
        for (size_t i = 0; i < c.Pages.size(); ++i) {
            const std::string page = ReadText(Work(c.Pages[i]));
            const std::string title = "<TITLE>" + c.Titles[i] + "</TITLE>";
            EXPECT_NE(page.find(title), std::string::npos) << c.Pages[i];
            // The header lines are no part of the page.
            EXPECT_EQ(page.find(kMarker), std::string::npos) << c.Pages[i];
        }
    }
    // The same program gives the same page wherever it goes.
    EXPECT_EQ(ReadText(Work("one.html")), ReadText(Work("all/a_src.html")));
}

TEST_F(Q9RunToolsTest, HtmlRefusesWhatWouldLoseAFile) {
    const std::string program = "fo 10\r\n";
    WriteText(Work("a.Q9"), program);
    WriteText(Work("other/a.Q9"), "up\r\n");
    WriteText(Work("b.Q9"), "up\r\n");
    WriteText(Work("page.html"), "old page");
    const struct {
        const char *Name;
        std::vector<std::string> Args;
        std::string Error; // a piece of what standard error says
    } cases[] = {
        {"two pages of one name", {"--html", "out", "a.Q9", "other/a.Q9"}, "would both be"},
        {"over its own program", {"--html", "a.Q9", "a.Q9"}, "over its own program \"a.Q9\""},
        {"several into a file", {"--html", "page.html", "a.Q9", "b.Q9"}, "is not one"},
        {"no program", {"--html", "page.html"}, "no program given"},
    };
    for (const auto &c : cases) {
        const Outcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.Status, 3) << c.Name;
        EXPECT_NE(outcome.Errors.find(c.Error), std::string::npos)
            << c.Name << ": " << outcome.Errors;
        EXPECT_EQ(ReadText(Work("a.Q9")), program) << c.Name;
        EXPECT_EQ(ReadText(Work("page.html")), "old page") << c.Name;
    }
    EXPECT_FALSE(fs::exists(Work("out"))); // refused before anything was made
}

TEST_F(Q9RunToolsTest, HtmlWritesTheOthersWhenOneCannotBeRead) {
    WriteText(Work("a.Q9"), "fo 10\r\n");
    const Outcome outcome = Run({"--html", "out", "missing.Q9", "a.Q9"});
    EXPECT_EQ(outcome.Status, 3);
    EXPECT_NE(outcome.Errors.find("cannot read 'missing.Q9'"), std::string::npos);
    EXPECT_TRUE(fs::exists(Work("out/a_src.html")));
    EXPECT_FALSE(fs::exists(Work("out/missing_src.html")));
}

// ---- --beautify

TEST_F(Q9RunToolsTest, BeautifyPrintsEachProgramAndTheErrorsOfTheOthers) {
    WriteText(Work("a.Q9"),
              Header("fo 10\r\nrep 2\r\n\tle 5\r\n") + "fo 10\r\nrep 2\r\n\tle 5\r\n");
    WriteText(Work("bad.Q9"), Header("up\r\ncolr 1,0,0\r\n") + "up\r\ncolr 1,0,0\r\n");
    WriteText(Work("done.Q9"), "Forward 10\nLeft 5");
    Outcome outcome = Run({"--beautify", "a.Q9"});
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Out, "Forward 10\r\nRepeat 2\r\n\tLeft 5\r\n"); // without the header
    EXPECT_EQ(outcome.Errors, "");

    outcome = Run({"--beautify", "a.Q9", "bad.Q9", "done.Q9"});
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_EQ(outcome.Out, "==> a.Q9 <==\nForward 10\r\nRepeat 2\r\n\tLeft 5\r\n"
                           "==> done.Q9 <==\nForward 10\nLeft 5\n");
    // As --check tells it: the line of the file, its header lines counted.
    EXPECT_EQ(outcome.Errors, "bad.Q9:6: cannot understand \"colr\".\n    Did you mean Color?\n");
}

TEST_F(Q9RunToolsTest, InPlaceRewritesWholeOrLeavesTheFileAlone) {
    const std::string text = "fo 10\r\nrep 2\n\tle 5\r\n// fo\r\nup";
    const std::string beautified = "Forward 10\r\nRepeat 2\n\tLeft 5\r\n// fo\r\nUp";
    const std::string header = Header(text) + kMarker + "b kept\r\n";
    WriteText(Work("a.Q9"), header + text);
    const std::string bad = Header("up\r\nfo (1\r\n") + "up\r\nfo (1\r\n";
    WriteText(Work("bad.Q9"), bad);
    const std::string done = "Forward 10\r\n";
    WriteText(Work("done.Q9"), done);
    // Links to the old files: a file replaced whole is a new file, a file left alone is not.
    fs::create_hard_link(Work("a.Q9"), scratch / "a.link");
    fs::create_hard_link(Work("done.Q9"), scratch / "done.link");

    const Outcome outcome = Run({"--beautify", "--in-place", "a.Q9", "bad.Q9", "done.Q9"});
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_EQ(outcome.Out, "");
    EXPECT_EQ(outcome.Errors.substr(0, 9), "bad.Q9:6:");
    // The header stays, with the checksum of the new text that the IDE compares on opening.
    EXPECT_EQ(ReadText(Work("a.Q9")),
              WithTextChecksum(header, TextChecksum(beautified)) + beautified);
    EXPECT_EQ(ReadText(scratch / "a.link"), header + text);
    EXPECT_EQ(ReadText(Work("bad.Q9")), bad);
    EXPECT_EQ(fs::hard_link_count(Work("done.Q9")), 2u);
    // Nothing is left beside the files.
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(scratch / "work"))
        ++files;
    EXPECT_EQ(files, 3u);
}

TEST_F(Q9RunToolsTest, InPlaceLeavesAReadOnlyFile) {
    WriteText(Work("a.Q9"), "fo 10\r\n");
    WriteText(Work("b.Q9"), "le 5\r\n");
    fs::permissions(Work("a.Q9"), fs::perms::owner_read | fs::perms::group_read);
    const Outcome outcome = Run({"--beautify", "--in-place", "a.Q9", "b.Q9"});
    EXPECT_EQ(outcome.Status, 3);
    EXPECT_NE(outcome.Errors.find("cannot rewrite 'a.Q9': it is read-only"), std::string::npos);
    EXPECT_EQ(ReadText(Work("a.Q9")), "fo 10\r\n");
    EXPECT_EQ(ReadText(Work("b.Q9")), "Left 5\r\n");
}

TEST_F(Q9RunToolsTest, OptionsThatDoNotGoTogether) {
    WriteText(Work("a.Q9"), "fo 10\r\n");
    WriteText(Work("b.Q9"), "fo 10\r\n");
    const struct {
        std::vector<std::string> Args;
        const char *Error;
    } cases[] = {
        {{"--in-place", "a.Q9"}, "--in-place goes with --beautify"},
        {{"--beautify", "--html", "out", "a.Q9"}, "one at a time"},
        {{"--beautify", "--check", "a.Q9"}, "without --check"},
        {{"--check", "a.Q9", "b.Q9"}, "more than one program given ('b.Q9')"},
    };
    for (const auto &c : cases) {
        const Outcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.Status, 3) << c.Error;
        EXPECT_NE(outcome.Errors.find(c.Error), std::string::npos) << outcome.Errors;
        EXPECT_EQ(ReadText(Work("a.Q9")), "fo 10\r\n");
    }
}

} // namespace
