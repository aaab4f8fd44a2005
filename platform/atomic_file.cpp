#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <system_error>

namespace q9 {

namespace {

// Writes are collected up to this many bytes: a picture is written a few bytes of chunk
// header at a time, and one system call for each would dominate its writing.
constexpr size_t kBufferBytes = size_t{64} << 10;

// How many random names are tried before giving up on a folder full of our own leftovers.
constexpr int kNameTries = 100;

// The longest file name most file systems take, less room for the random suffix.
constexpr size_t kLongestBaseName = 240;

struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};

// The file a write to 'path' should replace: the file a symbolic link points to, so that the
// link stays a link; the path itself when it is no link or leads nowhere.
std::string ResolveTarget(const std::string &path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::unique_ptr<char, FreeDeleter> real(realpath(path.c_str(), nullptr));
    return real ? std::string(real.get()) : path;
}

// A name of the system's own (/dev/stdout, /proc/self/fd/1): what it leads to is not the
// user's file to replace.
bool IsSystemName(const std::string &path) {
    return path.starts_with("/dev/") || path.starts_with("/proc/");
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::minstd_rand random{std::random_device{}()};
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

// Flushes the folder's entry of a renamed file to the disk. A folder that cannot be opened
// or synchronised (some file systems refuse) leaves the rename done all the same.
void SyncFolder(const std::string &folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

} // namespace

bool WriteError::DiskFull() const {
    return Code == ENOSPC || Code == EDQUOT;
}

AtomicFile::AtomicFile(std::string path) : target(ResolveTarget(path)) {
    Open(path);
}

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Fail(int code) {
    if (error.Code == 0) {
        error.Code = code == 0 ? EIO : code;
        error.Text = std::generic_category().message(error.Code);
    }
    Discard();
    return false;
}

bool AtomicFile::Open(const std::string &requested) {
    if (target.empty()) return Fail(ENOENT);
    struct stat old {};
    if (stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) return Fail(EISDIR);
        if (!S_ISREG(old.st_mode) || IsSystemName(requested)) {
            // A device or a pipe (a picture written to standard output, say) has no old
            // contents to keep and cannot be renamed over, and a file reached through one of
            // the system's names (/dev/stdout of a redirected runner) is one the caller holds
            // open: each is written straight through, as it was asked for.
            const int truncate = S_ISREG(old.st_mode) ? O_TRUNC : 0;
            fd = open(requested.c_str(), O_WRONLY | O_CLOEXEC | truncate);
            return fd >= 0 || Fail(errno);
        }
        keepMode = true;
        oldMode = old.st_mode & 07777;
        oldOwner = old.st_uid;
        oldGroup = old.st_gid;
    }
    const std::string stem =
        FolderOf(target) + "/" + BaseNameOf(target).substr(0, kLongestBaseName);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string name = stem + RandomSuffix();
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary = name;
            break;
        }
        if (errno != EEXIST) return Fail(errno);
    }
    if (fd < 0) return Fail(EEXIST);
    if (!keepMode) return true;
    // The owner first: changing it clears the set-user-ID bits that the mode then restores.
    // Only the super-user may give a file away, so a failure here is no failure of the write.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        [[maybe_unused]] const int given =
            fchown(fd, static_cast<uid_t>(oldOwner), static_cast<gid_t>(oldGroup));
    }
    return fchmod(fd, static_cast<mode_t>(oldMode)) == 0 || Fail(errno);
}

bool AtomicFile::Write(const void *data, size_t size) {
    if (!Good()) return false;
    const char *bytes = static_cast<const char *>(data);
    if (buffer.size() + size <= kBufferBytes) {
        buffer.append(bytes, size);
        return true;
    }
    if (!Flush()) return false;
    if (size < kBufferBytes) {
        buffer.append(bytes, size);
        return true;
    }
    return WriteOut(bytes, size); // a large piece goes out at once, uncopied
}

bool AtomicFile::Flush() {
    if (!WriteOut(buffer.data(), buffer.size())) return false;
    buffer.clear();
    return true;
}

bool AtomicFile::WriteOut(const char *bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return Fail(wrote < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (!Good() || !Flush()) return false;
    if (temporary.empty()) { // written straight through
        const int was = fd;
        fd = -1;
        return close(was) == 0 || Fail(errno);
    }
    // Written data may meet the full disk only when it is flushed, and a network file system
    // may report a failed write only when the file is closed: both are checked before the
    // old file is given up.
    if (fsync(fd) != 0 && errno != EINVAL) return Fail(errno);
    const int was = fd;
    fd = -1;
    if (close(was) != 0) return Fail(errno);
    if (rename(temporary.c_str(), target.c_str()) != 0) return Fail(errno);
    temporary.clear();
    SyncFolder(FolderOf(target));
    return true;
}

void AtomicFile::Discard() {
    buffer.clear();
    if (fd >= 0) close(fd);
    fd = -1;
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
}

bool WriteFileAtomically(const std::string &path, std::string_view bytes, WriteError &error) {
    AtomicFile file(path);
    const bool written = file.Write(bytes) && file.Commit();
    error = file.Error();
    return written;
}

} // namespace q9
