// The row-wise readers and imgLoadConv against the oracle, the whole-image
// readers as they were with imgConv and imgZoom in their written order: over
// random files of every layout (palettes, top-down rows, odd widths, short
// files, the YUV layouts, plain and raw PNM) the loaded images, and the
// loaded, converted and scaled ones for every type, size, threshold and
// smoothing, are the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "oracle_load.h"
#include "testutil.h"

namespace {

using namespace imglibtest;

std::string randomBytes(std::mt19937 &rng, size_t n)
{
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

int pick(std::mt19937 &rng, int lo, int hi)
{
    return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
}

// A random BMP of the given layout: bits with compression 0 (palettes of 1, 4
// and 8 bits, 16 and 24 bits) or one of the YUV codes; top-down now and then,
// a longer header or a gap before the pixels, and often cut short.
std::string randomBmp(std::mt19937 &rng, uint16_t bits, uint32_t compression, int width, int height)
{
    bool topDown = compression == 0 && rng() % 3 == 0;
    uint32_t infoSize = rng() % 4 == 0 ? 108 : 40;
    uint32_t gap = rng() % 3 == 0 ? static_cast<uint32_t>(pick(rng, 1, 9)) : 0;
    size_t paletteEntries = bits <= 8 && compression == 0 ? size_t{1} << bits : 0;
    uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    uint64_t pixels = compression == 0
                          ? stride * static_cast<uint64_t>(height)
                          : static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 + 16;
    uint64_t present = rng() % 3 == 0 ? rng() % (pixels + 1) : pixels;
    uint32_t sizeImage = static_cast<uint32_t>(rng() % 4 == 0 ? rng() % (pixels + 1) : pixels);
    uint32_t off = 14 + infoSize + 4 * static_cast<uint32_t>(paletteEntries) + gap;
    std::string s = "BM";
    put32(&s, off + static_cast<uint32_t>(pixels));
    put32(&s, 0);
    put32(&s, off);
    put32(&s, infoSize);
    put32(&s, static_cast<uint32_t>(width));
    put32(&s, static_cast<uint32_t>(topDown ? -height : height));
    put16(&s, 1);
    put16(&s, bits);
    put32(&s, compression);
    put32(&s, sizeImage);
    put32(&s, 2835);
    put32(&s, 2835);
    put32(&s, 0);
    put32(&s, 0);
    s += randomBytes(rng, infoSize - 40);
    s += randomBytes(rng, 4 * paletteEntries + gap);
    return s + randomBytes(rng, static_cast<size_t>(present));
}

std::string numbers(std::mt19937 &rng, size_t n, int maxValue)
{
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += std::to_string(pick(rng, 0, maxValue));
        s += rng() % 7 == 0 ? "\n# a comment\n" : (rng() % 2 ? " " : "\n");
    }
    return s;
}

// A random PNM file; plain ones are often cut short, raw ones sometimes
// carry extra bytes between the header and the raster.
std::string randomPnm(std::mt19937 &rng, int digit, int width, int height)
{
    std::string s = "P" + std::to_string(digit) + "\n# made by a test\n" + std::to_string(width) + " " +
                    std::to_string(height) + "\n";
    if (digit != 1 && digit != 4)
        s += "255\n";
    size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    switch (digit) {
    case 1: s += numbers(rng, w * h, rng() % 2 ? 1 : 2); break;
    case 2: s += numbers(rng, w * h, 300); break;
    case 3: s += numbers(rng, 3 * w * h, 300); break;
    // A raw raster starts right behind the header's last blank, which the
    // oracle's reading from the end of the file finds only when nothing
    // follows the raster.
    case 4: s += randomBytes(rng, h * ((w + 7) / 8)); break;
    case 5: s += randomBytes(rng, h * w); break;
    default: s += randomBytes(rng, 3 * h * w); break;
    }
    if (digit <= 3 && rng() % 3 == 0)
        s.resize(s.size() - rng() % (s.size() / 2));
    return s;
}

// The record and every byte of the rows, the spare byte and a mono row's
// unused bits included.
::testing::AssertionResult sameBytes(const IMG &got, const IMG &want)
{
    if (got.type != want.type || got.bpp != want.bpp || got.width != want.width ||
        got.height != want.height || got.size != want.size || got.size_width != want.size_width)
        return ::testing::AssertionFailure()
               << "record " << got.type << " " << got.width << "x" << got.height << " size " << got.size
               << ", want " << want.type << " " << want.width << "x" << want.height << " size " << want.size;
    if ((got.image == nullptr) != (want.image == nullptr))
        return ::testing::AssertionFailure() << "buffer presence differs";
    for (int i = 0; got.image && i < got.size; i++) {
        if (got.image[i] != want.image[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << " is " << int{got.image[i]} << ", want " << int{want.image[i]};
    }
    return ::testing::AssertionSuccess();
}

class ImglibRows : public ImglibFileTest {
  protected:
    // Every way of loading the file gives the oracle's bytes.
    void compareAll(const std::string &bytes, const std::string &what,
                    oracle::LoadFunction load = oracle::oldImgLoad)
    {
        std::string path = dir + "/f";
        writeFile(path, bytes);
        ImgOwner got, want;
        int ok = imgLoad(&got.img, path.c_str());
        ASSERT_EQ(load(&want.img, path.c_str()), ok) << what;
        if (!ok)
            return;
        ASSERT_TRUE(sameBytes(got.img, want.img)) << what;
        int type = 0, width = 0, height = 0;
        ASSERT_EQ(1, imgLoadSize(path.c_str(), &type, &width, &height)) << what;
        EXPECT_EQ(want.img.type, type) << what;
        EXPECT_EQ(want.img.width, width) << what;
        EXPECT_EQ(want.img.height, height) << what;

        int w = want.img.width, h = want.img.height;
        const std::vector<std::pair<int, int>> sizes = {
            {144, 0},
            {0, 0},
            {w, h},
            {0, 2 * h + 1},
            {3, 2},
            {w / 2 + 1, h / 3 + 1},
            {2 * w + 3, h / 2 + 1},
            {w / 3 + 1, 2 * h + 1},
            {w + 1, h + 2},
            {1, 1},
        };
        for (int t : {0, IMG_MONO, IMG_GRAY, IMG_COLOR, 7}) {
            for (int threshold : {128, -1, 0, 100, 255}) {
                for (int smooth : {0, 1}) {
                    // The threshold plays no part where nothing is mono.
                    if (threshold != 128 && t != IMG_MONO && want.img.type != IMG_MONO)
                        continue;
                    imgParam.threshold = threshold;
                    imgParam.smooth = smooth;
                    for (const auto &size : sizes) {
                        ImgOwner a, b;
                        int okA = imgLoadConv(&a.img, path.c_str(), t, size.first, size.second);
                        int okB =
                            oracle::oldImgLoadConv(&b.img, path.c_str(), t, size.first, size.second, load);
                        EXPECT_EQ(okB, okA);
                        EXPECT_TRUE(sameBytes(a.img, b.img))
                            << what << " as type " << t << " at " << size.first << "x" << size.second
                            << " threshold " << threshold << " smooth " << smooth;
                    }
                }
            }
        }
        imgParam.threshold = 128;
        imgParam.smooth = 0;
    }
};

TEST_F(ImglibRows, BmpLayoutsEqualTheOracle)
{
    std::mt19937 rng(9);
    struct Layout {
        uint16_t bits;
        uint32_t compression;
    };
    const Layout layouts[] = {
        {1, 0},
        {4, 0},
        {8, 0},
        {16, 0},
        {24, 0},
        {24, IMG_FOURCC_DIB},
        {16, IMG_FOURCC_YUY2},
        {12, IMG_FOURCC_Y41P},
        {12, IMG_FOURCC_I420},
        {12, IMG_FOURCC_YV12},
        {9, IMG_FOURCC_YVU9},
    };
    for (const Layout &l : layouts) {
        for (int i = 0; i < 6; i++) {
            int width = pick(rng, 1, 37), height = pick(rng, 1, 23);
            std::string what = "BMP " + std::to_string(l.bits) + " bits, code " +
                               std::to_string(l.compression) + ", " + std::to_string(width) + "x" +
                               std::to_string(height);
            compareAll(randomBmp(rng, l.bits, l.compression, width, height), what);
        }
    }
}

// Layouts the old readers never read: their rows through imgLoadConv equal
// imgLoad's image converted and then scaled.
TEST_F(ImglibRows, BitFieldsEqualLoadingThenScaling)
{
    std::mt19937 rng(17);
    for (int i = 0; i < 12; i++) {
        int width = pick(rng, 1, 31), height = pick(rng, 1, 17);
        uint16_t bits = i % 3 == 0 ? 16 : 32;
        uint32_t compression = i % 4 == 3 ? IMG_BI_ALPHABITFIELDS : (i % 5 == 4 ? 0 : IMG_BI_BITFIELDS);
        std::string file = randomBmp(rng, bits, compression, width, height);
        if (compression != 0 && file.size() >= 70) {
            std::string masks;
            for (uint32_t m : bits == 16 ? std::vector<uint32_t>{0x7C00, 0x03E0, 0x001F, 0x8000}
                                         : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000})
                put32(&masks, m);
            file.replace(54, 16, masks);
        }
        compareAll(file, "bit fields " + std::to_string(bits) + " bits, code " + std::to_string(compression),
                   imgLoad);
    }
}

// PNG files, the fuzz target's seeds of every colour type (one interlaced),
// through imgLoadConv equal imgLoad's image converted and then scaled.
TEST_F(ImglibRows, PngEqualsLoadingThenScaling)
{
    int files = 0;
    for (const auto &entry :
         std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/fuzz/corpus/fuzz_image")) {
        if (entry.path().extension() != ".png")
            continue;
        compareAll(readFile(entry.path().string()), entry.path().filename().string(), imgLoad);
        files++;
    }
    EXPECT_GT(files, 0);
}

// A PNG whose damage shows only after its image data (a bad checksum on the
// last IDAT chunk) fails imgLoadConv as it fails imgLoad, though the rows a
// scaled load keeps are whole.
TEST_F(ImglibRows, DamagedPngEndFailsEveryLoad)
{
    std::string png = readFile(std::string(SOURCE_DIR) + "/fuzz/corpus/fuzz_image/rgb8.png");
    size_t at = 8, lastIdat = 0;
    while (at + 12 <= png.size()) {
        uint32_t length = le32(png, at) >> 24 | (le32(png, at) >> 8 & 0xFF00) |
                          (le32(png, at) << 8 & 0xFF0000) | le32(png, at) << 24;
        if (png.compare(at + 4, 4, "IDAT") == 0)
            lastIdat = at + 8 + length;  // its checksum
        at += 12 + length;
    }
    ASSERT_GT(lastIdat, 0u);
    png[lastIdat] = static_cast<char>(png[lastIdat] ^ 0x55);
    std::string path = dir + "/bad.png";
    writeFile(path, png);
    ImgOwner img;
    EXPECT_EQ(0, imgLoad(&img.img, path.c_str()));
    for (int smooth : {0, 1}) {
        imgParam.smooth = smooth;
        EXPECT_EQ(0, imgLoadConv(&img.img, path.c_str(), IMG_GRAY, 2, 1)) << smooth;
        EXPECT_EQ(0, imgLoadConv(&img.img, path.c_str(), 0, 0, 0)) << smooth;
    }
}

TEST_F(ImglibRows, PnmEqualsTheOracle)
{
    std::mt19937 rng(11);
    for (int digit = 1; digit <= 6; digit++) {
        for (int i = 0; i < 8; i++) {
            int width = pick(rng, 1, 29), height = pick(rng, 1, 19);
            compareAll(randomPnm(rng, digit, width, height), "P" + std::to_string(digit) + " " +
                                                                 std::to_string(width) + "x" +
                                                                 std::to_string(height));
        }
    }
}

// Rows wider than one window of the row-wise scaler, and mono rows whose
// windows end inside a byte.
TEST_F(ImglibRows, WideRowsEqualTheOracle)
{
    std::mt19937 rng(13);
    compareAll(randomBmp(rng, 24, 0, 8200, 3), "24-bit BMP 8200 wide");
    compareAll(randomBmp(rng, 1, 0, 16389, 2), "1-bit BMP 16389 wide");
    compareAll(randomBmp(rng, 16, IMG_FOURCC_YUY2, 8195, 2), "YUY2 8195 wide");
    compareAll(randomPnm(rng, 4, 8199, 3), "P4 8199 wide");
    compareAll(randomPnm(rng, 1, 8203, 2), "P1 8203 wide");
    compareAll(randomPnm(rng, 3, 8193, 2), "P3 8193 wide");
}

// Scaling a mono source first and converting after is not the same as the
// written order when the threshold is not 128: white stays 255 and black 0
// whatever the threshold once converted to gray.
TEST_F(ImglibRows, MonoSourceScaledAfterConversion)
{
    std::string path = dir + "/two.pbm";
    writeFile(path, "P1 2 1 0 1");
    for (int threshold : {-1, 0, 128, 254, 255}) {
        imgParam.threshold = threshold;
        ImgOwner img;
        ASSERT_EQ(1, imgLoadConv(&img.img, path.c_str(), IMG_GRAY, 4, 0));
        // 4 x 2: the height follows the aspect ratio.
        EXPECT_EQ((Grays{255, 255, 0, 0, 255, 255, 0, 0}), grays(img.img)) << threshold;
    }
}

// The size comes from the header alone: a header claiming a picture far
// beyond memory is sized without a pixel read, and files no reader takes
// fail with IMG_CANNOT_LOAD, leaving the outputs alone.
TEST_F(ImglibRows, SizeFromTheHeader)
{
    struct Case {
        const char *name;
        std::string file;
        int result, type, width, height;
    };
    std::string huge = "BM";
    for (uint32_t field : {54u, 0u, 54u, 40u, 16000u, 44000u})
        put32(&huge, field);
    put16(&huge, 1);
    put16(&huge, 24);
    huge.append(24, '\0');
    const std::vector<Case> cases = {
        {"PGM", "P5 3 2 255\n123456", 1, IMG_GRAY, 3, 2},
        {"plain PBM, no samples", "P1 5 7", 1, IMG_MONO, 5, 7},
        {"BMP of 16000 x 44000 in 54 bytes", huge, 1, IMG_COLOR, 16000, 44000},
        {"PGM of 46340 x 46340 in 19 bytes", "P2 46340 46340 255", 1, IMG_GRAY, 46340, 46340},
        {"raw PGM shorter than its raster", "P5 300 2 255\n12345", 0, -1, -1, -1},
        {"no known format", "GIF89a", 0, -1, -1, -1},
        {"empty", "", 0, -1, -1, -1},
    };
    for (const Case &c : cases) {
        writeFile(dir + "/s", c.file);
        int type = -1, width = -1, height = -1;
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(c.result, imgLoadSize((dir + "/s").c_str(), &type, &width, &height)) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
        EXPECT_EQ(c.width, width) << c.name;
        EXPECT_EQ(c.height, height) << c.name;
        EXPECT_EQ(c.result ? IMG_NO_ERROR : IMG_CANNOT_LOAD, imgGetError()) << c.name;
    }
}

}  // namespace
