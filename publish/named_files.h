// The files a program names: the libraries of its Library statements (and theirs, in turn)
// and the files its Import statements name by a constant text ("sun.bmp"), in its own
// statements and in those of its libraries. Publishing "the program with the files it names"
// puts exactly these beside it, so that the archive plays as the program runs at home.
//
// Only what the program text says is found: a file name made while the program runs
// (Import p, name . ".bmp") is not. Nothing is run; every file is only read.
#pragma once

#include <string>
#include <vector>

#include "publish/zip_archive.h"

namespace q9 {

struct Q9_NamedFiles {
    // The files found, each under the name a played archive finds it by, in the order the
    // program names them; the program itself is not among them.
    std::vector<Q9_ZipSource> Found;
    // The names, as the program writes them, that no archive can serve: no such file in the
    // folder of the program (or library) that names it, or a name with a folder in it (a played
    // archive finds files only by bare names).
    std::vector<std::string> Unavailable;
};

// The files the program at 'programPath' names. A library is looked for as a run looks for it
// (in the folder of the file that names it, without regard to case, or through a NAME.LNK
// shortcut) and stored under the file name its Library statement asks for; an imported file
// is looked for in the folder of the file that names it, without regard to case, and stored
// under its own name. A file that cannot be compiled still gives the names of the statements
// before its error.
Q9_NamedFiles FilesNamedBy(const std::string &programPath);

} // namespace q9
