// Face patterns: a face image in bands of 8 rows, each band in groups of 6
// columns, each column one byte per bit plane; a band of only black and
// white pixels is stored with one plane.
#ifndef GAMEPACK_ENCODE_PATTERN_H
#define GAMEPACK_ENCODE_PATTERN_H

#include <cstddef>

#include "encode/planes.h"
#include "imglib.h"

// The band header counts a band's groups in 7 bits.
constexpr int MAX_FACE_GROUPS = 127;

// What makePat did.
enum class PatResult {
    Written,
    BadSize,  // wider than MAX_FACE_GROUPS groups
    NoRoom,   // the pattern needs more than room bytes
};

// What the size of a face tells before its pixels are read: BadSize when it
// is too wide, NoRoom when even a pattern of one plane per band would not
// fit room bytes, and otherwise Written, as far as the size can tell. A
// loader that judges a file's header by this costs nothing for a face too
// large, whatever the header claims.
[[nodiscard]] PatResult patSizeFits(int width, int height, std::size_t room);

// Writes the pattern of the gray face image at out, never more than room
// bytes; size gets the number of bytes written. What was written before a
// NoRoom stays.
[[nodiscard]] PatResult makePat(unsigned char *out, std::size_t room, IMG face, std::size_t &size);

// ---- reading face patterns back ----

// What makes the bytes of a face no pattern that makePat writes.
enum class PatFault {
    NONE,
    EMPTY,           // no band at all
    NO_GROUPS,       // a band header that counts no group
    WIDTH_CHANGES,   // a band with another group count than the first
    NEEDLESS_PLANE,  // a band of two planes whose pixels are only black and white
    CUT_SHORT,       // a band that runs past the end of the pattern
};

struct PatRead {
    PatFault fault;
    std::size_t offset;  // of the band header at fault
    int band;
};

// Reads the face pattern that fills exactly the size bytes at pat into face:
// 6 columns per group and 8 rows per band, as makePat stored them.
[[nodiscard]] PatRead decodePat(const unsigned char *pat, std::size_t size, LevelPicture &face);

// One band of a pattern that decodePat accepted: its planes (1 for a band of
// only black and white, else 2) and its bytes, header included.
struct PatBand {
    int planes;
    std::size_t size;
};

// The band whose header byte is at band.
PatBand patBand(const unsigned char *band);

#endif
