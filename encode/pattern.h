// Face patterns: a face image in bands of 8 rows, each band in groups of 6
// columns, each column one byte per bit plane; a band of only black and
// white pixels is stored with one plane.
#ifndef GAMEPACK_ENCODE_PATTERN_H
#define GAMEPACK_ENCODE_PATTERN_H

#include <cstddef>

// The band header counts a band's groups in 7 bits.
constexpr int MAX_FACE_GROUPS = 127;

// What makePat did.
enum class PatResult {
    Written,
    CannotLoad,  // the file is missing or in no known format
    BadSize,     // wider than MAX_FACE_GROUPS groups
    NoRoom,      // the pattern needs more than room bytes
};

// Loads the face image at path and writes its pattern at out, never more
// than room bytes; size gets the number of bytes written. BadSize, and NoRoom
// when even a pattern of one plane per band would not fit, are told from
// the file's header before it is loaded; what was written before a later
// NoRoom stays.
[[nodiscard]] PatResult makePat(unsigned char *out, std::size_t room, const char *path, std::size_t &size);

#endif
