// ZIP archives on libzip: writing a list of files under their bare names (deflate, level 9)
// into memory, and reading every entry of an archive held in memory into memory. No archive
// passes through a temporary file, and nothing read from an archive is ever written to a
// path: entry names are only names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

// One file to store: its bytes are read from 'Path' and stored under 'Name' (no folder).
struct Q9_ZipSource {
    std::string Name;
    std::string Path;
};

// One entry read from an archive.
struct Q9_ArchiveEntry {
    std::string Name;
    std::string Bytes;
};

enum class Q9_ZipWriteStatus {
    Written,
    CannotRead,   // a source file cannot be opened for reading
    CannotCreate, // the archive could not be made
};

// Builds the archive of 'sources' in memory, into 'zip' (left empty on failure).
Q9_ZipWriteStatus WriteZip(const std::vector<Q9_ZipSource> &sources, std::string &zip);

enum class Q9_ZipReadStatus {
    Read,
    Damaged,  // not a ZIP archive, or an entry cannot be read back intact
    BadName,  // an entry name with a folder, "..", or nothing
    TooLarge, // an entry or the whole declares more than the limits below
};

// Limits of what a reader takes into memory.
inline constexpr size_t kArchiveEntryLimit = 64u << 20;  // bytes of one entry
inline constexpr size_t kArchiveTotalLimit = 256u << 20; // bytes of all entries
inline constexpr size_t kArchiveCountLimit = 4096;       // entries

// Reads every entry of the archive 'zip' into 'entries' (cleared first; left empty unless
// the whole archive was read).
Q9_ZipReadStatus ReadZip(std::string_view zip, std::vector<Q9_ArchiveEntry> &entries);

// Whether 'name' is a bare file name: not empty, no folder separator, not "." or "..".
bool IsBareName(std::string_view name);

} // namespace q9
