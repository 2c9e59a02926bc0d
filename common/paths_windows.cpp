// Paths on Windows: the backslash separates folders as the slash does, and
// names are characters, held in UTF-8.
#include "common/paths.h"

#include "common/text.h"

bool backslashSeparatesFolders() { return true; }

std::string systemFileName(const std::string &name, bool utf8)
{
    return utf8 ? name : shiftJisToUtf8(name);
}
