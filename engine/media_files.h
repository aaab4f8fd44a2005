// What Import and Sound share about the files they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace q9 {

// A WAV file shorter than this has no meaningful data.
inline constexpr size_t kLeastWavFile = 4;

// The lines of a text file: split at a line feed, a carriage return and line feed, or a lone
// carriage return; a terminator at the very end does not start another line.
std::vector<std::string> SplitTextLines(const std::vector<uint8_t> &bytes);

} // namespace q9
