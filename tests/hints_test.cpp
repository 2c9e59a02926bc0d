// What a build tells beyond the failure itself: the hints that name the
// likely fix, names looked up in the file system's own encoding, and the
// warning on pixel art that the device's width scales unevenly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder_fixtures.h"

namespace {

RunResult gamepack(const std::string &dir, const std::string &args)
{
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " " + args);
}

// A script whose head names the graphic, with a plain face and graphic beside it.
std::string scriptWithGraphic(const std::string &dir, const std::string &graphic)
{
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    writeFlatPgm(dir + "/pic.pgm", 144, 8, BLACK);
    return "0,0,0," + graphic + ",0,A\n" + scriptRecord(0, "face.pgm", "B", "pic.pgm") + "face.pgm,C\n";
}

// A checker of cells cell pixels square, in two grays.
void writeChecker(const std::string &path, int width, int height, int cell)
{
    writePgm(path, width, height,
             [cell](int x, int y) { return (x / cell + y / cell) % 2 ? BLACK : LIGHT; });
}

TEST(Hints, PixelArtThatScalesUnevenlyWarns)
{
    struct Case {
        const char *what;
        int width, height, cell;
        std::string words;  // in the warning; empty for none
    };
    const Case cases[] = {
        {"100 wide, 4-pixel cells", 100, 40, 4, "is 100 pixels wide and looks like pixel art"},
        {"the widths that scale evenly, below and above", 100, 40, 4, "a width of 72 or 144 scales evenly"},
        {"wider than the device", 200, 40, 4, "a width of 144 or 288 scales evenly"},
        {"narrow", 10, 4, 2, "a width of 9 or 12 scales evenly"},
        {"narrower than any width but 1", 1, 1, 1, ""},
        {"a whole part of the device's width", 72, 24, 4, ""},
        {"a sixth of it", 24, 24, 4, ""},
        {"twice it", 288, 40, 4, ""},
        {"the device's width", 144, 16, 4, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = makeTempDir();
        writeFile(dir + "/game.txt", scriptWithGraphic(dir, "art.pgm"));
        writeChecker(dir + "/art.pgm", c.width, c.height, c.cell);
        RunResult r = gamepack(dir, "game.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string place = "game.txt:1:7: warning: head, graphic: 'art.pgm' ";
        if (c.words.empty()) {
            EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(r.err.rfind(place, 0), 0u) << r.err;
        std::string line = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(line.find(c.words), std::string::npos) << line;
        EXPECT_TRUE(endsWith(line, " [-Wuneven-scale]")) << line;
        EXPECT_EQ(readFile(dir + "/game.log"), withoutPlaces(reportPart(r.err))) << "the log keeps the report";

        // --check finds it too; -Wno- leaves it out; -Werror= fails the build.
        RunResult check = gamepack(dir, "--check game.txt");
        EXPECT_NE(check.err.find(place), std::string::npos) << check.err;
        EXPECT_TRUE(endsWith(check.err, "0 errors, 1 warning\n")) << check.err;
        RunResult off = gamepack(dir, "-Wno-uneven-scale game.txt");
        EXPECT_EQ(off.status, 0);
        EXPECT_EQ(off.err.find("warning:"), std::string::npos) << off.err;
        std::string before = readFile(dir + "/game.ihx");
        RunResult strict = gamepack(dir, "-Werror=uneven-scale game.txt");
        EXPECT_EQ(strict.status, 1);
        EXPECT_NE(strict.err.find("error: head, graphic: 'art.pgm' is "), std::string::npos) << strict.err;
        EXPECT_TRUE(endsWith(strict.err, "WARNINGS TREATED AS ERRORS (game.txt)\n")) << strict.err;
        EXPECT_EQ(readFile(dir + "/game.log"), "WARNINGS TREATED AS ERRORS (game.txt)\n");
        EXPECT_EQ(readFile(dir + "/game.ihx"), before) << "a failed build leaves the earlier image";
        RunResult strictCheck = gamepack(dir, "-Werror --check game.txt");
        EXPECT_EQ(strictCheck.status, 1);
        EXPECT_TRUE(endsWith(strictCheck.err, "1 error, 0 warnings\n")) << strictCheck.err;
    }
}

// Pictures that are no pixel art: a photograph (ImageMagick's own rose, 70
// pixels wide), a smooth ramp, one in runs but of many grays, and one of two
// grays but no runs (as a dithered photograph is) never warn.
TEST(Hints, PhotographsDoNotWarnOfUnevenScale)
{
    std::string dir = makeTempDir();
    writePgm(dir + "/ramp.pgm", 100, 40, [](int x, int y) { return (x * 2 + y) % 256; });
    writePgm(dir + "/bands.pgm", 100, 40, [](int x, int y) { return (x / 4 * 5 + y * 3) % 256; });
    writePgm(dir + "/dots.pgm", 100, 40, [](int x, int y) { return ((x * 7 + y * 3) * (x + 5)) % 3 ? WHITE : BLACK; });
    std::vector<std::string> names = {"ramp.pgm", "bands.pgm", "dots.pgm"};
    if (haveCommand("convert")) {
        ASSERT_EQ(runCommand("convert rose: " + shellQuote(dir + "/rose.png")).status, 0);
        names.push_back("rose.png");
    }
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        writeFile(dir + "/game.txt", scriptWithGraphic(dir, name));
        RunResult r = gamepack(dir, "-Werror game.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("uneven"), std::string::npos) << r.err;
    }
}

}  // namespace
