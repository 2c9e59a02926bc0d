// PNG reader: every colour type and bit depth that PNG allows, through
// libspng. Gray files load as IMG_MONO (1 bit, opaque) or IMG_GRAY, palette
// and RGB files as IMG_COLOR. Transparency is composited onto white, the
// device's paper, and 16-bit samples are rounded to 8 bits the way
// ImageMagick rounds them, so that its 8-bit dump is the expected result.
//
// A file is opened in two steps, as the library's row readers are: the
// header first (type and size, every limit checked before anything is
// allocated), then the rows one by one, in order (an interlaced file is
// decoded whole at its first row, so its decoded size is capped; see
// IMG_PNG_INTERLACED_LIMIT). Files come from anywhere, so the
// decoder's own limits on image and chunk sizes are set as well, and a bad
// checksum in a critical chunk, a broken zlib stream or a short file fail
// the load.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <spng.h>

#include "imglib.h"
#include "fileio.h"
#include "pixels.h"
#include "readers.h"
#include "rows.h"
#include "sizes.h"

namespace {

using imgint::overWhite;
using imgint::putColour;

const std::array<unsigned char, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One chunk of at most 8 MiB and at most 64 MiB of kept ancillary chunks:
// far above what a picture needs, far below what a hostile file may claim.
constexpr size_t CHUNK_LIMIT = size_t{8} << 20;
constexpr size_t CHUNK_CACHE_LIMIT = size_t{64} << 20;

// Width and height must be ints of the image record.
constexpr uint32_t DIMENSION_LIMIT = INT32_MAX;

// A decoder context freed when it goes out of scope; ctx is null when it
// could not be had.
struct SpngContext {
    spng_ctx *ctx;
    explicit SpngContext(int flags) : ctx(spng_ctx_new(flags)) {}
    ~SpngContext() { spng_ctx_free(ctx); }
    SpngContext(const SpngContext &) = delete;
    SpngContext &operator=(const SpngContext &) = delete;
};

// One PNG file being read: what its header and the chunks before the image
// data say, and where decoding stands.
struct PngSource {
    imgint::FileDescriptor file;
    SpngContext spng{0};
    spng_ihdr ihdr{};
    int type = 0;  // the image type the rows are converted to
    int width = 0;
    int height = 0;
    // A tRNS chunk of a gray or RGB file: the one sample value (at the file's
    // bit depth) that is fully transparent.
    bool keyed = false;
    spng_trns trns{};
    // A palette file's colours, already composited onto white; indexes past
    // the palette's end are black.
    std::array<pix, 256> palette{};
    uint64_t fileRowBytes = 0;  // one decoded row, as stored in the file
    bool started = false;
    uint32_t nextRow = 0;
    // One decoded row, or the whole image when the file is interlaced.
    std::unique_ptr<unsigned char[]> rows;
    // The last row handed out, in the image's row format, for the windows
    // of it that are asked one by one.
    std::unique_ptr<unsigned char[]> imageRow;
    int imageRowY = -1;
    bool finished = false;
};

int readFromFile(spng_ctx *, void *user, void *dest, size_t length)
{
    int fd = *static_cast<int *>(user);
    uint64_t got = imgint::readFully(fd, static_cast<unsigned char *>(dest), length);
    return got == length ? 0 : SPNG_IO_EOF;
}

// The library's code and reason for a decoder error.
imgint::Status decoderFailure(int spngError)
{
    switch (spngError) {
    case SPNG_EMEM: return {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
    case SPNG_IO_EOF:
    case SPNG_IO_ERROR:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT: return imgint::refused(imgint::CUT_SHORT_REASON);
    case SPNG_ECHUNK_CRC: return imgint::refused("bad CRC in a PNG chunk");
    case SPNG_EZLIB:
    case SPNG_EIDAT_STREAM: return imgint::refused("bad zlib stream");
    case SPNG_EOVERFLOW:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT: return imgint::refused(imgint::TOO_LARGE_REASON);
    case SPNG_ECHUNK_LIMITS: return imgint::refused("PNG chunk too large");
    default: return imgint::refused(spng_strerror(spngError));
    }
}

// Every sample reduced to 8 bits: 16-bit values rounded, fewer bits spread
// over 0 to 255.
unsigned to8(unsigned v, unsigned depth)
{
    switch (depth) {
    case 16: return (v + 128) / 257;
    case 8: return v;
    case 4: return v * 17;
    case 2: return v * 85;
    default: return v * 255;
    }
}

unsigned channelCount(uint8_t colorType)
{
    switch (colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
    }
}

// Sample i of a decoded row at the file's bit depth (16-bit samples are in
// the host's byte order).
template <unsigned DEPTH>
IMGINT_INLINE unsigned sampleAt(const unsigned char *row, size_t i)
{
    if constexpr (DEPTH == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
    } else if constexpr (DEPTH == 8) {
        return row[i];
    } else {
        size_t bit = i * DEPTH;
        unsigned shift = 8 - DEPTH - static_cast<unsigned>(bit & 7);
        return (static_cast<unsigned>(row[bit >> 3]) >> shift) & ((1u << DEPTH) - 1);
    }
}

// Converts one decoded row into a row of the image.
template <unsigned DEPTH>
void convertRow(const PngSource &s, const unsigned char *in, unsigned char *out)
{
    const size_t width = static_cast<size_t>(s.width);
    switch (s.ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        for (size_t x = 0; x < width; x++) {
            unsigned v = sampleAt<DEPTH>(in, x);
            out[x] = static_cast<unsigned char>(s.keyed && v == s.trns.gray ? 255 : to8(v, DEPTH));
        }
        break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        for (size_t x = 0; x < width; x++) {
            unsigned v = to8(sampleAt<DEPTH>(in, 2 * x), DEPTH);
            unsigned a = to8(sampleAt<DEPTH>(in, 2 * x + 1), DEPTH);
            out[x] = static_cast<unsigned char>(overWhite(v, a));
        }
        break;
    case SPNG_COLOR_TYPE_INDEXED:
        for (size_t x = 0; x < width; x++) {
            pix c = s.palette[sampleAt<DEPTH>(in, x)];
            putColour(out, x, c);
        }
        break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        for (size_t x = 0; x < width; x++) {
            unsigned r = sampleAt<DEPTH>(in, 3 * x);
            unsigned g = sampleAt<DEPTH>(in, 3 * x + 1);
            unsigned b = sampleAt<DEPTH>(in, 3 * x + 2);
            if (s.keyed && r == s.trns.red && g == s.trns.green && b == s.trns.blue) {
                putColour(out, x, 255, 255, 255);
            } else {
                putColour(out, x, to8(r, DEPTH), to8(g, DEPTH), to8(b, DEPTH));
            }
        }
        break;
    default:
        for (size_t x = 0; x < width; x++) {
            unsigned a = to8(sampleAt<DEPTH>(in, 4 * x + 3), DEPTH);
            putColour(out, x, overWhite(to8(sampleAt<DEPTH>(in, 4 * x), DEPTH), a),
                      overWhite(to8(sampleAt<DEPTH>(in, 4 * x + 1), DEPTH), a),
                      overWhite(to8(sampleAt<DEPTH>(in, 4 * x + 2), DEPTH), a));
        }
        break;
    }
}

// Reads the signature, the header and the chunks before the image data, and
// checks every size against the library's limits; nothing large is
// allocated here.
[[nodiscard]] imgint::Status readHeader(PngSource *s)
{
    spng_ctx *ctx = s->spng.ctx;
    if (ctx == nullptr) {
        return {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
    }
    int e = spng_set_image_limits(ctx, DIMENSION_LIMIT, DIMENSION_LIMIT);
    if (e == 0) {
        e = spng_set_chunk_limits(ctx, CHUNK_LIMIT, CHUNK_CACHE_LIMIT);
    }
    // A damaged ancillary chunk is dropped, as other decoders drop it; a
    // damaged critical chunk fails the file.
    if (e == 0) {
        e = spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    }
    if (e == 0) {
        e = spng_set_png_stream(ctx, readFromFile, &s->file.fd);
    }
    if (e == 0) {
        e = spng_get_ihdr(ctx, &s->ihdr);
    }
    if (e != 0) {
        return decoderFailure(e);
    }
    const spng_ihdr &h = s->ihdr;
    if (h.width == 0 || h.height == 0) {
        return imgint::refused("no width or height in the PNG header");
    }
    if (h.width > DIMENSION_LIMIT || h.height > DIMENSION_LIMIT) {
        return imgint::refused(imgint::TOO_LARGE_REASON);
    }
    s->width = static_cast<int>(h.width);
    s->height = static_cast<int>(h.height);

    // Reading the tRNS chunk reads every chunk before the image data.
    e = spng_get_trns(ctx, &s->trns);
    bool hasTrns = e == 0;
    if (e != 0 && e != SPNG_ECHUNKAVAIL) {
        return decoderFailure(e);
    }
    switch (h.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        s->keyed = hasTrns;
        s->type = h.bit_depth == 1 && !hasTrns ? IMG_MONO : IMG_GRAY;
        break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: s->type = IMG_GRAY; break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        s->keyed = hasTrns;
        s->type = IMG_COLOR;
        break;
    case SPNG_COLOR_TYPE_INDEXED: {
        spng_plte plte{};
        e = spng_get_plte(ctx, &plte);
        if (e != 0) {
            return decoderFailure(e);
        }
        for (uint32_t i = 0; i < plte.n_entries && i < s->palette.size(); i++) {
            unsigned a = hasTrns && i < s->trns.n_type3_entries ? s->trns.type3_alpha[i] : 255;
            const spng_plte_entry &c = plte.entries[i];
            s->palette[i] = (overWhite(c.red, a) << 16) | (overWhite(c.green, a) << 8) | overWhite(c.blue, a);
        }
        s->type = IMG_COLOR;
        break;
    }
    default: s->type = IMG_COLOR; break;
    }

    // The image, one decoded row and, for an interlaced file, all decoded
    // rows must fit the library's limit.
    uint64_t bits = 0, imageBytes = 0, decodedBytes = 0;
    uint64_t sampleBits = uint64_t{h.bit_depth} * channelCount(h.color_type);
    uint64_t imageRow = (uint64_t{h.width} * static_cast<uint64_t>(imgint::bppOfType(s->type)) + 7) / 8;
    if (!imgint::sizeMul(h.width, sampleBits, &bits) || !imgint::sizeMul(imageRow, h.height, &imageBytes) ||
        !imgint::sizeAdd(imageBytes, 2, &imageBytes)) {
        return imgint::refused(imgint::TOO_LARGE_REASON);
    }
    s->fileRowBytes = (bits + 7) / 8;
    if (h.interlace_method != SPNG_INTERLACE_NONE &&
        !imgint::sizeMul(s->fileRowBytes, h.height, &decodedBytes)) {
        return imgint::refused(imgint::TOO_LARGE_REASON);
    }
    return {};
}

// Sets up decoding: a row buffer for progressive decoding, or the whole
// image decoded at once when the file is interlaced.
[[nodiscard]] imgint::Status startRows(PngSource *s)
{
    bool interlaced = s->ihdr.interlace_method != SPNG_INTERLACE_NONE;
    uint64_t bytes = interlaced ? s->fileRowBytes * s->ihdr.height : s->fileRowBytes;
    if (interlaced && bytes > IMG_PNG_INTERLACED_LIMIT) {
        return {IMG_NO_MEMORY, "interlaced PNG too large"};
    }
    // Zeroed: deinterlacing packed pixels only sets bits.
    s->rows.reset(new (std::nothrow) unsigned char[bytes]());
    if (!s->rows) {
        return {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
    }
    int e = interlaced ? spng_decode_image(s->spng.ctx, s->rows.get(), bytes, SPNG_FMT_PNG, 0)
                       : spng_decode_image(s->spng.ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
    if (e != 0) {
        return decoderFailure(e);
    }
    s->started = true;
    return {};
}

// Decodes the next row into out, a row of an image of the source's type and
// width.
[[nodiscard]] imgint::Status decodeRow(PngSource *s, unsigned char *out)
{
    if (s->nextRow >= s->ihdr.height) {
        return imgint::refused("PNG rows asked out of order");
    }
    if (!s->started) {
        imgint::Status started = startRows(s);
        if (!imgint::succeeded(started)) {
            return started;
        }
    }
    const unsigned char *in = s->rows.get();
    if (s->ihdr.interlace_method != SPNG_INTERLACE_NONE) {
        in += s->fileRowBytes * s->nextRow;
    } else {
        int e = spng_decode_row(s->spng.ctx, s->rows.get(), s->fileRowBytes);
        if (e != 0 && e != SPNG_EOI) {
            return decoderFailure(e);
        }
    }
    s->nextRow++;
    if (s->type == IMG_MONO) {
        // 1-bit gray rows are already the image's layout: a set bit is white.
        std::memcpy(out, in, s->fileRowBytes);
        return {};
    }
    switch (s->ihdr.bit_depth) {
    case 1: convertRow<1>(*s, in, out); break;
    case 2: convertRow<2>(*s, in, out); break;
    case 4: convertRow<4>(*s, in, out); break;
    case 8: convertRow<8>(*s, in, out); break;
    default: convertRow<16>(*s, in, out); break;
    }
    return {};
}

// Reads the rest of the file after the last row, so that the checksums of
// the last image data chunk and of everything after it are checked too.
[[nodiscard]] imgint::Status finishPng(PngSource *s)
{
    int e = spng_decode_chunks(s->spng.ctx);
    return e == 0 ? imgint::Status{} : decoderFailure(e);
}

// The decoder's rows handed out as the row interface asks: each row decoded
// once, in order, rows passed over decoded and dropped. The last row read
// also checks the rest of the file.
imgint::Status readPngRow(PngSource &s, int y, int x0, int count, unsigned char *out)
{
    if (y < s.imageRowY) {
        return imgint::refused("PNG rows asked out of order");
    }
    while (s.imageRowY < y) {
        imgint::Status decoded = decodeRow(&s, s.imageRow.get());
        if (!imgint::succeeded(decoded)) {
            return decoded;
        }
        s.imageRowY++;
    }
    if (s.imageRowY == s.height - 1 && !s.finished) {
        imgint::Status finished = finishPng(&s);
        if (!imgint::succeeded(finished)) {
            return finished;
        }
        s.finished = true;
    }
    size_t first = s.type == IMG_MONO ? static_cast<size_t>(x0) / 8 : imgint::pixelBytes(s.type, x0);
    std::memcpy(out, s.imageRow.get() + first, imgint::pixelBytes(s.type, count));
    return {};
}

// The rows a caller did not ask for, and the chunks after them, so that a
// damaged end of the file fails whatever rows were kept.
imgint::Status finishPngRows(PngSource &s)
{
    if (s.finished) {
        return {};
    }
    std::vector<unsigned char> row(imgint::pixelBytes(s.type, s.width) + 1);
    return readPngRow(s, s.height - 1, 0, s.width, row.data());
}

}  // namespace

bool imgint::pngSignature(const unsigned char *head, size_t n)
{
    return n >= SIGNATURE.size() && std::equal(SIGNATURE.begin(), SIGNATURE.end(), head);
}

imgint::Status imgint::pngOpen(RowReader *reader, FileDescriptor &file)
{
    auto s = std::make_shared<PngSource>();
    s->file = std::move(file);
    Status header = readHeader(s.get());
    if (!succeeded(header)) {
        return header;
    }
    // The row fits the library's limit: readHeader checked the whole image.
    s->imageRow.reset(new (std::nothrow) unsigned char[pixelBytes(s->type, s->width) + 1]);
    if (!s->imageRow) {
        return {IMG_NO_MEMORY, NO_MEMORY_REASON};
    }
    reader->type = s->type;
    reader->width = s->width;
    reader->height = s->height;
    reader->read = [s](int y, int x0, int count, unsigned char *out) {
        return readPngRow(*s, y, x0, count, out);
    };
    reader->finish = [s] { return finishPngRows(*s); };
    return {};
}
