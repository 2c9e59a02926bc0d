// The BMP reader's run-length and OS/2 layouts: files made by hand to the
// layouts of BMP Suite's pal8rle, pal4rle, the rletrns ones with deltas,
// pal8os2 and the pal8os2v2 headers of 16, 24 and 64 bytes, each with its
// pixels worked out by hand; runs past the row's end and deltas past the
// picture; and ImageMagick's run-length and OS/2 files against its own
// 24-bit twins, built byte for byte alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"
#include "twin_files.h"

namespace {

using imglibtest::colours;
using imglibtest::Colours;

constexpr pix W = 0xFFFFFF;  // a pixel the data never sets

class ImglibBmpLayouts : public imglibtest::ImglibFileTest {
  protected:
    std::string path(const std::string &name) const { return dir + "/" + name; }
    // The file's pixels, rows top first, after dibLoad and imgLoad agree.
    Colours load(const std::string &bytes, int width, int height)
    {
        writeFile(path("f.bmp"), bytes);
        ImgOwner a, b;
        EXPECT_EQ(1, dibLoad(&a.img, path("f.bmp").c_str())) << imgGetReason();
        EXPECT_EQ(1, imgLoad(&b.img, path("f.bmp").c_str())) << imgGetReason();
        EXPECT_EQ(IMG_COLOR, a.img.type);
        EXPECT_EQ(width, a.img.width);
        EXPECT_EQ(height, a.img.height);
        EXPECT_EQ(colours(a.img), colours(b.img));
        return colours(a.img);
    }
};

// A BMP file: the info header's bytes (its size first), the palette's and
// the pixel data's, the data right behind the palette.
std::string bmpFile(const std::string &info, const std::string &palette, const std::string &data)
{
    std::string s = "BM";
    uint32_t off = static_cast<uint32_t>(14 + info.size() + palette.size());
    put32(&s, off + static_cast<uint32_t>(data.size()));
    put32(&s, 0);
    put32(&s, off);
    return s + info + palette + data;
}

// The OS/2 1.x header: 16-bit fields.
std::string os2Header(int width, int height, int bits)
{
    std::string s;
    put32(&s, 12);
    put16(&s, static_cast<uint32_t>(width));
    put16(&s, static_cast<uint32_t>(height));
    put16(&s, 1);
    put16(&s, static_cast<uint32_t>(bits));
    return s;
}

// The 40-byte header's fields cut to, or padded with zeros to, size bytes:
// the OS/2 2.x header of that size (Windows' own at 40).
std::string infoHeader(uint32_t size, int width, int height, int bits, uint32_t compression = 0,
                       uint32_t dataSize = 0)
{
    std::string s;
    put32(&s, size);
    put32(&s, static_cast<uint32_t>(width));
    put32(&s, static_cast<uint32_t>(height));
    put16(&s, 1);
    put16(&s, static_cast<uint32_t>(bits));
    put32(&s, compression);
    put32(&s, dataSize);
    s.append(16, '\0');
    s.resize(size, '\0');
    return s;
}

// Palette entries, blue first: 3 bytes each for OS/2 1.x, else 4.
std::string paletteBytes(const std::vector<pix> &colours, bool triples)
{
    std::string s;
    for (pix c : colours) {
        s += static_cast<char>(c & 0xFF);
        s += static_cast<char>((c >> 8) & 0xFF);
        s += static_cast<char>((c >> 16) & 0xFF);
        if (!triples) {
            s += '\0';
        }
    }
    return s;
}

// ---- OS/2 headers, by hand ----

// A 5 x 3 picture of palette indexes, rows top first, and its palette.
const std::vector<std::vector<int>> GRID = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 1, 0, 4, 2}};
const std::vector<pix> PALETTE = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};

Colours expectedGrid(int bits)
{
    Colours c;
    for (const auto &row : GRID) {
        for (int i : row) {
            // At 1 bit an index keeps its low bit.
            c.push_back(PALETTE[static_cast<size_t>(bits == 1 ? i & 1 : i)]);
        }
    }
    return c;
}

// The grid's rows bottom first, each padded to 4 bytes: indexes at 1, 4 or
// 8 bits, or the colours themselves at 24.
std::string gridData(int bits)
{
    std::string data;
    for (size_t r = GRID.size(); r-- > 0;) {
        std::string row;
        unsigned acc = 0;
        int filled = 0;
        for (int i : GRID[r]) {
            if (bits == 24) {
                row += paletteBytes({PALETTE[static_cast<size_t>(i)]}, true);
                continue;
            }
            acc = acc << bits | static_cast<unsigned>(bits == 1 ? i & 1 : i);
            filled += bits;
            if (filled == 8) {
                row += static_cast<char>(acc);
                acc = 0;
                filled = 0;
            }
        }
        if (filled > 0) {
            row += static_cast<char>(acc << (8 - filled));
        }
        row.resize((row.size() + 3) / 4 * 4, '\0');
        data += row;
    }
    return data;
}

std::vector<pix> paletteOf(int bits)
{
    std::vector<pix> p = PALETTE;
    p.resize(bits == 24 ? 0 : size_t{1} << bits, 0x123456);
    return p;
}

TEST_F(ImglibBmpLayouts, Os2HeadersByHand)
{
    const struct {
        const char *name;
        int bits;
        uint32_t size;  // 12 for OS/2 1.x
    } cases[] = {
        {"OS/2 1.x, 1 bit", 1, 12},
        {"OS/2 1.x, 4 bits", 4, 12},
        {"OS/2 1.x, 8 bits (pal8os2)", 8, 12},
        {"OS/2 1.x, 24 bits", 24, 12},
        {"OS/2 2.x, 16 bytes (pal8os2v2-16)", 8, 16},
        {"OS/2 2.x, 24 bytes", 8, 24},
        {"OS/2 2.x, 64 bytes (pal8os2v2)", 8, 64},
        {"OS/2 2.x, 16 bytes, 24 bits", 24, 16},
        {"OS/2 2.x, 64 bytes, 4 bits", 4, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string info = c.size == 12 ? os2Header(5, 3, c.bits) : infoHeader(c.size, 5, 3, c.bits);
        std::string file = bmpFile(info, paletteBytes(paletteOf(c.bits), c.size == 12), gridData(c.bits));
        EXPECT_EQ(expectedGrid(c.bits), load(file, 5, 3));
    }
}

// OS/2 2.x's own compressions, which Windows numbers as bit fields and
// JPEG, are refused.
TEST_F(ImglibBmpLayouts, Os2CompressionsRefused)
{
    for (uint32_t compression : {3u, 4u}) {
        SCOPED_TRACE(compression);
        writeFile(path("f.bmp"), bmpFile(infoHeader(64, 5, 3, compression == 3 ? 1 : 24, compression),
                                         paletteBytes(paletteOf(1), false), gridData(1)));
        ImgOwner a;
        EXPECT_EQ(0, imgLoad(&a.img, path("f.bmp").c_str()));
        EXPECT_STREQ("OS/2 BMP compression", imgGetReason());
    }
}

// ---- run-length, by hand ----

// Palettes: 4 colours for the 8-bit runs, 16 for the 4-bit ones (red i * 17,
// blue 255 - i * 17).
const std::vector<pix> PAL8 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
std::vector<pix> pal4()
{
    std::vector<pix> p;
    for (pix i = 0; i < 16; i++) {
        p.push_back((i * 17) << 16 | (255 - i * 17));
    }
    return p;
}

// A run-length file of the given stored rows, on PAL8 or pal4's palette
// (the rest of the table unused).
std::string runLengthFile(bool rle4, int width, int height, const std::string &data)
{
    std::string info =
        infoHeader(40, width, height, rle4 ? 4 : 8, rle4 ? 2 : 1, static_cast<uint32_t>(data.size()));
    std::vector<pix> palette = rle4 ? pal4() : PAL8;
    palette.resize(rle4 ? 16 : 256, 0x654321);
    return bmpFile(info, paletteBytes(palette, false), data);
}

TEST_F(ImglibBmpLayouts, RunLengthByHand)
{
    const pix K = PAL8[0], R = PAL8[1], G = PAL8[2], B = PAL8[3];
    const std::vector<pix> p4 = pal4();
    auto c4 = [&p4](size_t i) { return p4[i]; };
    const struct {
        const char *name;
        bool rle4;
        int width, height;
        std::string data;  // stored rows bottom first
        Colours expected;  // rows top first
    } cases[] = {
        {"runs and ends of line (pal8rle)",
         false,
         4,
         3,
         std::string("\x03\x01\x01\x02\x00\x00\x04\x03\x00\x00\x02\x02\x00\x01", 14),
         {G, G, W, W, B, B, B, B, R, R, R, G}},
        {"absolute runs, odd with its padding byte",
         false,
         4,
         3,
         std::string("\x00\x03\x01\x02\x03\x00\x00\x00\x00\x04\x03\x02\x01\x00\x00\x01", 16),
         {W, W, W, W, B, G, R, K, R, G, B, W}},
        {"a run past the row's end is cut off there",
         false,
         4,
         3,
         std::string("\x06\x01\x00\x00\x00\x05\x02\x03\x02\x03\x02\x00\x00\x01", 14),
         {W, W, W, W, G, B, G, B, R, R, R, R}},
        {"deltas leave white (pal8rletrns)",
         false,
         4,
         3,
         std::string("\x01\x01\x00\x02\x02\x01\x01\x02\x00\x00\x00\x02\x03\x00\x01\x03\x00\x01", 18),
         {W, W, W, B, W, W, W, G, R, W, W, W}},
        {"a delta past the picture ends it",
         false,
         4,
         3,
         std::string("\x01\x01\x00\x02\x00\x05\x04\x03\x00\x00\x04\x03\x00\x01", 14),
         {W, W, W, W, W, W, W, W, R, W, W, W}},
        {"a delta past the right edge drops the rest of the line",
         false,
         4,
         2,
         std::string("\x01\x02\x00\x02\x09\x00\x02\x01\x00\x00\x01\x03\x00\x01", 14),
         {B, W, W, W, G, W, W, W}},
        {"data that ends without an end of bitmap",
         false,
         4,
         2,
         std::string("\x02\x01", 2),
         {W, W, W, W, R, R, W, W}},
        {"4-bit runs alternate their nibbles (pal4rle)",
         true,
         4,
         2,
         std::string("\x03\x12\x00\x00\x00\x03\x12\x30\x00\x01", 10),
         {c4(1), c4(2), c4(3), W, c4(1), c4(2), c4(1), W}},
        {"4-bit absolute run with its padding byte",
         true,
         8,
         1,
         std::string("\x00\x05\x12\x34\x50\x00\x02\x66\x00\x01", 10),
         {c4(1), c4(2), c4(3), c4(4), c4(5), c4(6), c4(6), W}},
        {"4-bit runs past the row's end and a delta (pal4rletrns)",
         true,
         3,
         2,
         std::string("\x07\xAB\x00\x00\x00\x02\x01\x00\x01\xCD\x00\x01", 12),
         {W, c4(0xC), W, c4(0xA), c4(0xB), c4(0xA)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, load(runLengthFile(c.rle4, c.width, c.height, c.data), c.width, c.height));
    }
}

// Data that ends inside a command: the pixels it does not hold are white,
// as those it never reaches, and not palette colour 0 (black here).
TEST_F(ImglibBmpLayouts, RunLengthCutInsideARun)
{
    const pix R = PAL8[1], G = PAL8[2];
    const std::vector<pix> p4 = pal4();
    auto c4 = [&p4](size_t i) { return p4[i]; };
    const struct {
        const char *name;
        bool rle4;
        int width, height;
        std::string data;  // stored rows bottom first
        Colours expected;  // rows top first
    } cases[] = {
        {"a run without its index", false, 6, 1, std::string("\x06", 1), {W, W, W, W, W, W}},
        {"an absolute run of 6 holding 2",
         false,
         6,
         1,
         std::string("\x00\x06\x01\x02", 4),
         {R, G, W, W, W, W}},
        {"a whole run, then one without its index",
         false,
         6,
         1,
         std::string("\x02\x01\x03", 3),
         {R, R, W, W, W, W}},
        {"an escape without its command", false, 6, 1, std::string("\x02\x02\x00", 3), {G, G, W, W, W, W}},
        {"a delta without its offsets",
         false,
         3,
         2,
         std::string("\x01\x01\x00\x02\x01", 5),
         {W, W, W, R, W, W}},
        {"the bottom row cut: the rows above stay white",
         false,
         3,
         2,
         std::string("\x00\x03\x02", 3),
         {W, W, W, G, W, W}},
        {"4 bits: a run without its index", true, 6, 1, std::string("\x06", 1), {W, W, W, W, W, W}},
        {"4 bits: an absolute run of 6 holding 4",
         true,
         6,
         1,
         std::string("\x00\x06\x12\x34", 4),
         {c4(1), c4(2), c4(3), c4(4), W, W}},
        {"4 bits: an absolute run of 5 holding 2",
         true,
         6,
         1,
         std::string("\x00\x05\x12", 3),
         {c4(1), c4(2), W, W, W, W}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, load(runLengthFile(c.rle4, c.width, c.height, c.data), c.width, c.height));
    }
}

// A run-length picture is decoded whole, so one past the cap on that fails
// at its first row, cheaply, though its header still gives its size; a
// top-down one reads its stored rows top first.
TEST_F(ImglibBmpLayouts, RunLengthLimits)
{
    std::vector<pix> palette(256, 0);
    palette[1] = 0xFF0000;
    const std::string data("\x01\x01\x00\x01", 4);
    // 9000 x 9000: within the decoding limit, but its indexes and bits take
    // 91 MB.
    writeFile(path("f.bmp"), bmpFile(infoHeader(40, 9000, 9000, 8, 1), paletteBytes(palette, false), data));
    int type = 0, width = 0, height = 0;
    EXPECT_EQ(1, imgLoadSize(path("f.bmp").c_str(), &type, &width, &height));
    EXPECT_EQ(9000, width);
    twins::LoadCost cost = twins::loadCost([this] {
        IMG child = imgNull;
        return imgLoadConv(&child, path("f.bmp").c_str(), IMG_GRAY, 144, 0);
    });
    EXPECT_EQ(0, cost.result);
    EXPECT_LT(cost.virtualKiB, 16 * 1024);
    EXPECT_LT(cost.residentKiB, 16 * 1024);
    ImgOwner a;
    EXPECT_EQ(0, imgLoadConv(&a.img, path("f.bmp").c_str(), IMG_GRAY, 144, 0));
    EXPECT_EQ(IMG_NO_MEMORY, imgGetError());
    EXPECT_STREQ("run-length BMP too large", imgGetReason());

    // 20000 x 20000: past the decoding limit, refused from its header.
    writeFile(path("f.bmp"), bmpFile(infoHeader(40, 20000, 20000, 8, 1), paletteBytes(palette, false), data));
    EXPECT_EQ(0, imgLoadSize(path("f.bmp").c_str(), &type, &width, &height));
    EXPECT_EQ(IMG_TOO_LARGE, imgGetError());

    writeFile(path("f.bmp"), bmpFile(infoHeader(40, 2, -2, 8, 1), paletteBytes(palette, false), data));
    ASSERT_EQ(1, dibLoad(&a.img, path("f.bmp").c_str()));
    EXPECT_EQ((Colours{0xFF0000, W, W, W}), colours(a.img));
}

// ---- ImageMagick's files ----

// ImageMagick writes 8-bit BMP3 files run-length coded when asked, and OS/2
// 1.x files as BMP2; each loads as ImageMagick's own 24-bit copy of it does,
// and builds the same graphic.
TEST_F(ImglibBmpLayouts, ImageMagickFilesAgainstTheirTwins)
{
    const std::string picture = " -size 37x23 -seed 3 plasma:fractal -blur 0x1 ";
    const struct {
        const char *name;
        const char *options;
    } kinds[] = {
        {"run-length, 200 colours", "-colors 200 -compress RLE bmp3:"},
        {"run-length, 12 colours", "-colors 12 -compress RLE bmp3:"},
        {"run-length, flat areas", "-colors 4 -posterize 2 -compress RLE bmp3:"},
        {"OS/2 1.x, 1 bit", "-monochrome bmp2:"},
        {"OS/2 1.x, 4 bits", "-colors 12 bmp2:"},
        {"OS/2 1.x, 8 bits", "-colors 200 bmp2:"},
        {"OS/2 1.x, 24 bits", "-type truecolor bmp2:"},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        twins::run(dir, std::string(twins::CONVERT) + picture + k.options + "f.bmp");
        twins::run(dir, std::string(twins::CONVERT) + " f.bmp -type truecolor bmp3:twin.bmp");
        ImgOwner file, twin;
        ASSERT_EQ(1, dibLoad(&file.img, path("f.bmp").c_str())) << imgGetReason();
        ASSERT_EQ(1, dibLoad(&twin.img, path("twin.bmp").c_str()));
        EXPECT_EQ(colours(twin.img), colours(file.img));
        std::string built = twins::buildGraphic(dir, "f.bmp");
        EXPECT_FALSE(built.empty());
        EXPECT_EQ(twins::buildGraphic(dir, "twin.bmp"), built);
    }
}

}  // namespace
