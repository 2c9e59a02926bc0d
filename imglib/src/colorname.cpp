// Colour names: the nearest named colour of a pixel value and the pixel value
// of a name, from a database in the X11 rgb.txt line format, and the exchange
// between pixel values and colour numbers (red and blue bytes swapped).
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imglib.h"
#include "coefficients.h"
#include "fileio.h"

namespace {

constexpr int LINE_CAPACITY = 256;
constexpr char COMMENT = '!';
// Distances are compared only below this, the largest signed 32-bit value.
constexpr int64_t FAR_AWAY = INT32_MAX;
// Each difference is capped so that three squares fit 64 bits; a difference
// that large is far beyond FAR_AWAY anyway.
constexpr int64_t DIFF_CAP = int64_t{1} << 30;

using imgint::File;

// imgParam.rgb_file's initial value, the X11R6 path that Debian and most
// current systems no longer have.
constexpr const char *DEFAULT_DATABASE = "/usr/X11R6/lib/X11/rgb.txt";
// Where today's systems keep the database (x11-common, older X11 layouts,
// netpbm), tried in turn while the default is in use and missing, so that
// colour names work out of the box. A caller's own path is never replaced.
constexpr const char *USUAL_DATABASES[] = {"/usr/share/X11/rgb.txt", "/etc/X11/rgb.txt",
                                           "/usr/share/netpbm/rgb.txt"};

File openDatabase()
{
    const char *path = imgParam.rgb_file;
    File fp = imgint::openFile(path, "r");
    if (fp || !path || std::strcmp(path, DEFAULT_DATABASE) != 0)
        return fp;
    for (const char *usual : USUAL_DATABASES) {
        fp = imgint::openFile(usual, "r");
        if (fp)
            break;
    }
    return fp;
}

struct ColourLine {
    long red, green, blue;
    char name[LINE_CAPACITY];
};

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A decimal number with an optional sign after optional blanks, as "%d"
// takes it; false when there is none or it does not fit an int.
bool readNumber(const char *&p, long *value)
{
    while (isBlank(*p))
        p++;
    const char *digits = p + ((*p == '+' || *p == '-') ? 1 : 0);
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = v;
    p = end;
    return true;
}

// Three numbers and the first word after them. Comment lines and lines that
// do not hold all four give false.
bool parseLine(const char *line, ColourLine *out)
{
    if (line[0] == COMMENT)
        return false;
    const char *p = line;
    if (!readNumber(p, &out->red) || !readNumber(p, &out->green) || !readNumber(p, &out->blue))
        return false;
    while (isBlank(*p))
        p++;
    size_t n = 0;
    while (p[n] != '\0' && !isBlank(p[n]) && n < sizeof out->name - 1) {
        out->name[n] = p[n];
        n++;
    }
    out->name[n] = '\0';
    return n > 0;
}

// The next colour line of the database; the rest of a line longer than the
// buffer is dropped rather than read as a line of its own.
bool nextColourLine(FILE *fp, ColourLine *out)
{
    char line[LINE_CAPACITY];
    while (std::fgets(line, sizeof line, fp)) {
        if (!std::strchr(line, '\n')) {
            int c;
            while ((c = std::fgetc(fp)) != EOF && c != '\n') {
            }
        }
        if (parseLine(line, out))
            return true;
    }
    return false;
}

struct Yuv {
    int64_t y, u, v;
};

// A component of the colour conversions, in 64 bits so that the numbers of
// any line are safe.
int64_t weighted(const imgint::Weights &w, int64_t r, int64_t g, int64_t b)
{
    return (w.first * r + w.second * g + w.third * b) / imgint::WEIGHT_SCALE;
}

// The integer Y, U and V of the colour conversions.
Yuv yuvOf(int64_t r, int64_t g, int64_t b)
{
    return Yuv{weighted(imgint::RGB_TO_Y, r, g, b), weighted(imgint::RGB_TO_U, r, g, b),
               weighted(imgint::RGB_TO_V, r, g, b)};
}

int64_t square(int64_t d)
{
    d = d < 0 ? -d : d;
    d = d > DIFF_CAP ? DIFF_CAP : d;
    return d * d;
}

uint32_t packed(long r, long g, long b)
{
    return static_cast<uint32_t>(r) * 65536u + static_cast<uint32_t>(g) * 256u + static_cast<uint32_t>(b);
}

}  // namespace

char *pix2name(char *dst, pix p)
{
    dst[0] = '\0';
    File fp = openDatabase();
    if (!fp)
        return dst;
    Yuv target = yuvOf((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    int64_t best = FAR_AWAY;
    ColourLine line;
    while (nextColourLine(fp.get(), &line)) {
        Yuv here = yuvOf(line.red, line.green, line.blue);
        int64_t distance = square(here.y - target.y) + square(here.u - target.u) + square(here.v - target.v);
        if (distance < best) {
            std::memcpy(dst, line.name, std::strlen(line.name) + 1);
            best = distance;
            if (distance == 0)
                break;
        }
    }
    return dst;
}

pix name2pix(const char *name)
{
    File fp = openDatabase();
    if (!fp || !name)
        return 0;
    ColourLine line;
    while (nextColourLine(fp.get(), &line)) {
        if (std::strcmp(line.name, name) == 0)
            return packed(line.red, line.green, line.blue);
    }
    return 0;
}

pix num2pix(pix num) { return ((num & 0xFFu) << 16) | (num & 0xFF00u) | ((num >> 16) & 0xFFu); }

pix pix2num(pix p) { return num2pix(p); }
