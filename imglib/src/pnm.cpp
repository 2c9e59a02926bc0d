// PNM reader: PBM, PGM and PPM files in plain and raw form, handed out row by
// row. The header and plain samples come from one block-wise scanner, so a
// plain raster is read in order; a raw raster is taken from the end of the
// file, so the exact end of the header never matters and any row can be read
// by its offset.
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "imglib.h"
#include "fileio.h"
#include "pixels.h"
#include "readers.h"
#include "rows.h"
#include "sizes.h"

namespace {

constexpr size_t BLOCK_SIZE = 4096;
constexpr size_t TOKEN_SIZE = 7;  // characters kept of a token; the rest are skipped

struct Scanner {
    int fd;
    std::array<unsigned char, BLOCK_SIZE> block;
    size_t pos;
    size_t len;
    bool atEnd;
};

// The character at the scan position, or -1 at the end of the file.
int peek(Scanner *s)
{
    if (s->pos == s->len) {
        if (s->atEnd) {
            return -1;
        }
        ssize_t got = ::read(s->fd, s->block.data(), s->block.size());
        s->pos = 0;
        s->len = got > 0 ? static_cast<size_t>(got) : 0;
        if (s->len == 0) {
            s->atEnd = true;
            return -1;
        }
    }
    return s->block[s->pos];
}

bool isBlank(int c) { return c == 9 || c == 10 || c == 13 || c == 32; }

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Skips blanks and comments. A '#' opens a comment only after a blank or
// another comment, never directly behind the magic number or a token.
void skipBlanks(Scanner *s)
{
    bool mayComment = false;
    for (;;) {
        int c = peek(s);
        if (isBlank(c)) {
            s->pos++;
            mayComment = true;
        } else if (c == '#' && mayComment) {
            while (c != -1 && c != 10 && c != 13) {
                s->pos++;
                c = peek(s);
            }
        } else {
            return;
        }
    }
}

// Reads one token: its first character whatever it is, then the digits that
// follow (unless `single`: a plain bitmap's samples are one character each,
// blanks between them optional). False at the end of the file, where there is
// no token.
bool readToken(Scanner *s, int *value, bool single = false)
{
    std::array<char, TOKEN_SIZE + 1> text{};
    size_t n = 0;
    int c = peek(s);
    if (c == -1) {
        *value = 0;
        return false;
    }
    do {
        if (n < TOKEN_SIZE) {
            text[n++] = static_cast<char>(c);
        }
        s->pos++;
        c = single ? -1 : peek(s);
    } while (isDigit(c));
    // A signed decimal number up to the first non-digit; 7 characters cannot
    // overflow an int.
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    int v = 0;
    for (; i < n && isDigit(text[i]); i++) {
        v = v * 10 + (text[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

int readSample(Scanner *s, int *value, bool single = false)
{
    bool got = readToken(s, value, single);
    skipBlanks(s);
    return got;
}

// Byte count of a raw raster, or false when it cannot be represented.
bool rawBytes(int digit, int width, int height, uint64_t *n)
{
    uint64_t w = static_cast<uint64_t>(width);
    uint64_t h = static_cast<uint64_t>(height);
    switch (digit) {
    case '4': return imgint::sizeMul(h, (w + 7) / 8, n);
    case '5': return imgint::sizeMul(h, w, n);
    default: {
        uint64_t pixels = 0;
        return imgint::sizeMul(h, w, &pixels) && imgint::sizeMul(pixels, 3, n);
    }
    }
}

// An open PNM reader's state. Plain rasters are scanned in order, with the
// position of the next pixel to be read; a raw raster is the last bytes of
// the file, each row found by its offset.
struct PnmState {
    imgint::FileDescriptor file;
    imgint::BlockReader blocks;
    int digit = 0;
    int width = 0;
    uint64_t start = 0;    // raw: file offset of the raster
    uint64_t rowSize = 0;  // raw: bytes of one row in the file
    Scanner scanner{};
    uint64_t next = 0;   // plain: raster index of the next pixel to be read
    bool ended = false;  // plain: the samples ran out; every later pixel is 0
};

// Reads the next pixel's samples; false, and ended, when the file has none.
bool readPixel(PnmState &s, int *v, int *g, int *b)
{
    bool got = false;
    if (s.digit == '1') {
        got = readSample(&s.scanner, v, true);
    } else if (s.digit == '2') {
        got = readSample(&s.scanner, v);
    } else {
        got = readSample(&s.scanner, v) && readSample(&s.scanner, g) && readSample(&s.scanner, b);
    }
    if (!got) {
        s.ended = true;
    }
    return got;
}

// False when the window lies behind the scan: the samples are read once, in
// order.
bool readPlainRow(PnmState &s, int y, int x0, int count, unsigned char *out)
{
    uint64_t target = static_cast<uint64_t>(y) * static_cast<uint64_t>(s.width) + static_cast<uint64_t>(x0);
    if (target < s.next) {
        return false;
    }
    int v = 0, g = 0, b = 0;
    // Pixels passed over are read and dropped; once the samples have run out
    // there is nothing left to read.
    while (s.next < target && !s.ended) {
        readPixel(s, &v, &g, &b);
        s.next++;
    }
    int type = s.digit == '1' ? IMG_MONO : (s.digit == '2' ? IMG_GRAY : IMG_COLOR);
    std::memset(out, 0, imgint::pixelBytes(type, count));
    const IMG row = {type, imgint::bppOfType(type), count, 1, 0, 0, out, 0};
    for (int x = 0; x < count && !s.ended; x++) {
        if (!readPixel(s, &v, &g, &b)) {
            break;
        }
        switch (type) {
        case IMG_MONO: imgint::setMono<1>(row, x, 0, v ^ 1); break;
        case IMG_GRAY: imgint::setGray<8>(row, x, 0, v); break;
        default: imgint::setColour<24>(row, x, 0, static_cast<pix>(rgb2pix(v, g, b))); break;
        }
    }
    s.next = target + static_cast<uint64_t>(count);
    return true;
}

// The raster's rows have the layout of the image's rows except for the
// inverted PBM bits and the PPM byte order.
void readRawRow(PnmState &s, int y, int x0, int count, unsigned char *out)
{
    uint64_t x = static_cast<uint64_t>(x0);
    uint64_t at = s.start + static_cast<uint64_t>(y) * s.rowSize;
    uint64_t n = static_cast<uint64_t>(count);
    if (s.digit == '4') {
        n = (n + 7) / 8;
        imgint::readBlock(s.blocks, at + x / 8, out, n);
        for (uint64_t i = 0; i < n; i++) {
            out[i] = static_cast<unsigned char>(~out[i]);
        }
    } else if (s.digit == '5') {
        imgint::readBlock(s.blocks, at + x, out, n);
    } else {
        imgint::readBlock(s.blocks, at + 3 * x, out, 3 * n);
        for (uint64_t i = 0; i < 3 * n; i += 3) {
            unsigned char red = out[i];
            out[i] = out[i + 2];
            out[i + 2] = red;
        }
    }
}

}  // namespace

bool imgint::pnmSignature(const unsigned char *head, size_t n)
{
    return n >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6';
}

imgint::Status imgint::pnmOpen(RowReader *reader, FileDescriptor &file)
{
    auto state = std::make_shared<PnmState>();
    state->file = std::move(file);
    int fd = state->file.fd;
    unsigned char magic[2] = {0, 0};
    if (imgint::readFully(fd, magic, 2) != 2) {
        return refused(CUT_SHORT_REASON);
    }
    int digit = magic[1];
    int type = (digit == '1' || digit == '4')   ? IMG_MONO
               : (digit == '2' || digit == '5') ? IMG_GRAY
                                                : IMG_COLOR;
    bool raw = digit >= '4';

    Scanner &scanner = state->scanner;
    scanner.fd = fd;
    state->blocks.fd = fd;
    int width = 0;
    int height = 0;
    skipBlanks(&scanner);
    readToken(&scanner, &width);
    skipBlanks(&scanner);
    readToken(&scanner, &height);
    skipBlanks(&scanner);
    if (type != IMG_MONO) {
        int maxValue = 0;  // samples are taken as 0..255 whatever it says
        readToken(&scanner, &maxValue);
        skipBlanks(&scanner);
    }
    if (width <= 0 || height <= 0) {
        return refused("no width or height in the PNM header");
    }
    // The image's rows must fit the library's size limit.
    uint64_t imageRow = 0;
    if (!imgint::sizeMul(static_cast<uint64_t>(width), type == IMG_COLOR ? 3 : 1, &imageRow)) {
        return refused(TOO_LARGE_REASON);
    }
    if (raw) {
        uint64_t n = 0;
        if (!rawBytes(digit, width, 1, &state->rowSize) || !rawBytes(digit, width, height, &n)) {
            return refused(TOO_LARGE_REASON);
        }
        uint64_t size = imgint::fileSize(fd);
        if (size < n) {
            return refused(CUT_SHORT_REASON);
        }
        state->start = size - n;
    }
    state->digit = digit;
    state->width = width;
    reader->type = type;
    reader->width = width;
    reader->height = height;
    reader->read = [state](int y, int x0, int count, unsigned char *out) {
        if (state->digit >= '4') {
            readRawRow(*state, y, x0, count, out);
        } else if (!readPlainRow(*state, y, x0, count, out)) {
            return refused("PNM rows asked out of order");
        }
        return Status{};
    };
    return {};
}
