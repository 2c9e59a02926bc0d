// The face pattern encoder.
#include "encode/pattern.h"

#include <cstdint>

#include "encode/planes.h"
#include "imglib.h"

namespace {

constexpr int GROUP_COLUMNS = 6;
// The flag shares the header byte with the group count, so a count must stay within the low 7 bits
// or it would read as this flag.
constexpr unsigned char ONE_PLANE = 0x80;

}  // namespace

// Works in 64 bits, since width and height may be as large as an int allows. A 50 by 20 face has 9
// groups and 3 bands, so it needs at least 3 * (1 + 54) = 165 bytes; makePat can still return
// NoRoom when bands need a second plane.
PatResult patSizeFits(int width, int height, std::size_t room)
{
    // The last group of a width that is no multiple of 6 is completed with
    // the rightmost column, and the band header counts it.
    int64_t groups = (static_cast<int64_t>(width) + GROUP_COLUMNS - 1) / GROUP_COLUMNS;
    if (groups > MAX_FACE_GROUPS)
        return PatResult::BadSize;
    // Every band holds at least its header and one plane of its groups.
    int64_t bands = (static_cast<int64_t>(height) + 7) / 8;
    if (bands * (1 + groups * GROUP_COLUMNS) > static_cast<int64_t>(room))
        return PatResult::NoRoom;
    return PatResult::Written;
}

PatResult makePat(unsigned char *out, std::size_t room, IMG img, std::size_t &size)
{
    size = 0;
    int groups = (img.width + GROUP_COLUMNS - 1) / GROUP_COLUMNS;
    if (groups > MAX_FACE_GROUPS)
        return PatResult::BadSize;

    // n is the caller's size itself, so a return in mid-pattern still reports the bytes written so
    // far.
    std::size_t &n = size;
    for (int y = 0; y < img.height; y += 8) {
        bool onePlane = true;
        // The planes agree only where every pixel is black (both bits set) or white (both clear);
        // the first column with a gray settles it.
        for (int x = 0; x < img.width && onePlane; x++)
            onePlane = columnByte(img, x, y, 0) == columnByte(img, x, y, 1);
        std::size_t bandSize = 1 + static_cast<std::size_t>(groups) * GROUP_COLUMNS * (onePlane ? 1 : 2);
        // Each band is checked whole before its first byte is written, so n never exceeds room and
        // the subtraction cannot wrap.
        if (bandSize > room - n)
            return PatResult::NoRoom;
        out[n++] = static_cast<unsigned char>(groups | (onePlane ? ONE_PLANE : 0));
        for (int x0 = 0; x0 < img.width; x0 += GROUP_COLUMNS) {
            for (int plane = 0; plane < (onePlane ? 1 : 2); plane++) {
                // Runs past the right edge in the last group: at width 50, columns 50 to 53 repeat
                // column 49, which fills the 9 groups counted in the header.
                for (int x = x0; x < x0 + GROUP_COLUMNS; x++)
                    out[n++] = static_cast<unsigned char>(columnByte(img, x, y, plane));
            }
        }
    }
    return PatResult::Written;
}

// ---- reading face patterns back ----

PatRead decodePat(const unsigned char *pat, std::size_t size, LevelPicture &face)
{
    face = LevelPicture{};
    if (size == 0)
        return PatRead{PatFault::EMPTY, 0, 0};
    int groups = pat[0] & ~ONE_PLANE;
    if (groups == 0)
        return PatRead{PatFault::NO_GROUPS, 0, 0};
    auto width = static_cast<std::size_t>(groups) * GROUP_COLUMNS;
    // Walk the bands first, so that a damaged pattern is refused before any
    // picture is made.
    int bands = 0;
    for (std::size_t at = 0; at < size; bands++) {
        int header = pat[at];
        bool onePlane = (header & ONE_PLANE) != 0;
        if ((header & ~ONE_PLANE) != groups)
            return PatRead{(header & ~ONE_PLANE) == 0 ? PatFault::NO_GROUPS : PatFault::WIDTH_CHANGES, at,
                           bands};
        std::size_t bandSize = patBand(pat + at).size;
        // Must come before the plane comparison below, which reads the band's whole body.
        if (bandSize > size - at)
            return PatRead{PatFault::CUT_SHORT, at, bands};
        if (!onePlane) {
            bool differ = false;
            for (std::size_t g = 0; g < static_cast<std::size_t>(groups) && !differ; g++) {
                const unsigned char *p0 = pat + at + 1 + g * 2 * GROUP_COLUMNS;
                for (std::size_t c = 0; c < GROUP_COLUMNS && !differ; c++)
                    differ = p0[c] != p0[c + GROUP_COLUMNS];
            }
            if (!differ)
                return PatRead{PatFault::NEEDLESS_PLANE, at, bands};
        }
        at += bandSize;
    }

    face.width = static_cast<int>(width);
    // The pattern keeps no exact size, so a 50 by 20 face comes back as 54 by 24.
    face.height = 8 * bands;
    face.levels.assign(width * static_cast<std::size_t>(face.height), 0);
    std::size_t at = 0;
    for (int band = 0; band < bands; band++) {
        bool onePlane = (pat[at] & ONE_PLANE) != 0;
        const unsigned char *groupBytes = pat + at + 1;
        std::size_t groupSize = GROUP_COLUMNS * (onePlane ? 1 : 2);
        for (std::size_t x = 0; x < width; x++) {
            // With two planes, column 8 lies in group 1, 12 bytes in; its plane bytes are at 14
            // and 20.
            const unsigned char *group = groupBytes + x / GROUP_COLUMNS * groupSize;
            unsigned plane0 = group[x % GROUP_COLUMNS];
            unsigned plane1 = onePlane ? plane0 : group[x % GROUP_COLUMNS + GROUP_COLUMNS];
            for (int k = 0; k < 8; k++) {
                std::size_t y = static_cast<std::size_t>(8 * band + k);
                face.levels[y * width + x] = levelOf((plane0 >> k & 1) != 0, (plane1 >> k & 1) != 0);
            }
        }
        at += patBand(pat + at).size;
    }
    return PatRead{PatFault::NONE, 0, bands};
}

// Reads the header byte alone, so decodePat can call it before knowing that the body fits. Header
// 0x89 gives 55 bytes, 0x09 gives 109.
PatBand patBand(const unsigned char *band)
{
    bool onePlane = (band[0] & ONE_PLANE) != 0;
    auto width = static_cast<std::size_t>(band[0] & ~ONE_PLANE) * GROUP_COLUMNS;
    return PatBand{onePlane ? 1 : 2, 1 + width * (onePlane ? 1 : 2)};
}
