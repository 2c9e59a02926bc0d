// imglib as a general library: a program of its own builds against it with
// CMake and the one public header, loads what the library loads, PNG
// included, without naming libspng itself, and cannot reach the library's
// private headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "consumer_check.h"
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

    // A BMP, and a PNG, which the program decodes through the libspng that
    // imglib brings along.
    for (const char *name : {"title.bmp", "slime.png"})
        expectConverts(dir + "/topgm", source + "/examples/" + name);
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
