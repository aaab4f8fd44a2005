// What Import and Sound share about the files they read.
#pragma once

#include "platform/cancel.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace q9 {

// A WAV file shorter than this has no meaningful data.
inline constexpr size_t kLeastWavFile = 4;

// The lines of a text file: split at a line feed, a carriage return and line feed, or a lone
// carriage return; a terminator at the very end does not start another line. None when the
// token is set before all lines are split (it is looked at every kCancelBlock bytes).
std::optional<std::vector<std::string>> SplitTextLines(const std::vector<uint8_t> &bytes,
                                                       CancelToken cancel = {});

} // namespace q9
