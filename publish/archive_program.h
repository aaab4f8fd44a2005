// Which program of a .Q9A archive a player runs. Every ".Q9" entry is compiled on its own, its
// Library statements finding their files among the entries: the one entry with executable
// statements is the program, the others give it their functions. The player (RunControl) and
// publishing share this rule, so that publishing can tell before it writes an archive that no
// player would run it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "publish/zip_archive.h"

namespace q9 {

class Q9_Program;

struct Q9_ArchiveProgram {
    enum class Verdict {
        Plays,         // one program runs: entry Main
        NoProgram,     // no ".Q9" entry at all
        CompileError,  // entry Failing does not compile; ErrorText says why
        ManyPrograms,  // the entries of Executable all have executable statements
        NotExecutable, // no ".Q9" entry has an executable statement
    };
    Verdict Result = Verdict::NoProgram;
    size_t Main = 0;
    size_t Failing = 0;
    std::string ErrorText;
    std::vector<size_t> Executable; // every entry with executable statements, in order

    bool Plays() const { return Result == Verdict::Plays; }
};

// Called with the program that failed to compile (it lives only during the call) and its
// entry's name, for a host that describes the error its own way.
using Q9_ArchiveCompileError =
    std::function<void(const Q9_Program &program, const std::string &name)>;

// The verdict on 'entries'. The first entry that does not compile decides, before more
// programs with executable statements do.
Q9_ArchiveProgram ChooseArchiveProgram(const std::vector<Q9_ArchiveEntry> &entries,
                                       const Q9_ArchiveCompileError &onCompileError = {});

} // namespace q9
