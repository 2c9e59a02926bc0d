// Private helpers shared by the image library's modules: checked size
// arithmetic, the 32-bit wrapping arithmetic of the record checks, the BMP row
// length and a descriptor that closes itself. Not part of the public interface;
// every module of imglib/ may include it (the readers, the writers, the area
// and fill modules alike), but only the image core's owner changes it.
#ifndef IMGLIB_INTERNAL_H
#define IMGLIB_INTERNAL_H

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <fcntl.h>
#include <unistd.h>

#include "imglib.h"

namespace imgint {

// The largest byte count any buffer of the library may have: an IMG's size
// field is a signed 32-bit int, and the buffer is one byte more than it.
constexpr uint64_t SIZE_LIMIT = 0x7FFFFFFEu;

// Checked size arithmetic: every size that comes from a file header goes
// through these before it allocates, indexes or loops. They return false
// (leaving *result alone) when the exact result would exceed SIZE_LIMIT.
[[nodiscard]] inline bool sizeMul(uint64_t a, uint64_t b, uint64_t *result)
{
    if (a != 0 && b > SIZE_LIMIT / a) {
        return false;
    }
    *result = a * b;
    return true;
}

[[nodiscard]] inline bool sizeAdd(uint64_t a, uint64_t b, uint64_t *result)
{
    if (a > SIZE_LIMIT || b > SIZE_LIMIT - a) {
        return false;
    }
    *result = a + b;
    return true;
}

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

// Two's-complement 32-bit arithmetic without undefined behaviour: the result
// that plain int arithmetic gives for values in range, wrapped where it would
// overflow.
inline int32_t wrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Truncating division; b must not be 0. INT32_MIN / -1 wraps to INT32_MIN.
inline int32_t wrapDiv(int32_t a, int32_t b)
{
    if (b == -1) {
        return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    }
    return a / b;
}

// Bytes per row of an uncompressed BMP: width x bitCount bits made up to a
// multiple of 32 bits; 0 when the product is 0. False when the row would not
// fit SIZE_LIMIT (width must not be negative).
[[nodiscard]] inline bool dibStride(uint64_t width, uint64_t bitCount, uint64_t *stride)
{
    uint64_t bits = 0;
    if (!sizeMul(width, bitCount, &bits)) {
        return false;
    }
    *stride = bits == 0 ? 0 : (((bits - 1) & ~uint64_t{31}) + 32) / 8;
    return true;
}

// A low-level descriptor closed when it goes out of scope. fd is -1 when the
// open failed.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor(const char *path, int flags, int mode = 0) : fd(::open(path, flags, mode)) {}
    ~FileDescriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
};

// O_BINARY where the platform distinguishes text and binary descriptors.
#ifdef O_BINARY
constexpr int BINARY_FLAG = O_BINARY;
#else
constexpr int BINARY_FLAG = 0;
#endif

// Reads count bytes, retrying short reads; returns the bytes read (fewer only
// at the end of the file or on an error).
inline uint64_t readFully(int fd, unsigned char *buffer, uint64_t count)
{
    uint64_t done = 0;
    while (done < count) {
        uint64_t chunk = count - done;
        if (chunk > 0x40000000u) {
            chunk = 0x40000000u;
        }
        ssize_t got = ::read(fd, buffer + done, static_cast<size_t>(chunk));
        if (got <= 0) {
            break;
        }
        done += static_cast<uint64_t>(got);
    }
    return done;
}

// Writes all count bytes, retrying short writes; false when the descriptor
// takes no more (a full disk) or fails.
inline bool writeAll(int fd, const unsigned char *buffer, uint64_t count)
{
    uint64_t done = 0;
    while (done < count) {
        uint64_t chunk = count - done;
        if (chunk > 0x40000000u) {
            chunk = 0x40000000u;
        }
        ssize_t put = ::write(fd, buffer + done, static_cast<size_t>(chunk));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<uint64_t>(put);
    }
    return true;
}

// Closes the descriptor and reports whether the close succeeded, which is
// where a written file's last failure shows; the holder no longer owns it.
inline bool closeChecked(FileDescriptor &file)
{
    int fd = file.fd;
    file.fd = -1;
    return ::close(fd) == 0;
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
    return static_cast<int>((299 * r + 587 * g + 114 * b) / 1000);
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
    case 24: {
        unsigned char *p = row + 3 * static_cast<size_t>(x);
        p[0] = static_cast<unsigned char>(c);
        p[1] = static_cast<unsigned char>(c >> 8);
        p[2] = static_cast<unsigned char>(c >> 16);
        break;
    }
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
