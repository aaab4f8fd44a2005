#include "builtins.h"

void RegisterListBuiltIns() {}
