// Tests of the area and geometry operations: copying and moving areas,
// cutting out, mirroring, quarter turns and inversion, in place and across
// image types.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"

namespace {

using namespace imglibtest;

// Checks the image operations on tiny pictures by comparing whole rows with hand-worked results.
// Tests usually paint a source with a colour that depends on the coordinates, run one operation,
// then read the target back as full colours, so grey and mono images are compared in the same
// form. Operations that only write pixels take images by value, while those that may replace the
// target's size or buffer take a pointer to it. Many cases pass the same image as source and
// target, since the result must then not depend on pixels already overwritten.
class Area : public ImglibTest {};

// Distinct colours, so any misplaced pixel shows.
pix colourAt(int x, int y) { return static_cast<pix>(rgb2pix(10 + 40 * x, 20 + 30 * y, 5 * x + 7 * y)); }

// The image header is passed by value, yet the caller sees the pixels because the header points at
// the shared buffer. Writing goes through the colour setter, so a grey image receives converted
// values.
void fill(IMG img)
{
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++)
            psetc(img, x, y, colourAt(x, y));
}

TEST_F(Area, OverlappingCopySmearsAndMoveDoesNot)
{
    Image a(IMG_COLOR, 4, 1);
    fill(a.img);
    const pix p0 = colourAt(0, 0), p1 = colourAt(1, 0), p2 = colourAt(2, 0);
    // The copy runs left to right within one buffer: p0 lands in column 1, is read from there for
    // column 2, and so on, so p0 fills the row.
    imgCopyArea(a.img, 1, 0, a.img, 0, 0, 3, 1);
    EXPECT_EQ(row(a.img, 0), (std::vector<pix>{p0, p0, p0, p0}));

    fill(a.img);
    imgMoveArea(a.img, 1, 0, a.img, 0, 0, 3, 1);
    EXPECT_EQ(row(a.img, 0), (std::vector<pix>{p0, p0, p1, p2}));

    fill(a.img);
    // The target rectangle has zero size, yet three pixels still move: the extent comes from the
    // source rectangle.
    AREA d{1, 0, 0, 0}, s{0, 0, 3, 1};
    imgMoveAreaR(a.img, d, a.img, s);
    EXPECT_EQ(row(a.img, 0), (std::vector<pix>{p0, p0, p1, p2}));
}

TEST_F(Area, ReadsClampAndWritesClip)
{
    Image s(IMG_COLOR, 3, 3), d(IMG_COLOR, 4, 1);
    fill(s.img);
    // Source columns -2, -1 and 0 all read column 0. The fourth target pixel lies outside the
    // width of 3 and keeps its initial 0.
    imgCopyArea(d.img, 0, 0, s.img, -2, 0, 3, 1);
    const pix s00 = colourAt(0, 0);
    EXPECT_EQ(row(d.img, 0), (std::vector<pix>{s00, s00, s00, 0}));

    // A rectangle far larger than both images, and one placed at the edge of
    // the int range, finish at once and write only what lands inside.
    Image e(IMG_COLOR, 4, 1);
    imgCopyArea(e.img, 2, 0, s.img, 0, 0, INT_MAX, INT_MAX);
    EXPECT_EQ(row(e.img, 0), (std::vector<pix>{0, 0, colourAt(0, 0), colourAt(1, 0)}));
    imgCopyArea(e.img, INT_MAX - 1, INT_MAX - 1, s.img, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    // The rectangle covers columns INT_MIN to -2, so it ends left of the image. In the call
    // before, start plus width exceeds the int range, and nothing may wrap round into view.
    imgCopyArea(e.img, INT_MIN, 0, s.img, INT_MAX, 0, INT_MAX, 1);
    EXPECT_EQ(row(e.img, 0), (std::vector<pix>{0, 0, colourAt(0, 0), colourAt(1, 0)}));
    imgCopyArea(e.img, 0, 0, s.img, 0, 0, 0, 5);
    imgCopyArea(e.img, 0, 0, s.img, 0, 0, -3, 5);
    imgMoveArea(e.img, 0, 0, s.img, 0, 0, -3, 5);
    EXPECT_EQ(imgGetError(), IMG_NO_ERROR) << "an empty move allocates nothing";
    EXPECT_EQ(row(e.img, 0)[0], 0u);
}

TEST_F(Area, CopyConvertsBetweenTypes)
{
    Image c(IMG_COLOR, 3, 1), g(IMG_GRAY, 3, 1), m(IMG_MONO, 3, 1);
    psetc(c.img, 0, 0, 0x00FF0000);  // luminance 76
    psetc(c.img, 1, 0, 0x00808080);  // 128: black in mono at the threshold
    psetc(c.img, 2, 0, 0x00818181);  // 129: white
    imgCopyArea(g.img, 0, 0, c.img, 0, 0, 3, 1);
    // A grey pixel reads back with its level in all three channels, so 76 becomes 0x4C4C4C.
    EXPECT_EQ(row(g.img, 0), (std::vector<pix>{0x004C4C4C, 0x00808080, 0x00818181}));
    imgCopyArea(m.img, 0, 0, c.img, 0, 0, 3, 1);
    EXPECT_EQ(row(m.img, 0), (std::vector<pix>{0, 0, 0x00FFFFFF}));

    // A move passes through the source's type: mono source, colour target.
    Image t(IMG_COLOR, 3, 1);
    imgMoveArea(t.img, 0, 0, m.img, 0, 0, 3, 1);
    EXPECT_EQ(row(t.img, 0), (std::vector<pix>{0, 0, 0x00FFFFFF}));
}

TEST_F(Area, AllocCopyAreaCutsOut)
{
    Image s(IMG_COLOR, 3, 3);
    fill(s.img);
    Image d;
    imgAllocCopyArea(&d.img, s.img, 1, 1, 2, 2);
    ASSERT_EQ(d.img.width, 2);
    ASSERT_EQ(d.img.type, IMG_COLOR);
    EXPECT_EQ(row(d.img, 0), (std::vector<pix>{colourAt(1, 1), colourAt(2, 1)}));
    EXPECT_EQ(row(d.img, 1), (std::vector<pix>{colourAt(1, 2), colourAt(2, 2)}));

    // Reuses the 2x2 result as target, which must grow to 4x2. Source columns 1 to 4 are asked
    // for, and 3 and 4 clamp to column 2.
    imgAllocCopyAreaR(&d.img, s.img, AREA{1, 1, 4, 2});
    ASSERT_EQ(d.img.width, 4);
    EXPECT_EQ(row(d.img, 0),
              (std::vector<pix>{colourAt(1, 1), colourAt(2, 1), colourAt(2, 1), colourAt(2, 1)}));

    // In place: the source is read from the scratch copy.
    Image a(IMG_GRAY, 3, 3);
    fill(a.img);
    // Read before the call, because afterwards the image is 1x1 and this position no longer
    // exists.
    pix centre = pointc(a.img, 1, 1);
    imgAllocCopyArea(&a.img, a.img, 1, 1, 1, 1);
    ASSERT_EQ(a.img.width, 1);
    EXPECT_EQ(pointc(a.img, 0, 0), centre);
}

TEST_F(Area, CopyAreaRUsesOnlyTheDestinationCorner)
{
    Image s(IMG_COLOR, 2, 2), d(IMG_COLOR, 8, 8);
    fill(s.img);
    // The 2x2 block covers columns 5 to 6 and rows 6 to 7; the 99s have no effect. The zero checks
    // probe the pixels just right and left of it.
    imgCopyAreaR(d.img, AREA{5, 6, 99, 99}, s.img, AREA{0, 0, 2, 2});
    EXPECT_EQ(pointc(d.img, 5, 6), colourAt(0, 0));
    EXPECT_EQ(pointc(d.img, 6, 7), colourAt(1, 1));
    EXPECT_EQ(pointc(d.img, 7, 7), 0u);
    EXPECT_EQ(pointc(d.img, 4, 6), 0u);
}

TEST_F(Area, QuarterTurns)
{
    Image s(IMG_COLOR, 3, 2);
    fill(s.img);
    Image d;
    // One turn is clockwise: target (x, y) comes from source (y, height - 1 - x), so (0, 0) takes
    // (0, 1).
    imgRotate(&d.img, s.img, 1);
    ASSERT_EQ(d.img.width, 2);
    ASSERT_EQ(d.img.height, 3);
    EXPECT_EQ(row(d.img, 0), (std::vector<pix>{colourAt(0, 1), colourAt(0, 0)}));
    EXPECT_EQ(row(d.img, 2), (std::vector<pix>{colourAt(2, 1), colourAt(2, 0)}));

    Image ccw;
    imgRotate(&ccw.img, s.img, 3);
    ASSERT_EQ(ccw.img.width, 2);
    EXPECT_EQ(row(ccw.img, 0), (std::vector<pix>{colourAt(2, 0), colourAt(2, 1)}));
    EXPECT_EQ(row(ccw.img, 2), (std::vector<pix>{colourAt(0, 0), colourAt(0, 1)}));

    // Four quarter turns, one at a time and in place, give the picture back.
    Image r(IMG_COLOR, 3, 2);
    fill(r.img);
    // Each pass swaps width and height, 3x2 to 2x3 and back, with the source buffer also being the
    // target.
    for (int i = 0; i < 4; i++)
        imgRotate(&r.img, r.img, 1);
    EXPECT_TRUE(samePixels(r.img, s.img));

    Image half, mirrored;
    imgRotate(&half.img, s.img, 6);  // 6 % 4 == 2
    imgMirror(&mirrored.img, s.img, 1, 1);
    EXPECT_TRUE(samePixels(half.img, mirrored.img));
    EXPECT_EQ(pointc(half.img, 0, 0), colourAt(2, 1));

    // In C++ -4 % 4 is 0, so a negative multiple of four copies just like 0 and 4.
    for (int n : {4, -4, 0}) {
        Image copy;
        imgRotate(&copy.img, s.img, n);
        EXPECT_TRUE(samePixels(copy.img, s.img)) << n;
        EXPECT_NE(copy.img.image, s.img.image) << "a copy, not a shared buffer";
    }
}

TEST_F(Area, NegativeRemainderLeavesDestinationAlone)
{
    Image s(IMG_COLOR, 3, 2), d(IMG_GRAY, 5, 5);
    fill(s.img);
    psetg(d.img, 0, 0, 77);
    unsigned char *before = d.img.image;
    // The remainder keeps the sign of n, so -5 gives -1, which is not treated as three turns. The
    // unchanged pointer shows that the target was not even reallocated.
    for (int n : {-1, -2, -3, -5}) {
        imgRotate(&d.img, s.img, n);
        EXPECT_EQ(d.img.image, before) << n;
        EXPECT_EQ(d.img.width, 5) << n;
        EXPECT_EQ(pointg(d.img, 0, 0), 77) << n;
    }
}

TEST_F(Area, MirrorAxes)
{
    Image s(IMG_COLOR, 3, 2);
    fill(s.img);
    Image lr, tb;
    imgMirror(&lr.img, s.img, 1, 0);
    imgMirror(&tb.img, s.img, 0, 1);
    EXPECT_EQ(row(lr.img, 0), (std::vector<pix>{colourAt(2, 0), colourAt(1, 0), colourAt(0, 0)}));
    EXPECT_EQ(row(tb.img, 0), row(s.img, 1));
    EXPECT_EQ(row(tb.img, 1), row(s.img, 0));

    imgMirror(&s.img, s.img, 1, 0);  // in place
    EXPECT_TRUE(samePixels(s.img, lr.img));
}

TEST_F(Area, InvertTwiceRestores)
{
    for (int type : {IMG_GRAY, IMG_COLOR}) {
        Image s(type, 5, 3), once, twice;
        fill(s.img);
        imgInv(&once.img, s.img);
        // The mask keeps the unused top byte zero. In colour, 0x0032320C at (1, 1) becomes
        // 0x00CDCDF3.
        EXPECT_EQ(pointc(once.img, 1, 1), ~pointc(s.img, 1, 1) & 0x00FFFFFFu) << type;
        imgInv(&twice.img, once.img);
        EXPECT_TRUE(samePixels(twice.img, s.img)) << type;
    }
    Image m(IMG_MONO, 2, 1);
    psetm(m.img, 0, 0, 1);
    imgInv(&m.img, m.img);
    EXPECT_EQ(row(m.img, 0), (std::vector<pix>{0, 0x00FFFFFF}));
    imgInv(&m.img, m.img);
    EXPECT_EQ(row(m.img, 0), (std::vector<pix>{0x00FFFFFF, 0}));
}

TEST_F(Area, WrongSourceMakesNothing)
{
    IMG wrong = imgNull;
    wrong.type = 9;
    Image d(IMG_GRAY, 2, 2);
    unsigned char *before = d.img.image;
    // The target already holds pixels, so a rejected source must be noticed before the old buffer
    // is released or resized. The final pointer and width checks cover all four calls.
    imgMirror(&d.img, wrong, 1, 0);
    EXPECT_EQ(imgGetError(), IMG_WRONG_IMAGE);
    imgInv(&d.img, wrong);
    imgRotate(&d.img, wrong, 1);
    imgAllocCopyArea(&d.img, wrong, 0, 0, 1, 1);
    EXPECT_EQ(d.img.image, before);
    EXPECT_EQ(d.img.width, 2);
}

}  // namespace
