// The string built-ins: length, substr, toUpper, toLower, char, ascii, split, join, and through
// RegisterFormatBuiltIns format and sprintf.
#pragma once

namespace q9 {

// Fills their handler slots; RegisterAllBuiltIns calls it once per process.
void RegisterStringBuiltIns();

} // namespace q9
