// The GIF reader against files ImageMagick writes, each compared with the
// same file's first frame flattened onto white by ImageMagick as a 24-bit
// BMP: plain, interlaced, transparent, with a local colour table, a frame
// smaller than the screen at an offset, an animation; the graphic built
// from each is byte for byte the one built from its twin. Files made byte by
// byte pin what a comparison could agree on wrongly: any transparent index,
// and a screen of no width or height. Damaged and cut short files fail
// cleanly through every loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"
#include "twin_files.h"

namespace {

using imglibtest::colours;
using imglibtest::Colours;
using twins::CONVERT;

class ImglibGif : public imglibtest::ImglibFileTest {
  protected:
    void make(const std::string &command) { twins::run(dir, command); }
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

// The parts of a GIF file up to its first frame's pixels: the screen
// descriptor with its global colour table, the blocks before the frame, and
// the frame's descriptor; rest is its local table, if any, and all after.
struct GifParts {
    std::string screen;  // signature, logical screen descriptor, global table
    std::string blocks;  // extensions before the first frame
    std::string frame;   // the image descriptor, 10 bytes
    std::string rest;
};

size_t tableBytes(unsigned char packed) { return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0; }

GifParts split(const std::string &gif)
{
    GifParts p;
    size_t at = 13 + tableBytes(static_cast<unsigned char>(gif[10]));
    p.screen = gif.substr(0, at);
    size_t blocks = at;
    while (at < gif.size() && gif[at] == '\x21') {
        at += 2;
        while (at < gif.size() && gif[at] != 0) {
            at += 1 + size_t{static_cast<unsigned char>(gif[at])};
        }
        at++;
    }
    p.blocks = gif.substr(blocks, at - blocks);
    p.frame = gif.substr(at, 10);
    p.rest = gif.substr(at + 10);
    return p;
}

// The same picture with its global colour table moved into the frame; with
// keepGlobal, a global table of only black stays behind, which the frame's
// own must override.
std::string localTable(const std::string &gif, bool keepGlobal)
{
    GifParts p = split(gif);
    unsigned char packed = static_cast<unsigned char>(p.screen[10]);
    std::string table = p.screen.substr(13);
    std::string screen = p.screen.substr(0, 13);
    if (keepGlobal) {
        screen += std::string(table.size(), '\0');
    } else {
        screen[10] = static_cast<char>(packed & 0x70);
    }
    std::string frame = p.frame;
    frame[9] = static_cast<char>(static_cast<unsigned char>(frame[9]) | 0x80 | (packed & 7));
    return screen + p.blocks + frame + table + p.rest;
}

const std::string PLASMA = " -seed 7 plasma:fractal -blur 0x1 ";

struct Kind {
    const char *name;
    const char *make;  // ImageMagick's arguments up to the output f.gif
    std::string (*edit)(const std::string &);
};

std::string unchanged(const std::string &gif) { return gif; }
std::string onlyLocal(const std::string &gif) { return localTable(gif, false); }
std::string localOverGlobal(const std::string &gif) { return localTable(gif, true); }

const Kind KINDS[] = {
    {"plain", "-size 37x23 PLASMA -colors 64", unchanged},
    {"interlaced", "-size 37x29 PLASMA -colors 200 -interlace GIF", unchanged},
    {"interlaced, 2 rows", "-size 9x2 PLASMA -colors 16 -interlace GIF", unchanged},
    {"transparent", "-size 30x20 xc:none -fill red -draw 'circle 15,10 15,3'", unchanged},
    {"local colour table", "-size 37x23 PLASMA -colors 32", onlyLocal},
    {"local over global table", "-size 37x23 PLASMA -colors 32", localOverGlobal},
    {"frame smaller than the screen", "-size 20x10 PLASMA -colors 20 -page 40x30+7+5", unchanged},
    {"interlaced frame at an offset", "-size 21x17 PLASMA -colors 20 -interlace GIF -page 40x30+3+9",
     unchanged},
    {"transparent frame at an offset",
     "-size 20x12 xc:none -fill blue -draw 'rectangle 2,2 12,8' -page 33x25+5+4", unchanged},
    {"animation", "-delay 10 -size 16x16 xc:orange xc:navy -loop 0", unchanged},
};

std::string withPlasma(std::string command)
{
    size_t at = command.find("PLASMA");
    return at == std::string::npos ? command : command.replace(at, 6, PLASMA);
}

TEST_F(ImglibGif, EveryKindLoadsAsImageMagickFlattensIt)
{
    for (const Kind &k : KINDS) {
        SCOPED_TRACE(k.name);
        make(std::string(CONVERT) + " " + withPlasma(k.make) + " f.gif");
        writeFile(path("f.gif"), k.edit(readFile(path("f.gif"))));
        make(std::string(CONVERT) + " 'f.gif[0]' -background white -flatten -type TrueColor BMP3:f.bmp");
        ImgOwner gif, bmp;
        ASSERT_EQ(1, gifLoad(&gif.img, path("f.gif").c_str()));
        ASSERT_EQ(1, imgLoad(&bmp.img, path("f.bmp").c_str()));
        EXPECT_EQ(IMG_COLOR, gif.img.type);
        EXPECT_EQ(bmp.img.width, gif.img.width);
        EXPECT_EQ(bmp.img.height, gif.img.height);
        EXPECT_EQ(colours(bmp.img), colours(gif.img));

        ImgOwner loaded;
        ASSERT_EQ(1, imgLoad(&loaded.img, path("f.gif").c_str()));
        EXPECT_EQ(colours(bmp.img), colours(loaded.img));
        std::string built = twins::buildGraphic(dir, "f.gif");
        EXPECT_FALSE(built.empty());
        EXPECT_EQ(twins::buildGraphic(dir, "f.bmp"), built);
    }
}

// The pixels themselves, where the comparison above could agree on a
// common mistake: the canvas white around the frame and behind its
// transparent colour, the frame at its offset, the first frame only.
TEST_F(ImglibGif, CanvasFrameAndTransparencyByHand)
{
    make(std::string(CONVERT) + " -size 4x3 xc:none -fill red -draw 'point 1,1' -page 10x8+5+2 f.gif");
    ImgOwner a;
    ASSERT_EQ(1, gifLoad(&a.img, path("f.gif").c_str()));
    ASSERT_EQ(10, a.img.width);
    ASSERT_EQ(8, a.img.height);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 10; x++) {
            EXPECT_EQ(x == 6 && y == 3 ? 0xFF0000u : 0xFFFFFFu, pointc(a.img, x, y)) << x << "," << y;
        }
    }
    make(std::string(CONVERT) + " -delay 10 -size 3x3 xc:lime xc:blue -loop 0 anim.gif");
    ASSERT_EQ(1, gifLoad(&a.img, path("anim.gif").c_str()));
    EXPECT_EQ(std::vector<pix>(9, 0x00FF00u), colours(a.img));
}

// A GIF of one frame, byte by byte: a logical screen of the given size with
// a global table of four colours, a graphic control block naming the
// transparent index (none for -1), and the frame at its offset with its
// indexes as literal LZW codes of 3 bits, a clear code before every second
// one so that the codes never widen. The frame is plain figures, so that a
// table of cases holds no vector within a record (which GCC's optimiser
// takes for one it may not have built).
struct HandFrame {
    int screenWidth, screenHeight;
    int left, top, width, height;
    int transparent;
};

std::string gifByHand(const HandFrame &f, const std::vector<int> &indexes, const std::vector<pix> &table)
{
    auto le16 = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    std::string s = "GIF89a" + le16(f.screenWidth) + le16(f.screenHeight) + "\x81" + std::string(2, '\0');
    for (pix c : table) {
        s += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
    }
    if (f.transparent >= 0) {
        s += std::string("\x21\xF9\x04\x01\x00\x00", 6) + static_cast<char>(f.transparent) + '\0';
    }
    s += "\x2C" + le16(f.left) + le16(f.top) + le16(f.width) + le16(f.height) + '\0';
    constexpr unsigned CLEAR = 4, END = 5;
    std::string codes;
    unsigned acc = 0;
    int bits = 0;
    auto put = [&](unsigned code) {
        acc |= code << bits;
        for (bits += 3; bits >= 8; bits -= 8, acc >>= 8) {
            codes += static_cast<char>(acc & 0xFF);
        }
    };
    for (size_t i = 0; i < indexes.size(); i++) {
        if (i % 2 == 0) {
            put(CLEAR);
        }
        put(static_cast<unsigned>(indexes[i]));
    }
    put(END);
    if (bits > 0) {
        codes += static_cast<char>(acc & 0xFF);
    }
    s += '\x02';
    for (size_t at = 0; at < codes.size(); at += 255) {
        std::string block = codes.substr(at, 255);
        s += static_cast<char>(block.size()) + block;
    }
    return s + std::string(1, '\0') + ";";
}

// The canvas, the frame's colours and transparency, pixel by pixel: the
// transparent index white whichever it is, 0 included; a screen 0 wide or
// high grows to the frame's right or bottom edge.
TEST_F(ImglibGif, FramesByteByByte)
{
    constexpr pix R = 0xFF0000, B = 0x0000FF, G = 0x00FF00, K = 0x000000, W = 0xFFFFFF;
    const std::vector<pix> table = {R, B, G, K};
    const std::vector<int> six = {0, 1, 2, 3, 0, 1};
    const struct {
        const char *name;
        HandFrame frame;
        std::vector<int> indexes;  // rows top first
        int width, height;         // the canvas
        Colours expected;          // rows top first
    } cases[] = {
        {"no transparent index", {3, 2, 0, 0, 3, 2, -1}, six, 3, 2, {R, B, G, K, R, B}},
        {"transparent index 0", {3, 2, 0, 0, 3, 2, 0}, six, 3, 2, {W, B, G, K, W, B}},
        {"transparent index 1", {3, 2, 0, 0, 3, 2, 1}, six, 3, 2, {R, W, G, K, R, W}},
        {"transparent index 3", {3, 2, 0, 0, 3, 2, 3}, six, 3, 2, {R, B, G, W, R, B}},
        {"screen 0 wide", {0, 2, 1, 0, 2, 2, -1}, {0, 1, 2, 3}, 3, 2, {W, R, B, W, G, K}},
        {"screen 0 high", {3, 0, 0, 1, 3, 1, -1}, {2, 1, 0}, 3, 2, {W, W, W, G, B, R}},
        {"screen 0 by 0, transparent index 0", {0, 0, 1, 1, 2, 1, 0}, {0, 2}, 3, 2, {W, W, W, W, W, G}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("f.gif"), gifByHand(c.frame, c.indexes, table));
        int type = 0, width = 0, height = 0;
        ASSERT_EQ(1, imgLoadSize(path("f.gif").c_str(), &type, &width, &height)) << imgGetReason();
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        ImgOwner gif, loaded;
        ASSERT_EQ(1, gifLoad(&gif.img, path("f.gif").c_str())) << imgGetReason();
        ASSERT_EQ(1, imgLoad(&loaded.img, path("f.gif").c_str())) << imgGetReason();
        EXPECT_EQ(c.width, gif.img.width);
        EXPECT_EQ(c.height, gif.img.height);
        EXPECT_EQ(c.expected, colours(gif.img));
        EXPECT_EQ(c.expected, colours(loaded.img));
    }
}

TEST_F(ImglibGif, BrokenFilesFailCleanly)
{
    make(std::string(CONVERT) + " -size 120x90" + PLASMA + "-colors 200 good.gif");
    make(std::string(CONVERT) + " -size 120x90" + PLASMA + "-colors 200 -interlace GIF interlaced.gif");
    std::string good = readFile(path("good.gif"));
    std::string interlaced = readFile(path("interlaced.gif"));
    GifParts p = split(good);
    size_t data = p.screen.size() + p.blocks.size() + 10;
    std::string noTables = p.screen.substr(0, 13) + p.blocks + p.frame + p.rest;
    noTables[10] = static_cast<char>(static_cast<unsigned char>(noTables[10]) & 0x70);
    std::string badCodeSize = good;
    badCodeSize[data] = 13;  // a GIF's LZW codes start at most 9 bits wide
    std::string noFrame = p.screen + p.blocks + ";";
    std::string lzwGarbage = good.substr(0, data + 2) + std::string(250, '\xFF') + good.substr(data + 252);
    std::string hugeInterlaced = interlaced;
    GifParts q = split(interlaced);
    size_t desc = q.screen.size() + q.blocks.size();
    // 9000 x 9000 pixels, frame and screen: decoded whole, it would take 77 MiB.
    hugeInterlaced.replace(desc + 5, 4, "\x28\x23\x28\x23");
    hugeInterlaced.replace(6, 4, "\x28\x23\x28\x23");
    std::string hugeScreen = good;
    hugeScreen.replace(6, 4, "\xFF\xFF\xFF\xFF");

    const struct {
        const char *name;
        std::string bytes;
        const char *reason;  // imgGetReason's text after every loader
        // What imgLoadConv reports; gifLoad only IMG_NO_MEMORY, imgLoad also
        // IMG_TOO_LARGE.
        int code = IMG_CANNOT_LOAD;
    } files[] = {
        {"cut in the frame", good.substr(0, data + (good.size() - data) / 2), "cut short"},
        {"cut before the frame's last block", good.substr(0, good.size() - 3), "cut short"},
        {"cut in the colour table", good.substr(0, 40), "cut short"},
        {"interlaced cut short", interlaced.substr(0, interlaced.size() / 2), "cut short"},
        {"signature only", good.substr(0, 6), "cut short"},
        {"no frame", noFrame, "GIF without a picture"},
        {"no colour table", noTables, "GIF without a colour table"},
        {"LZW code size 13", badCodeSize, "damaged GIF data"},
        {"LZW codes past the table", lzwGarbage, "damaged GIF data"},
        {"interlaced past the cap", hugeInterlaced, "interlaced GIF too large", IMG_NO_MEMORY},
        {"screen past the size limit", hugeScreen,
         "65535 x 65535 pixels decode to 4294836225 bytes, past the limit of 268435456 bytes", IMG_TOO_LARGE},
    };
    ImgOwner image;
    ASSERT_EQ(1, gifLoad(&image.img, path("good.gif").c_str()));
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        writeFile(path("bad.gif"), f.bytes);
        IMG before = image.img;
        // The per-format loader reports only running out of memory.
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(0, gifLoad(&image.img, path("bad.gif").c_str()));
        EXPECT_EQ(f.code == IMG_NO_MEMORY ? IMG_NO_MEMORY : IMG_NO_ERROR, imgGetError());
        EXPECT_STREQ(f.reason, imgGetReason());
        EXPECT_EQ(before.image, image.img.image);
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(0, imgLoad(&image.img, path("bad.gif").c_str()));
        EXPECT_EQ(f.code == IMG_TOO_LARGE ? IMG_TOO_LARGE : IMG_CANNOT_LOAD, imgGetError());
        EXPECT_STREQ(f.reason, imgGetReason());
        twins::expectConvRefuses(path("bad.gif"), f.reason);
    }
}

}  // namespace
