// BMP reader: uncompressed bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel,
// bit-field bitmaps of 16 and 32 bits with or without alpha (composited onto
// white, the paper of the device), run-length bitmaps of 8 and 4 bits, and
// the YUY2, Y41P, I420, YV12 and YVU9 luma/chroma layouts, behind Windows
// headers and the OS/2 1.x and 2.x ones; always read as IMG_COLOR and handed
// out row by row.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "imglib.h"
#include "bmp.h"
#include "fileio.h"
#include "pixels.h"
#include "readers.h"
#include "rows.h"
#include "sizes.h"

using imgint::sizeMul;

namespace {

// One little-endian field per read; bytes that the file lacks read as 0.
uint32_t readField(int fd, int bytes)
{
    unsigned char b[4] = {0, 0, 0, 0};
    imgint::readFully(fd, b, static_cast<uint64_t>(bytes));
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint16_t read16(int fd) { return static_cast<uint16_t>(readField(fd, 2)); }

uint32_t read32(int fd) { return readField(fd, 4); }

// How the pixel data is laid out.
enum class Layout { Palette, Rgb16, Rgb24, Rgb32, Fields, RunLength, Yuy2, Y41p, Planar };

// The masks of a bit-field file: red, green, blue and alpha, as stored from
// file offset 54 on, in the longer headers or behind a 40-byte one.
constexpr uint64_t MASKS_OFFSET = 54;
constexpr size_t MASK_COUNT = 4;
// The first header size that holds an alpha mask (the V3 header and longer).
constexpr uint32_t ALPHA_HEADER_SIZE = 56;
// The OS/2 1.x header, whose size and bit count fields are 16 bits wide and
// whose palette entries are 3 bytes.
constexpr uint32_t OS2_HEADER_SIZE = 12;
// The OS/2 2.x header: the 40-byte header's fields, cut short anywhere from
// 16 bytes on (the fields left out are 0), and 24 bytes of its own behind
// them. 40 bytes is the Windows header, and 52 and 56 are Windows' longer
// ones: those sizes are read as Windows files.
constexpr uint32_t OS2V2_MIN_SIZE = 16;
constexpr uint32_t OS2V2_MAX_SIZE = 64;
// The Windows compressions that hold a whole JPEG or PNG file, and the CMYK
// ones (plain and run-length coded); the reader takes none of them.
constexpr uint32_t BI_JPEG = 4;
constexpr uint32_t BI_PNG = 5;
constexpr uint32_t BI_CMYK_FIRST = 11;
constexpr uint32_t BI_CMYK_LAST = 13;
// The OS/2 2.x compressions that Windows gives other meanings: Huffman 1D
// coding of 1-bit pictures and 24-bit run-length coding.
constexpr uint32_t OS2_HUFFMAN = 3;
constexpr uint32_t OS2_RLE24 = 4;
// The run-length compressions, of 8 and of 4 bits per pixel.
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
// A run-length file is stored bottom row first while rows are handed out top
// first, so it is decoded whole at the first row: its palette indexes and a
// bit for each pixel the data sets, at most this many bytes (as an
// interlaced PNG's decoded rows).
constexpr uint64_t RUN_LENGTH_LIMIT = IMG_WORK_MEMORY_LIMIT;

// One channel of a bit-field pixel: its mask, where it starts and how many
// bits it spans (0 for no mask).
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

Channel channelOf(uint32_t mask)
{
    Channel c;
    c.mask = mask;
    if (mask == 0) {
        return c;
    }
    while (((mask >> c.shift) & 1) == 0) {
        c.shift++;
    }
    int top = 31;
    while (((mask >> top) & 1) == 0) {
        top--;
    }
    c.bits = top - c.shift + 1;
    return c;
}

// A colour channel as 8 bits: n bits shifted left by 8 - n, as the plain
// 16-bit layout reads them, so 5-5-5 masks read as that layout does; wider
// channels keep their top 8 bits.
uint32_t colourOf(const Channel &c, uint32_t pixel)
{
    uint32_t v = (pixel & c.mask) >> c.shift;
    return c.bits <= 8 ? v << (8 - c.bits) : v >> (c.bits - 8);
}

// An alpha channel scaled to 0..255, rounded, so that full alpha is opaque.
uint32_t alphaOf(const Channel &c, uint32_t pixel)
{
    uint64_t v = (pixel & c.mask) >> c.shift;
    uint64_t full = (uint64_t{1} << c.bits) - 1;
    return static_cast<uint32_t>((v * 255 + full / 2) / full);
}

// An open BMP reader's state. Every row is found by its offset: the
// uncompressed rows at stride bytes apart, the YUV samples where their
// layout puts them in the pixel data.
struct BmpState {
    imgint::FileDescriptor file;  // the file when the reader opened it itself
    int fd = -1;
    imgint::BlockReader blocks;
    uint64_t base = 0;  // file offset of the pixel data
    Layout layout = Layout::Palette;
    int bits = 0;
    int width = 0;
    int height = 0;
    bool topDown = false;
    uint64_t stride = 0;
    std::array<pix, IMG_BMP_PALETTE_SIZE> colours{};
    // Bit fields: red, green, blue, and alpha when alpha.bits is not 0.
    std::array<Channel, MASK_COUNT> channels{};
    // YUV: the bytes of pixel data that exist (the rest read as 0), and the
    // planar layouts' chroma planes and block size.
    uint64_t limit = 0;
    uint64_t uPlane = 0;
    uint64_t vPlane = 0;
    int block = 1;
    std::vector<unsigned char> buffer;
    // Run-length: whether its runs are of 4-bit pixels, the pixel data's
    // bytes, and once decoded each pixel's palette index and whether the data
    // set it (stored rows, bottom first).
    bool rle4 = false;
    bool tooLarge = false;
    uint64_t dataSize = 0;
    bool decoded = false;
    std::unique_ptr<unsigned char[]> indexes;
    std::unique_ptr<unsigned char[]> isSet;
};

// The buffer for n bytes of one window; windows are at most a row, whose
// size the open checked.
unsigned char *windowBuffer(BmpState &s, uint64_t n)
{
    if (s.buffer.size() < n + 1) {
        s.buffer.resize(static_cast<size_t>(n + 1));
    }
    return s.buffer.data();
}

void readUncompressedRow(BmpState &s, int y, int x0, int count, unsigned char *out)
{
    uint64_t r = static_cast<uint64_t>(s.topDown ? y : s.height - 1 - y);
    uint64_t bits = static_cast<uint64_t>(s.bits);
    uint64_t first = static_cast<uint64_t>(x0) * bits / 8;
    uint64_t end = (static_cast<uint64_t>(x0 + count) * bits + 7) / 8;
    uint64_t at = s.base + r * s.stride + first;
    if (s.layout == Layout::Rgb24) {
        // The row format of IMG_COLOR: straight into the caller's buffer.
        imgint::readBlock(s.blocks, at, out, end - first);
        return;
    }
    unsigned char *row = windowBuffer(s, end - first);
    imgint::readBlock(s.blocks, at, row, end - first);
    if (s.layout == Layout::Rgb32) {
        for (size_t i = 0; i < static_cast<size_t>(count); i++) {
            std::memcpy(out + 3 * i, row + 4 * i, 3);
        }
        return;
    }
    if (s.layout == Layout::Fields) {
        const Channel &alpha = s.channels[3];
        size_t bytes = static_cast<size_t>(s.bits / 8);
        for (size_t i = 0; i < static_cast<size_t>(count); i++) {
            const unsigned char *p = row + bytes * i;
            uint32_t pixel = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
            if (bytes == 4) {
                pixel |= (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
            }
            uint32_t a = alpha.bits == 0 ? 255 : alphaOf(alpha, pixel);
            auto channel = [&](size_t k) {
                uint32_t c = colourOf(s.channels[k], pixel);
                return alpha.bits == 0 ? c : imgint::overWhite(c, a);
            };
            imgint::putColour(out, i, channel(0), channel(1), channel(2));
        }
        return;
    }
    for (int i = 0; i < count; i++) {
        pix c = 0;
        switch (s.bits) {
        case 1: c = s.colours[(row[i >> 3] >> (7 - (i & 7))) & 1]; break;
        case 4: c = s.colours[(row[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F]; break;
        case 8: c = s.colours[row[i]]; break;
        default: {
            unsigned w = static_cast<unsigned>(row[2 * i]) | (static_cast<unsigned>(row[2 * i + 1]) << 8);
            c = static_cast<pix>(rgb2pix(static_cast<int>(((w >> 10) & 0x1F) << 3),
                                         static_cast<int>(((w >> 5) & 0x1F) << 3),
                                         static_cast<int>((w & 0x1F) << 3)));
            break;
        }
        }
        imgint::putColour(out, static_cast<size_t>(i), c);
    }
}

// n YUV sample bytes from offset on; those past the pixel data read as 0.
void readSamples(BmpState &s, uint64_t offset, unsigned char *buffer, uint64_t n)
{
    uint64_t inside = offset >= s.limit ? 0 : (s.limit - offset < n ? s.limit - offset : n);
    imgint::readBlock(s.blocks, s.base + offset, buffer, inside);
    std::memset(buffer + inside, 0, static_cast<size_t>(n - inside));
}

pix yuvPixel(int luma, int u, int v) { return static_cast<pix>(yuv2pix(luma, u - 128, v - 128)); }

void readYuvRow(BmpState &s, int y, int x0, int count, unsigned char *out)
{
    uint64_t w = static_cast<uint64_t>(s.width);
    uint64_t first = static_cast<uint64_t>(x0);
    uint64_t last = static_cast<uint64_t>(x0 + count);  // one past
    if (s.layout == Layout::Yuy2) {
        // Four bytes Y0 U Y1 V per pixel pair, rows top first, no alignment.
        uint64_t rowSize = 4 * ((w + 1) / 2);
        uint64_t g0 = first / 2, g1 = (last + 1) / 2;
        unsigned char *b = windowBuffer(s, 4 * (g1 - g0));
        readSamples(s, static_cast<uint64_t>(y) * rowSize + 4 * g0, b, 4 * (g1 - g0));
        for (int i = 0; i < count; i++) {
            const unsigned char *g = b + 4 * (static_cast<size_t>(i) / 2);
            imgint::putColour(out, static_cast<size_t>(i), yuvPixel(g[(i & 1) ? 2 : 0], g[1], g[3]));
        }
        return;
    }
    if (s.layout == Layout::Y41p) {
        // Twelve bytes per 8 pixels, rows bottom first.
        constexpr std::array<int, 8> lumaAt = {1, 3, 5, 7, 8, 9, 10, 11};
        uint64_t rowSize = 12 * ((w + 7) / 8);
        uint64_t g0 = first / 8, g1 = (last + 7) / 8;
        unsigned char *b = windowBuffer(s, 12 * (g1 - g0));
        readSamples(s, static_cast<uint64_t>(s.height - 1 - y) * rowSize + 12 * g0, b, 12 * (g1 - g0));
        for (int i = 0; i < count; i++) {
            const unsigned char *g = b + 12 * (static_cast<size_t>(i) / 8);
            int at = i % 8;
            int chroma = at < 4 ? 0 : 4;
            imgint::putColour(out, static_cast<size_t>(i),
                              yuvPixel(g[lumaAt[static_cast<size_t>(at)]], g[chroma], g[chroma + 2]));
        }
        return;
    }
    // Planar: a luma plane of W x H samples, then chroma planes with one
    // sample per block x block pixels, the blocks counted row by row.
    uint64_t b = static_cast<uint64_t>(s.block);
    uint64_t c0 = first / b, c1 = (last + b - 1) / b;
    uint64_t chromaRow = static_cast<uint64_t>(y) / b * ((w + b - 1) / b);
    uint64_t n = static_cast<uint64_t>(count);
    unsigned char *luma = windowBuffer(s, n + 2 * (c1 - c0));
    unsigned char *u = luma + n;
    unsigned char *v = u + (c1 - c0);
    readSamples(s, static_cast<uint64_t>(y) * w + first, luma, n);
    readSamples(s, s.uPlane + chromaRow + c0, u, c1 - c0);
    readSamples(s, s.vPlane + chromaRow + c0, v, c1 - c0);
    for (int i = 0; i < count; i++) {
        size_t k = static_cast<size_t>(i) / static_cast<size_t>(s.block);
        imgint::putColour(out, static_cast<size_t>(i), yuvPixel(luma[i], u[k], v[k]));
    }
}

// The bytes of run-length data, read in order through the block reader; 0
// past their end, where a command of zeros ends the line and the next ends
// nothing more, so the decoding stops at the data's end. A run whose pixels
// lie past that end sets none of them.
struct RunReader {
    BmpState &s;
    uint64_t at = 0;
    bool atEnd() const { return at >= s.dataSize; }
    unsigned next()
    {
        unsigned char b = 0;
        if (at < s.dataSize) {
            imgint::readBlock(s.blocks, s.base + at, &b, 1);
        }
        at++;
        return b;
    }
};

// Decodes the whole run-length picture into s.indexes and s.isSet. Runs and
// absolute runs past the row's end are cut off there, a delta past the
// picture ends it, and pixels the data never sets stay unset (white), those
// of a run the data's end cuts included.
imgint::Status decodeRunLength(BmpState &s)
{
    uint64_t w = static_cast<uint64_t>(s.width), h = static_cast<uint64_t>(s.height);
    if (s.tooLarge) {
        return {IMG_NO_MEMORY, "run-length BMP too large"};
    }
    uint64_t pixels = w * h;  // within RUN_LENGTH_LIMIT: checked at the open
    s.indexes.reset(new (std::nothrow) unsigned char[pixels]());
    s.isSet.reset(new (std::nothrow) unsigned char[(pixels + 7) / 8]());
    if (!s.indexes || !s.isSet) {
        return {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
    }
    auto put = [&s, w, h](uint64_t x, uint64_t row, unsigned index) {
        if (x < w && row < h) {
            uint64_t i = row * w + x;
            s.indexes[i] = static_cast<unsigned char>(index);
            s.isSet[i / 8] = static_cast<unsigned char>(s.isSet[i / 8] | (1u << (i % 8)));
        }
    };
    RunReader in{s};
    uint64_t x = 0, row = 0;
    while (row < h && !in.atEnd()) {
        unsigned count = in.next();
        if (count > 0 && in.atEnd()) {
            return {};  // a run without its index
        }
        unsigned value = in.next();
        if (count > 0) {
            // count pixels of one index, or of two alternating nibbles; those
            // past the row's end are dropped.
            uint64_t n = std::min<uint64_t>(count, x < w ? w - x : 0);
            for (uint64_t i = 0; i < n; i++) {
                put(x + i, row, s.rle4 ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            }
            x += count;
            continue;
        }
        switch (value) {
        case 0:  // end of line
            row++;
            x = 0;
            break;
        case 1:  // end of bitmap
            return {};
        case 2: {  // delta: right and up (rows are stored bottom first)
            unsigned dx = in.next(), dy = in.next();
            x += dx;
            row += dy;
            break;
        }
        default: {  // an absolute run of `value` pixels, padded to whole words
            uint64_t bytes = s.rle4 ? (value + 1) / 2 : value;
            unsigned b = 0;
            for (uint64_t i = 0; i < value; i++) {
                if (!s.rle4 || (i & 1) == 0) {
                    if (in.atEnd()) {
                        return {};
                    }
                    b = in.next();
                }
                put(x + i, row, s.rle4 ? ((i & 1) ? b & 0x0F : b >> 4) : b);
            }
            if (bytes & 1) {
                in.next();
            }
            x += value;
            break;
        }
        }
    }
    return {};
}

imgint::Status readRunLengthRow(BmpState &s, int y, int x0, int count, unsigned char *out)
{
    if (!s.decoded) {
        imgint::Status d = decodeRunLength(s);
        if (!imgint::succeeded(d)) {
            return d;
        }
        s.decoded = true;
    }
    uint64_t r = static_cast<uint64_t>(s.topDown ? y : s.height - 1 - y);
    uint64_t first = r * static_cast<uint64_t>(s.width) + static_cast<uint64_t>(x0);
    for (size_t i = 0; i < static_cast<size_t>(count); i++) {
        uint64_t at = first + i;
        bool set = (s.isSet[at / 8] >> (at % 8)) & 1;
        imgint::putColour(out, i, set ? s.colours[s.indexes[at]] : pix{0xFFFFFF});
    }
    return {};
}

void readBmpRow(BmpState &s, int y, int x0, int count, unsigned char *out)
{
    switch (s.layout) {
    case Layout::Palette:
    case Layout::Rgb16:
    case Layout::Rgb24:
    case Layout::Rgb32:
    case Layout::Fields: readUncompressedRow(s, y, x0, count, out); break;
    default: readYuvRow(s, y, x0, count, out); break;
    }
}

bool isYuv(uint32_t compression)
{
    return compression == IMG_FOURCC_YUY2 || compression == IMG_FOURCC_Y41P ||
           compression == IMG_FOURCC_I420 || compression == IMG_FOURCC_YV12 || compression == IMG_FOURCC_YVU9;
}

// The palette's colours as the rows' pixels.
void takePalette(BmpState &s, const RGBQUAD *palette)
{
    for (size_t i = 0; i < s.colours.size(); i++) {
        s.colours[i] = static_cast<pix>(rgb2pix(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
    }
}

// Fills s from the info header and the palette, or refuses a layout or
// size the reader does not take. Only sizes are judged here: nothing is
// allocated for the pixels.
imgint::Status setUp(BmpState &s, const BITMAPINFOHEADER &info, const RGBQUAD *palette)
{
    using imgint::refused;
    bool uncompressed = info.biCompression == IMG_BI_RGB || info.biCompression == IMG_FOURCC_DIB;
    bool fields = info.biCompression == IMG_BI_BITFIELDS || info.biCompression == IMG_BI_ALPHABITFIELDS;
    bool runLength = info.biCompression == BI_RLE8 || info.biCompression == BI_RLE4;
    if (!uncompressed && !fields && !runLength && !isYuv(info.biCompression)) {
        return refused("unknown BMP compression");
    }
    // A negative height marks rows stored top row first; its magnitude must
    // still be an int.
    if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == INT32_MIN) {
        return refused("no width or height in the BMP header");
    }
    s.topDown = info.biHeight < 0;
    s.width = info.biWidth;
    s.height = s.topDown ? -info.biHeight : info.biHeight;
    s.bits = info.biBitCount;
    // The image's own rows must fit the library's size limit, as must every
    // row read here.
    uint64_t imageRow = 0;
    if (!sizeMul(static_cast<uint64_t>(s.width), 3, &imageRow)) {
        return refused(imgint::TOO_LARGE_REASON);
    }
    if (runLength) {
        s.rle4 = info.biCompression == BI_RLE4;
        if (s.bits != (s.rle4 ? 4 : 8)) {
            return refused("run-length BMP of the wrong bit depth");
        }
        // The indexes and a bit per pixel, decoded whole.
        uint64_t pixels = 0, bytes = 0;
        if (!sizeMul(static_cast<uint64_t>(s.width), static_cast<uint64_t>(s.height), &pixels) ||
            !imgint::sizeAdd(pixels, (pixels + 7) / 8, &bytes)) {
            return refused(imgint::TOO_LARGE_REASON);
        }
        // A compressed picture: its decoded indexes, a byte a pixel, within
        // the library's decoding limit.
        imgint::Status limit =
            imgint::checkDecodeLimit(static_cast<uint64_t>(s.width), static_cast<uint64_t>(s.height), pixels);
        if (!imgint::succeeded(limit)) {
            return limit;
        }
        // Past the cap the header still gives the size; the first row fails.
        s.tooLarge = bytes > RUN_LENGTH_LIMIT;
        s.layout = Layout::RunLength;
        uint64_t size = imgint::fileSize(s.fd);
        s.dataSize = size > s.base ? size - s.base : 0;
        takePalette(s, palette);
        return {};
    }
    if (!uncompressed && !fields) {
        uint64_t w = static_cast<uint64_t>(s.width);
        uint64_t plane = w * static_cast<uint64_t>(s.height);
        switch (info.biCompression) {
        case IMG_FOURCC_YUY2: s.layout = Layout::Yuy2; break;
        case IMG_FOURCC_Y41P: s.layout = Layout::Y41p; break;
        case IMG_FOURCC_I420:
            s.layout = Layout::Planar;
            s.block = 2;
            s.uPlane = plane;
            s.vPlane = plane + plane / 4;
            break;
        case IMG_FOURCC_YV12:
            s.layout = Layout::Planar;
            s.block = 2;
            s.uPlane = plane + plane / 4;
            s.vPlane = plane;
            break;
        default:
            s.layout = Layout::Planar;
            s.block = 4;
            s.uPlane = plane + plane / 16;
            s.vPlane = plane;
            break;
        }
        // Bytes past the end of the file read as 0 like those past biSizeImage.
        uint64_t size = imgint::fileSize(s.fd);
        uint64_t left = size > s.base ? size - s.base : 0;
        s.limit = info.biSizeImage < left ? info.biSizeImage : left;
        return {};
    }
    if (fields) {
        if (s.bits != 16 && s.bits != 32) {
            return refused("BMP bit fields of neither 16 nor 32 bits");
        }
        s.layout = Layout::Fields;
        std::array<unsigned char, 4 * MASK_COUNT> masks{};
        imgint::readAt(s.fd, MASKS_OFFSET, masks.data(), masks.size());
        bool hasAlpha = info.biCompression == IMG_BI_ALPHABITFIELDS || info.biSize >= ALPHA_HEADER_SIZE;
        for (size_t i = 0; i < (hasAlpha ? MASK_COUNT : MASK_COUNT - 1); i++) {
            const unsigned char *m = masks.data() + 4 * i;
            s.channels[i] =
                channelOf(static_cast<uint32_t>(m[0]) | (static_cast<uint32_t>(m[1]) << 8) |
                          (static_cast<uint32_t>(m[2]) << 16) | (static_cast<uint32_t>(m[3]) << 24));
        }
    } else {
        switch (s.bits) {
        case 1:
        case 4:
        case 8: s.layout = Layout::Palette; break;
        case 16: s.layout = Layout::Rgb16; break;
        case 24: s.layout = Layout::Rgb24; break;
        case 32: s.layout = Layout::Rgb32; break;
        default: return refused("unknown BMP bit depth");
        }
    }
    if (!imgint::bmpStride(static_cast<uint64_t>(s.width), static_cast<uint64_t>(s.bits), &s.stride)) {
        return refused(imgint::TOO_LARGE_REASON);
    }
    takePalette(s, palette);
    return {};
}

imgint::Status openReader(imgint::RowReader *reader, std::shared_ptr<BmpState> state,
                          const BITMAPINFOHEADER &info, const RGBQUAD *palette)
{
    imgint::Status set = setUp(*state, info, palette);
    if (!imgint::succeeded(set)) {
        return set;
    }
    reader->type = IMG_COLOR;
    reader->width = state->width;
    reader->height = state->height;
    if (state->layout == Layout::RunLength) {
        reader->read = [state](int y, int x0, int count, unsigned char *out) {
            return readRunLengthRow(*state, y, x0, count, out);
        };
    } else {
        reader->read = [state](int y, int x0, int count, unsigned char *out) {
            readBmpRow(*state, y, x0, count, out);
            return imgint::Status{};
        };
    }
    reader->finish = nullptr;
    return {};
}

// The three bytes of each OS/2 1.x palette entry, blue first, from offset on.
void readTriples(int fd, uint64_t offset, RGBQUAD *palette, int bitCount)
{
    constexpr size_t ENTRY_BYTES = 3;
    std::array<unsigned char, IMG_BMP_PALETTE_SIZE * ENTRY_BYTES> bytes{};
    size_t entries = size_t{1} << bitCount;
    imgint::readAt(fd, offset, bytes.data(), entries * ENTRY_BYTES);
    for (size_t i = 0; i < entries; i++) {
        palette[i] = {bytes[ENTRY_BYTES * i], bytes[ENTRY_BYTES * i + 1], bytes[ENTRY_BYTES * i + 2], 0};
    }
}

// An OS/2 2.x header by its size: any from 16 to 64 bytes but the Windows ones.
bool isOs2v2Size(uint32_t size)
{
    return size >= OS2V2_MIN_SIZE && size <= OS2V2_MAX_SIZE && size != IMG_BMP_INFO_HEADER_SIZE &&
           size != 52 && size != ALPHA_HEADER_SIZE;
}

// Reads the info header that follows the file header, in any of the forms
// the reader takes, as the 40-byte header's fields, and the palette behind
// it (2^bits entries for 8 bits or fewer). The descriptor stands behind the
// file header.
imgint::Status readInfo(int fd, BITMAPINFOHEADER *info, RGBQUAD *palette)
{
    uint64_t at = IMG_BMP_FILE_HEADER_SIZE;
    uint32_t size = read32(fd);
    if (size == OS2_HEADER_SIZE) {
        // OS/2 1.x: 16-bit width, height, planes and bit count; 3-byte
        // palette entries.
        info->biSize = size;
        info->biWidth = read16(fd);
        info->biHeight = read16(fd);
        info->biPlanes = read16(fd);
        info->biBitCount = read16(fd);
        info->biCompression = IMG_BI_RGB;
        if (info->biBitCount <= 8) {
            readTriples(fd, at + size, palette, info->biBitCount);
        }
        return {};
    }
    bool os2v2 = isOs2v2Size(size);
    if (os2v2) {
        // The fields it holds, the rest 0.
        std::array<unsigned char, IMG_BMP_INFO_HEADER_SIZE> bytes{};
        imgint::readAt(fd, at, bytes.data(), std::min<uint64_t>(size, bytes.size()));
        auto field = [&bytes](size_t i, int n) {
            uint32_t v = 0;
            for (int k = n - 1; k >= 0; k--) {
                v = v << 8 | bytes[i + static_cast<size_t>(k)];
            }
            return v;
        };
        info->biSize = size;
        info->biWidth = static_cast<int32_t>(field(4, 4));
        info->biHeight = static_cast<int32_t>(field(8, 4));
        info->biPlanes = static_cast<uint16_t>(field(12, 2));
        info->biBitCount = static_cast<uint16_t>(field(14, 2));
        info->biCompression = field(16, 4);
        info->biSizeImage = field(20, 4);
        info->biClrUsed = field(32, 4);
        if (info->biCompression == OS2_HUFFMAN || info->biCompression == OS2_RLE24) {
            return imgint::refused("OS/2 BMP compression");
        }
    } else {
        ::lseek(fd, static_cast<off_t>(at), SEEK_SET);
        dibReadInfo(fd, info);
    }
    // The palette follows the info header, which may be longer or shorter
    // than 40 bytes.
    ::lseek(fd, static_cast<off_t>(at + std::max<uint64_t>(size, os2v2 ? 0 : IMG_BMP_INFO_HEADER_SIZE)),
            SEEK_SET);
    dibReadRgb(fd, palette, info->biBitCount);
    return {};
}

}  // namespace

int readBYTE(int fd, void *buffer, int count)
{
    return static_cast<int>(
        imgint::readSome(fd, static_cast<unsigned char *>(buffer), static_cast<size_t>(count < 0 ? 0 : count)));
}

int readWORD(int fd, void *buffer, int count) { return readBYTE(fd, buffer, count); }

int readDWORD(int fd, void *buffer, int count) { return readBYTE(fd, buffer, count); }

int dibReadHeader(int fd, BITMAPFILEHEADER *header)
{
    header->bfType = read16(fd);
    if (header->bfType != IMG_BMP_TYPE) {
        return 0;
    }
    header->bfSize = read32(fd);
    header->bfReserved1 = read16(fd);
    header->bfReserved2 = read16(fd);
    header->bfOffBits = read32(fd);
    return 1;
}

int dibReadInfo(int fd, BITMAPINFOHEADER *info)
{
    info->biSize = read32(fd);
    info->biWidth = static_cast<int32_t>(read32(fd));
    info->biHeight = static_cast<int32_t>(read32(fd));
    info->biPlanes = read16(fd);
    info->biBitCount = read16(fd);
    info->biCompression = read32(fd);
    info->biSizeImage = read32(fd);
    info->biXPelsPerMeter = read32(fd);
    info->biYPelsPerMeter = read32(fd);
    info->biClrUsed = read32(fd);
    info->biClrImportant = read32(fd);
    return 1;
}

int dibReadRgb(int fd, RGBQUAD *palette, int bitCount)
{
    if (bitCount < 0 || bitCount > 8) {
        return 1;
    }
    constexpr size_t ENTRY_BYTES = 4;
    std::array<unsigned char, IMG_BMP_PALETTE_SIZE * ENTRY_BYTES> bytes{};
    size_t entries = size_t{1} << bitCount;
    imgint::readFully(fd, bytes.data(), entries * ENTRY_BYTES);
    for (size_t i = 0; i < entries; i++) {
        palette[i].rgbBlue = bytes[ENTRY_BYTES * i];
        palette[i].rgbGreen = bytes[ENTRY_BYTES * i + 1];
        palette[i].rgbRed = bytes[ENTRY_BYTES * i + 2];
        palette[i].rgbReserved = bytes[ENTRY_BYTES * i + 3];
    }
    return 1;
}

int dibReadImage(int fd, IMG *img, BITMAPINFOHEADER info, const RGBQUAD *palette)
{
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0) {
        return 0;
    }
    auto state = std::make_shared<BmpState>();
    state->fd = fd;
    state->blocks.fd = fd;
    state->base = static_cast<uint64_t>(pos);
    imgint::RowReader reader;
    if (!imgint::succeeded(openReader(&reader, std::move(state), info, palette))) {
        return 0;
    }
    return imgint::readAllRows(img, reader);
}

bool imgint::bmpSignature(const unsigned char *head, size_t n)
{
    return n >= 2 && head[0] == (IMG_BMP_TYPE & 0xFF) && head[1] == (IMG_BMP_TYPE >> 8);
}

int imgint::bmpLayoutOf(const unsigned char *head, size_t n, int *bits)
{
    auto le = [head](size_t at, int bytes) {
        uint32_t v = 0;
        for (int k = bytes - 1; k >= 0; k--) {
            v = v << 8 | head[at + static_cast<size_t>(k)];
        }
        return v;
    };
    // The bit count stands at 24 in the OS/2 1.x header, at 28 in the others;
    // the compression at 30.
    constexpr size_t SIZE_AT = IMG_BMP_FILE_HEADER_SIZE, BITS_AT = 28, COMPRESSION_AT = 30;
    *bits = 0;
    if (n < COMPRESSION_AT + 4) {
        return IMG_BMP_CUT_SHORT;
    }
    uint32_t size = le(SIZE_AT, 4);
    if (size == OS2_HEADER_SIZE) {
        *bits = static_cast<int>(le(24, 2));
        return IMG_BMP_OS2V1;
    }
    *bits = static_cast<int>(le(BITS_AT, 2));
    if (isOs2v2Size(size)) {
        return IMG_BMP_OS2V2;
    }
    uint32_t compression = le(COMPRESSION_AT, 4);
    if (compression == BI_RLE8) {
        return IMG_BMP_RLE8;
    }
    if (compression == BI_RLE4) {
        return IMG_BMP_RLE4;
    }
    if (compression == BI_JPEG) {
        return IMG_BMP_HOLDS_JPEG;
    }
    if (compression == BI_PNG) {
        return IMG_BMP_HOLDS_PNG;
    }
    if (compression >= BI_CMYK_FIRST && compression <= BI_CMYK_LAST) {
        return IMG_BMP_CMYK;
    }
    return IMG_BMP_PLAIN;
}

imgint::Status imgint::bmpOpen(RowReader *reader, FileDescriptor &file)
{
    auto state = std::make_shared<BmpState>();
    state->file = std::move(file);
    int fd = state->file.fd;
    state->fd = fd;
    state->blocks.fd = fd;
    BITMAPFILEHEADER header{};
    if (!dibReadHeader(fd, &header)) {
        return refused(CUT_SHORT_REASON);
    }
    BITMAPINFOHEADER info{};
    std::array<RGBQUAD, IMG_BMP_PALETTE_SIZE> palette{};
    imgint::Status read = readInfo(fd, &info, palette.data());
    if (!imgint::succeeded(read)) {
        return read;
    }
    state->base = header.bfOffBits;
    return openReader(reader, std::move(state), info, palette.data());
}
