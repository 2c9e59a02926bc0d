// --levels and --dither through real builds: a palette's colours each to its
// own shade, a ramp cut where it was told, dithering on the picture as the
// device shows it and never on the four display grays, the same image every
// time, and the refusal of values that name nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "child_run.h"
#include "driver/messages.h"
#include "view/view.h"

namespace {

// Levels as the image stores them: 3 black, 2 dark gray, 1 light gray, 0 white.
constexpr int L_BLACK = 3, L_DARK = 2, L_LIGHT = 1, L_WHITE = 0;

const std::string SCRIPT = "0,0,0,,0,A\n" + scriptRecord(0, "face.pnm", "A", "pic.pnm") + "face.pnm,A\n";

// A raw PPM whose pixel (x, y) has the colour rgb(x, y), 0xRRGGBB.
void writePpm(const std::string &path, int width, int height, const std::function<unsigned(int, int)> &rgb)
{
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned c = rgb(x, y);
            for (int shift : {16, 8, 0})
                bytes += static_cast<char>((c >> shift) & 0xFF);
        }
    }
    writeFile(path, bytes);
}

struct Built {
    ChildResult run;
    std::string dir;
    ImageView view;
};

// Builds SCRIPT with its face and graphic as the two writers make them.
Built build(const std::vector<std::string> &options, const std::function<void(const std::string &)> &face,
            const std::function<void(const std::string &)> &graphic)
{
    Built b;
    b.dir = makeTempDir();
    face(b.dir + "/face.pnm");
    graphic(b.dir + "/pic.pnm");
    writeFile(b.dir + "/game.txt", SCRIPT);
    ChildRun run;
    run.dir = b.dir;
    run.args = options;
    run.args.push_back("game.txt");
    b.run = runChild(run);
    if (b.run.status == 0) {
        std::string message;
        EXPECT_TRUE(readImageFile((b.dir + "/game.ihx").c_str(), b.view, message)) << message;
        EXPECT_TRUE(checkImage(b.view, message)) << message;
    }
    return b;
}

auto flatPgm(int width, int height, int gray)
{
    return [=](const std::string &path) { writeFlatPgm(path, width, height, gray); };
}

int level(const LevelPicture &p, int x, int y)
{
    return p.levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                    static_cast<std::size_t>(x)];
}

const LevelPicture &facePicture(const Built &b) { return b.view.face[0].picture; }
const LevelPicture &graphicPicture(const Built &b) { return b.view.graphic[0].picture; }

// The handheld's four greens, darkest first.
constexpr unsigned GREENS[] = {0x0f380f, 0x306230, 0x8bac0f, 0x9bbc0f};
const std::string GREEN_LEVELS = "#0f380f,#306230,#8bac0f,#9bbc0f";

TEST(BuildLevels, APalettesFourColoursKeepTheirFourShades)
{
    // A face of four 3-column stripes and a graphic of four 8-row bands.
    auto face = [](const std::string &path) {
        writePpm(path, 12, 8, [](int x, int) { return GREENS[x / 3]; });
    };
    auto graphic = [](const std::string &path) {
        writePpm(path, 144, 32, [](int, int y) { return GREENS[y / 8]; });
    };
    struct Case {
        std::vector<std::string> options;
        std::array<int, 4> levels;
    };
    const Case cases[] = {
        // The default cut-offs lose two of the four shades.
        {{}, {L_BLACK, L_DARK, L_DARK, L_DARK}},
        {{"--levels", GREEN_LEVELS}, {L_BLACK, L_DARK, L_LIGHT, L_WHITE}},
        // The cut-offs the colours give, written as numbers.
        {{"--levels", "58,111,151"}, {L_BLACK, L_DARK, L_LIGHT, L_WHITE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options[1]);
        Built b = build(c.options, face, graphic);
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        for (int x = 0; x < 12; x++) {
            for (int y = 0; y < 8; y++)
                EXPECT_EQ(level(facePicture(b), x, y), c.levels[static_cast<std::size_t>(x / 3)])
                    << x << "," << y;
        }
        for (int y = 0; y < 32; y++) {
            for (int x = 0; x < 144; x++)
                EXPECT_EQ(level(graphicPicture(b), x, y), c.levels[static_cast<std::size_t>(y / 8)])
                    << x << "," << y;
        }
    }
}

TEST(BuildLevels, ARampFallsIntoTheShadesAtTheCutoffs)
{
    // A face whose column x has the gray x, 0 to 255 (its last group
    // repeats 255 twice).
    auto ramp = [](const std::string &path) { writePgm(path, 256, 8, [](int x, int) { return x; }); };
    struct Case {
        std::vector<std::string> options;
        std::array<int, 3> cutoffs;
    };
    const Case cases[] = {
        {{}, {64, 160, 224}},
        {{"--levels", "64,160,224"}, {64, 160, 224}},
        {{"--levels", "50,120,200"}, {50, 120, 200}},
        {{"--levels", "1,2,255"}, {1, 2, 255}},
        // #000000 #505050 #a0a0a0 #ffffff: luminances 0, 80, 160, 255.
        {{"--levels", "#000000,#505050,#a0a0a0,#ffffff"}, {40, 120, 208}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options[1]);
        Built b = build(c.options, ramp, flatPgm(144, 8, WHITE));
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        for (int x = 0; x < 256; x++) {
            int want = x < c.cutoffs[0]   ? L_BLACK
                       : x < c.cutoffs[1] ? L_DARK
                       : x < c.cutoffs[2] ? L_LIGHT
                                          : L_WHITE;
            EXPECT_EQ(level(facePicture(b), x, 0), want) << x;
        }
    }
}

TEST(BuildLevels, TheDefaultGivenIsTheBuildWithout)
{
    auto face = [](const std::string &path) {
        writePgm(path, 30, 20, [](int x, int y) { return (x * 9 + y * 13) % 256; });
    };
    auto graphic = [](const std::string &path) {
        writePgm(path, 200, 60, [](int x, int y) { return (x * x + y * 7) % 256; });
    };
    Built plain = build({}, face, graphic);
    ASSERT_EQ(plain.run.status, 0) << plain.run.err;
    std::string want = readFile(plain.dir + "/game.ihx");
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--levels", "64,160,224"}, std::vector<std::string>{"--dither", "none"},
          std::vector<std::string>{"--levels", "64,160,224", "--dither", "none"}}) {
        SCOPED_TRACE(options[1]);
        Built b = build(options, face, graphic);
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        EXPECT_EQ(readFile(b.dir + "/game.ihx"), want);
        EXPECT_EQ(readFile(b.dir + "/game.log"), readFile(plain.dir + "/game.log"));
    }
}

TEST(BuildDither, TheFourDisplayGraysBuildTheSameImage)
{
    // Pixel art drawn in 0, 85, 170 and 255, face and graphic.
    auto art = [](int width, int height) {
        return [=](const std::string &path) {
            writePgm(path, width, height,
                     [](int x, int y) { return 85 * ((x * 3 + y * y + x * y / 5) % 4); });
        };
    };
    Built plain = build({}, art(18, 16), art(144, 40));
    ASSERT_EQ(plain.run.status, 0) << plain.run.err;
    for (const char *method : {"ordered", "diffusion"}) {
        SCOPED_TRACE(method);
        Built b = build({"--dither", method}, art(18, 16), art(144, 40));
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        EXPECT_EQ(readFile(b.dir + "/game.ihx"), readFile(plain.dir + "/game.ihx"));
    }
}

TEST(BuildDither, WorksOnThePictureAsTheDeviceShowsIt)
{
    // Gray 128 along the top row, ordered: dark and light gray by turns
    // (the matrix's top row is 0 32 8 40 2 34 10 42), at the graphic's
    // final width. Dithered before being halved from 288, the top row would
    // keep only the even columns' dark gray.
    std::vector<int> want;
    for (int x = 0; x < 144; x++)
        want.push_back(x % 2 ? L_LIGHT : L_DARK);
    Built b = build({"--dither", "ordered"}, flatPgm(12, 8, 128), flatPgm(288, 16, 128));
    ASSERT_EQ(b.run.status, 0) << b.run.err;
    std::vector<int> top;
    for (int x = 0; x < 144; x++)
        top.push_back(level(graphicPicture(b), x, 0));
    EXPECT_EQ(top, want);
    for (int x = 0; x < 12; x++)
        EXPECT_EQ(level(facePicture(b), x, 0), want[static_cast<std::size_t>(x)]) << x;
}

TEST(BuildDither, OrderedBandsStillShareTheirChunks)
{
    // Four bands of one flat gray: each plane's bands are one chunk.
    for (const char *method : {"none", "ordered"}) {
        SCOPED_TRACE(method);
        Built b = build({"--dither", method}, flatPgm(12, 8, WHITE), flatPgm(144, 32, 100));
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        EXPECT_LE(b.view.graphic[0].newChunks, 2);
        const auto &chunks = b.view.graphic[0].record.chunks;
        for (std::size_t band = 1; band < 4; band++) {
            EXPECT_EQ(chunks[0][band], chunks[0][0]);
            EXPECT_EQ(chunks[1][band], chunks[1][0]);
        }
    }
}

TEST(BuildDither, KeepsARampsBrightnessAndGivesTheSameImageTwice)
{
    // A ramp from black at the top to white at the bottom, 144 x 108.
    auto ramp = [](const std::string &path) {
        writePgm(path, 144, 108, [](int, int y) { return y * 255 / 107; });
    };
    double want = 0;
    for (int y = 0; y < 108; y++)
        want += y * 255 / 107;
    want /= 108;
    for (const char *method : {"none", "ordered", "diffusion"}) {
        SCOPED_TRACE(method);
        Built b = build({"--dither", method}, flatPgm(12, 8, WHITE), ramp);
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        const LevelPicture &p = graphicPicture(b);
        double shown = 0;
        for (unsigned char l : p.levels)
            shown += 85 * (3 - l);
        shown /= static_cast<double>(p.levels.size());
        if (std::string(method) == "none") {
            EXPECT_GT(want - shown, 15);  // the wide dark band
            continue;
        }
        EXPECT_NEAR(shown, want, 3);
        Built again = build({"--dither", method}, flatPgm(12, 8, WHITE), ramp);
        ASSERT_EQ(again.run.status, 0) << again.run.err;
        EXPECT_EQ(readFile(again.dir + "/game.ihx"), readFile(b.dir + "/game.ihx"));
    }
}

TEST(BuildDither, RefusesValuesThatNameNothing)
{
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {{"--levels", ""}, "gamepack: --levels '': give three cut-offs"},
        {{"--levels", "64,160"}, "gamepack: --levels '64,160': give three cut-offs"},
        {{"--levels=64;160;224"}, "gamepack: --levels '64;160;224': give three cut-offs"},
        {{"--levels", "#000000,#555555,#aaaaaa"}, "gamepack: --levels '#000000,#555555,#aaaaaa': give"},
        {{"--levels", "0,160,224"}, "gamepack: --levels '0,160,224': each cut-off is a whole number"},
        {{"--levels", "64,160,256"}, "gamepack: --levels '64,160,256': each cut-off is a whole number"},
        {{"--levels", "160,64,224"}, "gamepack: --levels '160,64,224': each cut-off must be above"},
        {{"--levels", "#ffffff,#aaaaaa,#555555,#000000"},
         "gamepack: --levels '#ffffff,#aaaaaa,#555555,#000000': the colours' luminances 255, 170, 85, 0 "
         "must rise"},
        {{"--dither", "floyd"}, "gamepack: --dither 'floyd': the method is"},
        {{"--dither", ""}, "gamepack: --dither '': the method is"},
        {{"--levels", "50,120,200", "--dither", "ordered"},
         "gamepack: --dither 'ordered' draws in the default levels only, not with --levels '50,120,200'\n"},
        {{"--dither=diffusion", "--levels", GREEN_LEVELS},
         "gamepack: --dither 'diffusion' draws in the default levels only, not with --levels '" +
             GREEN_LEVELS + "'\n"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &arg : c.options)
            line += " " + arg;
        SCOPED_TRACE(line);
        Built b = build(c.options, flatPgm(12, 8, WHITE), flatPgm(144, 8, WHITE));
        EXPECT_EQ(b.run.status, 1);
        // One line that says why, then the usage.
        ASSERT_GT(b.run.err.size(), std::string(USAGE).size());
        std::string why = b.run.err.substr(0, b.run.err.size() - std::string(USAGE).size());
        EXPECT_EQ(b.run.err.substr(why.size()), USAGE);
        EXPECT_EQ(why.rfind(c.message, 0), 0u) << b.run.err;
        EXPECT_EQ(why.find('\n'), why.size() - 1) << b.run.err;
        EXPECT_EQ(b.run.out, "");
        EXPECT_FALSE(fileExists(b.dir + "/game.ihx"));
        EXPECT_FALSE(fileExists(b.dir + "/game.log"));
    }
    // Options may follow the script; the last one then lacks its value.
    for (const char *option : {"--levels", "--dither"}) {
        SCOPED_TRACE(option);
        ChildRun run;
        run.dir = makeTempDir();
        writeFile(run.dir + "/game.txt", SCRIPT);
        run.args = {"game.txt", option};
        ChildResult r = runChild(run);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "gamepack: option '" + std::string(option) + "' needs a value\n" + USAGE);
    }
}

}  // namespace
