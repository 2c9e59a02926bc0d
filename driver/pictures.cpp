// Loading faces and graphics for the layout.
#include "driver/pictures.h"

#include <array>
#include <cstdint>

#include "encode/layout.h"
#include "encode/pattern.h"

namespace {

// Pixel art holds at most this many grays.
constexpr int PIXEL_ART_GRAYS = 16;

// Opens the picture at path and reads its header, for its size to be judged
// before it is loaded from the same open file.
[[nodiscard]] PictureLoad openPicture(const std::string &path, ImgFileOwner &file, int &width, int &height)
{
    int type = 0;
    file.file = imgOpen(path.c_str(), &type, &width, &height);
    if (file.file)
        return PictureLoad::Loaded;
    return imgGetError() == IMG_TOO_LARGE ? PictureLoad::PastDecodeLimit : PictureLoad::CannotLoad;
}

}  // namespace

int64_t scaledGraphicHeight(int width, int height)
{
    return width > 0 ? static_cast<int64_t>(height) * GRAPHIC_WIDTH / width : 0;
}

PictureLoad loadFace(const std::string &path, std::size_t room, ImgOwner &face)
{
    ImgFileOwner file;
    int width = 0, height = 0;
    PictureLoad opened = openPicture(path, file, width, height);
    if (opened != PictureLoad::Loaded)
        return opened;
    switch (patSizeFits(width, height, room)) {
    case PatResult::Written: break;
    case PatResult::BadSize: return PictureLoad::BadSize;
    case PatResult::NoRoom: return PictureLoad::NoRoom;
    }
    if (!imgLoadConvFrom(&face.img, file.file, IMG_GRAY, 0, 0))
        return PictureLoad::CannotLoad;
    return PictureLoad::Loaded;
}

PictureLoad loadGraphic(const std::string &path, ImgOwner &graphic, int *sourceWidth)
{
    ImgFileOwner file;
    int width = 0, height = 0;
    PictureLoad opened = openPicture(path, file, width, height);
    if (opened != PictureLoad::Loaded)
        return opened;
    if (sourceWidth)
        *sourceWidth = width;
    int64_t scaledHeight = scaledGraphicHeight(width, height);
    if (scaledHeight < 1 || scaledHeight > MAX_GRAPHIC_HEIGHT)
        return PictureLoad::BadSize;
    // Both sizes given: the height judged above is the one loaded.
    const IMG &img = graphic.img;
    if (!imgLoadConvFrom(&graphic.img, file.file, IMG_GRAY, GRAPHIC_WIDTH, static_cast<int>(scaledHeight)))
        return PictureLoad::CannotLoad;
    if (img.width != GRAPHIC_WIDTH || img.height < 1 || img.height > MAX_GRAPHIC_HEIGHT)
        return PictureLoad::BadSize;
    return PictureLoad::Loaded;
}

bool scalesEvenly(int width)
{
    return width > 0 && (GRAPHIC_WIDTH % width == 0 || width % GRAPHIC_WIDTH == 0);
}

EvenWidths evenWidthsNear(int width)
{
    EvenWidths near{0, 0};
    if (width < GRAPHIC_WIDTH) {
        for (int w = 1; w <= GRAPHIC_WIDTH; w++) {
            if (GRAPHIC_WIDTH % w == 0 && w < width)
                near.below = w;
            if (GRAPHIC_WIDTH % w == 0 && w > width && near.above == 0)
                near.above = w;
        }
        return near;
    }
    near.below = width / GRAPHIC_WIDTH * GRAPHIC_WIDTH;
    near.above = near.below + GRAPHIC_WIDTH;
    if (near.below == width)
        near.below -= GRAPHIC_WIDTH;
    return near;
}

bool looksLikePixelArt(const IMG &scaled, int width)
{
    if (scaled.type != IMG_GRAY || scaled.width < 1 || scaled.height < 1 || width < 1)
        return false;
    std::array<bool, 256> seen{};
    int grays = 0;
    int64_t runs = 0;
    for (int y = 0; y < scaled.height; y++) {
        const unsigned char *row = scaled.image + static_cast<std::size_t>(y) * static_cast<std::size_t>(scaled.size_width);
        for (int x = 0; x < scaled.width; x++) {
            if (!seen[row[x]]) {
                seen[row[x]] = true;
                if (++grays > PIXEL_ART_GRAYS)
                    return false;
            }
            if (x == 0 || row[x] != row[x - 1])
                runs++;
        }
    }
    // A run of two of the picture's pixels is 2 * scaled.width / width of
    // the graphic's: the mean run is at least that.
    int64_t pixels = static_cast<int64_t>(scaled.width) * scaled.height;
    return pixels * width >= 2 * static_cast<int64_t>(scaled.width) * runs;
}
