/*
 * Runs a real server on the loopback address and talks to it through raw sockets, so that
 * malformed requests and the exact bytes of an answer can be tested. A request is built as text,
 * Exchange sends it and collects what the server writes until it closes, and Answers cuts those
 * bytes into parsed answers; Ask joins the two for a single request. The fixture lays out a
 * published folder with private files beside it and links leading out of it, and starts a server
 * there before its tests. The tests of starting and stopping make servers of their own. Where
 * parsing would hide a difference, the raw reply is searched instead.
 */
#include "platform/static_file_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace q9 {
namespace {

namespace fs = std::filesystem;

// One parsed answer. Status stays 0 when the server sent no complete head, so a dropped connection
// fails a status check instead of passing for some answer. A header sent twice keeps its last
// value.
struct Answer {
    int Status = 0;
    std::map<std::string, std::string> Headers; // names lowered
    std::string Body;
};

std::string Lowered(std::string text) {
    // The cast matters: std::tolower is undefined for a negative char other than EOF, and bytes
    // above 0x7F can be negative.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Opens a connection to the server on this machine. The caller owns the descriptor and must close
// it; on failure the socket is closed here and -1 comes back.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes, says that nothing more comes, and reads until the server closes.
std::string Exchange(int port, const std::string &request) {
    const int fd = Connect(port);
    if (fd < 0) return {};
    // One send may take just a part of a long request, so the loop goes on from the first byte not
    // yet taken. MSG_NOSIGNAL turns a connection the server closed early, as it may after refusing
    // a request, into an error result; without it SIGPIPE would end the whole test program.
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // Not a failure of the exchange: an answer sent before the server stopped reading can
        // still be collected below.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    char chunk[4096];
    // Ends on 0, the server's close, and also on an error; what came before either is returned.
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        reply.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

// The answers in 'reply', in order (a HEAD answer has no body: 'heads' tells which).
std::vector<Answer> Answers(std::string reply, const std::vector<bool> &heads) {
    std::vector<Answer> answers;
    // 'heads' also bounds the count: at most that many answers are taken, and fewer come back when
    // the reply ends early. Callers therefore check the size before they index.
    for (bool head : heads) {
        const size_t end = reply.find("\r\n\r\n");
        if (end == std::string::npos) break;
        Answer answer;
        std::istringstream lines(reply.substr(0, end));
        std::string line;
        std::getline(lines, line);
        // In "HTTP/1.1 200 OK" the first blank is at 8, so the number is read from "200 OK" and
        // atoi stops at the next blank.
        answer.Status = std::atoi(line.substr(line.find(' ') + 1).c_str());
        while (std::getline(lines, line)) {
            // getline cuts at the line feed and leaves the carriage return. The last header has
            // none, since 'end' lies before the blank line's bytes.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t colon = line.find(':');
            // Skips the colon and one blank, so headers are expected in the form "Name: value".
            answer.Headers[Lowered(line.substr(0, colon))] = line.substr(colon + 2);
        }
        reply.erase(0, end + 4);
        // A HEAD answer states the length of a body that does not follow; taking that length would
        // eat the start of the next answer. For other answers the lookup adds an empty
        // "content-length" entry when the header is missing, which reads as 0. A missing length
        // must therefore be looked for in the raw reply.
        const size_t length =
            head ? 0 : std::strtoul(answer.Headers["content-length"].c_str(), nullptr, 10);
        // A body shorter than its stated length is kept as it came, so comparing the header with
        // the body's size shows the difference.
        answer.Body = reply.substr(0, length);
        reply.erase(0, std::min(length, reply.size()));
        answers.push_back(answer);
    }
    return answers;
}

// For one request on a connection of its own. Without an answer the result is a default Answer
// with status 0.
Answer Ask(int port, const std::string &request, bool head = false) {
    const std::vector<Answer> answers = Answers(Exchange(port, request), {head});
    return answers.empty() ? Answer{} : answers[0];
}

// The target goes in unchanged, so a test can send dot segments and broken escapes that a client
// library would tidy up first. "Connection: close" makes the request the last one on its
// connection.
std::string Get(const std::string &target, const std::string &method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// A published folder beside a folder that must stay private.
class ServedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps the folders of different tests apart, and removing the folder
        // first clears what an interrupted run left behind.
        base = fs::temp_directory_path() /
               ("q9serve_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(base);
        site = base / "site";
        fs::create_directories(site / "q9player" / "fonts");
        fs::create_directories(site / "sub");
        fs::create_directories(base / "private");
        Write(site / "index.html", "<p>home</p>");
        Write(site / "prog.html", "<p>the page</p>");
        Write(site / "prog.Q9A", "Q9Aarchive");
        Write(site / "with space.html", "spaced");
        Write(site / "q9player" / "q9player.js", "// script");
        Write(site / "q9player" / "q9web.wasm", "wasm");
        Write(site / "q9player" / "fonts" / "Sans.ttf", "font");
        Write(site / "q9player" / "fonts" / "fonts.txt", "table");
        Write(site / "picture.PNG", "png");
        Write(site / "data.json", "{}");
        Write(site / "sub" / "b.HTM", "b");
        Write(site / "sub" / "a.html", "a");
        Write(site / "sub" / "c.txt", "c");
        // Targets for the requests that try to leave 'site'. They really exist, so a 404 or 400
        // for them comes from the server's rules and not from a missing file.
        Write(base / "private" / "secret.txt", "secret");
        Write(base / "secret.txt", "secret");
        // Two links lead out of the published folder, one to a file and one to a folder; the third
        // stays inside. The table expects 404 through the first two and the page itself through
        // the third.
        fs::create_symlink(base / "private" / "secret.txt", site / "out.txt");
        fs::create_symlink(base / "private", site / "outside");
        fs::create_symlink(site / "prog.html", site / "also.html");
        std::string error;
        // Port 0 lets the system choose a free port, so tests can run beside other servers; the
        // real number is known after Start. The 1 is how many ports may be tried.
        ASSERT_TRUE(server.Start(site.string(), 0, 1, error)) << error;
        port = server.Port();
    }
    void TearDown() override {
        // The server ends before its folder is removed, so it is not serving files while they
        // disappear.
        server.Stop();
        fs::remove_all(base);
    }
    static void Write(const fs::path &path, const std::string &bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are written
        // before the next request. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path base;
    fs::path site;
    StaticFileServer server;
    int port = 0;
};

TEST_F(ServedFolder, AnswersByTheRequest) {
    // The target of the "too large" row has kMaxRequestHead letters by itself, so the whole head
    // passes the limit whatever else it contains.
    const struct {
        const char *what;
        std::string request;
        int status;
        const char *type; // nullptr: not checked
        const char *body; // nullptr: not checked
    } cases[] = {
        {"the folder's index", Get("/"), 200, "text/html", "<p>home</p>"},
        {"a page", Get("/prog.html"), 200, "text/html", "<p>the page</p>"},
        {"with a query", Get("/prog.html?x=1&y=2"), 200, "text/html", "<p>the page</p>"},
        {"an archive", Get("/prog.Q9A"), 200, "application/octet-stream", "Q9Aarchive"},
        {"the engine", Get("/q9player/q9web.wasm"), 200, "application/wasm", "wasm"},
        {"a script", Get("/q9player/q9player.js"), 200, "text/javascript", "// script"},
        {"a font", Get("/q9player/fonts/Sans.ttf"), 200, "font/ttf", "font"},
        {"a text", Get("/q9player/fonts/fonts.txt"), 200, "text/plain", "table"},
        {"a picture", Get("/picture.PNG"), 200, "image/png", "png"},
        {"json", Get("/data.json"), 200, "application/json", "{}"},
        {"an encoded blank", Get("/with%20space.html"), 200, "text/html", "spaced"},
        {"a link inside", Get("/also.html"), 200, "text/html", "<p>the page</p>"},
        {"HTTP/1.0 without a host", "GET /prog.Q9A HTTP/1.0\r\n\r\n", 200, nullptr, "Q9Aarchive"},
        {"bare line ends", "GET /prog.Q9A HTTP/1.0\n\n", 200, nullptr, "Q9Aarchive"},
        {"localhost by name", "GET /prog.Q9A HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", 200,
         nullptr, "Q9Aarchive"},
        // Not there.
        {"missing", Get("/missing.html"), 404, nullptr, nullptr},
        {"a file as a folder", Get("/prog.html/"), 404, nullptr, nullptr},
        {"a slash doubled stays inside", Get("//secret.txt"), 404, nullptr, nullptr},
        {"a link out", Get("/out.txt"), 404, nullptr, nullptr},
        {"through a linked folder", Get("/outside/secret.txt"), 404, nullptr, nullptr},
        // Ways out of the folder.
        {"dot dot", Get("/../secret.txt"), 400, nullptr, nullptr},
        {"dot dot below", Get("/sub/../../secret.txt"), 400, nullptr, nullptr},
        {"encoded dot dot", Get("/%2e%2e/secret.txt"), 400, nullptr, nullptr},
        {"encoded dot dot, capitals", Get("/%2E%2E/secret.txt"), 400, nullptr, nullptr},
        {"encoded slashes", Get("/sub%2f..%2f..%2fsecret.txt"), 400, nullptr, nullptr},
        {"encoded slash, capital", Get("/..%2Fsecret.txt"), 400, nullptr, nullptr},
        {"one dot", Get("/./prog.html"), 400, nullptr, nullptr},
        {"a NUL", Get("/prog.html%00.txt"), 400, nullptr, nullptr},
        {"a broken escape", Get("/prog%2"), 400, nullptr, nullptr},
        {"a bad escape", Get("/prog%zz.html"), 400, nullptr, nullptr},
        {"an absolute address", Get("http://127.0.0.1/prog.html"), 400, nullptr, nullptr},
        // Malformed or not for this server.
        {"no version", "GET /\r\n\r\n", 400, nullptr, nullptr},
        {"another version", "GET / HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", 400, nullptr, nullptr},
        {"no host", "GET / HTTP/1.1\r\n\r\n", 400, nullptr, nullptr},
        {"two hosts", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\n\r\n", 400, nullptr,
         nullptr},
        {"a foreign host", "GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n", 400, nullptr,
         nullptr},
        {"a field without a colon", "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", 400, nullptr,
         nullptr},
        {"a folded field", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n x\r\n\r\n", 400, nullptr,
         nullptr},
        {"a bad length", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -1\r\n\r\n", 400,
         nullptr, nullptr},
        {"garbage", "\x16\x03\x01 hello\r\n\r\n", 400, nullptr, nullptr},
        {"too large",
         "GET /" + std::string(StaticFileServer::kMaxRequestHead, 'a') + " HTTP/1.1\r\n\r\n", 400,
         nullptr, nullptr},
        // Only reading.
        {"post", "POST /prog.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc", 405,
         nullptr, nullptr},
        {"put", Get("/prog.html", "PUT"), 405, nullptr, nullptr},
        {"delete", Get("/prog.html", "DELETE"), 405, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for every row: a refused request that ends its connection cannot
        // disturb the next row.
        Answer answer = Ask(port, c.request);
        EXPECT_EQ(answer.Status, c.status);
        if (c.type) {
            EXPECT_EQ(answer.Headers["content-type"], c.type);
        }
        if (c.body) {
            EXPECT_EQ(answer.Body, c.body);
        }
        // The headers the web player needs, on every answer.
        EXPECT_EQ(answer.Headers["cross-origin-opener-policy"], "same-origin");
        // Together with the opener policy this makes a page cross-origin isolated, which browsers
        // demand before they offer shared memory to threads.
        EXPECT_EQ(answer.Headers["cross-origin-embedder-policy"], "require-corp");
        EXPECT_EQ(answer.Headers["cross-origin-resource-policy"], "same-origin");
        EXPECT_EQ(answer.Headers["cache-control"], "no-cache");
        EXPECT_EQ(answer.Headers["content-length"], std::to_string(answer.Body.size()));
        // HTTP requires a 405 to list the methods that are allowed.
        if (c.status == 405) {
            EXPECT_EQ(answer.Headers["allow"], "GET, HEAD");
        }
    }
}

TEST_F(ServedFolder, HeadTellsTheLengthWithoutTheBody) {
    // Both requests go out at once. The first asks to close, so the GET behind it must stay
    // unanswered although there is room for two answers.
    const std::vector<Answer> answers =
        Answers(Exchange(port, Get("/prog.Q9A", "HEAD") + Get("/prog.Q9A")), {true, false});
    ASSERT_EQ(answers.size(), 1u); // the first answer closes the connection
    EXPECT_EQ(answers[0].Status, 200);
    EXPECT_EQ(answers[0].Headers.at("content-length"), "10");
    EXPECT_EQ(answers[0].Headers.at("content-type"), "application/octet-stream");
    // Answers leaves the body of a HEAD answer empty whatever was sent, so the raw reply is
    // searched for the file's bytes.
    EXPECT_EQ(Exchange(port, Get("/prog.Q9A", "HEAD")).find("Q9Aarchive"), std::string::npos);
}

// A browser that has a file asks whether it changed (every time: "no-cache"): the same file
// is answered without its bytes, a changed one whole.
TEST_F(ServedFolder, AFileTheBrowserHasIsNotSentAgain) {
    const Answer first = Ask(port, Get("/q9player/q9web.wasm"));
    ASSERT_EQ(first.Status, 200);
    const std::string tag = first.Headers.at("etag");
    // The tag is inserted as given, so it must bring its own quotes, as an ETag value does.
    const auto again = [&](const std::string &known) {
        return "GET /q9player/q9web.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\nIf-None-Match: " + known +
               "\r\nConnection: close\r\n\r\n";
    };
    const std::string reply = Exchange(port, again(tag));
    EXPECT_EQ(reply.rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0u) << reply;
    // The search starts at the blank line, so a header that names the wasm type would not count as
    // a body.
    EXPECT_EQ(reply.find("wasm", reply.find("\r\n\r\n")), std::string::npos);
    EXPECT_EQ(reply.find("Content-Length"), std::string::npos);
    EXPECT_NE(reply.find("Cross-Origin-Embedder-Policy: require-corp"), std::string::npos);
    EXPECT_EQ(Ask(port, again("\"other\"")).Body, "wasm");
    // The new content differs in length too, 17 bytes after 4.
    Write(site / "q9player" / "q9web.wasm", "wasm, built again");
    const Answer changed = Ask(port, again(tag));
    EXPECT_EQ(changed.Status, 200);
    EXPECT_EQ(changed.Body, "wasm, built again");
    EXPECT_NE(changed.Headers.at("etag"), tag);
}

TEST_F(ServedFolder, KeepsTheConnectionForMoreRequests) {
    const std::string keep = "GET /prog.Q9A HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string head = "HEAD /sub/a.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The middle entry marks the HEAD answer. Its stated length is 1, so reading it as a GET would
    // take the first byte of the third answer.
    const std::vector<Answer> answers =
        Answers(Exchange(port, keep + head + Get("/data.json")), {false, true, false});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].Body, "Q9Aarchive");
    EXPECT_EQ(answers[0].Headers.at("connection"), "keep-alive");
    EXPECT_EQ(answers[1].Headers.at("content-length"), "1");
    EXPECT_EQ(answers[2].Body, "{}");
    EXPECT_EQ(answers[2].Headers.at("connection"), "close");
}

TEST_F(ServedFolder, FoldersRedirectThenListTheirPages) {
    // The redirect adds the slash because the list has relative links: "a.html" seen from /sub
    // would lead to /a.html, from /sub/ to /sub/a.html. The query is kept.
    Answer answer = Ask(port, Get("/sub?x=1"));
    EXPECT_EQ(answer.Status, 301);
    EXPECT_EQ(answer.Headers["location"], "/sub/?x=1");
    answer = Ask(port, Get("/sub/"));
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Headers["content-type"], "text/html; charset=utf-8");
    const size_t a = answer.Body.find("<a href=\"a.html\">a.html</a>");
    const size_t b = answer.Body.find("<a href=\"b.HTM\">b.HTM</a>");
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    // The list is in order of names, counts .HTM as a page and leaves out c.txt, which is no page.
    EXPECT_LT(a, b);
    EXPECT_EQ(answer.Body.find("c.txt"), std::string::npos);
}

TEST(StaticFileServer, PortsAndFolders) {
    const fs::path folder = fs::temp_directory_path();
    StaticFileServer first;
    std::string error;
    ASSERT_TRUE(first.Start(folder.string(), 0, 1, error)) << error;
    EXPECT_TRUE(first.Serving());
    EXPECT_EQ(first.Root(), fs::canonical(folder).string());
    // The port taken: the next free one, or none when only that one may be had.
    StaticFileServer second;
    // 'first' still holds its port, so the search over 20 ports has to end at a higher one.
    ASSERT_TRUE(second.Start(folder.string(), first.Port(), 20, error)) << error;
    EXPECT_GT(second.Port(), first.Port());
    StaticFileServer third;
    EXPECT_FALSE(third.Start(folder.string(), first.Port(), 1, error));
    EXPECT_NE(error.find(std::to_string(first.Port())), std::string::npos) << error;
    EXPECT_FALSE(third.Serving());
    // Port 0 rules out a taken port as the reason, so the missing folder alone must make Start
    // fail.
    EXPECT_FALSE(third.Start((folder / "no such folder").string(), 0, 1, error));
}

// Stop ends connections that wait for a request, and the port is free again.
TEST(StaticFileServer, StopEndsIdleConnections) {
    StaticFileServer server;
    std::string error;
    ASSERT_TRUE(server.Start(fs::temp_directory_path().string(), 0, 1, error)) << error;
    const int port = server.Port();
    const int idle = Connect(port);
    ASSERT_GE(idle, 0);
    // The second client stops in the middle of a head: a request line of 16 bytes without the
    // blank line that would end the request.
    const int half = Connect(port);
    ASSERT_GE(half, 0);
    ASSERT_EQ(::send(half, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 16);
    server.Stop();
    EXPECT_FALSE(server.Serving());
    // Closed (or reset, when the server stopped before it took the connection), not left
    // waiting: a generous deadline turns a connection left open into a failure.
    timeval deadline{10, 0};
    ::setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    char byte;
    // recv leaves errno alone when it returns 0, so an old EAGAIN would look like a timeout in the
    // check below.
    errno = 0;
    EXPECT_LE(::recv(idle, &byte, 1, 0), 0);
    EXPECT_NE(errno, EAGAIN);
    ::close(idle);
    ::close(half);
    // With one port to try, Start cannot succeed by moving to another port while the old one is
    // still held.
    ASSERT_TRUE(server.Start(fs::temp_directory_path().string(), port, 1, error)) << error;
}

} // namespace
} // namespace q9
