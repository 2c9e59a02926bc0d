// Pixel access: reading and writing one pixel of an image of any depth as a
// colour, a gray level or a mono bit, and clearing a whole image.
#include <cstring>

#include "imglib.h"

namespace {

// Luminance of a colour from its channel bytes, in unsigned arithmetic.
int luma(pix c) {
    uint32_t r = (c >> 16) & 0xFF;
    uint32_t g = (c >> 8) & 0xFF;
    uint32_t b = c & 0xFF;
    // The weights add up to 1000, so a gray colour keeps its level: 0x808080 gives 128 and white
    // gives 255. Pure red gives 299 * 255 / 1000 = 76, truncated. The top byte of the colour plays
    // no part.
    return static_cast<int>((299 * r + 587 * g + 114 * b) / 1000);
}

// The first byte of pixel x's row, or null when the image has no pixel to read.
// Coordinates are clamped to the image.
const unsigned char *readRow(const IMG &img, int *x, int y) {
    if (img.width <= 0 || img.height <= 0 || img.image == nullptr) {
        return nullptr;
    }
    *x = *x <= 0 ? 0 : (*x >= img.width - 1 ? img.width - 1 : *x);
    // Unlike x, y needs no way back to the caller, since it only selects the row. With height 10,
    // y = -3 reads row 0 and y = 12 reads row 9.
    y = y <= 0 ? 0 : (y >= img.height - 1 ? img.height - 1 : y);
    return img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width);
}

// Writers drop a point outside the image instead of clamping it, so drawing past an edge does not
// smear onto the border pixels.
unsigned char *writeRow(const IMG &img, int x, int y) {
    if (x < 0 || x >= img.width || y < 0 || y >= img.height || img.bpp > 32 || img.image == nullptr) {
        return nullptr;
    }
    return img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width);
}

// Assembles the word low byte first from single bytes, so neither the alignment of p nor the
// host's byte order matters.
unsigned word16(const unsigned char *p) {
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

void setWord16(unsigned char *p, unsigned w) {
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
}

void setWord32(unsigned char *p, uint32_t w) {
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

// The leftmost pixel of a byte is its top bit: x = 10 selects byte 1 and mask 0x20. The other
// seven pixels keep their values.
void setBit(unsigned char *row, int x, bool white) {
    unsigned char mask = static_cast<unsigned char>(0x80u >> (x & 7));
    if (white) {
        row[x >> 3] = static_cast<unsigned char>(row[x >> 3] | mask);
    } else {
        row[x >> 3] = static_cast<unsigned char>(row[x >> 3] & ~mask);
    }
}

}  // namespace

pix pointc(IMG img, int x, int y) {
    const unsigned char *row = readRow(img, &x, y);
    if (row == nullptr) {
        return 0;
    }
    switch (img.bpp) {
    case 1:
        return ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0x00FFFFFFu : 0;
    case 8:
        // Copies the gray level into all three channels: 0x80 becomes 0x00808080, which luma turns
        // back into 0x80.
        return row[x] * 0x010101u;
    case 16: {
        unsigned w = word16(row + 2 * x);
        // Splits the word into 5 red, 6 green and 5 blue bits and moves each to the top of its
        // channel byte. The low bits stay 0, so a full 5-bit channel reads 0xF8, not 0xFF.
        return ((w >> 11) << 19) | (((w >> 5) & 0x3F) << 10) | ((w & 0x1F) << 3);
    }
    case 24: {
        const unsigned char *p = row + 3 * static_cast<size_t>(x);
        return static_cast<pix>(p[0]) | (static_cast<pix>(p[1]) << 8) | (static_cast<pix>(p[2]) << 16);
    }
    case 32: {
        const unsigned char *p = row + 4 * static_cast<size_t>(x);
        // The fourth byte comes back in bits 24-31, so compare colours from this depth with that
        // byte in mind.
        return static_cast<pix>(p[0]) | (static_cast<pix>(p[1]) << 8) | (static_cast<pix>(p[2]) << 16) |
               (static_cast<pix>(p[3]) << 24);
    }
    default:
        return 0;
    }
}

int pointg(IMG img, int x, int y) {
    switch (img.bpp) {
    case 1:
        return pointc(img, x, y) ? 255 : 0;
    case 8: {
        const unsigned char *row = readRow(img, &x, y);
        return row == nullptr ? 0 : row[x];
    }
    case 16:
    case 24:
    case 32:
        return luma(pointc(img, x, y));
    default:
        return 0;
    }
}

int pointm(IMG img, int x, int y) {
    switch (img.bpp) {
    case 1:
        return pointc(img, x, y) ? 1 : 0;
    case 8:
    case 16:
    case 24:
    case 32:
        // The comparison is strict: a level equal to the threshold reads as 0.
        return pointg(img, x, y) > imgParam.threshold ? 1 : 0;
    default:
        return 0;
    }
}

// The record is passed by value but its buffer is shared, so the write reaches the caller's image.
void psetc(IMG img, int x, int y, pix c) {
    unsigned char *row = writeRow(img, x, y);
    if (row == nullptr) {
        return;
    }
    switch (img.bpp) {
    case 1:
        setBit(row, x, luma(c) > imgParam.threshold);
        break;
    case 8:
        row[x] = static_cast<unsigned char>(luma(c));
        break;
    case 16:
        // Green keeps only five bits, leaving bit 5 of the word 0, so white is stored as 0xFFDF.
        // Bits of c above 23 land beyond bit 15, where setWord16 drops them.
        setWord16(row + 2 * x, ((c >> 19) << 11) | (((c >> 11) & 0x1F) << 6) | ((c >> 3) & 0x1F));
        break;
    case 24: {
        unsigned char *p = row + 3 * static_cast<size_t>(x);
        p[0] = static_cast<unsigned char>(c);
        p[1] = static_cast<unsigned char>(c >> 8);
        p[2] = static_cast<unsigned char>(c >> 16);
        break;
    }
    case 32:
        setWord32(row + 4 * static_cast<size_t>(x), c);
        break;
    default:
        break;
    }
}

void psetg(IMG img, int x, int y, int g) {
    unsigned char *row = writeRow(img, x, y);
    if (row == nullptr) {
        return;
    }
    switch (img.bpp) {
    case 1:
        setBit(row, x, g > imgParam.threshold);
        break;
    case 8:
        row[x] = static_cast<unsigned char>(g <= 0 ? 0 : (g > 255 ? 255 : g));
        break;
    case 16:
    case 24:
    case 32: {
        // Replaces only the luminance: U and V come from the pixel already there, so it must be
        // read before psetc overwrites it.
        int c = static_cast<int>(pointc(img, x, y));
        psetc(img, x, y, static_cast<pix>(yuv2pix(g, pix2u(c), pix2v(c))));
        break;
    }
    default:
        break;
    }
}

void psetm(IMG img, int x, int y, int m) {
    unsigned char *row = writeRow(img, x, y);
    if (row == nullptr) {
        return;
    }
    switch (img.bpp) {
    case 1:
        setBit(row, x, m != 0);
        break;
    case 8:
        row[x] = m ? 255 : 0;
        break;
    case 16:
        // Matches the word psetc stores for white.
        setWord16(row + 2 * x, m ? 0xFFDF : 0);
        break;
    case 24:
        std::memset(row + 3 * static_cast<size_t>(x), m ? 0xFF : 0, 3);
        break;
    case 32:
        setWord32(row + 4 * static_cast<size_t>(x), m ? 0x00FFFFFFu : 0);
        break;
    default:
        break;
    }
}

void imgClear(IMG img, pix c) {
    if (img.image == nullptr) {
        return;
    }
    // Zero bytes mean black at every supported depth, so one memset over the whole buffer replaces
    // the pixel loop. It does not look at bpp, whereas a non-zero colour goes through psetc and
    // changes nothing at an unsupported depth.
    if (c == 0) {
        if (img.size > 0) {
            std::memset(img.image, 0, static_cast<size_t>(img.size));
        }
        return;
    }
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            psetc(img, x, y, c);
        }
    }
}
