// The list built-ins: listlen, hi, push, pop, shift, sublist, tail, indices, type, d.
#pragma once

namespace q9 {

// Fills their handler slots; RegisterAllBuiltIns calls it once per process.
void RegisterListBuiltIns();

} // namespace q9
