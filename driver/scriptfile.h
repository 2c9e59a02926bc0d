// Reading the build script from its file: only a regular file of at most
// MAX_SCRIPT characters, decoded from UTF-8 or Shift-JIS into the text the
// parser reads.
#ifndef GAMEPACK_DRIVER_SCRIPTFILE_H
#define GAMEPACK_DRIVER_SCRIPTFILE_H

#include "driver/encoding.h"

// Reads and decodes the script at path into source. False after the line
// that says why it cannot be read and its message (CANNOT OPEN or TOO
// LARGE).
[[nodiscard]] bool loadScript(const char *path, ScriptEncoding encoding, ScriptSource &source);

#endif
