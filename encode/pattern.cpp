// The face pattern encoder.
#include "encode/pattern.h"

#include <cstdint>

#include "encode/planes.h"
#include "imglib.h"

namespace {

constexpr int GROUP_COLUMNS = 6;
constexpr unsigned char ONE_PLANE = 0x80;

int getByte(IMG img, int x, int y, int plane) { return columnByte(img, x, y, plane); }

}  // namespace

PatResult makePat(unsigned char *out, std::size_t room, const char *path, std::size_t &size)
{
    size = 0;
    // The size is judged from the file's header before a pixel is read, so
    // that a face too wide, or too tall for even its smallest pattern to fit,
    // costs nothing whatever its header claims.
    int type = 0, width = 0, height = 0;
    if (!imgLoadSize(path, &type, &width, &height))
        return PatResult::CannotLoad;
    // The last group of a width that is no multiple of 6 is completed with
    // the rightmost column, and the band header counts it.
    int64_t wideGroups = (static_cast<int64_t>(width) + GROUP_COLUMNS - 1) / GROUP_COLUMNS;
    if (wideGroups > MAX_FACE_GROUPS)
        return PatResult::BadSize;
    // Every band holds at least its header and one plane of its groups.
    int64_t bands = (static_cast<int64_t>(height) + 7) / 8;
    if (bands * (1 + wideGroups * GROUP_COLUMNS) > static_cast<int64_t>(room))
        return PatResult::NoRoom;

    ImgOwner face;
    const IMG &img = face.img;
    if (!imgLoadConv(&face.img, path, IMG_GRAY, 0, 0))
        return PatResult::CannotLoad;
    int groups = (img.width + GROUP_COLUMNS - 1) / GROUP_COLUMNS;
    if (groups > MAX_FACE_GROUPS)
        return PatResult::BadSize;

    std::size_t &n = size;
    for (int y = 0; y < img.height; y += 8) {
        bool onePlane = true;
        for (int x = 0; x < img.width && onePlane; x++)
            onePlane = getByte(img, x, y, 0) == getByte(img, x, y, 1);
        std::size_t bandSize = 1 + static_cast<std::size_t>(groups) * GROUP_COLUMNS * (onePlane ? 1 : 2);
        if (bandSize > room - n)
            return PatResult::NoRoom;
        out[n++] = static_cast<unsigned char>(groups | (onePlane ? ONE_PLANE : 0));
        for (int x0 = 0; x0 < img.width; x0 += GROUP_COLUMNS) {
            for (int plane = 0; plane < (onePlane ? 1 : 2); plane++) {
                for (int x = x0; x < x0 + GROUP_COLUMNS; x++)
                    out[n++] = static_cast<unsigned char>(getByte(img, x, y, plane));
            }
        }
    }
    return PatResult::Written;
}
