// The files a program played from a .Q9A archive may reach.
//
// An archive comes from elsewhere (a web page, a mail), so its program does not get the user's
// file access: it reads only the archive's own files and what it wrote earlier, and writes
// only into a private folder of its own under the user's data folder
// ("DATA/q9studio/archives/NAME-HASH"). It names every file by a bare name, as the archive
// stores them; a name with a folder, "." or ".." is refused, so no name leads out of the
// archive or out of the private folder. A run without a sandbox (a program the user runs)
// keeps full file access.
//
// The sandbox is made before the run starts and does not change during it, so any task may
// use it without a lock. It borrows the bytes of the archive's files: their owner keeps them
// for as long as the run exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

// One file of the archive: its bare name and its bytes (borrowed).
struct Q9_ArchivedFile {
    std::string Name;
    std::string_view Bytes;
};

class Q9_ArchiveSandbox {
public:
    // 'privateFolder' is the folder the program writes into (made at its first write); empty
    // when the user has no data folder: the program then writes nothing.
    Q9_ArchiveSandbox(std::vector<Q9_ArchivedFile> files, std::string privateFolder);

    // Whether a program of the archive may use 'name': a bare file name, with neither '/' nor
    // '\' in it, and neither empty, "." nor "..".
    static bool AcceptsName(std::string_view name);

    // Where a name the program reads is found: the file it wrote earlier in its private
    // folder, else the archive's file. The name must be accepted.
    struct ReadTarget {
        std::optional<std::string> Path;       // a file of the private folder
        const Q9_ArchivedFile *File = nullptr; // else the archive's file, when it has one
    };
    ReadTarget FindForReading(std::string_view name) const;

    // The path a name the program writes is written to, in the private folder, which is made
    // when missing; none when it cannot be made. When 'append' is set and the program never
    // wrote the file, the private file starts as a copy of the archive's file of that name, so
    // that appending adds to what the program was published with. The name must be accepted.
    std::optional<std::string> PathForWriting(std::string_view name, bool append) const;

    const std::string &PrivateFolder() const { return privateFolder; }

private:
    // The archive's file: matched exactly, else without regard to ASCII case (the first in
    // byte order), as a program folder's files are.
    const Q9_ArchivedFile *FindFile(std::string_view name) const;
    std::string PrivatePath(std::string_view name) const;

    std::vector<Q9_ArchivedFile> files;
    std::string privateFolder;
};

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share;
// none when the user has no home folder.
std::optional<std::string> Q9_UserDataFolder();

// The private folder of an archive in the data folder 'dataFolder':
// "DATA/q9studio/archives/NAME-HASH", NAME being the archive's file name without its
// extension (bytes other than letters, digits, '-', '_' and '.' become '_'; "archive" when
// there is none) and HASH a hash of the archive's files, names and bytes. Archives of other
// files get other folders even when they have the same name; the same files find what they
// wrote wherever they are played from, and published again unchanged.
std::string Q9_ArchivePrivateFolder(const std::string &dataFolder, std::string_view archiveName,
                                    const std::vector<Q9_ArchivedFile> &files);

} // namespace q9
