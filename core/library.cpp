// Libraries: the Library statement's checks, finding a library file beside the program (or
// through a NAME.LNK shortcut), and loading its function definitions into the run's table.
//
// A library is looked for in the folder of the program that names it, not in a process-wide
// current directory: several programs may be built at once on different threads. Programs
// written on Windows name files without regard to case, so a name that does not match exactly
// falls back to a case-insensitive match in that folder.
#include "core/library.h"

#include "core/ascii_case.h"

#include "core/program.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/statement.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

namespace fs = std::filesystem;

namespace {

// The outcome of loading one library; the values are those the messages are chosen by.
enum LoadStatus : int {
    kLoaded = 0,
    kMissing = 1,            // "3"
    kHasErrors = 4,          // "5"
    kHasOtherStatements = 5, // "6"
    kIncludesItself = 6,     // our own message, below
};

// Catalogue key of the guard against libraries that load themselves (it names the library).
constexpr const char *kSelfKey = kMsgLibraryIncludesItself;

// Canonical paths of the libraries this thread is loading, outermost first.
thread_local std::vector<std::string> t_loading;

class LoadingGuard {
public:
    explicit LoadingGuard(std::string path) { t_loading.push_back(std::move(path)); }
    ~LoadingGuard() { t_loading.pop_back(); }
    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;
};

bool IsBeingLoaded(const std::string &canonicalPath) {
    return std::find(t_loading.begin(), t_loading.end(), canonicalPath) != t_loading.end();
}

// ".Q9" is added unless the name already ends in it (in any case).
std::string LibraryFileName(std::string_view name) {
    constexpr std::string_view kExtension = ".Q9";
    if (name.size() < 4 || !EndsWithNoCase(name, kExtension))
        return std::string(name) + std::string(kExtension);
    return std::string(name);
}

bool IsRegularFile(const fs::path &path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The file 'name' in 'folder', matched exactly or else without regard to case (the first
// match in byte order, so the choice does not depend on the directory's order).
std::optional<fs::path> FindInFolder(const fs::path &folder, const std::string &name,
                                     bool wantSymlink) {
    const auto fits = [wantSymlink](const fs::path &path) {
        std::error_code ec;
        return wantSymlink ? fs::is_symlink(path, ec) || fs::is_regular_file(path, ec)
                           : fs::is_regular_file(path, ec);
    };
    if (fits(folder / name)) return folder / name;
    std::vector<std::string> matches;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (EqualNoCase(entry, name) && fits(folder / entry)) matches.push_back(entry);
    }
    if (matches.empty()) return std::nullopt;
    return folder / *std::min_element(matches.begin(), matches.end());
}

// Little-endian reads that answer 0 (and remember the failure) outside the data.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : data(bytes) {}
    bool Failed() const { return failed; }

    uint32_t U32(size_t at) { return Unsigned(at, 4); }
    uint32_t U16(size_t at) { return Unsigned(at, 2); }

    // A zero-terminated 8-bit text.
    std::string CText(size_t at) {
        const size_t end = at < data.size() ? data.find('\0', at) : std::string_view::npos;
        failed = failed || end == std::string_view::npos;
        return failed ? std::string() : std::string(data.substr(at, end - at));
    }

    // A counted text (16-bit count of characters); wide characters above 0xFF fail.
    std::string CountedText(size_t &at, bool wide) {
        const size_t count = U16(at);
        const size_t width = wide ? 2 : 1;
        std::string out;
        for (size_t i = 0; i < count && !failed; ++i) {
            const uint32_t c = Unsigned(at + 2 + i * width, width);
            failed = failed || c > 0xFF;
            out.push_back(static_cast<char>(c));
        }
        at += 2 + count * width;
        return out;
    }

private:
    uint32_t Unsigned(size_t at, size_t width) {
        if (at > data.size() || data.size() - at < width) {
            failed = true;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = width; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(data[at + i]);
        return value;
    }

    std::string_view data;
    bool failed = false;
};

std::string WindowsToLocal(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Target candidates of a Windows shell-link file: its relative path (relative to the link,
// useful when a whole folder tree was copied) and its local path, in that order.
std::vector<fs::path> ShellLinkTargets(const fs::path &link) {
    constexpr uint32_t kHeaderSize = 0x4C, kHasIdList = 0x1, kHasLinkInfo = 0x2;
    constexpr uint32_t kHasName = 0x4, kHasRelativePath = 0x8, kIsUnicode = 0x80;
    constexpr uint32_t kHasLocalPath = 0x1;
    std::string bytes;
    if (!Q9_ReadSourceFile(link.string(), bytes)) return {};
    ByteReader in(bytes);
    if (in.U32(0) != kHeaderSize) return {};
    const uint32_t flags = in.U32(0x14);
    size_t at = kHeaderSize;
    if (flags & kHasIdList) at += 2 + in.U16(at);
    std::string localPath;
    if (flags & kHasLinkInfo) {
        if (in.U32(at + 8) & kHasLocalPath)
            localPath = in.CText(at + in.U32(at + 0x10)) + in.CText(at + in.U32(at + 0x18));
        at += in.U32(at);
    }
    const bool wide = (flags & kIsUnicode) != 0;
    if (flags & kHasName) in.CountedText(at, wide);
    const std::string relative = (flags & kHasRelativePath) ? in.CountedText(at, wide) : "";
    if (in.Failed()) return {};
    std::vector<fs::path> targets;
    if (!relative.empty()) targets.push_back(link.parent_path() / WindowsToLocal(relative));
    if (!localPath.empty()) targets.push_back(WindowsToLocal(localPath));
    return targets;
}

// The file a NAME.LNK shortcut leads to: a symbolic link, or a Windows shell-link file.
std::optional<fs::path> ResolveShortcut(const fs::path &link) {
    std::error_code ec;
    std::vector<fs::path> targets;
    if (fs::is_symlink(link, ec))
        targets.push_back(link);
    else
        targets = ShellLinkTargets(link);
    for (const fs::path &target : targets) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec && IsRegularFile(resolved)) return resolved;
    }
    return std::nullopt;
}

// The library file: the name in the folder, else the target of NAME.LNK there.
std::optional<fs::path> LocateLibrary(const fs::path &folder, const std::string &fileName) {
    if (std::optional<fs::path> found = FindInFolder(folder, fileName, false)) return found;
    if (std::optional<fs::path> link = FindInFolder(folder, fileName + ".LNK", true))
        return ResolveShortcut(*link);
    return std::nullopt;
}

// The message of a library that failed because a library includes itself somewhere below it,
// or none when it failed for another reason.
std::optional<std::string> SelfInclusionMessage(const Q9_Program &library) {
    Q9_Statement *statement = nullptr;
    std::string text = library.ErrorText(&statement);
    if (statement && statement->ErrKey && std::string_view(statement->ErrKey) == kSelfKey)
        return text;
    return std::nullopt;
}

// Builds the library with its own libraries resolved; its functions enter the table even when
// a later part of it fails. For a library that includes itself, 'selfMessage' gets the message
// naming the library that closes the circle, so that it reaches the program unchanged.
LoadStatus CompiledLibraryStatus(const Q9_Program &library, std::string &selfMessage);

LoadStatus LoadLibrary(const fs::path &path, Q9_VarTable *functions, std::string &selfMessage) {
    std::error_code ec;
    const std::string canonical = fs::canonical(path, ec).string();
    if (ec) return kMissing;
    if (IsBeingLoaded(canonical)) {
        selfMessage = FormatMsg(MSG_ETC, kSelfKey, path.filename().string().c_str());
        return kIncludesItself;
    }
    const LoadingGuard guard(canonical);
    std::string bytes;
    if (!Q9_ReadSourceFile(path.string(), bytes)) return kMissing;
    const std::string_view text = Q9_SkipHeaderLines(bytes);
    const Q9_Program library(path.string().c_str(), text.data(), text.size(), true, functions);
    return CompiledLibraryStatus(library, selfMessage);
}

// What a compiled library comes to: loaded, failed, failed by including itself (with the
// message naming the library that closes the circle), or holding other statements.
LoadStatus CompiledLibraryStatus(const Q9_Program &library, std::string &selfMessage) {
    if (library.Status == Q9_ProgramStatus::CompileError) {
        std::optional<std::string> inner = SelfInclusionMessage(library);
        if (!inner) return kHasErrors;
        selfMessage = std::move(*inner);
        return kIncludesItself;
    }
    if (library.Status != Q9_ProgramStatus::Ready)
        InternalError("Q9_Program::ReadLibrary: Unexpected status %ld",
                      static_cast<long>(library.Status.load()));
    return library.NumLines > 0 ? kHasOtherStatements : kLoaded;
}

thread_local const std::vector<Q9_MemoryLibrary> *t_memoryLibraries = nullptr;

// The library 'fileName' among the files in memory: matched exactly, else without regard to
// case (the first in byte order).
const Q9_MemoryLibrary *FindInMemory(const std::vector<Q9_MemoryLibrary> &libraries,
                                     const std::string &fileName) {
    const Q9_MemoryLibrary *found = nullptr;
    for (const Q9_MemoryLibrary &library : libraries) {
        if (library.Name == fileName) return &library;
        if (EqualNoCase(library.Name, fileName) && (!found || library.Name < found->Name))
            found = &library;
    }
    return found;
}

// As LoadLibrary, for a file in memory. The loading guard knows it by a name no path can have.
LoadStatus LoadMemoryLibrary(const Q9_MemoryLibrary &file, Q9_VarTable *functions,
                             std::string &selfMessage) {
    const std::string key = std::string(1, '\0') + file.Name;
    if (IsBeingLoaded(key)) {
        selfMessage = FormatMsg(MSG_ETC, kSelfKey, file.Name.c_str());
        return kIncludesItself;
    }
    const LoadingGuard guard(key);
    const std::string_view text = Q9_SkipHeaderLines(file.Bytes);
    const Q9_Program library(file.Name.c_str(), text.data(), text.size(), true, functions);
    return CompiledLibraryStatus(library, selfMessage);
}

fs::path ProgramFolder(const std::optional<std::string> &fileName) {
    return fileName ? fs::path(*fileName).parent_path() : fs::path();
}

} // namespace

bool Q9_Program::ReadLibrary(int position, Q9_VarTable *functions, bool checkOnly) {
    const Q9_Statement &statement = *Lines[static_cast<size_t>(position)];
    if (statement.NumArgs != 1 || statement.Args[0]->Type != NK_STRING)
        return SetError(position, kMsgLibBTK);
    const char *literal = statement.Args[0]->Data.Str;
    const std::string_view name = literal ? literal : "";
    if (name.find_first_of("/\\") != std::string_view::npos) return SetError(position, kMsgLibODir);
    if (checkOnly || !functions) return true;
    std::string selfMessage;
    LoadStatus status = kMissing;
    if (t_memoryLibraries) {
        if (const Q9_MemoryLibrary *file = FindInMemory(*t_memoryLibraries, LibraryFileName(name)))
            status = LoadMemoryLibrary(*file, functions, selfMessage);
    } else if (const std::optional<fs::path> path =
                   LocateLibrary(ProgramFolder(FileName), LibraryFileName(name))) {
        status = LoadLibrary(*path, functions, selfMessage);
    }
    switch (status) {
    case kLoaded:
        return true;
    case kMissing:
        return SetError(position, kMsgLibraryMissing);
    case kHasErrors:
        return SetError(position, kMsgLibraryHasErrors);
    case kHasOtherStatements:
        return SetError(position, kMsgLibraryNotOnlyFunctions);
    case kIncludesItself:
        SetError(position, kSelfKey, "");
        Lines[static_cast<size_t>(position)]->ErrMsg = selfMessage;
        return false;
    }
    InternalError("Q9_Program::ReadLibrary: Unexpected status %ld", static_cast<long>(status));
}

Q9_MemoryLibrariesScope::Q9_MemoryLibrariesScope(const std::vector<Q9_MemoryLibrary> &libraries)
    : previous(t_memoryLibraries) {
    t_memoryLibraries = &libraries;
}

Q9_MemoryLibrariesScope::~Q9_MemoryLibrariesScope() {
    t_memoryLibraries = previous;
}

std::string Q9_LibraryFileName(std::string_view name) {
    return LibraryFileName(name);
}

std::optional<std::string> Q9_LocateLibraryFile(const std::string &folder,
                                                const std::string &fileName) {
    const std::optional<fs::path> path = LocateLibrary(fs::path(folder), fileName);
    if (!path) return std::nullopt;
    return path->string();
}

std::optional<std::string> Q9_FindFileInFolder(const std::string &folder, const std::string &name) {
    const std::optional<fs::path> path = FindInFolder(fs::path(folder), name, false);
    if (!path) return std::nullopt;
    return path->string();
}

std::optional<std::string> Q9_ResolveShortcut(const std::string &linkPath) {
    const std::optional<fs::path> target = ResolveShortcut(fs::path(linkPath));
    if (!target) return std::nullopt;
    return target->string();
}

bool Q9_ReadSourceFile(const std::string &path, std::string &text) {
    return Q9_ReadSourceFileFor(path, text) == WholeFileResult::Read;
}

WholeFileResult Q9_ReadSourceFileFor(const std::string &path, std::string &text, int *systemError) {
    return ReadWholeFileBytes(path, kMostSourceFileBytes, text, systemError);
}

std::string_view Q9_SkipHeaderLines(std::string_view text) {
    constexpr std::string_view kHeaderMark("//*\x02", 4);
    constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF", 3);
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    while (text.substr(0, kHeaderMark.size()) == kHeaderMark) {
        const size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) return text.substr(text.size());
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
    return text;
}

} // namespace q9
