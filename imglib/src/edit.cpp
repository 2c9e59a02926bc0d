// Image editing that makes a new image from a source: the destination's
// allocation beside a source that may share its record, copying, type
// conversion, scaling by nearest pixel or by smoothing, and canvas resizing.
// Each takes the destination by pointer and the source by value; the same
// record may be both, the source then being read from the scratch copy.
// Conversion and scaling read the source through a row reader over it, so
// that they are the very code that converts and scales a file as it loads.
#include <cstdint>
#include <cstring>

#include "imglib.h"
#include "pixels.h"
#include "rows.h"
#include "scale.h"
#include "sizes.h"

using imgint::wrapDiv;
using imgint::wrapMul;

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

void imgCopy(IMG *dst, IMG src)
{
    if (dst->image == src.image) {
        return;
    }
    // imgAlloc, except that the bytes about to be copied are not cleared first.
    int bpp = imgint::bppOfType(src.type);
    if (bpp == 0) {
        imgSetError(IMG_WRONG_IMAGE);
        return;
    }
    if (!imgAlloc0(dst, src.type, bpp, src.width, src.height)) {
        return;
    }
    // A source whose bpp is not its type's may hold more bytes than the copy.
    int count = src.image == nullptr || src.size <= 0 ? 0 : (src.size < dst->size ? src.size : dst->size);
    if (count > 0) {
        std::memcpy(dst->image, src.image, static_cast<size_t>(count));
    }
    std::memset(dst->image + count, 0, static_cast<size_t>(dst->size - count));
}

void imgConv(IMG *dst, IMG src, int type, int threshold)
{
    if (type != IMG_MONO && type != IMG_GRAY && type != IMG_COLOR) {
        return;
    }
    if (!imgRAlloc(dst, &src, type, src.width, src.height)) {
        return;
    }
    // Rows in memory cannot fail.
    imgint::RowReader rows = imgint::imageRows(src);
    static_cast<void>(imgint::convertRows(dst, rows, {true, type, threshold}));
}

void imgZoom(IMG *dst, IMG src, int width, int height, int smooth)
{
    if ((width <= 0 && height <= 0) || (width == src.width && height == src.height)) {
        imgCopy(dst, src);
        return;
    }
    // Derived as plain 32-bit arithmetic gives it; an empty source gives 0.
    if (width <= 0) {
        width = src.height == 0 ? 0 : wrapDiv(wrapMul(height, src.width), src.height);
    } else if (height <= 0) {
        height = src.width == 0 ? 0 : wrapDiv(wrapMul(src.height, width), src.width);
    }
    if (width < 0 || height < 0) {
        return;
    }
    if (!imgRAlloc(dst, &src, src.type, width, height)) {
        return;
    }
    if (width == 0 || height == 0) {
        return;
    }
    if (src.width <= 0 || src.height <= 0) {
        // Nothing to average or interpolate: smoothing leaves the result as
        // the allocation cleared it; the nearest pixel of an empty source
        // reads as 0 and is stored as any colour is.
        if (smooth == 0) {
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    imgint::setColour(*dst, x, y, 0);
                }
            }
        }
        return;
    }
    // Rows in memory cannot fail; an intermediate image the smoothing scaler
    // could not allocate has reported itself.
    imgint::RowReader rows = imgint::imageRows(src);
    static_cast<void>(imgint::scaleRows(dst, rows, {false, rows.type, imgParam.threshold}, smooth != 0));
}

void imgResize(IMG *dst, IMG src, int width, int height)
{
    if (width < 0 || height < 0) {
        return;
    }
    if (width == src.width && height == src.height) {
        imgCopy(dst, src);
        return;
    }
    if (!imgRAlloc(dst, &src, src.type, width, height)) {
        return;
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            imgint::setColour(*dst, x, y, imgint::colourAt(src, x, y));
        }
    }
}
