// Colour models: the documented conversion values, the composers' clamping,
// and the HSV conversions with their caches.
#include <gtest/gtest.h>

#include "imglib.h"

namespace {

// One row of the single-pixel table. Argument and result are plain signed int, so packed pixels,
// hues and negative chroma values all fit the same row type.
struct PixCase {
    const char *name;
    int (*fn)(int);
    int arg;
    int expected;
};

// The uu, uv, ui and uq forms add 128 to the signed component and do not clamp the sum to a byte:
// red has I 151 and ui 279, green has Q -133 and uq -5. Hue is in whole degrees, and a negative
// one wraps: 0xFF0080 lies about 30 degrees below red, so it gives 330.
TEST(ImglibColor, ConversionsOfAPixel)
{
    const PixCase cases[] = {
        {"pix2y white", pix2y, 0xFFFFFF, 255},
        {"pix2y gray", pix2y, 0x808080, 128},
        {"pix2i gray", pix2i, 0x808080, 0},
        {"pix2q gray", pix2q, 0x404040, 0},
        {"pix2i red", pix2i, 0xFF0000, 151},
        {"pix2ui red", pix2ui, 0xFF0000, 279},
        {"pix2q green", pix2q, 0x00FF00, -133},
        {"pix2uq green", pix2uq, 0x00FF00, -5},
        {"pix2u blue", pix2u, 0x0000FF, 127},
        {"pix2u green", pix2u, 0x00FF00, -84},
        {"pix2v green", pix2v, 0x00FF00, -106},
        {"pix2uu gray", pix2uu, 0x808080, 128},
        {"pix2uv green", pix2uv, 0x00FF00, 22},
        {"pix2r", pix2r, 0x123456, 0x12},
        {"pix2g", pix2g, 0x123456, 0x34},
        {"pix2b", pix2b, 0x123456, 0x56},
        {"pix2hsv_h red", pix2hsv_h, 0xFF0000, 0},
        {"pix2hsv_h green", pix2hsv_h, 0x00FF00, 120},
        {"pix2hsv_h blue", pix2hsv_h, 0x0000FF, 240},
        {"pix2hsv_h red-blue", pix2hsv_h, 0xFF0080, 330},
        {"pix2hsv_s gray", pix2hsv_s, 0x777777, 0},
        {"pix2hsv_s red-blue", pix2hsv_s, 0xFF0080, 255},
        {"pix2hsv_v", pix2hsv_v, 0x102030, 0x30},
        {"pix2hsv_s black", pix2hsv_s, 0, 0},
    };
    for (const PixCase &c : cases) {
        EXPECT_EQ(c.expected, c.fn(c.arg)) << c.name;
    }
}

struct TripleCase {
    const char *name;
    int (*fn)(int, int, int);
    // The components in the order fn takes them, whichever colour model it reads.
    int a, b, c;
    int expected;
};

// Single-component functions return the raw value and only the composers clamp. For Y 100, U 127,
// V 0, yuv2b gives 325, while yuv2pix packs 100, 56 and 255 as 0x6438FF. Hues are taken modulo
// 360, so -30 and 690 both act as 330.
TEST(ImglibColor, ConversionsOfThreeComponents)
{
    const TripleCase cases[] = {
        {"rgb2pix clamps", rgb2pix, 300, -5, 128, 0xFF0080},
        {"yiq2pix gray", yiq2pix, 128, 0, 0, 0x808080},
        {"yuv2pix gray", yuv2pix, 128, 0, 0, 0x808080},
        {"yuv2pix", yuv2pix, 100, 127, 0, 0x6438FF},
        {"uyuv2pix", uyuv2pix, 100, 255, 128, 0x6438FF},
        {"uyiq2pix gray", uyiq2pix, 77, 128, 128, 0x4D4D4D},
        {"yuv2b not clamped", yuv2b, 100, 127, 0, 325},
        {"yuv2g", yuv2g, 100, 127, 0, 56},
        {"yuv2r ignores u", yuv2r, 100, 127, 0, 100},
        {"yiq2b negative", yiq2b, 0, 100, 0, -110},
        {"uyiq2b", uyiq2b, 0, 228, 128, -110},
        {"rgb2y", rgb2y, 255, 0, 0, 76},
        {"rgb2u truncates toward zero", rgb2u, 0, 255, 0, -84},
        {"rgb2ui", rgb2ui, 255, 0, 0, 279},
        {"rgb2uu", rgb2uu, 0, 0, 255, 255},
        {"rgb2hsv_h", rgb2hsv_h, 255, 0, 128, 330},
        {"rgb2hsv_h of clamped", rgb2hsv_h, 400, -3, 128, 330},
        {"hsv2pix", hsv2pix, 330, 255, 255, 0xFF0080},
        {"hsv2pix", hsv2pix, 60, 128, 200, 0xC8C864},
        {"hsv2pix red", hsv2pix, 0, 255, 255, 0xFF0000},
        {"hsv2pix 360 is 0", hsv2pix, 360, 255, 255, 0xFF0000},
        {"hsv2pix -30 is 330", hsv2pix, -30, 255, 255, 0xFF0080},
        {"hsv2pix 690 is 330", hsv2pix, 690, 255, 255, 0xFF0080},
        {"hsv2g", hsv2g, 60, 128, 200, 0xC8},
        {"hsv2b", hsv2b, 60, 128, 200, 0x64},
    };
    for (const TripleCase &c : cases) {
        EXPECT_EQ(c.expected, c.fn(c.a, c.b, c.c)) << c.name;
    }
}

// The composers equal rgb2pix of the unclamped single-component results, also
// far outside the component range.
TEST(ImglibColor, ComposersClampTheSingleComponents)
{
    // The ranges reach well past valid components on both sides, so clamping at 0 and at 255 are
    // both exercised. The three different steps keep the samples from repeating one pattern.
    for (int y = -300; y <= 600; y += 37) {
        for (int a = -400; a <= 400; a += 41) {
            for (int b = -400; b <= 400; b += 43) {
                EXPECT_EQ(rgb2pix(yuv2r(y, a, b), yuv2g(y, a, b), yuv2b(y, a, b)), yuv2pix(y, a, b));
                EXPECT_EQ(rgb2pix(yiq2r(y, a, b), yiq2g(y, a, b), yiq2b(y, a, b)), yiq2pix(y, a, b));
                // The biased composer must match the signed one once 128 is added to both chroma
                // arguments.
                EXPECT_EQ(yuv2pix(y, a, b), uyuv2pix(y, a + 128, b + 128));
            }
        }
    }
}

// Arguments that overflow 32-bit products stay defined (the sanitizer build
// checks that) and the composers still give a packed pixel.
TEST(ImglibColor, ExtremeArgumentsAreDefined)
{
    // The cast makes the shift unsigned, so a set sign bit would show up as a nonzero top byte.
    EXPECT_EQ(0u, static_cast<unsigned>(yuv2pix(INT32_MIN, INT32_MIN, INT32_MIN)) >> 24);
    EXPECT_EQ(0u, static_cast<unsigned>(yiq2pix(INT32_MAX, INT32_MAX, INT32_MAX)) >> 24);
    EXPECT_EQ(0u, static_cast<unsigned>(hsv2pix(INT32_MIN, INT32_MAX, INT32_MAX)) >> 24);
    // Taking the bias of 128 off INT32_MIN would leave the int range.
    EXPECT_EQ(0u, static_cast<unsigned>(uyuv2pix(0, INT32_MIN, INT32_MIN)) >> 24);
    // The result has no packed form to check, so the call itself is the test.
    rgb2ui(INT32_MAX, INT32_MIN, INT32_MAX);
}

// Every colour survives the trip through HSV closely; the caches answer a
// repeated conversion the same way as a fresh one.
TEST(ImglibColor, HsvRoundTripAndCaches)
{
    // Each step adds 1 to red, 3 to green and 7 to blue, plus carries, which gives 254 scattered
    // colours starting at black.
    for (int p = 0; p < 0x1000000; p += 0x10307) {
        int h = pix2hsv_h(p);
        int s = pix2hsv_s(p);
        int v = pix2hsv_v(p);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 360);
        int back = hsv2pix(h, s, v);
        // Same arguments as the call just before, so a remembered result can answer this one.
        EXPECT_EQ(back, hsv2pix(h, s, v));
        // Whole-degree hues lose detail: one degree is up to 255 / 60, about 4 levels of a
        // channel, and rounding in saturation and value adds to that. Hence a tolerance of 8
        // instead of equality.
        EXPECT_NEAR(pix2r(p), pix2r(back), 8) << std::hex << p;
        EXPECT_NEAR(pix2g(p), pix2g(back), 8) << std::hex << p;
        EXPECT_NEAR(pix2b(p), pix2b(back), 8) << std::hex << p;
    }
    EXPECT_EQ(0, hsv2pix(0, 0, 0));
    // Black has no hue of its own and reports 0, here asked again after the loop's other colours.
    EXPECT_EQ(0, pix2hsv_h(0));
}

}  // namespace
