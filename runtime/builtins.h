// Registration of the built-in function handlers: each group fills the registry's handler
// slots (Q9_CmdTable::SetHandler). RegisterAllBuiltIns runs once per process, before the first
// run starts; built-ins of groups not yet provided record a clear run-time error when called.
#pragma once

#include "core/cmd_table.h"

#include <span>

namespace q9 {

// One built-in's handler, by the registry's lower-case name.
struct Q9_HandlerEntry {
    const char *Name;
    Q9_BuiltInHandler Function;
};
// Fills the registry's slots from a group's table; a name the registry does not know is an
// internal error (the process ends), naming the group.
void RegisterHandlers(std::span<const Q9_HandlerEntry> handlers, const char *group);

// Every group of builtins_*.h plus defined() and exec(); safe to call more than once.
void RegisterAllBuiltIns();

} // namespace q9
