// gamepack: builds the memory image of one piece of content for the
// four-gray handheld from one build script.
#include <cstdio>
#include <cstring>

#include "driver/build.h"

namespace {

constexpr char USAGE[] = "usage: gamepack SCRIPT\n";

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, stdout);
        std::fputs("Builds SCRIPT's memory image as BASE.ihx and BASE_n.txt, with the report in BASE.log,\n"
                   "BASE being SCRIPT without its extension.\n",
                   stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("gamepack %s\n", GAMEPACK_VERSION);
        return 0;
    }
    return runBuild(argv[1]);
}
