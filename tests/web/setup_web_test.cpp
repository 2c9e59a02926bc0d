// setup.sh --web: the set of the WebAssembly build and its tests, on top of
// the build's own, and none of it in the plain build's set.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

std::vector<std::string> packageSet(const std::string &args)
{
    RunResult r = runCommand(shellQuote(std::string(SOURCE_DIR) + "/setup.sh") + " --list " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool has(const std::vector<std::string> &set, const std::string &p)
{
    return std::find(set.begin(), set.end(), p) != set.end();
}

TEST(SetUpWeb, NamesTheWasmToolchainTheSourceToolsAndTheBrowserTests)
{
    std::vector<std::string> build = packageSet(""), web = packageSet("--web"), both = packageSet("--tests --web");
    for (const char *p : {"emscripten", "nodejs", "dpkg-dev", "chromium", "python3-websocket", "imagemagick"}) {
        EXPECT_TRUE(has(web, p)) << p;
        EXPECT_TRUE(has(both, p)) << p;
    }
    EXPECT_FALSE(has(build, "emscripten"));
    EXPECT_FALSE(has(build, "python3-websocket"));
    // The wasm build's tests compare with a native build, so its set is in too.
    for (const std::string &p : build)
        EXPECT_TRUE(has(web, p)) << p;
    EXPECT_TRUE(has(both, "libgtest-dev"));
}

}  // namespace
