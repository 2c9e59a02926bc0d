// The build's pictures read from their files: each face and graphic loaded
// in gray, a graphic scaled to the device's width, with its size judged from
// the file's header before a pixel is read, so that a file that claims a
// size too large for the image costs nothing whatever it claims.
#ifndef GAMEPACK_DRIVER_PICTURES_H
#define GAMEPACK_DRIVER_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "imglib.h"

// What loading a picture did.
enum class PictureLoad {
    Loaded,
    CannotLoad,       // the file is missing, in no known format or damaged
    BadSize,          // a size the device cannot store
    PastDecodeLimit,  // a picture past what the image library decodes (imgOversize)
    NoRoom,           // a face whose smallest pattern needs more than the room left
};

// Loads the face at path in gray, at its own size, into face; room is the
// room left in the image for its pattern.
[[nodiscard]] PictureLoad loadFace(const std::string &path, std::size_t room, ImgOwner &face);

// The height of a width by height picture once scaled to GRAPHIC_WIDTH,
// exactly, in 64 bits; 0 for a picture without width.
[[nodiscard]] int64_t scaledGraphicHeight(int width, int height);

// Loads the graphic at path in gray, scaled to GRAPHIC_WIDTH with its height
// in proportion, into graphic; that height must be 1 to MAX_GRAPHIC_HEIGHT.
// width, when given, gets the picture's own width.
[[nodiscard]] PictureLoad loadGraphic(const std::string &path, ImgOwner &graphic, int *width = nullptr);

// Whether a picture of that width scales to GRAPHIC_WIDTH by a whole
// factor either way (72, 48, 36, 288 ... do), so that every pixel becomes
// the same number of device pixels.
[[nodiscard]] bool scalesEvenly(int width);

// The widths nearest to width that scale evenly: below (0 for none) and above.
struct EvenWidths {
    int below;
    int above;
};
[[nodiscard]] EvenWidths evenWidthsNear(int width);

// Whether a graphic scaled from a picture width pixels wide (scaled, in
// gray) looks like pixel art: a few grays, in runs that average two of the
// picture's own pixels or more. A photograph has many grays.
[[nodiscard]] bool looksLikePixelArt(const IMG &scaled, int width);

// Why a picture did not load is printed by refusePicture (picturecause.h),
// with the place of the value that named it.

#endif
