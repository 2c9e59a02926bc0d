// Today's whole-image BMP and PNM readers, kept verbatim as the oracle that
// the row-wise readers and imgLoadConv are compared with. Test-only: one
// test program includes it.
#ifndef GAMEPACK_TESTS_ORACLE_LOAD_H
#define GAMEPACK_TESTS_ORACLE_LOAD_H

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "imglib.h"
#include "imglib/src/bmp.h"
#include "imglib/src/fileio.h"
#include "imglib/src/pixels.h"
#include "imglib/src/sizes.h"

namespace oracle {

using imgint::sizeMul;

// Bytes of uncompressed pixel data decoded per read.
constexpr uint64_t SLICE_BYTES = 1 << 20;

// One little-endian field per read; bytes that the file lacks read as 0.
inline uint32_t readField(int fd, int bytes)
{
    unsigned char b[4] = {0, 0, 0, 0};
    imgint::readFully(fd, b, static_cast<uint64_t>(bytes));
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline uint16_t read16(int fd) { return static_cast<uint16_t>(readField(fd, 2)); }

inline uint32_t read32(int fd) { return readField(fd, 4); }

// A work buffer holding count bytes from the descriptor, the part a short
// file lacks set to 0.
inline std::unique_ptr<unsigned char[]> readBlock(int fd, uint64_t count)
{
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[count + 1]);
    if (!block) {
        return block;
    }
    uint64_t got = imgint::readFully(fd, block.get(), count);
    std::memset(block.get() + got, 0, count + 1 - got);
    return block;
}

// Bytes of a YUV work buffer, read as 0 past its end.
struct Samples {
    const unsigned char *data;
    uint64_t size;
    int at(uint64_t i) const { return i < size ? data[i] : 0; }
};

inline void setYuv(const IMG &img, int64_t x, int64_t y, int luma, int u, int v)
{
    if (x < img.width && y < img.height) {
        imgint::setColour<24>(img, static_cast<int>(x), static_cast<int>(y),
                              static_cast<pix>(yuv2pix(luma, u - 128, v - 128)));
    }
}

inline void decodeYuy2(const IMG &img, const Samples &s)
{
    uint64_t pos = 0;
    for (int64_t y = 0; y < img.height; y++) {
        for (int64_t x = 0; x < img.width; x += 2, pos += 4) {
            int u = s.at(pos + 1);
            int v = s.at(pos + 3);
            setYuv(img, x, y, s.at(pos), u, v);
            setYuv(img, x + 1, y, s.at(pos + 2), u, v);
        }
    }
}

inline void decodeY41p(const IMG &img, const Samples &s)
{
    // Luma offsets of the eight pixels within a 12-byte group.
    constexpr std::array<int, 8> lumaAt = {1, 3, 5, 7, 8, 9, 10, 11};
    uint64_t pos = 0;
    for (int64_t y = img.height - 1; y >= 0; y--) {
        for (int64_t x = 0; x < img.width; x += 8, pos += 12) {
            for (int i = 0; i < 8; i++) {
                uint64_t chroma = pos + (i < 4 ? 0 : 4);
                setYuv(img, x + i, y, s.at(pos + static_cast<uint64_t>(lumaAt[static_cast<size_t>(i)])),
                       s.at(chroma), s.at(chroma + 2));
            }
        }
    }
}

// Planar layouts: a luma plane of W x H samples and two chroma planes with one
// sample per block x block pixels.
inline void decodePlanar(const IMG &img, const Samples &s, int block, uint64_t uPlane, uint64_t vPlane)
{
    uint64_t w = static_cast<uint64_t>(img.width);
    uint64_t k = 0;
    for (int64_t y = 0; y < img.height; y += block) {
        for (int64_t x = 0; x < img.width; x += block, k++) {
            int u = s.at(uPlane + k);
            int v = s.at(vPlane + k);
            for (int j = 0; j < block; j++) {
                for (int i = 0; i < block; i++) {
                    uint64_t luma = static_cast<uint64_t>(y + j) * w + static_cast<uint64_t>(x + i);
                    setYuv(img, x + i, y + j, s.at(luma), u, v);
                }
            }
        }
    }
}

// Bytes from the descriptor's position to the end of the file.
inline uint64_t bytesLeft(int fd)
{
    struct stat st {};
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &st) != 0 || pos < 0 || st.st_size <= pos) {
        return 0;
    }
    return static_cast<uint64_t>(st.st_size - pos);
}

inline int readYuv(int fd, IMG *img, const BITMAPINFOHEADER &info, int width, int height)
{
    // Bytes past the end of the file read as 0 like those past biSizeImage, so
    // the work buffer need not be larger than what the file holds.
    uint64_t count = info.biSizeImage;
    uint64_t left = bytesLeft(fd);
    if (count > left) {
        count = left;
    }
    if (count > imgint::SIZE_LIMIT) {
        return 0;
    }
    if (!imgAlloc(img, IMG_COLOR, width, height)) {
        return 0;
    }
    std::unique_ptr<unsigned char[]> block = readBlock(fd, count);
    if (!block) {
        imgSetError(IMG_NO_MEMORY);
        return 0;
    }
    Samples s = {block.get(), count};
    // The image fits its size field, so W x H and its parts do too.
    uint64_t plane = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const IMG out = *img;
    switch (info.biCompression) {
    case IMG_FOURCC_YUY2: decodeYuy2(out, s); break;
    case IMG_FOURCC_Y41P: decodeY41p(out, s); break;
    case IMG_FOURCC_I420: decodePlanar(out, s, 2, plane, plane + plane / 4); break;
    case IMG_FOURCC_YV12: decodePlanar(out, s, 2, plane + plane / 4, plane); break;
    default: decodePlanar(out, s, 4, plane + plane / 16, plane); break;
    }
    return 1;
}

inline int readUncompressed(int fd, IMG *img, const BITMAPINFOHEADER &info, const RGBQUAD *palette, int width,
                            int height, bool topDown)
{
    if (!imgAlloc(img, IMG_COLOR, width, height)) {
        return 0;
    }
    int bits = info.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24) {
        return 0;
    }
    uint64_t stride = 0;
    uint64_t count = 0;
    if (!imgint::dibStride(static_cast<uint64_t>(width), static_cast<uint64_t>(bits), &stride) ||
        !sizeMul(stride, static_cast<uint64_t>(height), &count)) {
        return 0;
    }
    // The rows are read a slice at a time into one work buffer, so that a
    // large picture (or a header that only claims one) needs no second copy
    // of its whole pixel data.
    uint64_t sliceRows = stride == 0 ? static_cast<uint64_t>(height) : SLICE_BYTES / stride;
    if (sliceRows < 1) {
        sliceRows = 1;
    } else if (sliceRows > static_cast<uint64_t>(height)) {
        sliceRows = static_cast<uint64_t>(height);
    }
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[sliceRows * stride + 1]);
    if (!block) {
        imgSetError(IMG_NO_MEMORY);
        return 0;
    }
    std::array<pix, IMG_BMP_PALETTE_SIZE> colours{};
    for (size_t i = 0; i < colours.size(); i++) {
        colours[i] = static_cast<pix>(rgb2pix(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
    }
    // A local copy of the record keeps its fields in registers while pixels
    // are stored.
    const IMG out = *img;
    for (int r = 0; r < height; r++) {
        uint64_t inSlice = static_cast<uint64_t>(r) % sliceRows;
        if (inSlice == 0) {
            // Bytes that a short file lacks read as 0.
            uint64_t left = static_cast<uint64_t>(height - r);
            uint64_t rows = left < sliceRows ? left : sliceRows;
            uint64_t got = imgint::readFully(fd, block.get(), rows * stride);
            std::memset(block.get() + got, 0, rows * stride + 1 - got);
        }
        const unsigned char *row = block.get() + inSlice * stride;
        int y = topDown ? r : height - 1 - r;
        switch (bits) {
        case 1:
            for (int x = 0; x < width; x++) {
                imgint::setColour<24>(out, x, y, colours[(row[x >> 3] >> (7 - (x & 7))) & 1]);
            }
            break;
        case 4:
            for (int x = 0; x < width; x++) {
                imgint::setColour<24>(out, x, y, colours[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]);
            }
            break;
        case 8:
            for (int x = 0; x < width; x++) {
                imgint::setColour<24>(out, x, y, colours[row[x]]);
            }
            break;
        case 16:
            for (int x = 0; x < width; x++) {
                unsigned w = static_cast<unsigned>(row[2 * x]) | (static_cast<unsigned>(row[2 * x + 1]) << 8);
                imgint::setColour<24>(out, x, y,
                                      static_cast<pix>(rgb2pix(static_cast<int>(((w >> 10) & 0x1F) << 3),
                                                               static_cast<int>(((w >> 5) & 0x1F) << 3),
                                                               static_cast<int>((w & 0x1F) << 3))));
            }
            break;
        default:
            std::memcpy(out.image + static_cast<size_t>(y) * static_cast<size_t>(out.size_width), row,
                        static_cast<size_t>(out.size_width));
            break;
        }
    }
    return 1;
}

inline int oldDibReadHeader(int fd, BITMAPFILEHEADER *header)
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

inline int oldDibReadInfo(int fd, BITMAPINFOHEADER *info)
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

inline int oldDibReadRgb(int fd, RGBQUAD *palette, int bitCount)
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

inline int oldDibReadImage(int fd, IMG *img, BITMAPINFOHEADER info, const RGBQUAD *palette)
{
    bool uncompressed = info.biCompression == IMG_BI_RGB || info.biCompression == IMG_FOURCC_DIB;
    bool yuv = info.biCompression == IMG_FOURCC_YUY2 || info.biCompression == IMG_FOURCC_Y41P ||
               info.biCompression == IMG_FOURCC_I420 || info.biCompression == IMG_FOURCC_YV12 ||
               info.biCompression == IMG_FOURCC_YVU9;
    if (!uncompressed && !yuv) {
        return 0;
    }
    // A negative height marks rows stored top row first; its magnitude must
    // still be an int.
    if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == INT32_MIN) {
        return 0;
    }
    bool topDown = info.biHeight < 0;
    int height = topDown ? -info.biHeight : info.biHeight;
    if (yuv) {
        return readYuv(fd, img, info, info.biWidth, height);
    }
    return readUncompressed(fd, img, info, palette, info.biWidth, height, topDown);
}

inline int oldDibLoad(IMG *img, const char *path)
{
    imgint::FileDescriptor file(path, O_RDONLY | imgint::BINARY_FLAG);
    if (file.fd < 0) {
        return 0;
    }
    BITMAPFILEHEADER header{};
    if (!oldDibReadHeader(file.fd, &header)) {
        return 0;
    }
    BITMAPINFOHEADER info{};
    oldDibReadInfo(file.fd, &info);
    // The palette follows the info header, which may be longer than 40 bytes.
    if (info.biSize > IMG_BMP_INFO_HEADER_SIZE) {
        ::lseek(file.fd, static_cast<off_t>(IMG_BMP_FILE_HEADER_SIZE) + static_cast<off_t>(info.biSize),
                SEEK_SET);
    }
    std::array<RGBQUAD, IMG_BMP_PALETTE_SIZE> palette{};
    oldDibReadRgb(file.fd, palette.data(), info.biBitCount);
    if (::lseek(file.fd, static_cast<off_t>(header.bfOffBits), SEEK_SET) < 0) {
        return 0;
    }
    return oldDibReadImage(file.fd, img, info, palette.data());
}

constexpr size_t BLOCK_SIZE = 4096;
constexpr size_t TOKEN_SIZE = 7;  // characters kept of a token; the rest are skipped

struct Scanner {
    int fd;
    std::array<unsigned char, BLOCK_SIZE> block;
    size_t pos;
    size_t len;
    bool atEnd;
};

// The character at the scan position, or -1 at the end of the file.
inline int peek(Scanner *s)
{
    if (s->pos == s->len) {
        if (s->atEnd) {
            return -1;
        }
        ssize_t got = ::read(s->fd, s->block.data(), s->block.size());
        s->pos = 0;
        s->len = got > 0 ? static_cast<size_t>(got) : 0;
        if (s->len == 0) {
            s->atEnd = true;
            return -1;
        }
    }
    return s->block[s->pos];
}

inline bool isBlank(int c) { return c == 9 || c == 10 || c == 13 || c == 32; }

inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Skips blanks and comments. A '#' opens a comment only after a blank or
// another comment, never directly behind the magic number or a token.
inline void skipBlanks(Scanner *s)
{
    bool mayComment = false;
    for (;;) {
        int c = peek(s);
        if (isBlank(c)) {
            s->pos++;
            mayComment = true;
        } else if (c == '#' && mayComment) {
            while (c != -1 && c != 10 && c != 13) {
                s->pos++;
                c = peek(s);
            }
        } else {
            return;
        }
    }
}

// Reads one token: its first character whatever it is, then the digits that
// follow (unless `single`: a plain bitmap's samples are one character each,
// blanks between them optional). False at the end of the file, where there is
// no token.
inline bool readToken(Scanner *s, int *value, bool single = false)
{
    std::array<char, TOKEN_SIZE + 1> text{};
    size_t n = 0;
    int c = peek(s);
    if (c == -1) {
        *value = 0;
        return false;
    }
    do {
        if (n < TOKEN_SIZE) {
            text[n++] = static_cast<char>(c);
        }
        s->pos++;
        c = single ? -1 : peek(s);
    } while (isDigit(c));
    // A signed decimal number up to the first non-digit; 7 characters cannot
    // overflow an int.
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    int v = 0;
    for (; i < n && isDigit(text[i]); i++) {
        v = v * 10 + (text[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

inline int readSample(Scanner *s, int *value, bool single = false)
{
    bool got = readToken(s, value, single);
    skipBlanks(s);
    return got;
}

inline void readPlain(Scanner *s, IMG img, int digit)
{
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            int v = 0;
            if (digit == '1') {
                if (!readSample(s, &v, true)) {
                    return;
                }
                imgint::setMono<1>(img, x, y, v ^ 1);
            } else if (digit == '2') {
                if (!readSample(s, &v)) {
                    return;
                }
                imgint::setGray<8>(img, x, y, v);
            } else {
                int g = 0, b = 0;
                if (!readSample(s, &v) || !readSample(s, &g) || !readSample(s, &b)) {
                    return;
                }
                imgint::setColour<24>(img, x, y, static_cast<pix>(rgb2pix(v, g, b)));
            }
        }
    }
}

// Byte count of a raw raster, or false when it cannot be represented.
inline bool rawBytes(int digit, int width, int height, uint64_t *n)
{
    uint64_t w = static_cast<uint64_t>(width);
    uint64_t h = static_cast<uint64_t>(height);
    switch (digit) {
    case '4': return imgint::sizeMul(h, (w + 7) / 8, n);
    case '5': return imgint::sizeMul(h, w, n);
    default: {
        uint64_t pixels = 0;
        return imgint::sizeMul(h, w, &pixels) && imgint::sizeMul(pixels, 3, n);
    }
    }
}

inline int oldPpmLoad(IMG *img, const char *path)
{
    imgint::FileDescriptor file(path, O_RDONLY | imgint::BINARY_FLAG);
    if (file.fd < 0) {
        return 0;
    }
    unsigned char magic[2] = {0, 0};
    if (imgint::readFully(file.fd, magic, 2) != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') {
        return 0;
    }
    int digit = magic[1];
    int type = (digit == '1' || digit == '4')   ? IMG_MONO
               : (digit == '2' || digit == '5') ? IMG_GRAY
                                                : IMG_COLOR;
    bool raw = digit >= '4';

    Scanner scanner{};
    scanner.fd = file.fd;
    int width = 0;
    int height = 0;
    skipBlanks(&scanner);
    readToken(&scanner, &width);
    skipBlanks(&scanner);
    readToken(&scanner, &height);
    skipBlanks(&scanner);
    if (type != IMG_MONO) {
        int maxValue = 0;  // samples are taken as 0..255 whatever it says
        readToken(&scanner, &maxValue);
        skipBlanks(&scanner);
    }
    if (width <= 0 || height <= 0) {
        return 0;
    }

    uint64_t n = 0;
    if (raw) {
        struct stat st {};
        if (!rawBytes(digit, width, height, &n) || ::fstat(file.fd, &st) != 0 ||
            static_cast<uint64_t>(st.st_size) < n) {
            return 0;
        }
    }
    if (!imgAlloc(img, type, width, height)) {
        return 0;
    }
    if (!raw) {
        readPlain(&scanner, *img, digit);
        return 1;
    }
    // The raster is the last n bytes of the file. It has the layout of the
    // image's rows except for the inverted PBM bits and the PPM byte order.
    unsigned char *data = img->image;
    if (::lseek(file.fd, -static_cast<off_t>(n), SEEK_END) < 0) {
        return 0;
    }
    imgint::readFully(file.fd, data, n);
    if (digit == '4') {
        for (uint64_t i = 0; i < n; i++) {
            data[i] = static_cast<unsigned char>(~data[i]);
        }
    } else if (digit == '6') {
        for (uint64_t i = 0; i + 2 < n; i += 3) {
            unsigned char red = data[i];
            data[i] = data[i + 2];
            data[i + 2] = red;
        }
    }
    return 1;
}

// imgLoad as it was: the PNM reader, then the BMP reader.
inline int oldImgLoad(IMG *img, const char *path)
{
    if (oldPpmLoad(img, path)) {
        return 1;
    }
    if (oldDibLoad(img, path)) {
        return 1;
    }
    imgSetError(IMG_CANNOT_LOAD);
    return 0;
}

// A whole-image load: the old readers, or for layouts they never read, the
// library's own imgLoad.
using LoadFunction = int (*)(IMG *img, const char *path);

// Load, convert, scale, in that order, through the whole-image operations.
inline int oldImgLoadConv(IMG *img, const char *path, int type, int width, int height,
                          LoadFunction load = oldImgLoad)
{
    if (!load(img, path)) {
        return 0;
    }
    if (width > 0 && height <= 0) {
        height = img->width == 0 ? 0 : imgint::wrapDiv(imgint::wrapMul(img->height, width), img->width);
    } else if (height > 0 && width <= 0) {
        width = img->height == 0 ? 0 : imgint::wrapDiv(imgint::wrapMul(img->width, height), img->height);
    }
    if (type != 0) {
        imgConv(img, *img, type, imgParam.threshold);
    }
    if (width > 0 && height > 0) {
        imgZoom(img, *img, width, height, imgParam.smooth);
    }
    return img->image != nullptr ? 1 : 0;
}

}  // namespace oracle

#endif
