// Publishing a saved program as a .Q9A archive: which files go in, the names derived from the
// program's path, and writing the archive. Reading an archive back into memory is here too,
// for the hosts that play archives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "publish/zip_archive.h"

namespace q9 {

// Whether a file of the program's folder is published with "all files": its name ends, in any
// case, in ".Q9", ".WAV", ".GIF" or ".BMP".
bool QualifiesForPublishing(std::string_view name);

// The files of 'folder' that "all files" publishes, sorted by name. A shortcut (a name ending
// in ".LNK" that is a symbolic link) contributes its target's bytes under the target's bare
// name when the target qualifies; files are never listed twice under one name.
std::vector<Q9_ZipSource> QualifyingFiles(const std::string &folder);

// Names derived from a program's path (which ends in ".Q9"): the archive next to it, the
// archive's file name as menus show it (from the title), and the container page next to it.
std::string ArchivePathFor(std::string_view programPath);
std::string ArchiveMenuName(std::string_view title);
std::string ContainerPagePathFor(std::string_view programPath);

enum class Q9_PublishStatus {
    Published,
    CannotRead,  // a file to publish cannot be read ("pubCDF")
    ZipTooShort, // the ZIP archive came out shorter than 20 bytes ("pubWERR")
    IoError,     // any other failure while building or writing the archive ("pubCDF")
};

// The message key that reports a failed publish (none for Published).
const char *PublishMessageKey(Q9_PublishStatus status);

// Writes the archive of the program at 'programPath' to 'archivePath': only the program file,
// or every qualifying file of its folder. The archive file is replaced; one that could not be
// completed may remain.
Q9_PublishStatus PublishArchive(const std::string &programPath, bool allFiles,
                                const std::string &archivePath);

// The largest .Q9A file a player reads: the entries at their largest (kArchiveTotalLimit)
// stored without compression, and 16 MB for the headers of up to kArchiveCountLimit entries
// (4 KB each, far more than the bare names of files take). A larger file is refused before any
// of it is read.
inline constexpr size_t kQ9aFileLimit = kArchiveTotalLimit + (size_t{16} << 20);

enum class Q9_ArchiveStatus {
    Read,
    NotAnArchive, // too short, no magic, or not a ZIP archive inside
    Refused,      // an entry with a folder in its name, or more bytes than a reader takes
    OutOfMemory,  // no memory for the archive's entries
};

// Reads every entry of a .Q9A archive held in memory (a container larger than kQ9aFileLimit is
// refused at once). Nothing is written anywhere, and nothing is thrown.
Q9_ArchiveStatus ReadQ9a(std::string_view container, std::vector<Q9_ArchiveEntry> &entries);

} // namespace q9
