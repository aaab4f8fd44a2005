// Publishing a saved program as a .Q9A archive: which files go in, the names derived from the
// program's path, and writing the archive. Reading an archive back into memory is here too,
// for the hosts that play archives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "publish/archive_program.h"
#include "publish/named_files.h"
#include "publish/zip_archive.h"

namespace q9 {

// Whether a file of the program's folder is published with "all files": its name ends, in any
// case, in ".Q9", ".WAV", ".GIF" or ".BMP".
bool QualifiesForPublishing(std::string_view name);

// The files of 'folder' that "all files" publishes, sorted by name: its regular files that
// qualify. A symbolic link is passed over, a shortcut (".LNK") among them: it may lead out of
// the folder, to files the user never meant to hand out.
std::vector<Q9_ZipSource> QualifyingFiles(const std::string &folder);

// Whether two paths name one existing file (by any spelling, link or hard link).
bool IsSameFile(const std::string &a, const std::string &b);

// Names derived from a program's path (which ends in ".Q9"): the archive next to it, the
// archive's file name as menus show it (from the title), and the container page next to it.
std::string ArchivePathFor(std::string_view programPath);
std::string ArchiveMenuName(std::string_view title);
std::string ContainerPagePathFor(std::string_view programPath);

enum class Q9_PublishStatus {
    Published,
    CannotRead,  // a file to publish cannot be read ("pubCDF")
    ZipTooShort, // the ZIP archive came out shorter than 20 bytes ("pubWERR")
    OverSource,  // the archive would replace a file it publishes ("pubSelf", with its name)
    DiskFull,    // the disk is full ("pubFull")
    IoError,     // any other failure while building or writing the archive ("pubCDF")
};

// The message key that reports a failed publish (none for Published). "pubSelf" takes the
// archive's file name.
const char *PublishMessageKey(Q9_PublishStatus status);

// Writes the archive of the program at 'programPath' to 'archivePath': only the program file,
// or every qualifying file of its folder (the program always among them). An archive path
// that names one of those files is refused before anything is done. The archive replaces an
// old one only when all of it was written: after any failure the old archive is as it was and
// nothing is left beside it.
Q9_PublishStatus PublishArchive(const std::string &programPath, bool allFiles,
                                const std::string &archivePath);

// What an archive of a program holds: the program alone (Quick Publish), the program with the
// files it names (its libraries and the files it imports, publish/named_files.h), or every
// qualifying file of its folder.
enum class Q9_PublishScope { ProgramOnly, ProgramWithFiles, AllFiles };

// An archive before it is written: its files, the files the program names, and what a
// player would make of it.
struct Q9_ArchivePlan {
    Q9_PublishScope Scope = Q9_PublishScope::ProgramOnly;
    // The files, the program first except for all files (sorted by name there).
    std::vector<Q9_ZipSource> Sources;
    // What the program names (publish/named_files.h), whatever the scope.
    Q9_NamedFiles Named;
    // The verdict of a player on the ".Q9" files among the sources (its indexes are those of
    // Sources); a file that cannot be read counts as empty here, and stops the publish later.
    Q9_ArchiveProgram Play;

    std::vector<std::string> Names() const; // the names stored, in the order of Sources
    // The files the program names that Sources lacks (by the name they are stored under).
    std::vector<Q9_ZipSource> LeftOut() const;
};

// Plans the archive of the program at 'programPath' (whose name ends in ".Q9"). Only reads.
Q9_ArchivePlan PlanArchive(const std::string &programPath, Q9_PublishScope scope);
// Adds the files to the plan's sources (those it does not hold yet) and judges it again.
void IncludeInPlan(Q9_ArchivePlan &plan, const std::vector<Q9_ZipSource> &files);

// Writes the archive of 'sources' (as PublishArchive does with the files it chose).
Q9_PublishStatus PublishSources(const std::vector<Q9_ZipSource> &sources,
                                const std::string &archivePath);

enum class Q9_PageStatus {
    Written,
    OverProgram, // the page would replace its own program
    DiskFull,
    IoError,
};

// Writes a page (the source page or the archive's container page) of the program at
// 'programPath' to 'pagePath', replacing an old one only when all of it was written; a page
// path that names the program itself is refused.
Q9_PageStatus WritePage(const std::string &pagePath, const std::string &page,
                        const std::string &programPath);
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
