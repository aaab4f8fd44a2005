// Source files: reading a .Q9 document or library as bytes and skipping its header lines. (The
// loading of a program's libraries is Q9_Program::ReadLibrary, in library.cpp too.)
#pragma once

#include "platform/whole_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

// The largest program or library file that is read: as much as a player takes of one archive
// entry (publish/zip_archive.h), so that a program plays from an archive exactly when it runs
// from its file. The largest programs people write are a few hundred kilobytes.
inline constexpr size_t kMostSourceFileBytes = size_t{64} << 20;

// Reads a library (or any .Q9 document) as bytes, without any translation of line ends; the
// header lines stay (Q9_SkipHeaderLines drops them). Returns false, with 'text' empty, when
// the file cannot be read completely (a folder, a file larger than kMostSourceFileBytes, a
// failed read). Q9_ReadSourceFileFor says why.
bool Q9_ReadSourceFile(const std::string &path, std::string &text);
WholeFileResult Q9_ReadSourceFileFor(const std::string &path, std::string &text,
                                     int *systemError = nullptr);
// Drops a UTF-8 byte-order mark and then the document header lines (lines starting with "//*"
// and byte 0x02, each ending in CR, CR LF or LF). The result is a view into 'text'.
std::string_view Q9_SkipHeaderLines(std::string_view text);
// The regular file a NAME.LNK shortcut leads to (a symbolic link, or a Windows shell-link file
// whose relative or local path names an existing file), as a full path; none when it leads
// nowhere.
std::optional<std::string> Q9_ResolveShortcut(const std::string &linkPath);

// The file name a Library statement's name stands for: the name with ".Q9" added unless it
// already ends in ".Q9" (in any case).
std::string Q9_LibraryFileName(std::string_view name);
// Where a program kept in 'folder' finds the library file 'fileName' (a Q9_LibraryFileName):
// that file, matched exactly or else without regard to case, else the target of its NAME.LNK
// shortcut there. None when neither leads to a file.
std::optional<std::string> Q9_LocateLibraryFile(const std::string &folder,
                                                const std::string &fileName);
// The regular file 'name' of 'folder' (a link to one counts), matched exactly or else without
// regard to case (the first match in byte order), as a program finds the files it names.
std::optional<std::string> Q9_FindFileInFolder(const std::string &folder, const std::string &name);

// A .Q9 file held in memory: an entry of a played archive (its bytes with the header lines).
struct Q9_MemoryLibrary {
    std::string Name;
    std::string_view Bytes;
};
// While a scope lives, the Library statements of the programs compiled on this thread take
// their files from 'libraries' (by name, matched exactly or else without regard to case) and
// never from a folder: an archive's program finds the libraries published with it.
class Q9_MemoryLibrariesScope {
public:
    explicit Q9_MemoryLibrariesScope(const std::vector<Q9_MemoryLibrary> &libraries);
    ~Q9_MemoryLibrariesScope();
    Q9_MemoryLibrariesScope(const Q9_MemoryLibrariesScope &) = delete;
    Q9_MemoryLibrariesScope &operator=(const Q9_MemoryLibrariesScope &) = delete;

private:
    const std::vector<Q9_MemoryLibrary> *previous;
};

} // namespace q9
