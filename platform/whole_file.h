// Reading a whole file into memory, as the readers of outside files (programs, libraries,
// archives) do: only a regular file is read, its size is checked against the reader's limit
// before anything is read or allocated, and nothing throws (a folder, a file that cannot be
// opened, one too large for its reader, a failed read and a failed allocation each come back
// as their own result).
#pragma once

#include <cerrno>
#include <cstddef>
#include <new>
#include <string>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace q9 {

enum class WholeFileResult {
    Read,
    CannotOpen,  // missing, or not readable by this user (the system's reason is given)
    Folder,      // a folder, not a file
    NotAFile,    // a device or a pipe
    TooLarge,    // holds more bytes than the reader's limit
    ReadError,   // the system failed while reading (the system's reason is given)
    OutOfMemory, // no memory for the file's bytes
};

// Reads the regular file at 'path' into 'bytes' (cleared first, and left empty on failure) when
// it holds at most 'limit' bytes. 'systemError', if given, receives errno for CannotOpen and
// ReadError, else 0.
inline WholeFileResult ReadWholeFileBytes(const std::string &path, size_t limit, std::string &bytes,
                                          int *systemError = nullptr) {
    bytes.clear();
    if (systemError) *systemError = 0;
    const auto fail = [&](WholeFileResult result, int error) {
        if (systemError) *systemError = error;
        bytes.clear();
        return result;
    };
    // Looked at before it is opened: opening a pipe for reading would wait for a writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(WholeFileResult::CannotOpen, errno);
    if (S_ISDIR(info.st_mode)) return fail(WholeFileResult::Folder, 0);
    if (!S_ISREG(info.st_mode)) return fail(WholeFileResult::NotAFile, 0);
    if (static_cast<unsigned long long>(info.st_size) > limit)
        return fail(WholeFileResult::TooLarge, 0);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(WholeFileResult::CannotOpen, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The size again, of the file opened: the name may have been given to another meanwhile.
    if (::fstat(fd, &info) != 0) return fail(WholeFileResult::ReadError, errno);
    if (!S_ISREG(info.st_mode)) return fail(WholeFileResult::NotAFile, 0);
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (size > limit) return fail(WholeFileResult::TooLarge, 0);
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc &) {
        return fail(WholeFileResult::OutOfMemory, 0);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(WholeFileResult::ReadError, errno);
        if (got == 0) break; // the file shrank while it was read: what it holds now
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return WholeFileResult::Read;
}

} // namespace q9
