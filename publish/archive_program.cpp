/*
 * Gathers the ".Q9" entries as in-memory libraries, then compiles each one in archive order while
 * those libraries are in scope. The first failure ends the work; otherwise the number of entries
 * with statements left after compiling picks the verdict.
 */
#include "publish/archive_program.h"

#include "core/ascii_case.h"
#include "core/library.h"
#include "core/program.h"
#include "core/var.h"

#include <string_view>

namespace q9 {

Q9_ArchiveProgram ChooseArchiveProgram(const std::vector<Q9_ArchiveEntry> &entries,
                                       const Q9_ArchiveCompileError &onCompileError) {
    Q9_ArchiveProgram verdict;
    // The programs' Library statements find their files among the entries, never on disk.
    std::vector<Q9_MemoryLibrary> libraries;
    for (const Q9_ArchiveEntry &entry : entries)
        if (EndsWithNoCase(entry.Name, ".Q9")) libraries.push_back({entry.Name, entry.Bytes});
    // The verdict still has its default here, NoProgram.
    if (libraries.empty()) return verdict;
    const Q9_MemoryLibrariesScope scope(libraries);
    // Walks 'entries', not 'libraries', since Main, Failing and Executable are positions in the
    // whole archive: with a.png, b.Q9 and c.Q9, where only c.Q9 has statements, Main is 2.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!EndsWithNoCase(entries[i].Name, ".Q9")) continue;
        const std::string_view text = Q9_SkipHeaderLines(entries[i].Bytes);
        // A scratch table: the functions of one entry must not decide how another compiles.
        Q9_VarTable scratch(16);
        const Q9_Program program(entries[i].Name.c_str(), text.data(), text.size(), true, &scratch);
        if (program.Status != Q9_ProgramStatus::Ready) {
            verdict.Result = Q9_ArchiveProgram::Verdict::CompileError;
            verdict.Failing = i;
            verdict.ErrorText = program.ErrorText();
            if (onCompileError) onCompileError(program, entries[i].Name);
            // Executable may already hold earlier entries here, so after a compile error it is not
            // the full list.
            return verdict;
        }
        if (program.NumLines > 0) verdict.Executable.push_back(i);
    }
    if (verdict.Executable.empty()) {
        verdict.Result = Q9_ArchiveProgram::Verdict::NotExecutable;
    } else if (verdict.Executable.size() > 1) {
        verdict.Result = Q9_ArchiveProgram::Verdict::ManyPrograms;
    } else {
        verdict.Result = Q9_ArchiveProgram::Verdict::Plays;
        verdict.Main = verdict.Executable.front();
    }
    return verdict;
}

} // namespace q9
