// Program strings are bytes. They are shown as UTF-8 when they are valid UTF-8, else as
// Windows-1252 (the code page programs were written in).
#pragma once

#include <string>

namespace q9 {

bool IsValidUtf8(const std::string &bytes);
// The text to show for the bytes, in UTF-8.
std::string ShownText(const std::string &bytes);

} // namespace q9
