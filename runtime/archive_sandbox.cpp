#include "runtime/archive_sandbox.h"

#include "core/ascii_case.h"
#include "runtime/program_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace q9 {

namespace {

bool IsRegularFile(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes 'folder' and every missing folder above it, each readable by the user alone (what the
// data folder's conventions ask for; the archive's files are nobody else's business).
bool MakeFolders(const std::string &folder) {
    if (folder.empty() || folder.front() != '/') return false;
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string prefix = folder.substr(0, end);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (end == std::string::npos) break;
    }
    return IsFolder(folder);
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

bool WriteBytes(const std::string &path, std::string_view bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return false;
    return std::fclose(file.release()) == 0;
}

// 64-bit FNV-1a, a name for an archive's content (not a secret): each file's name, its
// length and its bytes, so that no two lists of files run together into the same bytes.
void AddToHash(uint64_t &hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
}

uint64_t ContentHash(const std::vector<Q9_ArchivedFile> &files) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const Q9_ArchivedFile &file : files) {
        const std::string lengths =
            std::to_string(file.Name.size()) + ":" + std::to_string(file.Bytes.size()) + ":";
        AddToHash(hash, lengths);
        AddToHash(hash, file.Name);
        AddToHash(hash, file.Bytes);
    }
    return hash;
}

// The archive's file name without folder and extension, in bytes any file system takes.
std::string FolderNameOf(std::string_view archiveName) {
    // Long enough to recognise an archive, short enough to leave room for the files' names.
    constexpr size_t kMostNameBytes = 48;
    const size_t slash = archiveName.find_last_of("/\\");
    if (slash != std::string_view::npos) archiveName.remove_prefix(slash + 1);
    const size_t dot = archiveName.rfind('.');
    if (dot != std::string_view::npos && dot > 0) archiveName = archiveName.substr(0, dot);
    std::string name;
    for (const char c : archiveName.substr(0, kMostNameBytes)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        name += plain ? c : '_';
    }
    if (name.empty() || name.front() == '.') name.insert(0, "archive");
    return name;
}

} // namespace

Q9_ArchiveSandbox::Q9_ArchiveSandbox(std::vector<Q9_ArchivedFile> archived, std::string folder)
    : files(std::move(archived)), privateFolder(std::move(folder)) {}

bool Q9_ArchiveSandbox::AcceptsName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

const Q9_ArchivedFile *Q9_ArchiveSandbox::FindFile(std::string_view name) const {
    const Q9_ArchivedFile *found = nullptr;
    for (const Q9_ArchivedFile &file : files) {
        if (file.Name == name) return &file;
        if (EqualNoCase(file.Name, name) && (!found || file.Name < found->Name)) found = &file;
    }
    return found;
}

std::string Q9_ArchiveSandbox::PrivatePath(std::string_view name) const {
    // A bare name stays in the folder; it is matched there as in a program's folder.
    return Q9_ResolveProgramPath(name, privateFolder + "/");
}

Q9_ArchiveSandbox::ReadTarget Q9_ArchiveSandbox::FindForReading(std::string_view name) const {
    ReadTarget target;
    if (!AcceptsName(name)) return target;
    if (!privateFolder.empty()) {
        std::string path = PrivatePath(name);
        if (IsRegularFile(path)) {
            target.Path = std::move(path);
            return target;
        }
    }
    target.File = FindFile(name);
    return target;
}

std::optional<std::string> Q9_ArchiveSandbox::PathForWriting(std::string_view name,
                                                             bool append) const {
    if (!AcceptsName(name) || privateFolder.empty() || !MakeFolders(privateFolder))
        return std::nullopt;
    std::string path = PrivatePath(name);
    if (append && !IsRegularFile(path)) {
        if (const Q9_ArchivedFile *file = FindFile(name)) {
            if (!WriteBytes(path, file->Bytes)) return std::nullopt;
        }
    }
    return path;
}

std::optional<std::string> Q9_UserDataFolder() {
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data);
    const char *home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty()) {
        // No HOME in the environment: the account's home folder.
        struct passwd entry {};
        struct passwd *found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            base = found->pw_dir;
    }
    if (base.empty()) return std::nullopt;
    if (base.back() != '/') base += '/';
    return base + ".local/share";
}

std::string Q9_ArchivePrivateFolder(const std::string &dataFolder, std::string_view archiveName,
                                    const std::vector<Q9_ArchivedFile> &files) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, ContentHash(files));
    std::string folder = dataFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/q9studio/archives/" + FolderNameOf(archiveName) + "-" + hash;
}

} // namespace q9
