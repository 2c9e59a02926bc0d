// One build: from the script's path to the memory image, its two HEX files,
// the report and the exit status.
#ifndef GAMEPACK_DRIVER_BUILD_H
#define GAMEPACK_DRIVER_BUILD_H

#include "driver/encoding.h"
#include "driver/warnings.h"
#include "encode/shades.h"

// --color: whether the lines that say where a problem is are coloured.
enum class ColourChoice { Auto, Always, Never };

// Auto made Always or Never: colour on a terminal, unless the environment
// sets NO_COLOR (to anything but the empty text).
[[nodiscard]] ColourChoice resolveColour(ColourChoice choice, bool stderrIsTerminal, const char *noColour);

// What the command line asks of a build.
struct BuildOptions {
    const char *scriptPath = nullptr;
    // The outputs' base name in place of the script's, used as given
    // (BASE.ihx, BASE_n.txt, BASE.log); null for the script's own.
    const char *outputBase = nullptr;
    // Where a make rule naming the build's inputs and outputs goes once the
    // build succeeds; null for none.
    const char *depFile = nullptr;
    // Shows the report's texts in UTF-8 on standard error (the log keeps the
    // script's bytes).
    bool utf8Report = false;
    // Leaves the report and the closing line out of standard error; the
    // log still holds the report.
    bool quiet = false;
    // How the script's bytes are read.
    ScriptEncoding encoding = ScriptEncoding::Auto;
    // Which warnings are given, and which fail the build as an error would.
    WarningPolicy warnings;
    // The place and error, warning and note lines in colour on standard
    // error (never in the log): Auto is resolved by the caller (wantsColour).
    ColourChoice colour = ColourChoice::Auto;
    // Reads the script and looks at every picture, reporting every error and
    // warning, and writes nothing.
    bool check = false;
    // How every face and graphic is brought to the four shades; the caller
    // has checked that the two settings agree (shadesAgree).
    Shades shades;
};

// Runs the build. Returns the process's exit status: 0 when every output was
// put in place and the report printed, 1 after the one message that says why
// not. Outputs are replaced whole or not at all. With check set, 0 when no
// error was found.
[[nodiscard]] int runBuild(const BuildOptions &options);

// The build of the script at scriptPath with its outputs beside it.
[[nodiscard]] int runBuild(const char *scriptPath);

#endif
