// The fuzz targets' kept inputs as tests: every finding in fuzz/regress/ and
// every seed in fuzz/corpus/ is fed to its target's entry point in a child
// (fuzz_entry) under the fuzzers' memory limits and this build's sanitizers,
// so that an input that again needs more memory than the fuzzers allow fails
// here as it would fail fuzzing; and the script target's seeds build with the
// real gamepack beside the fixed pictures, so they are known to reach the
// encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

const std::string FUZZ = FUZZ_DIR;

#define FUZZ_TARGET(name) #name,
const std::vector<std::string> TARGETS = {
#include "fuzz_targets.inc"
};
#undef FUZZ_TARGET

std::vector<fs::path> filesIn(const std::string &dir)
{
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file() && entry.path().filename() != "README.md")
                files.push_back(entry.path());
        }
    }
    return files;
}

// Runs fuzz_entry with its arguments. The sanitizer's quarantine is kept as
// small as the fuzzers keep it, so that memory already freed does not count
// against the resident limit.
RunResult runEntry(const std::string &args)
{
    const char *options = std::getenv("ASAN_OPTIONS");
    std::string asan =
        (options && *options ? std::string(options) + ":" : std::string()) + "quarantine_size_mb=16";
    return runCommand("ASAN_OPTIONS=" + shellQuote(asan) + " " + shellQuote(FUZZ_ENTRY_EXE) + " " + args);
}

void feedAll(const std::string &target, const std::string &dir)
{
    for (const fs::path &file : filesIn(dir)) {
        RunResult r = runEntry(target + " " + shellQuote(file.string()));
        EXPECT_EQ(r.status, 0) << target << " on " << file.string() << "\n" << r.err;
    }
}

TEST(FuzzRegress, KeptFindingsRunWithinTheLimits)
{
    for (const std::string &target : TARGETS)
        feedAll(target, FUZZ + "/regress/" + target);
}

TEST(FuzzRegress, SeedsRunWithinTheLimits)
{
    for (const std::string &target : TARGETS) {
        EXPECT_FALSE(filesIn(FUZZ + "/corpus/" + target).empty()) << target << " has no seeds";
        feedAll(target, FUZZ + "/corpus/" + target);
    }
}

// Inputs kept for a target that is not in the list would never be run.
TEST(FuzzRegress, EveryFolderOfInputsBelongsToATarget)
{
    for (const char *kind : {"/regress", "/corpus"}) {
        for (const auto &entry : fs::directory_iterator(FUZZ + kind)) {
            std::string name = entry.path().filename().string();
            if (entry.is_directory()) {
                EXPECT_NE(std::find(TARGETS.begin(), TARGETS.end(), name), TARGETS.end())
                    << kind << "/" << name;
            }
        }
    }
}

// The limits hold in this build, whichever allocator serves it: one
// allocation past the malloc limit and a resident peak past the RSS limit
// each fail the run, and the same memory in smaller pieces does not.
TEST(FuzzRegress, TheLimitsHold)
{
    constexpr int MALLOC_MB = FUZZ_MALLOC_LIMIT_MB, RSS_MB = FUZZ_RSS_LIMIT_MB;
    const std::string mallocLimit = "passes the " + std::to_string(MALLOC_MB) + " MiB limit";
    const std::string rssLimit = "passes the " + std::to_string(RSS_MB) + " MiB limit";
    struct Case {
        int mib, times;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {MALLOC_MB + 1, 1, 3, mallocLimit},
        {16 * MALLOC_MB, 1, 3, mallocLimit},
        {MALLOC_MB / 2, 2, 0, ""},
        {MALLOC_MB - 4, RSS_MB / (MALLOC_MB - 4) + 1, 4, rssLimit},
    };
    for (const Case &c : cases) {
        std::string args = std::to_string(c.mib) + " " + std::to_string(c.times);
        RunResult r = runEntry("--allocate " + args);
        EXPECT_EQ(r.status, c.status) << args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << args << "\n" << r.err;
    }
}

// Each seed script, built beside a copy of the fixed pictures, gets as far
// as its table says: the pictures load and the build is laid out and written.
TEST(FuzzRegress, ScriptSeedsReachTheEncoders)
{
    std::string dir = makeTempDir();
    for (const fs::path &picture : filesIn(FUZZ + "/pictures"))
        fs::copy_file(picture, dir + "/" + picture.filename().string());

    imgParam.exit_on_error = 0;
    IMG png = imgNull;
    const bool readsPng = imgLoad(&png, (FUZZ + "/pictures/p.png").c_str()) == 1;
    imgFree(&png);

    struct Case {
        const char *seed;
        int status;
        const char *message;  // the first line of standard error on failure
    };
    const Case cases[] = {
        {"readme-layout.txt", 0, ""},
        {"shift-jis.txt", 0, ""},
        {"ten-texts.txt", 0, ""},
        {"too-wide-face.txt", 1, "BAD SIZE (w.pgm)\n"},
        {"png.txt", readsPng ? 0 : 1, readsPng ? "" : "CANNOT OPEN (p.png)\n"},
        {"utf-8.txt", 1, "BAD CHARACTER (\xe3\x81\xaf\xe3\x81\x98\xe3\x82\x81\xe3\x81\xa6 Caf\xc3\xa9)\n"},
        {"utf-8-clean.txt", 0, ""},
    };
    EXPECT_EQ(filesIn(FUZZ + "/corpus/fuzz_script").size(), std::size(cases)) << "a seed without a case";
    for (const Case &c : cases) {
        std::string script = readFile(FUZZ + "/corpus/fuzz_script/" + c.seed);
        ASSERT_FALSE(script.empty()) << c.seed;
        writeFile(dir + "/game.txt", script);
        RunResult r = runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt");
        EXPECT_EQ(r.status, c.status) << c.seed << "\n" << r.err;
        if (c.status != 0)
            EXPECT_EQ(withoutPlaces(r.err), c.message) << c.seed;
        else
            EXPECT_NE(readFile(dir + "/game.ihx").find(":00000001FF"), std::string::npos) << c.seed;
    }
}

}  // namespace
