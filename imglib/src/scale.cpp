// The one scaler and converter of the library, fed row by row from any
// row reader: a file's (imgLoadConv) or an image's in memory (imgConv,
// imgZoom), so that loading with scaling and scaling a loaded image are one
// code. It holds the destination and a few row buffers, never the whole
// source; scaling by nearest pixel reads only the rows and pixels it keeps.
#include "scale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "pixels.h"
#include "sizes.h"

using imgint::Conversion;
using imgint::RowReader;

namespace {

// Pixels of a source row read at a time: a row of any width costs this much
// work memory. A multiple of 8, so that mono windows start on a byte.
constexpr int WINDOW_PIXELS = 8192;
// Kept columns further apart than this are read in windows of their own.
constexpr int WINDOW_GAP = 32;

// A one-row image over a buffer, so that the pixel functions read and write
// rows exactly as they do whole images.
IMG rowImage(int type, int width, unsigned char *data)
{
    int sw = static_cast<int>(imgint::pixelBytes(type, width));
    return {type, imgint::bppOfType(type), width, 1, sw + 1, sw, data, 0};
}

// A buffer for count pixels of a type, with the pixel functions' spare bytes.
std::vector<unsigned char> rowBuffer(int type, int count)
{
    return std::vector<unsigned char>(imgint::pixelBytes(type, count) + 2, 0);
}

// Integer scale a * b / c for coordinates: exact, truncating; c > 0.
int64_t scaled(int64_t a, int64_t b, int64_t c) { return a * b / c; }

int channel(pix c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

pix pack(int r, int g, int b)
{
    return (static_cast<pix>(r) << 16) | (static_cast<pix>(g) << 8) | static_cast<pix>(b);
}

// Row k of the rows x cols block whose corners are c00 (top left), c01
// (bottom left), c10 (top right) and c11 (bottom right), written into dst
// from (x0, y) on: each row runs from its left colour to its right one, and
// those run down the block's sides.
void blendBlockRow(const IMG &dst, int64_t x0, int y, int64_t cols, int64_t k, int64_t rows, pix c00, pix c01,
                   pix c10, pix c11)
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
        imgint::setColour(dst, static_cast<int>(x0 + m), y, pack(v[0], v[1], v[2]));
    }
}

// Stores pixel x of the window at (dx, dy) of dst exactly as imgConv stores it.
void convertInto(const Conversion &conv, const IMG &dst, int dx, int dy, const IMG &win, int x)
{
    switch (conv.type) {
    case IMG_GRAY: imgint::setGray<8>(dst, dx, dy, imgint::grayAt(win, x, 0)); break;
    case IMG_COLOR: imgint::setColour<24>(dst, dx, dy, imgint::colourAt(win, x, 0)); break;
    default: imgint::setMono<1>(dst, dx, dy, imgint::grayAt(win, x, 0) > conv.threshold); break;
    }
}

// Every pixel of the window win into row y of dst from x0 on, as
// convertInto stores each: the pixel functions are taken for the window's
// one depth and the destination's type, so that a large image makes no
// dispatch per pixel.
void convertWindow(const Conversion &conv, const IMG &dst, int x0, int y, const IMG &win)
{
    imgint::withDepth(win.bpp, [&](auto depth) {
        constexpr int S = decltype(depth)::value;
        switch (conv.type) {
        case IMG_GRAY:
            for (int x = 0; x < win.width; x++) {
                imgint::setGray<8>(dst, x0 + x, y, imgint::grayAt<S>(win, x, 0));
            }
            break;
        case IMG_COLOR:
            for (int x = 0; x < win.width; x++) {
                imgint::setColour<24>(dst, x0 + x, y, imgint::colourAt<S>(win, x, 0));
            }
            break;
        default:
            for (int x = 0; x < win.width; x++) {
                imgint::setMono<1>(dst, x0 + x, y, imgint::grayAt<S>(win, x, 0) > conv.threshold);
            }
            break;
        }
    });
}

// The colour the scalers read at pixel x of the window once converted; one is
// a one-pixel image of the result's type to convert through.
pix sourceColour(const Conversion &conv, const IMG &win, int x, const IMG &one)
{
    if (!conv.convert) {
        return imgint::colourAt(win, x, 0);
    }
    convertInto(conv, one, 0, 0, win, x);
    return imgint::colourAt(one, 0, 0);
}

// The source's rows converted, window by window, in the order the scalers
// ask for them (the reader's own order suffices).
struct Source {
    RowReader &reader;
    Conversion conv;
    std::vector<unsigned char> raw;
    std::vector<unsigned char> converted;
};

// Window [x0, x0 + count) of converted row y as win.
[[nodiscard]] bool convertedWindow(Source &s, int y, int x0, int count, IMG *win)
{
    IMG in = rowImage(s.reader.type, count, s.raw.data());
    if (!imgint::readWindow(s.reader, y, x0, count, s.raw.data())) {
        return false;
    }
    if (!s.conv.convert) {
        *win = in;
        return true;
    }
    *win = rowImage(s.conv.type, count, s.converted.data());
    std::memset(s.converted.data(), 0, s.converted.size());
    convertWindow(s.conv, *win, 0, 0, in);
    return true;
}

Source makeSource(RowReader &reader, const Conversion &conv)
{
    int window = std::min(WINDOW_PIXELS, reader.width);
    return {reader, conv, rowBuffer(reader.type, window), rowBuffer(conv.type, window)};
}

// No scaling: every pixel converted into its place.
[[nodiscard]] bool convertAll(IMG *img, Source &s)
{
    const IMG out = *img;
    int w = s.reader.width;
    for (int y = 0; y < s.reader.height; y++) {
        for (int x0 = 0; x0 < w; x0 += WINDOW_PIXELS) {
            int count = std::min(WINDOW_PIXELS, w - x0);
            IMG in = rowImage(s.reader.type, count, s.raw.data());
            if (!imgint::readWindow(s.reader, y, x0, count, s.raw.data())) {
                return false;
            }
            convertWindow(s.conv, out, x0, y, in);
        }
    }
    return true;
}

// Nearest pixel: only the source rows and windows that hold a kept pixel are
// read, and only the kept pixels converted. A destination row taken from the
// same source row as the one above it is that row again.
[[nodiscard]] bool scaleNearest(IMG *img, Source &s)
{
    const IMG out = *img;
    int sw = s.reader.width;
    int sh = s.reader.height;
    std::vector<int> columns(static_cast<size_t>(out.width));
    for (int x = 0; x < out.width; x++) {
        columns[static_cast<size_t>(x)] = static_cast<int>(scaled(sw, x, out.width));
    }
    std::vector<unsigned char> pixel = rowBuffer(s.conv.type, 1);
    const IMG one = rowImage(s.conv.type, 1, pixel.data());
    size_t rowSize = static_cast<size_t>(out.size_width);
    int64_t previous = -1;
    for (int y = 0; y < out.height; y++) {
        int sy = static_cast<int>(scaled(sh, y, out.height));
        unsigned char *row = out.image + static_cast<size_t>(y) * rowSize;
        if (sy == previous) {
            std::memcpy(row, row - rowSize, rowSize);
            continue;
        }
        previous = sy;
        int x = 0;
        while (x < out.width) {
            // A window from the kept column's byte on, over the kept columns
            // that follow closely, so that far-apart columns cost a few
            // pixels each and nothing between them is decoded.
            int x0 = columns[static_cast<size_t>(x)] / 8 * 8;
            int last = x;
            while (last + 1 < out.width && columns[static_cast<size_t>(last) + 1] < x0 + WINDOW_PIXELS &&
                   columns[static_cast<size_t>(last) + 1] - columns[static_cast<size_t>(last)] <=
                       WINDOW_GAP) {
                last++;
            }
            int count = columns[static_cast<size_t>(last)] - x0 + 1;
            IMG win = rowImage(s.reader.type, count, s.raw.data());
            if (!imgint::readWindow(s.reader, sy, x0, count, s.raw.data())) {
                return false;
            }
            for (; x < out.width && columns[static_cast<size_t>(x)] < x0 + count; x++) {
                imgint::setColour(out, x, y,
                                  sourceColour(s.conv, win, columns[static_cast<size_t>(x)] - x0, one));
            }
        }
    }
    return true;
}

// Box averaging of sw x sh rows, which rows(y, x0, count, &win) gives in
// order, into the nw x nh image out (nw <= sw, nh <= sh). The sums of one
// destination row are the only work memory.
template <typename Rows>
[[nodiscard]] bool reduceRows(const IMG &out, int sw, int sh, Rows rows)
{
    int nw = out.width;
    int nh = out.height;
    std::vector<uint64_t> sums(3 * static_cast<size_t>(nw));
    for (int i = 0; i < nh; i++) {
        int64_t y0 = scaled(i, sh, nh);
        int64_t y1 = scaled(i + 1, sh, nh);
        std::fill(sums.begin(), sums.end(), 0);
        for (int64_t y = y0; y < y1; y++) {
            int j = 0;
            for (int x0 = 0; x0 < sw; x0 += WINDOW_PIXELS) {
                int count = std::min(WINDOW_PIXELS, sw - x0);
                IMG win = imgNull;
                if (!rows(static_cast<int>(y), x0, count, &win)) {
                    return false;
                }
                for (int k = 0; k < count; k++) {
                    while (x0 + k >= scaled(j + 1, sw, nw)) {
                        j++;
                    }
                    pix c = imgint::colourAt(win, k, 0);
                    uint64_t *sum = &sums[3 * static_cast<size_t>(j)];
                    sum[0] += static_cast<uint64_t>(channel(c, 16));
                    sum[1] += static_cast<uint64_t>(channel(c, 8));
                    sum[2] += static_cast<uint64_t>(channel(c, 0));
                }
            }
        }
        for (int j = 0; j < nw; j++) {
            uint64_t count = static_cast<uint64_t>(scaled(j + 1, sw, nw) - scaled(j, sw, nw)) *
                             static_cast<uint64_t>(y1 - y0);
            if (count == 0) {
                continue;
            }
            const uint64_t *sum = &sums[3 * static_cast<size_t>(j)];
            imgint::setColour(out, j, i,
                              pack(static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count),
                                   static_cast<int>(sum[2] / count)));
        }
    }
    return true;
}

// Interpolation: row k of the blocks that source row sy fills, written into
// the one-row image out (nw >= sw). above is row sy, below row sy + 1 or, for
// the last row, null. A missing neighbour is the block's own pixel, also for
// the lower right one in the last row or column.
void enlargeRow(const IMG &out, const IMG &above, const IMG *below, int sw, int k, int rows)
{
    int nw = out.width;
    for (int sx = 0; sx < sw; sx++) {
        int64_t x0 = scaled(sx, nw, sw);
        int64_t cols = scaled(sx + 1, nw, sw) - x0;
        if (x0 >= nw) {
            break;
        }
        bool right = sx < sw - 1;
        pix c00 = imgint::colourAt(above, sx, 0);
        pix c01 = below ? imgint::colourAt(*below, sx, 0) : c00;
        pix c10 = right ? imgint::colourAt(above, sx + 1, 0) : c00;
        pix c11 = right && below ? imgint::colourAt(*below, sx + 1, 0) : c00;
        blendBlockRow(out, x0, 0, cols, k, rows, c00, c01, c10, c11);
    }
}

// The rows of the source enlarged to nw x nh (nw >= sw, nh >= sh), made one
// at a time in order from two converted source rows.
struct Enlarger {
    Source &source;
    int nw, nh;
    int sy = -1;       // the source row whose blocks are being made
    int64_t y0 = 0;    // its first destination row
    int64_t rows = 0;  // and their number
    std::vector<unsigned char> above, below;
    bool hasBelow = false;
};

// Copies converted source row y into buffer.
[[nodiscard]] bool fetchRow(Source &s, int y, std::vector<unsigned char> &buffer)
{
    int sw = s.reader.width;
    int type = s.conv.type;
    int bpp = imgint::bppOfType(type);
    for (int x0 = 0; x0 < sw; x0 += WINDOW_PIXELS) {
        int count = std::min(WINDOW_PIXELS, sw - x0);
        IMG win = imgNull;
        if (!convertedWindow(s, y, x0, count, &win)) {
            return false;
        }
        std::memcpy(buffer.data() + static_cast<size_t>(x0) * static_cast<size_t>(bpp) / 8, win.image,
                    imgint::pixelBytes(type, count));
    }
    return true;
}

// Writes destination row y (asked in order) into the one-row image out.
[[nodiscard]] bool enlargeNext(Enlarger &e, int y, const IMG &out)
{
    int sw = e.source.reader.width;
    int sh = e.source.reader.height;
    while (e.sy < 0 || y >= e.y0 + e.rows) {
        e.sy++;
        if (e.sy >= sh) {
            return true;  // past the blocks: the row stays as cleared
        }
        if (e.sy == 0) {
            if (!fetchRow(e.source, 0, e.above)) {
                return false;
            }
        } else {
            std::swap(e.above, e.below);
        }
        e.hasBelow = e.sy < sh - 1;
        if (e.hasBelow && !fetchRow(e.source, e.sy + 1, e.below)) {
            return false;
        }
        e.y0 = scaled(e.sy, e.nh, sh);
        e.rows = scaled(e.sy + 1, e.nh, sh) - e.y0;
    }
    IMG above = rowImage(e.source.conv.type, sw, e.above.data());
    IMG below = rowImage(e.source.conv.type, sw, e.below.data());
    enlargeRow(out, above, e.hasBelow ? &below : nullptr, sw, static_cast<int>(y - e.y0),
               static_cast<int>(e.rows));
    return true;
}

Enlarger makeEnlarger(Source &s, int nw, int nh)
{
    int sw = s.reader.width;
    return {s, nw, nh, -1, 0, 0, rowBuffer(s.conv.type, sw), rowBuffer(s.conv.type, sw), false};
}

// A view of row y of an image as a one-row image.
IMG rowOf(const IMG &img, int y)
{
    return rowImage(img.type, img.width,
                    img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width));
}

[[nodiscard]] bool enlargeInto(const IMG &out, Source &s)
{
    Enlarger e = makeEnlarger(s, out.width, out.height);
    for (int y = 0; y < out.height; y++) {
        if (!enlargeNext(e, y, rowOf(out, y))) {
            return false;
        }
    }
    return true;
}

// Smoothing: reducing and enlarging stream the source; a change of aspect
// that enlarges one way and reduces the other scales both ways by the
// width's factor first, then the height alone, through an intermediate of
// the result's type, made a row at a time where it is larger than the
// result.
[[nodiscard]] int scaleSmooth(IMG *img, Source &s, int nw, int nh)
{
    int sw = s.reader.width;
    int sh = s.reader.height;
    const IMG out = *img;
    auto source = [&s](int y, int x0, int count, IMG *win) { return convertedWindow(s, y, x0, count, win); };
    if (nw >= sw && nh >= sh) {
        return enlargeInto(out, s);
    }
    if (nw <= sw && nh <= sh) {
        return reduceRows(out, sw, sh, source);
    }
    // The intermediate height is the source's scaled by the width's factor,
    // which can pass what an image's height may be when the width grows.
    int64_t midRows = std::max<int64_t>(1, scaled(sh, nw, sw));
    if (midRows > INT32_MAX) {
        imgSetError(IMG_NO_MEMORY);
        return 0;
    }
    int mid = static_cast<int>(midRows);
    if (nw > sw) {
        // Enlarged to nw x mid (mid >= sh > nh), then reduced in height.
        Enlarger e = makeEnlarger(s, nw, mid);
        std::vector<unsigned char> buffer = rowBuffer(out.type, nw);
        int made = -1;
        auto enlarged = [&](int y, int x0, int count, IMG *win) {
            if (y != made) {
                std::memset(buffer.data(), 0, buffer.size());
                if (!enlargeNext(e, y, rowImage(out.type, nw, buffer.data()))) {
                    return false;
                }
                made = y;
            }
            *win = rowImage(out.type, count,
                            buffer.data() + static_cast<size_t>(x0) * static_cast<size_t>(out.bpp) / 8);
            return true;
        };
        return reduceRows(out, nw, mid, enlarged);
    }
    // Reduced to nw x mid (mid <= sh < nh), smaller than the result, then
    // enlarged in height by the same enlarger, reading that image's rows.
    ImgOwner reduced;
    if (!imgAlloc(&reduced.img, out.type, nw, mid) || !reduceRows(reduced.img, sw, sh, source)) {
        return 0;
    }
    RowReader rows = imgint::imageRows(reduced.img);
    Source again = makeSource(rows, {false, rows.type, s.conv.threshold});
    return enlargeInto(out, again);
}

}  // namespace

bool imgint::convertRows(IMG *img, RowReader &reader, const Conversion &conv)
{
    Source source = makeSource(reader, conv);
    return convertAll(img, source);
}

bool imgint::scaleRows(IMG *img, RowReader &reader, const Conversion &conv, bool smooth)
{
    Source source = makeSource(reader, conv);
    return smooth ? scaleSmooth(img, source, img->width, img->height) != 0 : scaleNearest(img, source);
}
