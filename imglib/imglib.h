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

// A pixel value 0x00RRGGBB: red in bits 16-23, green 8-15, blue 0-7.
using pix = uint32_t;

// The library's scratch image. Operations that work in place copy their
// source here; it keeps its buffer until imgFreeTmp. Never pass it to an
// operation yourself.
extern IMG imgTmp;

// Record checks. None reports an error.
int imgIsWrong(IMG img);                   // 1 when the record is not a valid description
int imgIsNull(IMG img);                    // 1 when the record has no buffer
int imgIsOutside(IMG img, int x, int y);   // 1 when (x, y) lies outside the image

// Records the code in imgError; a non-zero code with exit_on_error set prints
// its text and ends the process with the code as status.
void imgSetError(int code);
int imgGetError();
const char *imgGetErrorText();  // "" for an unknown code; static text

// Gives *img the geometry and a buffer of size + 1 bytes, reusing the buffer
// when the geometry is unchanged and reallocating it otherwise; pixels are not
// cleared. 0 with IMG_WRONG_IMAGE when *img is not a valid record (unchanged);
// 0 with IMG_NO_MEMORY for a negative or unrepresentable geometry (unchanged)
// or a failed allocation (new geometry, no buffer, old buffer released).
[[nodiscard]] int imgAlloc0(IMG *img, int type, int bpp, int width, int height);
// imgAlloc0 with the bpp of type (1, 2 or 3), then clears the pixels to 0.
// 0 with IMG_WRONG_IMAGE for any other type (record unchanged).
[[nodiscard]] int imgAlloc(IMG *img, int type, int width, int height);
// imgAlloc for a result computed from *src, the caller's own copy of the
// source. When dst and src share a buffer, *src is pointed at a copy in
// imgTmp first, so it stays readable. 0 with IMG_WRONG_IMAGE for a wrong
// source (dst untouched), else imgAlloc's result.
[[nodiscard]] int imgRAlloc(IMG *dst, IMG *src, int type, int width, int height);
// Releases the buffer and resets the record to imgNull.
void imgFree(IMG *img);
// Releases the scratch image.
void imgFreeTmp();
// Makes *dst an independent copy of src (nothing when both share a buffer).
// Fails as imgAlloc does, leaving *dst as imgAlloc left it.
void imgCopy(IMG *dst, IMG src);

// Pixel access by bpp (1, 8, 16, 24, 32; other depths read 0 and write
// nothing). Readers clamp the coordinates to the image and return 0 for an
// image without rows or columns; writers ignore points outside it. The image
// must have a buffer.
pix pointc(IMG img, int x, int y);
int pointg(IMG img, int x, int y);   // 0 to 255
int pointm(IMG img, int x, int y);   // 0 or 1
void psetc(IMG img, int x, int y, pix c);
void psetg(IMG img, int x, int y, int g);
void psetm(IMG img, int x, int y, int m);
void imgClear(IMG img, pix c);

// Loads a PNM or BMP file into *img (which must be valid: imgNull or an
// image). 0 with IMG_CANNOT_LOAD when no reader takes the file.
[[nodiscard]] int imgLoad(IMG *img, const char *path);
// imgLoad, then imgConv to type (0 keeps the loaded type) and imgZoom to
// width x height; a size <= 0 is derived from the other by the aspect ratio,
// both <= 0 keep the loaded size. 0 when loading fails, and also when the
// conversion or scaling could not allocate its result (*img may then have
// no buffer; release it with imgFree as always).
[[nodiscard]] int imgLoadConv(IMG *img, const char *path, int type, int width, int height);
// Makes *dst src converted to type 1, 2 or 3 (any other type: nothing);
// threshold decides white for IMG_MONO. dst may be &src's own record.
void imgConv(IMG *dst, IMG src, int type, int threshold);
// Makes *dst src scaled to width x height (a size <= 0 derived from the
// other), by nearest pixel or, when smooth != 0, by averaging/interpolation.
void imgZoom(IMG *dst, IMG src, int width, int height, int smooth);
// Makes *dst a width x height canvas of src's type with src at its top left;
// added area repeats src's right column and bottom row.
void imgResize(IMG *dst, IMG src, int width, int height);

// ---- BMP files ----

// BMP file header, 14 bytes on disk (little-endian, read field by field).
struct BITMAPFILEHEADER {
    uint16_t bfType;  // IMG_BMP_TYPE, "BM"
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;  // file offset of the pixel data
};

// BMP info header, the 40-byte form (longer headers start with these fields).
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // negative: rows stored top row first
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;  // IMG_BI_RGB or an IMG_FOURCC_ code
    uint32_t biSizeImage;
    uint32_t biXPelsPerMeter;
    uint32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// Palette entry, 4 bytes on disk in this order.
struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

constexpr uint16_t IMG_BMP_TYPE = 0x4D42;            // "BM"
constexpr uint32_t IMG_BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t IMG_BMP_INFO_HEADER_SIZE = 40;
constexpr int IMG_BMP_PALETTE_SIZE = 256;            // entries of a palette table

// biCompression values: four-character codes as little-endian 32-bit words.
constexpr uint32_t IMG_BI_RGB = 0;
constexpr uint32_t IMG_FOURCC_DIB = 0x20424944;   // "DIB ", same as IMG_BI_RGB
constexpr uint32_t IMG_FOURCC_YUY2 = 0x32595559;  // packed 4:2:2, top row first
constexpr uint32_t IMG_FOURCC_Y41P = 0x50313459;  // packed 4:1:1, bottom row first
constexpr uint32_t IMG_FOURCC_I420 = 0x30323449;  // planar 4:2:0, Y U V
constexpr uint32_t IMG_FOURCC_YV12 = 0x32315659;  // planar 4:2:0, Y V U
constexpr uint32_t IMG_FOURCC_YVU9 = 0x39555659;  // planar 4:1:0, Y V U

// Reads a BMP file into *img, always as IMG_COLOR. 0 when the file cannot be
// opened, is no BMP, has an unsupported layout or bad size, or the image
// cannot be allocated. *img must be valid (imgNull or an image).
[[nodiscard]] int dibLoad(IMG *img, const char *path);
// Reads bfType; 0 at once unless it is "BM", else reads the rest and gives 1.
[[nodiscard]] int dibReadHeader(int fd, BITMAPFILEHEADER *header);
// Reads the 40-byte info header's eleven fields; 1.
int dibReadInfo(int fd, BITMAPINFOHEADER *info);
// Reads 2^bitCount palette entries for bitCount <= 8, none otherwise; 1.
// The palette must hold IMG_BMP_PALETTE_SIZE entries.
int dibReadRgb(int fd, RGBQUAD *palette, int bitCount);
// Decodes the pixel data at the descriptor's position into *img; 1 when the
// layout is supported and the image was allocated, else 0. Bytes a short
// file lacks read as 0.
[[nodiscard]] int dibReadImage(int fd, IMG *img, BITMAPINFOHEADER info, const RGBQUAD *palette);
// Plain reads of count bytes: the low-level read's result.
int readBYTE(int fd, void *buffer, int count);
int readWORD(int fd, void *buffer, int count);
int readDWORD(int fd, void *buffer, int count);

// ---- PNM files ----

// Reads a PBM, PGM or PPM file, plain or raw, into *img of the matching type.
// 0 when the file cannot be opened, has no PNM magic, a width or height <= 0,
// a raw raster shorter than its size, or the image cannot be allocated.
[[nodiscard]] int ppmLoad(IMG *img, const char *path);

// ---- colour models ----
// Integer conversions with coefficients in thousandths, truncating toward
// zero. Components are 0 to 255; I, Q, U, V are centred on 0 and the "u"
// forms offset them by 128. Single-component inverses are not clamped, the
// *2pix composers clamp each component to 0 to 255.

int pix2r(int p);
int pix2g(int p);
int pix2b(int p);
int rgb2pix(int r, int g, int b);

int rgb2y(int r, int g, int b);
int rgb2i(int r, int g, int b);
int rgb2q(int r, int g, int b);
int pix2y(int p);
int pix2i(int p);
int pix2q(int p);
int yiq2r(int y, int i, int q);
int yiq2g(int y, int i, int q);
int yiq2b(int y, int i, int q);
int yiq2pix(int y, int i, int q);
int rgb2ui(int r, int g, int b);
int rgb2uq(int r, int g, int b);
int pix2ui(int p);
int pix2uq(int p);
int uyiq2r(int y, int ui, int uq);
int uyiq2g(int y, int ui, int uq);
int uyiq2b(int y, int ui, int uq);
int uyiq2pix(int y, int ui, int uq);

int rgb2u(int r, int g, int b);
int rgb2v(int r, int g, int b);
int pix2u(int p);
int pix2v(int p);
int yuv2r(int y, int u, int v);
int yuv2g(int y, int u, int v);
int yuv2b(int y, int u, int v);
int yuv2pix(int y, int u, int v);
int rgb2uu(int r, int g, int b);
int rgb2uv(int r, int g, int b);
int pix2uu(int p);
int pix2uv(int p);
int uyuv2r(int y, int uu, int uv);
int uyuv2g(int y, int uu, int uv);
int uyuv2b(int y, int uu, int uv);
int uyuv2pix(int y, int uu, int uv);

// HSV: hue 0 to 359 degrees, saturation and value 0 to 255. The last
// conversion each way is cached (process-wide, one thread).
int pix2hsv_h(int p);
int pix2hsv_s(int p);
int pix2hsv_v(int p);
int rgb2hsv_h(int r, int g, int b);
int rgb2hsv_s(int r, int g, int b);
int rgb2hsv_v(int r, int g, int b);
// Any hue is reduced modulo 360 first, negative ones included.
int hsv2pix(int h, int s, int v);
int hsv2r(int h, int s, int v);
int hsv2g(int h, int s, int v);
int hsv2b(int h, int s, int v);


// ---- saving, image information, areas, colour counting, colour names ----

#endif
