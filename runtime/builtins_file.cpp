#include "builtins.h"

void RegisterFileBuiltIns() {}
