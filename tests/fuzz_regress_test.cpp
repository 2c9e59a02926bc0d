// The fuzz targets' kept inputs as tests: every finding in fuzz/regress/ and
// every seed in fuzz/corpus/ is fed to its target's entry point in a child
// (fuzz_entry) under the fuzzers' memory limits and this build's sanitizers,
// so that an input that again needs more memory than the fuzzers allow fails
// here as it would fail fuzzing; every finding, given to the program a user
// would give it to, gets the outcome kept beside it (NAME.expect); and the
// script target's seeds build with the real gamepack beside the fixed
// pictures, so they are known to reach the encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "encode/layout.h"
#include "hex/hex.h"
#include "imglib.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

const std::string FUZZ = FUZZ_DIR;
// Beside each kept finding: what the programs say of it.
const std::string EXPECT = ".expect";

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
            if (entry.is_regular_file() && entry.path().filename() != "README.md" &&
                !endsWith(entry.path().filename().string(), EXPECT))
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

// One way a program takes a finding: "WAY: STATUS LAST-LINE", the last line
// of its standard error (none for a clean run).
std::string outcome(const std::string &way, const RunResult &r)
{
    std::string err = r.err;
    while (!err.empty() && err.back() == '\n')
        err.pop_back();
    std::string last = err.substr(err.rfind('\n') == std::string::npos ? 0 : err.rfind('\n') + 1);
    return way + ": " + std::to_string(r.status) + (last.empty() ? "" : " " + last) + "\n";
}

RunResult runIn(const std::string &dir, const std::string &command)
{
    return runCommand("cd " + shellQuote(dir) + " && " + command);
}

void copyPictures(const std::string &dir)
{
    for (const fs::path &picture : filesIn(FUZZ + "/pictures"))
        fs::copy_file(picture, dir + "/" + picture.filename().string());
}

// The script whose face 0 or graphic is the picture, the rest of it the
// fixed pictures.
std::string scriptNaming(const std::string &face, const std::string &graphic)
{
    return "0,0,0,,0,T\n0," + face + ",t,b.pgm,b.pgm,b.pgm,,,,,,,,,,," + graphic + ",0\nb.pgm,x\n";
}

// For each target, the programs a user would give its input to, each run in
// a fresh folder holding the finding under its own name.
using Witness = std::function<std::string(const std::string &dir, const std::string &name)>;
const std::map<std::string, Witness> WITNESSES = {
    {"fuzz_hex",
     [](const std::string &dir, const std::string &name) {
         return outcome("gameview --check",
                        runIn(dir, shellQuote(GAMEVIEW_EXE) + " --check " + shellQuote(name)));
     }},
    {"fuzz_view",
     [](const std::string &dir, const std::string &name) {
         const std::string bytes = readFile(dir + "/" + name);
         const std::string hex = formatHex(reinterpret_cast<const unsigned char *>(bytes.data()), LOAD_ADDRESS,
                                           static_cast<unsigned>(bytes.size()), 0);
         writeFile(dir + "/" + name + ".ihx", hex);
         return outcome("gameview --check, as the image at the load address",
                        runIn(dir, shellQuote(GAMEVIEW_EXE) + " --check " + shellQuote(name + ".ihx")));
     }},
    {"fuzz_image",
     [](const std::string &dir, const std::string &name) {
         copyPictures(dir);
         writeFile(dir + "/graphic.txt", scriptNaming("b.pgm", name));
         writeFile(dir + "/face.txt", scriptNaming(name, "c.pbm"));
         return outcome("gamepack, as a graphic", runIn(dir, shellQuote(GAMEPACK_EXE) + " -q graphic.txt")) +
                outcome("gamepack, as a face", runIn(dir, shellQuote(GAMEPACK_EXE) + " -q face.txt"));
     }},
    {"fuzz_script",
     [](const std::string &dir, const std::string &name) {
         copyPictures(dir);
         fs::copy_file(dir + "/" + name, dir + "/game.txt");
         return outcome("gamepack", runIn(dir, shellQuote(GAMEPACK_EXE) + " -q game.txt"));
     }},
};

// Every kept finding ends as its NAME.expect says, and every NAME.expect
// belongs to a finding. A new finding's outcome is printed here, to be
// checked and kept.
TEST(FuzzRegress, KeptFindingsEndAsExpected)
{
    for (const std::string &target : TARGETS) {
        const std::string dir = FUZZ + "/regress/" + target;
        const std::vector<fs::path> findings = filesIn(dir);
        if (findings.empty())
            continue;
        auto witness = WITNESSES.find(target);
        ASSERT_NE(witness, WITNESSES.end()) << target << " has kept findings but no program to give them to";
        for (const fs::path &finding : findings) {
            const std::string name = finding.filename().string();
            const std::string scratch = makeTempDir();
            fs::copy_file(finding, scratch + "/" + name);
            const std::string found = witness->second(scratch, name);
            const std::string expectPath = finding.string() + EXPECT;
            if (!fileExists(expectPath)) {
                ADD_FAILURE() << target << "/" << name << " has no " << name << EXPECT << "; it would hold:\n"
                              << found;
                continue;
            }
            EXPECT_EQ(found, readFile(expectPath)) << target << "/" << name;
        }
        if (fs::is_directory(dir)) {
            for (const auto &entry : fs::directory_iterator(dir)) {
                std::string file = entry.path().string();
                if (endsWith(file, EXPECT)) {
                    EXPECT_TRUE(fs::is_regular_file(file.substr(0, file.size() - EXPECT.size())))
                        << file << " has no finding";
                }
            }
        }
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
    copyPictures(dir);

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
