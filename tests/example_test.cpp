// The shipped example builds to exactly the reviewed output, so any change in
// what a build writes shows up here as a difference to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testutil.h"

namespace {

TEST(Example, BuildsToTheReviewedBytes)
{
    std::string dir = makeTempDir();
    const std::string examples = std::string(SOURCE_DIR) + "/examples";
    for (const char *name :
         {"game.txt", "hero.bmp", "owl.pgm", "slime.png", "title.bmp", "field.bmp", "stripes.pbm"}) {
        std::string bytes = readFile(examples + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        writeFile(dir + "/" + name, bytes);
    }
    RunResult r = runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt");
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string expected = std::string(TESTDATA_DIR) + "/example";
    EXPECT_EQ(readFile(dir + "/game.ihx"), readFile(expected + "/game.ihx"));
    EXPECT_EQ(readFile(dir + "/game_n.txt"), readFile(expected + "/game_n.txt"));
    EXPECT_EQ(readFile(dir + "/game.log"), readFile(expected + "/game.log"));
    // Standard error adds one closing line to the log: the share of the
    // device's memory that the report's last address range takes.
    std::string log = readFile(expected + "/game.log");
    EXPECT_EQ(reportPart(r.err), log);
    std::size_t range = log.rfind(":127E-");
    ASSERT_NE(range, std::string::npos);
    unsigned long used = std::stoul(log.substr(range + 6, 4), nullptr, 16) - 0x127E + 1;
    unsigned long tenths = (used * 1000 + 16384) / 32768;  // of a percent, to the nearest
    char line[80];
    std::snprintf(line, sizeof line, "gamepack: %lu of 32768 bytes used (%lu.%lu%%), %lu free\n", used,
                  tenths / 10, tenths % 10, 32768 - used);
    EXPECT_EQ(closingLine(r.err), line);
}

}  // namespace
