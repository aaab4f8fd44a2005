// The math built-ins: abs ... tan, and random with the task's own generator.
#pragma once

namespace q9 {

// Fills their handler slots; RegisterAllBuiltIns calls it once per process.
void RegisterMathBuiltIns();

} // namespace q9
