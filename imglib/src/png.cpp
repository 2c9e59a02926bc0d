// PNG reader: every colour type and bit depth that PNG allows, through
// libspng. Gray files load as IMG_MONO (1 bit, opaque) or IMG_GRAY, palette
// and RGB files as IMG_COLOR. Transparency is composited onto white, the
// device's paper, and 16-bit samples are rounded to 8 bits the way
// ImageMagick rounds them, so that its 8-bit dump is the expected result.
//
// A file is opened in two steps, as the library's row readers are: the
// header first (type and size, every limit checked before anything is
// allocated), then the rows one by one, in order (an interlaced file is
// decoded whole at its first row, within the work memory limit). Files come
// from anywhere, so the decoder's own limits on image and chunk sizes are
// set as well, and a bad checksum in a critical chunk, a broken zlib stream
// or a short file fail the load.
//
// The decoder reads the file through a chunk stream of this reader's own: a
// block at a time, so that many small chunks do not cost system calls each;
// without the ancillary chunks the picture does not need (text, profiles),
// which the decoder would otherwise keep in memory; with the image data
// inflated by zlib here, to the stream's end (see below); and watching what
// the decoder does not check. It takes the end chunk's header for the end
// of the file, so that chunk's checksum is checked here. Only the rows a
// caller keeps are converted.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <spng.h>
#include <zlib.h>

#include "imglib.h"
#include "fileio.h"
#include "pixels.h"
#include "pngbytes.h"
#include "readers.h"
#include "rows.h"
#include "sizes.h"

namespace {

using imgint::bigEndian32;
using imgint::overWhite;
using imgint::PNG_SIGNATURE;
using imgint::putBig32;
using imgint::putColour;
using imgint::succeeded;

// One chunk of at most 8 MiB: far above what a picture needs, far below
// what a hostile file may claim. The decoder's cache of ancillary chunks
// stays empty, since the chunk stream passes none on that it would keep;
// its limit only backs that up.
constexpr size_t CHUNK_LIMIT = size_t{8} << 20;
constexpr size_t CHUNK_CACHE_LIMIT = CHUNK_LIMIT;

// What reading a picture costs besides the buffers that grow with its rows:
// the decoder's context, its stream buffer and zlib's state and window, the
// chunk stream's block and the loaders' row windows. Well above what they
// take, so that the rows' share of IMG_WORK_MEMORY_LIMIT can be judged
// from the header's figures alone.
constexpr uint64_t FIXED_WORK_MEMORY = uint64_t{1} << 20;

// The chunk types by their four bytes.
constexpr uint32_t chunkType(const char (&name)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[3]));
}
constexpr uint32_t IDAT = chunkType("IDAT");
constexpr uint32_t IEND = chunkType("IEND");
constexpr uint32_t TRNS = chunkType("tRNS");
// Bit 5 of a chunk type's first byte: an ancillary chunk, one a decoder may
// pass over.
constexpr uint32_t ANCILLARY_BIT = uint32_t{0x20} << 24;
// The CRC of an IEND chunk, which holds no data.
constexpr uint32_t IEND_CRC = 0xAE426082u;
constexpr const char *BAD_CRC_REASON = "bad CRC in a PNG chunk";
// Every chunk's length field, type and CRC.
constexpr uint64_t CHUNK_FRAME = 12;

// Adam7's passes: the first column and row of each, and the steps between.
constexpr std::array<uint32_t, 7> PASS_X = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<uint32_t, 7> PASS_Y = {0, 0, 4, 0, 2, 0, 1};
constexpr std::array<uint32_t, 7> PASS_DX = {8, 8, 4, 4, 2, 2, 1};
constexpr std::array<uint32_t, 7> PASS_DY = {8, 8, 8, 4, 4, 2, 2};

// The decoder does not read the file's image data itself. It stops
// inflating once it has the rows, so a zlib stream that goes on past them
// (its Adler-32 in an image data chunk of its own, data after its end)
// would go unread. So the chunk stream inflates the image data itself, to
// the stream's end, with zlib checking the Adler-32 there, and passes the
// decoder, in place of the file's image data chunks, chunks of its own that
// hold the inflated bytes as stored (uncompressed) deflate blocks, which the
// decoder unfilters and hands out as rows. Their CRCs are not computed, so
// the decoder is told to take critical chunks as they are, and the chunk
// stream checks the CRC of every critical chunk of the file instead.
//
// A failure the chunk stream finds waits until the decoder has every byte
// inflated before it, so that a file fails for what comes first in it, as
// when the decoder inflates it.

// Bytes of image data read from the file at a time, as the decoder reads
// them, and the most inflated bytes one stored block holds.
constexpr size_t INPUT_PIECE = 8192;
constexpr size_t STORED_BLOCK = 65535;
constexpr size_t STORED_HEADER = 5;
// A zlib header for a 32 KiB window and no dictionary, and the stored
// block that ends a stream.
constexpr std::array<unsigned char, 2> ZLIB_HEADER = {0x78, 0x01};
constexpr std::array<unsigned char, STORED_HEADER> LAST_STORED_BLOCK = {0x01, 0x00, 0x00, 0xFF, 0xFF};

constexpr const char *ZLIB_STREAM_REASON = "bad zlib stream";
constexpr const char *ZLIB_CHECKSUM_REASON = "bad zlib checksum";
constexpr const char *AFTER_STREAM_REASON = "data after the zlib stream";
constexpr const char *EXTRA_ROWS_REASON = "more image data than the rows";
constexpr const char *SPLIT_REASON = "image data chunks split by another chunk";

// The file as the decoder reads it: chunk after chunk, each passed on whole,
// except the ancillary chunks the reader has no use for, which are skipped
// unread wherever the decoder would keep them, and the image data chunks,
// whose place the chunks of inflated image data take.
struct ChunkStream {
    imgint::BlockReader file;
    uint64_t size = 0;       // of the file
    uint64_t pos = 0;        // the next byte to pass on
    uint64_t chunkLeft = 0;  // of the current chunk, frame included; 0 between chunks
    uint32_t type = 0;       // of the current chunk
    uint32_t length = 0;     // of its data
    uint64_t dataStart = 0;  // the file offset of its data
    // What the rows need: their bytes as inflated, filter bytes included.
    uint64_t rowBytes = UINT64_MAX;
    // Why the stream fails, once the decoder has what was inflated before.
    imgint::Status failure;

    // The image data: the file's chunks of it, inflated.
    bool serving = false;        // the decoder reads the chunks of inflated data
    bool imageDataRead = false;  // the file's image data chunks are behind
    z_stream z{};
    bool zlibOpen = false;
    bool streamEnded = false;
    bool headerServed = false;  // the chunk of the zlib header made
    bool lastServed = false;    // the chunk ending the stored stream made
    uint64_t inflated = 0;
    uint64_t at = 0;        // the next byte of the file's image data chunks
    uint64_t dataLeft = 0;  // of the image data chunk being read
    uint32_t crc = 0;       // of its type and the data read so far
    bool inChunk = false;   // an image data chunk entered, its CRC unchecked
    std::array<unsigned char, INPUT_PIECE> input{};
    // The chunks made for the decoder, and how far it has read them.
    std::vector<unsigned char> made;
    size_t madeAt = 0;

    ChunkStream() = default;
    ChunkStream(const ChunkStream &) = delete;
    ChunkStream &operator=(const ChunkStream &) = delete;
    ~ChunkStream()
    {
        if (zlibOpen) {
            inflateEnd(&z);
        }
    }
};

// Whether the CRC of the chunk whose data of length bytes starts at offset
// is the one stored after it. A chunk the file cuts short passes, for the
// decoder to find the file's end there.
[[nodiscard]] bool crcHolds(ChunkStream &s, uint64_t offset, uint32_t length)
{
    if (s.size < offset || s.size - offset < uint64_t{length} + 4) {
        return true;
    }
    std::array<unsigned char, 4096> block{};
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    // The type stands right before the data.
    imgint::readBlock(s.file, offset - 4, block.data(), 4);
    crc = static_cast<uint32_t>(crc32(crc, block.data(), 4));
    for (uint64_t done = 0; done < length;) {
        auto n = static_cast<uInt>(std::min<uint64_t>(length - done, block.size()));
        imgint::readBlock(s.file, offset + done, block.data(), n);
        crc = static_cast<uint32_t>(crc32(crc, block.data(), n));
        done += n;
    }
    imgint::readBlock(s.file, offset + length, block.data(), 4);
    return bigEndian32(block.data()) == crc;
}

// Whether an image data chunk comes anywhere after the chunk at offset.
[[nodiscard]] bool imageDataLater(ChunkStream &s, uint64_t offset)
{
    while (offset <= s.size && s.size - offset >= 8) {
        std::array<unsigned char, 8> header{};
        imgint::readBlock(s.file, offset, header.data(), header.size());
        uint32_t type = bigEndian32(header.data() + 4);
        if (type == IDAT) {
            return true;
        }
        if (type == IEND) {
            return false;
        }
        offset += CHUNK_FRAME + bigEndian32(header.data());
    }
    return false;
}

// Checks the CRC of the image data chunk just read through, if one is
// entered, and steps past it; false with the failure set when it is wrong
// or cut off.
[[nodiscard]] bool leaveChunk(ChunkStream &s)
{
    if (!s.inChunk) {
        return true;
    }
    std::array<unsigned char, 4> stored{};
    if (s.size < s.at || s.size - s.at < stored.size()) {
        s.failure = imgint::refused(imgint::CUT_SHORT_REASON);
        return false;
    }
    imgint::readBlock(s.file, s.at, stored.data(), stored.size());
    if (bigEndian32(stored.data()) != s.crc) {
        s.failure = imgint::refused(BAD_CRC_REASON);
        return false;
    }
    s.at += stored.size();
    s.inChunk = false;
    return true;
}

// Enters the image data chunk at s.at when there is one; its length in
// *length.
[[nodiscard]] bool enterChunk(ChunkStream &s, uint32_t *length)
{
    std::array<unsigned char, 8> header{};
    if (s.size < s.at || s.size - s.at < header.size()) {
        return false;
    }
    imgint::readBlock(s.file, s.at, header.data(), header.size());
    if (bigEndian32(header.data() + 4) != IDAT) {
        return false;
    }
    *length = bigEndian32(header.data());
    s.crc = static_cast<uint32_t>(crc32(0, header.data() + 4, 4));
    s.at += header.size();
    s.inChunk = true;
    return true;
}

// Reads the next piece of the file's image data into zlib's input, passing
// from one image data chunk to the next with each one's CRC checked. False,
// with the failure set, when the image data ends first: the stream is cut
// short, or goes on in a chunk after another chunk.
[[nodiscard]] bool nextInput(ChunkStream &s)
{
    while (s.dataLeft == 0) {
        uint32_t length = 0;
        if (!leaveChunk(s)) {
            return false;
        }
        if (!enterChunk(s, &length)) {
            s.failure = imgint::refused(imageDataLater(s, s.at) ? SPLIT_REASON : imgint::CUT_SHORT_REASON);
            return false;
        }
        s.dataLeft = length;
    }
    auto n = static_cast<size_t>(std::min<uint64_t>(s.dataLeft, s.input.size()));
    if (s.size < s.at || s.size - s.at < n) {
        s.failure = imgint::refused(imgint::CUT_SHORT_REASON);
        return false;
    }
    imgint::readBlock(s.file, s.at, s.input.data(), n);
    s.crc = static_cast<uint32_t>(crc32(s.crc, s.input.data(), static_cast<uInt>(n)));
    s.at += n;
    s.dataLeft -= n;
    s.z.next_in = s.input.data();
    s.z.avail_in = static_cast<uInt>(n);
    return true;
}

// After the stream's end: the rest of its chunk and any image data chunk
// right after it must hold nothing more (an empty one passes), each with its
// CRC, and the rows must have had all that was inflated; the chunk after
// them is where the file goes on.
void endImageData(ChunkStream &s)
{
    if (s.z.avail_in > 0 || s.dataLeft > 0) {
        s.failure = imgint::refused(AFTER_STREAM_REASON);
        return;
    }
    uint32_t length = 0;
    while (leaveChunk(s) && enterChunk(s, &length)) {
        if (length != 0) {
            s.failure = imgint::refused(AFTER_STREAM_REASON);
            return;
        }
    }
    if (succeeded(s.failure) && s.inflated > s.rowBytes) {
        s.failure = imgint::refused(EXTRA_ROWS_REASON);
    }
}

// The library's reason for a zlib error.
imgint::Status zlibFailure(int e, const z_stream &z)
{
    if (e == Z_MEM_ERROR) {
        return {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
    }
    bool checksum = e == Z_DATA_ERROR && z.msg != nullptr && std::strcmp(z.msg, "incorrect data check") == 0;
    return imgint::refused(checksum ? ZLIB_CHECKSUM_REASON : ZLIB_STREAM_REASON);
}

// Makes the next chunk for the decoder into s.made: an image data chunk
// holding the zlib header, then each holding the next bytes inflated as a
// stored block, from at most one piece of the file's data more, and once the
// stream has ended, the chunk that ends the stored stream with the Adler-32
// zlib found right. Nothing when the failure is set before anything more
// was inflated.
void makeChunk(ChunkStream &s)
{
    s.made.clear();
    s.madeAt = 0;
    if (!s.zlibOpen) {
        if (inflateInit(&s.z) != Z_OK) {
            s.failure = {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
            return;
        }
        s.zlibOpen = true;
    }
    // The first chunk holds the zlib header alone: the decoder reads its
    // frame with the chunks before the image data, and nothing is inflated
    // before it asks for rows.
    size_t data = 8;
    if (!s.headerServed) {
        s.made.resize(data + ZLIB_HEADER.size() + 4);
        std::copy(ZLIB_HEADER.begin(), ZLIB_HEADER.end(), s.made.begin() + 8);
        s.headerServed = true;
    } else if (s.streamEnded) {
        s.made.resize(data + LAST_STORED_BLOCK.size() + 4 + 4);
        std::copy(LAST_STORED_BLOCK.begin(), LAST_STORED_BLOCK.end(), s.made.begin() + 8);
        putBig32(&s.made[8 + LAST_STORED_BLOCK.size()], static_cast<uint32_t>(s.z.adler));
        s.lastServed = true;
    } else {
        s.made.resize(data + STORED_HEADER + STORED_BLOCK + 4);
        s.z.next_out = &s.made[data + STORED_HEADER];
        s.z.avail_out = static_cast<uInt>(STORED_BLOCK);
        bool fed = false;
        while (s.z.avail_out > 0 && succeeded(s.failure)) {
            if (s.z.avail_in == 0) {
                if (fed && s.z.avail_out < STORED_BLOCK) {
                    break;
                }
                if (!nextInput(s)) {
                    break;
                }
                fed = true;
            }
            int e = inflate(&s.z, Z_NO_FLUSH);
            if (e == Z_STREAM_END) {
                s.streamEnded = true;
                break;
            }
            if (e != Z_OK && !(e == Z_BUF_ERROR && s.z.avail_in == 0)) {
                s.failure = zlibFailure(e, s.z);
            }
        }
        size_t n = STORED_BLOCK - s.z.avail_out;
        s.inflated += n;
        if (s.streamEnded) {
            endImageData(s);
        }
        if (n == 0 && !succeeded(s.failure)) {
            s.made.clear();
            return;
        }
        unsigned char *block = &s.made[data];
        block[0] = 0;
        block[1] = static_cast<unsigned char>(n);
        block[2] = static_cast<unsigned char>(n >> 8);
        block[3] = static_cast<unsigned char>(~n);
        block[4] = static_cast<unsigned char>(~n >> 8);
        s.made.resize(data + STORED_HEADER + n + 4);
    }
    // The frame: the length, the type and a CRC the decoder does not check.
    putBig32(&s.made[0], static_cast<uint32_t>(s.made.size() - CHUNK_FRAME));
    putBig32(&s.made[4], IDAT);
}

// Enters the chunk at s.pos, or skips it and the next ones that need not be
// read; the first image data chunk starts the chunks of inflated data. False
// when the file ends before a chunk's header, or with the failure set, when
// a critical chunk's CRC is wrong or image data comes after other chunks.
[[nodiscard]] bool startChunk(ChunkStream &s)
{
    for (;;) {
        if (s.pos > s.size || s.size - s.pos < 8) {
            return false;
        }
        std::array<unsigned char, 8> header{};
        imgint::readBlock(s.file, s.pos, header.data(), header.size());
        s.length = bigEndian32(header.data());
        s.type = bigEndian32(header.data() + 4);
        uint64_t whole = CHUNK_FRAME + s.length;
        if (s.type == IDAT) {
            // The image data is served once: serving a second run of it
            // would hand the ended stream back at once, at this same
            // chunk, without end.
            if (s.imageDataRead) {
                s.failure = imgint::refused(SPLIT_REASON);
                return false;
            }
            s.serving = true;
            s.at = s.pos;
            return true;
        }
        // Only tRNS of the ancillary chunks tells the pixels anything.
        bool ancillary = (s.type & ANCILLARY_BIT) != 0;
        if (ancillary && s.type != TRNS) {
            s.pos += whole;
            continue;
        }
        if (!ancillary && s.length <= CHUNK_LIMIT && !crcHolds(s, s.pos + 8, s.length)) {
            s.failure = imgint::refused(BAD_CRC_REASON);
            return false;
        }
        s.chunkLeft = whole;
        s.dataStart = s.pos + 8;
        return true;
    }
}

// Passes the decoder up to n bytes of the chunks of inflated data; 0 when
// none is left to pass, and the file goes on after its image data.
size_t serveImageData(ChunkStream &s, unsigned char *out, size_t n)
{
    if (s.madeAt == s.made.size()) {
        if (s.lastServed) {
            s.serving = false;
            s.imageDataRead = true;
            s.pos = s.at;
            return 0;
        }
        if (!succeeded(s.failure)) {
            return 0;
        }
        makeChunk(s);
        if (s.made.empty()) {
            return 0;
        }
    }
    size_t count = std::min(n, s.made.size() - s.madeAt);
    std::memcpy(out, s.made.data() + s.madeAt, count);
    s.madeAt += count;
    return count;
}

// The decoder's read function over the chunk stream: exactly length bytes,
// or SPNG_IO_EOF when the file ends first, SPNG_IO_ERROR when the stream
// fails.
int readChunks(spng_ctx *, void *user, void *dest, size_t length)
{
    ChunkStream &s = *static_cast<ChunkStream *>(user);
    auto *out = static_cast<unsigned char *>(dest);
    while (length > 0) {
        if (s.serving) {
            size_t served = serveImageData(s, out, length);
            if (served == 0 && s.serving) {
                return succeeded(s.failure) ? SPNG_IO_EOF : SPNG_IO_ERROR;
            }
            out += served;
            length -= served;
            continue;
        }
        uint64_t n = length;
        if (s.pos < PNG_SIGNATURE.size()) {
            n = std::min<uint64_t>(n, PNG_SIGNATURE.size() - s.pos);
        } else {
            if (s.chunkLeft == 0) {
                if (!startChunk(s)) {
                    return succeeded(s.failure) ? SPNG_IO_EOF : SPNG_IO_ERROR;
                }
                if (s.serving) {
                    continue;
                }
            }
            n = std::min(n, s.chunkLeft);
        }
        if (s.pos > s.size || s.size - s.pos < n) {
            return SPNG_IO_EOF;
        }
        imgint::readBlock(s.file, s.pos, out, n);
        if (s.pos >= PNG_SIGNATURE.size()) {
            s.chunkLeft -= n;
        }
        s.pos += n;
        out += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

// Whether the end chunk the decoder stopped at is whole: no data, and its
// CRC, which the decoder may not have read, there and right.
[[nodiscard]] imgint::Status checkEndChunk(ChunkStream &s)
{
    if (s.type != IEND || s.length != 0 || s.chunkLeft > 4) {
        return imgint::refused("no whole IEND chunk at the end");
    }
    uint64_t crcAt = s.dataStart;
    if (s.size < crcAt || s.size - crcAt < 4) {
        return imgint::refused(imgint::CUT_SHORT_REASON);
    }
    std::array<unsigned char, 4> crc{};
    imgint::readBlock(s.file, crcAt, crc.data(), crc.size());
    return bigEndian32(crc.data()) == IEND_CRC ? imgint::Status{} : imgint::refused(BAD_CRC_REASON);
}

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
    ChunkStream stream;
    // The stream the decoder inflates is the one the chunk stream made, whose
    // Adler-32 zlib has already checked on the file's own stream.
    SpngContext spng{SPNG_CTX_IGNORE_ADLER32};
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
    uint64_t pixelStep = 1;     // the filters' step: bytes of a pixel, at least 1
    bool started = false;
    uint32_t nextRow = 0;
    // The decoded scanline, as the file stores it (16-bit samples most
    // significant byte first).
    std::unique_ptr<unsigned char[]> scanline;
    // The whole decoded image when the file is interlaced.
    std::unique_ptr<unsigned char[]> rows;
    // The last row handed out, in the image's row format, for the windows
    // of it that are asked one by one.
    std::unique_ptr<unsigned char[]> imageRow;
    int imageRowY = -1;
    bool finished = false;
};

// The library's code and reason for a decoder error.
imgint::Status spngFailure(int spngError)
{
    switch (spngError) {
    case SPNG_EMEM: return {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
    case SPNG_IO_EOF:
    case SPNG_IO_ERROR:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT: return imgint::refused(imgint::CUT_SHORT_REASON);
    case SPNG_ECHUNK_CRC: return imgint::refused(BAD_CRC_REASON);
    case SPNG_EZLIB:
    case SPNG_EIDAT_STREAM: return imgint::refused("bad zlib stream");
    case SPNG_EOVERFLOW:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT: return imgint::refused(imgint::TOO_LARGE_REASON);
    case SPNG_ECHUNK_LIMITS: return imgint::refused("PNG chunk too large");
    default: return imgint::refused(spng_strerror(spngError));
    }
}

// Why the decoder stopped: what the chunk stream found, or else the
// decoder's own error.
imgint::Status decoderFailure(const ChunkStream &stream, int spngError)
{
    return succeeded(stream.failure) ? spngFailure(spngError) : stream.failure;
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

// Sample i of a decoded row at the file's bit depth (16-bit samples most
// significant byte first, as stored).
template <unsigned DEPTH>
IMGINT_INLINE unsigned sampleAt(const unsigned char *row, size_t i)
{
    if constexpr (DEPTH == 16) {
        return static_cast<unsigned>(row[2 * i]) << 8 | row[2 * i + 1];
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

// The bytes the rows inflate to, filter bytes included, pass by pass for an
// interlaced file; UINT64_MAX past what 64 bits count.
uint64_t imageDataBytes(const spng_ihdr &h)
{
    uint64_t bits = uint64_t{h.bit_depth} * channelCount(h.color_type), total = 0;
    for (size_t p = 0; p < PASS_X.size(); p++) {
        uint64_t w = h.width, rows = h.height;
        if (h.interlace_method != SPNG_INTERLACE_NONE) {
            w = h.width > PASS_X[p] ? (h.width - PASS_X[p] + PASS_DX[p] - 1) / PASS_DX[p] : 0;
            rows = h.height > PASS_Y[p] ? (h.height - PASS_Y[p] + PASS_DY[p] - 1) / PASS_DY[p] : 0;
        }
        uint64_t pass = 0;
        if (w > 0 && rows > 0 &&
            (!imgint::sizeMul(rows, (w * bits + 7) / 8 + 1, &pass) ||
             !imgint::sizeAdd(total, pass, &total))) {
            return UINT64_MAX;
        }
        if (h.interlace_method == SPNG_INTERLACE_NONE) {
            break;
        }
    }
    return total;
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
    // damaged critical chunk fails the file, which the chunk stream checks,
    // as the decoder reads image data chunks of its making.
    if (e == 0) {
        e = spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_DISCARD);
    }
    if (e == 0) {
        s->stream.file.fd = s->file.fd;
        s->stream.size = imgint::fileSize(s->file.fd);
        e = spng_set_png_stream(ctx, readChunks, &s->stream);
    }
    if (e == 0) {
        e = spng_get_ihdr(ctx, &s->ihdr);
    }
    if (e != 0) {
        return decoderFailure(s->stream, e);
    }
    const spng_ihdr &h = s->ihdr;
    if (h.width == 0 || h.height == 0) {
        return imgint::refused("no width or height in the PNG header");
    }
    s->stream.rowBytes = imageDataBytes(h);
    if (h.width > DIMENSION_LIMIT || h.height > DIMENSION_LIMIT) {
        return imgint::refused(imgint::TOO_LARGE_REASON);
    }
    s->width = static_cast<int>(h.width);
    s->height = static_cast<int>(h.height);

    // Reading the tRNS chunk reads every chunk before the image data.
    e = spng_get_trns(ctx, &s->trns);
    bool hasTrns = e == 0;
    if (e != 0 && e != SPNG_ECHUNKAVAIL) {
        return decoderFailure(s->stream, e);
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
            return decoderFailure(s->stream, e);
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

    // The decoded rows must fit the decoding limit, and the image they make
    // an image record.
    // Exact in 64 bits: a width below 2^32 times 64 bits cannot overflow.
    uint64_t imageBytes = 0;
    uint64_t sampleBits = uint64_t{h.bit_depth} * channelCount(h.color_type);
    s->fileRowBytes = (uint64_t{h.width} * sampleBits + 7) / 8;
    s->pixelStep = std::max<uint64_t>(1, sampleBits / 8);
    uint64_t decodedBytes = s->fileRowBytes > UINT64_MAX / h.height ? UINT64_MAX : s->fileRowBytes * h.height;
    imgint::Status limit = imgint::checkDecodeLimit(h.width, h.height, decodedBytes);
    if (!imgint::succeeded(limit)) {
        return limit;
    }
    uint64_t imageRow = (uint64_t{h.width} * static_cast<uint64_t>(imgint::bppOfType(s->type)) + 7) / 8;
    if (!imgint::sizeMul(imageRow, h.height, &imageBytes) || !imgint::sizeAdd(imageBytes, 2, &imageBytes)) {
        return imgint::refused(imgint::TOO_LARGE_REASON);
    }
    return {};
}

// The work memory decoding takes, in bytes: the decoder's two scanlines and,
// for an interlaced file, its row of a pass; this reader's two scanlines,
// its converted row and, for an interlaced file, the whole decoded image;
// and the fixed part. UINT64_MAX when it cannot even be counted.
uint64_t workMemory(const PngSource &s, bool interlaced)
{
    uint64_t scanline = 0, rows = 0, total = 0;
    uint64_t converted = imgint::pixelBytes(s.type, s.width) + 1;
    bool counted = imgint::sizeAdd(s.fileRowBytes, 1, &scanline) && imgint::sizeMul(scanline, 4, &total) &&
                   imgint::sizeAdd(total, converted, &total) &&
                   imgint::sizeAdd(total, FIXED_WORK_MEMORY, &total);
    if (counted && interlaced) {
        counted = imgint::sizeMul(s.fileRowBytes, s.ihdr.height, &rows) &&
                  imgint::sizeAdd(total, rows, &total) && imgint::sizeAdd(total, s.fileRowBytes, &total);
    }
    return counted ? total : UINT64_MAX;
}

// Decodes the next scanline, n bytes, into s.scanline.
[[nodiscard]] imgint::Status decodeScanline(PngSource *s, size_t n)
{
    int e = spng_decode_scanline(s->spng.ctx, s->scanline.get(), n);
    if (e != 0 && e != SPNG_EOI) {
        return decoderFailure(s->stream, e);
    }
    return {};
}

// Puts the pixels of one scanline of an interlaced file's pass into their
// places in the row they belong to.
void placePassPixels(const PngSource &s, int pass, uint32_t count, const unsigned char *scan,
                     unsigned char *row)
{
    unsigned bits = static_cast<unsigned>(s.ihdr.bit_depth) * channelCount(s.ihdr.color_type);
    for (uint32_t k = 0; k < count; k++) {
        uint64_t x = PASS_X[static_cast<size_t>(pass)] + uint64_t{k} * PASS_DX[static_cast<size_t>(pass)];
        if (bits >= 8) {
            std::memcpy(row + x * (bits / 8), scan + uint64_t{k} * (bits / 8), bits / 8);
            continue;
        }
        uint64_t from = uint64_t{k} * bits, to = x * bits;
        unsigned mask = (1u << bits) - 1;
        unsigned v = (static_cast<unsigned>(scan[from / 8]) >> (8 - bits - from % 8)) & mask;
        row[to / 8] = static_cast<unsigned char>(row[to / 8] | (v << (8 - bits - to % 8)));
    }
}

// Decodes a whole interlaced file into s.rows, pass after pass.
[[nodiscard]] imgint::Status decodeInterlaced(PngSource *s)
{
    const spng_ihdr &h = s->ihdr;
    unsigned bits = static_cast<unsigned>(h.bit_depth) * channelCount(h.color_type);
    for (int pass = 0; pass < 7; pass++) {
        auto p = static_cast<size_t>(pass);
        uint32_t passWidth = h.width > PASS_X[p] ? (h.width - PASS_X[p] + PASS_DX[p] - 1) / PASS_DX[p] : 0;
        uint32_t passHeight = h.height > PASS_Y[p] ? (h.height - PASS_Y[p] + PASS_DY[p] - 1) / PASS_DY[p] : 0;
        if (passWidth == 0 || passHeight == 0) {
            continue;
        }
        auto n = static_cast<size_t>((uint64_t{passWidth} * bits + 7) / 8);
        for (uint32_t r = 0; r < passHeight; r++) {
            imgint::Status decoded = decodeScanline(s, n);
            if (!imgint::succeeded(decoded)) {
                return decoded;
            }
            uint64_t y = PASS_Y[p] + uint64_t{r} * PASS_DY[p];
            placePassPixels(*s, pass, passWidth, s->scanline.get(), s->rows.get() + y * s->fileRowBytes);
        }
    }
    return {};
}

// Sets up decoding: the scanline buffers and, when the file is interlaced,
// the whole image decoded at once, all within the work memory limit.
[[nodiscard]] imgint::Status startRows(PngSource *s)
{
    bool interlaced = s->ihdr.interlace_method != SPNG_INTERLACE_NONE;
    if (workMemory(*s, interlaced) > IMG_WORK_MEMORY_LIMIT) {
        return {IMG_NO_MEMORY, interlaced ? "interlaced PNG too large" : "PNG rows too long"};
    }
    auto n = static_cast<size_t>(s->fileRowBytes);
    s->scanline.reset(new (std::nothrow) unsigned char[n + 1]());
    s->imageRow.reset(new (std::nothrow) unsigned char[imgint::pixelBytes(s->type, s->width) + 1]);
    // Zeroed: placing packed pixels only sets bits.
    if (interlaced) {
        s->rows.reset(new (std::nothrow) unsigned char[n * s->ihdr.height]());
    }
    if (!s->scanline || !s->imageRow || (interlaced && !s->rows)) {
        return {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
    }
    int e = spng_decode_image(s->spng.ctx, nullptr, 0, SPNG_FMT_RAW, SPNG_DECODE_PROGRESSIVE);
    if (e != 0) {
        return decoderFailure(s->stream, e);
    }
    s->started = true;
    if (interlaced) {
        return decodeInterlaced(s);
    }
    return {};
}

// Decodes the next row and, when convert says it is kept, converts it into
// s->imageRow, in the row format of the source's type.
[[nodiscard]] imgint::Status decodeRow(PngSource *s, bool convert)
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
    const unsigned char *in = nullptr;
    if (s->ihdr.interlace_method != SPNG_INTERLACE_NONE) {
        in = s->rows.get() + s->fileRowBytes * s->nextRow;
    } else {
        imgint::Status decoded = decodeScanline(s, static_cast<size_t>(s->fileRowBytes));
        if (!imgint::succeeded(decoded)) {
            return decoded;
        }
        in = s->scanline.get();
    }
    s->nextRow++;
    if (!convert) {
        return {};
    }
    unsigned char *out = s->imageRow.get();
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

// Reads the rest of the file after the last row: the image data to the
// zlib stream's end, with its Adler-32, and the chunks after it, each with
// its checksum; the end chunk must be whole.
[[nodiscard]] imgint::Status finishPng(PngSource *s)
{
    int e = spng_decode_chunks(s->spng.ctx);
    if (e != 0) {
        return decoderFailure(s->stream, e);
    }
    if (s->stream.serving || !s->stream.imageDataRead) {
        return imgint::refused(imgint::CUT_SHORT_REASON);
    }
    return checkEndChunk(s->stream);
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
        imgint::Status decoded = decodeRow(&s, s.imageRowY + 1 == y);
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
    return n >= PNG_SIGNATURE.size() && std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), head);
}

imgint::Status imgint::pngOpen(RowReader *reader, FileDescriptor &file)
{
    auto s = std::make_shared<PngSource>();
    s->file = std::move(file);
    Status header = readHeader(s.get());
    if (!succeeded(header)) {
        return header;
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
