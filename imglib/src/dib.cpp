// BMP reader: uncompressed bitmaps of 1, 4, 8, 16 and 24 bits per pixel and
// the YUY2, Y41P, I420, YV12 and YVU9 luma/chroma layouts, always loaded as
// IMG_COLOR.
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "imglib.h"
#include "bmp.h"
#include "fileio.h"
#include "pixels.h"
#include "sizes.h"

using imgint::sizeMul;

namespace {

// Bytes of uncompressed pixel data decoded per read.
constexpr uint64_t SLICE_BYTES = 1 << 20;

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

// A work buffer holding count bytes from the descriptor, the part a short
// file lacks set to 0.
std::unique_ptr<unsigned char[]> readBlock(int fd, uint64_t count)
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

void setYuv(const IMG &img, int64_t x, int64_t y, int luma, int u, int v)
{
    if (x < img.width && y < img.height) {
        imgint::setColour<24>(img, static_cast<int>(x), static_cast<int>(y),
                              static_cast<pix>(yuv2pix(luma, u - 128, v - 128)));
    }
}

void decodeYuy2(const IMG &img, const Samples &s)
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

void decodeY41p(const IMG &img, const Samples &s)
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
void decodePlanar(const IMG &img, const Samples &s, int block, uint64_t uPlane, uint64_t vPlane)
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
uint64_t bytesLeft(int fd)
{
    struct stat st {};
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &st) != 0 || pos < 0 || st.st_size <= pos) {
        return 0;
    }
    return static_cast<uint64_t>(st.st_size - pos);
}

int readYuv(int fd, IMG *img, const BITMAPINFOHEADER &info, int width, int height)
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

int readUncompressed(int fd, IMG *img, const BITMAPINFOHEADER &info, const RGBQUAD *palette, int width,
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

}  // namespace

int readBYTE(int fd, void *buffer, int count)
{
    return static_cast<int>(::read(fd, buffer, static_cast<size_t>(count < 0 ? 0 : count)));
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

int dibLoad(IMG *img, const char *path)
{
    imgint::FileDescriptor file(path, O_RDONLY | imgint::BINARY_FLAG);
    if (file.fd < 0) {
        return 0;
    }
    BITMAPFILEHEADER header{};
    if (!dibReadHeader(file.fd, &header)) {
        return 0;
    }
    BITMAPINFOHEADER info{};
    dibReadInfo(file.fd, &info);
    // The palette follows the info header, which may be longer than 40 bytes.
    if (info.biSize > IMG_BMP_INFO_HEADER_SIZE) {
        ::lseek(file.fd, static_cast<off_t>(IMG_BMP_FILE_HEADER_SIZE) + static_cast<off_t>(info.biSize),
                SEEK_SET);
    }
    std::array<RGBQUAD, IMG_BMP_PALETTE_SIZE> palette{};
    dibReadRgb(file.fd, palette.data(), info.biBitCount);
    if (::lseek(file.fd, static_cast<off_t>(header.bfOffBits), SEEK_SET) < 0) {
        return 0;
    }
    return dibReadImage(file.fd, img, info, palette.data());
}
