// What the PNG reader and writer both spell out: the file's signature and
// the big-endian 32-bit fields of its chunks. Private to the image library.
#ifndef IMGLIB_SRC_PNGBYTES_H
#define IMGLIB_SRC_PNGBYTES_H

#include <array>
#include <cstdint>

namespace imgint {

constexpr std::array<unsigned char, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline uint32_t bigEndian32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void putBig32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace imgint

#endif
