// The row length of uncompressed BMP rasters, shared by the BMP reader and
// writer. Private to the image library.
#ifndef IMGLIB_SRC_BMP_H
#define IMGLIB_SRC_BMP_H

#include <cstdint>

#include "sizes.h"

namespace imgint {

// Bytes per row of an uncompressed BMP: width x bitCount bits made up to a
// multiple of 32 bits; 0 when the product is 0. False when the row would not
// fit SIZE_LIMIT (width must not be negative).
[[nodiscard]] inline bool bmpStride(uint64_t width, uint64_t bitCount, uint64_t *stride)
{
    uint64_t bits = 0;
    if (!sizeMul(width, bitCount, &bits)) {
        return false;
    }
    *stride = bits == 0 ? 0 : (((bits - 1) & ~uint64_t{31}) + 32) / 8;
    return true;
}

}  // namespace imgint

#endif
