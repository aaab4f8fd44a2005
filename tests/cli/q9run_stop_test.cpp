// The headless runner as a user starts it: a run stopped by --timeout or by Ctrl-C (SIGINT)
// in the middle of a long statement ends the runner soon, with its exit status and the
// picture asked for with --png.
#include "../graphics/image_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// Far below what the work of the programs takes (half a minute of decoding), far above what a
// stop needs: a runner still there after this long has not stopped.
constexpr auto kEndDeadline = std::chrono::seconds(15);

// A running q9run, its standard error in a file.
class Runner {
public:
    Runner(const std::vector<std::string> &args, const fs::path &errors) {
        std::vector<std::string> all{Q9RUN_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, Q9RUN_BINARY, &files, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Runner() {
        if (pid > 0 && !status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    bool Started() const { return pid > 0; }
    void Interrupt() { kill(pid, SIGINT); }
    // The exit status once the runner has ended within the deadline; none otherwise (or when a
    // signal ended it).
    std::optional<int> WaitForExit(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!status && std::chrono::steady_clock::now() < until) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                status = raw;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!status || !WIFEXITED(*status)) return std::nullopt;
        return WEXITSTATUS(*status);
    }

private:
    pid_t pid = -1;
    std::optional<int> status;
};

bool IsPng(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, sizeof signature);
    return in && std::string(signature + 1, 3) == "PNG";
}

std::string TextOf(const fs::path &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RunnerStopTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("q9_runner_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        q9::fixtures::WriteFile((dir / "long.gif").string(), q9::fixtures::MakeLongGif(600, 3300));
        std::ofstream(dir / "import.Q9") << "Forward 50\nImport \"p\", \"long.gif\"\n";
        std::ofstream(dir / "split.Q9")
            << "Forward 50\nt = \"a\"\nRepeat i, 1, 24\n  t = t . t\nl = split(\"\", t)\n"
               "l = split(\"\", t)\nl = split(\"\", t)\nl = split(\"\", t)\n";
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static inline fs::path dir;
};

TEST_F(RunnerStopTest, TimeoutStopsALongStatementAndWritesThePicture) {
    for (const char *program : {"import.Q9", "split.Q9"}) {
        const fs::path png = dir / (std::string(program) + ".png");
        Runner runner({"--timeout", "1", "--png", png.string(), (dir / program).string()},
                      dir / "errors.txt");
        ASSERT_TRUE(runner.Started());
        EXPECT_EQ(runner.WaitForExit(kEndDeadline), 124) << program << TextOf(dir / "errors.txt");
        EXPECT_TRUE(IsPng(png)) << program;
    }
}

// The first frame of --frames tells that the run has started; Ctrl-C then stops it.
TEST_F(RunnerStopTest, CtrlCStopsTheRunAndWritesThePicture) {
    const fs::path png = dir / "interrupted.png", frames = dir / "frames";
    Runner runner(
        {"--frames", frames.string(), "--png", png.string(), (dir / "import.Q9").string()},
        dir / "errors.txt");
    ASSERT_TRUE(runner.Started());
    const auto until = std::chrono::steady_clock::now() + kEndDeadline;
    while (!fs::exists(frames / "frame-00001.png") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(frames / "frame-00001.png")) << TextOf(dir / "errors.txt");
    runner.Interrupt();
    EXPECT_EQ(runner.WaitForExit(kEndDeadline), 130) << TextOf(dir / "errors.txt");
    EXPECT_TRUE(IsPng(png));
    EXPECT_NE(TextOf(dir / "errors.txt").find("stopped (interrupted)"), std::string::npos);
}

} // namespace
