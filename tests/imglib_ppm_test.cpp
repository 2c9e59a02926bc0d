// PNM reader: the header scanner with its blanks, comments and tokens, plain
// and raw rasters, the raster taken from the end of the file, and headers or
// files that must fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

using namespace imglibtest;

class ImglibPpm : public ImglibFileTest {
  protected:
    void SetUp() override
    {
        ImglibFileTest::SetUp();
        path = dir + "/t.pnm";
    }
    void TearDown() override
    {
        imgFree(&img);
        ImglibFileTest::TearDown();
    }
    int load(const std::string &bytes)
    {
        writeFile(path, bytes);
        return ppmLoad(&img, path.c_str());
    }
    // Gray levels (or colours for IMG_COLOR), rows top first.
    std::vector<unsigned> values()
    {
        if (img.type == IMG_COLOR)
            return colours(img);
        Grays levels = grays(img);
        return std::vector<unsigned>(levels.begin(), levels.end());
    }
    std::string path;
    IMG img = imgNull;
};

using Values = std::vector<unsigned>;

TEST_F(ImglibPpm, Files)
{
    struct Case {
        const char *name;
        std::string file;
        int type, width, height;
        Values expected;
    };
    const std::vector<Case> cases = {
        {"plain PBM", "P1\n3 2\n1 0 1\n0 1 0\n", IMG_MONO, 3, 2, {0, 255, 0, 255, 0, 255}},
        {"PBM sample 2 is white", "P1 2 1 2 1", IMG_MONO, 2, 1, {255, 0}},
        {"PBM digits without blanks",
         "P1 5 2 01101\n1 0 0\n10",
         IMG_MONO,
         5,
         2,
         {255, 0, 0, 255, 0, 0, 255, 255, 0, 255}},
        {"PBM stray character", "P1 2 1 x 1", IMG_MONO, 2, 1, {255, 0}},
        {"plain PGM clamps", "P2 3 1 255 300 -4 17", IMG_GRAY, 3, 1, {255, 0, 17}},
        {"plain PPM clamps", "P3 2 1 255 300 0 16 1 2 3", IMG_COLOR, 2, 1, {0xFF0010, 0x010203}},
        {"comments and blanks",
         "P2\n# made by hand\n  2 #width\r\n# height next\n\t1\n#max\n255\r\n9\n8",
         IMG_GRAY,
         2,
         1,
         {9, 8}},
        {"# right behind a token", "P2 2 1 255 5#3", IMG_GRAY, 2, 1, {5, 0}},
        {"long token", "P2 2 1 255 0000000255 17", IMG_GRAY, 2, 1, {0, 17}},
        {"raw PBM 9 x 2",
         std::string("P4 9 2\n\x0F\x7F\x80\x00", 11),
         IMG_MONO,
         9,
         2,
         {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"raw PGM max 15", std::string("P5 2 2 15\n\x0F\x00\x07\x01", 14), IMG_GRAY, 2, 2, {15, 0, 7, 1}},
        {"raw PPM", "P6 2 1 255\nabcdef", IMG_COLOR, 2, 1, {0x616263, 0x646566}},
        {"raw raster found from the end", "P5 2 1 255\n\n\n  # junk\nAB", IMG_GRAY, 2, 1, {'A', 'B'}},
        {"raw file one byte long", "P5 2 1 255\nABC", IMG_GRAY, 2, 1, {'B', 'C'}},
        {"plain PBM ends early", "P1 3 1 1 0", IMG_MONO, 3, 1, {0, 255, 0}},
        {"plain PGM ends early", "P2 3 1 255 200", IMG_GRAY, 3, 1, {200, 0, 0}},
        {"plain PPM ends within a pixel", "P3 2 1 255 1 2 3 4 5", IMG_COLOR, 2, 1, {0x010203, 0}},
    };
    for (const Case &c : cases) {
        imgFree(&img);
        ASSERT_EQ(1, load(c.file)) << c.name;
        EXPECT_EQ(c.type, img.type) << c.name;
        EXPECT_EQ(c.width, img.width) << c.name;
        EXPECT_EQ(c.height, img.height) << c.name;
        EXPECT_EQ(c.expected, values()) << c.name;
    }
}

TEST_F(ImglibPpm, RawBitmapRowBytes)
{
    ASSERT_EQ(1, load("P4 8 8\n" + std::string(8, '\xF0')));
    EXPECT_EQ(1, img.size_width);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(0x0F, img.image[i]);
    }
}

TEST_F(ImglibPpm, Declined)
{
    ASSERT_EQ(1, imgAlloc(&img, IMG_GRAY, 2, 2));
    IMG before = img;
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"BMP", "BM\x36\0\0\0"},
        {"P7", "P7 1 1 255 a"},
        {"one byte", "P"},
        {"empty", ""},
        {"width 0", "P2 0 3 255"},
        {"negative height", "P5 3 -2 255 abcdef"},
        {"minus sign alone", "P2 - 2 255 1 2"},
        {"no size at all", "P3"},
        {"raw shorter than its raster", "P5 4 4 255 abc"},
        {"huge raw", "P6 9999999 9999999 255 abc"},
        {"huge raw bitmap", "P4 9999999 9999999 abc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(0, load(c.second)) << c.first;
        EXPECT_EQ(before.image, img.image) << c.first;
        EXPECT_EQ(before.width, img.width) << c.first;
    }
    EXPECT_EQ(0, ppmLoad(&img, (path + ".missing").c_str()));
}

// A plain file with a huge header and no samples ends its scan at the end of
// the file: a black image, loaded at once.
TEST_F(ImglibPpm, PlainFileWithoutSamples)
{
    ASSERT_EQ(1, load("P2 3000 2000 255\n"));
    EXPECT_EQ(3000, img.width);
    EXPECT_EQ(2000, img.height);
    EXPECT_EQ(0, pointg(img, 2999, 1999));
}

}  // namespace
