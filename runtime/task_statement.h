// The Task statement: starts a task that calls a user function on a thread of its own.
#pragma once

namespace q9 {

// Installs the Task statement's executor; once per process, before the first run.
void RegisterTaskStatement();

} // namespace q9
