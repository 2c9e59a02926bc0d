// What the whole-image scaler and the row-wise loader share when they scale
// by smoothing: colour channels as numbers, and the interpolated rows of
// the block that one source pixel fills when a picture is enlarged, so that
// both give the same pixels. Private to the image library.
#ifndef IMGLIB_SRC_SMOOTH_H
#define IMGLIB_SRC_SMOOTH_H

#include <cstdint>

#include "imglib.h"
#include "pixels.h"

namespace imgint {

inline int channel(pix c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

inline pix packColour(int r, int g, int b)
{
    return (static_cast<pix>(r) << 16) | (static_cast<pix>(g) << 8) | static_cast<pix>(b);
}

// Row k of the rows x cols block whose corners are c00 (top left), c01
// (bottom left), c10 (top right) and c11 (bottom right), written into dst
// from (x0, y) on: each row runs from its left colour to its right one, and
// those run down the block's sides.
inline void blendBlockRow(const IMG &dst, int64_t x0, int y, int64_t cols, int64_t k, int64_t rows, pix c00,
                          pix c01, pix c10, pix c11)
{
    int64_t left[3], span[3];
    for (int ch = 0; ch < 3; ch++) {
        int shift = 16 - 8 * ch;
        int64_t a = channel(c00, shift);
        int64_t l = a + k * static_cast<int64_t>(channel(c01, shift) - a) / rows;
        int64_t b = channel(c10, shift);
        int64_t r = b + k * static_cast<int64_t>(channel(c11, shift) - b) / rows;
        left[ch] = l;
        span[ch] = r - l;
    }
    for (int64_t m = 0; m < cols; m++) {
        int v[3];
        for (int ch = 0; ch < 3; ch++) {
            v[ch] = static_cast<int>(left[ch] + m * span[ch] / cols);
        }
        setColour(dst, static_cast<int>(x0 + m), y, packColour(v[0], v[1], v[2]));
    }
}

}  // namespace imgint

#endif
