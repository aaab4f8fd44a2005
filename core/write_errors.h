// Why a file of the user's could not be written, in the words the environment uses.
#pragma once

#include "platform/atomic_file.h"

#include <string>

namespace q9 {

// The reason to show for a failed write: the catalogue's "diskFull" for a full disk (or a
// spent quota), else the system's text.
std::string WriteErrorText(const WriteError &error);

} // namespace q9
