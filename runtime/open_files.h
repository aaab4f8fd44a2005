// The open files of a run's programs, by handle. Handles are positive numbers issued by
// openFile() and valid until the file is closed; any task of the run may use them, so every
// operation takes the table's lock. Destroying the table closes every file still open.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>

class Q9_OpenFiles {
public:
    Q9_OpenFiles() = default;
    ~Q9_OpenFiles();
    Q9_OpenFiles(const Q9_OpenFiles &) = delete;
    Q9_OpenFiles &operator=(const Q9_OpenFiles &) = delete;

    std::mutex Lock;
    std::map<int, FILE *> Files;
    int NextHandle = 1;
};
