// The wasm build against the native one: under node, through the same
// in-memory file system the page uses, the wasm gamepack builds the shipped
// example and random scripts (every picture format, --levels, --dither,
// --encoding, -Werror, --check, and builds that fail) to the same exit
// status, the same last line of standard error and the same output bytes,
// and the wasm gameview reads the results back as the native one does.
//
// Runs when the native build is configured with -DGAMEPACK_WEB_BUILD=<the
// wasm build's folder> and node is on PATH; skipped otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "testutil.h"
#include "view_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The three files a build writes, and the view gameview writes of it.
const std::vector<std::string> OUTPUTS = {"game.ihx", "game_n.txt", "game.log"};

std::string module(const char *name) { return std::string(WEB_BUILD_DIR) + "/web/" + name; }

bool haveWasmBuild() { return std::string(WEB_BUILD_DIR).size() > 0 && fileExists(module("gamepack.js")); }

#define SKIP_WITHOUT_WASM()                                                                        \
    do {                                                                                           \
        if (!haveWasmBuild())                                                                      \
            GTEST_SKIP() << "no wasm build named (configure with -DGAMEPACK_WEB_BUILD=build-web)"; \
        if (!haveCommand("node"))                                                                  \
            GTEST_SKIP() << "node is not installed";                                               \
    } while (0)

std::string joined(const std::vector<std::string> &args)
{
    std::string s;
    for (const std::string &a : args)
        s += " " + shellQuote(a);
    return s;
}

RunResult runNative(const char *exe, const std::string &dir, const std::vector<std::string> &args)
{
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(exe) + joined(args));
}

RunResult runWasm(const char *name, const std::string &dir, const std::vector<std::string> &args)
{
    return runCommand("node " + shellQuote(std::string(SOURCE_DIR) + "/tests/web/run-node.js") + " " +
                      shellQuote(module(name)) + " " + shellQuote(dir) + joined(args));
}

void copyFolder(const std::string &from, const std::string &to)
{
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Every file under dir with its bytes, by relative path.
std::vector<std::pair<std::string, std::string>> folderFiles(const std::string &dir)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files.emplace_back(fs::relative(entry.path(), dir).string(), readFile(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Builds the script in dir once natively and once in wasm, each in a copy
// of dir, and expects the same status, last line of standard error and
// files left; returns the native copy's folder and status.
std::pair<std::string, int> expectSameBuild(const std::string &dir, const std::vector<std::string> &args)
{
    std::string native = makeTempDir(), wasm = makeTempDir();
    copyFolder(dir, native);
    copyFolder(dir, wasm);
    RunResult n = runNative(GAMEPACK_EXE, native, args);
    RunResult w = runWasm("gamepack.js", wasm, args);
    EXPECT_EQ(w.status, n.status) << "native: " << n.err << "\nwasm: " << w.err;
    EXPECT_EQ(lastLine(w.err), lastLine(n.err));
    EXPECT_EQ(w.out, n.out);
    auto nf = folderFiles(native), wf = folderFiles(wasm);
    EXPECT_EQ(wf.size(), nf.size());
    for (std::size_t i = 0; i < std::min(nf.size(), wf.size()); i++) {
        EXPECT_EQ(wf[i].first, nf[i].first);
        EXPECT_TRUE(wf[i].second == nf[i].second) << nf[i].first << " differs";
    }
    return {native, n.status};
}

// gameview on a built image, native and wasm: the same listing or JSON, and
// with withPage the same pictures and page.
void expectSameView(const std::string &dir, bool withPage)
{
    std::string native = makeTempDir(), wasm = makeTempDir();
    copyFolder(dir, native);
    copyFolder(dir, wasm);
    std::vector<std::string> args = withPage ? std::vector<std::string>{"game.ihx"}
                                             : std::vector<std::string>{"--json", "game.ihx"};
    RunResult n = runNative(GAMEVIEW_EXE, native, args);
    RunResult w = runWasm("gameview.js", wasm, args);
    EXPECT_EQ(w.status, n.status) << w.err;
    EXPECT_EQ(w.out, n.out);
    EXPECT_EQ(w.err, n.err);
    if (withPage && n.status == 0) {
        auto nf = folderFiles(native + "/game_view"), wf = folderFiles(wasm + "/game_view");
        ASSERT_EQ(wf.size(), nf.size());
        EXPECT_GT(nf.size(), 1u);
        for (std::size_t i = 0; i < nf.size(); i++)
            EXPECT_TRUE(wf[i].first == nf[i].first && wf[i].second == nf[i].second) << nf[i].first;
    }
}

TEST(WasmUnderNode, BuildsTheShippedExampleAsTheNativeBuildDoes)
{
    SKIP_WITHOUT_WASM();
    std::string dir = makeTempDir();
    copyExample(dir);
    auto [built, status] = expectSameBuild(dir, {"game.txt"});
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readFile(built + "/game.ihx"), readFile(std::string(TESTDATA_DIR) + "/example/game.ihx"));
    expectSameView(built, true);
    expectSameView(built, false);
}

// Characters whose way from UTF-8 into Shift-JIS is not the plain reverse
// of the way out: those Microsoft's table takes one way only (the yen sign,
// the overline, the dashes and the wave dash, the cent and pound signs, the
// not sign), those it holds twice (NEC's row 13 and the IBM extensions, and
// the IBM rows' own copies of them), and characters of no Shift-JIS form.
TEST(WasmUnderNode, ReadsUtf8ScriptsCharacterForCharacterAsTheNativeBuild)
{
    SKIP_WITHOUT_WASM();
    const std::vector<std::string> texts = {
        "\u00a5", "\u203e", "\u2014", "\u2016", "\u2212", "\u301c", "\u00a2", "\u00a3", "\u00ac",
        "\u2460", "\u2170", "\u2160", "\u2252", "\u2235", "\u9ad9", "\u7e8a", "\uffe2", "\uff5e",
        "\\~", "\u00e9", "\U0001F600",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        std::string dir = makeTempDir();
        for (const char *picture : {"owl.pgm", "stripes.pbm"})
            writeFile(dir + "/" + picture, readFile(std::string(SOURCE_DIR) + "/examples/" + picture));
        writeFile(dir + "/game.txt", "1,0,3,,0," + text + "\n0,owl.pgm," + text +
                                         ",owl.pgm,owl.pgm,owl.pgm,,,,,,,,,,,stripes.pbm,1\nowl.pgm,A" + text + "\n");
        auto [built, status] = expectSameBuild(dir, {"--encoding", "utf-8", "game.txt"});
        if (status == 0)
            expectSameView(built, false);
    }
}

// --- Random builds

using viewfixture::Rng;
using viewfixture::uniform;

// The picture formats a script may name, each made from a BMP or PNM the
// plan wrote: kept, turned into another PNM form or PNG by the library, or
// into JPEG and GIF by ImageMagick where it is installed.
enum class Form { Kept, PlainPnm, Png, Jpeg, Gif };

bool convertPicture(Rng &rng, const std::string &dir, std::string &name, Form form)
{
    std::string stem = name.substr(0, name.rfind('.'));
    std::string from = dir + "/" + name;
    std::string to;
    switch (form) {
    case Form::Kept: return true;
    case Form::PlainPnm:
    case Form::Png: {
        IMG img = imgNull;
        if (!imgLoad(&img, from.c_str()))
            return false;
        std::string ext = name.substr(name.rfind('.'));
        to = stem + (form == Form::Png ? ".png" : "-plain" + ext);
        int ok = imgSave(img, (dir + "/" + to).c_str(), form == Form::Png ? IMG_SAVE_PNG : IMG_SAVE_PNM_PLAIN);
        imgFree(&img);
        if (!ok)
            return false;
        break;
    }
    case Form::Jpeg:
    case Form::Gif: {
        to = stem + (form == Form::Jpeg ? ".jpg" : ".gif");
        std::string quality = form == Form::Jpeg ? " -quality " + std::to_string(uniform(rng, 40, 95)) : "";
        if (runCommand("convert " + shellQuote(from) + quality + " " + shellQuote(dir + "/" + to)).status != 0)
            return false;
        break;
    }
    }
    fs::remove(from);
    name = to;
    return true;
}

// What a random build is asked to do on its command line.
std::vector<std::string> randomOptions(Rng &rng)
{
    std::vector<std::string> args;
    switch (uniform(rng, 0, 7)) {
    case 0: {
        int a = uniform(rng, 1, 100), b = uniform(rng, a + 1, 200), c = uniform(rng, b + 1, 255);
        args = {"--levels", std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c)};
        break;
    }
    case 1: args = {"--levels", "#0f380f,#306230,#8bac0f,#9bbc0f"}; break;
    case 2: args = {"--dither", uniform(rng, 0, 1) ? "ordered" : "diffusion"}; break;
    case 3: args = {"--encoding", uniform(rng, 0, 1) ? "shift-jis" : "auto"}; break;
    case 4: args = {"-Werror"}; break;
    case 5: args = {"--check"}; break;
    case 6: args = {uniform(rng, 0, 1) ? "--levels=9,9,9" : "--dither=floyd"}; break;  // refused
    default: break;
    }
    return args;
}

// Spoils a build in one of the ways an author's folder goes wrong.
void spoil(Rng &rng, const std::string &dir, std::string &script, const std::vector<std::string> &pictures)
{
    const std::string picture = pictures.empty() ? std::string() : dir + "/" + pictures[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(pictures.size()) - 1))];
    switch (uniform(rng, 0, 4)) {
    case 0:
        if (!picture.empty())
            fs::remove(picture);
        break;
    case 1:
        if (!picture.empty()) {
            std::string bytes = readFile(picture);
            writeFile(picture, bytes.substr(0, bytes.size() / 2));
        }
        break;
    case 2: script.insert(0, "x"); break;            // the first number is no number
    case 3: script += std::string(4096, ';'); break;  // too large a script
    default: script += "\xff\xfe,\n"; break;           // bytes of no encoding, and a stray value
    }
}

class WasmRandomBuilds : public ::testing::TestWithParam<int> {};

TEST_P(WasmRandomBuilds, MatchTheNativeBuild)
{
    SKIP_WITHOUT_WASM();
    bool convert = haveCommand("convert");
    constexpr int PER_SHARD = 25;
    int failed = 0, built = 0;
    for (int i = 0; i < PER_SHARD; i++) {
        unsigned seed = static_cast<unsigned>(GetParam() * PER_SHARD + i);
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string dir = makeTempDir();
        Plan plan = makeRandomPlan(1000 + seed, dir);
        Rng rng(seed);
        std::vector<std::string> pictures;
        for (auto *names : {&plan.faceFiles, &plan.graphicFiles}) {
            for (std::string &name : *names) {
                Form form = static_cast<Form>(uniform(rng, 0, convert ? 4 : 2));
                ASSERT_TRUE(convertPicture(rng, dir, name, form)) << name;
                pictures.push_back(name);
            }
        }
        std::string script = planScript(plan);
        std::vector<std::string> args = randomOptions(rng);
        // A script in UTF-8 now and then, read as such or told apart.
        if (uniform(rng, 0, 3) == 0) {
            script = shiftJisToUtf8(script);
            args = {"--encoding", uniform(rng, 0, 1) ? "utf-8" : "auto"};
        }
        if (uniform(rng, 0, 4) == 0)
            spoil(rng, dir, script, pictures);
        writeFile(dir + "/game.txt", script);
        args.push_back("game.txt");
        auto [folder, status] = expectSameBuild(dir, args);
        (status == 0 ? built : failed)++;
        if (status == 0 && fileExists(folder + "/game.ihx"))
            expectSameView(folder, i % 8 == 0);
        if (HasFailure())
            return;
    }
    // Each shard holds builds that fail as well as builds that succeed.
    EXPECT_GT(failed, 0);
    EXPECT_GT(built, 0);
}

// 8 shards of 25: 200 builds, run side by side by ctest -j.
INSTANTIATE_TEST_SUITE_P(Shards, WasmRandomBuilds, ::testing::Range(0, 8));

}  // namespace
