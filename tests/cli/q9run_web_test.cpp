// The headless runner puts a program on the web as a user does: --publish with --page writes
// the archive, its page and the web player's files beside it (once), and --serve shows the
// folder to a browser on this machine until Ctrl-C.
#include "../text_files.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable; Runner copies it to build the child's
// environment.
extern char **environ;

namespace fs = std::filesystem;

namespace {

// Far above what starting, answering and stopping take.
constexpr auto kDeadline = std::chrono::seconds(20);

using q9::testing_files::ReadText;
using q9::testing_files::WriteText;

// A q9run started with Q9_WEB_PLAYER set to 'player' (the environment's own otherwise), its
// standard output on a pipe and its standard error in a file.
class Runner {
public:
    // Starts the child at once and does not throw when that fails: pid stays -1, which Started()
    // reports. The strings live in 'all' and 'variables', and the pointer arrays argv and envp
    // refer into them, so each vector of strings must be complete before its pointers are taken; a
    // later push_back could move the strings.
    Runner(const std::vector<std::string> &args, const std::string &player,
           const fs::path &errors) {
        // By convention argv[0] is the program itself, so the caller's arguments start at index 1.
        std::vector<std::string> all{Q9RUN_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        // An inherited Q9_WEB_PLAYER is left out, since with two entries of one name it would be
        // open which of them the child reads. The 14 is the length of the name with its '='.
        for (char **variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "Q9_WEB_PLAYER=", 14) != 0)
                variables.emplace_back(*variable);
        variables.push_back("Q9_WEB_PLAYER=" + player);
        std::vector<char *> envp;
        for (std::string &variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        int out[2];
        // With no pipe both pid and output are still -1, so the destructor has nothing to kill or
        // close.
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
        // The child has no use for the read end; only this process reads from the pipe.
        posix_spawn_file_actions_addclose(&files, out[0]);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns an error number and may leave pid unspecified on failure, so pid is
        // set back to the value that means not started.
        if (posix_spawn(&pid, Q9RUN_BINARY, &files, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        // The child holds its own copy of the pipe's write end by now. This process must close its
        // copy, or read() in Line() would never see the end of the output after the child has
        // gone.
        posix_spawn_file_actions_destroy(&files);
        ::close(out[1]);
        output = out[0];
    }
    // Kills only a child that WaitForExit() has not reaped. Once reaped, its pid may belong to
    // another process, and a signal would hit that one.
    ~Runner() {
        if (pid > 0 && !status) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie is left while the other tests run.
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0) ::close(output);
    }
    // A copy would kill the same child and close the same descriptor a second time.
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    bool Started() const { return pid > 0; }
    // Sends what Ctrl-C sends in a terminal. Call it only after Started() was true and before the
    // child is reaped: kill() with pid -1 signals every process the user may signal.
    void Interrupt() { kill(pid, SIGINT); }

    // The next line of standard output (without its end); none at the end or the deadline.
    std::optional<std::string> Line() {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            // One read can bring several lines, so what is left in 'pending' is looked through
            // before the pipe is waited on again.
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            // Waits at most 100 ms at a time, so the deadline is checked again even when the child
            // prints nothing.
            pollfd ready{output, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char chunk[512];
            const ssize_t got = ::read(output, chunk, sizeof chunk);
            // At the end of the output a last piece without a line end is not returned as a line;
            // it stays in 'pending'.
            if (got <= 0) return std::nullopt;
            pending.append(chunk, static_cast<size_t>(got));
        }
        return std::nullopt;
    }

    // Polls without blocking so that a child that hangs fails the test at the deadline instead of
    // stopping the whole run. None is returned at the deadline and also when a signal ended the
    // child, so death by SIGINT cannot pass for exit status 0. A second call answers from the kept
    // status.
    std::optional<int> WaitForExit() {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (!status && std::chrono::steady_clock::now() < until) {
            int raw = 0;
            // With WNOHANG waitpid gives 0 while the child still runs and its pid once it has
            // ended.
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
    int output = -1;
    // Bytes read from the pipe that Line() has not yet returned.
    std::string pending;
    // The raw wait status, set once the child is reaped; it also tells the destructor that there
    // is nothing left to kill.
    std::optional<int> status;
};

// One GET on a fresh connection; the whole answer, headers and body.
std::string Fetch(int port, const std::string &path) {
    // When the connection fails the reply stays empty, which the callers' checks on its first
    // bytes then report.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        // "Connection: close" asks the server to close after the answer, so reading until recv()
        // gives 0 yields the whole reply without parsing a length.
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[4096];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
            reply.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

class Q9RunWebTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        scratch = fs::temp_directory_path() /
                  ("q9run_web_" + std::to_string(::getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch);
        player = scratch / "player";
        WriteText(player / "q9player.js", "// the page's script\n");
        WriteText(player / "q9sw.js", "// the service worker\n");
        WriteText(player / "q9web.wasm", "wasm");
        WriteText(player / "fonts" / "fonts.txt", "Sans\t0\t0\tSans.ttf\n");
        WriteText(scratch / "work" / "prog.Q9", "Forward 50\r\n");
    }
    void TearDown() override { fs::remove_all(scratch); }

    // q9run run to its end: its exit status and standard error.
    std::pair<std::optional<int>, std::string> Run(const std::vector<std::string> &args,
                                                   const fs::path &playerFolder) {
        const fs::path errors = scratch / "errors.txt";
        Runner runner(args, playerFolder.string(), errors);
        EXPECT_TRUE(runner.Started());
        // A child that hangs or dies by a signal gives no status, which compares unequal to any
        // number the tests expect.
        const std::optional<int> status = runner.WaitForExit();
        return {status, ReadText(errors)};
    }

    fs::path scratch;
    fs::path player;
};

TEST_F(Q9RunWebTest, PublishedPagePlaysWithThePlayerBesideIt) {
    const fs::path site = scratch / "site";
    fs::create_directories(site);
    const std::vector<std::string> args{"--publish", (site / "card.Q9A").string(),
                                        "--page",    "--size",
                                        "320x240",   (scratch / "work" / "prog.Q9").string()};
    auto [status, errors] = Run(args, player);
    ASSERT_EQ(status, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(fs::exists(site / "card.Q9A"));
    const std::string page = ReadText(site / "card.html");
    // "--size 320x240" must arrive split into width 320 and height 240, and the archive is named
    // relative to the page, so the folder can be moved as a whole.
    EXPECT_NE(page.find("<div class=\"q9player\" data-archive=\"card.Q9A\" data-width=\"320\" "
                        "data-height=\"240\" "),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<script src=\"q9player/q9player.js\"></script>"), std::string::npos);
    EXPECT_EQ(ReadText(site / "q9player" / "q9player.js"), "// the page's script\n");
    EXPECT_EQ(ReadText(site / "q9player" / "fonts" / "fonts.txt"), "Sans\t0\t0\tSans.ttf\n");
    // This script lies beside the page and not in q9player, because a service worker by default
    // controls only pages at or below its own folder.
    EXPECT_EQ(ReadText(site / "q9sw.js"), "// the service worker\n");

    // Published again: the player's files are there already and are not written again.
    const auto written = fs::last_write_time(site / "q9player" / "q9web.wasm");
    std::tie(status, errors) = Run(args, player);
    EXPECT_EQ(status, 0) << errors;
    // An unchanged write time shows that the second run left the file alone; its content would be
    // the same either way.
    EXPECT_EQ(fs::last_write_time(site / "q9player" / "q9web.wasm"), written);
}

TEST_F(Q9RunWebTest, WithoutAPlayerThePageIsWrittenAndAWarningSaysSo) {
    const fs::path site = scratch / "site";
    fs::create_directories(site);
    auto [status, errors] = Run({"--publish", (site / "prog.Q9A").string(), "--page",
                                 (scratch / "work" / "prog.Q9").string()},
                                scratch / "no player here");
    EXPECT_EQ(status, 0) << errors;
    // rfind with position 0 can match only at the start, so this is a "starts with" check.
    EXPECT_EQ(errors.rfind("q9run: warning: The page \"prog.html\" was written without the web "
                           "player",
                           0),
              0u)
        << errors;
    EXPECT_TRUE(fs::exists(site / "prog.Q9A"));
    // Without a player the page still offers the archive as a download.
    EXPECT_NE(ReadText(site / "prog.html").find("download <a href=\"prog.Q9A\">"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(site / "q9player"));
}

TEST_F(Q9RunWebTest, OptionsThatGoWithOthers) {
    const std::string program = (scratch / "work" / "prog.Q9").string();
    const struct {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {{"--page", program}, "q9run: --page goes with --publish\n"},
        {{"--port", "8080", program}, "q9run: --port goes with --serve\n"},
        {{"--serve", scratch.string(), program}, "q9run: --serve takes a folder and no program\n"},
        {{"--serve", scratch.string(), "--port", "70000"},
         "q9run: --port needs a number from 0 to 65535, not '70000'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        auto [status, errors] = Run(c.args, player);
        EXPECT_EQ(status, 3);
        EXPECT_EQ(errors.rfind(c.error, 0), 0u) << errors;
    }
    // Port 0 is valid, so the missing folder is the only thing wrong here.
    auto [status, errors] = Run({"--serve", (scratch / "missing").string(), "--port", "0"}, player);
    EXPECT_EQ(status, 3);
    EXPECT_NE(errors.find("not a folder"), std::string::npos) << errors;
}

TEST_F(Q9RunWebTest, ServesTheFolderUntilCtrlC) {
    WriteText(scratch / "site" / "prog.html", "<p>the page</p>");
    const fs::path errors = scratch / "errors.txt";
    // Port 0 lets the system pick a free port, so runs side by side do not collide. The test
    // learns the number from the line the server prints.
    Runner runner({"--serve", (scratch / "site").string(), "--port", "0"}, player.string(), errors);
    ASSERT_TRUE(runner.Started());
    const std::optional<std::string> line = runner.Line();
    ASSERT_TRUE(line) << ReadText(errors);
    const std::string start = "Serving " + (scratch / "site").string() + " at http://127.0.0.1:";
    ASSERT_EQ(line->rfind(start, 0), 0u) << *line;
    // atoi stops at the first character that is no digit: "54321/ (Ctrl-C stops)" gives 54321, and
    // the next check compares what follows those five digits.
    const int port = std::atoi(line->c_str() + start.size());
    EXPECT_EQ(line->substr(start.size() + std::to_string(port).size()), "/ (Ctrl-C stops)");

    const std::string reply = Fetch(port, "/prog.html");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    // Browsers need these two headers together to isolate a page, which they require before it may
    // use SharedArrayBuffer.
    EXPECT_NE(reply.find("\r\nCross-Origin-Opener-Policy: same-origin\r\n"), std::string::npos);
    EXPECT_NE(reply.find("\r\nCross-Origin-Embedder-Policy: require-corp\r\n"), std::string::npos);
    EXPECT_NE(reply.find("\r\n\r\n<p>the page</p>"), std::string::npos);
    // %2e%2e is ".." encoded. errors.txt does exist one level above the served folder, so the 400
    // comes from refusing the path and not from a file that is absent.
    EXPECT_EQ(Fetch(port, "/%2e%2e/errors.txt").rfind("HTTP/1.1 400 ", 0), 0u);

    runner.Interrupt();
    EXPECT_EQ(runner.WaitForExit(), 0);
    // The pipe keeps what the child wrote before it ended, so the last line can still be read
    // after the exit.
    EXPECT_EQ(runner.Line(), "Stopped.");
    EXPECT_NE(ReadText(errors).find("q9run: GET /prog.html 200\n"), std::string::npos);
}

} // namespace
