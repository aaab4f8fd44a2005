/*
 * Connects built-in names to their handlers in one pass over the groups; groups such as lists and
 * files hand their tables to a shared loop that stores the entries.
 */
#include "runtime/builtins.h"

#include "runtime/builtins_file.h"
#include "runtime/builtins_format.h"
#include "runtime/builtins_list.h"
#include "runtime/builtins_math.h"
#include "runtime/builtins_string.h"
#include "runtime/builtins_system.h"

#include "core/messages.h"
#include "runtime/calls.h"
#include "runtime/eval.h"

#include <mutex>

namespace q9 {

void RegisterHandlers(std::span<const Q9_HandlerEntry> handlers, const char *group) {
    for (const Q9_HandlerEntry &handler : handlers) {
        if (!Q9_CmdTable::SetHandler(handler.Name, handler.Function))
            InternalError("%s: no built-in %s", group, handler.Name);
    }
}

void RegisterAllBuiltIns() {
    static std::once_flag once;
    // A thread arriving during the first call waits for it to finish, so no caller returns with
    // slots half filled.
    std::call_once(once, [] {
        RegisterScopeBuiltIns();
        RegisterCallBuiltIns();
        RegisterMathBuiltIns();
        // Covers format and sprintf too, which therefore have no call of their own here.
        RegisterStringBuiltIns();
        RegisterListBuiltIns();
        RegisterSystemBuiltIns();
        RegisterFileBuiltIns();
    });
}

} // namespace q9
