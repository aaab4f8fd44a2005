// The system built-ins: seconds, seconds1, wait, get_char, this, this0, this1, taskName, clickURL,
// browserStatus.
#pragma once

namespace q9 {

// Fills their handler slots; RegisterAllBuiltIns calls it once per process.
void RegisterSystemBuiltIns();

} // namespace q9
