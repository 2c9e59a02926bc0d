// BMP writer: stores an image as an uncompressed BMP file (1 bit for mono,
// 8 bits with a gray palette for gray, 24 bits for colour), and encodes the
// packed YUV layouts YUY2 and Y41P for callers that name them.
//
// Every write is checked, the close included: a full disk must never pass for
// a saved file.
#include <cerrno>
#include <cstdint>

#include "imglib.h"
#include "bmp.h"
#include "fileio.h"
#include "sizes.h"
#include "writing.h"

namespace {

using imgint::Buffer;
using imgint::isWritable;
using imgint::makeBuffer;

constexpr uint32_t PELS_PER_METER = 3780;  // 96 pixels per inch
constexpr uint16_t PLANES = 1;
constexpr uint32_t YUY2_GROUP_PIXELS = 2, YUY2_GROUP_BYTES = 4;
constexpr uint32_t Y41P_GROUP_PIXELS = 8, Y41P_GROUP_BYTES = 12;

// One little-endian field of 1, 2 or 4 bytes, in one write, whatever the
// host's byte order.
bool writeField(int fd, uint32_t value, int bytes)
{
    unsigned char b[4];
    for (int i = 0; i < bytes; i++)
        b[i] = static_cast<unsigned char>(value >> (8 * i));
    return imgint::writeAll(fd, b, static_cast<uint64_t>(bytes));
}

bool isUncompressed(uint32_t compression)
{
    return compression == IMG_BI_RGB || compression == IMG_FOURCC_DIB;
}

// Bytes the layout fills for the image, or false when it cannot be encoded
// into rows of the info header's width (or is not a layout written here).
bool layoutBytes(const IMG &img, const BITMAPINFOHEADER &info, uint64_t *bytes, uint64_t *stride)
{
    uint64_t w = static_cast<uint64_t>(img.width), h = static_cast<uint64_t>(img.height);
    if (isUncompressed(info.biCompression)) {
        unsigned bits = info.biBitCount;
        if (bits != 1 && bits != 8 && bits != 24)
            return false;
        if (info.biWidth < img.width)
            return false;  // a row of the image would run into the next one
        if (!imgint::bmpStride(static_cast<uint64_t>(info.biWidth), bits, stride))
            return false;
        return imgint::sizeMul(h, *stride, bytes);
    }
    uint64_t pixels, groupBytes;
    if (info.biCompression == IMG_FOURCC_YUY2) {
        pixels = YUY2_GROUP_PIXELS;
        groupBytes = YUY2_GROUP_BYTES;
    } else if (info.biCompression == IMG_FOURCC_Y41P) {
        pixels = Y41P_GROUP_PIXELS;
        groupBytes = Y41P_GROUP_BYTES;
    } else {
        return false;
    }
    uint64_t groups = (w + pixels - 1) / pixels;
    return imgint::sizeMul(groups, groupBytes, stride) && imgint::sizeMul(h, *stride, bytes);
}

// Columns are counted in 64 bits so that stepping past the last group of a
// row cannot overflow; a column beyond the width reads the row's last pixel
// (pointc and pointm clamp), which is what fills a row's last group.
int clampedColumn(int64_t x) { return x > INT32_MAX ? INT32_MAX : static_cast<int>(x); }

void encodeUncompressed(const IMG &img, unsigned bits, uint64_t stride, unsigned char *out)
{
    for (int y = img.height - 1; y >= 0; y--) {
        unsigned char *row = out;
        out += stride;
        if (bits == 8) {
            for (int x = 0; x < img.width; x++)
                row[x] = static_cast<unsigned char>(pointg(img, x, y));
        } else if (bits == 24) {
            for (int64_t x = 0; x < img.width; x++) {
                int p = static_cast<int>(pointc(img, clampedColumn(x), y));
                row[3 * x] = static_cast<unsigned char>(pix2b(p));
                row[3 * x + 1] = static_cast<unsigned char>(pix2g(p));
                row[3 * x + 2] = static_cast<unsigned char>(pix2r(p));
            }
        } else {
            for (int64_t x = 0; x < img.width; x += 8) {
                unsigned byte = 0;
                for (int k = 0; k < 8; k++)
                    byte |= static_cast<unsigned>(pointm(img, clampedColumn(x + k), y) != 0) << (7 - k);
                row[x / 8] = static_cast<unsigned char>(byte);
            }
        }
    }
}

unsigned char lumaAt(const IMG &img, int64_t x, int y)
{
    return static_cast<unsigned char>(pix2y(static_cast<int>(pointc(img, clampedColumn(x), y))));
}

// Chroma bytes are kept offset by 128.
unsigned char uAt(const IMG &img, int64_t x, int y)
{
    return static_cast<unsigned char>(pix2u(static_cast<int>(pointc(img, clampedColumn(x), y))) + 128);
}

unsigned char vAt(const IMG &img, int64_t x, int y)
{
    return static_cast<unsigned char>(pix2v(static_cast<int>(pointc(img, clampedColumn(x), y))) + 128);
}

// Both chroma bytes of a pair come from its left pixel.
void encodeYuy2(const IMG &img, unsigned char *out)
{
    for (int y = 0; y < img.height; y++) {
        for (int64_t x = 0; x < img.width; x += YUY2_GROUP_PIXELS) {
            *out++ = lumaAt(img, x, y);
            *out++ = uAt(img, x, y);
            *out++ = lumaAt(img, x + 1, y);
            *out++ = vAt(img, x, y);
        }
    }
}

// The chroma of each half-group comes from its first pixel.
void encodeY41p(const IMG &img, unsigned char *out)
{
    for (int y = img.height - 1; y >= 0; y--) {
        for (int64_t x = 0; x < img.width; x += Y41P_GROUP_PIXELS) {
            *out++ = uAt(img, x, y);
            *out++ = lumaAt(img, x, y);
            *out++ = vAt(img, x, y);
            *out++ = lumaAt(img, x + 1, y);
            *out++ = uAt(img, x + 4, y);
            *out++ = lumaAt(img, x + 2, y);
            *out++ = vAt(img, x + 4, y);
            *out++ = lumaAt(img, x + 3, y);
            for (int k = 4; k < 8; k++)
                *out++ = lumaAt(img, x + k, y);
        }
    }
}

}  // namespace

int writeBYTE(int fd, const void *buffer, int count)
{
    return static_cast<int>(
        imgint::writeSome(fd, static_cast<const unsigned char *>(buffer), count < 0 ? 0 : static_cast<size_t>(count)));
}

int writeWORD(int fd, const void *buffer, int count)
{
    return static_cast<int>(
        imgint::writeSome(fd, static_cast<const unsigned char *>(buffer), count < 0 ? 0 : static_cast<size_t>(count)));
}

int writeDWORD(int fd, const void *buffer, int count)
{
    return static_cast<int>(
        imgint::writeSome(fd, static_cast<const unsigned char *>(buffer), count < 0 ? 0 : static_cast<size_t>(count)));
}

int dibWriteHeader(int fd, const BITMAPFILEHEADER *header)
{
    if (!writeField(fd, header->bfType, 2))
        return 0;
    if (header->bfType != IMG_BMP_TYPE)
        return 0;
    bool ok = writeField(fd, header->bfSize, 4) && writeField(fd, header->bfReserved1, 2) &&
              writeField(fd, header->bfReserved2, 2) && writeField(fd, header->bfOffBits, 4);
    return ok ? 1 : 0;
}

int dibWriteInfo(int fd, const BITMAPINFOHEADER *info)
{
    bool ok = writeField(fd, info->biSize, 4) && writeField(fd, static_cast<uint32_t>(info->biWidth), 4) &&
              writeField(fd, static_cast<uint32_t>(info->biHeight), 4) && writeField(fd, info->biPlanes, 2) &&
              writeField(fd, info->biBitCount, 2) && writeField(fd, info->biCompression, 4) &&
              writeField(fd, info->biSizeImage, 4) && writeField(fd, info->biXPelsPerMeter, 4) &&
              writeField(fd, info->biYPelsPerMeter, 4) && writeField(fd, info->biClrUsed, 4) &&
              writeField(fd, info->biClrImportant, 4);
    return ok ? 1 : 0;
}

int dibWriteRgb(int fd, const RGBQUAD *palette, int bitCount)
{
    if (bitCount < 0 || bitCount > 8)
        return 1;
    int entries = 1 << bitCount;
    for (int i = 0; i < entries; i++) {
        const RGBQUAD &e = palette[i];
        unsigned char b[4] = {e.rgbBlue, e.rgbGreen, e.rgbRed, e.rgbReserved};
        if (!imgint::writeAll(fd, b, sizeof b))
            return 0;
    }
    return 1;
}

int dibWriteImage(int fd, IMG *img, BITMAPINFOHEADER info)
{
    if (!isWritable(*img))
        return 0;
    uint64_t bytes = 0, stride = 0;
    if (!layoutBytes(*img, info, &bytes, &stride) || bytes > info.biSizeImage)
        return 0;
    Buffer buffer = makeBuffer(info.biSizeImage);
    if (!buffer)
        return 0;
    if (isUncompressed(info.biCompression))
        encodeUncompressed(*img, info.biBitCount, stride, buffer.get());
    else if (info.biCompression == IMG_FOURCC_YUY2)
        encodeYuy2(*img, buffer.get());
    else
        encodeY41p(*img, buffer.get());
    return imgint::writeAll(fd, buffer.get(), info.biSizeImage) ? 1 : 0;
}

int dibSave(IMG img, const char *path)
{
    if (!path || !isWritable(img))
        return 0;

    uint16_t bitCount = 1;
    if (img.type == IMG_COLOR)
        bitCount = 24;
    else if (img.type == IMG_GRAY)
        bitCount = 8;
    uint32_t entries = bitCount <= 8 ? 1u << bitCount : 0;

    uint64_t stride = 0, sizeImage = 0, fileSize = 0;
    uint64_t offBits = IMG_BMP_FILE_HEADER_SIZE + IMG_BMP_INFO_HEADER_SIZE + 4 * entries;
    if (!imgint::bmpStride(static_cast<uint64_t>(img.width), bitCount, &stride) ||
        !imgint::sizeMul(static_cast<uint64_t>(img.height), stride, &sizeImage) ||
        !imgint::sizeAdd(offBits, sizeImage, &fileSize))
        return 0;

    BITMAPFILEHEADER header{};
    header.bfType = IMG_BMP_TYPE;
    header.bfSize = static_cast<uint32_t>(fileSize);
    header.bfOffBits = static_cast<uint32_t>(offBits);

    BITMAPINFOHEADER info{};
    info.biSize = IMG_BMP_INFO_HEADER_SIZE;
    info.biWidth = img.width;
    info.biHeight = img.height;
    info.biPlanes = PLANES;
    info.biBitCount = bitCount;
    info.biCompression = IMG_BI_RGB;
    info.biSizeImage = static_cast<uint32_t>(sizeImage);
    info.biXPelsPerMeter = PELS_PER_METER;
    info.biYPelsPerMeter = PELS_PER_METER;

    // A gray ramp: black and white for 1 bit, every level for 8 bits.
    RGBQUAD palette[IMG_BMP_PALETTE_SIZE] = {};
    if (entries != 0) {
        int step = 255 >> (bitCount - 1);
        int i = 0;
        for (int level = 0; level <= 255 && i < IMG_BMP_PALETTE_SIZE; level += step, i++) {
            auto v = static_cast<uint8_t>(level);
            palette[i] = RGBQUAD{v, v, v, 0};
        }
    }

    imgint::FileDescriptor file;
    if (!imgint::createForWriting(file, path))
        return 0;
    bool ok = dibWriteHeader(file.fd, &header) && dibWriteInfo(file.fd, &info) &&
              (bitCount == 24 || dibWriteRgb(file.fd, palette, bitCount)) &&
              dibWriteImage(file.fd, &img, info);
    bool closed = imgint::closeChecked(file);
    return ok && closed ? 1 : 0;
}
