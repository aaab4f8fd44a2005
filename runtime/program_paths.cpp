/*
 * Turns a file name written in a program into something that can be opened, by one of two routes
 * chosen by whether the task's world holds a sandbox. Without one, the name is joined to the
 * program's folder and tried as spelled, and only then rebuilt component by component ignoring
 * case. With one, the name must first be accepted, and the sandbox alone then picks the place.
 * Nothing is cached here, so each resolution looks at the disk anew.
 */
#include "runtime/program_paths.h"

#include "core/ascii_case.h"
#include "core/message_keys.h"
#include "core/program.h"
#include "core/statement.h"
#include "runtime/archive_sandbox.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

namespace q9 {

namespace {

std::string WithSlashes(std::string_view name) {
    std::string text(name);
    for (char &c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

// The folder part of a program file: none for a bare name, "/" for a file at the root.
std::string FolderOf(std::string_view file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(file.substr(0, slash));
}

// An empty folder stands for the working folder; adding a slash to it would turn a relative name
// into one at the root.
std::string Join(const std::string &folder, std::string_view component) {
    if (folder.empty()) return std::string(component);
    if (folder.back() == '/') return folder + std::string(component);
    return folder + "/" + std::string(component);
}

// The parts are views into 'path', which must outlive them. Empty parts are dropped, so "/a//b/"
// gives "a" and "b".
std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Whether an entry of that name exists (a dangling symbolic link counts: it is what the
// program named).
bool Exists(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The entry of 'folder' that matches 'component' without regard to case; the smallest in
// byte order when several do, so that the choice does not depend on the directory's order.
std::optional<std::string> FindIgnoringCase(const std::string &folder, std::string_view component) {
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent *entry = readdir(dir)) {
        const std::string_view entryName(entry->d_name);
        if (!EqualNoCase(entryName, component)) continue;
        // Copied because the next readdir may overwrite the entry. Of "Data" and "DATA" the second
        // wins, 'A' (65) being below 'a' (97).
        if (!best || entryName < *best) best = std::string(entryName);
    }
    closedir(dir);
    return best;
}

// With base "/p" holding only "data", "Data/Img/x" becomes "/p/data", then finds no "Img" there
// and ends as "/p/data/Img/x".
std::string FoldedPath(const std::string &base, std::string_view written) {
    std::string path = base;
    bool matching = true;
    for (const std::string_view component : Components(written)) {
        std::string next = Join(path, component);
        if (matching && component != "." && component != ".." && !Exists(next)) {
            if (const auto found = FindIgnoringCase(path, component)) {
                next = Join(path, *found);
            } else {
                matching = false; // nothing below a missing folder can exist
            }
        }
        path = std::move(next);
    }
    return path;
}

} // namespace

std::string Q9_ResolveProgramPath(std::string_view name, std::string_view programFile) {
    // Keeps the converted text alive while FoldedPath works on views into it.
    const std::string written = WithSlashes(name);
    const bool absolute = !written.empty() && written.front() == '/';
    const std::string base = absolute ? "/" : FolderOf(programFile);
    const std::string exact = absolute ? written : Join(base, written);
    // The exact spelling goes first, so a file differing only in case never replaces one that
    // exists as written.
    if (Exists(exact)) return exact;
    return FoldedPath(base, written);
}

std::string TaskFilePath(std::string_view name, const TaskContext *task) {
    // If neither program has a file name, 'program' stays empty and the name resolves from the
    // working folder.
    const Q9_Statement *statement = task->CurrentStatement;
    std::string_view program;
    if (statement && statement->Program && statement->Program->FileName)
        program = *statement->Program->FileName;
    else if (task->Program && task->Program->FileName)
        program = *task->Program->FileName;
    return Q9_ResolveProgramPath(name, program);
}

namespace {

// Null for a task without a world as well as for a world without a sandbox; callers then take the
// plain path route.
const Q9_ArchiveSandbox *SandboxOf(const TaskContext *task) {
    return task->World ? task->World->Sandbox.get() : nullptr;
}

// False, with the task's error set, for a name a program of an archive may not use.
bool AcceptedInSandbox(std::string_view name, TaskContext *task) {
    if (Q9_ArchiveSandbox::AcceptsName(name)) return true;
    task->SetErrorMsg(kMsgArcFN, std::string(name).c_str());
    return false;
}

} // namespace

Q9_FileToRead TaskFileToRead(std::string_view name, TaskContext *task) {
    Q9_FileToRead target;
    const Q9_ArchiveSandbox *sandbox = SandboxOf(task);
    if (!sandbox) {
        target.From = Q9_FileToRead::Source::Path;
        target.Path = TaskFilePath(name, task);
        return target;
    }
    if (!AcceptedInSandbox(name, task)) {
        target.From = Q9_FileToRead::Source::Refused;
        return target;
    }
    const Q9_ArchiveSandbox::ReadTarget found = sandbox->FindForReading(name);
    // A path takes precedence over archive bytes; with neither, the result keeps its initial
    // Missing.
    if (found.Path) {
        target.From = Q9_FileToRead::Source::Path;
        target.Path = *found.Path;
    } else if (found.File) {
        target.From = Q9_FileToRead::Source::Bytes;
        target.Bytes = found.File->Bytes;
    }
    return target;
}

std::optional<std::string> TaskFileToWrite(std::string_view name, bool append, TaskContext *task) {
    const Q9_ArchiveSandbox *sandbox = SandboxOf(task);
    if (!sandbox) return TaskFilePath(name, task);
    if (!AcceptedInSandbox(name, task)) return std::nullopt;
    // An empty path, not nullopt, marks a folder failure: nullopt is kept for refusals, where the
    // task's error is already set.
    return sandbox->PathForWriting(name, append).value_or(std::string());
}

} // namespace q9
