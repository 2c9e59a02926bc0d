// PNM reader: PBM, PGM and PPM files in plain and raw form. The header and
// plain samples come from one block-wise scanner; a raw raster is taken from
// the end of the file, so the exact end of the header never matters.
#include <array>
#include <sys/stat.h>

#include "imglib.h"
#include "fileio.h"
#include "pixels.h"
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

void readPlain(Scanner *s, IMG img, int digit)
{
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            int v = 0;
            if (digit == '1') {
                if (!readSample(s, &v, true)) {
                    return;
                }
                imgint::setMono<1>(img, x, y, v ^ 1);
            } else if (digit == '2') {
                if (!readSample(s, &v)) {
                    return;
                }
                imgint::setGray<8>(img, x, y, v);
            } else {
                int g = 0, b = 0;
                if (!readSample(s, &v) || !readSample(s, &g) || !readSample(s, &b)) {
                    return;
                }
                imgint::setColour<24>(img, x, y, static_cast<pix>(rgb2pix(v, g, b)));
            }
        }
    }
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

}  // namespace

int ppmLoad(IMG *img, const char *path)
{
    imgint::FileDescriptor file(path, O_RDONLY | imgint::BINARY_FLAG);
    if (file.fd < 0) {
        return 0;
    }
    unsigned char magic[2] = {0, 0};
    if (imgint::readFully(file.fd, magic, 2) != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') {
        return 0;
    }
    int digit = magic[1];
    int type = (digit == '1' || digit == '4')   ? IMG_MONO
               : (digit == '2' || digit == '5') ? IMG_GRAY
                                                : IMG_COLOR;
    bool raw = digit >= '4';

    Scanner scanner{};
    scanner.fd = file.fd;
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
        return 0;
    }

    uint64_t n = 0;
    if (raw) {
        struct stat st {};
        if (!rawBytes(digit, width, height, &n) || ::fstat(file.fd, &st) != 0 ||
            static_cast<uint64_t>(st.st_size) < n) {
            return 0;
        }
    }
    if (!imgAlloc(img, type, width, height)) {
        return 0;
    }
    if (!raw) {
        readPlain(&scanner, *img, digit);
        return 1;
    }
    // The raster is the last n bytes of the file. It has the layout of the
    // image's rows except for the inverted PBM bits and the PPM byte order.
    unsigned char *data = img->image;
    if (::lseek(file.fd, -static_cast<off_t>(n), SEEK_END) < 0) {
        return 0;
    }
    imgint::readFully(file.fd, data, n);
    if (digit == '4') {
        for (uint64_t i = 0; i < n; i++) {
            data[i] = static_cast<unsigned char>(~data[i]);
        }
    } else if (digit == '6') {
        for (uint64_t i = 0; i + 2 < n; i += 3) {
            unsigned char red = data[i];
            data[i] = data[i + 2];
            data[i + 2] = red;
        }
    }
    return 1;
}
