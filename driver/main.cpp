// gamepack: builds the memory image of one piece of content for the
// four-gray handheld from one build script.
#include <cstdio>
#include <cstring>

#include "driver/build.h"
#include "driver/log.h"
#include "driver/messages.h"

namespace {

enum class Command {
    Build,
    Help,
    Version,
    Wrong,  // an unknown option, an option without its argument, or no script
};

// Reads the options in front of the script. Arguments after the script are
// not looked at.
Command parseCommandLine(int argc, char **argv, BuildOptions &options)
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

}  // namespace

int main(int argc, char **argv)
{
    BuildOptions options;
    switch (parseCommandLine(argc, argv, options)) {
    case Command::Wrong: std::fputs(USAGE, stderr); return 1;
    case Command::Help:
        std::fputs(USAGE, stdout);
        std::fputs(HELP, stdout);
        return 0;
    case Command::Version: std::printf("gamepack %s\n", GAMEPACK_VERSION); return 0;
    case Command::Build: break;
    }
    options.utf8Report = stderrExpectsUtf8();
    return runBuild(options);
}
