// The per-depth pixel functions behind pointc, psetc and their kin, the
// bits per pixel of the image types, and what the readers share: the colour
// row format and transparency put over white. Private to the image library:
// every module of it may include this, but only the image core's owner
// changes it.
#ifndef IMGLIB_SRC_PIXELS_H
#define IMGLIB_SRC_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "coefficients.h"
#include "imglib.h"

namespace imgint {

// Bits per pixel of an image type; 0 for anything but the three types.
inline int bppOfType(int type)
{
    switch (type) {
    case IMG_COLOR: return 24;
    case IMG_GRAY: return 8;
    case IMG_MONO: return 1;
    default: return 0;
    }
}

// The pixel functions themselves; pointc, pointg, pointm, psetc, psetg and
// psetm are these with the depth read from the record (BPP 0). The library's
// own loops instantiate them for the one depth of their image, through
// withDepth, so that a loop over a large image makes no call and no depth
// dispatch per pixel while every pixel still takes exactly the same path.
// Readers clamp, writers ignore points outside.
#if defined(__GNUC__)
#define IMGINT_INLINE inline __attribute__((always_inline))
#else
#define IMGINT_INLINE inline
#endif

template <int BPP>
using Depth = std::integral_constant<int, BPP>;

// Calls f(Depth<bpp>) for the depths the pixel functions know, else f(Depth<0>).
template <typename F>
IMGINT_INLINE void withDepth(int bpp, F f)
{
    switch (bpp) {
    case 1: f(Depth<1>{}); break;
    case 8: f(Depth<8>{}); break;
    case 16: f(Depth<16>{}); break;
    case 24: f(Depth<24>{}); break;
    case 32: f(Depth<32>{}); break;
    default: f(Depth<0>{}); break;
    }
}

// Luminance of a colour from its channel bytes, in unsigned arithmetic.
IMGINT_INLINE int luma(pix c)
{
    uint32_t r = (c >> 16) & 0xFF;
    uint32_t g = (c >> 8) & 0xFF;
    uint32_t b = c & 0xFF;
    return static_cast<int>((static_cast<uint32_t>(RGB_TO_Y.first) * r +
                             static_cast<uint32_t>(RGB_TO_Y.second) * g +
                             static_cast<uint32_t>(RGB_TO_Y.third) * b) /
                            static_cast<uint32_t>(WEIGHT_SCALE));
}

// The first byte of pixel x's row, or null when the image has no pixel to read.
// Coordinates are clamped to the image.
IMGINT_INLINE const unsigned char *readRow(const IMG &img, int *x, int y)
{
    if (img.width <= 0 || img.height <= 0 || img.image == nullptr) {
        return nullptr;
    }
    *x = *x <= 0 ? 0 : (*x >= img.width - 1 ? img.width - 1 : *x);
    y = y <= 0 ? 0 : (y >= img.height - 1 ? img.height - 1 : y);
    return img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width);
}

// The row of a pixel to write, or null when the point is outside the image.
IMGINT_INLINE unsigned char *writeRow(const IMG &img, int x, int y)
{
    if (x < 0 || x >= img.width || y < 0 || y >= img.height || img.bpp > 32 || img.image == nullptr) {
        return nullptr;
    }
    return img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width);
}

// A channel (0 to 255) of alpha a (0 to 255) put over white, rounded: the
// device's paper is white, so transparency read from any format becomes it.
IMGINT_INLINE unsigned overWhite(unsigned c, unsigned a) { return (c * a + 255 * (255 - a) + 127) / 255; }

// Pixel x of a row of IMG_COLOR: blue, green, red, as every reader and the
// pixel functions store it.
IMGINT_INLINE void putColour(unsigned char *row, size_t x, pix c)
{
    unsigned char *p = row + 3 * x;
    p[0] = static_cast<unsigned char>(c);
    p[1] = static_cast<unsigned char>(c >> 8);
    p[2] = static_cast<unsigned char>(c >> 16);
}

// The same from its channels, each kept to its low byte as a byte store
// keeps it, so that no channel spills into its neighbour.
IMGINT_INLINE void putColour(unsigned char *row, size_t x, unsigned r, unsigned g, unsigned b)
{
    unsigned char *p = row + 3 * x;
    p[0] = static_cast<unsigned char>(b);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r);
}

IMGINT_INLINE void setWord16(unsigned char *p, unsigned w)
{
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
}

IMGINT_INLINE void setWord32(unsigned char *p, uint32_t w)
{
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

IMGINT_INLINE void setBit(unsigned char *row, int x, bool white)
{
    unsigned char mask = static_cast<unsigned char>(0x80u >> (x & 7));
    if (white) {
        row[x >> 3] = static_cast<unsigned char>(row[x >> 3] | mask);
    } else {
        row[x >> 3] = static_cast<unsigned char>(row[x >> 3] & ~mask);
    }
}

template <int BPP = 0>
IMGINT_INLINE pix colourAt(const IMG &img, int x, int y)
{
    const unsigned char *row = readRow(img, &x, y);
    if (row == nullptr) {
        return 0;
    }
    switch (BPP != 0 ? BPP : img.bpp) {
    case 1: return ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0x00FFFFFFu : 0;
    case 8: return row[x] * 0x010101u;
    case 16: {
        const unsigned char *p = row + 2 * static_cast<size_t>(x);
        unsigned w = static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
        return ((w >> 11) << 19) | (((w >> 5) & 0x3F) << 10) | ((w & 0x1F) << 3);
    }
    case 24: {
        const unsigned char *p = row + 3 * static_cast<size_t>(x);
        return static_cast<pix>(p[0]) | (static_cast<pix>(p[1]) << 8) | (static_cast<pix>(p[2]) << 16);
    }
    case 32: {
        const unsigned char *p = row + 4 * static_cast<size_t>(x);
        return static_cast<pix>(p[0]) | (static_cast<pix>(p[1]) << 8) | (static_cast<pix>(p[2]) << 16) |
               (static_cast<pix>(p[3]) << 24);
    }
    default: return 0;
    }
}

template <int BPP = 0>
IMGINT_INLINE int grayAt(const IMG &img, int x, int y)
{
    switch (BPP != 0 ? BPP : img.bpp) {
    case 1: return colourAt<1>(img, x, y) ? 255 : 0;
    case 8: {
        const unsigned char *row = readRow(img, &x, y);
        return row == nullptr ? 0 : row[x];
    }
    case 16: return luma(colourAt<16>(img, x, y));
    case 24: return luma(colourAt<24>(img, x, y));
    case 32: return luma(colourAt<32>(img, x, y));
    default: return 0;
    }
}

template <int BPP = 0>
IMGINT_INLINE int monoAt(const IMG &img, int x, int y)
{
    switch (BPP != 0 ? BPP : img.bpp) {
    case 1: return colourAt<1>(img, x, y) ? 1 : 0;
    case 8:
    case 16:
    case 24:
    case 32: return grayAt<BPP>(img, x, y) > imgParam.threshold ? 1 : 0;
    default: return 0;
    }
}

template <int BPP = 0>
IMGINT_INLINE void setColour(const IMG &img, int x, int y, pix c)
{
    unsigned char *row = writeRow(img, x, y);
    if (row == nullptr) {
        return;
    }
    switch (BPP != 0 ? BPP : img.bpp) {
    case 1: setBit(row, x, luma(c) > imgParam.threshold); break;
    case 8: row[x] = static_cast<unsigned char>(luma(c)); break;
    case 16:
        setWord16(row + 2 * static_cast<size_t>(x),
                  ((c >> 19) << 11) | (((c >> 11) & 0x1F) << 6) | ((c >> 3) & 0x1F));
        break;
    case 24: putColour(row, static_cast<size_t>(x), c); break;
    case 32: setWord32(row + 4 * static_cast<size_t>(x), c); break;
    default: break;
    }
}

template <int BPP = 0>
IMGINT_INLINE void setGray(const IMG &img, int x, int y, int g)
{
    unsigned char *row = writeRow(img, x, y);
    if (row == nullptr) {
        return;
    }
    switch (BPP != 0 ? BPP : img.bpp) {
    case 1: setBit(row, x, g > imgParam.threshold); break;
    case 8: row[x] = static_cast<unsigned char>(g <= 0 ? 0 : (g > 255 ? 255 : g)); break;
    case 16:
    case 24:
    case 32: {
        // Keep the colour, take g as its luminance.
        int c = static_cast<int>(colourAt<BPP>(img, x, y));
        setColour<BPP>(img, x, y, static_cast<pix>(yuv2pix(g, pix2u(c), pix2v(c))));
        break;
    }
    default: break;
    }
}

template <int BPP = 0>
IMGINT_INLINE void setMono(const IMG &img, int x, int y, int m)
{
    unsigned char *row = writeRow(img, x, y);
    if (row == nullptr) {
        return;
    }
    switch (BPP != 0 ? BPP : img.bpp) {
    case 1: setBit(row, x, m != 0); break;
    case 8: row[x] = m ? 255 : 0; break;
    case 16: setWord16(row + 2 * static_cast<size_t>(x), m ? 0xFFDF : 0); break;
    case 24: std::memset(row + 3 * static_cast<size_t>(x), m ? 0xFF : 0, 3); break;
    case 32: setWord32(row + 4 * static_cast<size_t>(x), m ? 0x00FFFFFFu : 0); break;
    default: break;
    }
}

}  // namespace imgint

#endif
