// The shipped example builds to exactly the reviewed output, so any change in
// what a build writes shows up here as a difference to look at.
#include <gtest/gtest.h>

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
    EXPECT_EQ(r.err, readFile(expected + "/game.log"));
}

}  // namespace
