// Face patterns: a face image in bands of 8 rows, each band in groups of 6
// columns, each column one byte per bit plane; a band of only black and
// white pixels is stored with one plane.
#ifndef GAMEPACK_ENCODE_PATTERN_H
#define GAMEPACK_ENCODE_PATTERN_H

#include <cstddef>

// The band header counts a band's groups in 7 bits.
constexpr int MAX_FACE_GROUPS = 127;

// Failures of makePat.
constexpr int PAT_CANNOT_LOAD = -1;  // the file is missing or in no known format
constexpr int PAT_BAD_SIZE = -2;     // wider than MAX_FACE_GROUPS groups
constexpr int PAT_NO_ROOM = -3;      // the pattern needs more than room bytes

// Loads the face image at path and writes its pattern at out, never more
// than room bytes. Returns the number of bytes written, or one of the
// failures above (what was written before PAT_NO_ROOM stays).
[[nodiscard]] int makePat(unsigned char *out, std::size_t room, const char *path);

#endif
