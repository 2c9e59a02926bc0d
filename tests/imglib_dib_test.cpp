// BMP reader: every uncompressed depth, the YUV layouts, longer info headers,
// top-down rows, unsupported layouts and hostile headers. The files are built
// here byte by byte so each case shows the bytes it decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

// A BMP file: headers, palette entries (0x00RRGGBB each), `gap` junk bytes and
// the pixel bytes. offBits 0 means directly behind the gap.
struct Bmp {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::string pixels;
    std::vector<uint32_t> palette;
    uint32_t infoSize = 40;
    uint32_t sizeImage = 0;
    uint32_t gap = 0;
    uint32_t offBits = 0;
};

Bmp bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const std::string &pixels,
        const std::vector<uint32_t> &palette = {})
{
    Bmp b;
    b.width = width;
    b.height = height;
    b.bits = bits;
    b.compression = compression;
    b.pixels = pixels;
    b.palette = palette;
    return b;
}

std::string build(const Bmp &b)
{
    uint32_t off = 14 + b.infoSize + 4 * static_cast<uint32_t>(b.palette.size()) + b.gap;
    std::string s = "BM";
    put32(&s, off + static_cast<uint32_t>(b.pixels.size()));
    put32(&s, 0);
    put32(&s, b.offBits ? b.offBits : off);
    put32(&s, b.infoSize);
    put32(&s, static_cast<uint32_t>(b.width));
    put32(&s, static_cast<uint32_t>(b.height));
    put16(&s, 1);
    put16(&s, b.bits);
    put32(&s, b.compression);
    put32(&s, b.sizeImage ? b.sizeImage : static_cast<uint32_t>(b.pixels.size()));
    put32(&s, 2835);
    put32(&s, 2835);
    put32(&s, static_cast<uint32_t>(b.palette.size()));
    put32(&s, 0);
    // The rest of a longer header: bytes that must not be taken as a palette
    // (a hostile size gets only a few of them).
    s.append(b.infoSize > 40 ? std::min<uint32_t>(b.infoSize - 40, 84) : 0, '\x5A');
    for (uint32_t c : b.palette) {
        put32(&s, c & 0xFFFFFF);  // blue, green, red, reserved
    }
    s.append(b.gap, '\x77');
    return s + b.pixels;
}

using namespace imglibtest;

class ImglibDib : public ImglibFileTest {
  protected:
    void SetUp() override
    {
        ImglibFileTest::SetUp();
        path = dir + "/t.bmp";
    }
    void TearDown() override
    {
        imgFree(&img);
        ImglibFileTest::TearDown();
    }
    int load(const std::string &bytes)
    {
        writeFile(path, bytes);
        return dibLoad(&img, path.c_str());
    }
    std::string path;
    IMG img = imgNull;
};

using Pixels = std::vector<pix>;

TEST_F(ImglibDib, UncompressedDepths)
{
    struct Case {
        const char *name;
        Bmp file;
        int width, height;
        Pixels expected;
    };
    const std::vector<uint32_t> grays = {0x000000, 0x404040, 0x808080, 0xFFFFFF};
    const std::vector<Case> cases = {
        {"24-bit 1x1, stride 4", bmp(1, 1, 24, 0, std::string("\x30\x20\x10\x99", 4)), 1, 1, {0x102030}},
        {"24-bit rows bottom first",
         bmp(1, 2, 24, 0, std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8)),
         1,
         2,
         {0x060504, 0x030201}},
        {"8-bit gray palette",
         bmp(3, 1, 8, 0, std::string("\x03\x01\x02\x00", 4), grays),
         3,
         1,
         {0xFFFFFF, 0x404040, 0x808080}},
        {"1-bit, 10 wide",
         bmp(10, 1, 1, 0, std::string("\xA5\x7F\x00\x00", 4), {0x0000FF, 0xFFFF00}),
         10,
         1,
         {0xFFFF00, 0x0000FF, 0xFFFF00, 0x0000FF, 0x0000FF, 0xFFFF00, 0x0000FF, 0xFFFF00, 0x0000FF,
          0xFFFF00}},
        {"4-bit, odd width",
         bmp(3, 1, 4, 0, std::string("\x12\x3F\x00\x00", 4), grays),
         3,
         1,
         {0x404040, 0x808080, 0xFFFFFF}},
        {"16-bit red and blue",
         bmp(2, 1, 16, 0, std::string("\x00\x7C\x1F\x80", 4)),
         2,
         1,
         {0xF80000, 0x0000F8}},
        {"16-bit green", bmp(1, 1, 16, 0, std::string("\xE0\x03\x00\x00", 4)), 1, 1, {0x00F800}},
        {"DIB  code like 0",
         bmp(1, 1, 24, IMG_FOURCC_DIB, std::string("\x30\x20\x10\x00", 4)),
         1,
         1,
         {0x102030}},
        {"top-down rows",
         bmp(1, -2, 24, 0, std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8)),
         1,
         2,
         {0x030201, 0x060504}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(1, load(build(c.file))) << c.name;
        EXPECT_EQ(IMG_COLOR, img.type) << c.name;
        EXPECT_EQ(c.width, img.width) << c.name;
        EXPECT_EQ(c.height, img.height) << c.name;
        EXPECT_EQ(c.expected, colours(img)) << c.name;
    }
}

TEST_F(ImglibDib, PixelDataIsFoundByItsOffset)
{
    Bmp b = bmp(1, 1, 8, 0, std::string("\x01\x00\x00\x00", 4), {0x000000, 0xABCDEF});
    b.gap = 13;
    ASSERT_EQ(1, load(build(b)));
    EXPECT_EQ((Pixels{0xABCDEF}), colours(img));
}

// The palette follows a longer info header instead of being read from inside it.
TEST_F(ImglibDib, LongerInfoHeaders)
{
    for (uint32_t size : {108u, 124u}) {
        Bmp b = bmp(2, 1, 8, 0, std::string("\x01\x00\x00\x00", 4), {0x112233, 0x445566});
        b.infoSize = size;
        ASSERT_EQ(1, load(build(b))) << size;
        EXPECT_EQ((Pixels{0x445566, 0x112233}), colours(img)) << size;
        Bmp c = bmp(1, 1, 24, 0, std::string("\x30\x20\x10\x00", 4));
        c.infoSize = size;
        ASSERT_EQ(1, load(build(c))) << size;
        EXPECT_EQ((Pixels{0x102030}), colours(img)) << size;
    }
}

TEST_F(ImglibDib, UnsupportedLayouts)
{
    for (uint32_t compression : {1u, 2u, 3u, 0x34424752u}) {
        IMG before = img;
        EXPECT_EQ(0, load(build(bmp(1, 1, 24, compression, std::string(4, '\0'))))) << compression;
        EXPECT_EQ(before.image, img.image);
    }
    // An unsupported depth is known from the header: the file fails before
    // anything is allocated, and the image is left as it was.
    for (int bits : {0, 2, 7, 0xFFFF}) {
        IMG before = img;
        EXPECT_EQ(0, load(build(bmp(2, 3, static_cast<uint16_t>(bits), 0, std::string(24, '\x7F'))))) << bits;
        EXPECT_EQ(before.image, img.image) << bits;
        EXPECT_EQ(before.width, img.width) << bits;
    }
    EXPECT_EQ(0, load("BM"));
    EXPECT_EQ(0, load("B"));
    EXPECT_EQ(0, load("P6 1 1 255 abc"));
    EXPECT_EQ(0, dibLoad(&img, (path + ".missing").c_str()));
}

// The masks of a bit-field file written over the bytes from offset 54 on: in
// a longer header, or in the gap behind a 40-byte one.
std::string withMasks(std::string file, const std::vector<uint32_t> &masks)
{
    std::string m;
    for (uint32_t mask : masks)
        put32(&m, mask);
    return file.replace(54, m.size(), m);
}

// Bit-field and 32-bit files: channels of n bits shifted left by 8 - n (a
// wider one keeps its top 8), alpha scaled to 0..255 and composited onto
// white, the fourth byte of a plain 32-bit pixel ignored.
TEST_F(ImglibDib, BitFieldsAndThirtyTwoBits)
{
    auto fields = [](int32_t w, uint16_t bits, uint32_t compression, uint32_t infoSize, const std::string &px,
                     const std::vector<uint32_t> &masks) {
        Bmp b = bmp(w, 1, bits, compression, px);
        b.infoSize = infoSize;
        b.gap = infoSize == 40 ? 4 * static_cast<uint32_t>(masks.size()) : 0;
        return withMasks(build(b), masks);
    };
    // Black at alpha v of an n-bit mask from bit 24 on, then opaque black:
    // over white, the gray is 255 minus the alpha rounded to 0..255.
    auto alphaOfBits = [&fields](int n, uint32_t v) {
        uint32_t full = (1u << n) - 1;
        std::string px =
            std::string(3, '\0') + static_cast<char>(v) + std::string(3, '\0') + static_cast<char>(full);
        return fields(2, 32, 3, 124, px, {0xFF0000, 0xFF00, 0xFF, full << 24});
    };
    // Words 0x7C00 (red), 0x03E0 (green), 0x001F (blue), 0x4210 (each 16).
    std::string words("\x00\x7C\xE0\x03\x1F\x00\x10\x42", 8);
    const Pixels plain555 = {0xF80000, 0x00F800, 0x0000F8, 0x808080};
    struct Case {
        const char *name;
        std::string file;
        Pixels expected;
    };
    const std::vector<Case> cases = {
        {"32-bit, fourth byte unused",
         build(bmp(2, 1, 32, 0, std::string("\x10\x20\x30\x00\x40\x50\x60\xFF", 8))),
         {0x302010, 0x605040}},
        {"plain 16-bit", build(bmp(4, 1, 16, 0, words)), plain555},
        {"5-5-5 masks behind a 40-byte header", fields(4, 16, 3, 40, words, {0x7C00, 0x03E0, 0x001F}),
         plain555},
        {"5-5-5 masks in a 108-byte header", fields(4, 16, 3, 108, words, {0x7C00, 0x03E0, 0x001F, 0}),
         plain555},
        {"5-6-5",
         fields(2, 16, 3, 40, std::string("\xE0\x07\x1F\xF8", 4), {0xF800, 0x07E0, 0x001F}),
         {0x00FC00, 0xF800F8}},
        {"10-10-10: the top 8 bits",
         fields(1, 32, 3, 40, std::string("\xFF\x03\x00\x80", 4), {0x3FF00000, 0x000FFC00, 0x000003FF}),
         {0x0000FF}},
        {"8-8-8-8, alpha in a 124-byte header",
         fields(3, 32, 3, 124, std::string("\x40\x80\xC0\xFF\x40\x80\xC0\x00\x00\x00\x00\x80", 12),
                {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
         // Opaque; transparent is white; black at half alpha: (255 * 127 + 127) / 255.
         {0xC08040, 0xFFFFFF, 0x7F7F7F}},
        {"alpha mask ignored behind a 40-byte header",
         fields(1, 32, 3, 40, std::string("\x40\x80\xC0\x00", 4), {0xFF0000, 0xFF00, 0xFF}),
         {0xC08040}},
        {"BI_ALPHABITFIELDS, 1-bit alpha of 16",
         fields(2, 16, 6, 40, std::string("\x00\x7C\x00\xFC", 4), {0x7C00, 0x03E0, 0x001F, 0x8000}),
         {0xFFFFFF, 0xF80000}},
        {"4-4-4-4, alpha 5 of 15 is 85",
         fields(1, 16, 3, 124, std::string("\x00\x5F", 2), {0x0F00, 0x00F0, 0x000F, 0xF000}),
         // red 0xF0 * 85 + 255 * 170 over 255: 250; green and blue 170.
         {0xFAAAAA}},
        // Where rounding and cutting off differ: 2 * 255 / 7 is 72.9.
        {"3-bit alpha, 2 of 7 is 73", alphaOfBits(3, 2), {0xB6B6B6, 0x000000}},
        {"5-bit alpha, 3 of 31 is 25", alphaOfBits(5, 3), {0xE6E6E6, 0x000000}},
        {"6-bit alpha, 11 of 63 is 45", alphaOfBits(6, 11), {0xD2D2D2, 0x000000}},
        {"7-bit alpha, 64 of 127 is 129", alphaOfBits(7, 64), {0x7E7E7E, 0x000000}},
    };
    for (const Case &c : cases) {
        imgFree(&img);
        ASSERT_EQ(1, load(c.file)) << c.name;
        EXPECT_EQ(c.expected, colours(img)) << c.name;
    }
    // Bit fields of any other depth are not read.
    for (uint16_t bits : {uint16_t{1}, uint16_t{8}, uint16_t{24}}) {
        EXPECT_EQ(0, load(fields(1, bits, 3, 40, std::string(4, '\0'), {0xFF0000, 0xFF00, 0xFF}))) << bits;
    }
}

TEST_F(ImglibDib, PackedYuv)
{
    auto yuv = [](int y, int u, int v) { return static_cast<pix>(yuv2pix(y, u - 128, v - 128)); };
    // YUY2, 3 x 2: two pixel pairs per row, top row first; the fourth pixel
    // of each row lies outside the image.
    Bmp b = bmp(3, 2, 16, IMG_FOURCC_YUY2,
                std::string("\x10\xC8\x20\x32\x30\x80\x40\x80"
                            "\x50\x40\x60\xF0\x70\x90\x80\x70",
                            16));
    ASSERT_EQ(1, load(build(b)));
    EXPECT_EQ((Pixels{yuv(0x10, 0xC8, 0x32), yuv(0x20, 0xC8, 0x32), yuv(0x30, 0x80, 0x80),
                      yuv(0x50, 0x40, 0xF0), yuv(0x60, 0x40, 0xF0), yuv(0x70, 0x90, 0x70)}),
              colours(img));

    // Y41P, 8 x 2: 12 bytes per row, bottom row first.
    std::string bytes;
    for (int row = 0; row < 2; row++) {
        const int g = 100 * row;
        const unsigned char group[12] = {0x60,
                                         static_cast<unsigned char>(g + 1),
                                         0xA0,
                                         static_cast<unsigned char>(g + 2),
                                         0x20,
                                         static_cast<unsigned char>(g + 3),
                                         0xE0,
                                         static_cast<unsigned char>(g + 4),
                                         static_cast<unsigned char>(g + 5),
                                         static_cast<unsigned char>(g + 6),
                                         static_cast<unsigned char>(g + 7),
                                         static_cast<unsigned char>(g + 8)};
        bytes.append(reinterpret_cast<const char *>(group), 12);
    }
    ASSERT_EQ(1, load(build(bmp(8, 2, 12, IMG_FOURCC_Y41P, bytes))));
    Pixels expected;
    for (int y = 0; y < 2; y++) {
        int g = 100 * (1 - y);
        for (int x = 0; x < 8; x++) {
            expected.push_back(x < 4 ? yuv(g + 1 + x, 0x60, 0xA0) : yuv(g + 1 + x, 0x20, 0xE0));
        }
    }
    EXPECT_EQ(expected, colours(img));
}

TEST_F(ImglibDib, PlanarYuv)
{
    auto yuv = [](int y, int u, int v) { return static_cast<pix>(yuv2pix(y, u - 128, v - 128)); };
    // 4 x 2: a luma plane of 8 bytes, then two chroma planes of 2 entries.
    std::string planes("\x01\x02\x03\x04\x05\x06\x07\x08\x30\x40\xB0\xC0", 12);
    Pixels i420, yv12;
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++) {
            int luma = 1 + 4 * y + x;
            int k = x / 2;
            i420.push_back(yuv(luma, 0x30 + 0x10 * k, 0xB0 + 0x10 * k));
            yv12.push_back(yuv(luma, 0xB0 + 0x10 * k, 0x30 + 0x10 * k));
        }
    }
    ASSERT_EQ(1, load(build(bmp(4, 2, 12, IMG_FOURCC_I420, planes))));
    EXPECT_EQ(i420, colours(img));
    ASSERT_EQ(1, load(build(bmp(4, 2, 12, IMG_FOURCC_YV12, planes))));
    EXPECT_EQ(yv12, colours(img));

    // YVU9, 8 x 4: two 4 x 4 blocks, V plane first.
    std::string yvu9(32, '\0');
    for (int i = 0; i < 32; i++) {
        yvu9[static_cast<size_t>(i)] = static_cast<char>(i * 7);
    }
    yvu9 += std::string("\x90\xA0\x10\x20", 4);
    ASSERT_EQ(1, load(build(bmp(8, 4, 9, IMG_FOURCC_YVU9, yvu9))));
    EXPECT_EQ(yuv(0, 0x10, 0x90), pointc(img, 0, 0));
    EXPECT_EQ(yuv(31 * 7, 0x20, 0xA0), pointc(img, 7, 3));
    EXPECT_EQ(yuv(13 * 7, 0x20, 0xA0), pointc(img, 5, 1));
}

// Hostile headers fail or give a defined image; the sanitizer build shows that
// nothing reads outside a buffer or reads uninitialised bytes.
TEST_F(ImglibDib, HostileHeaders)
{
    struct Case {
        const char *name;
        std::string file;
        int result;
        int width, height;
    };
    Bmp pastEnd = bmp(2, 2, 24, 0, std::string(16, '\x55'));
    pastEnd.offBits = 0x7FFFFFF0;
    Bmp hugePalette = bmp(2, 1, 8, 0, std::string(4, '\x01'), {0x123456, 0x654321});
    hugePalette.infoSize = 0xFFFFFFF0;
    Bmp hugeYuv = bmp(4, 2, 12, IMG_FOURCC_I420, std::string(12, '\x01'));
    hugeYuv.sizeImage = 0xFFFFFFFF;
    Bmp tinyYuv = bmp(7, 5, 12, IMG_FOURCC_YVU9, std::string(3, '\x01'));
    tinyYuv.sizeImage = 3;
    const std::vector<Case> cases = {
        {"width 0", build(bmp(0, 1, 24, 0, "")), 0, 0, 0},
        {"negative width", build(bmp(-4, 1, 24, 0, std::string(12, '\0'))), 0, 0, 0},
        {"height 0", build(bmp(4, 0, 24, 0, "")), 0, 0, 0},
        {"height INT32_MIN", build(bmp(4, INT32_MIN, 24, 0, "")), 0, 0, 0},
        {"huge geometry", build(bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, "")), 0, 0, 0},
        {"huge width", build(bmp(0x7FFFFFFF, 1, 1, 0, "")), 0, 0, 0},
        {"huge top-down", build(bmp(40000, -40000, 8, 0, "")), 0, 0, 0},
        {"huge YUY2", build(bmp(0x10000, 0x10000, 16, IMG_FOURCC_YUY2, "")), 0, 0, 0},
        {"bit count 65535", build(bmp(2, 2, 0xFFFF, 0, std::string(8, '\0'))), 0, 0, 0},
        {"pixel data past the end", build(pastEnd), 1, 2, 2},
        {"truncated pixel data", build(bmp(5, 3, 24, 0, std::string(7, '\x11'))), 1, 5, 3},
        {"truncated info header", std::string("BM\x10\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0", 20), 0, 0, 0},
        {"header inside the palette", build(hugePalette), 1, 2, 1},
        {"YUV size beyond the file", build(hugeYuv), 1, 4, 2},
        {"YUV size below the image", build(tinyYuv), 1, 7, 5},
        {"odd planar size", build(bmp(3, 3, 12, IMG_FOURCC_I420, std::string(13, '\x42'))), 1, 3, 3},
    };
    for (const Case &c : cases) {
        imgFree(&img);
        EXPECT_EQ(c.result, load(c.file)) << c.name;
        EXPECT_EQ(c.width, img.width) << c.name;
        EXPECT_EQ(c.height, img.height) << c.name;
        if (img.image != nullptr) {
            EXPECT_FALSE(imgIsWrong(img)) << c.name;
            colours(img);  // every pixel is defined
        }
    }
    // Missing pixel bytes read as 0: only the first seven bytes of the bottom
    // row are in the file.
    imgFree(&img);
    ASSERT_EQ(1, load(build(bmp(5, 3, 24, 0, std::string(7, '\x11')))));
    EXPECT_EQ(0x111111u, pointc(img, 0, 2));
    EXPECT_EQ(0x000011u, pointc(img, 2, 2));
    EXPECT_EQ(0u, pointc(img, 4, 2));
    EXPECT_EQ(0u, pointc(img, 0, 0));
    // Pixel data past the end of the file reads as black.
    ASSERT_EQ(1, load(build(pastEnd)));
    EXPECT_EQ(Pixels(4, 0), colours(img));
}

}  // namespace
