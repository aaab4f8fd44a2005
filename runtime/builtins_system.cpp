#include "builtins.h"

void RegisterSystemBuiltIns() {}
