// Image core: the image record's globals, validity checks, the error
// procedure, allocation and release, and loading a file with conversion and
// scaling.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imglib.h"
#include "pixels.h"
#include "sizes.h"

using imgint::wrapDiv;
using imgint::wrapMul;

const IMG imgNull = {0, 0, 0, 0, 0, 0, nullptr, 0};
IMG_PARAM imgParam = {128, 0, 1, "/usr/X11R6/lib/X11/rgb.txt"};
int imgError = IMG_NO_ERROR;
IMG imgTmp = {0, 0, 0, 0, 0, 0, nullptr, 0};

namespace {

constexpr int ERROR_COUNT = 6;
constexpr std::array<const char *, ERROR_COUNT> msg = {
    "No error", "No memory", "Wrong image", "Cannot load image", "Cannot save image", "Unsupported",
};

bool isKnownBpp(int bpp) { return bpp == 0 || bpp == 1 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// The row length and byte count of a geometry, or false when the geometry is
// negative or its buffer (size + 1 bytes) would not fit the record's int size.
bool geometry(int bpp, int width, int height, int *sizeWidth, int *rows)
{
    if (bpp < 0 || width < 0 || height < 0) {
        return false;
    }
    uint64_t bits = 0;
    uint64_t n = 0;
    if (!imgint::sizeMul(static_cast<uint64_t>(bpp), static_cast<uint64_t>(width), &bits) ||
        !imgint::sizeMul(static_cast<uint64_t>(height), (bits + 7) / 8, &n)) {
        return false;
    }
    *sizeWidth = static_cast<int>((bits + 7) / 8);
    *rows = static_cast<int>(n);
    return true;
}

// The dimension left open, from the one asked for and the loaded image's
// aspect ratio (loadedOther / loadedGiven), as plain 32-bit arithmetic would
// give it; 0 when the loaded dimension to divide by is 0.
int otherDimension(int loadedOther, int wanted, int loadedGiven)
{
    return loadedGiven == 0 ? 0 : wrapDiv(wrapMul(loadedOther, wanted), loadedGiven);
}

}  // namespace

int imgIsWrong(IMG img)
{
    if (static_cast<unsigned>(img.type) > 3) {
        return 1;
    }
    if (!isKnownBpp(img.bpp)) {
        return 1;
    }
    int32_t bytes = wrapMul(wrapMul(img.width, img.height), img.bpp) / 8;
    if (static_cast<uint32_t>(img.size) < static_cast<uint32_t>(bytes)) {
        return 1;
    }
    int32_t rowBytes = wrapMul(img.bpp, img.width) / 8;
    if (static_cast<uint32_t>(img.size_width) < static_cast<uint32_t>(rowBytes)) {
        return 1;
    }
    return 0;
}

int imgIsNull(IMG img) { return img.image == nullptr ? 1 : 0; }

int imgIsOutside(IMG img, int x, int y)
{
    return (x < 0 || x >= img.width || y < 0 || y >= img.height) ? 1 : 0;
}

void imgSetError(int code)
{
    imgError = code;
    if (code != IMG_NO_ERROR && imgParam.exit_on_error != 0) {
        std::fprintf(stderr, "%s\n", imgGetErrorText());
        std::exit(code);
    }
}

int imgGetError() { return imgError; }

const char *imgGetErrorText()
{
    if (imgError < 0 || imgError >= ERROR_COUNT) {
        return "";
    }
    return msg[static_cast<size_t>(imgError)];
}

int imgAlloc0(IMG *img, int type, int bpp, int width, int height)
{
    int sw = 0;
    int n = 0;
    bool representable = geometry(bpp, width, height, &sw, &n);
    if (representable && img->image != nullptr && img->type == type && img->bpp == bpp &&
        img->width == width && img->height == height && img->size == n + 1 && img->size_width == sw) {
        return 1;
    }
    if (imgIsWrong(*img)) {
        imgSetError(IMG_WRONG_IMAGE);
        return 0;
    }
    if (!representable) {
        imgSetError(IMG_NO_MEMORY);
        return 0;
    }
    img->bpp = bpp;
    img->type = type;
    img->width = width;
    img->height = height;
    img->size_width = sw;
    img->size = n + 1;
    void *grown = std::realloc(img->image, static_cast<size_t>(n) + 2);
    if (grown == nullptr) {
        // Release the old buffer rather than lose it.
        std::free(img->image);
        img->image = nullptr;
        imgSetError(IMG_NO_MEMORY);
        return 0;
    }
    img->image = static_cast<unsigned char *>(grown);
    return 1;
}

int imgAlloc(IMG *img, int type, int width, int height)
{
    int bpp = imgint::bppOfType(type);
    if (bpp == 0) {
        imgSetError(IMG_WRONG_IMAGE);
        return 0;
    }
    if (!imgAlloc0(img, type, bpp, width, height)) {
        return 0;
    }
    std::memset(img->image, 0, static_cast<size_t>(img->size));
    return 1;
}

int imgRAlloc(IMG *dst, IMG *src, int type, int width, int height)
{
    if (imgIsWrong(*src)) {
        imgSetError(IMG_WRONG_IMAGE);
        return 0;
    }
    if (dst->image != nullptr && dst->image == src->image) {
        imgCopy(&imgTmp, *src);
        // Without a complete scratch copy the source would be lost or unreadable.
        if (imgTmp.image == nullptr || imgTmp.type != src->type || imgTmp.width != src->width ||
            imgTmp.height != src->height) {
            return 0;
        }
        *src = imgTmp;
    }
    return imgAlloc(dst, type, width, height);
}

void imgFree(IMG *img)
{
    std::free(img->image);
    *img = imgNull;
}

void imgFreeTmp() { imgFree(&imgTmp); }

int imgLoad(IMG *img, const char *path)
{
    if (ppmLoad(img, path)) {
        return 1;
    }
    if (dibLoad(img, path)) {
        return 1;
    }
    if (pngLoad(img, path)) {
        return 1;
    }
    imgSetError(IMG_CANNOT_LOAD);
    return 0;
}

int imgLoadConv(IMG *img, const char *path, int type, int width, int height)
{
    if (!imgLoad(img, path)) {
        return 0;
    }
    if (width > 0 && height <= 0) {
        height = otherDimension(img->height, width, img->width);
    } else if (height > 0 && width <= 0) {
        width = otherDimension(img->width, height, img->height);
    }
    bool scale = width > 0 && height > 0;
    // Nearest-pixel scaling copies whole source pixels, so it gives the same
    // image before the per-pixel type conversion as after it; scaling first
    // converts only the pixels kept. The result goes to a record of its own,
    // which spares the scratch copy of the full-size source.
    if (scale && imgParam.smooth == 0) {
        IMG small = imgNull;
        imgZoom(&small, *img, width, height, 0);
        imgFree(img);
        *img = small;
        if (img->image == nullptr || img->width != width || img->height != height) {
            return 0;
        }
        scale = false;
    }
    if (type != 0) {
        imgConv(img, *img, type, imgParam.threshold);
        // An unknown type converts nothing; a known one must have given a buffer.
        if ((type == IMG_MONO || type == IMG_GRAY || type == IMG_COLOR) &&
            (img->image == nullptr || img->type != type)) {
            return 0;
        }
    }
    if (scale) {
        imgZoom(img, *img, width, height, imgParam.smooth);
        if (img->image == nullptr || img->width != width || img->height != height) {
            return 0;
        }
    }
    return 1;
}
