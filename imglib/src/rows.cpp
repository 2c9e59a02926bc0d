// The whole-image read over any reader's rows.
#include "rows.h"

namespace {

[[nodiscard]] bool readRowsInto(const IMG &img, imgint::RowReader &reader)
{
    for (int y = 0; y < reader.height; y++) {
        if (!imgint::readWindow(reader, y, 0, reader.width,
                                img.image + static_cast<size_t>(y) * static_cast<size_t>(img.size_width))) {
            return false;
        }
    }
    return imgint::finishRows(reader);
}

}  // namespace

int imgint::readAllRows(IMG *img, RowReader &reader)
{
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
    imgFree(img);
    *img = fresh.img;
    fresh.img = imgNull;
    return 1;
}
