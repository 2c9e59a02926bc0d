// The four shades that faces and graphics are drawn in: where the cut-offs
// between them lie, and how a gray picture is brought down to the display's
// four values, by cut-offs alone or dithered, before its planes are made.
#ifndef GAMEPACK_ENCODE_SHADES_H
#define GAMEPACK_ENCODE_SHADES_H

#include <array>
#include <cstddef>

#include "imglib.h"

// Black, dark gray, light gray and white, numbered 0 to 3 from black up.
constexpr int SHADES = 4;

// The gray values below which a pixel is black, dark gray and light gray;
// the rest is white. They rise strictly within 1 to 255.
using Cutoffs = std::array<int, SHADES - 1>;
constexpr Cutoffs DEFAULT_CUTOFFS{64, 160, 224};

// The gray value that stands for each shade, black's first. Each falls into
// its own shade under the default cut-offs.
constexpr std::array<int, SHADES> SHADE_GRAYS{0, 85, 170, 255};

// The shade (0 black to 3 white) of a gray value under the cut-offs.
constexpr int shadeOf(int gray, const Cutoffs &cutoffs)
{
    int shade = 0;
    while (shade < SHADES - 1 && gray >= cutoffs[static_cast<std::size_t>(shade)])
        shade++;
    return shade;
}

enum class Dither {
    None,       // each pixel to its own shade by the cut-offs
    Ordered,    // an 8x8 Bayer threshold pattern: equal areas stay equal
    Diffusion,  // Floyd-Steinberg: each pixel's error spread to the pixels after it
};

// How a build brings its pictures down to four shades. Dithering draws in
// SHADE_GRAYS, which only the default cut-offs keep apart: it goes with the
// default cut-offs alone (see shadesAgree).
struct Shades {
    Cutoffs cutoffs = DEFAULT_CUTOFFS;
    Dither dither = Dither::None;
};

// True unless dithering is asked for together with other cut-offs.
[[nodiscard]] constexpr bool shadesAgree(const Shades &shades)
{
    return shades.dither == Dither::None || shades.cutoffs == DEFAULT_CUTOFFS;
}

// Replaces every pixel of the gray picture img, at the size it is drawn, by
// the gray of SHADE_GRAYS that stands for its shade: without dithering the
// shade its own value falls into; dithered, the shade the method picks, from
// the top left corner. So the picture's planes under the default cut-offs
// are the ones the chosen shades ask for. A picture drawn only in
// SHADE_GRAYS comes out unchanged by every method. Nothing is allocated
// beyond three rows of error for Dither::Diffusion.
void shadePicture(IMG img, const Shades &shades);

// The cut-offs that put each of four luminances, rising strictly, into its
// own shade and every other gray into the nearest one, a tie going to the
// lighter shade: between neighbours, (Y(i-1) + Y(i) + 1) / 2.
[[nodiscard]] Cutoffs cutoffsBetween(const std::array<int, SHADES> &luminances);

#endif
