// imglib: a small general image library.
//
// Images are plain IMG records that own their pixel buffer (rows top first, no
// row padding). Functions return 1 on success and 0 on failure and record a
// code in imgError; with imgParam.exit_on_error set (the default) a failure
// instead prints the code's text and ends the process with the code as status.
// The library keeps process-wide state (imgParam, imgError, the scratch image)
// and is meant for one thread.
#ifndef IMGLIB_IMGLIB_H
#define IMGLIB_IMGLIB_H

#include <cstdint>

// Image types.
constexpr int IMG_MONO = 1;   // 1 bit per pixel, a set bit is white
constexpr int IMG_GRAY = 2;   // 8 bits per pixel, 0 black to 255 white
constexpr int IMG_COLOR = 3;  // 24 bits per pixel, stored blue, green, red

// Error codes, as kept in imgError.
constexpr int IMG_NO_ERROR = 0;
constexpr int IMG_NO_MEMORY = 1;
constexpr int IMG_WRONG_IMAGE = 2;
constexpr int IMG_CANNOT_LOAD = 3;
constexpr int IMG_CANNOT_SAVE = 4;
constexpr int IMG_UNSUPPORTED = 5;

struct IMG {
    int type;
    int bpp;
    int width;
    int height;
    int size;        // height * size_width + 1: the rows and one spare byte
    int size_width;  // bytes per row, (bpp * width + 7) / 8
    unsigned char *image;
    uint32_t reserved;
};

struct IMG_PARAM {
    int threshold;      // a gray level above it counts as white
    int smooth;         // imgLoadConv scales by smoothing when non-zero
    int exit_on_error;  // a failure ends the process when non-zero
    const char *rgb_file;  // colour name database
};

extern const IMG imgNull;
extern IMG_PARAM imgParam;
extern int imgError;

// ---- image core, pixel access, loading, readers, colour models ----

// ---- saving, image information, areas, colour counting, colour names ----

#endif
