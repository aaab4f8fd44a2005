// The open files of a run's programs, by handle.
//
// Handles are positive numbers issued by Open and valid until the file is closed; they are
// never reused within a run, so a stale handle cannot reach a file opened later. Any task of
// the run may use any handle, so every operation takes the table's lock. That lock is a leaf:
// nothing else is locked while it is held (callers update the variable that held a handle
// after the call), so the file built-ins may run inside common or global assignments.
// Destroying the table closes every file still open.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace q9 {

class Q9_OpenFiles {
public:
    enum class Status {
        Ok,
        BadHandle, // not a handle of an open file
        IOError,   // the operation failed on the file
        DiskFull,  // a write or close failed because the disk (or the user's share) is full
    };

    // A line longer than this comes in pieces of this many bytes.
    static constexpr size_t MaxLinePiece = 398;

    Q9_OpenFiles() = default;
    ~Q9_OpenFiles();
    Q9_OpenFiles(const Q9_OpenFiles &) = delete;
    Q9_OpenFiles &operator=(const Q9_OpenFiles &) = delete;

    // Opens 'path' with the C mode ("r", "w" or "a"); returns the new handle, or 0 when the
    // file cannot be opened.
    int Open(const std::string &path, const char *mode);
    // Opens bytes held in memory (an archive's file) for reading; they must outlive the
    // handle. Returns the new handle, or 0.
    int OpenBytes(std::string_view bytes);

    // The next line (or piece of a long line) without its line end: a line feed, or a carriage
    // return and line feed; trailing carriage returns are dropped too. When the file ends
    // during the read, 'ended' is set and the file is closed and its handle removed; 'line' is
    // then empty or the last line, which had no line end. A failing read leaves the file open.
    Status ReadLine(int handle, std::string &line, bool &ended);
    // Writes the bytes as they are, and flushes the file when 'flush' is set. Bytes wait in
    // the file's buffer, so a full disk may be found only by a later write or the close.
    Status Write(int handle, std::string_view bytes, bool flush);
    // Removes the handle and closes its file; IOError when closing failed (the handle is
    // gone all the same).
    Status Close(int handle);

private:
    // One open file and the byte read ahead of it to recognise a line end at the end of a
    // piece.
    struct OpenFile {
        FILE *File = nullptr;
        int Ahead = EOF;
    };
    int Add(FILE *file); // the handle of an opened file (closed with the table); 0 for none
    static int Next(OpenFile &file);
    static void PutBack(OpenFile &file, int c);
    static bool ReadPiece(OpenFile &file, std::string &line);
    static bool SkipLineEnd(OpenFile &file);

    std::mutex lock;
    std::map<int, OpenFile> files;
    int nextHandle = 1;
};

} // namespace q9
