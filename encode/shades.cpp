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

// Floyd-Steinberg. Each row's carried error lives in a row one pixel wider
// at each side, so that the shares that would leave the picture at the left
// and right land in a slot that is never read; the last row's shares for
// the row below are never read either.
void ditherDiffusion(IMG img)
{
    if (img.width <= 0 || img.height <= 0)
        return;
    const auto width = static_cast<std::size_t>(img.width);
    std::vector<int> here(width + 2, 0), below(width + 2, 0);
    eachGrayRow(img, [&](unsigned char *row, int) {
        for (std::size_t x = 0; x < width; x++) {
            std::size_t at = x + 1;
            int v = row[x] + here[at];
            int shade = nearestShade(v);
            row[x] = static_cast<unsigned char>(STEP * shade);
            // Each share is taken from the whole error on its own, with
            // division truncating toward zero, so the shares need not add
            // up to the error: what they leave out is lost.
            int e = v - STEP * shade;
            here[at + 1] += e * 7 / 16;
            below[at - 1] += e * 3 / 16;
            below[at] += e * 5 / 16;
            below[at + 1] += e * 1 / 16;
        }
        here.swap(below);
        std::fill(below.begin(), below.end(), 0);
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
