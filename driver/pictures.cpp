// Loading faces and graphics for the layout.
#include "driver/pictures.h"

#include <cstdint>

#include "encode/layout.h"
#include "encode/pattern.h"

namespace {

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

PictureLoad loadGraphic(const std::string &path, ImgOwner &graphic)
{
    ImgFileOwner file;
    int width = 0, height = 0;
    PictureLoad opened = openPicture(path, file, width, height);
    if (opened != PictureLoad::Loaded)
        return opened;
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
