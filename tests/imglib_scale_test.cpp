// The one scaler behind imgZoom, imgConv and imgLoadConv: its bytes for a
// fixed picture in every type, reduced, enlarged and changed in aspect both
// ways, by nearest pixel and smoothing, and a change of aspect whose
// intermediate height passes an int, which fails cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

using namespace imglibtest;

class ImglibScale : public ImglibFileTest {};

// FNV-1a over the record's type, size and bytes.
uint32_t hashOf(uint32_t h, const IMG &img)
{
    const int fields[] = {img.type, img.width, img.height, img.size};
    for (int v : fields) {
        for (int k = 0; k < 4; k++) {
            h = (h ^ (static_cast<uint32_t>(v) >> (8 * k) & 0xFF)) * 16777619u;
        }
    }
    for (int i = 0; i < img.size; i++) {
        h = (h ^ img.image[i]) * 16777619u;
    }
    return h;
}

// The figures come from a plain pixel-by-pixel scaler written from the
// scaling rules alone, so that they hold the streaming scaler to the rules'
// exact arithmetic: any change to it (a rounding, a box edge, a block's
// corners, the order of a two-pass change of aspect) changes them.
TEST_F(ImglibScale, ResultsStayTheSameBytes)
{
    ImgOwner src;
    ASSERT_EQ(1, imgAlloc(&src.img, IMG_COLOR, 23, 17));
    for (int y = 0; y < 17; y++) {
        for (int x = 0; x < 23; x++) {
            psetc(src.img, x, y,
                  static_cast<pix>(
                      rgb2pix((x * 37 + y * 11) & 255, (x * x + y * 5) & 255, ((x ^ y) * 9) & 255)));
        }
    }
    const struct {
        int width, height, smooth;
        uint32_t hash;  // of the three types' results, mono, gray, colour
    } cases[] = {
        {7, 5, 0, 0xACD9B85Cu},   {7, 5, 1, 0x23CFFCD9u},   {23, 40, 0, 0xBB4DB9AAu},
        {23, 40, 1, 0x0975115Cu}, {60, 17, 0, 0x20751713u}, {60, 17, 1, 0x93032D2Bu},
        {61, 43, 0, 0xF648C8BDu}, {61, 43, 1, 0xE601EDA3u}, {11, 30, 0, 0xA878F1DCu},
        {11, 30, 1, 0xEEFFA960u}, {50, 8, 0, 0x56013091u},  {50, 8, 1, 0xD60EF340u},
        {1, 1, 0, 0x9E37EF01u},   {1, 1, 1, 0x4D9677A2u},   {0, 9, 0, 0x70A37A8Eu},
        {0, 9, 1, 0x664330C8u},
    };
    // Saved once, so that loading with scaling is held to the same bytes.
    std::string file = dir + "/pattern.ppm";
    ASSERT_EQ(1, ppmbinSave(src.img, file.c_str()));
    // The threshold decides both the conversion to mono and how the scaled
    // mono pixels are stored.
    imgParam.threshold = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", smooth " << c.smooth);
        uint32_t zoomed = 2166136261u, loaded = 2166136261u;
        for (int type : {IMG_MONO, IMG_GRAY, IMG_COLOR}) {
            ImgOwner converted, scaled, direct;
            imgConv(&converted.img, src.img, type, 100);
            imgZoom(&scaled.img, converted.img, c.width, c.height, c.smooth);
            zoomed = hashOf(zoomed, scaled.img);
            imgParam.smooth = c.smooth;
            ASSERT_EQ(1, imgLoadConv(&direct.img, file.c_str(), type, c.width, c.height));
            loaded = hashOf(loaded, direct.img);
        }
        EXPECT_EQ(c.hash, zoomed);
        EXPECT_EQ(c.hash, loaded);
    }
}

// Widening a tall picture while lowering it scales both ways by the width's
// factor first: here to 50000 x 2.5e9, past an int. That fails with
// IMG_NO_MEMORY, in memory and from a file alike, rather than wrapping the
// height round (which sent the scaler into itself without end).
TEST_F(ImglibScale, AnIntermediatePastAnIntFailsCleanly)
{
    ImgOwner tall, wide;
    ASSERT_EQ(1, imgAlloc(&tall.img, IMG_GRAY, 1, 50000));
    imgZoom(&wide.img, tall.img, 50000, 2, 1);
    EXPECT_EQ(IMG_NO_MEMORY, imgGetError());
    imgSetError(IMG_NO_ERROR);
    std::string file = dir + "/tall.pgm";
    ASSERT_EQ(1, ppmbinSave(tall.img, file.c_str()));
    imgParam.smooth = 1;
    EXPECT_EQ(0, imgLoadConv(&wide.img, file.c_str(), 0, 50000, 2));
    EXPECT_EQ(IMG_NO_MEMORY, imgGetError());
}

}  // namespace
