// File names written in programs, turned into paths of this machine.
//
// Programs name their files relative to the folder of the program file, and programs written
// on Windows use '\' as a separator and do not care about case. Resolution never fails and
// never creates anything: when no existing entry matches, the rest of the name is kept as
// written, so that opening the path fails in the usual way and a new file gets the spelling
// of the program. The name is only ever used as a path, never handed to a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace q9 {

// The path for 'name' as written in the program stored at 'programFile'. A relative name is
// taken from the folder of 'programFile' (from the working folder when 'programFile' is empty
// or has no folder). '\' counts as '/'. When the exact path does not exist, each component
// that is missing is looked up in its folder without regard to ASCII case (the first match in
// byte order wins); components after the first one without any match are kept as written.
std::string Q9_ResolveProgramPath(std::string_view name, std::string_view programFile);

class TaskContext;

// The path for a file a task's program names: resolved from the file of the program whose
// statement runs (exec() code, which has no file of its own, uses the task's program).
std::string TaskFilePath(std::string_view name, const TaskContext *task);

// Where a task finds a file its program reads. A program the user runs reads any path
// (TaskFilePath); a program played from an archive reads only by bare names, from the files
// it wrote and the archive's own (runtime/archive_sandbox.h).
struct Q9_FileToRead {
    enum class Source {
        Path,    // the file at 'Path'
        Bytes,   // the archive's file: 'Bytes', which live as long as the run
        Missing, // the archive has no such file (a reader reports it as a file that is missing)
        Refused, // the name leads out of the archive: the task's error is set
    };
    Source From = Source::Missing;
    std::string Path;
    std::string_view Bytes;
};
Q9_FileToRead TaskFileToRead(std::string_view name, TaskContext *task);

// The path a task's program writes 'name' to (opening it for appending when 'append' is set).
// A program the user runs writes any path (TaskFilePath); a program played from an archive
// writes only into its private folder: none, with the task's error set, for a name with a
// folder; an empty path (one that cannot be opened) when the folder cannot be made.
std::optional<std::string> TaskFileToWrite(std::string_view name, bool append, TaskContext *task);

} // namespace q9
