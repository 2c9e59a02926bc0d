// The row record every picture reader fills and every loader reads, the
// block-wise file reading the readers share, and the whole-image read. A
// reader learns the image's type and size from its header alone and then
// hands out its rows in the memory image's row format, so that a caller
// keeps only the rows and pixels it needs and a header's claims cost
// nothing until rows are asked for. This module knows no format: readers
// build on it, never the reverse. Private to the image library.
#ifndef IMGLIB_SRC_ROWS_H
#define IMGLIB_SRC_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "fileio.h"
#include "imglib.h"

namespace imgint {

// How a reader's step ended: IMG_NO_ERROR, or the code to fail with and a
// short text saying why (the text imgGetReason gives).
struct Status {
    int code = IMG_NO_ERROR;
    const char *reason = "";
};

inline bool succeeded(const Status &s) { return s.code == IMG_NO_ERROR; }

// A file the reader will not read: damaged, or in a layout or size it does
// not take.
inline Status refused(const char *reason) { return {IMG_CANNOT_LOAD, reason}; }

// A picture whose decoded rows (bytes, as the file stores them) would pass
// IMG_DECODE_LIMIT: refused with IMG_TOO_LARGE before any of it is decoded,
// the reason naming its size and the limit. Success for one within it. A
// count that overflowed is passed as UINT64_MAX.
[[nodiscard]] Status checkDecodeLimit(uint64_t width, uint64_t height, uint64_t decodedBytes);

constexpr const char *NO_MEMORY_REASON = "out of memory";
constexpr const char *TOO_LARGE_REASON = "picture too large";
constexpr const char *CUT_SHORT_REASON = "cut short";

// Writes pixels x0 to x0 + count - 1 of row y (0 is the top row) into out, in
// the row format of the reader's type, pixel x0 first (for IMG_MONO at bit 7
// of out[0]). x0 is a multiple of 8, count >= 1 and x0 + count <= width; out
// holds at least pixelBytes(type, count) bytes. For IMG_MONO the bits of the
// last byte past pixel x0 + count - 1 are what a whole-image load stores
// there when the window ends the row, and carry no meaning otherwise. A
// format without checksums (PNM, BMP) reads what a short file lacks as
// zeros; one with them (PNG) fails the row.
using RowFunction = std::function<Status(int y, int x0, int count, unsigned char *out)>;
// Reads what the caller passed over at the end of the file, for a format
// whose damage may show only there.
using FinishFunction = std::function<Status()>;

// An open reader: the image's type (IMG_MONO, IMG_GRAY or IMG_COLOR) and size,
// and the functions giving its rows. Windows are asked in order: row by row,
// and within a row from left to right; a reader may skip what is passed
// over, or read and drop it. A reader with a finish function must have it
// called once the caller has all the rows it wants. The functions hold the
// reader's own state (the open file among it) through a pointer of that
// state's own type, shared by the two, so it is released with them.
struct RowReader {
    RowReader() = default;
    // One reader for one walk through the rows: a copy would share the
    // state (a decoder's position) behind the other's back.
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;
    RowReader(RowReader &&) = default;
    RowReader &operator=(RowReader &&) = default;

    int type = 0;
    int width = 0;
    int height = 0;
    RowFunction read;
    FinishFunction finish;  // empty when neither the rows nor the end can fail
    // Why a row or the finish failed.
    Status failure;
};

// The reader's row function and finish function as the loaders call them:
// false with reader.failure set when the file cannot give what was asked.
[[nodiscard]] inline bool readWindow(RowReader &reader, int y, int x0, int count, unsigned char *out)
{
    reader.failure = reader.read(y, x0, count, out);
    return succeeded(reader.failure);
}

[[nodiscard]] inline bool finishRows(RowReader &reader)
{
    if (reader.finish) {
        reader.failure = reader.finish();
    }
    return succeeded(reader.failure);
}

// Bytes of count pixels of a type, rounded up to whole bytes.
inline size_t pixelBytes(int type, int count)
{
    size_t n = static_cast<size_t>(count);
    return type == IMG_MONO ? (n + 7) / 8 : (type == IMG_GRAY ? n : 3 * n);
}

// Reads by offset through a block of the file kept in memory, so that rows of
// a few bytes do not cost a system call each. Rows are asked top first, which
// in a bottom-up file runs backwards, so a block is read ahead in the
// direction the reads go. Requests larger than a block go to the file.
struct BlockReader {
    static constexpr uint64_t BLOCK_SIZE = 64 * 1024;
    int fd = -1;
    std::vector<unsigned char> block;
    uint64_t start = 0;  // file offset of block[0]
    uint64_t last = 0;   // offset of the previous request
};

// count bytes at offset; bytes past the end of the file read as 0.
inline void readBlock(BlockReader &r, uint64_t offset, unsigned char *out, uint64_t count)
{
    if (count > BlockReader::BLOCK_SIZE) {
        readAt(r.fd, offset, out, count);
        return;
    }
    bool inside = !r.block.empty() && offset >= r.start && offset + count <= r.start + r.block.size();
    if (!inside) {
        r.block.resize(BlockReader::BLOCK_SIZE);
        bool backwards = offset < r.last;
        uint64_t end = offset + count;
        r.start = backwards ? (end > BlockReader::BLOCK_SIZE ? end - BlockReader::BLOCK_SIZE : 0) : offset;
        readAt(r.fd, r.start, r.block.data(), BlockReader::BLOCK_SIZE);
    }
    r.last = offset;
    std::memcpy(out, r.block.data() + (offset - r.start), static_cast<size_t>(count));
}

// A reader over an image in memory, so that the loaders' converter and
// scaler serve imgConv and imgZoom too. Its rows are the image's read as the
// pixel functions read them: of IMG_MONO or IMG_GRAY for 1 or 8 bits, of
// IMG_COLOR for 16, 24 and 32 (each pixel's colour), and all 0 (of IMG_GRAY)
// for another depth or a record without a buffer. The record is copied; its
// pixels must outlive the reader.
RowReader imageRows(const IMG &img);

// Reads every row into *img, allocated with imgAlloc for the reader's type
// and size. A reader whose rows can fail is read into a fresh image that
// replaces *img only once whole, so that *img is untouched on failure. 0
// when *img is not a valid record (IMG_WRONG_IMAGE), the allocation fails
// (imgAlloc's error) or a row cannot be read (no error code set; the reason
// is in reader.failure).
[[nodiscard]] int readAllRows(IMG *img, RowReader &reader);

}  // namespace imgint

#endif
