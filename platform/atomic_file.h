// Writing a file so that it is either replaced whole or not at all.
//
// Every file the system writes for the user (a program's source, an HTML page, an archive, a
// picture) goes through here. The bytes go to a new file in the target's own folder (a rename
// never crosses file systems), which is flushed to the disk and then renamed over the target
// only when all of it was written. On any failure the new file is removed and the target is
// left exactly as it was: a full disk, a file-size limit or a failing device can cost the new
// contents, never the old ones. A replaced file keeps its permissions (and, where the system
// allows it, its owner); a target that is a symbolic link has the file it points to replaced,
// the link stays. A new file gets the permissions of any new file (0666 less the umask).
// A device or pipe, and whatever a name under /dev or /proc leads to (standard output), is
// written straight through: there is no old file to keep there.
//
// Not thread-safe for one object; any number of objects may write at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace q9 {

// Why a write failed: the system's error number and its text. Code is 0 while nothing failed.
struct WriteError {
    int Code = 0;
    std::string Text;

    // A disk that is full, or the user's share of it (a quota): the callers say so in their
    // own words, since that is the one failure a user can mend at once.
    bool DiskFull() const;
};

// One file being written. The constructor creates the temporary file at once; writes collect
// in a buffer and reach the file in large pieces. Commit replaces the target; an object
// destroyed without a successful Commit removes its temporary file.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // False once anything failed (the temporary file could not be made, a write failed);
    // Error says why. Later writes do nothing and Commit fails.
    bool Good() const { return error.Code == 0; }
    bool Write(const void *data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

    // Writes what is buffered, flushes it to the disk and renames the file over the target.
    // False (target untouched, temporary file removed) when any step failed.
    bool Commit();

    const WriteError &Error() const { return error; }
    const std::string &Path() const { return target; }

private:
    bool Fail(int code);
    bool Flush();
    bool WriteOut(const char *bytes, size_t size);
    void Discard();
    bool Open(const std::string &requested);

    std::string target;    // the file that Commit replaces (a link's target when it is one)
    std::string temporary; // the new file beside it, while it exists
    int fd = -1;
    bool keepMode = false; // the target existed: the new file takes its permissions
    unsigned oldMode = 0;
    unsigned oldOwner = 0;
    unsigned oldGroup = 0;
    std::string buffer;
    WriteError error;
};

// Writes 'bytes' as the whole new contents of 'path'; false with 'error' set (the file on the
// disk untouched) when it could not be done.
bool WriteFileAtomically(const std::string &path, std::string_view bytes, WriteError &error);

} // namespace q9
