// The one protocol of the interpreter's fast paths. A fast path sits beside the general path it
// shortcuts, in a file named after it (assign_fast.h beside assign.h, the quick calls beside
// the calls), and answers with a FastPath:
//
//   Done     it did the whole job;
//   Failed   it did the job as far as the general path would have, and met the same error,
//            which is now pending (only a fast path that has evaluated something says this);
//   General  it did nothing at all: the general path must run, from the start.
//
// A fast path never half-does its job and then says General, so that the general path can
// always run after it as if it had not been tried.
#pragma once

namespace q9 {

enum class FastPath { Done, Failed, General };

} // namespace q9
