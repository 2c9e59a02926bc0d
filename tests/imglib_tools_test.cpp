// Files written by third-party encoders (ImageMagick, netpbm) load to the
// pixels their makers meant: each is compared pixel for pixel with the same
// tool's plain dump of the file. Also the builder's two loading calls on such
// files.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

const char *const CONVERT = "/usr/bin/convert";

// A plain PNM dump: type digit, size and one value per pixel (0x00RRGGBB for
// P3, the gray level for P2, 0 or 255 for P1 with 1 as black).
struct Dump {
    char kind = 0;
    int width = 0;
    int height = 0;
    std::vector<pix> pixels;
};

bool parseDump(const std::string &text, Dump *d)
{
    std::string clean;
    bool comment = false;
    for (char c : text) {
        if (c == '#') {
            comment = true;
        } else if (c == '\n' || c == '\r') {
            comment = false;
        }
        clean += comment ? ' ' : c;
    }
    std::istringstream in(clean);
    std::string magic;
    in >> magic >> d->width >> d->height;
    if (magic.size() != 2 || magic[0] != 'P' || !in) {
        return false;
    }
    d->kind = magic[1];
    size_t count = static_cast<size_t>(d->width) * static_cast<size_t>(d->height);
    if (d->kind == '1') {
        char c;
        while (d->pixels.size() < count && in >> c) {
            if (c == '0' || c == '1') {
                d->pixels.push_back(c == '1' ? 0 : 255);
            }
        }
    } else {
        int maxValue = 0;
        in >> maxValue;
        if (maxValue != 255) {
            return false;
        }
        for (size_t i = 0; i < count; i++) {
            int r = 0, g = 0, b = 0;
            if (d->kind == '3') {
                in >> r >> g >> b;
                d->pixels.push_back(static_cast<pix>((r << 16) | (g << 8) | b));
            } else {
                in >> g;
                d->pixels.push_back(static_cast<pix>(g));
            }
        }
    }
    return static_cast<bool>(in) && d->pixels.size() == count;
}

using namespace imglibtest;

class ImglibTools : public ImglibFileTest {
  protected:
    void SetUp() override
    {
        ImglibFileTest::SetUp();
        if (!fileExists(CONVERT) || !haveCommand("pnmtoplainpnm") || !haveCommand("bmptopnm") ||
            !haveCommand("ppmtobmp") || !haveCommand("pgmramp")) {
            GTEST_SKIP() << "ImageMagick or netpbm is not installed";
        }
    }
    void TearDown() override
    {
        imgFree(&img);
        ImglibFileTest::TearDown();
    }
    // Runs a shell command in the scratch folder; fails the test on an error.
    std::string run(const std::string &command)
    {
        RunResult r = runCommand("cd " + shellQuote(dir) + " && " + command);
        EXPECT_EQ(0, r.status) << command << "\n" << r.err;
        return r.out;
    }
    // Loads name and compares it with the plain dump that `dumpCommand` prints.
    void compare(const std::string &name, const std::string &dumpCommand, int type)
    {
        SCOPED_TRACE(name);
        Dump d;
        ASSERT_TRUE(parseDump(run(dumpCommand), &d)) << dumpCommand;
        std::string path = dir + "/" + name;
        ASSERT_EQ(1, imgLoad(&img, path.c_str()));
        EXPECT_EQ(type, img.type);
        ASSERT_EQ(d.width, img.width);
        ASSERT_EQ(d.height, img.height);
        int mismatches = 0;
        for (int y = 0; y < img.height; y++) {
            for (int x = 0; x < img.width; x++) {
                pix want = d.pixels[static_cast<size_t>(y * d.width + x)];
                pix got = d.kind == '3' ? pointc(img, x, y) : static_cast<pix>(pointg(img, x, y));
                if (want != got && mismatches++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): want " << std::hex << want << " got "
                                  << got;
                }
            }
        }
        EXPECT_EQ(0, mismatches);
    }
    IMG img = imgNull;
};

// The sources: a colour picture and its reductions to 200, 12 and 2 colours.
constexpr const char *PICTURE = "-size 37x23 -seed 7 plasma:fractal -depth 8";

TEST_F(ImglibTools, BmpFromImageMagick)
{
    const struct {
        const char *name;
        const char *options;
    } files[] = {
        {"c24-v3.bmp", "-type truecolor BMP3:"},
        {"c24-v5.bmp", "-type truecolor BMP:"},
        {"c8-v3.bmp", "-colors 200 -type palette -compress none BMP3:"},
        {"c8-v5.bmp", "-colors 200 -type palette -compress none BMP:"},
        {"c4-v3.bmp", "-colors 12 -type palette -compress none BMP3:"},
        {"c4-v5.bmp", "-colors 12 -type palette -compress none BMP:"},
        {"m1-v3.bmp", "-monochrome BMP3:"},
        {"m1-v4.bmp", "-monochrome BMP:"},
    };
    for (const auto &f : files) {
        run(std::string(CONVERT) + " " + PICTURE + " " + f.options + f.name);
        compare(f.name, std::string(CONVERT) + " " + f.name + " -compress none ppm:-", IMG_COLOR);
    }
}

// The BMPs that today's editors write: ImageMagick's transparent sprite is a
// 32-bit bit-field file with an alpha mask, its 16-bit files have bit fields
// too. Each loads as ImageMagick's own 8-bit RGBA dump of the file, every
// channel of n bits cut to them and shifted left by 8 - n, alpha of n bits
// scaled to 0..255, and the colour composited onto white with
// (c * a + 255 * (255 - a) + 127) / 255. (ImageMagick's own -flatten rounds
// its floating-point result otherwise, by 1 in about half the partly
// transparent pixels, so the dump is flattened here by the formula.)
TEST_F(ImglibTools, BitFieldBmpsFromImageMagick)
{
    // A sprite whose alpha runs through every level, with a transparent corner.
    run(std::string(CONVERT) + " -size 37x23 -seed 7 plasma:fractal \\( -size 37x23 -seed 9 plasma:fractal " +
        "-colorspace gray \\) -alpha off -compose copy_opacity -composite -region 5x5+0+0 -alpha "
        "transparent " +
        "+region -depth 8 sprite.png");
    run(std::string(CONVERT) + " sprite.png -alpha off opaque.png");
    const struct {
        const char *name;
        const char *command;          // makes name from the sprite
        int red, green, blue, alpha;  // bits of each channel; alpha 0 for none
    } files[] = {
        {"sprite.bmp", "sprite.png sprite.bmp", 8, 8, 8, 8},
        {"argb8888.bmp", "sprite.png -define bmp:subtype=ARGB8888 argb8888.bmp", 8, 8, 8, 8},
        {"argb4444.bmp", "sprite.png -define bmp:subtype=ARGB4444 argb4444.bmp", 4, 4, 4, 4},
        {"argb1555.bmp", "sprite.png -define bmp:subtype=ARGB1555 argb1555.bmp", 5, 5, 5, 1},
        {"rgb565.bmp", "opaque.png -define bmp:subtype=RGB565 rgb565.bmp", 5, 6, 5, 0},
        {"rgb555.bmp", "opaque.png -define bmp:subtype=RGB555 rgb555.bmp", 5, 5, 5, 0},
        {"rgb555-v3.bmp", "opaque.png -define bmp:subtype=RGB555 BMP3:rgb555-v3.bmp", 5, 5, 5, 0},
        // A 40-byte header and plain 32-bit rows: the fourth byte is no alpha.
        {"rgb32-v3.bmp", "sprite.png -define bmp3:alpha=true BMP3:rgb32-v3.bmp", 8, 8, 8, 0},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        run(std::string(CONVERT) + " " + f.command);
        std::string rgba = run(std::string(CONVERT) + " " + f.name + " -depth 8 rgba:-");
        std::string path = dir + "/" + f.name;
        ImgOwner loaded;
        ASSERT_EQ(1, imgLoad(&loaded.img, path.c_str()));
        ASSERT_EQ(IMG_COLOR, loaded.img.type);
        ASSERT_EQ(4u * 37 * 23, rgba.size());
        auto bits = [](unsigned v, int n) { return v >> (8 - n); };
        int mismatches = 0;
        for (int y = 0; y < 23; y++) {
            for (int x = 0; x < 37; x++) {
                const unsigned char *p =
                    reinterpret_cast<const unsigned char *>(rgba.data()) + 4 * (y * 37 + x);
                unsigned a = 255;
                if (f.alpha > 0) {
                    unsigned full = (1u << f.alpha) - 1;
                    a = (bits(p[3], f.alpha) * 255 + full / 2) / full;
                }
                unsigned c[3];
                const int n[3] = {f.red, f.green, f.blue};
                for (int ch = 0; ch < 3; ch++) {
                    c[ch] = bits(p[ch], n[ch]) << (8 - n[ch]);
                    c[ch] = (c[ch] * a + 255 * (255 - a) + 127) / 255;
                }
                pix want = c[0] << 16 | c[1] << 8 | c[2];
                pix got = pointc(loaded.img, x, y);
                if (want != got && mismatches++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): want " << std::hex << want << " got "
                                  << got;
            }
        }
        EXPECT_EQ(0, mismatches);
        // The transparent corner is white, the paper of the device.
        if (f.alpha > 0) {
            EXPECT_EQ(0xFFFFFFu, pointc(loaded.img, 0, 0));
        }
    }
}

TEST_F(ImglibTools, BmpFromNetpbm)
{
    run("pgmramp -diagonal 41 19 > ramp.pgm && " + std::string(CONVERT) + " " + PICTURE + " src.ppm");
    const struct {
        const char *name;
        const char *command;
    } files[] = {
        {"n24.bmp", "ppmtobmp -bpp=24 src.ppm > n24.bmp"},
        {"n8.bmp", "pnmquant 200 src.ppm | ppmtobmp -bpp=8 > n8.bmp"},
        {"n4.bmp", "pnmquant 16 src.ppm | ppmtobmp -bpp=4 > n4.bmp"},
        {"n1.bmp", "pamditherbw ramp.pgm | ppmtobmp -bpp=1 > n1.bmp"},
        {"g8.bmp", "ppmtobmp ramp.pgm > g8.bmp"},
    };
    for (const auto &f : files) {
        run(std::string(f.command) + " 2>/dev/null");
        compare(f.name, "bmptopnm " + std::string(f.name) + " 2>/dev/null | pnmtoplainpnm", IMG_COLOR);
    }
}

// A top-down file: ImageMagick's bottom-up one with its rows reversed and its
// height negated. ImageMagick's own dump of the new file must agree.
TEST_F(ImglibTools, TopDownBmp)
{
    run(std::string(CONVERT) + " " + PICTURE + " -type truecolor BMP3:up.bmp");
    std::string bytes = readFile(dir + "/up.bmp");
    ASSERT_GT(bytes.size(), 54u);
    uint32_t off = le16(bytes, 10);
    const size_t stride = (37 * 3 + 3) / 4 * 4;
    std::string flipped = bytes.substr(0, off);
    for (int r = 22; r >= 0; r--) {
        flipped += bytes.substr(off + static_cast<size_t>(r) * stride, stride);
    }
    int32_t negative = -23;
    for (int i = 0; i < 4; i++) {
        flipped[22 + static_cast<size_t>(i)] =
            static_cast<char>((static_cast<uint32_t>(negative) >> (8 * i)) & 0xFF);
    }
    writeFile(dir + "/down.bmp", flipped);
    compare("down.bmp", std::string(CONVERT) + " up.bmp -compress none ppm:-", IMG_COLOR);
    compare("down.bmp", std::string(CONVERT) + " down.bmp -compress none ppm:-", IMG_COLOR);
}

TEST_F(ImglibTools, PnmFromImageMagick)
{
    const struct {
        const char *name;
        const char *options;
        const char *dump;
        int type;
    } files[] = {
        {"p1.pbm", "-monochrome -compress none pbm:", "pbm", IMG_MONO},
        {"p2.pgm", "-colorspace gray -compress none pgm:", "pgm", IMG_GRAY},
        {"p3.ppm", "-compress none ppm:", "ppm", IMG_COLOR},
        {"p4.pbm", "-monochrome pbm:", "pbm", IMG_MONO},
        {"p5.pgm", "-colorspace gray pgm:", "pgm", IMG_GRAY},
        {"p6.ppm", "ppm:", "ppm", IMG_COLOR},
    };
    for (const auto &f : files) {
        run(std::string(CONVERT) + " " + PICTURE + " " + f.options + f.name);
        compare(f.name, std::string(CONVERT) + " " + f.name + " -compress none " + f.dump + ":-", f.type);
    }
}

TEST_F(ImglibTools, PnmFromNetpbm)
{
    const struct {
        const char *name;
        const char *command;
        int type;
    } files[] = {
        {"r5.pgm", "pgmramp -diagonal 43 17 > r5.pgm", IMG_GRAY},
        {"r2.pgm", "pgmramp -ellipse 43 17 | pnmtoplainpnm > r2.pgm", IMG_GRAY},
        {"r4.pbm", "pgmramp -diagonal 43 17 | pamditherbw | pamtopnm > r4.pbm", IMG_MONO},
        {"r1.pbm", "pbmmake -g 21 9 | pnmtoplainpnm > r1.pbm", IMG_MONO},
        {"r6.ppm", "ppmpat -g2 43 17 > r6.ppm", IMG_COLOR},
        {"r3.ppm", "ppmpat -g3 43 17 | pnmtoplainpnm > r3.ppm", IMG_COLOR},
    };
    for (const auto &f : files) {
        run(std::string(f.command) + " 2>/dev/null");
        compare(f.name, "pnmtoplainpnm " + std::string(f.name), f.type);
    }
}

// The builder loads graphics as 144 pixels wide gray and faces as gray of
// their own size.
TEST_F(ImglibTools, BuilderCalls)
{
    run(std::string(CONVERT) + " -size 288x96 -seed 3 plasma:fractal -depth 8 -type truecolor BMP3:pic.bmp");
    Dump colour;
    ASSERT_TRUE(parseDump(run(std::string(CONVERT) + " pic.bmp -compress none ppm:-"), &colour));
    ASSERT_EQ(1, imgLoadConv(&img, (dir + "/pic.bmp").c_str(), IMG_GRAY, 144, 0));
    EXPECT_EQ(IMG_GRAY, img.type);
    EXPECT_EQ(8, img.bpp);
    EXPECT_EQ(144, img.width);
    EXPECT_EQ(48, img.height);
    EXPECT_EQ(144, img.size_width);
    EXPECT_EQ(6913, img.size);
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 144; x++) {
            pix c = colour.pixels[static_cast<size_t>(2 * y * 288 + 2 * x)];
            int luma =
                static_cast<int>((299 * (c >> 16) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF)) / 1000);
            ASSERT_EQ(luma, img.image[y * 144 + x]) << x << ", " << y;
        }
    }

    run("pgmramp -diagonal 72 40 | pamditherbw | pamtopnm > pic.pbm");
    Dump bits;
    ASSERT_TRUE(parseDump(run("pnmtoplainpnm pic.pbm"), &bits));
    ASSERT_EQ(1, imgLoadConv(&img, (dir + "/pic.pbm").c_str(), IMG_GRAY, 144, 0));
    EXPECT_EQ(IMG_GRAY, img.type);
    EXPECT_EQ(144, img.width);
    EXPECT_EQ(80, img.height);
    EXPECT_EQ(11521, img.size);
    for (int y = 0; y < 80; y++) {
        for (int x = 0; x < 144; x++) {
            ASSERT_EQ(bits.pixels[static_cast<size_t>(y / 2 * 72 + x / 2)], img.image[y * 144 + x])
                << x << ", " << y;
        }
    }

    run("pgmramp -ellipse 30 20 > face.pgm");
    Dump face;
    ASSERT_TRUE(parseDump(run("pnmtoplainpnm face.pgm"), &face));
    ASSERT_EQ(1, imgLoadConv(&img, (dir + "/face.pgm").c_str(), IMG_GRAY, 0, 0));
    EXPECT_EQ(30, img.width);
    EXPECT_EQ(20, img.height);
    for (size_t i = 0; i < face.pixels.size(); i++) {
        ASSERT_EQ(face.pixels[i], img.image[i]) << i;
    }
}

}  // namespace
