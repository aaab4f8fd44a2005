// The 32-bit integer view of a number used by int(), round() and the integer conversions of
// format(): one rule, so that int(x) and format("%d", x) always agree.
#pragma once

#include <cmath>
#include <cstdint>

namespace q9 {

// The number truncated toward zero, reduced modulo 2^32 into a signed 32-bit integer: the low
// 32 bits of the integer part, as the truth test reads them. So 2147483648 gives -2147483648
// and 4294967295 gives -1 (which "%u" and "%x" print as 4294967295 and ffffffff). NaN and the
// infinities have no integer part and give 0. Never undefined, whatever the input.
inline int32_t WrapToInt32(double n) {
    if (!std::isfinite(n)) return 0;
    constexpr double kTwo32 = 4294967296.0;
    double low = std::fmod(std::trunc(n), kTwo32); // exact; |low| < 2^32, sign of n
    if (low < 0) low += kTwo32;
    return static_cast<int32_t>(static_cast<uint32_t>(low));
}

} // namespace q9
