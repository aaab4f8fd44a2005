#include "builtins.h"

#include "calls.h"
#include "eval.h"
#include "graphics.h"

#include <mutex>

void RegisterAllBuiltIns() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScopeBuiltIns();
        RegisterCallBuiltIns();
        RegisterMathBuiltIns();
        RegisterStringBuiltIns();
        RegisterListBuiltIns();
        RegisterSystemBuiltIns();
        RegisterFileBuiltIns();
        RegisterPenBuiltIns();
    });
}
