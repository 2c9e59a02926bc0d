// imglib as a general library: a program of its own builds against it with
// CMake and the one public header, loads what the library loads, PNG
// included, without naming libspng itself, and cannot reach the library's
// private headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "testutil.h"

namespace {

const std::string SOURCE = SOURCE_DIR;

// Configures and builds the consumer program in dir.
RunResult buildConsumer(const std::string &dir)
{
    return runCommand("cmake -S " + shellQuote(SOURCE + "/tests/consumer") + " -B " + shellQuote(dir) +
                      " -DIMGLIB_DIR=" + shellQuote(SOURCE + "/imglib") + " && cmake --build " +
                      shellQuote(dir) + " -j2");
}

TEST(Consumer, BuildsAgainstTheLibraryAndConvertsAnImage)
{
    std::string dir = makeTempDir();
    std::string source = SOURCE;
    RunResult r = buildConsumer(dir);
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

TEST(Consumer, SeesOnlyThePublicHeader)
{
    std::string dir = makeTempDir();
    RunResult r = buildConsumer(dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readFile(dir + "/include_dirs.txt"), SOURCE + "/imglib/include");

    std::vector<std::string> headers;
    for (const auto &entry : std::filesystem::directory_iterator(SOURCE + "/imglib/src")) {
        if (entry.path().extension() == ".h")
            headers.push_back(entry.path().stem().string());
    }
    ASSERT_FALSE(headers.empty()) << "the library has private headers to hide";
    for (const std::string &name : headers) {
        r = runCommand("LC_ALL=C cmake --build " + shellQuote(dir) + " --target reach_" + name);
        EXPECT_NE(r.status, 0) << name << ".h is reachable from a consumer";
        std::string output = r.out + r.err;
        EXPECT_NE(output.find(name + ".h: No such file"), std::string::npos) << output;
    }
}

}  // namespace
