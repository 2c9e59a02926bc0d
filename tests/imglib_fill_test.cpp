// Tests of colour counting, colour masks and flood fill, including a fill of
// a serpentine maze of millions of one-pixel runs.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"

namespace {

using namespace imglibtest;

class Fill : public ImglibTest {};

constexpr pix WHITE = 0x00FFFFFF, RED = 0x00FF0000, BLACK = 0;

// ---- imgColors ----

TEST_F(Fill, ColorsOfTwoGrayPixels)
{
    Image g(IMG_GRAY, 2, 1);
    psetg(g.img, 1, 0, 255);
    std::array<pix, 4> colors{};
    std::array<int, 4> counts{9, 9, 9, 9};
    ASSERT_EQ(imgColors(g.img, colors.data(), counts.data(), 4), 2);
    EXPECT_EQ(colors[0], BLACK);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(colors[1], WHITE);  // home slot (3 * 0xFFFFFF) mod 4 = 1
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 0);
    EXPECT_EQ(counts[3], 0);
    EXPECT_EQ(imgColors(g.img, colors.data(), counts.data(), 1), 0) << "table too small";
    EXPECT_EQ(imgColors(g.img, colors.data(), counts.data(), 0), 0);
}

TEST_F(Fill, ColorsTableJustLargeEnough)
{
    Image c(IMG_COLOR, 3, 1);
    psetc(c.img, 0, 0, 0x00123456);
    psetc(c.img, 1, 0, 0x00ABCDEF);
    psetc(c.img, 2, 0, 0x00000001);
    std::array<pix, 3> colors{};
    std::array<int, 3> counts{};
    EXPECT_EQ(imgColors(c.img, colors.data(), counts.data(), 3), 3);
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 3);
    EXPECT_EQ(imgColors(c.img, colors.data(), counts.data(), 2), 0);
}

TEST_F(Fill, ColorsCompactionFillsHolesFromTheEnd)
{
    // n = 5: colour 1 has home slot 3, colour 6 also 3 (probes on to 4),
    // colour 3 home slot 4 (probes on, wrapping to 0). Slots 1 and 2 stay
    // free; compaction moves slot 4 into 1, then slot 3 into 2.
    Image c(IMG_COLOR, 6, 1);
    const pix pixels[6] = {1, 6, 6, 3, 1, 1};
    for (int x = 0; x < 6; x++)
        psetc(c.img, x, 0, pixels[x]);
    std::array<pix, 5> colors{};
    std::array<int, 5> counts{};
    ASSERT_EQ(imgColors(c.img, colors.data(), counts.data(), 5), 3);
    EXPECT_EQ(colors[0], 3u);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(colors[1], 6u);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(colors[2], 1u);
    EXPECT_EQ(counts[2], 3);
    EXPECT_EQ(counts[3], 0);
    EXPECT_EQ(counts[4], 0);
}

TEST_F(Fill, ColorsOfEmptyImage)
{
    Image e(IMG_COLOR, 0, 4);
    std::array<pix, 3> colors{};
    std::array<int, 3> counts{5, 5, 5};
    EXPECT_EQ(imgColors(e.img, colors.data(), counts.data(), 3), 0);
    EXPECT_EQ(counts, (std::array<int, 3>{0, 0, 0}));
}

TEST_F(Fill, ColorsCountEveryPixel)
{
    Image m(IMG_MONO, 13, 7);
    for (int x = 0; x < 13; x++)
        psetm(m.img, x, 3, 1);
    std::array<pix, 4> colors{};
    std::array<int, 4> counts{};
    ASSERT_EQ(imgColors(m.img, colors.data(), counts.data(), 4), 2);
    for (size_t i = 0; i < 2; i++)
        EXPECT_EQ(counts[i], colors[i] == WHITE ? 13 : 78);
}

// ---- imgMaskColor ----

TEST_F(Fill, MaskMarksListedColours)
{
    Image c(IMG_COLOR, 3, 1);
    psetc(c.img, 1, 0, RED);
    psetc(c.img, 2, 0, 0x00000001);  // almost black is not black
    const pix black[] = {BLACK};
    Image mask;
    imgMaskColor(&mask.img, c.img, black, 1);
    ASSERT_EQ(mask.img.type, IMG_COLOR);
    EXPECT_EQ(pointc(mask.img, 0, 0), WHITE);
    EXPECT_EQ(pointc(mask.img, 1, 0), BLACK);
    EXPECT_EQ(pointc(mask.img, 2, 0), BLACK);

    Image m(IMG_MONO, 4, 2);
    psetm(m.img, 1, 1, 1);
    const pix both[] = {WHITE, BLACK};
    imgMaskColor(&mask.img, m.img, both, 2);
    ASSERT_EQ(mask.img.type, IMG_MONO);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pointm(mask.img, x, y), 1);

    imgMaskColor(&mask.img, m.img, both, 0);
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(pointm(mask.img, x, 1), 0);

    Image g(IMG_GRAY, 2, 1);
    psetg(g.img, 0, 0, 0x80);
    const pix gray[] = {0x00808080};
    imgMaskColor(&g.img, g.img, gray, 1);  // in place
    EXPECT_EQ(pointg(g.img, 0, 0), 255);
    EXPECT_EQ(pointg(g.img, 1, 0), 0);
}

// ---- imgPaint ----

TEST_F(Fill, PaintAroundABlackCentre)
{
    Image a(IMG_COLOR, 3, 3);
    fillWith(a.img, WHITE);
    psetc(a.img, 1, 1, BLACK);
    imgPaint(a.img, 1, 1, WHITE, RED);  // the centre is not white: nothing
    EXPECT_EQ(pointc(a.img, 0, 0), WHITE);
    imgPaint(a.img, 0, 0, WHITE, RED);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(pointc(a.img, x, y), x == 1 && y == 1 ? BLACK : RED) << x << "," << y;
    imgPaint(a.img, -1, 0, RED, WHITE);
    imgPaint(a.img, 3, 0, RED, WHITE);
    EXPECT_EQ(pointc(a.img, 0, 0), RED) << "a start outside the image does nothing";
}

TEST_F(Fill, PaintIsFourConnected)
{
    // Two white regions that touch only at a corner.
    Image a(IMG_GRAY, 4, 4);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            psetg(a.img, x, y, 255);
            psetg(a.img, x + 2, y + 2, 255);
        }
    imgPaint(a.img, 0, 0, WHITE, 0x00404040);
    EXPECT_EQ(pointg(a.img, 1, 1), 0x40);
    EXPECT_EQ(pointg(a.img, 2, 2), 255);
    EXPECT_EQ(pointg(a.img, 3, 3), 255);
    EXPECT_EQ(pointg(a.img, 2, 0), 0);
}

TEST_F(Fill, PaintThatWouldChangeNothingReturns)
{
    // Each of these colours, stored in the image, reads back as from again;
    // painting must notice rather than loop.
    Image m(IMG_MONO, 5, 5);
    fillWith(m.img, WHITE);
    imgPaint(m.img, 2, 2, WHITE, 0x00C0C0C0);  // light: still white in mono
    EXPECT_EQ(pointc(m.img, 2, 2), WHITE);

    Image g(IMG_GRAY, 5, 5);
    imgPaint(g.img, 2, 2, BLACK, 0x00000001);  // luminance 0
    EXPECT_EQ(pointc(g.img, 0, 0), BLACK);

    IMG hi = imgNull;
    ASSERT_EQ(imgAlloc0(&hi, IMG_COLOR, 16, 4, 4), 1);
    fillWith(hi, WHITE);  // stored as 0xF8F8F8
    ASSERT_EQ(pointc(hi, 0, 0), 0x00F8F8F8u);
    imgPaint(hi, 0, 0, 0x00F8F8F8, WHITE);
    EXPECT_EQ(pointc(hi, 3, 3), 0x00F8F8F8u);
    imgPaint(hi, 0, 0, 0x00F8F8F8, RED);
    EXPECT_EQ(pointc(hi, 3, 3), 0x00F80000u);
    imgFree(&hi);

    // A gray fill with a colour paints its luminance.
    Image h(IMG_GRAY, 3, 1);
    imgPaint(h.img, 0, 0, BLACK, RED);
    EXPECT_EQ(pointg(h.img, 2, 0), 76);
}

// A vertical serpentine: open columns joined alternately at the bottom and
// the top, so that the region is one path of width-times-height/2 runs of a
// single pixel each.
TEST_F(Fill, SerpentineMaze)
{
    constexpr int N = 2000;
    Image maze(IMG_GRAY, N, N);
    for (int x = 0; x < N; x++) {
        if (x % 2 == 0) {
            for (int y = 0; y < N; y++)
                psetg(maze.img, x, y, 255);
        } else {
            int gap = (x / 2) % 2 == 0 ? N - 1 : 0;
            psetg(maze.img, x, gap, 255);
        }
    }
    imgPaint(maze.img, 0, 0, WHITE, 0x00808080);
    long painted = 0, wrong = 0;
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            int g = maze.img.image[y * maze.img.size_width + x];
            if (g == 0x80)
                painted++;
            else if (g != 0)
                wrong++;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(painted, long{N / 2} * N + N / 2);
}

}  // namespace
