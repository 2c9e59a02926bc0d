// PNM reader: PBM, PGM and PPM files in plain and raw form, as netpbm
// defines them, handed out row by row. The header and plain samples come
// from one block-wise scanner, so a plain raster is read in order; a raw
// raster starts right after the one blank that ends the header, so any row
// can be read by its offset, and whatever follows the raster (another image,
// say) is never read. Samples scale from 0..maxval to 0..255, rounded;
// maxval 255 keeps them as they are.
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "imglib.h"
#include "fileio.h"
#include "pixels.h"
#include "readers.h"
#include "rows.h"
#include "sizes.h"

namespace {

constexpr size_t BLOCK_SIZE = 4096;

// The largest maxval netpbm defines: two bytes a raw sample.
constexpr int MAXVAL_LIMIT = 65535;
// A number is read whole, whatever its digits; one past any size or sample
// the format can hold stops growing here, so that it cannot overflow.
constexpr int NUMBER_LIMIT = 1 << 30;

struct Scanner {
    int fd;
    std::array<unsigned char, BLOCK_SIZE> block;
    size_t pos;
    size_t len;
    bool atEnd;
    uint64_t base;  // file offset of block[0]
};

// The character at the scan position, or -1 at the end of the file.
int peek(Scanner *s)
{
    if (s->pos == s->len) {
        if (s->atEnd) {
            return -1;
        }
        long long got = imgint::readSome(s->fd, s->block.data(), s->block.size());
        s->base += s->len;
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
// blanks between them optional). Its value is a signed decimal number up to
// the first non-digit, 0 when it starts with anything else. False at the end
// of the file, where there is no token.
bool readToken(Scanner *s, int *value, bool single = false)
{
    int c = peek(s);
    if (c == -1) {
        *value = 0;
        return false;
    }
    bool negative = c == '-';
    bool number = isDigit(c) || c == '-' || c == '+';
    int v = isDigit(c) ? c - '0' : 0;
    s->pos++;
    c = single ? -1 : peek(s);
    while (isDigit(c)) {
        if (number) {
            v = v < NUMBER_LIMIT / 10 ? v * 10 + (c - '0') : NUMBER_LIMIT;
        }
        s->pos++;
        c = peek(s);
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

// Byte count of a raw raster of samples of sampleBytes each, or false when
// it cannot be represented.
bool rawBytes(int digit, int width, int height, uint64_t sampleBytes, uint64_t *n)
{
    uint64_t w = static_cast<uint64_t>(width);
    uint64_t h = static_cast<uint64_t>(height);
    uint64_t row = 0;
    switch (digit) {
    case '4': row = (w + 7) / 8; break;
    case '5': row = w; break;
    default:
        if (!imgint::sizeMul(w, 3, &row)) {
            return false;
        }
        break;
    }
    return imgint::sizeMul(row, sampleBytes, &row) && imgint::sizeMul(h, row, n);
}

// A sample of 0..maxval as 0..255, rounded; one above maxval counts as
// maxval, one below 0 as 0.
int scaleSample(int v, int maxval)
{
    v = v < 0 ? 0 : (v > maxval ? maxval : v);
    return (v * 255 + maxval / 2) / maxval;
}

// An open PNM reader's state. Plain rasters are scanned in order, with the
// position of the next pixel to be read; a raw raster is the last bytes of
// the file, each row found by its offset.
struct PnmState {
    imgint::FileDescriptor file;
    imgint::BlockReader blocks;
    int digit = 0;
    int width = 0;
    int maxval = 255;
    uint64_t start = 0;                       // raw: file offset of the raster
    uint64_t rowSize = 0;                     // raw: bytes of one row in the file
    uint64_t sampleBytes = 1;                 // raw: 2 when maxval is above 255
    std::array<unsigned char, 256> scaled{};  // raw: the one-byte samples scaled
    std::vector<unsigned char> wide;          // raw: a window's two-byte samples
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
        case IMG_GRAY: imgint::setGray<8>(row, x, 0, scaleSample(v, s.maxval)); break;
        default:
            imgint::setColour<24>(row, x, 0,
                                  static_cast<pix>(rgb2pix(scaleSample(v, s.maxval), scaleSample(g, s.maxval),
                                                           scaleSample(b, s.maxval))));
            break;
        }
    }
    s.next = target + static_cast<uint64_t>(count);
    return true;
}

// The raster's rows have the layout of the image's rows except for the
// inverted PBM bits, the PPM byte order and the scaling by maxval.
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
        return;
    }
    uint64_t channels = s.digit == '5' ? 1 : 3;
    uint64_t samples = channels * n;
    if (s.sampleBytes == 1) {
        imgint::readBlock(s.blocks, at + channels * x, out, samples);
        if (s.maxval != 255) {
            for (uint64_t i = 0; i < samples; i++) {
                out[i] = s.scaled[out[i]];
            }
        }
    } else {
        // Two bytes a sample, the most significant first.
        s.wide.resize(static_cast<size_t>(2 * samples));
        imgint::readBlock(s.blocks, at + 2 * channels * x, s.wide.data(), 2 * samples);
        for (uint64_t i = 0; i < samples; i++) {
            int v = s.wide[2 * i] << 8 | s.wide[2 * i + 1];
            out[i] = static_cast<unsigned char>(scaleSample(v, s.maxval));
        }
    }
    if (channels == 3) {
        for (uint64_t i = 0; i < samples; i += 3) {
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
    scanner.base = sizeof magic;  // the scan starts behind the magic number
    state->blocks.fd = fd;
    int width = 0;
    int height = 0;
    int maxval = 1;
    skipBlanks(&scanner);
    readToken(&scanner, &width);
    skipBlanks(&scanner);
    readToken(&scanner, &height);
    if (type != IMG_MONO) {
        skipBlanks(&scanner);
        readToken(&scanner, &maxval);
    }
    // A raw raster starts right behind the one blank that ends the header; a
    // plain one at its first sample.
    uint64_t rasterStart = 0;
    if (raw) {
        if (peek(&scanner) != -1) {
            scanner.pos++;
        }
        rasterStart = scanner.base + scanner.pos;
    } else {
        skipBlanks(&scanner);
    }
    if (width <= 0 || height <= 0) {
        return refused("no width or height in the PNM header");
    }
    if (maxval < 1 || maxval > MAXVAL_LIMIT) {
        return refused("PNM maxval outside 1 to 65535");
    }
    // The image's rows must fit the library's size limit.
    uint64_t imageRow = 0;
    if (!imgint::sizeMul(static_cast<uint64_t>(width), type == IMG_COLOR ? 3 : 1, &imageRow)) {
        return refused(TOO_LARGE_REASON);
    }
    state->maxval = maxval;
    if (raw) {
        state->sampleBytes = maxval > 255 ? 2 : 1;
        for (int v = 0; v < 256; v++) {
            state->scaled[static_cast<size_t>(v)] = static_cast<unsigned char>(scaleSample(v, maxval));
        }
        uint64_t n = 0, end = 0;
        if (!rawBytes(digit, width, 1, state->sampleBytes, &state->rowSize) ||
            !rawBytes(digit, width, height, state->sampleBytes, &n) ||
            !imgint::sizeAdd(rasterStart, n, &end)) {
            return refused(TOO_LARGE_REASON);
        }
        if (imgint::fileSize(fd) < end) {
            return refused(CUT_SHORT_REASON);
        }
        state->start = rasterStart;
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
