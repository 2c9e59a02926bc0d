// gamepack: builds the memory image of one piece of content for the
// four-gray handheld from one build script.
#include <array>
#include <cstdio>
#include <cstring>

#include "driver/build.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "encode/shades.h"

namespace {

enum class Command {
    Build,
    Help,
    Version,
    Wrong,  // an unknown option, an option without its argument, or no script
};

// The values of the shade options, as given; null when not given.
struct ShadeValues {
    const char *levels = nullptr;
    const char *dither = nullptr;
};

// Reads the options in front of the script. Arguments after the script are
// not looked at.
Command parseCommandLine(int argc, char **argv, BuildOptions &options, ShadeValues &shades)
{
    int i = 1;
    for (; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            break;  // the script; "-" alone is a file name too
        if (std::strcmp(arg, "--") == 0) {
            i++;
            break;
        }
        if (std::strcmp(arg, "--help") == 0)
            return Command::Help;
        if (std::strcmp(arg, "--version") == 0)
            return Command::Version;
        const char **named = std::strcmp(arg, "--levels") == 0   ? &shades.levels
                             : std::strcmp(arg, "--dither") == 0 ? &shades.dither
                                                                 : nullptr;
        if (named) {
            if (i + 1 >= argc)
                return Command::Wrong;
            *named = argv[++i];
            continue;
        }
        const char **value = arg[1] == 'o' ? &options.outputBase : arg[1] == 'M' ? &options.depFile : nullptr;
        if (!value)
            return Command::Wrong;
        // The value may be joined to the option, as in -ogame, or follow it.
        if (arg[2] != '\0') {
            *value = arg + 2;
        } else if (i + 1 < argc) {
            *value = argv[++i];
        } else {
            return Command::Wrong;
        }
    }
    if (i >= argc)
        return Command::Wrong;
    options.scriptPath = argv[i];
    return Command::Build;
}

// Turns the shade options' values into shades; false after printing why
// they name none.
[[nodiscard]] bool readShades(const ShadeValues &values, Shades &shades)
{
    if (values.levels) {
        std::array<int, SHADES> y{};
        switch (readLevels(values.levels, shades.cutoffs, y)) {
        case LevelsFault::None: break;
        case LevelsFault::BadForm: print(MSG_BAD_LEVELS, values.levels); return false;
        case LevelsFault::OutOfRange: print(MSG_LEVELS_RANGE, values.levels); return false;
        case LevelsFault::NotRising: print(MSG_LEVELS_NOT_RISING, values.levels); return false;
        case LevelsFault::ColoursFlat:
            print(MSG_COLOURS_NOT_RISING, values.levels, y[0], y[1], y[2], y[3]);
            return false;
        }
    }
    if (values.dither && !readDither(values.dither, shades.dither)) {
        print(MSG_BAD_DITHER, values.dither);
        return false;
    }
    if (!shadesAgree(shades)) {
        print(MSG_DITHER_WITH_LEVELS, values.levels);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    BuildOptions options;
    ShadeValues shades;
    switch (parseCommandLine(argc, argv, options, shades)) {
    case Command::Wrong: std::fputs(USAGE, stderr); return 1;
    case Command::Help:
        std::fputs(USAGE, stdout);
        std::fputs(HELP, stdout);
        return 0;
    case Command::Version: std::printf("gamepack %s\n", GAMEPACK_VERSION); return 0;
    case Command::Build: break;
    }
    if (!readShades(shades, options.shades))
        return 1;
    options.utf8Report = stderrExpectsUtf8();
    return runBuild(options);
}
