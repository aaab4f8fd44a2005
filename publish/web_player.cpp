#include "publish/web_player.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/message_keys.h"
#include "platform/atomic_file.h"
#include "platform/whole_file.h"

namespace q9 {
namespace {

namespace fs = std::filesystem;

// No file of the player comes near this (the engine is a few megabytes); a larger one is no
// player's file.
constexpr size_t kPlayerFileLimit = size_t{256} << 20;

bool HoldsPlayer(const fs::path &folder) {
    std::error_code error;
    return fs::is_regular_file(folder / kWebPlayerScript, error);
}

// The running program's file, or empty where the system does not tell.
std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<size_t>(length));
}

// Whether 'path' holds exactly 'bytes' (a missing or unreadable file does not).
bool HoldsBytes(const fs::path &path, const std::string &bytes) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size != bytes.size()) return false;
    std::string present;
    return ReadWholeFileBytes(path.string(), bytes.size(), present) == WholeFileResult::Read &&
           present == bytes;
}

class PlayerCopier {
public:
    Q9_PlayerCopy result;

    // Copies one file unless its bytes are there already; false after a failure.
    bool CopyFile(const fs::path &from, const fs::path &to) {
        std::string bytes;
        if (ReadWholeFileBytes(from.string(), kPlayerFileLimit, bytes) != WholeFileResult::Read)
            return Fail(Q9_PlayerCopyStatus::CannotRead, from);
        if (HoldsBytes(to, bytes)) return true;
        WriteError error;
        if (!WriteFileAtomically(to.string(), bytes, error))
            return Fail(error.DiskFull() ? Q9_PlayerCopyStatus::DiskFull
                                         : Q9_PlayerCopyStatus::IoError,
                        to);
        ++result.Written;
        result.Status = Q9_PlayerCopyStatus::Copied;
        return true;
    }

    bool MakeFolder(const fs::path &folder) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (!fs::is_directory(folder, error)) return Fail(Q9_PlayerCopyStatus::IoError, folder);
        return true;
    }

    // Copies the folder 'from' with its sub-folders into 'to'. Links are followed: an installed
    // player may link its fonts to the system's copies, and the page needs their bytes. A
    // folder met again below itself (a link leading back up) is passed over, and so is the
    // copy itself when a page is published inside the player's folder.
    bool CopyFolder(const fs::path &from, const fs::path &to) {
        if (!MakeFolder(to)) return false;
        std::error_code error;
        if (destination.empty()) destination = fs::canonical(to, error);
        const fs::path here = fs::canonical(from, error);
        if (error) return Fail(Q9_PlayerCopyStatus::CannotRead, from);
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        if (error) return Fail(Q9_PlayerCopyStatus::CannotRead, from);
        above.push_back(here);
        for (const fs::path &entry : entries) {
            std::error_code typeError;
            const fs::path target = to / entry.filename();
            if (fs::is_directory(entry, typeError)) {
                const fs::path folder = fs::canonical(entry, typeError);
                if (typeError || folder == destination ||
                    std::find(above.begin(), above.end(), folder) != above.end())
                    continue;
                if (!CopyFolder(entry, target)) return false;
            } else if (fs::is_regular_file(entry, typeError)) {
                if (!CopyFile(entry, target)) return false;
            }
        }
        above.pop_back();
        return true;
    }

private:
    bool Fail(Q9_PlayerCopyStatus status, const fs::path &path) {
        result.Status = status;
        result.Path = path.string();
        return false;
    }

    fs::path destination;        // the player's folder beside the page
    std::vector<fs::path> above; // the folders being copied, outermost first
};

} // namespace

std::optional<std::string> FindWebPlayerIn(const char *variable, const std::string &executable,
                                           const std::string &buildFolder) {
    if (variable) {
        if (HoldsPlayer(variable)) return std::string(variable);
        return std::nullopt;
    }
    std::vector<fs::path> candidates;
    if (!executable.empty())
        candidates.push_back(fs::path(executable).parent_path() / ".." / "share" / "q9studio" /
                             "web" / "player");
    if (!buildFolder.empty()) candidates.emplace_back(buildFolder);
    for (const fs::path &folder : candidates)
        if (HoldsPlayer(folder)) return folder.lexically_normal().string();
    return std::nullopt;
}

std::optional<std::string> FindWebPlayer() {
#ifdef Q9_WEB_PLAYER_BUILD_DIR
    const std::string buildFolder = Q9_WEB_PLAYER_BUILD_DIR;
#else
    const std::string buildFolder;
#endif
    return FindWebPlayerIn(std::getenv("Q9_WEB_PLAYER"), ExecutablePath(), buildFolder);
}

Q9_PlayerCopy CopyWebPlayer(const std::string &player, const std::string &pageFolder) {
    PlayerCopier copier;
    const fs::path from(player);
    const fs::path folder = pageFolder.empty() ? fs::path(".") : fs::path(pageFolder);
    if (copier.CopyFolder(from, folder / kWebPlayerFolder)) {
        // Beside the page as well: from q9player/ it could control only that folder.
        std::error_code error;
        if (fs::is_regular_file(from / kServiceWorkerFile, error))
            copier.CopyFile(from / kServiceWorkerFile, folder / kServiceWorkerFile);
    }
    return copier.result;
}

Q9_PagePlayer PlaceWebPlayer(const std::string &pagePath) {
    Q9_PagePlayer placed;
    const std::optional<std::string> folder = FindWebPlayer();
    if (!folder) return placed;
    placed.Found = true;
    placed.Folder = *folder;
    placed.Copy = CopyWebPlayer(*folder, fs::path(pagePath).parent_path().string());
    return placed;
}

const char *WebPlayerMessageKey(const Q9_PagePlayer &player) {
    if (!player.Found) return kMsgPublishNoWebPlayer;
    if (!player.Copy.Ok()) return kMsgPublishWebPlayerError;
    return nullptr;
}

} // namespace q9
