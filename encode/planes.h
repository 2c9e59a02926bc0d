// The four gray levels of the device and the column byte: one bit plane of
// 8 vertically adjacent pixels, bit 0 at the top. Shared by faces and graphics.
#ifndef GAMEPACK_ENCODE_PLANES_H
#define GAMEPACK_ENCODE_PLANES_H

#include <vector>

#include "encode/shades.h"
#include "imglib.h"

// Plane 0 is set for black and dark gray, plane 1 (any non-zero plane) for
// black and light gray, the shades falling by the default cut-offs: a
// picture brought to other cut-offs or dithered first (shadePicture) is
// already drawn in grays that fall right by them.
constexpr bool planeBit(int gray, int plane)
{
    int shade = shadeOf(gray, DEFAULT_CUTOFFS);
    return plane == 0 ? shade <= 1 : shade % 2 == 0;
}

// The column byte at column x of the band whose top row is y; pixels outside
// the image read as the nearest edge pixel.
inline int columnByte(IMG img, int x, int y, int plane)
{
    int byte = 0;
    for (int k = 0; k < 8; k++) {
        if (planeBit(pointg(img, x, y + k), plane))
            byte |= 1 << k;
    }
    return byte;
}

// ---- reading planes back ----

// A picture in the device's four levels, as two bits with plane 0 high:
// 3 black, 2 dark gray, 1 light gray, 0 white; rows top first.
struct LevelPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> levels;
};

// The level whose plane bits are these.
constexpr unsigned char levelOf(bool plane0, bool plane1)
{
    return static_cast<unsigned char>((plane0 ? 2 : 0) | (plane1 ? 1 : 0));
}

// The level that a gray value falls into.
constexpr unsigned char grayLevel(int gray) { return levelOf(planeBit(gray, 0), planeBit(gray, 1)); }

#endif
