#include "platform/static_file_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace q9 {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char &c : lowered)
        c = Lower(c);
    return lowered;
}

bool EndsWithLowered(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() &&
           Lowered(name.substr(name.size() - ending.size())) == ending;
}

// The characters of a header's name (a "token" of the standard).
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

struct Request {
    std::string Method;
    std::string Target;
    std::string Version;
    std::map<std::string, std::string> Headers; // names lowered
    bool HasBody = false;                       // a body this server does not read

    const std::string *Header(const std::string &name) const {
        const auto found = Headers.find(name);
        return found == Headers.end() ? nullptr : &found->second;
    }
    bool KeepAlive() const {
        const std::string *connection = Header("connection");
        const std::string value = connection ? Lowered(*connection) : std::string();
        if (Version == "HTTP/1.0") return value.find("keep-alive") != std::string::npos;
        return value.find("close") == std::string::npos;
    }
};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The lines of a request's head, each without its CR LF (or bare LF).
std::vector<std::string_view> HeadLines(std::string_view head) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 1);
    }
    return lines;
}

// The length of the head of the first request in 'buffer', up to the empty line that ends it,
// and the length of that empty line (LF or CR LF); npos while it has not come yet.
size_t HeadEnd(const std::string &buffer, size_t &separator) {
    for (size_t i = buffer.find('\n'); i != std::string::npos; i = buffer.find('\n', i + 1)) {
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n') {
            separator = 1;
            return i + 1;
        }
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') {
            separator = 2;
            return i + 1;
        }
    }
    return std::string::npos;
}

bool ParseContentLength(const std::string &text, unsigned long long &length) {
    if (text.empty() || text.size() > 18) return false;
    length = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// Reads the request line and the header fields; false for anything the standard does not
// allow (the answer is then 400).
bool ParseRequest(std::string_view head, Request &request) {
    const std::vector<std::string_view> lines = HeadLines(head);
    if (lines.empty()) return false;
    const std::string_view first = lines[0];
    const size_t space1 = first.find(' ');
    const size_t space2 = space1 == std::string_view::npos ? space1 : first.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || first.find(' ', space2 + 1) != std::string_view::npos)
        return false;
    request.Method = std::string(first.substr(0, space1));
    request.Target = std::string(first.substr(space1 + 1, space2 - space1 - 1));
    request.Version = std::string(first.substr(space2 + 1));
    if (request.Method.empty() ||
        !std::all_of(request.Method.begin(), request.Method.end(), IsTokenChar))
        return false;
    if (request.Version != "HTTP/1.1" && request.Version != "HTTP/1.0") return false;
    // Only the visible characters of ASCII: a browser encodes every other one.
    if (request.Target.empty() || !std::all_of(request.Target.begin(), request.Target.end(),
                                               [](char c) { return c > ' ' && c < 0x7f; }))
        return false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t colon = line.find(':');
        // No folded lines, no blank before the colon, a name made of token characters.
        if (colon == std::string_view::npos || colon == 0) return false;
        const std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return false;
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (std::any_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\0'; }))
            return false;
        const std::string key = Lowered(name);
        const auto [at, added] = request.Headers.emplace(key, std::string(value));
        if (!added) {
            // A second Content-Length or Host makes the request ambiguous.
            if (key == "content-length" || key == "host") return false;
            at->second += ", " + std::string(value);
        }
    }
    if (request.Version == "HTTP/1.1" && !request.Header("host")) return false;
    if (const std::string *length = request.Header("content-length")) {
        unsigned long long bytes = 0;
        if (!ParseContentLength(*length, bytes)) return false;
        request.HasBody = bytes > 0;
    }
    if (request.Header("transfer-encoding")) request.HasBody = true;
    return true;
}

// Whether the request names this machine: 127.0.0.1 or localhost, with any port. Another name
// that leads here was made to lead here, by a site that wants the folder's files.
bool HostIsLocal(const Request &request) {
    const std::string *host = request.Header("host");
    if (!host) return true; // HTTP/1.0 sends none
    const std::string value = Lowered(*host);
    if (value.empty()) return false;
    const size_t end = value.front() == '[' ? value.find(']') + 1 : value.find(':');
    const std::string name = value.substr(0, end);
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One piece of a path, percent-decoded; none when an escape is broken.
std::optional<std::string> Decoded(std::string_view piece) {
    std::string decoded;
    for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '%') {
            decoded += piece[i];
            continue;
        }
        if (i + 2 >= piece.size()) return std::nullopt;
        const int high = HexValue(piece[i + 1]);
        const int low = HexValue(piece[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// The pieces of the request's path, decoded, and whether it ends in "/"; none when a piece
// would leave its folder or is no file name.
struct RequestPath {
    std::vector<std::string> Pieces;
    bool FolderForm = false; // ends in "/"
    std::string Raw;         // as requested, without the query
};

std::optional<RequestPath> SplitPath(const std::string &target) {
    if (target.front() != '/') return std::nullopt; // no absolute or "*" form here
    RequestPath path;
    path.Raw = target.substr(0, target.find_first_of("?#"));
    path.FolderForm = path.Raw.back() == '/';
    size_t start = 1;
    while (start <= path.Raw.size()) {
        size_t end = path.Raw.find('/', start);
        if (end == std::string::npos) end = path.Raw.size();
        const std::optional<std::string> piece =
            Decoded(std::string_view(path.Raw).substr(start, end - start));
        if (!piece) return std::nullopt;
        if (*piece == "." || *piece == ".." || piece->find('/') != std::string::npos ||
            piece->find('\0') != std::string::npos)
            return std::nullopt;
        if (!piece->empty()) path.Pieces.push_back(*piece);
        start = end + 1;
    }
    return path;
}

// The file 'path' resolves to when it lies inside 'root' (both without links); none otherwise
// or when it does not exist.
std::optional<std::string> InsideRoot(const std::string &root, const std::string &path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    const std::string real(resolved);
    if (real == root) return real;
    const std::string prefix = root == "/" ? root : root + "/";
    if (real.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return real;
}

const char *ReasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Internal Server Error";
    }
}

std::string HtmlText(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string UrlPiece(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("-._~", c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

// One answer: the status, its headers and its body (none for HEAD, or a file sent after the
// headers).
struct Response {
    int Status = 200;
    std::string Type = "text/plain";
    std::string Body;
    int File = -1; // sent after the headers, FileSize bytes
    unsigned long long FileSize = 0;
    std::string Extra; // more header lines, each with its CR LF
    std::string Tag;   // a file's ETag

    ~Response() {
        if (File >= 0) ::close(File);
    }
    unsigned long long Length() const { return File >= 0 ? FileSize : Body.size(); }
};

void Fail(Response &response, int status) {
    response.Status = status;
    response.Type = "text/plain";
    response.Body = std::to_string(status) + " " + ReasonOf(status) + "\n";
}

// The list of a folder's pages: its .html files that lie inside the root.
void ListPages(const std::string &root, const std::string &folder, const RequestPath &path,
               Response &response) {
    std::vector<std::string> pages;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (!EndsWithLowered(name, ".html") && !EndsWithLowered(name, ".htm")) continue;
            const std::optional<std::string> real = InsideRoot(root, folder + "/" + name);
            struct stat info {};
            if (real && ::stat(real->c_str(), &info) == 0 && S_ISREG(info.st_mode))
                pages.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(pages.begin(), pages.end());
    const std::string title = HtmlText(path.Raw);
    std::string &html = response.Body;
    html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body><h1>" + title + "</h1>\n<ul>\n";
    for (const std::string &page : pages)
        html += "<li><a href=\"" + UrlPiece(page) + "\">" + HtmlText(page) + "</a></li>\n";
    html += "</ul>\n</body></html>\n";
    response.Type = "text/html; charset=utf-8";
}

// Opens a regular file for sending, of the type its requested name tells; false when it is
// none (a folder, a device, a pipe).
bool OpenFile(const std::string &real, std::string_view name, Response &response) {
    // Not opened before it is known to be a file: opening a pipe would wait for its writer.
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    response.File = fd;
    response.FileSize = static_cast<unsigned long long>(info.st_size);
    response.Type = std::string(StaticFileServer::ContentType(name));
    // The file's version, so that a browser asks again cheaply ("no-cache" makes it ask every
    // time): a page's reload, and each of the player's threads fetching its scripts.
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", response.FileSize,
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(info.st_mtim.tv_nsec));
    response.Tag = tag;
    response.Extra += "ETag: " + response.Tag + "\r\n";
    return true;
}

// A file the browser already has as it is: answered 304 without its bytes.
void AnswerRevalidation(const Request &request, Response &response) {
    const std::string *known = request.Header("if-none-match");
    if (!known || response.File < 0 || response.Tag.empty()) return;
    if (*known != "*" && known->find(response.Tag) == std::string::npos) return;
    ::close(response.File);
    response.File = -1;
    response.FileSize = 0;
    response.Status = 304;
}

void Answer(const std::string &root, const Request &request, Response &response) {
    if (request.Method != "GET" && request.Method != "HEAD") {
        Fail(response, 405);
        response.Extra = "Allow: GET, HEAD\r\n";
        return;
    }
    if (!HostIsLocal(request)) return Fail(response, 400);
    const std::optional<RequestPath> path = SplitPath(request.Target);
    if (!path) return Fail(response, 400);
    std::string joined = root;
    for (const std::string &piece : path->Pieces)
        joined += (joined.back() == '/' ? "" : "/") + piece;
    const std::optional<std::string> real = InsideRoot(root, joined);
    struct stat info {};
    if (!real || ::stat(real->c_str(), &info) != 0) return Fail(response, 404);
    if (!S_ISDIR(info.st_mode)) {
        if (path->FolderForm || !OpenFile(*real, path->Pieces.back(), response))
            return Fail(response, 404);
        return AnswerRevalidation(request, response);
    }
    if (!path->FolderForm) {
        // The page's relative addresses are read against its folder: name it with its "/".
        Fail(response, 301);
        const size_t query = request.Target.find('?');
        const std::string rest = query == std::string::npos ? "" : request.Target.substr(query);
        response.Extra = "Location: " + path->Raw + "/" + rest + "\r\n";
        return;
    }
    const std::optional<std::string> index = InsideRoot(root, *real + "/index.html");
    if (index && OpenFile(*index, "index.html", response))
        return AnswerRevalidation(request, response);
    ListPages(root, *real, *path, response);
}

std::string ResponseHead(const Response &response, bool keepAlive) {
    std::string head =
        "HTTP/1.1 " + std::to_string(response.Status) + " " + ReasonOf(response.Status) + "\r\n";
    if (response.Status != 304) { // "not modified" has no body, and names none
        head += "Content-Type: " + response.Type + "\r\n";
        head += "Content-Length: " + std::to_string(response.Length()) + "\r\n";
    }
    head += "Cross-Origin-Opener-Policy: same-origin\r\n"
            "Cross-Origin-Embedder-Policy: require-corp\r\n"
            "Cross-Origin-Resource-Policy: same-origin\r\n"
            "Cache-Control: no-cache\r\n"
            "X-Content-Type-Options: nosniff\r\n";
    head += response.Extra;
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// Waits until 'fd' is ready for 'events' or the server stops; false after a stop, an idle
// timeout or an error.
bool WaitFor(int fd, short events, int wake) {
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, StaticFileServer::kIdleMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
        return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

bool SendAll(int fd, const char *data, size_t size, int wake) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, wake)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool SendFile(int client, const Response &response, int wake) {
    std::vector<char> chunk(64 * 1024);
    unsigned long long left = response.FileSize;
    while (left > 0) {
        const ssize_t got =
            ::read(response.File, chunk.data(), std::min<unsigned long long>(left, chunk.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false; // the file shrank: the length sent can no longer be kept
        if (!SendAll(client, chunk.data(), static_cast<size_t>(got), wake)) return false;
        left -= static_cast<unsigned long long>(got);
    }
    return true;
}

// Closes a connection after its last answer. What the client sent beyond what was read (a
// request too large, a body) is read and dropped first, for a while: closing with unread bytes
// resets the connection, and the client could lose the answer.
void CloseGently(int client, int wake) {
    ::shutdown(client, SHUT_WR);
    char chunk[4096];
    for (size_t dropped = 0; dropped < (size_t{1} << 20);) {
        pollfd fds[2] = {{client, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 500);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[1].revents & POLLIN)) break;
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        dropped += static_cast<size_t>(got);
    }
    ::close(client);
}

} // namespace

std::string_view StaticFileServer::ContentType(std::string_view name) {
    static const struct {
        const char *Ending;
        const char *Type;
    } kTypes[] = {
        {".html", "text/html"},        {".htm", "text/html"},
        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".wasm", "application/wasm"}, {".q9a", "application/octet-stream"},
        {".ttf", "font/ttf"},          {".otf", "font/otf"},
        {".woff2", "font/woff2"},      {".png", "image/png"},
        {".gif", "image/gif"},         {".bmp", "image/bmp"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
        {".wav", "audio/wav"},         {".json", "application/json"},
        {".txt", "text/plain"},        {".q9", "text/plain"},
        {".css", "text/css"},
    };
    for (const auto &type : kTypes)
        if (EndsWithLowered(name, type.Ending)) return type.Type;
    return "application/octet-stream";
}

StaticFileServer::~StaticFileServer() {
    Stop();
}

bool StaticFileServer::Start(const std::string &folder, int port, int tries, std::string &error) {
    Stop();
    char resolved[PATH_MAX];
    struct stat info {};
    if (!::realpath(folder.c_str(), resolved) || ::stat(resolved, &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    int wake[2];
    if (::pipe(wake) != 0) {
        error = std::strerror(errno);
        return false;
    }
    for (int fd : wake)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    int fd = -1;
    int lastError = 0;
    for (int attempt = 0; attempt < std::max(tries, 1) && fd < 0; ++attempt) {
        const int candidate = port == 0 ? 0 : port + attempt;
        if (candidate > 65535) break;
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            lastError = errno;
            break;
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // A port the previous server left in TIME_WAIT is free to take again at once.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(candidate));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(fd, 64) == 0)
            break;
        lastError = errno;
        ::close(fd);
        fd = -1;
        if (lastError != EADDRINUSE) break;
    }
    if (fd < 0) {
        error = std::string("cannot listen on 127.0.0.1") +
                (port == 0 ? "" : ":" + std::to_string(port)) +
                (tries > 1 ? " or the ports after it" : "") + ": " + std::strerror(lastError);
        ::close(wake[0]);
        ::close(wake[1]);
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    root = resolved;
    listener = fd;
    boundPort = ntohs(bound.sin_port);
    wakeRead = wake[0];
    wakeWrite = wake[1];
    acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void StaticFileServer::Stop() {
    if (listener < 0) return;
    const char byte = 1;
    while (::write(wakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
    if (acceptor.joinable()) acceptor.join();
    ::close(listener);
    ::close(wakeRead);
    ::close(wakeWrite);
    listener = wakeRead = wakeWrite = -1;
    boundPort = 0;
}

void StaticFileServer::ReapFinished(bool all) {
    for (auto it = connections.begin(); it != connections.end();) {
        if (all || it->Done.load()) {
            it->Thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

void StaticFileServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) break;
        ReapFinished(false);
        if (ready <= 0 || !(fds[0].revents & POLLIN)) continue;
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        ::fcntl(client, F_SETFD, FD_CLOEXEC);
        ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
        if (connections.size() >= static_cast<size_t>(kMaxConnections)) {
            ::close(client);
            continue;
        }
        Connection &connection = connections.emplace_back();
        connection.Thread = std::thread([this, client, &connection] {
            Serve(client);
            connection.Done = true;
        });
    }
    ReapFinished(true);
}

void StaticFileServer::Serve(int client) {
    std::string buffer;
    for (;;) {
        size_t separator = 0;
        size_t end = HeadEnd(buffer, separator);
        bool tooLarge = false;
        while (end == std::string::npos) {
            if (buffer.size() > kMaxRequestHead) {
                tooLarge = true;
                break;
            }
            if (!WaitFor(client, POLLIN, wakeRead)) {
                CloseGently(client, wakeRead);
                return;
            }
            char chunk[4096];
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (got <= 0) {
                CloseGently(client, wakeRead);
                return;
            }
            buffer.append(chunk, static_cast<size_t>(got));
            end = HeadEnd(buffer, separator);
        }
        Request request;
        Response response;
        bool keepAlive = false;
        const bool parsed =
            !tooLarge && end <= kMaxRequestHead && ParseRequest(buffer.substr(0, end), request);
        if (!parsed) {
            Fail(response, 400);
        } else {
            buffer.erase(0, end + separator);
            Answer(root, request, response);
            // A body is never read: what follows it cannot be told from the next request.
            keepAlive = request.KeepAlive() && !request.HasBody;
        }
        if (logLine)
            logLine((parsed ? request.Method + " " + request.Target : std::string("- -")) + " " +
                    std::to_string(response.Status));
        const std::string head = ResponseHead(response, keepAlive);
        bool sent = SendAll(client, head.data(), head.size(), wakeRead);
        if (sent && request.Method != "HEAD") {
            sent = response.File >= 0
                       ? SendFile(client, response, wakeRead)
                       : SendAll(client, response.Body.data(), response.Body.size(), wakeRead);
        }
        if (!sent || !keepAlive) break;
    }
    CloseGently(client, wakeRead);
}

} // namespace q9
