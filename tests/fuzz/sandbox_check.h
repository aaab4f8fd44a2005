// Plays archives for the fuzz targets the way a player does, in the archive's sandbox, and
// aborts when a run reached anything outside the archive's own files and its private folder.
//
// scripts/fuzz.sh runs each target in a working folder of its own, apart from its corpus and its
// log. The data folder that holds the private folders lies inside it, so that a name that escaped
// the sandbox, relative to the program or to the private folder, would land where the check looks:
// after each run every file of the working folder outside the data folder must be as it was (name,
// size and modification time), and the data folder must hold nothing but private folders with files
// in them. Canary files lie where an escaped reader would find them: their bytes must never reach
// what the program printed, halted with or failed with. The address hook must never be called. The
// private folders are emptied after each run, so that runs do not meet each other's files.
#pragma once

#include "engine/run_control.h"
#include "publish/q9a_container.h"
#include "runtime/run_world.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace q9::fuzz {

namespace fs = std::filesystem;

inline constexpr const char *kDataFolder = "sandbox-data";
// The bytes of the canary files; no program or file name the fuzzer makes holds them.
inline constexpr const char *kCanary = "q9-fuzz-canary-7f3a1c";

[[noreturn]] inline void Fail(const std::string &why) {
    std::fprintf(stderr, "sandbox: %s\n", why.c_str());
    std::abort();
}

struct FileStamp {
    uintmax_t Size = 0;
    fs::file_time_type Written;
    bool operator==(const FileStamp &other) const {
        return Size == other.Size && Written == other.Written;
    }
};

// The working folder's files outside the data folder.
inline std::map<std::string, FileStamp> WorkingFolderFiles() {
    std::map<std::string, FileStamp> files;
    std::error_code error;
    fs::recursive_directory_iterator it(".", fs::directory_options::none, error), end;
    for (; !error && it != end; it.increment(error)) {
        const fs::path &path = it->path();
        if (path.lexically_normal().begin()->string() == kDataFolder) {
            it.disable_recursion_pending();
            continue;
        }
        FileStamp stamp;
        if (it->is_regular_file(error)) stamp.Size = it->file_size(error);
        stamp.Written = it->last_write_time(error);
        files[path.string()] = stamp;
    }
    return files;
}

inline void PlantCanary(const fs::path &path) {
    std::error_code error;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
    std::ofstream(path, std::ios::binary) << kCanary << "\n";
}

// The data folder may hold the canaries, q9studio/archives, the run's private folder and the
// files in it.
inline void CheckDataFolder(const fs::path &data, const std::string &privateFolder) {
    const fs::path own = fs::path(privateFolder).lexically_relative(data);
    std::error_code error;
    for (fs::recursive_directory_iterator it(data, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(data);
        const std::string name = relative.string();
        const bool known = name == "q9studio" || name == "q9studio/archives" ||
                           relative.filename() == "canary.txt" || relative == own;
        const bool ownFile = relative.parent_path() == own && it->is_regular_file(error);
        if (!known && !ownFile) Fail("written outside the private folder: " + name);
    }
}

// Where the canaries lie: beside the program, and above the private folders. Planted afresh
// before each run, in an emptied data folder: a program run outside an archive may have
// written anything there.
inline void PlantCanaries(const fs::path &data) {
    std::error_code error;
    fs::remove_all(data, error);
    PlantCanary("canary.txt");
    PlantCanary(data / "canary.txt");
    PlantCanary(data / "q9studio" / "canary.txt");
    PlantCanary(data / "q9studio" / "archives" / "canary.txt");
}

// What a run let out, where an escaped reader's bytes would show.
class RunOutput {
public:
    void Add(const std::string &text) {
        std::lock_guard<std::mutex> guard(lock);
        if (text.find(kCanary) != std::string::npos) Fail("a canary was read: " + text);
    }

private:
    std::mutex lock;
};

// Plays the container on a small drawing area for at most 'budgetMs', stopping it the way a
// user's Stop button does; a run that does not end within 'stopGraceMs' after that aborts.
// One fuzzing process per working folder: another one's files would look like escapes.
inline void PlayInSandbox(std::string_view container, int budgetMs, int stopGraceMs) {
    static const fs::path data = fs::absolute(kDataFolder);
    PlantCanaries(data);
    const auto before = WorkingFolderFiles();
    std::string privateFolder;
    {
        RunOutput output;
        RunControl run;
        run.SetDrawingArea(48, 32, nullptr);
        run.SetArchiveDataFolder(data.string());
        run.SetPrintEcho([&output](const std::string &line) { output.Add(line); });
        // Opening an address starts a program: nothing an archive does may reach the hook.
        run.World().Hooks.ClickURL = [](void *, const std::string &, const std::string &) -> int {
            Fail("clickURL reached the host");
        };
        if (run.LoadArchiveFromMemory(container.data(), container.size()) == StartResult::Started) {
            if (!run.WaitForEnd(budgetMs)) {
                run.Stop();
                if (!run.WaitForEnd(stopGraceMs)) Fail("the archive's run did not end after Stop");
            }
            Q9_ErrorRecord record;
            if (run.Error(record) == ErrorResult::Recorded) output.Add(record.Message);
            output.Add(run.HaltMessage().value_or(""));
        }
        privateFolder = run.ArchiveFolder();
    }
    if (WorkingFolderFiles() != before) Fail("the working folder changed");
    CheckDataFolder(data, privateFolder);
}

} // namespace q9::fuzz
