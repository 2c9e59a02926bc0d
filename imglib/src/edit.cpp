// Image editing that makes a new image from a source: copying, type
// conversion, scaling by nearest pixel or by smoothing, and canvas resizing.
// Each takes the destination by pointer and the source by value; the same
// record may be both, the source then being read from the scratch copy.
#include <cstdint>
#include <cstring>

#include "imglib.h"
#include "pixels.h"
#include "smooth.h"
#include "sizes.h"

using imgint::wrapDiv;
using imgint::wrapMul;

namespace {

// Integer scale a * b / c for coordinates: exact, truncating; c > 0.
int scale(int64_t a, int64_t b, int64_t c) { return static_cast<int>(a * b / c); }

using imgint::channel;

pix pack(int r, int g, int b) { return imgint::packColour(r, g, b); }

// Box averaging: every destination pixel is the mean of the source pixels
// whose box it covers (nw <= sw, nh <= sh).
void reduce(IMG *dst, IMG src, int nw, int nh)
{
    if (!imgRAlloc(dst, &src, src.type, nw, nh)) {
        return;
    }
    int sw = src.width;
    int sh = src.height;
    for (int i = 0; i < nh; i++) {
        int y0 = scale(i, sh, nh);
        int y1 = scale(i + 1, sh, nh);
        for (int j = 0; j < nw; j++) {
            int x0 = scale(j, sw, nw);
            int x1 = scale(j + 1, sw, nw);
            uint64_t r = 0, g = 0, b = 0;
            for (int y = y0; y < y1; y++) {
                for (int x = x0; x < x1; x++) {
                    pix c = imgint::colourAt(src, x, y);
                    r += static_cast<uint64_t>(channel(c, 16));
                    g += static_cast<uint64_t>(channel(c, 8));
                    b += static_cast<uint64_t>(channel(c, 0));
                }
            }
            uint64_t count = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
            if (count == 0) {
                continue;
            }
            imgint::setColour(
                *dst, j, i,
                pack(static_cast<int>(r / count), static_cast<int>(g / count), static_cast<int>(b / count)));
        }
    }
}

// Interpolation: each source pixel fills its block of destination pixels
// with colours between it and its right, lower and lower-right neighbours
// (nw >= sw, nh >= sh).
void enlarge(IMG *dst, IMG src, int nw, int nh)
{
    if (!imgRAlloc(dst, &src, src.type, nw, nh)) {
        return;
    }
    int sw = src.width;
    int sh = src.height;
    for (int sy = 0; sy < sh; sy++) {
        int y0 = scale(sy, nh, sh);
        int rows = scale(sy + 1, nh, sh) - y0;
        if (y0 >= nh) {
            break;
        }
        for (int sx = 0; sx < sw; sx++) {
            int x0 = scale(sx, nw, sw);
            int cols = scale(sx + 1, nw, sw) - x0;
            if (x0 >= nw) {
                break;
            }
            bool right = sx < sw - 1;
            bool below = sy < sh - 1;
            pix c00 = imgint::colourAt(src, sx, sy);
            pix c01 = below ? imgint::colourAt(src, sx, sy + 1) : c00;
            pix c10 = right ? imgint::colourAt(src, sx + 1, sy) : c00;
            pix c11 = right && below ? imgint::colourAt(src, sx + 1, sy + 1) : c00;
            for (int k = 0; k < rows; k++) {
                imgint::blendBlockRow(*dst, x0, y0 + k, cols, k, rows, c00, c01, c10, c11);
            }
        }
    }
}

void imgZoomSmooth(IMG *dst, IMG src, int nw, int nh)
{
    if (nw < 0 || nh < 0) {
        return;
    }
    int sw = src.width;
    int sh = src.height;
    if (sw <= 0 || sh <= 0) {
        // An empty source has nothing to average or interpolate: the result
        // stays as the allocation cleared it, black.
        static_cast<void>(imgRAlloc(dst, &src, src.type, nw, nh));
        return;
    }
    if (nw >= sw && nh >= sh) {
        enlarge(dst, src, nw, nh);
    } else if (nw <= sw && nh <= sh) {
        reduce(dst, src, nw, nh);
    } else {
        // One direction grows and the other shrinks: scale both by the width's
        // factor, then the height alone.
        int mid = scale(sh, nw, sw);
        if (mid < 1) {
            mid = 1;
        }
        imgZoomSmooth(dst, src, nw, mid);
        if (dst->image == nullptr || dst->width != nw || dst->height != mid) {
            return;
        }
        imgZoomSmooth(dst, *dst, dst->width, nh);
    }
}

}  // namespace

void imgCopy(IMG *dst, IMG src)
{
    if (dst->image == src.image) {
        return;
    }
    // imgAlloc, except that the bytes about to be copied are not cleared first.
    int bpp = imgint::bppOfType(src.type);
    if (bpp == 0) {
        imgSetError(IMG_WRONG_IMAGE);
        return;
    }
    if (!imgAlloc0(dst, src.type, bpp, src.width, src.height)) {
        return;
    }
    // A source whose bpp is not its type's may hold more bytes than the copy.
    int count = src.image == nullptr || src.size <= 0 ? 0 : (src.size < dst->size ? src.size : dst->size);
    if (count > 0) {
        std::memcpy(dst->image, src.image, static_cast<size_t>(count));
    }
    std::memset(dst->image + count, 0, static_cast<size_t>(dst->size - count));
}

void imgConv(IMG *dst, IMG src, int type, int threshold)
{
    if (type != IMG_MONO && type != IMG_GRAY && type != IMG_COLOR) {
        return;
    }
    if (!imgRAlloc(dst, &src, type, src.width, src.height)) {
        return;
    }
    // The destination has the depth of its type: 1, 8 or 24 bits. Local copies
    // of both records, whose addresses never escape, let the compiler keep
    // their fields in registers while pixels are stored.
    const IMG in = src;
    const IMG out = *dst;
    imgint::withDepth(in.bpp, [&](auto depth) {
        constexpr int S = decltype(depth)::value;
        for (int y = 0; y < in.height; y++) {
            for (int x = 0; x < in.width; x++) {
                switch (type) {
                case IMG_GRAY: imgint::setGray<8>(out, x, y, imgint::grayAt<S>(in, x, y)); break;
                case IMG_COLOR: imgint::setColour<24>(out, x, y, imgint::colourAt<S>(in, x, y)); break;
                default: imgint::setMono<1>(out, x, y, imgint::grayAt<S>(in, x, y) > threshold); break;
                }
            }
        }
    });
}

void imgZoom(IMG *dst, IMG src, int width, int height, int smooth)
{
    if ((width <= 0 && height <= 0) || (width == src.width && height == src.height)) {
        imgCopy(dst, src);
        return;
    }
    // Derived as plain 32-bit arithmetic gives it; an empty source gives 0.
    if (width <= 0) {
        width = src.height == 0 ? 0 : wrapDiv(wrapMul(height, src.width), src.height);
    } else if (height <= 0) {
        height = src.width == 0 ? 0 : wrapDiv(wrapMul(src.height, width), src.width);
    }
    if (width < 0 || height < 0) {
        return;
    }
    if (smooth != 0) {
        imgZoomSmooth(dst, src, width, height);
        return;
    }
    if (!imgRAlloc(dst, &src, src.type, width, height)) {
        return;
    }
    if (height == 0) {
        return;
    }
    for (int y = 0; y < height; y++) {
        int sy = scale(src.height, y, height);
        for (int x = 0; x < width; x++) {
            imgint::setColour(*dst, x, y, imgint::colourAt(src, scale(src.width, x, width), sy));
        }
    }
}

void imgResize(IMG *dst, IMG src, int width, int height)
{
    if (width < 0 || height < 0) {
        return;
    }
    if (width == src.width && height == src.height) {
        imgCopy(dst, src);
        return;
    }
    if (!imgRAlloc(dst, &src, src.type, width, height)) {
        return;
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            imgint::setColour(*dst, x, y, imgint::colourAt(src, x, y));
        }
    }
}
