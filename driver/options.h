// gamepack's command line: the options, wherever they stand, and the one
// script, read into what a build asks for, with the grammar of each option's
// value.
#ifndef GAMEPACK_DRIVER_OPTIONS_H
#define GAMEPACK_DRIVER_OPTIONS_H

#include <array>

#include "driver/build.h"
#include "encode/shades.h"

// What the command line asks for.
enum class Command {
    Build,
    Help,
    Version,
    Wrong,  // the reason is printed; the usage follows
};

// Reads the options, wherever they stand, and the one script into options,
// printing why a command line is wrong. "--" ends the options; "-" alone is
// a file name. As with GNU tools, every option is read before the scripts
// are counted, so --help answers also beside two scripts.
[[nodiscard]] Command parseCommandLine(int argc, char **argv, BuildOptions &options);

// Why a text names no cut-offs.
enum class LevelsFault {
    None,
    BadForm,      // neither three numbers nor four #rrggbb colours, comma-separated
    OutOfRange,   // a number outside 1 to 255
    NotRising,    // numbers that do not rise strictly
    ColoursFlat,  // colours whose luminances do not rise strictly
};

// The cut-offs a text names: three numbers T1,T2,T3, or four colours
// #rrggbb,#rrggbb,#rrggbb,#rrggbb, black's shade first, whose neighbours'
// luminances are split halfway (cutoffsBetween). luminances gets the
// colours' luminances when colours were given, for the message about them.
[[nodiscard]] LevelsFault readLevels(const char *text, Cutoffs &cutoffs, std::array<int, SHADES> &luminances);

// The method a text names: "none", "ordered" or "diffusion". False for any other.
[[nodiscard]] bool readDither(const char *text, Dither &dither);

#endif
