// Rectangle and geometry operations: copying and moving areas, cutting an
// area out, mirroring, quarter turns and colour inversion. All go through
// pointc and psetc, so they take any image type and convert on the way.
#include <algorithm>
#include <cstdint>

#include "imglib.h"

namespace {

// A coordinate formed in 64 bits, brought back to int. Reads clamp anyway,
// so any value beyond the int range reads like the nearest edge.
int clampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool hasPixels(const IMG &img) { return img.image != nullptr && !imgIsWrong(img); }

}  // namespace

void imgCopyArea(IMG dst, int dx, int dy, IMG src, int sx, int sy, int w, int h)
{
    if (w <= 0 || h <= 0 || !hasPixels(dst) || !hasPixels(src))
        return;
    // Only the part of the rectangle that lands inside dst writes anything;
    // walking just that part, in the same order, gives the same result
    // (smearing of overlaps included) without looping over dropped pixels.
    int64_t i0 = std::max<int64_t>(0, -int64_t{dx});
    int64_t i1 = std::min<int64_t>(w, int64_t{dst.width} - dx);
    int64_t j0 = std::max<int64_t>(0, -int64_t{dy});
    int64_t j1 = std::min<int64_t>(h, int64_t{dst.height} - dy);
    for (int64_t j = j0; j < j1; j++) {
        int ty = static_cast<int>(dy + j);
        int fy = clampInt(sy + j);
        for (int64_t i = i0; i < i1; i++)
            psetc(dst, static_cast<int>(dx + i), ty, pointc(src, clampInt(sx + i), fy));
    }
}

void imgCopyAreaR(IMG dst, AREA d, IMG src, AREA s)
{
    imgCopyArea(dst, d.x, d.y, src, s.x, s.y, s.width, s.height);
}

void imgMoveArea(IMG dst, int dx, int dy, IMG src, int sx, int sy, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;  // nothing to move, and no temporary of a negative size
    IMG temporary = imgNull;
    if (!imgAlloc(&temporary, src.type, w, h))
        return;
    imgCopyArea(temporary, 0, 0, src, sx, sy, w, h);
    imgCopyArea(dst, dx, dy, temporary, 0, 0, w, h);
    imgFree(&temporary);
}

void imgMoveAreaR(IMG dst, AREA d, IMG src, AREA s)
{
    imgMoveArea(dst, d.x, d.y, src, s.x, s.y, s.width, s.height);
}

void imgAllocCopyArea(IMG *dst, IMG src, int x, int y, int w, int h)
{
    if (!imgRAlloc(dst, &src, src.type, w, h))
        return;
    imgCopyArea(*dst, 0, 0, src, x, y, w, h);
}

void imgAllocCopyAreaR(IMG *dst, IMG src, AREA a) { imgAllocCopyArea(dst, src, a.x, a.y, a.width, a.height); }

void imgMirror(IMG *dst, IMG src, int mx, int my)
{
    if (!imgRAlloc(dst, &src, src.type, src.width, src.height))
        return;
    for (int y = 0; y < src.height; y++) {
        int sy = my ? src.height - 1 - y : y;
        for (int x = 0; x < src.width; x++) {
            int sx = mx ? src.width - 1 - x : x;
            psetc(*dst, x, y, pointc(src, sx, sy));
        }
    }
}

void imgRotate(IMG *dst, IMG src, int n)
{
    int r = n % 4;  // keeps the sign of n: -1 to -3 do nothing
    if (r < 0)
        return;
    if (r == 0) {
        imgCopy(dst, src);
        return;
    }
    int w = src.width, h = src.height;
    bool quarter = r != 2;
    if (!imgRAlloc(dst, &src, src.type, quarter ? h : w, quarter ? w : h))
        return;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            pix c = pointc(src, x, y);
            if (r == 1)
                psetc(*dst, h - 1 - y, x, c);
            else if (r == 2)
                psetc(*dst, w - 1 - x, h - 1 - y, c);
            else
                psetc(*dst, y, w - 1 - x, c);
        }
    }
}

void imgInv(IMG *dst, IMG src)
{
    if (!imgRAlloc(dst, &src, src.type, src.width, src.height))
        return;
    for (int y = 0; y < src.height; y++) {
        for (int x = 0; x < src.width; x++)
            psetc(*dst, x, y, ~pointc(src, x, y) & 0x00FFFFFFu);
    }
}
