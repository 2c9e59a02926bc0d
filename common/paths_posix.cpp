// Paths on POSIX systems: only the slash separates folders.
#include "common/paths.h"

bool backslashSeparatesFolders() { return false; }

std::string systemFileName(const std::string &name, bool) { return name; }
