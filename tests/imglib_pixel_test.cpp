// Pixel access: reading and writing pixels of every depth as colour, gray and
// mono, clamped reads, ignored writes and clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"

namespace {

using namespace imglibtest;

// Fixture holding one image of each depth: 1-bit mono, 8-bit gray, 24-bit colour, and colour at 16
// and 32 bits, which need imgAlloc0 to name the depth.
class ImglibPixel : public ImglibTest {
  protected:
    void TearDown() override
    {
        for (IMG *img : {&mono, &gray, &color, &deep16, &deep32}) {
            imgFree(img);
        }
        ImglibTest::TearDown();
    }
    void allocAll(int width, int height)
    {
        ASSERT_EQ(1, imgAlloc(&mono, IMG_MONO, width, height));
        ASSERT_EQ(1, imgAlloc(&gray, IMG_GRAY, width, height));
        ASSERT_EQ(1, imgAlloc(&color, IMG_COLOR, width, height));
        ASSERT_EQ(1, imgAlloc0(&deep16, IMG_COLOR, 16, width, height));
        ASSERT_EQ(1, imgAlloc0(&deep32, IMG_COLOR, 32, width, height));
        // Only the deep images are cleared here. The others stay as imgAlloc leaves them, and
        // tests below count on unwritten mono bits being 0.
        imgClear(deep16, 0);
        imgClear(deep32, 0);
    }
    IMG mono = imgNull, gray = imgNull, color = imgNull, deep16 = imgNull, deep32 = imgNull;
};

TEST_F(ImglibPixel, ReadsOfEachDepth)
{
    allocAll(4, 2);
    // 0x80 is 128, equal to the default threshold and not above it, so the pixel reads as mono 0.
    gray.image[0] = 0x80;
    EXPECT_EQ(0x00808080u, pointc(gray, 0, 0));
    EXPECT_EQ(0x80, pointg(gray, 0, 0));
    EXPECT_EQ(0, pointm(gray, 0, 0));

    // Grays are truncated: green is 0.587 * 255 = 149.7 and reads 149. The three primaries add up
    // to 254, yet white must still read 255.
    const struct {
        pix c;
        int g;
    } lumas[] = {{0x00FF0000, 76}, {0x0000FF00, 149}, {0x000000FF, 29}, {0x00FFFFFF, 255}};
    for (const auto &l : lumas) {
        psetc(color, 1, 1, l.c);
        EXPECT_EQ(l.c, pointc(color, 1, 1));
        EXPECT_EQ(l.g, pointg(color, 1, 1)) << std::hex << l.c;
        psetc(deep32, 1, 1, l.c);
        EXPECT_EQ(l.g, pointg(deep32, 1, 1));
    }

    // The leftmost pixel is the highest bit of its byte, so 0x80 sets pixel 0 and leaves pixel 1
    // black.
    mono.image[0] = 0x80;
    EXPECT_EQ(0x00FFFFFFu, pointc(mono, 0, 0));
    EXPECT_EQ(255, pointg(mono, 0, 0));
    EXPECT_EQ(1, pointm(mono, 0, 0));
    EXPECT_EQ(0u, pointc(mono, 1, 0));

    // The 32-bit word is read whole; its top byte plays no part in the gray.
    const unsigned char word[4] = {0x10, 0x20, 0x30, 0xAB};
    std::memcpy(deep32.image, word, 4);
    EXPECT_EQ(0xAB302010u, pointc(deep32, 0, 0));
    EXPECT_EQ(pix2y(0x302010), pointg(deep32, 0, 0));

    // 16 bits: fields moved to the top of their channels.
    deep16.image[0] = 0xFF;
    deep16.image[1] = 0xFF;
    // With 5, 6 and 5 bits all set, the channels read 31 * 8 = 0xF8, 63 * 4 = 0xFC and 0xF8. The
    // low bits stay 0.
    EXPECT_EQ(0x00F8FCF8u, pointc(deep16, 0, 0));
}

TEST_F(ImglibPixel, MonoThreshold)
{
    allocAll(10, 1);
    psetc(mono, 0, 0, 0x00808080);
    EXPECT_EQ(0, pointm(mono, 0, 0));
    psetc(mono, 0, 0, 0x00818181);
    EXPECT_EQ(1, pointm(mono, 0, 0));
    psetg(mono, 1, 0, 128);
    EXPECT_EQ(0, pointm(mono, 1, 0));
    psetg(mono, 1, 0, 129);
    EXPECT_EQ(1, pointm(mono, 1, 0));
    // Pixel 9 of a 10-wide row is bit 6 of the second byte.
    psetm(mono, 9, 0, 1);
    // The whole byte is compared, so this also shows that no neighbouring bit was set.
    EXPECT_EQ(0x40, mono.image[1]);
    // The threshold is looked up at each call: writing to mono applies it, and so does reading
    // gray as mono, since the 11 below is stored directly.
    imgParam.threshold = 10;
    psetg(mono, 2, 0, 11);
    EXPECT_EQ(1, pointm(mono, 2, 0));
    gray.image[3] = 11;
    EXPECT_EQ(1, pointm(gray, 3, 0));
}

TEST_F(ImglibPixel, ClampedReadsAndIgnoredWrites)
{
    allocAll(3, 4);
    psetc(color, 0, 3, 0x00123456);
    // Column -5 is clamped to 0 and row 7 to 3, which is the pixel just written.
    EXPECT_EQ(0x00123456u, pointc(color, -5, 4 + 3));
    std::vector<unsigned char> before(color.image, color.image + color.size + 1);
    // One point beyond each edge. Rows are packed without padding, so an unchecked write to (3, 0)
    // would land on pixel (0, 1).
    for (const auto &p : {std::pair<int, int>{3, 0}, {-1, 0}, {0, -1}, {0, 4}}) {
        psetc(color, p.first, p.second, 0x00FFFFFF);
        psetg(color, p.first, p.second, 255);
        psetm(color, p.first, p.second, 1);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), color.image));

    // An image without rows or columns reads as 0.
    IMG empty = imgNull;
    // With no columns there is no nearest pixel to clamp to, so reads need a result of their own
    // and the write must do nothing.
    ASSERT_EQ(1, imgAlloc(&empty, IMG_GRAY, 0, 5));
    EXPECT_EQ(0u, pointc(empty, 0, 0));
    EXPECT_EQ(0, pointg(empty, 3, 3));
    psetg(empty, 0, 0, 9);
    imgFree(&empty);
}

TEST_F(ImglibPixel, TwentyFourBitWritesKeepTheNextByte)
{
    allocAll(2, 2);
    // The 0xEE filling makes a stray write visible. Pixels are stored blue, green, red, and
    // storing four bytes at once would destroy the first byte of the next pixel.
    std::memset(color.image, 0xEE, static_cast<size_t>(color.size + 1));
    psetc(color, 0, 0, 0x00010203);
    EXPECT_EQ(0x03, color.image[0]);
    EXPECT_EQ(0x02, color.image[1]);
    EXPECT_EQ(0x01, color.image[2]);
    EXPECT_EQ(0xEE, color.image[3]);
    psetc(color, 1, 1, 0x00FFFFFF);
    psetm(color, 1, 1, 0);
    // Pixel (1, 1) starts at byte (1 * 2 + 1) * 3 = 9 and ends at 11.
    EXPECT_EQ(0, color.image[9]);
    EXPECT_EQ(0xEE, color.image[12]);  // the spare byte
    psetg(color, 1, 1, 100);
    EXPECT_EQ(0xEE, color.image[12]);
}

TEST_F(ImglibPixel, SixteenBitWrites)
{
    allocAll(2, 1);
    psetc(deep16, 0, 0, 0x00FFFFFF);
    // The stored word is 0xFFDF: green's lowest bit stays 0, so white reads back with green 62 * 4
    // = 0xF8 rather than 0xFC.
    EXPECT_EQ(0xDF, deep16.image[0]);
    EXPECT_EQ(0xFF, deep16.image[1]);
    EXPECT_EQ(0x00F8F8F8u, pointc(deep16, 0, 0));
    psetm(deep16, 1, 0, 1);
    EXPECT_EQ(0xDF, deep16.image[2]);
    EXPECT_EQ(0xFF, deep16.image[3]);
    psetm(deep16, 1, 0, 0);
    EXPECT_EQ(0u, pointc(deep16, 1, 0));
}

TEST_F(ImglibPixel, GrayWrites)
{
    allocAll(2, 1);
    // Values outside 0 to 255 are clamped. Keeping only the low byte would turn 300 into 44.
    psetg(gray, 0, 0, 300);
    EXPECT_EQ(255, gray.image[0]);
    psetg(gray, 0, 0, -4);
    EXPECT_EQ(0, gray.image[0]);
    psetc(color, 0, 0, 0x00FF0000);
    psetg(color, 0, 0, 255);
    // Setting the gray of a coloured pixel keeps its tint. Red has gray 76, so each channel rises
    // by about 255 - 76 = 179: red is held at 255, while green and blue reach 178 and 180.
    EXPECT_EQ(0x00FFB2B4u, pointc(color, 0, 0));
    psetc(deep32, 0, 0, 0xAAFF0000);
    psetg(deep32, 0, 0, 255);
    // The top byte 0xAA does not survive a gray write.
    EXPECT_EQ(0x00FFB2B4u, pointc(deep32, 0, 0));
    psetm(deep32, 1, 0, 1);
    EXPECT_EQ(0x00FFFFFFu, pointc(deep32, 1, 0));
    psetm(gray, 1, 0, 1);
    EXPECT_EQ(255, gray.image[1]);
}

TEST_F(ImglibPixel, Clear)
{
    allocAll(10, 3);
    // Starts from a value other than 0, so that the clearing can be seen.
    std::memset(gray.image, 9, static_cast<size_t>(gray.size));
    imgClear(gray, 0);
    for (int i = 0; i < gray.size; i++) {
        EXPECT_EQ(0, gray.image[i]);
    }
    imgClear(mono, 0x00FFFFFF);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 10; x++) {
            EXPECT_EQ(1, pointm(mono, x, y));
        }
    }
    imgClear(color, 0x00102030);
    EXPECT_EQ(0x00102030u, pointc(color, 9, 2));
    EXPECT_EQ(0, color.image[color.size - 1]);  // the spare byte after the last pixel
}

}  // namespace
