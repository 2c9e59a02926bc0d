// Row-wise reading of picture files. Every reader opens a file, learns the
// image's type and size from its header alone and then hands out its rows in
// the memory image's row format, so that a caller keeps only the rows and
// pixels it needs and a header's claims cost nothing until rows are asked for.
// Private to the image library.
#ifndef IMGLIB_SRC_ROWS_H
#define IMGLIB_SRC_ROWS_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fileio.h"
#include "imglib.h"

namespace imgint {

struct RowReader;

// Writes pixels x0 to x0 + count - 1 of row y (0 is the top row) into out, in
// the row format of the reader's type, pixel x0 first (for IMG_MONO at bit 7
// of out[0]). x0 is a multiple of 8, count >= 1 and x0 + count <= width; out
// holds at least the bytes of count pixels rounded up to whole bytes. For
// IMG_MONO the bits of the last byte past pixel x0 + count - 1 are what a
// whole-image load stores there when the window ends the row, and carry no
// meaning otherwise. False when the file cannot give the row (never for a
// short file: what it lacks reads as today's loads read it, as zeros).
using RowFunction = bool (*)(RowReader &reader, int y, int x0, int count, unsigned char *out);
// Reads what the caller passed over at the end of the file, for a format
// whose damage may show only there; false when the file is damaged.
using FinishFunction = bool (*)(RowReader &reader);

// An open reader: the image's type (IMG_MONO, IMG_GRAY or IMG_COLOR) and size,
// whether rows may be asked in any order, and the function giving them. A
// reader that is not anyOrder takes its windows in order: row by row, and
// within a row from left to right; what is passed over is read and dropped.
// A reader with a finish function must have it called once the caller has
// all the rows it wants; its rows can fail. The reader's own state (the open
// file among it) is released with it.
struct RowReader {
    int type = 0;
    int width = 0;
    int height = 0;
    bool anyOrder = false;
    RowFunction read = nullptr;
    FinishFunction finish = nullptr;
    std::shared_ptr<void> state;
    // Why a row or the finish failed, when the reader knows (a decoder that
    // ran out of memory); readWindow and finishRows make any other failure
    // IMG_CANNOT_LOAD, so that a caller can tell it from its own failures.
    int error = IMG_NO_ERROR;
};

// The reader's row function and finish function as the loaders call them:
// false with reader.error set when the file cannot give what was asked.
[[nodiscard]] inline bool readWindow(RowReader &reader, int y, int x0, int count, unsigned char *out)
{
    if (reader.read(reader, y, x0, count, out)) {
        return true;
    }
    if (reader.error == IMG_NO_ERROR) {
        reader.error = IMG_CANNOT_LOAD;
    }
    return false;
}

[[nodiscard]] inline bool finishRows(RowReader &reader)
{
    if (reader.finish == nullptr || reader.finish(reader)) {
        return true;
    }
    if (reader.error == IMG_NO_ERROR) {
        reader.error = IMG_CANNOT_LOAD;
    }
    return false;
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

// Bytes of count pixels of a type, rounded up to whole bytes.
inline size_t rowBytes(int type, int count)
{
    size_t n = static_cast<size_t>(count);
    return type == IMG_MONO ? (n + 7) / 8 : (type == IMG_GRAY ? n : 3 * n);
}

// The readers' open functions: 1 and a reader at its first row, or 0 when the
// file cannot be opened, is no regular file, is not of the reader's format or
// has a header the reader cannot use (an unsupported layout, a size of 0 or
// less, a row beyond the library's size limit). They set no error code.
[[nodiscard]] int ppmOpenRows(RowReader *reader, const char *path);
[[nodiscard]] int dibOpenRows(RowReader *reader, const char *path);
[[nodiscard]] int pngOpenRows(RowReader *reader, const char *path);
[[nodiscard]] int jpegOpenRows(RowReader *reader, const char *path);
[[nodiscard]] int gifOpenRows(RowReader *reader, const char *path);
// A BMP reader over an open descriptor whose pixel data starts at its current
// position (dibReadImage's case); the descriptor stays the caller's.
[[nodiscard]] int dibOpenRowsAt(RowReader *reader, int fd, const BITMAPINFOHEADER &info,
                                const RGBQUAD *palette);

// Offers the file to each reader in imgLoad's order; 0 when none takes it.
[[nodiscard]] int openRows(RowReader *reader, const char *path);

// Reads every row into *img, allocated with imgAlloc for the reader's type
// and size. A reader whose rows can fail is read into a fresh image that
// replaces *img only once whole, so that *img is untouched on failure. 0
// when *img is not a valid record (IMG_WRONG_IMAGE), the allocation fails
// (imgAlloc's error) or a row cannot be read (no error code set; the reason
// is in reader.error).
[[nodiscard]] int readAllRows(IMG *img, RowReader &reader);

}  // namespace imgint

#endif
