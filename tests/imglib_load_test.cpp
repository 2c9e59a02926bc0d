// Loading with conversion and scaling: imgConv between the types, the
// nearest-pixel and smoothing scalers, imgResize, and imgLoadConv's size
// derivation and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

using namespace imglibtest;

// A 24-bit BMP that claims width x height with no pixels behind its headers.
std::string bmpClaiming(int32_t width, int32_t height) { return bmpHeader(width, height, 24); }

// Fixture for the scaling and conversion tests. It owns one source and one destination image, both
// starting as imgNull, which a test may allocate, convert or scale over again without freeing them
// itself.
class ImglibLoad : public ImglibFileTest {
  protected:
    void TearDown() override
    {
        // Runs for every test, including those that never touch src or dst, so imgFree has to
        // accept an image still equal to imgNull.
        imgFree(&src);
        imgFree(&dst);
        ImglibFileTest::TearDown();
    }
    // A gray image from its rows.
    void grayImage(IMG *img, int width, int height, const std::vector<int> &values)
    {
        // A failed ASSERT here returns from this helper only, not from the test that called it.
        // The values run row by row and must number at least width * height: with width 4, value 5
        // goes to x = 1, y = 1.
        ASSERT_EQ(1, imgAlloc(img, IMG_GRAY, width, height));
        for (int i = 0; i < width * height; i++) {
            psetg(*img, i % width, i / width, values[static_cast<size_t>(i)]);
        }
    }
    IMG src = imgNull, dst = imgNull;
};

TEST_F(ImglibLoad, ConversionBetweenTypes)
{
    // Pure red gives gray 76, 0.299 of 255. The second pixel is one above the threshold of 128
    // used below, so it shows which side of the limit turns white.
    ASSERT_EQ(1, imgAlloc(&src, IMG_COLOR, 3, 1));
    psetc(src, 0, 0, 0x00FF0000);
    psetc(src, 1, 0, 0x00818181);
    psetc(src, 2, 0, 0x00FFFFFF);
    imgConv(&dst, src, IMG_GRAY, 128);
    EXPECT_EQ(IMG_GRAY, dst.type);
    EXPECT_EQ((std::vector<int>{76, 129, 255}), grays(dst));
    imgConv(&dst, dst, IMG_MONO, 128);  // in place, through the scratch copy
    EXPECT_EQ(IMG_MONO, dst.type);
    EXPECT_EQ((std::vector<int>{0, 255, 255}), grays(dst));
    imgConv(&dst, dst, IMG_COLOR, 128);
    EXPECT_EQ(IMG_COLOR, dst.type);
    EXPECT_EQ(0u, pointc(dst, 0, 0));
    EXPECT_EQ(0x00FFFFFFu, pointc(dst, 1, 0));

    // Only a gray above the threshold becomes white. Nothing exceeds 255, so even the white pixel
    // turns black, and every gray exceeds -1, so all turn white.
    imgConv(&dst, src, IMG_MONO, 255);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), grays(dst));
    imgConv(&dst, src, IMG_MONO, -1);
    EXPECT_EQ((std::vector<int>{255, 255, 255}), grays(dst));

    // This copies the struct, not the pixels, so it must not be freed. Type 4 is expected to leave
    // dst alone, down to the same pixel pointer.
    IMG before = dst;
    imgConv(&dst, src, 4, 128);
    EXPECT_EQ(before.type, dst.type);
    EXPECT_EQ(before.image, dst.image);
}

TEST_F(ImglibLoad, NearestPixel)
{
    grayImage(&src, 3, 1, {10, 20, 30});
    // Source columns are truncated, not rounded: x * 3 / 2 gives 0 and 1, so 30 is dropped.
    // Widening to 6 uses x * 3 / 6, which repeats each column twice.
    imgZoom(&dst, src, 2, 1, 0);
    EXPECT_EQ((std::vector<int>{10, 20}), grays(dst));
    imgZoom(&dst, src, 6, 1, 0);
    EXPECT_EQ((std::vector<int>{10, 10, 20, 20, 30, 30}), grays(dst));
    imgZoom(&dst, src, 3, 1, 0);  // own size: a copy
    EXPECT_NE(src.image, dst.image);
    EXPECT_EQ((std::vector<int>{10, 20, 30}), grays(dst));
    // Neither 0 nor -2 names a size to scale to, so the result is again a plain copy.
    imgZoom(&dst, src, 0, -2, 0);
    EXPECT_EQ((std::vector<int>{10, 20, 30}), grays(dst));

    ASSERT_EQ(1, imgAlloc(&src, IMG_COLOR, 40, 20));
    // The missing width follows the height's factor: 40 * 30 / 20 = 60.
    imgZoom(&dst, src, 0, 30, 0);
    EXPECT_EQ(60, dst.width);
    EXPECT_EQ(30, dst.height);
    EXPECT_EQ(IMG_COLOR, dst.type);
}

TEST_F(ImglibLoad, Smoothing)
{
    grayImage(&src, 4, 1, {10, 20, 30, 41});
    // Each result pixel is the average of the two it covers. The second is (30 + 41) / 2 = 35.5,
    // cut to 35.
    imgZoom(&dst, src, 2, 1, 1);
    EXPECT_EQ((std::vector<int>{15, 35}), grays(dst));

    grayImage(&src, 2, 1, {0, 100});
    // Widening interpolates at source positions 0, 0.5, 1 and 1.5. The last has no right
    // neighbour, so it repeats the edge value 100.
    imgZoom(&dst, src, 4, 1, 1);
    EXPECT_EQ((std::vector<int>{0, 50, 100, 100}), grays(dst));

    grayImage(&src, 1, 2, {0, 100});
    imgZoom(&dst, src, 1, 4, 1);
    EXPECT_EQ((std::vector<int>{0, 50, 100, 100}), grays(dst));

    // One direction grows, the other shrinks: first to 2 x 1, then to 2 x 4.
    grayImage(&src, 4, 2, {0, 40, 80, 120, 100, 140, 180, 220});
    imgZoom(&dst, src, 2, 4, 1);
    IMG step = imgNull;
    imgZoom(&step, src, 2, 1, 1);
    // Each pixel averages a 2 x 2 block: (0 + 40 + 100 + 140) / 4 = 70 and (80 + 120 + 180 + 220)
    // / 4 = 150. The single row comes from the width's factor, 2 * 2 / 4 = 1.
    EXPECT_EQ((std::vector<int>{70, 150}), grays(step));
    imgZoom(&step, step, 2, 4, 1);
    EXPECT_EQ(grays(step), grays(dst));
    imgFree(&step);

    // An intermediate height below 1 is taken as 1.
    grayImage(&src, 100, 1, std::vector<int>(100, 77));
    // The width's factor gives 1 * 10 / 100 = 0 rows, which would leave nothing to enlarge to 5.
    imgZoom(&dst, src, 10, 5, 1);
    EXPECT_EQ(std::vector<int>(50, 77), grays(dst));
}

TEST_F(ImglibLoad, EmptySourcesAndNegativeSizes)
{
    ASSERT_EQ(1, imgAlloc(&src, IMG_GRAY, 0, 5));
    imgZoom(&dst, src, 4, 3, 1);
    EXPECT_EQ(std::vector<int>(12, 0), grays(dst));
    imgZoom(&dst, src, 4, 3, 0);
    EXPECT_EQ(std::vector<int>(12, 0), grays(dst));
    imgZoom(&dst, src, 10, 0, 0);  // the height derived from width 0 is 0
    EXPECT_EQ(10, dst.width);
    EXPECT_EQ(0, dst.height);

    grayImage(&src, 2, 2, {1, 2, 3, 4});
    imgZoom(&dst, src, 3, 3, 0);
    IMG before = dst;
    // Unlike imgZoom, which takes a size below 1 as not given, imgResize must ignore the call and
    // keep the old result.
    imgResize(&dst, src, -1, 5);
    imgResize(&dst, src, 5, -1);
    EXPECT_EQ(before.width, dst.width);
    EXPECT_EQ(before.image, dst.image);
}

TEST_F(ImglibLoad, Resize)
{
    grayImage(&src, 2, 2, {1, 2, 3, 4});
    // Positions are rounded here: x * 2 / 3 gives 0, 0.67 and 1.33, hence columns 0, 1, 1.
    // Truncating would give 0, 0, 1.
    imgResize(&dst, src, 3, 3);
    EXPECT_EQ((std::vector<int>{1, 2, 2, 3, 4, 4, 3, 4, 4}), grays(dst));
    imgResize(&dst, src, 1, 1);
    EXPECT_EQ((std::vector<int>{1}), grays(dst));
    imgResize(&src, src, 2, 3);  // in place
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 3, 4}), grays(src));
}

TEST_F(ImglibLoad, LoadConvDerivesTheMissingSize)
{
    std::string path = dir + "/wide.pgm";
    std::string raster(2000, '\x40');
    writeFile(path, "P5\n2000 1\n255\n" + raster);
    IMG img = imgNull;
    ASSERT_EQ(1, imgLoadConv(&img, path.c_str(), IMG_GRAY, 144, 0));
    EXPECT_EQ(2000, img.width);  // derived height 0: not scaled
    EXPECT_EQ(1, img.height);

    path = dir + "/tall.pgm";
    writeFile(path, "P5\n3 6\n255\n" + std::string(18, '\x10'));
    // The width is derived as 3 * 12 / 6 = 6, and (5, 11) checked below is the last pixel of the
    // enlarged picture.
    ASSERT_EQ(1, imgLoadConv(&img, path.c_str(), IMG_COLOR, 0, 12));
    EXPECT_EQ(IMG_COLOR, img.type);
    EXPECT_EQ(6, img.width);
    EXPECT_EQ(12, img.height);
    EXPECT_EQ(0x00101010u, pointc(img, 5, 11));
    // Type 0 keeps the type the file loads as, here gray.
    ASSERT_EQ(1, imgLoadConv(&img, path.c_str(), 0, 4, 4));  // exact size, aspect ignored
    EXPECT_EQ(IMG_GRAY, img.type);
    EXPECT_EQ(4, img.width);
    EXPECT_EQ(4, img.height);
    imgParam.smooth = 1;
    ASSERT_EQ(1, imgLoadConv(&img, path.c_str(), IMG_GRAY, 0, 0));
    EXPECT_EQ(3, img.width);
    EXPECT_EQ(6, img.height);
    // imgParam is shared by all library calls, so smoothing goes off again before the table below.
    imgParam.smooth = 0;

    // Derived exactly, where the product passes 32 bits: 29826162 x 144 is
    // 2^32 + 32, 20000000 x 144 is past 2^31.
    const struct {
        // Kept to 32 bits, the first product would become 32 and the load would pass as 144 x 32.
        // The 16000 x 44000 row is the ordinary case: 44000 * 144 / 16000 = 396.
        int sourceWidth, sourceHeight;
        int width, height;
        int result, error;
        int resultWidth, resultHeight;
    } derived[] = {
        {1, 29826162, 144, 0, 0, IMG_WRONG_IMAGE, 0, 0},
        {29826162, 1, 0, 144, 0, IMG_WRONG_IMAGE, 0, 0},
        {20000000, 20000000, 144, 0, 1, IMG_NO_ERROR, 144, 144},
        {20000000, 20000000, 0, 144, 1, IMG_NO_ERROR, 144, 144},
        {16000, 44000, 144, 0, 1, IMG_NO_ERROR, 144, 396},
        {2000, 10, 144, 0, 1, IMG_NO_ERROR, 2000, 10},  // derived 0: not scaled
    };
    path = dir + "/claims.bmp";
    for (const auto &c : derived) {
        SCOPED_TRACE(testing::Message()
                     << c.sourceWidth << " x " << c.sourceHeight << " to " << c.width << " x " << c.height);
        // Only headers are written, which makes huge sizes cheap to try. The rows expecting
        // success rely on the loader accepting a BMP without its pixels, so only sizes are
        // checked.
        writeFile(path, bmpClaiming(c.sourceWidth, c.sourceHeight));
        // Clears what an earlier row left behind, so that the error checked below belongs to this
        // load.
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(c.result, imgLoadConv(&img, path.c_str(), IMG_GRAY, c.width, c.height));
        EXPECT_EQ(c.error, imgGetError());
        if (c.result == 1) {
            EXPECT_EQ(c.resultWidth, img.width);
            EXPECT_EQ(c.resultHeight, img.height);
        }
    }
    imgFree(&img);
}

TEST_F(ImglibLoad, LoadConvFailures)
{
    IMG img = imgNull;
    std::string path = dir + "/none.bmp";
    writeFile(path, "neither PNM nor BMP");
    EXPECT_EQ(0, imgLoadConv(&img, path.c_str(), IMG_GRAY, 144, 0));
    EXPECT_EQ(IMG_CANNOT_LOAD, imgGetError());
    EXPECT_EQ(0, imgLoadConv(&img, (dir + "/missing").c_str(), IMG_GRAY, 0, 0));

    // A result that cannot be allocated is a failure, not a success without
    // pixels.
    path = dir + "/small.pgm";
    // The 50000 x 50000 asked for below is 2.5 * 10^9 gray pixels, more than a signed 32-bit count
    // holds.
    writeFile(path, "P5 2 2 255 abcd");
    imgSetError(IMG_NO_ERROR);
    EXPECT_EQ(0, imgLoadConv(&img, path.c_str(), IMG_GRAY, 50000, 50000));
    EXPECT_EQ(IMG_NO_MEMORY, imgGetError());

    // Smoothing that widens and lowers goes through the height the width's
    // factor gives, here 3 * 10^9 rows: more than an image can have.
    const struct {
        // Width 3 still gives 1500000000 * 3 / 2 = 2.25 * 10^9 rows, past 2^31 - 1. The last case
        // needs only 1000 * 4 / 2 = 2000, so it must succeed.
        int sourceHeight;
        int width, height;
        int result, error;
    } smoothing[] = {
        {1500000000, 4, 10, 0, IMG_NO_MEMORY},
        {1500000000, 3, 10, 0, IMG_NO_MEMORY},
        {1000, 4, 10, 1, IMG_NO_ERROR},
    };
    // imgLoadConv has no smoothing argument and takes the choice from imgParam.
    imgParam.smooth = 1;
    path = dir + "/tall.bmp";
    for (const auto &c : smoothing) {
        SCOPED_TRACE(testing::Message()
                     << "2 x " << c.sourceHeight << " to " << c.width << " x " << c.height);
        writeFile(path, bmpClaiming(2, c.sourceHeight));
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(c.result, imgLoadConv(&img, path.c_str(), IMG_GRAY, c.width, c.height));
        EXPECT_EQ(c.error, imgGetError());
    }
    imgFree(&img);
}

}  // namespace
