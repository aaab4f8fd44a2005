// The format built-ins: format and sprintf (called by RegisterStringBuiltIns).
#pragma once

namespace q9 {

// Fills their handler slots; RegisterAllBuiltIns calls it once per process.
void RegisterFormatBuiltIns();

} // namespace q9
