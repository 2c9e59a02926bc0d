// gamepack: builds the memory image of one piece of content for the
// four-gray handheld from one build script.
#include <cstdio>
#include <cstdlib>

#include "common/terminal.h"
#include "driver/build.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/options.h"

int main(int argc, char **argv)
{
    terminalStart(argc, argv);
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
    options.colour = resolveColour(options.colour, stderrIsTerminal(), std::getenv("NO_COLOR"));
    return runBuild(options);
}
