// Paths on Windows: the backslash separates folders as the slash does.
#include "common/paths.h"

bool backslashSeparatesFolders() { return true; }
