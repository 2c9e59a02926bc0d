// Loading faces and graphics for the layout.
#include "driver/pictures.h"

#include <cstdint>

#include "driver/log.h"
#include "driver/messages.h"
#include "encode/layout.h"
#include "encode/pattern.h"

PictureLoad loadFace(const std::string &path, std::size_t room, ImgOwner &face)
{
    int type = 0, width = 0, height = 0;
    if (!imgLoadSize(path.c_str(), &type, &width, &height))
        return PictureLoad::CannotLoad;
    switch (patSizeFits(width, height, room)) {
    case PatResult::Written: break;
    case PatResult::BadSize: return PictureLoad::BadSize;
    case PatResult::NoRoom: return PictureLoad::NoRoom;
    }
    if (!imgLoadConv(&face.img, path.c_str(), IMG_GRAY, 0, 0))
        return PictureLoad::CannotLoad;
    return PictureLoad::Loaded;
}

PictureLoad loadGraphic(const std::string &path, ImgOwner &graphic)
{
    // The height once scaled to the device's width, exactly, in 64 bits.
    int type = 0, width = 0, height = 0;
    if (!imgLoadSize(path.c_str(), &type, &width, &height))
        return PictureLoad::CannotLoad;
    int64_t scaledHeight = width > 0 ? static_cast<int64_t>(height) * GRAPHIC_WIDTH / width : 0;
    if (scaledHeight < 1 || scaledHeight > MAX_GRAPHIC_HEIGHT)
        return PictureLoad::BadSize;
    // Both sizes given: the height judged above is the one loaded.
    const IMG &img = graphic.img;
    if (!imgLoadConv(&graphic.img, path.c_str(), IMG_GRAY, GRAPHIC_WIDTH, static_cast<int>(scaledHeight)))
        return PictureLoad::CannotLoad;
    if (img.width != GRAPHIC_WIDTH || img.height < 1 || img.height > MAX_GRAPHIC_HEIGHT)
        return PictureLoad::BadSize;
    return PictureLoad::Loaded;
}

void printLoadFailure(PictureLoad load, const std::string &name)
{
    switch (load) {
    case PictureLoad::Loaded: break;
    case PictureLoad::CannotLoad: print(MSG_CANNOT_OPEN, name.c_str()); break;
    case PictureLoad::BadSize: print(MSG_BAD_SIZE, name.c_str()); break;
    case PictureLoad::NoRoom: print(MSG_IMAGE_TOO_LARGE, name.c_str()); break;
    }
}
