// The fuzz targets' kept inputs as tests: every finding in fuzz/regress/ and
// every seed in fuzz/corpus/ is fed to its target's entry point, here a
// plain function, under this build's sanitizers; and the script target's
// seeds build with the real gamepack beside the fixed pictures, so they are
// known to reach the encoders.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "testutil.h"

extern "C" int fuzz_script_entry(const uint8_t *data, std::size_t size);
extern "C" int fuzz_image_entry(const uint8_t *data, std::size_t size);
extern "C" int fuzz_hex_entry(const uint8_t *data, std::size_t size);

namespace {

namespace fs = std::filesystem;

const std::string FUZZ = FUZZ_DIR;

struct Target {
    const char *name;
    int (*entry)(const uint8_t *, std::size_t);
};
const Target TARGETS[] = {
    {"fuzz_script", fuzz_script_entry},
    {"fuzz_image", fuzz_image_entry},
    {"fuzz_hex", fuzz_hex_entry},
};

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

void feedAll(const Target &t, const std::string &dir)
{
    for (const fs::path &file : filesIn(dir)) {
        SCOPED_TRACE(file.string());
        std::string bytes = readFile(file.string());
        EXPECT_EQ(t.entry(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), 0);
    }
}

TEST(FuzzRegress, KeptFindingsRunClean)
{
    for (const Target &t : TARGETS)
        feedAll(t, FUZZ + "/regress/" + t.name);
}

TEST(FuzzRegress, SeedsRunClean)
{
    for (const Target &t : TARGETS) {
        EXPECT_FALSE(filesIn(FUZZ + "/corpus/" + t.name).empty()) << t.name << " has no seeds";
        feedAll(t, FUZZ + "/corpus/" + t.name);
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
