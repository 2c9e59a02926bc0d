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

#include <cstddef>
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
constexpr int IMG_TOO_LARGE = 6;  // a picture past IMG_DECODE_LIMIT, refused from its header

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
    int threshold;         // a gray level above it counts as white
    int smooth;            // imgLoadConv scales by smoothing when non-zero
    int exit_on_error;     // a failure ends the process when non-zero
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
int imgIsWrong(IMG img);                  // 1 when the record is not a valid description
int imgIsNull(IMG img);                   // 1 when the record has no buffer
int imgIsOutside(IMG img, int x, int y);  // 1 when (x, y) lies outside the image

// Records the code in imgError; a non-zero code with exit_on_error set prints
// its text and ends the process with the code as status.
void imgSetError(int code);
int imgGetError();
const char *imgGetErrorText();  // "" for an unknown code; static text
// Why the last load failed, in a few lower-case English words, for a
// message beside the error code's text: "cannot open the file", "not a PNM,
// BMP, PNG, JPEG or GIF file", "cut short", "picture too large", "bad CRC
// in a PNG chunk", "run-length BMP", "OS/2 BMP header" and the like. Static
// text, never to be freed. "" when the last load did not fail or gave no
// reason (each loader clears it as it starts), and after imgSetError, which
// sets a code without a reason.
const char *imgGetReason();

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
// source, and 0 when that scratch copy cannot be allocated (dst untouched in
// both cases); else imgAlloc's result.
[[nodiscard]] int imgRAlloc(IMG *dst, IMG *src, int type, int width, int height);
// Releases the buffer and resets the record to imgNull.
void imgFree(IMG *img);

// Owns one image for a scope and releases it with imgFree on every way out,
// so that no early return has to. Operations take &owner.img as their
// destination and owner.img as their source, as with a plain record.
struct ImgOwner {
    IMG img = imgNull;
    ImgOwner() = default;
    ~ImgOwner() { imgFree(&img); }
    ImgOwner(const ImgOwner &) = delete;
    ImgOwner &operator=(const ImgOwner &) = delete;
};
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
int pointg(IMG img, int x, int y);  // 0 to 255
int pointm(IMG img, int x, int y);  // 0 or 1
void psetc(IMG img, int x, int y, pix c);
void psetg(IMG img, int x, int y, int g);
void psetm(IMG img, int x, int y, int m);
void imgClear(IMG img, pix c);

// The largest picture a reader of a compressed format decodes: its decoded
// rows, as the file stores them and before any conversion (each row's
// samples packed at the file's bit depth), may take at most this many bytes.
// A compressed file gives no bound on what it decodes to (zlib reaches about
// 1000:1), so only this cap bounds the time a small file can cost; a larger
// picture is refused from its header, before any of it is decoded, with
// IMG_TOO_LARGE and a reason naming its size and the cap. 2^28 bytes is a
// 16384 x 16384 gray picture, or 89,478,485 RGB pixels, where Pillow starts
// warning of a decompression bomb; a graphic of the device (144 x 255
// pixels) is a tiny fraction of it.
constexpr uint64_t IMG_DECODE_LIMIT = uint64_t{1} << 28;

// Picture files are read only when they are regular files: a FIFO, a device,
// a socket or a folder is refused at once, like a file in no known format.

// Loads a PNM, BMP, PNG, JPEG or GIF file into *img (which must be valid:
// imgNull or an image), with the reader whose signature the file's first
// bytes carry. 0 with IMG_CANNOT_LOAD when no reader takes the file or the
// image cannot be allocated (*img may then have no buffer), and 0 with
// IMG_TOO_LARGE for a picture past IMG_DECODE_LIMIT (as in imgLoadSize and
// imgLoadConv).
//
// The per-format loaders (ppmLoad, dibLoad, pngLoad, jpegLoad, gifLoad)
// read their own format only, so that a caller may offer a file to each in
// turn without a failure ending the process: 0 without an error code when
// the file cannot be opened, is of another format, is damaged or has a
// layout or size the reader does not take (imgGetReason says which), and 0
// with IMG_NO_MEMORY when memory runs out.
[[nodiscard]] int imgLoad(IMG *img, const char *path);
// The type (IMG_MONO, IMG_GRAY or IMG_COLOR) and size that imgLoad would give
// the file, from its header alone: no pixel is read and nothing is kept
// allocated, whatever the header claims. 1 with *type, *width and *height
// set; 0 with IMG_CANNOT_LOAD when no reader takes the file, or with
// IMG_TOO_LARGE when it is past IMG_DECODE_LIMIT (the three left alone).
[[nodiscard]] int imgLoadSize(const char *path, int *type, int *width, int *height);
// imgLoad, then imgConv to type (0 keeps the loaded type) and imgZoom to
// width x height; a size <= 0 is derived from the other by the aspect ratio
// (exactly, truncated; a derived 0 leaves the image unscaled, and one past
// an int fails with IMG_WRONG_IMAGE), both <= 0 keep the loaded size. The
// result is that of those three steps, but the file is read row by row into
// the result: only the result and a few row buffers are allocated, and
// scaling by nearest pixel reads only the rows and pixels it keeps. 0 when
// no reader takes the file or its rows or end prove damaged
// (IMG_CANNOT_LOAD), or the result, or the reader's own buffers, cannot be
// allocated (IMG_NO_MEMORY; *img may then have no buffer and, after damaged
// rows, holds what was read: release it with imgFree as always).
[[nodiscard]] int imgLoadConv(IMG *img, const char *path, int type, int width, int height);
// A picture file held open from its header to its rows, for a caller that
// judges the size before it loads: imgOpen reads the header once, as
// imgLoadSize does, and imgLoadConvFrom loads from there, as imgLoadConv
// does, without opening the file again.
struct IMG_FILE;
// Opens path and reads its header: the file, with *type, *width and *height
// set, or null with imgLoadSize's error (the three left alone). Close it
// with imgClose (ImgFileOwner does).
[[nodiscard]] IMG_FILE *imgOpen(const char *path, int *type, int *width, int *height);
// imgLoadConv of the opened file; a file is loaded at most once (a second
// load fails with IMG_CANNOT_LOAD). The file stays the caller's.
[[nodiscard]] int imgLoadConvFrom(IMG *img, IMG_FILE *file, int type, int width, int height);
// Closes the file and releases what its reader held; null is no file.
void imgClose(IMG_FILE *file);
// Owns one opened file for a scope and closes it on every way out.
struct ImgFileOwner {
    IMG_FILE *file = nullptr;
    ImgFileOwner() = default;
    ~ImgFileOwner() { imgClose(file); }
    ImgFileOwner(const ImgFileOwner &) = delete;
    ImgFileOwner &operator=(const ImgFileOwner &) = delete;
};
// The size of the last picture refused with IMG_TOO_LARGE, as the decoding
// limit judged it: its width and height from the header and the bytes its
// decoded rows would take (UINT64_MAX for a count past 64 bits). All 0
// before any such refusal.
struct IMG_OVERSIZE {
    uint64_t width;
    uint64_t height;
    uint64_t decodedBytes;
};
[[nodiscard]] IMG_OVERSIZE imgOversize();

// What a picture file is by its first bytes alone, for telling why it did not
// load: the format its signature names, whether the library reads that
// format, and for a BMP the layout its header names. Besides the formats it
// reads, the library knows the signatures of WebP, TIFF, QOI, Photoshop,
// AVIF, HEIF, JPEG XL, JPEG 2000, ICO and PAM files. The first
// IMG_KIND_BYTES bytes of a file (or all of a shorter one) tell them all.
constexpr std::size_t IMG_KIND_BYTES = 64;
// The layouts of BMP files told apart, as the BMP reader reads the header.
constexpr int IMG_BMP_CUT_SHORT = 0;  // too short to tell
constexpr int IMG_BMP_OS2V1 = 1;      // an OS/2 1.x header
constexpr int IMG_BMP_OS2V2 = 2;      // an OS/2 2.x header
constexpr int IMG_BMP_RLE8 = 3;       // run-length coded, 8 bits
constexpr int IMG_BMP_RLE4 = 4;       // run-length coded, 4 bits
constexpr int IMG_BMP_HOLDS_JPEG = 5;
constexpr int IMG_BMP_HOLDS_PNG = 6;
constexpr int IMG_BMP_CMYK = 7;
constexpr int IMG_BMP_PLAIN = 8;  // any other, told by its bits per pixel
struct IMG_KIND {
    const char *format;  // "PNG", "WebP", "JPEG 2000"...; null for no known signature
    int read;            // 1 for a format the library reads
    int bmpLayout;       // for a BMP, one of IMG_BMP_*
    int bmpBits;         // for a BMP, the bits per pixel its header gives
};
[[nodiscard]] IMG_KIND imgKindOf(const unsigned char *head, std::size_t n);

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

constexpr uint16_t IMG_BMP_TYPE = 0x4D42;  // "BM"
constexpr uint32_t IMG_BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t IMG_BMP_INFO_HEADER_SIZE = 40;
constexpr int IMG_BMP_PALETTE_SIZE = 256;  // entries of a palette table

// biCompression values: four-character codes as little-endian 32-bit words.
constexpr uint32_t IMG_BI_RGB = 0;
constexpr uint32_t IMG_BI_BITFIELDS = 3;          // 16 or 32 bits, channels by masks
constexpr uint32_t IMG_BI_ALPHABITFIELDS = 6;     // the same with an alpha mask
constexpr uint32_t IMG_FOURCC_DIB = 0x20424944;   // "DIB ", same as IMG_BI_RGB
constexpr uint32_t IMG_FOURCC_YUY2 = 0x32595559;  // packed 4:2:2, top row first
constexpr uint32_t IMG_FOURCC_Y41P = 0x50313459;  // packed 4:1:1, bottom row first
constexpr uint32_t IMG_FOURCC_I420 = 0x30323449;  // planar 4:2:0, Y U V
constexpr uint32_t IMG_FOURCC_YV12 = 0x32315659;  // planar 4:2:0, Y V U
constexpr uint32_t IMG_FOURCC_YVU9 = 0x39555659;  // planar 4:1:0, Y V U

// Reads a BMP file into *img, always as IMG_COLOR: uncompressed 1, 4, 8, 16,
// 24 and 32 bits (the fourth byte of a 32-bit pixel unused), bit fields of 16
// and 32 bits with the masks of the header (or the three masks behind a
// 40-byte header), each channel of n bits shifted left by 8 - n (or cut to
// its top 8 bits), run-length coding of 8 and 4 bits (BI_RLE8, BI_RLE4: with
// their escapes for end of line, end of bitmap, delta and absolute runs;
// pixels the data never sets are white, runs past a row's end are cut off
// there and a delta past the picture ends it), and the YUV layouts above.
// Besides the Windows headers, the OS/2 1.x header (12 bytes, 16-bit fields,
// 3-byte palette entries) and the OS/2 2.x ones (16 to 64 bytes, the 40-byte
// header's fields cut short, the rest 0) are read; OS/2 2.x's own Huffman and
// 24-bit run-length codings are refused. An alpha mask (of a header of 56
// bytes or more, or IMG_BI_ALPHABITFIELDS) composites the pixel onto white.
// 0 when the file cannot be opened, is no BMP, has an unsupported layout or
// bad size (nothing allocated then, *img unchanged), or the image cannot be
// allocated. *img must be valid (imgNull or an image). A run-length file is
// stored bottom row first, so it is decoded whole at its first row, one byte
// and one bit a pixel: one whose decoding takes more than
// IMG_WORK_MEMORY_LIMIT bytes fails with IMG_NO_MEMORY, though its header
// still gives its size (imgLoadSize).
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

// Reads a PBM, PGM or PPM file, plain or raw, into *img of the matching type,
// as netpbm defines them: a sample v of a gray or colour file becomes
// (v * 255 + maxval / 2) / maxval (maxval 255 keeps it), one above maxval
// counting as maxval; a raw file of maxval above 255 has two bytes a sample,
// the most significant first; a raw raster starts right after the one blank
// that ends the header, and what follows it (another image) is not read; a
// number is read whole. A plain file that ends early leaves the rest of its
// pixels black. 0 when the file cannot be opened, has no PNM magic, a width
// or height <= 0, a maxval outside 1 to 65535, a raw raster shorter than its
// size, or the image cannot be allocated.
[[nodiscard]] int ppmLoad(IMG *img, const char *path);

// ---- PNG files ----

// Reads a PNG file of any colour type, bit depth and interlacing into *img:
// IMG_MONO for 1-bit gray without transparency, IMG_GRAY for other gray,
// IMG_COLOR for palette and RGB. 16-bit samples round to 8 bits as
// (v + 128) / 257; transparency (alpha or tRNS) is composited onto white,
// c' = (c * a + 255 * (255 - a) + 127) / 255; colour-management chunks are
// ignored, and text, ICC profile, Exif and other ancillary chunks the
// library has no use for are passed over unread. 0 without an error code,
// *img untouched, when the file cannot be opened, is no PNG (declined after
// its first 8 bytes), is damaged (a checksum of a critical chunk, a zlib
// stream that is broken or does not end in the Adler-32 of the picture's
// rows, a file cut short anywhere up to the end of its IEND chunk) or is
// larger than IMG_DECODE_LIMIT; 0 with IMG_NO_MEMORY when memory runs out.
// A reader's work memory (its row buffers and the decoder's) must stay
// within IMG_WORK_MEMORY_LIMIT. An interlaced file is complete only after
// its last pass, so it is decoded whole at its first row, within that
// limit: one that needs more fails with IMG_NO_MEMORY (here and in
// imgLoadConv; imgLoad reports IMG_CANNOT_LOAD), whatever size it is scaled
// to. Its header still gives its size (imgLoadSize).
[[nodiscard]] int pngLoad(IMG *img, const char *path);

// ---- JPEG files ----

// Reads a JPEG file, sequential or progressive, through libjpeg-turbo into
// *img: IMG_GRAY for a gray file, IMG_COLOR for YCbCr and RGB ones, with
// libjpeg's own conversion (accurate integer DCT, fancy upsampling: the
// pixels djpeg gives). EXIF orientation is not applied. 0, *img untouched,
// when the file is no JPEG, is CMYK or YCCK, is damaged or cut short
// (libjpeg's warnings about its data included) or decodes to more than
// IMG_DECODE_LIMIT bytes; imgGetReason says which. A progressive file is
// complete only after its last scan, so libjpeg keeps all its coefficients
// from the first row on: one whose coefficients take more than
// IMG_WORK_MEMORY_LIMIT bytes fails with IMG_NO_MEMORY at its first row,
// whatever size it is scaled to (its header still gives its size), and one
// of more than 500 scans is refused.
[[nodiscard]] int jpegLoad(IMG *img, const char *path);

// ---- GIF files ----

// Reads the first frame of a GIF file through giflib into *img, always as
// IMG_COLOR: a canvas of the logical screen's size (the frame's own extent
// when the screen has none), white where the frame does not reach, with the
// frame drawn at its offset and its transparent colour white. 0, *img
// untouched, when the file is no GIF, has no frame or no colour table, is
// damaged or cut short within the first frame, or its screen or frame holds
// more than IMG_DECODE_LIMIT pixels; imgGetReason says which. An interlaced
// frame is decoded whole at its first row: one of more than
// IMG_WORK_MEMORY_LIMIT pixels fails there with IMG_NO_MEMORY (its
// header still gives its size).
[[nodiscard]] int gifLoad(IMG *img, const char *path);

// The most a reader allocates for its own work while it reads one picture,
// in all its buffers together (and the decoder's), beside the image it reads
// into: 64 MiB, so that a small file that claims a large picture costs at
// most this, as the fuzz targets' allocation limit requires. For an
// interlaced PNG this includes its whole decoded image.
constexpr uint64_t IMG_WORK_MEMORY_LIMIT = uint64_t{64} << 20;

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

#include <cstdio>  // FILE, for imgInfo

// Saving. Every writer checks each write and the close: a failed or short
// write (a full disk) gives 0, and the partly written file is left as it is.
// An image of width or height 0 is written with its headers and no pixels;
// one with a negative size, without a buffer, or one that imgIsWrong rejects
// is refused with 0. The writers record no error code themselves.

// imgSave's save types.
constexpr int IMG_SAVE_PNM_RAW = 0;    // ppmbinSave
constexpr int IMG_SAVE_PNM_PLAIN = 1;  // ppmtxtSave
constexpr int IMG_SAVE_BMP = 2;        // dibSave
constexpr int IMG_SAVE_PNG = 3;        // pngSave

// Writes img with the writer of the save type. 1 when written; 0 without an
// error code when img has no buffer; 0 with IMG_CANNOT_SAVE when the writer
// fails or the type is unknown.
[[nodiscard]] int imgSave(IMG img, const char *path, int type);
// imgSave with the type chosen by the path's last four characters, ignoring
// case: ".ppm", ".pgm", ".pbm" give raw PNM, ".bmp" BMP, ".png" PNG; any
// other name keeps type.
[[nodiscard]] int imgSaveSuf(IMG img, const char *path, int type);
// Lists the record's fields on fp, after a line "Wrong image" when
// imgIsWrong rejects it.
void imgInfo(FILE *fp, IMG img);

// Writes an uncompressed BMP file: 1 bit with a black and white palette for
// IMG_MONO (and any type but 2 and 3), 8 bits with a gray ramp for IMG_GRAY,
// 24 bits for IMG_COLOR. 1 when the whole file was written, 0 otherwise.
[[nodiscard]] int dibSave(IMG img, const char *path);
// Writes bfType and, when it is "BM", the other fields, little-endian. 1 when
// written; 0 for another bfType (only it written) or a failed write.
[[nodiscard]] int dibWriteHeader(int fd, const BITMAPFILEHEADER *header);
// Writes the eleven fields of the 40-byte info header; 0 when a write fails.
[[nodiscard]] int dibWriteInfo(int fd, const BITMAPINFOHEADER *info);
// Writes 2^bitCount palette entries for bitCount <= 8, none otherwise; 0 when
// a write fails.
[[nodiscard]] int dibWriteRgb(int fd, const RGBQUAD *palette, int bitCount);
// Encodes *img in the layout info names (uncompressed 1, 8 or 24 bits, rows
// of the stride of biWidth, bottom row first; IMG_FOURCC_YUY2; IMG_FOURCC_Y41P)
// and writes exactly biSizeImage bytes with one write. 0, writing nothing, for
// another layout, a biSizeImage or biWidth too small for the image, or a
// failed allocation; 0 also when the write fails.
[[nodiscard]] int dibWriteImage(int fd, IMG *img, BITMAPINFOHEADER info);
// Plain writes of count bytes: the low-level write's result.
[[nodiscard]] int writeBYTE(int fd, const void *buffer, int count);
[[nodiscard]] int writeWORD(int fd, const void *buffer, int count);
[[nodiscard]] int writeDWORD(int fd, const void *buffer, int count);

// Writes a PNG file: 1-bit gray for IMG_MONO (and any type but 2 and 3),
// 8-bit gray for IMG_GRAY, 8-bit RGB for IMG_COLOR, not interlaced. PNG holds
// no empty image, so an image of width or height 0 is refused with 0. 1 when
// the whole file was written, 0 otherwise.
[[nodiscard]] int pngSave(IMG img, const char *path);
// pngSave in the fewest bits that hold the same pixels: IMG_GRAY whose grays
// are all multiples of 85 (or of 17) as 2-bit (4-bit) gray, IMG_COLOR of at
// most 256 colours as a palette of 1, 2, 4 or 8 bits, without row filters
// but for a row the same as the one above it, stored as the Up filter's
// zeros; anything else as pngSave writes it. Every reader gets the same pixels as
// from pngSave's file, and pngLoad the same type. With scale above 1 each
// pixel is written as a block of scale x scale pixels, as imgZoom by
// nearest pixel enlarges it, without the enlarged image in memory; 0 when
// the enlarged size passes what an image may be.
[[nodiscard]] int pngSaveCompact(IMG img, const char *path, int scale = 1);
// pngSaveCompact for a picture known to hold only colours among the n
// (1 to 256) of colors, which stand in for the pass over its pixels that
// pngSaveCompact makes to find its own: IMG_COLOR as a palette of exactly
// these colours, in this order, of 1, 2, 4 or 8 bits as n needs; IMG_GRAY in
// the fewest bits that hold the grays among them (0x555555 is the gray 85),
// as pngSaveCompact picks them from a picture's grays; IMG_MONO as
// pngSaveCompact writes it, colors unread. Each pixel (as pointc reads it,
// or pointg for IMG_GRAY) is checked as it is written: 0 when one is none of
// the colours, and then no file is made, but for one written as it is
// encoded (8-bit gray, or a picture too large to be held compressed), whose
// file is left cut short; 0 too when n is out of range.
[[nodiscard]] int pngSaveCompactColors(IMG img, const char *path, const pix colors[], int n, int scale = 1);

// Write PNM files, "P1" to "P3" (plain text, at most 16 values a line) and
// "P4" to "P6" (raw). The magic follows the image's type (1 PBM, 2 PGM, any
// other PPM) and the samples its bpp. 1 when the whole file was written, 0
// otherwise.
[[nodiscard]] int ppmtxtSave(IMG img, const char *path);
[[nodiscard]] int ppmbinSave(IMG img, const char *path);

// Areas and geometry. Pixels pass through pointc and psetc, so any types
// mix; reads outside a source repeat its edge, writes outside a destination
// are dropped. The operations that make an image allocate *dst themselves
// (src may be *dst's own record) and stop when that fails.

// A rectangle: top left pixel and size. As a destination only x and y count.
struct AREA {
    int x;
    int y;
    int width;
    int height;
};

// Copies the w x h rectangle of src at (sx, sy) to (dx, dy) of dst, rows top
// first: overlapping rectangles of one image smear when the destination lies
// below or right of the source. Nothing for w or h <= 0.
void imgCopyArea(IMG dst, int dx, int dy, IMG src, int sx, int sy, int w, int h);
void imgCopyAreaR(IMG dst, AREA d, IMG src, AREA s);
// imgCopyArea through a temporary image of src's type, so overlaps come out
// right; the source rectangle keeps its pixels.
void imgMoveArea(IMG dst, int dx, int dy, IMG src, int sx, int sy, int w, int h);
void imgMoveAreaR(IMG dst, AREA d, IMG src, AREA s);
// Makes *dst a w x h image of src's type holding src's rectangle at (x, y).
void imgAllocCopyArea(IMG *dst, IMG src, int x, int y, int w, int h);
void imgAllocCopyAreaR(IMG *dst, IMG src, AREA a);
// Mirrors left to right when mx != 0, top to bottom when my != 0.
void imgMirror(IMG *dst, IMG src, int mx, int my);
// Turns by n quarter turns clockwise; n % 4 of -1 to -3 does nothing at all.
void imgRotate(IMG *dst, IMG src, int n);
// Inverts every colour channel.
void imgInv(IMG *dst, IMG src);

// Colour counting, masks, flood fill. Pixels are seen as pointc values.

// Counts the distinct colours of img in the caller's n-entry tables, used as a
// hash table and then compacted: entries 0 to K - 1 hold the K colours and
// their pixel counts (a count stops at INT_MAX). Returns K; 0 when there are
// more than n colours (the tables then hold the pixels seen so far), no
// pixels, or n <= 0.
[[nodiscard]] int imgColors(IMG img, pix colors[], int counts[], int n);
// Makes *dst an image of src's type and size, white (psetm 1) where src has
// one of the n colours and black elsewhere.
void imgMaskColor(IMG *dst, IMG src, const pix colors[], int n);
// Repaints with to the 4-connected region of colour from around (x, y).
// Nothing when (x, y) is outside or of another colour, or when to, as img
// stores it, reads back as from. Pending runs are kept on the heap, so the
// region's shape does not matter; if that list cannot grow, the fill stops
// with IMG_NO_MEMORY.
void imgPaint(IMG img, int x, int y, pix from, pix to);

// Colour names from the rgb.txt database at imgParam.rgb_file, read afresh at
// every call. Lines starting with '!' and lines that do not hold three
// numbers and a name are skipped; a name is known by its first word.

// Writes into dst (at least IMG_COLOR_NAME_SIZE bytes) the name of the
// database colour nearest to p in Y, U and V, the earlier line winning a tie,
// and returns dst. dst becomes "" when the database cannot be opened or holds
// no colour line.
constexpr int IMG_COLOR_NAME_SIZE = 256;
char *pix2name(char *dst, pix p);
// The colour of the first line named exactly name (case-sensitive), as
// R * 65536 + G * 256 + B of the numbers read; 0 (black) when there is none
// or the database cannot be opened.
pix name2pix(const char *name);
// Exchange the red and blue bytes (0x00BBGGRR and 0x00RRGGBB), clearing the
// top byte.
pix num2pix(pix num);
pix pix2num(pix p);

#endif
