// PNG writer through libspng: 1-bit gray for IMG_MONO (and any type but 2
// and 3, as the BMP writer does), 8-bit gray for IMG_GRAY, 8-bit RGB for
// IMG_COLOR, encoded a row at a time. The compact writer picks the fewest
// bits that hold the same pixels (or takes the colours it is told of): a
// picture of a few grays or colours has rows a fraction of the size, which
// is most of what encoding it costs. Those it compresses itself, in memory,
// a large one in strips on several threads at once.
//
// Every write is checked, the close included: a full disk must never pass for
// a saved file.
#include <algorithm>
#include <array>
#include <atomic>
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
// level searches far longer for a few bytes more. Where this library
// compresses them itself, a row the same as the one above is stored as the
// Up filter's zeros, and runs alone are looked for, which finds those rows
// and the runs of a pixel's copies and of a flat background in a fraction
// of the time, for a few bytes more.
constexpr int COMPACT_LEVEL = 2;
constexpr int COMPACT_STRATEGY = Z_RLE;
constexpr unsigned char FILTER_NONE = 0;
constexpr unsigned char FILTER_UP = 2;

// PNG holds no empty image.
bool isWritable(const IMG &img) { return img.width > 0 && img.height > 0 && imgint::isWritable(img); }

// The colours of a picture (0x00RRGGBB, what the file stores of a pixel),
// up to a palette's 256, each with its index: an open-addressing table twice
// the palette's size, so that a lookup takes a probe or two.
struct ColourIndex {
    static constexpr size_t SLOTS = 512;
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;  // no 0x00RRGGBB value
    std::array<uint32_t, SLOTS> colour;
    std::array<uint8_t, SLOTS> index{};
    std::vector<pix> colours;
    ColourIndex() { colour.fill(EMPTY); }

    static size_t slotOf(pix c) { return static_cast<size_t>((c * 2654435761u) >> 23); }
    // The slot that holds c, or the empty one where it would go.
    size_t slotFor(pix c) const
    {
        size_t i = slotOf(c);
        while (colour[i] != c && colour[i] != EMPTY) {
            i = (i + 1) % SLOTS;
        }
        return i;
    }
    // The index of c, entered when new; false past 256 colours.
    bool enter(pix c, uint8_t *at)
    {
        size_t i = slotFor(c);
        if (colour[i] == EMPTY) {
            if (colours.size() == 256) {
                return false;
            }
            colour[i] = c;
            index[i] = static_cast<uint8_t>(colours.size());
            colours.push_back(c);
        }
        *at = index[i];
        return true;
    }
    // The index of c, or -1 when it was never entered.
    int find(pix c) const
    {
        size_t i = slotFor(c);
        return colour[i] == EMPTY ? -1 : index[i];
    }
};

// How the file stores the pixels: its colour type and bit depth; for a
// palette file, the colours by index; each gray's sample (its index in a
// palette file), -1 for a gray the file may not hold.
struct Layout {
    uint8_t colorType = SPNG_COLOR_TYPE_GRAYSCALE;
    uint8_t bitDepth = 8;
    ColourIndex palette;
    std::array<int16_t, 256> graySample{};
};

// Gives a gray layout of bitDepth the samples of every gray it holds.
void allowEveryGray(Layout &l)
{
    const int step = l.bitDepth >= 8 ? 1 : 255 / ((1 << l.bitDepth) - 1);
    for (size_t g = 0; g < l.graySample.size(); g++) {
        const int gray = static_cast<int>(g);
        l.graySample[g] = static_cast<int16_t>(gray % step == 0 ? gray / step : -1);
    }
}

// The layout pngSave writes for a type.
Layout plainLayout(const IMG &img)
{
    Layout l;
    l.colorType = img.type == IMG_COLOR ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_GRAYSCALE;
    l.bitDepth = img.type == IMG_COLOR || img.type == IMG_GRAY ? 8 : 1;
    allowEveryGray(l);
    return l;
}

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

// The fewest bits per sample that hold every gray the table of seen grays
// marks: 2 when each is a multiple of 85, 4 of 17, else 8; these depths
// read back as gray, where 1 bit would read back as IMG_MONO.
uint8_t depthForGrays(const std::array<bool, 256> &seen)
{
    bool by85 = true, by17 = true;
    for (size_t g = 0; g < seen.size(); g++) {
        if (seen[g]) {
            by85 = by85 && g % 85 == 0;
            by17 = by17 && g % 17 == 0;
        }
    }
    return by85 ? 2 : (by17 ? 4 : 8);
}

// The compact layout of a gray picture: the depth its grays need.
template <int BPP>
Layout grayLayout(const IMG &img)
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
    Layout l;
    l.bitDepth = (seen & 1) == 0 ? 2 : ((seen & 2) == 0 ? 4 : 8);
    allowEveryGray(l);
    return l;
}

// A palette layout of the colours entered, in the fewest bits their count
// needs; each gray's sample is its index there, found without a lookup.
void usePalette(Layout &l)
{
    const size_t n = l.palette.colours.size();
    l.colorType = SPNG_COLOR_TYPE_INDEXED;
    l.bitDepth = n <= 2 ? 1 : (n <= 4 ? 2 : (n <= 16 ? 4 : 8));
    for (size_t g = 0; g < l.graySample.size(); g++) {
        l.graySample[g] = static_cast<int16_t>(l.palette.find(static_cast<pix>(g) * 0x010101u));
    }
}

// A palette layout for a picture of at most 256 colours, indexed in the
// order they are met; the RGB layout for one of more.
template <int BPP>
Layout colourLayout(const IMG &img)
{
    Layout l;
    for (int y = 0; y < img.height; y++) {
        const unsigned char *row = rowOf(img, y);
        pix last = ColourIndex::EMPTY;
        for (int x = 0; x < img.width; x++) {
            pix c = colourIn<BPP>(img, row, x, y);
            uint8_t at = 0;
            if (c != last && !l.palette.enter(c, &at)) {
                return plainLayout(img);
            }
            last = c;
        }
    }
    usePalette(l);
    return l;
}

// The layout pngSaveCompact picks for img.
Layout compactLayout(const IMG &img)
{
    Layout layout = plainLayout(img);
    imgint::withDepth(img.bpp, [&](auto depth) {
        constexpr int BPP = decltype(depth)::value;
        if (img.type == IMG_GRAY) {
            layout = grayLayout<BPP>(img);
        } else if (img.type == IMG_COLOR) {
            layout = colourLayout<BPP>(img);
        }
    });
    return layout;
}

// The layout for a picture of the n colours given, which only they fill:
// a palette of them for colour, the depth that holds the grays among them
// for gray.
Layout givenLayout(const IMG &img, const pix colours[], int n)
{
    Layout l = plainLayout(img);
    if (img.type == IMG_COLOR) {
        for (int i = 0; i < n; i++) {
            uint8_t at = 0;
            (void)l.palette.enter(colours[i] & 0xFFFFFFu, &at);
        }
        usePalette(l);
    } else if (img.type == IMG_GRAY) {
        std::array<bool, 256> seen{};
        for (int i = 0; i < n; i++) {
            pix g = colours[i] & 0xFFu;
            seen[g] = seen[g] || colours[i] == g * 0x010101u;
        }
        l.bitDepth = depthForGrays(seen);
        allowEveryGray(l);
        for (size_t g = 0; g < seen.size(); g++) {
            l.graySample[g] = seen[g] ? l.graySample[g] : int16_t{-1};
        }
    }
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

// The widest run of one sample, scale times over, that packRow packs in one
// step: with the fewer than 8 bits a step leaves, it fits 64.
constexpr size_t PACK_STEP_BITS = 56;

// Fills a stored row of width pixels, each scale times, with the samples
// sampleOf gives (each below 2^depth), first pixel in the high bits and the
// padding bits of the last byte 0. False when sampleOf gives -1.
template <typename SampleOf>
IMGINT_INLINE bool packRow(int width, size_t scale, unsigned depth, unsigned char *row, size_t rowBytes,
                           SampleOf sampleOf)
{
    if (depth == 8) {
        for (int x = 0; x < width; x++) {
            int v = sampleOf(x);
            if (v < 0) {
                return false;
            }
            if (scale == 1) {
                row[x] = static_cast<unsigned char>(v);
            } else {
                std::memset(row + static_cast<size_t>(x) * scale, v, scale);
            }
        }
        return true;
    }
    const size_t bits = depth * scale;
    if (bits > PACK_STEP_BITS) {
        std::memset(row, 0, rowBytes);
        for (int x = 0; x < width; x++) {
            int v = sampleOf(x);
            if (v < 0) {
                return false;
            }
            putPacked(row, static_cast<size_t>(x) * scale, scale, static_cast<unsigned>(v), depth);
        }
        return true;
    }
    // Each sample's run of scale copies, packed once; the row is then a
    // stream of these runs, a byte out for every 8 bits gathered.
    std::array<uint64_t, 16> run{};
    for (unsigned v = 0; v < (1u << depth); v++) {
        for (size_t k = 0; k < scale; k++) {
            run[v] = run[v] << depth | v;
        }
    }
    uint64_t gathered = 0;
    size_t pending = 0;
    unsigned char *out = row;
    for (int x = 0; x < width; x++) {
        int v = sampleOf(x);
        if (v < 0) {
            return false;
        }
        gathered = gathered << bits | run[static_cast<size_t>(v)];
        for (pending += bits; pending >= 8;) {
            pending -= 8;
            *out++ = static_cast<unsigned char>(gathered >> pending);
        }
    }
    if (pending > 0) {
        *out = static_cast<unsigned char>(gathered << (8 - pending));
    }
    return true;
}

// Row y as the file stores it, each pixel scale times, read through the
// pixel functions of the image's depth so that every record the library
// makes is written the way its pixels read. False when a pixel is none the
// layout holds.
template <int BPP>
bool fillRow(const IMG &img, int y, const Layout &layout, size_t scale, unsigned char *row, size_t rowBytes)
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
        return true;
    }
    const unsigned depth = layout.bitDepth;
    if (layout.colorType == SPNG_COLOR_TYPE_INDEXED) {
        pix last = ColourIndex::EMPTY;
        int at = -1;
        return packRow(width, scale, depth, row, rowBytes, [&](int x) {
            pix c = colourIn<BPP>(img, in, x, y);
            if (c == (c & 0xFFu) * 0x010101u) {
                return static_cast<int>(layout.graySample[c & 0xFFu]);
            }
            if (c != last) {
                at = layout.palette.find(c);
                last = c;
            }
            return at;
        });
    }
    if (img.type == IMG_GRAY) {
        return packRow(width, scale, depth, row, rowBytes, [&](int x) {
            return static_cast<int>(layout.graySample[grayIn<BPP>(img, in, x, y) & 0xFFu]);
        });
    }
    return packRow(width, scale, depth, row, rowBytes, [&](int x) { return imgint::monoAt<BPP>(img, x, y); });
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

// A compact picture whose rows are stored without filters is compressed
// here, in memory, and written with one write: one zlib stream, and from
// STRIP_MIN_BYTES of stored rows on, in STRIPS strips of rows on up to
// STRIP_THREADS threads at once, each strip's deflate data ending on a byte
// (a sync flush) but the last, so that the strips follow one another as they
// are, and the stream's Adler-32 put together from theirs. A strip cannot
// refer back into the one before it, which costs a few bytes at each seam. A
// strip gathers its rows CHUNK_BYTES at a time, so that only the compressed
// data is held; past STRIP_MAX_BYTES of stored rows the file is written as it
// is made.
constexpr uint64_t STRIP_MIN_BYTES = uint64_t{1} << 18;
constexpr uint64_t STRIP_MAX_BYTES = uint64_t{1} << 26;
constexpr size_t STRIPS = 8;
constexpr size_t STRIP_THREADS = 4;
constexpr size_t CHUNK_BYTES = size_t{1} << 16;
// zlib's header for a 32 KiB window, as deflate writes it for runs alone.
constexpr std::array<unsigned char, 2> ZLIB_RUNS_HEADER = {0x78, 0x01};

// Starts a chunk of the type at the end of file; endChunk puts in its
// length and CRC once its data follows.
size_t beginChunk(std::vector<unsigned char> &file, const char (&type)[5])
{
    size_t at = file.size();
    file.resize(at + 4);
    file.insert(file.end(), type, type + 4);
    return at;
}

void endChunk(std::vector<unsigned char> &file, size_t at)
{
    const size_t n = file.size() - at - 8;
    putBig32(&file[at], static_cast<uint32_t>(n));
    uLong crc = crc32_z(crc32(0, nullptr, 0), &file[at + 4], n + 4);
    file.resize(file.size() + 4);
    putBig32(&file[file.size() - 4], static_cast<uint32_t>(crc));
}

// zlib's memory, written through as soon as it is had. zlib reads some of
// its tables before it first writes them, and memory never written reads
// from the system's one page of zeros, which every later write must then
// copy while each other thread of the process waits.
voidpf writtenMemory(voidpf, uInt items, uInt size)
{
    // Through new, which a compiler cannot turn into calloc, whose memory
    // is the unwritten kind.
    return new (std::nothrow) unsigned char[static_cast<size_t>(items) * size]();
}

void freeMemory(voidpf, voidpf p) { delete[] static_cast<unsigned char *>(p); }

z_stream withWrittenMemory()
{
    z_stream z{};
    z.zalloc = writtenMemory;
    z.zfree = freeMemory;
    return z;
}

// A raw deflate stream at the compact level, ended with the record, and a
// strip's work buffer beside it.
struct Deflater {
    z_stream z = withWrittenMemory();
    bool started = deflateInit2(&z, COMPACT_LEVEL, Z_DEFLATED, -15, 8, COMPACT_STRATEGY) == Z_OK;
    std::vector<unsigned char> chunk;
    Deflater() = default;
    ~Deflater()
    {
        if (started) {
            deflateEnd(&z);
        }
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
};

// This thread's deflater, made once and reset for each strip, with a
// buffer of at least chunkBytes; null when either cannot be had. Made
// afresh for every picture, its memory, more than a small picture's, would
// be taken and given back each time, which on a system that hands it back
// and forth costs every thread of the process a pause.
Deflater *threadDeflater(size_t chunkBytes)
{
    thread_local Deflater deflater;
    if (!deflater.started || deflateReset(&deflater.z) != Z_OK) {
        return nullptr;
    }
    try {
        if (deflater.chunk.size() < chunkBytes) {
            deflater.chunk.resize(chunkBytes);
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return &deflater;
}

// Deflates all the input z holds, with the flush given, onto out's first
// produced bytes, growing out as it needs.
bool deflateInto(z_stream &z, int flush, std::vector<unsigned char> &out, size_t &produced)
{
    constexpr size_t OUT_STEP = size_t{1} << 15;
    for (;;) {
        if (out.size() - produced < OUT_STEP) {
            try {
                out.resize(produced + std::max(OUT_STEP, produced / 2));
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - produced, UINT32_MAX));
        int e = deflate(&z, flush);
        produced = static_cast<size_t>(z.next_out - out.data());
        if (e == Z_STREAM_END) {
            return true;
        }
        // Z_BUF_ERROR: nothing more to do with the room it had.
        if (e != Z_OK && e != Z_BUF_ERROR) {
            return false;
        }
        if (flush != Z_FINISH && z.avail_in == 0 && z.avail_out != 0) {
            return true;
        }
        if (e == Z_BUF_ERROR && z.avail_out != 0) {
            return false;
        }
    }
}

struct Strip {
    int firstRow = 0, endRow = 0;  // the picture's rows it holds, each scale times
    bool last = false;
    std::vector<unsigned char> out;
    uLong adler = 0;  // of its stored rows
    bool done = false;
};

// Fills and compresses the strip's stored rows, each of the picture's rows
// scale times, each behind its filter byte: none, or Up for a row the same
// as the one above in the strip.
template <int BPP>
void encodeStrip(const IMG &img, const Layout &layout, size_t scale, size_t rowBytes, Strip &strip)
{
    const size_t stride = rowBytes + 1;
    const size_t chunkRows = std::max<size_t>(1, CHUNK_BYTES / stride);
    std::unique_ptr<unsigned char[]> rows(new (std::nothrow) unsigned char[2 * stride]);
    Deflater *deflater = threadDeflater(chunkRows * stride);
    if (!rows || deflater == nullptr) {
        return;
    }
    z_stream &z = deflater->z;
    unsigned char *chunk = deflater->chunk.data();
    unsigned char *row = rows.get(), *above = rows.get() + stride;
    row[0] = FILTER_NONE;
    // The Adler-32 of the stored rows, a row at a time: one of the Up
    // filter's zeros is the same every time.
    uLong adler = adler32(0, nullptr, 0), upAdler = 0;
    bool haveUpAdler = false;
    size_t held = 0, produced = 0;
    auto pass = [&](int flush) {
        const size_t n = held * stride;
        held = 0;
        z.next_in = chunk;
        z.avail_in = static_cast<uInt>(n);
        return deflateInto(z, flush, strip.out, produced);
    };
    for (int y = strip.firstRow; y < strip.endRow; y++) {
        if (!fillRow<BPP>(img, y, layout, scale, row + 1, rowBytes)) {
            return;
        }
        const bool repeated = y > strip.firstRow && std::memcmp(row + 1, above + 1, rowBytes) == 0;
        for (size_t k = 0; k < scale; k++) {
            if (held == chunkRows && !pass(Z_NO_FLUSH)) {
                return;
            }
            unsigned char *to = chunk + held * stride;
            if (k == 0 && !repeated) {
                std::memcpy(to, row, stride);
                adler = adler32_z(adler, to, stride);
            } else {
                to[0] = FILTER_UP;
                std::memset(to + 1, 0, rowBytes);
                if (!haveUpAdler) {
                    upAdler = adler32_z(adler32(0, nullptr, 0), to, stride);
                    haveUpAdler = true;
                }
                adler = adler32_combine(adler, upAdler, static_cast<z_off_t>(stride));
            }
            held++;
        }
        std::swap(row, above);
        row[0] = FILTER_NONE;
    }
    if (!pass(strip.last ? Z_FINISH : Z_SYNC_FLUSH)) {
        return;
    }
    strip.out.resize(produced);
    strip.adler = adler;
    strip.done = true;
}

// The file of a compact picture whose rows are stored without filters (see
// STRIP_MIN_BYTES), made in file.
template <int BPP>
bool encodeInMemory(const IMG &img, const Layout &layout, size_t scale, const spng_ihdr &ihdr,
                    size_t rowBytes, uint64_t stored, std::vector<unsigned char> &file)
{
    std::array<Strip, STRIPS> strips{};
    const int count = stored >= STRIP_MIN_BYTES ? static_cast<int>(STRIPS) : 1;
    const int rowsEach = (img.height + count - 1) / count;
    size_t used = 0;
    for (int from = 0; used < STRIPS && from < img.height; used++, from += rowsEach) {
        Strip &strip = strips[used];
        strip.firstRow = from;
        strip.endRow = std::min(img.height, from + rowsEach);
        strip.last = strip.endRow == img.height;
    }
    // Each thread takes the next strip left, so that the strips of busy
    // rows, slower to compress than a plain background, spread over them.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < used; i = next++) {
            encodeStrip<BPP>(img, layout, scale, rowBytes, strips[i]);
        }
    };
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < std::min(used, STRIP_THREADS); k++) {
        try {
            helpers.emplace_back(work);
        } catch (const std::exception &) {
            // Where no more threads can be had, those there are do the rest.
            break;
        }
    }
    work();
    for (std::thread &t : helpers) {
        t.join();
    }
    size_t compressed = 0;
    for (size_t i = 0; i < used; i++) {
        if (!strips[i].done) {
            return false;
        }
        compressed += strips[i].out.size();
    }
    try {
        file.reserve(compressed + 128 + 3 * layout.palette.colours.size());
        file.assign(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end());
        size_t at = beginChunk(file, "IHDR");
        file.resize(file.size() + 13);
        unsigned char *head = &file[at + 8];
        putBig32(head, ihdr.width);
        putBig32(head + 4, ihdr.height);
        head[8] = ihdr.bit_depth;
        head[9] = ihdr.color_type;
        endChunk(file, at);
        if (layout.colorType == SPNG_COLOR_TYPE_INDEXED) {
            at = beginChunk(file, "PLTE");
            for (pix c : layout.palette.colours) {
                file.insert(file.end(), {static_cast<unsigned char>(c >> 16),
                                         static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)});
            }
            endChunk(file, at);
        }
        at = beginChunk(file, "IDAT");
        file.insert(file.end(), ZLIB_RUNS_HEADER.begin(), ZLIB_RUNS_HEADER.end());
        uLong adler = adler32(0, nullptr, 0);
        for (size_t i = 0; i < used; i++) {
            const Strip &strip = strips[i];
            file.insert(file.end(), strip.out.begin(), strip.out.end());
            const uint64_t rows = static_cast<uint64_t>(strip.endRow - strip.firstRow) * scale;
            adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(rows * (rowBytes + 1)));
        }
        file.resize(file.size() + 4);
        putBig32(&file[file.size() - 4], static_cast<uint32_t>(adler));
        endChunk(file, at);
        endChunk(file, beginChunk(file, "IEND"));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Writes img to fd as it is made, through libspng, each pixel a scale x
// scale block (scalable); filtered unless stored without filters.
template <int BPP>
bool encodeStreaming(const IMG &img, int fd, const Layout &layout, int scale, spng_ihdr ihdr, size_t rowBytes,
                     bool unfiltered)
{
    SpngEncoder encoder;
    spng_ctx *ctx = encoder.ctx;
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
    if (ctx == nullptr || !row || spng_set_png_stream(ctx, writeToFile, &fd) != 0 ||
        spng_set_ihdr(ctx, &ihdr) != 0) {
        return false;
    }
    if (layout.colorType == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        const std::vector<pix> &colours = layout.palette.colours;
        plte.n_entries = static_cast<uint32_t>(colours.size());
        for (size_t i = 0; i < colours.size(); i++) {
            pix c = colours[i];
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
    if (unfiltered && (spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING) != 0 ||
                       spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, COMPACT_LEVEL) != 0)) {
        return false;
    }
    if (spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) !=
        0) {
        return false;
    }
    int e = 0;
    for (int y = 0; y < img.height && e == 0; y++) {
        if (!fillRow<BPP>(img, y, layout, static_cast<size_t>(scale), row.get(), rowBytes)) {
            return false;
        }
        for (int k = 0; k < scale && e == 0; k++) {
            e = spng_encode_row(ctx, row.get(), rowBytes);
        }
    }
    // The last row finishes the file; any other result is a failure.
    return e == SPNG_EOI;
}

// Writes img to path in the layout, each pixel a scale x scale block
// (scalable); compact stores palette indexes and samples of less than a
// byte without row filters.
bool write(const IMG &img, const char *path, const Layout &layout, bool compact, int scale)
{
    uint64_t width = static_cast<uint64_t>(img.width) * static_cast<uint64_t>(scale);
    uint64_t height = static_cast<uint64_t>(img.height) * static_cast<uint64_t>(scale);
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
    bool ok = false;
    imgint::FileDescriptor file;
    if (unfiltered && stored <= STRIP_MAX_BYTES) {
        std::vector<unsigned char> bytes;
        imgint::withDepth(img.bpp, [&](auto depth) {
            ok = encodeInMemory<decltype(depth)::value>(img, layout, static_cast<size_t>(scale), ihdr,
                                                        rowBytes, stored, bytes);
        });
        ok = ok && imgint::createForWriting(file, path) &&
             imgint::writeAll(file.fd, bytes.data(), bytes.size());
    } else if (imgint::createForWriting(file, path)) {
        imgint::withDepth(img.bpp, [&](auto depth) {
            ok = encodeStreaming<decltype(depth)::value>(img, file.fd, layout, scale, ihdr, rowBytes,
                                                         unfiltered);
        });
    }
    bool closed = file.fd < 0 || imgint::closeChecked(file);
    return ok && closed;
}

// The checks every writer makes, then the layout makeLayout picks, written.
template <typename MakeLayout>
int save(IMG img, const char *path, bool compact, int scale, MakeLayout makeLayout)
{
    if (!path || !isWritable(img) || !scalable(img, scale)) {
        return 0;
    }
    return write(img, path, makeLayout(), compact, scale) ? 1 : 0;
}

}  // namespace

int pngSave(IMG img, const char *path)
{
    return save(img, path, false, 1, [&] { return plainLayout(img); });
}

int pngSaveCompact(IMG img, const char *path, int scale)
{
    return save(img, path, true, scale, [&] { return compactLayout(img); });
}

int pngSaveCompactColors(IMG img, const char *path, const pix colors[], int n, int scale)
{
    if (colors == nullptr || n < 1 || n > 256) {
        return 0;
    }
    return save(img, path, true, scale, [&] {
        return img.type == IMG_COLOR || img.type == IMG_GRAY ? givenLayout(img, colors, n)
                                                             : compactLayout(img);
    });
}
