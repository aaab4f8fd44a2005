#include "builtins.h"

void RegisterStringBuiltIns() {}
