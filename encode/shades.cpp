// The shade rules: cut-offs, the ordered and the error-diffusion dither. All
// arithmetic is in integers, so that a picture gives the same image on every
// machine.
#include "encode/shades.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr int BAYER_SIZE = 8;
// The 8x8 Bayer matrix, rows top to bottom: the order in which a growing
// gray turns the pixels of each 8x8 tile to the next shade up.
constexpr std::array<std::array<int, BAYER_SIZE>, BAYER_SIZE> BAYER{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

constexpr int STEP = 85;  // between neighbouring SHADE_GRAYS

// The ordered dither's shade of gray g where the matrix holds m: g scaled to
// three steps plus a threshold in the middle of one of the matrix's 64
// slices of a step, all over the common denominator 128 * 255.
constexpr int orderedShade(int g, int m) { return (384 * g + 255 * (2 * m + 1)) / 32640; }

// Error diffusion's shade of a value: the nearest of the four, after
// clamping to the gray range.
constexpr int nearestShade(int v)
{
    int c = v < 0 ? 0 : v > 255 ? 255 : v;
    return (c * 3 + 127) / 255;
}

// Calls shade(row, y) for each row of img, top first, on the row's gray
// bytes, which it changes in place. A gray picture's rows are its own
// bytes; any other record's are read and written back through the pixel
// functions, so that every record shades as its pixels read.
template <typename ShadeRow>
void eachGrayRow(IMG img, ShadeRow shade)
{
    if (img.width <= 0 || img.height <= 0 || img.image == nullptr)
        return;
    if (img.bpp == 8) {
        for (int y = 0; y < img.height; y++)
            shade(img.image + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.size_width), y);
        return;
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(img.width));
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++)
            row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(pointg(img, x, y));
        shade(row.data(), y);
        for (int x = 0; x < img.width; x++)
            psetg(img, x, y, row[static_cast<std::size_t>(x)]);
    }
}

// Calls shade(upper, lower) for the rows of img two at a time, top first,
// lower null for a last row left alone, as eachGrayRow does for one.
template <typename ShadeRows>
void eachGrayRowPair(IMG img, ShadeRows shade)
{
    if (img.width <= 0 || img.height <= 0 || img.image == nullptr)
        return;
    auto rowAt = [&](int y) {
        return img.image + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.size_width);
    };
    if (img.bpp == 8) {
        for (int y = 0; y < img.height; y += 2)
            shade(rowAt(y), y + 1 < img.height ? rowAt(y + 1) : nullptr);
        return;
    }
    const auto width = static_cast<std::size_t>(img.width);
    std::vector<unsigned char> rows(2 * width);
    for (int y = 0; y < img.height; y += 2) {
        int count = y + 1 < img.height ? 2 : 1;
        for (int r = 0; r < count; r++) {
            for (int x = 0; x < img.width; x++)
                rows[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(x)] =
                    static_cast<unsigned char>(pointg(img, x, y + r));
        }
        shade(rows.data(), count == 2 ? rows.data() + width : nullptr);
        for (int r = 0; r < count; r++) {
            for (int x = 0; x < img.width; x++)
                psetg(img, x, y + r, rows[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(x)]);
        }
    }
}

void shadeByCutoffs(IMG img, const Cutoffs &cutoffs)
{
    std::array<unsigned char, 256> shadeGray{};
    for (int g = 0; g < 256; g++)
        shadeGray[static_cast<std::size_t>(g)] =
            static_cast<unsigned char>(SHADE_GRAYS[static_cast<std::size_t>(shadeOf(g, cutoffs))]);
    const auto width = static_cast<std::size_t>(img.width);
    eachGrayRow(img, [&](unsigned char *row, int) {
        for (std::size_t x = 0; x < width; x++)
            row[x] = shadeGray[row[x]];
    });
}

void ditherOrdered(IMG img)
{
    const auto width = static_cast<std::size_t>(img.width);
    eachGrayRow(img, [&](unsigned char *row, int y) {
        const auto &matrix = BAYER[static_cast<std::size_t>(y % BAYER_SIZE)];
        for (std::size_t x = 0; x < width; x++)
            row[x] = static_cast<unsigned char>(STEP * orderedShade(row[x], matrix[x % BAYER_SIZE]));
    });
}

// What diffusion makes of a value v, a gray plus the error carried to it:
// the shade's gray and the shares of the error left for the pixel to the
// right and the three below. No error passes 42 either way, half a step: a
// value within the grays is at most that far from its shade, and the shares
// a pixel gets are at most 16/16 of errors that small, so a value stays
// within 42 of the grays and its error within 42 of 0. The table covers
// those values.
struct Diffused {
    unsigned char gray;
    signed char right, belowLeft, below, belowRight;
};
constexpr int MOST_ERROR = 42;
constexpr int DIFFUSED_VALUES = 256 + 2 * MOST_ERROR;

// Each share is taken from the whole error on its own, with division
// truncating toward zero, so the shares need not add up to the error: what
// they leave out is lost.
constexpr Diffused diffusedOf(int v)
{
    int shade = nearestShade(v);
    int e = v - STEP * shade;
    return {static_cast<unsigned char>(STEP * shade), static_cast<signed char>(e * 7 / 16),
            static_cast<signed char>(e * 3 / 16), static_cast<signed char>(e * 5 / 16),
            static_cast<signed char>(e * 1 / 16)};
}

constexpr std::array<Diffused, DIFFUSED_VALUES> diffusedTable()
{
    std::array<Diffused, DIFFUSED_VALUES> t{};
    for (int i = 0; i < DIFFUSED_VALUES; i++)
        t[static_cast<std::size_t>(i)] = diffusedOf(i - MOST_ERROR);
    return t;
}
constexpr std::array<Diffused, DIFFUSED_VALUES> DIFFUSED = diffusedTable();

// What one row's pass carries from pixel to pixel: the share for the pixel
// to the right, and the two slots of the row below that still take shares.
struct Carried {
    int right = 0;      // the share for pixel x from pixel x - 1
    int belowLeft = 0;  // what slot x (pixel x - 1 below) has so far
    int belowHere = 0;  // what slot x + 1 (pixel x below) has so far
};

// Diffuses pixel x of row, whose slot x + 1 of here holds the error carried
// to it from above, into its shade; its shares go to c and below.
inline void diffusePixel(unsigned char *row, const int *here, int *below, std::size_t x, Carried &c)
{
    int v = row[x] + here[x + 1] + c.right;
    auto at = static_cast<unsigned>(v + MOST_ERROR);
    Diffused d = at < DIFFUSED_VALUES ? DIFFUSED[at] : diffusedOf(v);
    row[x] = d.gray;
    c.right = d.right;
    below[x] = c.belowLeft + d.belowLeft;
    c.belowLeft = c.belowHere + d.below;
    c.belowHere = d.belowRight;
}

// The last two slots of the row below, once its row has been passed.
inline void finishRow(int *below, std::size_t width, const Carried &c)
{
    below[width] = c.belowLeft;
    below[width + 1] = c.belowHere;
}

// How many pixels the second of two rows passed together trails the first:
// pixel x of the lower row takes shares from pixels x - 1 to x + 1 of the
// upper one, whose slot for pixel x is final once the upper row's pass has
// done pixel x + 1; one pixel more keeps the lower row from waiting on the
// slot just stored.
constexpr std::size_t TRAIL = 2;

// Floyd-Steinberg. The row below gets each pixel's shares in one slot per
// pixel and one more at each side, so that the shares that would leave the
// picture at the left and right land in a slot that is never read; the
// last row's shares for the row below are never read either. Within a row
// the share for the pixel to the right, and the two slots of the row below
// that still take shares, are carried from pixel to pixel rather than
// stored: the sums are the same. Rows are passed two at a time, the lower
// one trailing: each pixel's value waits on the pixel before it, and two
// such chains keep the processor busier than one, with every sum as it is
// when the rows are passed one after the other.
void ditherDiffusion(IMG img)
{
    if (img.width <= 0 || img.height <= 0)
        return;
    const auto width = static_cast<std::size_t>(img.width);
    // Slot x + 1 holds the error carried to pixel x.
    std::vector<int> here(width + 2, 0), middle(width + 2, 0), below(width + 2, 0);
    eachGrayRowPair(img, [&](unsigned char *upper, unsigned char *lower) {
        // The rows' bytes may alias anything, so that the vectors' own
        // pointers and the width would be read again after every pixel.
        int *from = here.data(), *across = middle.data(), *to = below.data();
        const std::size_t w = width;
        Carried a, b;
        if (lower == nullptr) {
            for (std::size_t x = 0; x < w; x++)
                diffusePixel(upper, from, to, x, a);
            finishRow(to, w, a);
            here.swap(below);
            return;
        }
        std::size_t lead = std::min(TRAIL, w);
        for (std::size_t x = 0; x < lead; x++)
            diffusePixel(upper, from, across, x, a);
        for (std::size_t x = TRAIL; x < w; x++) {
            diffusePixel(upper, from, across, x, a);
            diffusePixel(lower, across, to, x - TRAIL, b);
        }
        finishRow(across, w, a);
        for (std::size_t x = w - lead; x < w; x++)
            diffusePixel(lower, across, to, x, b);
        finishRow(to, w, b);
        here.swap(below);
    });
}

}  // namespace

void shadePicture(IMG img, const Shades &shades)
{
    switch (shades.dither) {
    case Dither::None: shadeByCutoffs(img, shades.cutoffs); break;
    case Dither::Ordered: ditherOrdered(img); break;
    case Dither::Diffusion: ditherDiffusion(img); break;
    }
}

Cutoffs cutoffsBetween(const std::array<int, SHADES> &luminances)
{
    Cutoffs cutoffs{};
    for (std::size_t i = 1; i < SHADES; i++)
        cutoffs[i - 1] = (luminances[i - 1] + luminances[i] + 1) / 2;
    return cutoffs;
}
