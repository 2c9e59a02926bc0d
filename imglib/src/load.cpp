// Loading pictures through the readers' rows: imgLoad reads every row into
// the image; imgLoadConv converts and scales on the way in, so that it holds
// the destination and a few row buffers, never the whole source. Each pixel
// still takes the path that loading, imgConv and imgZoom would give it, so
// the result is the same bytes as converting the loaded image and then
// scaling it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imglib.h"
#include "pixels.h"
#include "smooth.h"
#include "readers.h"
#include "reason.h"
#include "rows.h"
#include "sizes.h"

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

int64_t scaled(int64_t a, int64_t b, int64_t c) { return a * b / c; }

using imgint::channel;

pix pack(int r, int g, int b) { return imgint::packColour(r, g, b); }

// What imgLoadConv turns the reader's pixels into: imgConv to type with the
// threshold, or nothing when type is none of the three.
struct Conversion {
    bool convert;
    int type;  // the result's type: the conversion's, or the reader's
    int threshold;
};

// Stores pixel x of the window at (dx, dy) of dst exactly as imgConv stores it.
void convertInto(const Conversion &conv, const IMG &dst, int dx, int dy, const IMG &win, int x)
{
    switch (conv.type) {
    case IMG_GRAY: imgint::setGray<8>(dst, dx, dy, imgint::grayAt(win, x, 0)); break;
    case IMG_COLOR: imgint::setColour<24>(dst, dx, dy, imgint::colourAt(win, x, 0)); break;
    default: imgint::setMono<1>(dst, dx, dy, imgint::grayAt(win, x, 0) > conv.threshold); break;
    }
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
    for (int x = 0; x < count; x++) {
        convertInto(s.conv, *win, x, 0, in, x);
    }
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
            for (int x = 0; x < count; x++) {
                convertInto(s.conv, out, x0 + x, y, in, x);
            }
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
// the last row, null; the corners are those of the whole-image scaler.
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
        imgint::blendBlockRow(out, x0, 0, cols, k, rows, c00, c01, c10, c11);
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

// The smoothing scaler of imgZoom, fed row by row: reducing and enlarging
// stream the source; a change of aspect that enlarges one way and reduces
// the other goes through the same intermediate size as the whole-image
// scaler, made a row at a time where it is larger than the result.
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
        std::vector<unsigned char> buffer = rowBuffer(s.conv.type, nw);
        int made = -1;
        auto enlarged = [&](int y, int x0, int count, IMG *win) {
            if (y != made) {
                std::memset(buffer.data(), 0, buffer.size());
                if (!enlargeNext(e, y, rowImage(s.conv.type, nw, buffer.data()))) {
                    return false;
                }
                made = y;
            }
            *win = rowImage(s.conv.type, count,
                            buffer.data() + static_cast<size_t>(x0) * static_cast<size_t>(out.bpp) / 8);
            return true;
        };
        return reduceRows(out, nw, mid, enlarged);
    }
    // Reduced to nw x mid (mid <= sh < nh), smaller than the result, then
    // enlarged in height by the whole-image scaler.
    ImgOwner reduced;
    if (!imgAlloc(&reduced.img, s.conv.type, nw, mid) || !reduceRows(reduced.img, sw, sh, source)) {
        return 0;
    }
    imgZoom(img, reduced.img, nw, nh, 1);
    return img->image != nullptr && img->width == nw && img->height == nh && img->type == s.conv.type;
}

// The dimension left open, from the one asked for and the source's aspect
// ratio (other / given), truncated: exact in 64 bits, since a tall or wide
// source can make the product pass 32 bits while the result is small, or
// make the result itself too large for an image. False when it does not fit
// an image's int dimension; 0 (not scaled) when given is 0.
[[nodiscard]] bool otherDimension(int other, int wanted, int given, int *result)
{
    int64_t derived = given == 0 ? 0 : int64_t{other} * int64_t{wanted} / int64_t{given};
    if (derived > INT32_MAX) {
        return false;
    }
    *result = static_cast<int>(derived);
    return true;
}

}  // namespace

// ---- the format table and the loaders over it ----

namespace {

// One picture format: the name users know it by, the test of its files'
// first bytes and its reader's opener. imgLoad's order is the table's.
struct Format {
    const char *name;
    imgint::SignatureTest matches;
    imgint::Opener open;
};

constexpr size_t FORMAT_COUNT = 3;
constexpr std::array<Format, FORMAT_COUNT> FORMATS = {{
    {"PNM", imgint::pnmSignature, imgint::pnmOpen},
    {"BMP", imgint::bmpSignature, imgint::bmpOpen},
    {"PNG", imgint::pngSignature, imgint::pngOpen},
}};

constexpr const char *CANNOT_OPEN_REASON = "cannot open the file";

// "not a BMP, PNM or PNG file", the names in the table's order.
const char *unknownFormatReason()
{
    static const std::string text = [] {
        std::string t = "not a ";
        for (size_t i = 0; i < FORMATS.size(); i++) {
            t += i == 0 ? "" : (i + 1 == FORMATS.size() ? " or " : ", ");
            t += FORMATS[i].name;
        }
        return t + " file";
    }();
    return text.c_str();
}

// "not a PNG file", for each format of the table.
const char *otherFormatReason(const Format &format)
{
    static const std::array<std::string, FORMAT_COUNT> texts = [] {
        std::array<std::string, FORMAT_COUNT> t;
        for (size_t i = 0; i < FORMATS.size(); i++) {
            t[i] = std::string("not a ") + FORMATS[i].name + " file";
        }
        return t;
    }();
    return texts[static_cast<size_t>(&format - FORMATS.data())].c_str();
}

const Format &formatNamed(const char *name)
{
    for (const Format &f : FORMATS) {
        if (std::strcmp(f.name, name) == 0) {
            return f;
        }
    }
    return FORMATS[0];
}

// Opens path and hands it to the reader of its format, or to the one format
// asked for (only), so that every loader reads files the same way.
[[nodiscard]] imgint::Status openReader(RowReader *reader, const char *path, const Format *only = nullptr)
{
    imgint::FileDescriptor file;
    if (!imgint::openPicture(file, path)) {
        return imgint::refused(CANNOT_OPEN_REASON);
    }
    std::array<unsigned char, imgint::SIGNATURE_BYTES> head{};
    uint64_t size = imgint::fileSize(file.fd);
    size_t n = size < head.size() ? static_cast<size_t>(size) : head.size();
    imgint::readAt(file.fd, 0, head.data(), n);
    for (const Format &f : FORMATS) {
        if ((only == nullptr || only == &f) && f.matches(head.data(), n)) {
            return f.open(reader, file);
        }
    }
    return imgint::refused(only == nullptr ? unknownFormatReason() : otherFormatReason(*only));
}

// A public loader's failure: the reason kept, and the code reported (which
// ends the process under exit_on_error).
int loadFailed(const imgint::Status &failure)
{
    imgint::setError(failure.code, failure.reason);
    return 0;
}

// The reason for a failure the library's own record check or allocation
// reported, which has set its code already.
const char *ownFailureReason()
{
    return imgGetError() == IMG_WRONG_IMAGE ? "not a valid image record" : imgint::NO_MEMORY_REASON;
}

// A load that failed after the file was opened. A row or the end of the file
// the reader could not give is reported here, the way every other failure
// is; an allocation or a record check that failed has reported itself
// already, and only its reason is added.
int rowsFailed(const RowReader &reader)
{
    if (succeeded(reader.failure)) {
        imgint::setReason(ownFailureReason());
        return 0;
    }
    return loadFailed(reader.failure);
}

// The per-format loaders' one policy: a file declined or refused gives 0
// with the reason and no error code, as a missing file always has; running
// out of memory is reported (imgAlloc's own failure has been already).
int loadFormat(IMG *img, const char *path, const char *name)
{
    imgint::setReason("");
    RowReader reader;
    imgint::Status opened = openReader(&reader, path, &formatNamed(name));
    if (succeeded(opened) && imgint::readAllRows(img, reader)) {
        return 1;
    }
    const imgint::Status &failure = succeeded(opened) ? reader.failure : opened;
    if (succeeded(failure)) {
        imgint::setReason(ownFailureReason());
    } else if (failure.code == IMG_NO_MEMORY) {
        loadFailed(failure);
    } else {
        imgint::setReason(failure.reason);
    }
    return 0;
}

}  // namespace

int ppmLoad(IMG *img, const char *path) { return loadFormat(img, path, "PNM"); }

int dibLoad(IMG *img, const char *path) { return loadFormat(img, path, "BMP"); }

int pngLoad(IMG *img, const char *path) { return loadFormat(img, path, "PNG"); }

int imgLoadSize(const char *path, int *type, int *width, int *height)
{
    imgint::setReason("");
    RowReader reader;
    imgint::Status opened = openReader(&reader, path);
    if (!succeeded(opened)) {
        return loadFailed({IMG_CANNOT_LOAD, opened.reason});
    }
    *type = reader.type;
    *width = reader.width;
    *height = reader.height;
    return 1;
}

int imgLoad(IMG *img, const char *path)
{
    imgint::setReason("");
    RowReader reader;
    imgint::Status opened = openReader(&reader, path);
    if (!succeeded(opened)) {
        return loadFailed({IMG_CANNOT_LOAD, opened.reason});
    }
    if (!imgint::readAllRows(img, reader)) {
        return loadFailed(
            {IMG_CANNOT_LOAD, succeeded(reader.failure) ? ownFailureReason() : reader.failure.reason});
    }
    return 1;
}

int imgLoadConv(IMG *img, const char *path, int type, int width, int height)
{
    imgint::setReason("");
    RowReader reader;
    imgint::Status opened = openReader(&reader, path);
    if (!succeeded(opened)) {
        return loadFailed({IMG_CANNOT_LOAD, opened.reason});
    }
    bool derived = true;
    if (width > 0 && height <= 0) {
        derived = otherDimension(reader.height, width, reader.width, &height);
    } else if (height > 0 && width <= 0) {
        derived = otherDimension(reader.width, height, reader.height, &width);
    }
    if (!derived) {
        return loadFailed({IMG_WRONG_IMAGE, imgint::TOO_LARGE_REASON});
    }
    bool convert = type == IMG_MONO || type == IMG_GRAY || type == IMG_COLOR;
    // Scaling to the source's own size is a copy.
    bool scale = width > 0 && height > 0 && (width != reader.width || height != reader.height);
    if (!convert && !scale) {
        return imgint::readAllRows(img, reader) ? 1 : rowsFailed(reader);
    }
    Conversion conv = {convert, convert ? type : reader.type, imgParam.threshold};
    Source source = makeSource(reader, conv);
    if (!scale) {
        if (!imgAlloc(img, conv.type, reader.width, reader.height)) {
            return 0;
        }
        return convertAll(img, source) && imgint::finishRows(reader) ? 1 : rowsFailed(reader);
    }
    if (!imgAlloc(img, conv.type, width, height)) {
        return 0;
    }
    int done = imgParam.smooth == 0 ? scaleNearest(img, source) : scaleSmooth(img, source, width, height);
    return done && imgint::finishRows(reader) ? 1 : rowsFailed(reader);
}
