// PNM writers: plain (text, "P1" to "P3") and raw ("P4" to "P6") PBM, PGM
// and PPM files that the PNM reader loads back as the same image.
//
// Every write is checked, the close included: a full disk must never pass for
// a saved file.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "imglib.h"
#include "fileio.h"
#include "sizes.h"
#include "writing.h"

namespace {

using imgint::Buffer;
using imgint::isWritable;
using imgint::makeBuffer;

constexpr int MAX_VALUE = 255;
// A plain line is ended once it holds more than LINE_VALUES_MAX values, so it
// holds at most 16 gray or mono values or 6 colour pixels: 18 values of up to
// four characters and the LF, 73 characters.
constexpr int LINE_VALUES_MAX = 15;
constexpr int LINE_CAPACITY = 80;
constexpr int HEADER_CAPACITY = 64;

// The magic digit follows the type alone; PBM has no maximum-value line.
bool writeHeader(int fd, int type, int width, int height, bool plain)
{
    char digit = type == IMG_MONO ? '1' : type == IMG_GRAY ? '2' : '3';
    if (!plain)
        digit = static_cast<char>(digit + 3);
    char text[HEADER_CAPACITY];
    int n = std::snprintf(text, sizeof text, "P%c\n%d %d\n", digit, width, height);
    if (n > 0 && type != IMG_MONO)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%d\n", MAX_VALUE);
    if (n <= 0 || n >= HEADER_CAPACITY)
        return false;
    return imgint::writeAll(fd, reinterpret_cast<const unsigned char *>(text), static_cast<uint64_t>(n));
}

// One text line of the plain raster, written when it is ended.
struct Line {
    char text[LINE_CAPACITY];
    int length = 0;
    int values = 0;
};

void appendValue(Line &line, int value)
{
    int n = std::snprintf(line.text + line.length, sizeof line.text - static_cast<size_t>(line.length), " %d",
                          value);
    if (n > 0 && line.length + n < LINE_CAPACITY)
        line.length += n;
    line.values++;
}

bool endLine(int fd, Line &line)
{
    line.text[line.length++] = '\n';
    bool ok = imgint::writeAll(fd, reinterpret_cast<const unsigned char *>(line.text),
                               static_cast<uint64_t>(line.length));
    line.length = 0;
    line.values = 0;
    return ok;
}

bool isColourDepth(int bpp) { return bpp == 16 || bpp == 24 || bpp == 32; }

bool writePlainRaster(int fd, const IMG &img)
{
    Line line;
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            if (img.bpp == 8) {
                appendValue(line, pointg(img, x, y));
            } else if (isColourDepth(img.bpp)) {
                int c = static_cast<int>(pointc(img, x, y));
                appendValue(line, pix2r(c));
                appendValue(line, pix2g(c));
                appendValue(line, pix2b(c));
            } else {
                appendValue(line, pointm(img, x, y) ^ 1);  // PBM: 1 is black
            }
            if ((line.values > LINE_VALUES_MAX || x == img.width - 1) && !endLine(fd, line))
                return false;
        }
    }
    return true;
}

bool writeRawRaster(int fd, const IMG &img)
{
    uint64_t w = static_cast<uint64_t>(img.width), h = static_cast<uint64_t>(img.height);
    if (img.bpp == 1 || img.bpp == 8) {
        uint64_t bytes = 0;
        if (!imgint::sizeMul(h, static_cast<uint64_t>(img.size_width), &bytes) ||
            bytes > static_cast<uint64_t>(img.size))
            return false;  // the record claims rows its buffer does not have
        if (img.bpp == 8)
            return imgint::writeAll(fd, img.image, bytes);
        // PBM: a set bit is black, the complement of the image's bits.
        Buffer buffer = makeBuffer(bytes);
        if (!buffer)
            return false;
        for (uint64_t i = 0; i < bytes; i++)
            buffer[i] = static_cast<unsigned char>(~img.image[i]);
        return imgint::writeAll(fd, buffer.get(), bytes);
    }
    if (!isColourDepth(img.bpp))
        return true;  // no raster for other depths
    uint64_t pixels = 0, bytes = 0;
    if (!imgint::sizeMul(w, h, &pixels) || !imgint::sizeMul(pixels, 3, &bytes))
        return false;
    Buffer buffer = makeBuffer(bytes);
    if (!buffer)
        return false;
    unsigned char *out = buffer.get();
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            int c = static_cast<int>(pointc(img, x, y));
            *out++ = static_cast<unsigned char>(pix2r(c));
            *out++ = static_cast<unsigned char>(pix2g(c));
            *out++ = static_cast<unsigned char>(pix2b(c));
        }
    }
    return imgint::writeAll(fd, buffer.get(), bytes);
}

// Writes img to path as plain (text) or raw PNM; 1 on success, else 0.
int save(IMG img, const char *path, bool plain)
{
    if (!path || !isWritable(img))
        return 0;
    imgint::FileDescriptor file;
    if (!imgint::createForWriting(file, path, true))
        return 0;
    bool ok = writeHeader(file.fd, img.type, img.width, img.height, plain) &&
              (plain ? writePlainRaster(file.fd, img) : writeRawRaster(file.fd, img));
    bool closed = imgint::closeChecked(file);
    return ok && closed ? 1 : 0;
}

}  // namespace

int ppmtxtSave(IMG img, const char *path) { return save(img, path, true); }

int ppmbinSave(IMG img, const char *path) { return save(img, path, false); }
