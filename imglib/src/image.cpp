// Image core: the image record's globals, validity checks, the error
// procedure, allocation and release.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imglib.h"
#include "pixels.h"
#include "reason.h"
#include "sizes.h"

const IMG imgNull = {0, 0, 0, 0, 0, 0, nullptr, 0};
IMG_PARAM imgParam = {128, 0, 1, "/usr/X11R6/lib/X11/rgb.txt"};
int imgError = IMG_NO_ERROR;
IMG imgTmp = {0, 0, 0, 0, 0, 0, nullptr, 0};

namespace {

constexpr int ERROR_COUNT = 7;
constexpr std::array<const char *, ERROR_COUNT> msg = {
    "No error",          "No memory",   "Wrong image",       "Cannot load image",
    "Cannot save image", "Unsupported", "Picture too large",
};

// Why the last load failed, in a few words; static text.
const char *reason = "";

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

}  // namespace

int imgIsWrong(IMG img)
{
    if (static_cast<unsigned>(img.type) > 3) {
        return 1;
    }
    if (!isKnownBpp(img.bpp)) {
        return 1;
    }
    // A negative width or height describes no image unless the depth is 0,
    // which holds no pixels at all.
    if (img.bpp != 0 && (img.width < 0 || img.height < 0)) {
        return 1;
    }
    // A negative byte count holds nothing, however large it reads unsigned.
    if (img.size < 0 || img.size_width < 0) {
        return 1;
    }
    // Judged exactly, in 64 bits, against the geometry imgAlloc gives: rows
    // of whole bytes, found size_width bytes apart.
    int width = img.width < 0 ? 0 : img.width;
    int height = img.height < 0 ? 0 : img.height;
    int sizeWidth = 0;
    int rows = 0;
    if (!geometry(img.bpp, width, height, &sizeWidth, &rows) || img.size_width < sizeWidth) {
        return 1;
    }
    uint64_t held = static_cast<uint64_t>(height) * static_cast<uint64_t>(img.size_width);
    if (static_cast<uint64_t>(img.size) < held) {
        return 1;
    }
    return 0;
}

int imgIsNull(IMG img) { return img.image == nullptr ? 1 : 0; }

int imgIsOutside(IMG img, int x, int y)
{
    return (x < 0 || x >= img.width || y < 0 || y >= img.height) ? 1 : 0;
}

void imgint::setReason(const char *why) { reason = why == nullptr ? "" : why; }

void imgint::setError(int code, const char *why)
{
    setReason(why);
    imgError = code;
    if (code != IMG_NO_ERROR && imgParam.exit_on_error != 0) {
        std::fprintf(stderr, "%s\n", imgGetErrorText());
        std::exit(code);
    }
}

void imgSetError(int code) { imgint::setError(code, ""); }

const char *imgGetReason() { return reason; }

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

void imgFree(IMG *img)
{
    std::free(img->image);
    *img = imgNull;
}

void imgFreeTmp() { imgFree(&imgTmp); }
