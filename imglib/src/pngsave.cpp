// PNG writer through libspng: 1-bit gray for IMG_MONO (and any type but 2
// and 3, as the BMP writer does), 8-bit gray for IMG_GRAY, 8-bit RGB for
// IMG_COLOR, encoded a row at a time. The compact writer picks the fewest
// bits that hold the same pixels: a picture of a few grays or colours has
// rows a fraction of the size, which is most of what encoding it costs; a
// large one of those it writes itself, its rows compressed in strips on
// several threads at once.
//
// Every write is checked, the close included: a full disk must never pass for
// a saved file.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <exception>
#include <thread>
#include <vector>

#include <spng.h>
#include <zlib.h>

#include "imglib.h"
#include "fileio.h"
#include "pixels.h"
#include "pngbytes.h"
#include "sizes.h"
#include "writing.h"

namespace {

using imgint::PNG_SIGNATURE;
using imgint::putBig32;

struct SpngEncoder {
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    SpngEncoder() = default;
    ~SpngEncoder() { spng_ctx_free(ctx); }
    SpngEncoder(const SpngEncoder &) = delete;
    SpngEncoder &operator=(const SpngEncoder &) = delete;
};

int writeToFile(spng_ctx *, void *user, void *src, size_t length)
{
    int fd = *static_cast<int *>(user);
    return imgint::writeAll(fd, static_cast<const unsigned char *>(src), length) ? 0 : SPNG_IO_ERROR;
}

// The compact layouts' compression level: zlib's fast one, which finds the
// repeated rows and runs of pixels such pictures are made of; the default
// level searches far longer for a few bytes more.
constexpr int COMPACT_LEVEL = 2;

// PNG holds no empty image.
bool isWritable(const IMG &img) { return img.width > 0 && img.height > 0 && imgint::isWritable(img); }

// How the file stores the pixels: its colour type and bit depth and, for a
// palette file, the colours in the order of their indexes.
struct Layout {
    uint8_t colorType = SPNG_COLOR_TYPE_GRAYSCALE;
    uint8_t bitDepth = 8;
    std::vector<pix> palette;
};

// The layout pngSave writes for a type.
Layout plainLayout(const IMG &img)
{
    Layout l;
    l.colorType = img.type == IMG_COLOR ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_GRAYSCALE;
    l.bitDepth = img.type == IMG_COLOR || img.type == IMG_GRAY ? 8 : 1;
    return l;
}

// The colours of a picture (0x00RRGGBB, what the file stores of a pixel) as
// they are met, up to a palette's 256, each with its index: an open-addressing table twice the palette's
// size, so that a lookup takes a probe or two.
struct ColourIndex {
    static constexpr size_t SLOTS = 512;
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;  // no 0x00RRGGBB value
    std::array<uint32_t, SLOTS> colour;
    std::array<uint8_t, SLOTS> index{};
    std::vector<pix> colours;
    ColourIndex() { colour.fill(EMPTY); }

    static size_t slotOf(pix c) { return static_cast<size_t>((c * 2654435761u) >> 23); }
    // The index of c, entered when new; false past 256 colours.
    bool find(pix c, uint8_t *at)
    {
        for (size_t i = slotOf(c);; i = (i + 1) % SLOTS) {
            if (colour[i] == c) {
                *at = index[i];
                return true;
            }
            if (colour[i] == EMPTY) {
                if (colours.size() == 256) {
                    return false;
                }
                colour[i] = c;
                index[i] = static_cast<uint8_t>(colours.size());
                colours.push_back(c);
                *at = index[i];
                return true;
            }
        }
    }
};

// Pixel x of row y, as the pixel functions read it; the usual depths, gray's
// 8 bits and colour's 24, straight from the row's bytes.
template <int BPP>
IMGINT_INLINE pix colourIn(const IMG &img, const unsigned char *row, int x, int y)
{
    if constexpr (BPP == 24) {
        const unsigned char *p = row + 3 * static_cast<size_t>(x);
        return static_cast<pix>(p[0]) | static_cast<pix>(p[1]) << 8 | static_cast<pix>(p[2]) << 16;
    } else {
        return imgint::colourAt<BPP>(img, x, y) & 0xFFFFFFu;
    }
}

template <int BPP>
IMGINT_INLINE unsigned grayIn(const IMG &img, const unsigned char *row, int x, int y)
{
    if constexpr (BPP == 8) {
        return row[x];
    } else {
        return static_cast<unsigned>(imgint::grayAt<BPP>(img, x, y));
    }
}

const unsigned char *rowOf(const IMG &img, int y)
{
    return img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width);
}

// The fewest bits per sample that hold every gray of the picture: 2 when
// each is a multiple of 85, 4 of 17, else 8; these depths read back as
// gray, where 1 bit would read back as IMG_MONO.
template <int BPP>
uint8_t grayDepth(const IMG &img)
{
    // Bit 0 of a gray's entry: not a multiple of 85; bit 1: not of 17.
    std::array<uint8_t, 256> off{};
    for (size_t g = 0; g < off.size(); g++) {
        off[g] = static_cast<uint8_t>((g % 85 != 0 ? 1 : 0) | (g % 17 != 0 ? 2 : 0));
    }
    unsigned seen = 0;
    for (int y = 0; y < img.height && seen != 3; y++) {
        const unsigned char *row = rowOf(img, y);
        for (int x = 0; x < img.width; x++) {
            seen |= off[grayIn<BPP>(img, row, x, y) & 0xFFu];
        }
    }
    return (seen & 1) == 0 ? 2 : ((seen & 2) == 0 ? 4 : 8);
}

// A palette layout for a picture of at most 256 colours, indexed in the
// order they are met; the RGB layout for one of more.
template <int BPP>
Layout colourLayout(const IMG &img, ColourIndex &index)
{
    for (int y = 0; y < img.height; y++) {
        const unsigned char *row = rowOf(img, y);
        pix last = ColourIndex::EMPTY;
        for (int x = 0; x < img.width; x++) {
            pix c = colourIn<BPP>(img, row, x, y);
            uint8_t at = 0;
            if (c != last && !index.find(c, &at)) {
                return plainLayout(img);
            }
            last = c;
        }
    }
    Layout l;
    l.colorType = SPNG_COLOR_TYPE_INDEXED;
    size_t n = index.colours.size();
    l.bitDepth = n <= 2 ? 1 : (n <= 4 ? 2 : (n <= 16 ? 4 : 8));
    l.palette = index.colours;
    return l;
}

// Sample v (below 2^depth) into the count pixels of a packed row from pixel
// x on, first pixel in the high bits; the row starts zeroed.
void putPacked(unsigned char *row, size_t x, size_t count, unsigned v, unsigned depth)
{
    for (size_t bit = x * depth, end = (x + count) * depth; bit < end; bit += depth) {
        row[bit >> 3] = static_cast<unsigned char>(row[bit >> 3] | v << (8 - depth - (bit & 7)));
    }
}

// Row y as the file stores it, each pixel scale times, read through the
// pixel functions of the image's depth so that every record the library
// makes is written the way its pixels read.
template <int BPP>
void fillRow(const IMG &img, int y, const Layout &layout, ColourIndex &index, size_t scale,
             unsigned char *row, size_t rowBytes)
{
    const int width = img.width;
    const unsigned char *in = rowOf(img, y);
    if (layout.colorType == SPNG_COLOR_TYPE_TRUECOLOR) {
        unsigned char *p = row;
        for (int x = 0; x < width; x++) {
            pix c = imgint::colourAt<BPP>(img, x, y);
            for (size_t k = 0; k < scale; k++, p += 3) {
                p[0] = static_cast<unsigned char>(c >> 16);
                p[1] = static_cast<unsigned char>(c >> 8);
                p[2] = static_cast<unsigned char>(c);
            }
        }
        return;
    }
    // The padding bits of the last byte stay 0.
    std::memset(row, 0, rowBytes);
    const unsigned depth = layout.bitDepth;
    auto put = [&](int x, unsigned v) {
        auto at = static_cast<size_t>(x) * scale;
        if (depth == 8) {
            std::memset(row + at, static_cast<int>(v), scale);
        } else {
            putPacked(row, at, scale, v, depth);
        }
    };
    if (layout.colorType == SPNG_COLOR_TYPE_INDEXED) {
        pix last = ColourIndex::EMPTY;
        uint8_t at = 0;
        for (int x = 0; x < width; x++) {
            pix c = colourIn<BPP>(img, in, x, y);
            if (c != last) {
                // Every colour was entered when the layout was chosen.
                (void)index.find(c, &at);
                last = c;
            }
            put(x, at);
        }
    } else if (img.type == IMG_GRAY) {
        unsigned step = 255u / ((1u << depth) - 1);
        for (int x = 0; x < width; x++) {
            put(x, grayIn<BPP>(img, in, x, y) / step);
        }
    } else {
        for (int x = 0; x < width; x++) {
            put(x, imgint::monoAt<BPP>(img, x, y) ? 1 : 0);
        }
    }
}

// Whether img enlarged by scale is still a size an image may have.
bool scalable(const IMG &img, int scale)
{
    uint64_t width = 0, height = 0;
    return scale >= 1 &&
           imgint::sizeMul(static_cast<uint64_t>(img.width), static_cast<uint64_t>(scale), &width) &&
           imgint::sizeMul(static_cast<uint64_t>(img.height), static_cast<uint64_t>(scale), &height) &&
           width <= INT32_MAX && height <= INT32_MAX;
}

// A compact picture whose stored rows take this many bytes or more is
// compressed in strips of rows, on threads of their own at once: one zlib
// stream, each strip's deflate data ending on a byte (a sync flush) but the
// last, so that the strips follow one another as they are, and the stream's
// Adler-32 put together from theirs. A strip cannot refer back into the one
// before it, which costs a few bytes at each seam. Up to STRIP_MAX_BYTES,
// all the rows are held at once.
constexpr uint64_t STRIP_MIN_BYTES = uint64_t{1} << 18;
constexpr uint64_t STRIP_MAX_BYTES = uint64_t{1} << 26;
constexpr size_t STRIPS = 4;
// zlib's header for a 32 KiB window and its fast levels, as deflate writes it.
constexpr std::array<unsigned char, 2> ZLIB_FAST_HEADER = {0x78, 0x5E};

// One chunk: its length, type, data and CRC.
bool writeChunk(int fd, const char (&type)[5], const unsigned char *data, size_t n)
{
    std::array<unsigned char, 8> head{};
    putBig32(head.data(), static_cast<uint32_t>(n));
    std::memcpy(head.data() + 4, type, 4);
    uLong crc = crc32(crc32(0, nullptr, 0), head.data() + 4, 4);
    if (n > 0) {
        crc = crc32_z(crc, data, n);
    }
    std::array<unsigned char, 4> tail{};
    putBig32(tail.data(), static_cast<uint32_t>(crc));
    return imgint::writeAll(fd, head.data(), head.size()) && (n == 0 || imgint::writeAll(fd, data, n)) &&
           imgint::writeAll(fd, tail.data(), tail.size());
}

struct Strip {
    unsigned char *in = nullptr;  // its stored rows, filled by the strip's own thread
    size_t size = 0;
    int firstRow = 0, endRow = 0;  // the picture's rows it holds, each scale times
    bool last = false;
    std::vector<unsigned char> out;
    uLong adler = 0;
    bool done = false;
};

// Fills the strip's stored rows, each behind its filter byte (0: none),
// each of the picture's rows scale times.
template <int BPP>
void fillStrip(const IMG &img, const Layout &layout, ColourIndex &index, size_t scale, size_t rowBytes,
               Strip &strip)
{
    const size_t stride = rowBytes + 1;
    for (int y = strip.firstRow; y < strip.endRow; y++) {
        unsigned char *first = strip.in + static_cast<size_t>(y - strip.firstRow) * scale * stride;
        // Every colour was entered when the layout was chosen, so the
        // strips only look colours up.
        fillRow<BPP>(img, y, layout, index, scale, first + 1, rowBytes);
        for (size_t k = 1; k < scale; k++) {
            std::memcpy(first + k * stride, first, stride);
        }
    }
}

void deflateStrip(Strip &strip)
{
    z_stream z{};
    if (strip.size > UINT32_MAX || deflateInit2(&z, COMPACT_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    try {
        // The bound holds a finished stream; a sync flush adds its empty block.
        strip.out.resize(deflateBound(&z, static_cast<uLong>(strip.size)) + 16);
    } catch (const std::bad_alloc &) {
        deflateEnd(&z);
        return;
    }
    z.next_in = strip.in;
    z.avail_in = static_cast<uInt>(strip.size);
    z.next_out = strip.out.data();
    z.avail_out = static_cast<uInt>(strip.out.size());
    int e = deflate(&z, strip.last ? Z_FINISH : Z_SYNC_FLUSH);
    strip.done = (strip.last ? e == Z_STREAM_END : e == Z_OK) && z.avail_in == 0;
    strip.out.resize(strip.out.size() - z.avail_out);
    deflateEnd(&z);
    strip.adler = adler32_z(adler32(0, nullptr, 0), strip.in, strip.size);
}

// The file of a compact picture whose rows are stored without filters,
// compressed in strips (see STRIP_MIN_BYTES).
template <int BPP>
bool encodeInStrips(const IMG &img, int fd, const Layout &layout, ColourIndex &index, size_t scale,
                    const spng_ihdr &ihdr, size_t rowBytes)
{
    const size_t stride = rowBytes + 1;  // each row behind its filter byte, 0 for none
    const size_t rows = ihdr.height;
    std::vector<unsigned char> raw;
    try {
        raw.assign(stride * rows, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    std::array<Strip, STRIPS> strips{};
    const int rowsEach = (img.height + static_cast<int>(STRIPS) - 1) / static_cast<int>(STRIPS);
    size_t used = 0;
    for (int from = 0; used < STRIPS && from < img.height; used++, from += rowsEach) {
        Strip &strip = strips[used];
        strip.firstRow = from;
        strip.endRow = std::min(img.height, from + rowsEach);
        strip.in = raw.data() + static_cast<size_t>(from) * scale * stride;
        strip.size = static_cast<size_t>(strip.endRow - from) * scale * stride;
        strip.last = strip.endRow == img.height;
    }
    auto work = [&](Strip &strip) {
        fillStrip<BPP>(img, layout, index, scale, rowBytes, strip);
        deflateStrip(strip);
    };
    std::vector<std::thread> helpers;
    size_t started = 1;
    for (; started < used; started++) {
        try {
            helpers.emplace_back(work, std::ref(strips[started]));
        } catch (const std::exception &) {
            break;
        }
    }
    // Where no more threads could be had, this one does the rest.
    for (size_t i = started; i < used; i++) {
        work(strips[i]);
    }
    work(strips[0]);
    for (std::thread &t : helpers) {
        t.join();
    }
    std::vector<unsigned char> data(ZLIB_FAST_HEADER.begin(), ZLIB_FAST_HEADER.end());
    uLong adler = adler32(0, nullptr, 0);
    for (size_t i = 0; i < used; i++) {
        if (!strips[i].done) {
            return false;
        }
        data.insert(data.end(), strips[i].out.begin(), strips[i].out.end());
        adler = adler32_combine(adler, strips[i].adler, static_cast<z_off_t>(strips[i].size));
    }
    std::array<unsigned char, 4> check{};
    putBig32(check.data(), static_cast<uint32_t>(adler));
    data.insert(data.end(), check.begin(), check.end());

    std::array<unsigned char, 13> head{};
    putBig32(head.data(), ihdr.width);
    putBig32(head.data() + 4, ihdr.height);
    head[8] = ihdr.bit_depth;
    head[9] = ihdr.color_type;
    std::vector<unsigned char> plte;
    for (pix c : layout.palette) {
        plte.insert(plte.end(), {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                 static_cast<unsigned char>(c)});
    }
    return imgint::writeAll(fd, PNG_SIGNATURE.data(), PNG_SIGNATURE.size()) &&
           writeChunk(fd, "IHDR", head.data(), head.size()) &&
           (plte.empty() || writeChunk(fd, "PLTE", plte.data(), plte.size())) &&
           writeChunk(fd, "IDAT", data.data(), data.size()) && writeChunk(fd, "IEND", nullptr, 0);
}

// Writes img to fd, each pixel a scale x scale block (scalable); compact
// picks the layout of the fewest bits that hold its pixels.
bool encode(const IMG &img, int fd, bool compact, int scale)
{
    uint64_t width = static_cast<uint64_t>(img.width) * static_cast<uint64_t>(scale);
    uint64_t height = static_cast<uint64_t>(img.height) * static_cast<uint64_t>(scale);
    SpngEncoder encoder;
    spng_ctx *ctx = encoder.ctx;
    if (ctx == nullptr) {
        return false;
    }
    ColourIndex index;
    Layout layout = plainLayout(img);
    if (compact) {
        imgint::withDepth(img.bpp, [&](auto depth) {
            constexpr int BPP = decltype(depth)::value;
            if (img.type == IMG_GRAY) {
                layout.bitDepth = grayDepth<BPP>(img);
            } else if (img.type == IMG_COLOR) {
                layout = colourLayout<BPP>(img, index);
            }
        });
    }
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.color_type = layout.colorType;
    ihdr.bit_depth = layout.bitDepth;
    uint64_t bits = 0;
    uint64_t channels = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 1;
    if (!imgint::sizeMul(uint64_t{ihdr.width} * channels, ihdr.bit_depth, &bits) ||
        bits / 8 > imgint::SIZE_LIMIT) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>((bits + 7) / 8);
    const bool unfiltered = compact && (layout.colorType == SPNG_COLOR_TYPE_INDEXED || layout.bitDepth < 8);
    const uint64_t stored = (uint64_t{rowBytes} + 1) * height;
    if (unfiltered && stored >= STRIP_MIN_BYTES && stored <= STRIP_MAX_BYTES) {
        bool written = false;
        imgint::withDepth(img.bpp, [&](auto depth) {
            written = encodeInStrips<decltype(depth)::value>(img, fd, layout, index, static_cast<size_t>(scale),
                                                             ihdr, rowBytes);
        });
        return written;
    }
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
    if (!row || spng_set_png_stream(ctx, writeToFile, &fd) != 0 || spng_set_ihdr(ctx, &ihdr) != 0) {
        return false;
    }
    if (!layout.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<uint32_t>(layout.palette.size());
        for (size_t i = 0; i < layout.palette.size(); i++) {
            pix c = layout.palette[i];
            plte.entries[i] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c), 255};
        }
        if (spng_set_plte(ctx, &plte) != 0) {
            return false;
        }
    }
    // Palette indexes and samples of less than a byte gain nothing from the
    // row filters, whose choice is most of what writing costs; and a fast
    // level finds the rows and pixels such pictures repeat all the same.
    if (unfiltered &&
        (spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING) != 0 ||
         spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, COMPACT_LEVEL) != 0)) {
        return false;
    }
    if (spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) !=
        0) {
        return false;
    }
    int e = 0;
    for (int y = 0; y < img.height && e == 0; y++) {
        imgint::withDepth(img.bpp, [&](auto depth) {
            fillRow<decltype(depth)::value>(img, y, layout, index, static_cast<size_t>(scale), row.get(),
                                            rowBytes);
        });
        for (int k = 0; k < scale && e == 0; k++) {
            e = spng_encode_row(ctx, row.get(), rowBytes);
        }
    }
    // The last row finishes the file; any other result is a failure.
    return e == SPNG_EOI;
}

int save(IMG img, const char *path, bool compact, int scale)
{
    if (!path || !isWritable(img) || !scalable(img, scale)) {
        return 0;
    }
    imgint::FileDescriptor file;
    if (!imgint::createForWriting(file, path)) {
        return 0;
    }
    bool ok = encode(img, file.fd, compact, scale);
    bool closed = imgint::closeChecked(file);
    return ok && closed ? 1 : 0;
}

}  // namespace

int pngSave(IMG img, const char *path) { return save(img, path, false, 1); }

int pngSaveCompact(IMG img, const char *path, int scale) { return save(img, path, true, scale); }
