// The file built-ins: openFile, readFile, writeFile, writeFileNow, closeFile.
#pragma once

namespace q9 {

// Fills their handler slots; RegisterAllBuiltIns calls it once per process.
void RegisterFileBuiltIns();

} // namespace q9
