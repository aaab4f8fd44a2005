// Cancelling long work: how a reader or a built-in that runs for a long time inside one
// statement (decoding the frames of a large GIF file, splitting a text of millions of pieces)
// learns that whoever asked for it no longer wants the result.
//
// The one who may cancel owns an atomic flag and lends it as a CancelToken; the work looks at
// the token as it goes and gives up when it is set. A look is one relaxed load, so a loop may
// look once per row or per piece; the loops whose steps are a few nanoseconds (a byte of a
// text) look once per block of kCancelBlock steps. The flag is only a hint to give up early:
// what giving up means (the task stops) is told by its owner, not by the flag, so no ordering
// beyond the load itself is needed.
//
// The token borrows the flag: its owner keeps the flag alive for as long as the work runs (a
// task lends its own flag to the work of its own statements). A default token is never set.
#pragma once

#include <atomic>
#include <cstddef>

namespace q9 {

// Steps of a tight loop between two looks at a token: a few microseconds of work.
inline constexpr size_t kCancelBlock = size_t{1} << 16;

class CancelToken {
public:
    CancelToken() = default;
    explicit CancelToken(const std::atomic<bool> &owned) : flag(&owned) {}

    bool Requested() const { return flag && flag->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool> *flag = nullptr;
};

} // namespace q9
