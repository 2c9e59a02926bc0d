// PNG writer through libspng: 1-bit gray for IMG_MONO (and any type but 2
// and 3, as the BMP writer does), 8-bit gray for IMG_GRAY, 8-bit RGB for
// IMG_COLOR, encoded a row at a time.
//
// Every write is checked, the close included: a full disk must never pass for
// a saved file.
#include <memory>
#include <new>

#include <spng.h>

#include "imglib.h"
#include "fileio.h"
#include "pixels.h"
#include "sizes.h"
#include "writing.h"

namespace {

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

// PNG holds no empty image.
bool isWritable(const IMG &img) { return img.width > 0 && img.height > 0 && imgint::isWritable(img); }

// Row y as the file stores it, read through the pixel functions of the
// image's depth so that every record the library makes is written the way
// its pixels read.
template <int BPP>
void fillRow(const IMG &img, int y, uint8_t colorType, unsigned char *row)
{
    const int width = img.width;
    if (colorType == SPNG_COLOR_TYPE_TRUECOLOR) {
        for (int x = 0; x < width; x++) {
            pix c = imgint::colourAt<BPP>(img, x, y);
            unsigned char *p = row + 3 * static_cast<size_t>(x);
            p[0] = static_cast<unsigned char>(c >> 16);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c);
        }
    } else if (img.type == IMG_GRAY) {
        for (int x = 0; x < width; x++) {
            row[x] = static_cast<unsigned char>(imgint::grayAt<BPP>(img, x, y));
        }
    } else {
        // The padding bits of the last byte stay 0.
        std::memset(row, 0, (static_cast<size_t>(width) + 7) / 8);
        for (int x = 0; x < width; x++) {
            if (imgint::monoAt<BPP>(img, x, y)) {
                imgint::setBit(row, x, true);
            }
        }
    }
}

bool encode(const IMG &img, int fd)
{
    SpngEncoder encoder;
    spng_ctx *ctx = encoder.ctx;
    if (ctx == nullptr) {
        return false;
    }
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(img.width);
    ihdr.height = static_cast<uint32_t>(img.height);
    ihdr.color_type = img.type == IMG_COLOR ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_GRAYSCALE;
    ihdr.bit_depth = img.type == IMG_COLOR || img.type == IMG_GRAY ? 8 : 1;
    uint64_t bits = 0;
    uint64_t channels = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 1;
    if (!imgint::sizeMul(uint64_t{ihdr.width} * channels, ihdr.bit_depth, &bits)) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>((bits + 7) / 8);
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
    if (!row || spng_set_png_stream(ctx, writeToFile, &fd) != 0 || spng_set_ihdr(ctx, &ihdr) != 0 ||
        spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) !=
            0) {
        return false;
    }
    int e = 0;
    for (int y = 0; y < img.height && e == 0; y++) {
        imgint::withDepth(img.bpp, [&](auto depth) {
            fillRow<decltype(depth)::value>(img, y, ihdr.color_type, row.get());
        });
        e = spng_encode_row(ctx, row.get(), rowBytes);
    }
    // The last row finishes the file; any other result is a failure.
    return e == SPNG_EOI;
}

}  // namespace

int pngSave(IMG img, const char *path)
{
    if (!path || !isWritable(img)) {
        return 0;
    }
    imgint::FileDescriptor file;
    if (!imgint::createForWriting(file, path)) {
        return 0;
    }
    bool ok = encode(img, file.fd);
    bool closed = imgint::closeChecked(file);
    return ok && closed ? 1 : 0;
}
