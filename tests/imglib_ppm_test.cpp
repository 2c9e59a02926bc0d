// PNM reader: the header scanner with its blanks, comments and tokens, plain
// and raw rasters, samples scaled by maxval, the raw raster right behind the
// header, and headers or files that must fail; files of every maxval made by
// netpbm and ImageMagick against their 8-bit twins.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"
#include "twin_files.h"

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
        {"long numbers", "P2 00000002 0000000001 000000000255 0000000255 17", IMG_GRAY, 2, 1, {255, 17}},
        {"a number past any size", "P2 2 1 255 99999999999999999999 -99999999999", IMG_GRAY, 2, 1, {255, 0}},
        {"raw PBM 9 x 2",
         std::string("P4 9 2\n\x0F\x7F\x80\x00", 11),
         IMG_MONO,
         9,
         2,
         {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
        // (v * 255 + 7) / 15, and a sample above maxval as maxval.
        {"raw PGM max 15",
         std::string("P5 2 2 15\n\x0F\x00\x07\x10", 14),
         IMG_GRAY,
         2,
         2,
         {255, 0, 119, 255}},
        {"plain PGM max 15", "P2 4 1 15 15 0 7 1", IMG_GRAY, 4, 1, {255, 0, 119, 17}},
        {"raw PPM max 1000, two bytes a sample",
         std::string("P6 1 2 1000\n\x03\xE8\x00\x00\x01\xF4\x00\x01\x00\x02\xFF\xFF", 24),
         IMG_COLOR,
         1,
         2,
         {0xFF0080, 0x0001FF}},
        {"raw PPM", "P6 2 1 255\nabcdef", IMG_COLOR, 2, 1, {0x616263, 0x646566}},
        {"raw raster right behind the header's one blank",
         "P5 2 1 255\n\n\n  # junk\nAB",
         IMG_GRAY,
         2,
         1,
         {'\n', '\n'}},
        {"raw file one byte long", "P5 2 1 255\nABC", IMG_GRAY, 2, 1, {'A', 'B'}},
        {"raw PBM raster behind a comment in the header",
         "P4\n#c\n8 1\n\xF0",
         IMG_MONO,
         8,
         1,
         {0, 0, 0, 0, 255, 255, 255, 255}},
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

// Files as netpbm and ImageMagick write them, at every maxval, plain and
// raw, gray and colour, each against its twin: the same file brought to 8
// bits by netpbm's pamdepth, which scales as (v * 255 + maxval / 2) /
// maxval. Both load alike and build the same graphic byte for byte; so do
// a raw file with bytes after its raster, two images in one file (the
// first counts), and a header of numbers with leading zeros.
TEST_F(ImglibPpm, EveryMaxvalAgainstItsEightBitTwin)
{
    twins::run(dir, std::string(twins::CONVERT) +
                        " -size 31x23 -seed 3 plasma:fractal -blur 0x1 -depth 16 src.ppm");
    twins::run(dir, std::string(twins::CONVERT) + " -size 31x23 -seed 9 plasma:fractal -depth 16 other.ppm");
    struct Case {
        std::string name;
        std::string make;  // writes f.pnm in the folder
        std::string twin;  // writes twin.pnm from it
    };
    std::vector<Case> cases;
    for (int maxval : {1, 15, 100, 255, 1000, 65535}) {
        std::string m = std::to_string(maxval);
        for (const char *kind : {"colour", "gray"}) {
            std::string gray = std::string(kind) == "gray" ? " | ppmtopgm" : "";
            std::string raw = "cat src.ppm" + gray + " | pamdepth " + m;
            cases.push_back(
                {std::string(kind) + " raw, maxval " + m, raw + " > f.pnm", "pamdepth 255 f.pnm > twin.pnm"});
            cases.push_back({std::string(kind) + " plain, maxval " + m, raw + " | pnmtoplainpnm > f.pnm",
                             "pamdepth 255 f.pnm > twin.pnm"});
        }
    }
    // ImageMagick's -depth 16 files; its own -depth 8 truncates where netpbm
    // rounds, so netpbm makes their twins too.
    cases.push_back({"colour 16 bits by ImageMagick", "cp src.ppm f.pnm", "pamdepth 255 f.pnm > twin.pnm"});
    cases.push_back({"gray 16 bits by ImageMagick",
                     std::string(twins::CONVERT) + " src.ppm -colorspace gray -depth 16 pgm:f.pnm",
                     "pamdepth 255 f.pnm > twin.pnm"});
    cases.push_back({"raw with bytes after the raster",
                     "pamdepth 1000 src.ppm > f.pnm && printf 'trailing\\n' >> f.pnm",
                     "pamdepth 1000 src.ppm | pamdepth 255 > twin.pnm"});
    cases.push_back({"two images, the first counts", "pamdepth 100 src.ppm > f.pnm && cat other.ppm >> f.pnm",
                     "pamdepth 100 src.ppm | pamdepth 255 > twin.pnm"});
    cases.push_back({"long numbers in the header",
                     "pamdepth 100 src.ppm | ppmtopgm | tail -c +14 > raster && printf 'P5\\n0000000031 "
                     "00000023\\n000000100\\n' > f.pnm"
                     " && cat raster >> f.pnm",
                     "pamdepth 100 src.ppm | ppmtopgm | pamdepth 255 > twin.pnm"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        twins::run(dir, c.make);
        twins::run(dir, c.twin);
        ImgOwner file, twin;
        ASSERT_EQ(1, ppmLoad(&file.img, (dir + "/f.pnm").c_str()));
        ASSERT_EQ(1, ppmLoad(&twin.img, (dir + "/twin.pnm").c_str()));
        // A plain gray file of maxval 1 is written as a bitmap, which loads as
        // mono; every other keeps its type.
        if (readFile(dir + "/f.pnm").compare(0, 2, "P1") != 0) {
            EXPECT_EQ(twin.img.type, file.img.type);
        }
        EXPECT_EQ(31, file.img.width);
        EXPECT_EQ(23, file.img.height);
        EXPECT_EQ(colours(twin.img), colours(file.img));
        std::string built = twins::buildGraphic(dir, "f.pnm");
        EXPECT_FALSE(built.empty());
        EXPECT_EQ(twins::buildGraphic(dir, "twin.pnm"), built);
    }
}

}  // namespace
