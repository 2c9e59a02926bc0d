// The whole-image read over any reader's rows, the reader over an image in
// memory, and the refusal of a picture past the decoding limit.
#include "rows.h"

#include <cinttypes>
#include <cstdio>

#include "pixels.h"

namespace {

// Asks for full-width windows from the top row down, the order a reader requires, and stops at the
// first failure, leaving its status in reader.failure.
[[nodiscard]] bool readRowsInto(const IMG &img, imgint::RowReader &reader)
{
    for (int y = 0; y < reader.height; y++) {
        // Both factors are widened before multiplying, so a large image's row offset is not
        // computed in int.
        if (!imgint::readWindow(reader, y, 0, reader.width,
                                img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width))) {
            return false;
        }
    }
    // Damage that shows only at the end of the file still fails the load here, after all the rows
    // have been stored.
    return imgint::finishRows(reader);
}

}  // namespace

int imgint::readAllRows(IMG *img, RowReader &reader)
{
    // Without a finish function the rows go straight into *img, with no second image to swap in.
    if (!reader.finish) {
        return imgAlloc(img, reader.type, reader.width, reader.height) && readRowsInto(*img, reader);
    }
    if (imgIsWrong(*img)) {
        imgSetError(IMG_WRONG_IMAGE);
        return 0;
    }
    ImgOwner fresh;
    if (!imgAlloc(&fresh.img, reader.type, reader.width, reader.height) || !readRowsInto(fresh.img, reader)) {
        return 0;
    }
    // The old buffer is released only now that every row and the finish have succeeded.
    imgFree(img);
    *img = fresh.img;
    // *img now holds the buffer, so fresh must let go of it, or two records would own the same
    // pixels.
    fresh.img = imgNull;
    return 1;
}

namespace {

// The last refusal's size, for imgOversize.
IMG_OVERSIZE lastOversize = {0, 0, 0};

}  // namespace

IMG_OVERSIZE imgOversize() { return lastOversize; }

imgint::Status imgint::checkDecodeLimit(uint64_t width, uint64_t height, uint64_t decodedBytes)
{
    // The limit is inclusive: a picture of exactly IMG_DECODE_LIMIT bytes passes.
    if (decodedBytes <= IMG_DECODE_LIMIT) {
        return {};
    }
    lastOversize = {width, height, decodedBytes};
    // The reason is static text, as every reason is: the last refusal's.
    static char reason[128];
    // UINT64_MAX marks an overflowed count, so the text leaves the byte figure out.
    if (decodedBytes == UINT64_MAX) {
        std::snprintf(reason, sizeof reason,
                      "%" PRIu64 " x %" PRIu64 " pixels decode past the limit of %" PRIu64 " bytes", width,
                      height, IMG_DECODE_LIMIT);
    } else {
        std::snprintf(reason, sizeof reason,
                      "%" PRIu64 " x %" PRIu64 " pixels decode to %" PRIu64
                      " bytes, past the limit of %" PRIu64 " bytes",
                      width, height, decodedBytes, IMG_DECODE_LIMIT);
    }
    return {IMG_TOO_LARGE, reason};
}

imgint::RowReader imgint::imageRows(const IMG &img)
{
    RowReader reader;
    bool known = img.image != nullptr &&
                 (img.bpp == 1 || img.bpp == 8 || img.bpp == 16 || img.bpp == 24 || img.bpp == 32);
    // An unknown depth is tested first, so it becomes gray whatever img.bpp holds.
    reader.type = !known || img.bpp == 8 ? IMG_GRAY : (img.bpp == 1 ? IMG_MONO : IMG_COLOR);
    reader.width = img.width;
    reader.height = img.height;
    int type = reader.type;
    reader.read = [img, known, type](int y, int x0, int count, unsigned char *out) {
        size_t bytes = pixelBytes(type, count);
        if (!known) {
            std::memset(out, 0, bytes);
            return Status{};
        }
        const unsigned char *row = img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width);
        size_t x = static_cast<size_t>(x0);
        switch (img.bpp) {
        // x0 is a multiple of 8, so whole bytes can be copied without shifting: x0 = 16 and count
        // = 10 copy 2 bytes from row + 2.
        case 1: std::memcpy(out, row + x / 8, bytes); break;
        case 8: std::memcpy(out, row + x, bytes); break;
        case 24: std::memcpy(out, row + 3 * x, bytes); break;
        default:
            // 16 and 32 bit pixels have no row format of their own, so each is rewritten as a 24
            // bit colour, with out indexed from the window's start.
            withDepth(img.bpp, [&](auto depth) {
                constexpr int BPP = decltype(depth)::value;
                for (int i = 0; i < count; i++) {
                    putColour(out, static_cast<size_t>(i), colourAt<BPP>(img, x0 + i, y));
                }
            });
            break;
        }
        return Status{};
    };
    return reader;
}
