// The .Q9A container around a ZIP archive of N bytes (N + 13 bytes in all):
//   offset 0, 3 bytes   the magic "Q9A"
//   offset 3, 14 bytes  filler that readers ignore
//   offset 17, N - 4    the ZIP archive's bytes N-1 down to 4 (reverse order), each
//                       exclusive-ored with the next byte of the key stream
// The ZIP's first four bytes are always its local-header signature "PK\3\4"; they are not
// stored, and a reader puts them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace q9 {

// The key stream: a 32-bit register starts at the seed; before each stored byte it is rotated
// left by one bit and exclusive-ored with the step; the key byte is its low byte. Every writer
// and reader of .Q9A files uses these two values.
inline constexpr uint32_t kQ9aKeySeed = 0x51A9C0DEu;
inline constexpr uint8_t kQ9aKeyStep = 0x9Du;

inline constexpr size_t kQ9aHeaderSize = 17; // magic and filler
inline constexpr size_t kQ9aMinimumSize = 20;

// The container of 'zip'; none when 'zip' is shorter than 20 bytes or does not begin with the
// local-header signature.
std::optional<std::string> WrapQ9a(std::string_view zip);

// The ZIP archive inside a container; none when it is shorter than 20 bytes or lacks the magic.
std::optional<std::string> UnwrapQ9a(std::string_view container);

} // namespace q9
