// A small HTTP/1.1 server of the files of one folder, for trying published pages in a browser
// on this machine (q9run --serve, the IDE's "open in the browser").
//
// It listens on 127.0.0.1 only and answers GET and HEAD (any other method: 405). A request's
// path is percent-decoded piece by piece and must name a file inside the folder: a piece that
// is "." or "..", or that holds a "/" or a NUL once decoded, is refused (400), and whatever the
// path leads to through links must lie inside the folder too (else 404). A folder answers with
// its index.html, else with a list of its pages (.html files); a folder named without its
// final "/" is redirected to the name with it, so that the page's relative addresses work. A
// request whose head is larger than kMaxRequestHead, or that is not HTTP/1.0 or 1.1 as written
// by the standard, gets 400; so does one whose Host is not this machine (a web site that makes
// its name lead to 127.0.0.1 cannot read the folder through a visitor's browser).
//
// Every answer carries the headers a page needs for the threads of the web player
// (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy: require-corp), and
// Cross-Origin-Resource-Policy: same-origin, Cache-Control: no-cache (a page published again is
// fetched again), the type of the file by its extension and Content-Length. Connections are
// kept alive; each has a thread of its own (at most kMaxConnections at once, more are closed
// at once), and one that stays idle for kIdleMs is closed.
//
// Start and Stop are called from one thread; the object serves on threads of its own between
// them. Stop (and the destructor) ends every connection and waits for the threads: it does not
// wait for a slow client.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace q9 {

class StaticFileServer {
public:
    static constexpr size_t kMaxRequestHead = 16 * 1024;
    static constexpr int kMaxConnections = 64;
    static constexpr int kIdleMs = 15000;

    StaticFileServer() = default;
    ~StaticFileServer();
    StaticFileServer(const StaticFileServer &) = delete;
    StaticFileServer &operator=(const StaticFileServer &) = delete;

    // One line for each answer ("GET /prog.html 200"), called on the connection threads, by
    // several at once. Set before Start.
    void SetLog(std::function<void(const std::string &line)> log) { logLine = std::move(log); }

    // Serves 'folder' (which must be a folder) at 127.0.0.1:'port', or at the first free port
    // of port, port + 1, ... port + tries - 1; port 0 lets the system choose a free one. False
    // with 'error' set (nothing is served) when the folder is no folder or no port could be had.
    bool Start(const std::string &folder, int port, int tries, std::string &error);
    void Stop();

    bool Serving() const { return listener >= 0; }
    int Port() const { return boundPort; }
    // The folder served, as the system resolves it (no links, no "..").
    const std::string &Root() const { return root; }

    // The type sent for a file name, by its extension (without regard to case).
    static std::string_view ContentType(std::string_view name);

private:
    struct Connection {
        std::thread Thread;
        std::atomic<bool> Done{false};
    };

    void AcceptLoop();
    void Serve(int client);
    void ReapFinished(bool all);

    std::string root;
    int listener = -1;
    int boundPort = 0;
    int wakeRead = -1; // readable once Stop was called: every poll wakes on it
    int wakeWrite = -1;
    std::thread acceptor;
    std::list<Connection> connections; // touched by the accepting thread only
    std::function<void(const std::string &)> logLine;
};

} // namespace q9
