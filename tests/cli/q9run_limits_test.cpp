// q9run as a user runs it: the built runner is started in a process of its own, and its exit
// status and messages are what is checked. The faults here would end a runner that shares a
// process with the tests (an exception thrown out of a reader, a task's stack overflowing), so
// only a process of its own shows that they no longer do.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int ExitStatus = -1; // the status it exited with; -1 when a signal ended it
    int Signal = 0;
    std::string Out;
    std::string Err;
};

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Q9runTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "q9runXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path Write(const std::string &name, const std::string &text) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs q9run with 'args' in the test's folder. 'addressSpace', when given, is the most
    // memory (bytes of address space) the runner may take, as a machine short of memory gives.
    Outcome Run(const std::vector<std::string> &args, rlim_t addressSpace = 0) {
        const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(folder.c_str()) != 0) _exit(120);
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
                _exit(121);
            if (addressSpace != 0) {
                const rlimit limit{addressSpace, addressSpace};
                if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
            }
            std::vector<char *> argv{const_cast<char *>(Q9RUN_BINARY)};
            for (const std::string &arg : args)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(Q9RUN_BINARY, argv.data());
            _exit(123);
        }
        Outcome outcome;
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return outcome;
        if (WIFEXITED(status)) outcome.ExitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.Signal = WTERMSIG(status);
        outcome.Out = ReadAll(out);
        outcome.Err = ReadAll(err);
        return outcome;
    }

    fs::path folder;
};

// Files that are no program or archive to read: each is refused with its reason and exit 3,
// before anything of it is read.
TEST_F(Q9runTest, RefusesWhatItCannotReadWithItsReason) {
    fs::create_directory(folder / "x.Q9A");
    fs::create_directory(folder / "y.Q9");
    std::ofstream(folder / "huge.Q9A").close();
    fs::resize_file(folder / "huge.Q9A", uintmax_t{1} << 30); // sparse: nothing is stored
    std::ofstream(folder / "huge.Q9").close();
    fs::resize_file(folder / "huge.Q9", uintmax_t{100} << 20);
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"x.Q9A"}, "q9run: cannot read 'x.Q9A': it is a folder, not a file\n"},
        {{"y.Q9"}, "q9run: cannot read 'y.Q9': it is a folder, not a file\n"},
        {{"--check", "y.Q9"}, "q9run: cannot read 'y.Q9': it is a folder, not a file\n"},
        {{"huge.Q9A"},
         "q9run: cannot read 'huge.Q9A': it holds more than 272 MB, more than "
         "q9run reads\n"},
        {{"--check", "huge.Q9"},
         "q9run: cannot read 'huge.Q9': it holds more than 64 MB, more "
         "than q9run reads\n"},
        {{"missing.Q9A"}, "q9run: cannot read 'missing.Q9A': No such file or directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.back());
        const Outcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.Signal, 0);
        EXPECT_EQ(outcome.ExitStatus, 3);
        EXPECT_EQ(outcome.Err, c.Message);
    }
}

// What q9run cannot use or write is named with the reason: a --mouse step that is no step,
// a picture for a folder that is not there (the run itself went well).
TEST_F(Q9runTest, NamesTheStepOrFileItCannotUseWithTheReason) {
    Write("p.Q9", "Forward 10\n");
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"--mouse", "1,2@0; 3, x@1", "p.Q9"},
         "q9run: --mouse: '3,x@1' is not x,y[,buttons]@seconds (buttons 0 to 3)\n"},
        {{"--png", "missing/p.png", "p.Q9"},
         "q9run: cannot write 'missing/p.png': No such file or directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.front());
        const Outcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.ExitStatus, 3);
        EXPECT_EQ(outcome.Err.substr(0, c.Message.size()), c.Message); // usage may follow
    }
}

TEST_F(Q9runTest, RefusesAnArchiveItMayNotReadWithTheSystemsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    Write("locked.Q9A", "Q9A");
    fs::permissions(folder / "locked.Q9A", fs::perms::none);
    const Outcome outcome = Run({"locked.Q9A"});
    EXPECT_EQ(outcome.ExitStatus, 3);
    EXPECT_EQ(outcome.Err, "q9run: cannot read 'locked.Q9A': Permission denied\n");
}

TEST_F(Q9runTest, NestedExecStopsWithTheRecursionBoundAtItsLine) {
    Write("nest.Q9", "// exec() without end\ns = \"exec(s)\"\nx = exec(s)\n");
    const Outcome outcome = Run({"nest.Q9"});
    EXPECT_EQ(outcome.Signal, 0);
    EXPECT_EQ(outcome.ExitStatus, 1);
    EXPECT_EQ(outcome.Err.rfind("nest.Q9:3: The error was detected while executing code in "
                                "exec():\nQ9 ran out of stack space.",
                                0),
              0u)
        << outcome.Err;
}

// The sanitizers reserve terabytes of address space for their own books: a runner built with
// them cannot start under a limit on it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// 1 GB of address space: far more than the runner needs, far less than what the programs ask.
constexpr rlim_t kShortOfMemory = rlim_t{1} << 30;

// Memory that runs out ends the task with a run-time error at its statement; the runner lives
// on to report it and to write the picture asked for.
TEST_F(Q9runTest, MemoryThatRunsOutIsARunTimeErrorAndTheRunnerLivesOn) {
    if (kSanitized) GTEST_SKIP() << "a sanitized runner cannot start under a memory limit";
    const struct {
        std::string Name;
        std::string Text;
        int Line;
    } cases[] = {
        {"text.Q9", "// a text that doubles without end\ns = \"x\"\nWhile 1\n    s = s . s\n", 4},
        {"list.Q9", "L = [1]\nRepeat\n    L = L . L\n", 3},
    };
    const std::string message = "Q9 ran out of memory.  This typically happens when a list, an "
                                "associative array or a string grows without end (task "
                                "(default))\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Write(c.Name, c.Text);
        const Outcome outcome = Run({"--png", "after.png", c.Name}, kShortOfMemory);
        EXPECT_EQ(outcome.Signal, 0);
        EXPECT_EQ(outcome.ExitStatus, 1);
        EXPECT_EQ(outcome.Err, c.Name + ":" + std::to_string(c.Line) + ": " + message);
        EXPECT_TRUE(fs::is_regular_file(folder / "after.png"));
        fs::remove(folder / "after.png");
    }
}

// A program too large for the memory there is: the compile stops with a compile error on the
// statement it had reached (q9run --check exits with 2) instead of ending the runner.
TEST_F(Q9runTest, ACompileThatRunsOutOfMemoryIsACompileError) {
    if (kSanitized) GTEST_SKIP() << "a sanitized runner cannot start under a memory limit";
    std::string text;
    for (int i = 0; i < 1'000'000; ++i)
        text += "x = x + 1\n";
    Write("big.Q9", text);
    const Outcome outcome = Run({"--check", "big.Q9"}, rlim_t{150} << 20);
    EXPECT_EQ(outcome.Signal, 0);
    EXPECT_EQ(outcome.ExitStatus, 2);
    EXPECT_EQ(outcome.Err.rfind("big.Q9:", 0), 0u) << outcome.Err;
    EXPECT_NE(outcome.Err.find(": Q9 ran out of memory while compiling this statement."),
              std::string::npos)
        << outcome.Err;
}

// A program that starts tasks in a loop without end is stopped by the cap on tasks, or, on a
// machine that runs out of threads first, by the system's refusal: each with its own reason,
// never as a name already taken.
TEST_F(Q9runTest, TasksThatCannotStartSayWhy) {
    Write("tasks.Q9", "Function idle()\n  While 1\n    Pause 1\ni = 0\nWhile 1\n"
                      "  Task \"t\" . i, idle()\n  i = i + 1\n");
    const Outcome capped = Run({"tasks.Q9"});
    EXPECT_EQ(capped.ExitStatus, 1);
    EXPECT_EQ(capped.Err, "tasks.Q9:6: Task \"t999\" cannot be started: 1000 tasks are already "
                          "running, the most one program may run at once (task (default))\n");
    if (kSanitized) return; // cannot start under a memory limit
    const Outcome starved = Run({"tasks.Q9"}, kShortOfMemory);
    EXPECT_EQ(starved.ExitStatus, 1);
    EXPECT_NE(starved.Err.find(" cannot be started: the system could not create a thread for it "
                               "(it has too many threads, or too little memory) (task (default))"),
              std::string::npos)
        << starved.Err;
}

} // namespace
