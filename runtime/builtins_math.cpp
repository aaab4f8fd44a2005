#include "builtins.h"

void RegisterMathBuiltIns() {}
