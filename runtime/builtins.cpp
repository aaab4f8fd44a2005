#include "builtins.h"

#include "calls.h"
#include "eval.h"
#include "open_files.h"

#include <mutex>

Q9_OpenFiles::~Q9_OpenFiles()
{
    for (auto &[handle, file] : Files)
        std::fclose(file);
}

void RegisterAllBuiltIns()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScopeBuiltIns();
        RegisterCallBuiltIns();
        RegisterMathBuiltIns();
        RegisterStringBuiltIns();
        RegisterListBuiltIns();
        RegisterSystemBuiltIns();
        RegisterFileBuiltIns();
    });
}
