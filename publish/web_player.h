// The web player beside a published page: where the desktop finds the player's files, and
// copying them into the page's folder so that the page plays its archive in a browser.
//
// The player is one folder of files that belong together (the page script q9player.js, the
// engine compiled to WebAssembly with its worker scripts, the service worker q9sw.js, the fonts
// with their table). A page loads them from "q9player/" beside it; the service worker must
// stand beside the page itself, since a service worker controls only the pages at or below its
// own folder.
#pragma once

#include <optional>
#include <string>

namespace q9 {

// The folder beside the page that holds the player's files, and the service worker's name.
inline constexpr char kWebPlayerFolder[] = "q9player";
inline constexpr char kServiceWorkerFile[] = "q9sw.js";
// The file that makes a folder a player's folder: the script the page loads.
inline constexpr char kWebPlayerScript[] = "q9player.js";

// Where the player's files are, looked for in turn: the folder named by the environment
// variable Q9_WEB_PLAYER (when it is set, only there: a user who names a folder means that
// one), <folder of the executable>/../share/q9studio/web/player (an installed product), and
// the build tree's player folder (a developer's build). None when the folder chosen holds no
// q9player.js.
std::optional<std::string> FindWebPlayer();

// The same search with its inputs given: the variable's value (none: unset), the path of the
// running executable (empty: unknown) and the build tree's folder (empty: none).
std::optional<std::string> FindWebPlayerIn(const char *variable, const std::string &executable,
                                           const std::string &buildFolder);

enum class Q9_PlayerCopyStatus {
    Copied,     // some files were written
    UpToDate,   // every file was there already, byte for byte
    CannotRead, // a file of the player could not be read (Path names it)
    DiskFull,   // the disk is full (Path names the file that could not be written)
    IoError,    // any other failure to make a folder or write a file (Path names it)
};

struct Q9_PlayerCopy {
    Q9_PlayerCopyStatus Status = Q9_PlayerCopyStatus::UpToDate;
    std::string Path; // the file that failed
    int Written = 0;  // files written (new or replaced)
    bool Ok() const {
        return Status == Q9_PlayerCopyStatus::Copied || Status == Q9_PlayerCopyStatus::UpToDate;
    }
};

// Copies the player's files from 'player' into 'pageFolder': the whole folder as
// pageFolder/q9player/ (its sub-folders too) and its q9sw.js once more as pageFolder/q9sw.js.
// A file already there with the same bytes is left alone, so publishing a second page into
// the folder writes nothing; a different one is replaced whole or not at all (the atomic
// writer). Files of an older player that the new one lacks stay: they harm nothing. The first
// failure stops the copy; what was written until then stays (every file is whole).
Q9_PlayerCopy CopyWebPlayer(const std::string &player, const std::string &pageFolder);

// The player beside a page just written at 'pagePath': found (FindWebPlayer) and copied into
// the page's folder. Found is false when no player's folder was found: the page then says how
// else to play the program, and publishing goes on.
struct Q9_PagePlayer {
    bool Found = false;
    std::string Folder; // where the player was found
    Q9_PlayerCopy Copy;
    bool Plays() const { return Found && Copy.Ok(); }
};
Q9_PagePlayer PlaceWebPlayer(const std::string &pagePath);

// The message key that reports a page without its player ("pubNoWeb", with the page's name)
// or a failed copy ("pubWebErr", with the page's name and the file that failed); none when the
// page plays.
const char *WebPlayerMessageKey(const Q9_PagePlayer &player);

} // namespace q9
