// imglib as a general library: a program of its own builds against it with
// CMake and the one public header, and loads what the library loads, PNG
// included, without naming libspng itself.
#include <gtest/gtest.h>

#include <string>

#include "imglib.h"
#include "testutil.h"

namespace {

TEST(Consumer, BuildsAgainstTheLibraryAndConvertsAnImage)
{
    std::string dir = makeTempDir();
    std::string source = std::string(SOURCE_DIR);
    RunResult r = runCommand("cmake -S " + shellQuote(source + "/tests/consumer") + " -B " + shellQuote(dir) +
                             " -DIMGLIB_DIR=" + shellQuote(source + "/imglib") + " && cmake --build " +
                             shellQuote(dir) + " -j4");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    imgParam.exit_on_error = 0;
    // A BMP, and a PNG, which the program decodes through the libspng that
    // imglib brings along.
    for (const char *name : {"title.bmp", "slime.png"}) {
        SCOPED_TRACE(name);
        std::string in = source + "/examples/" + name, out = dir + "/" + name + ".pgm";
        r = runCommand(shellQuote(dir + "/topgm") + " " + shellQuote(in) + " " + shellQuote(out) + " 144");
        ASSERT_EQ(r.status, 0) << r.err;

        IMG expected = imgNull, got = imgNull;
        ASSERT_EQ(imgLoadConv(&expected, in.c_str(), IMG_GRAY, 144, 0), 1);
        ASSERT_EQ(imgLoad(&got, out.c_str()), 1);
        EXPECT_EQ(got.type, IMG_GRAY);
        ASSERT_EQ(got.width, 144);
        ASSERT_EQ(got.height, expected.height);
        for (int y = 0; y < got.height; y++) {
            for (int x = 0; x < got.width; x++)
                ASSERT_EQ(pointg(got, x, y), pointg(expected, x, y)) << x << "," << y;
        }
        imgFree(&expected);
        imgFree(&got);
    }
}

}  // namespace
