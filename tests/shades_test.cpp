// The shade rules on their own: small pictures dithered pixel by pixel as
// worked out by hand, what dithering must keep (the four display grays, a
// picture's brightness, the same image every time), the cut-offs between
// four colours.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "encode/planes.h"
#include "driver/options.h"
#include "encode/shades.h"
#include "imglib.h"

namespace {

using Rows = std::vector<std::vector<int>>;

// The ordered dither's threshold matrix repeats every this many pixels each way.
constexpr int BAYER_TILE = 8;

// A gray picture holding rows, top first.
struct Picture {
    ImgOwner owner;
    explicit Picture(const Rows &rows)
    {
        int height = static_cast<int>(rows.size());
        int width = height > 0 ? static_cast<int>(rows[0].size()) : 0;
        EXPECT_TRUE(imgAlloc(&owner.img, IMG_GRAY, width, height));
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++)
                psetg(owner.img, x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
        }
    }
    Rows rows() const
    {
        Rows r(static_cast<std::size_t>(owner.img.height));
        for (int y = 0; y < owner.img.height; y++) {
            for (int x = 0; x < owner.img.width; x++)
                r[static_cast<std::size_t>(y)].push_back(pointg(owner.img, x, y));
        }
        return r;
    }
};

Rows shaded(const Rows &rows, const Shades &shades)
{
    Picture p(rows);
    shadePicture(p.owner.img, shades);
    return p.rows();
}

Rows dithered(const Rows &rows, Dither dither) { return shaded(rows, Shades{DEFAULT_CUTOFFS, dither}); }

Rows flat(int width, int height, int gray)
{
    return Rows(static_cast<std::size_t>(height), std::vector<int>(static_cast<std::size_t>(width), gray));
}

// Grays rising by dx to the right and dy down, wrapping at 256.
Rows slope(int width, int height, int dx, int dy)
{
    Rows rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            rows[static_cast<std::size_t>(y)].push_back((x * dx + y * dy) % 256);
    }
    return rows;
}

double mean(const Rows &rows)
{
    double sum = 0;
    std::size_t n = 0;
    for (const auto &row : rows) {
        for (int v : row) {
            sum += v;
            n++;
        }
    }
    return n ? sum / static_cast<double>(n) : 0;
}

struct DitherCase {
    const char *what;
    Rows in;
    Rows out;
};

TEST(Dither, OrderedPicturesWorkedByHand)
{
    // A gray g at matrix entry m takes the upper of its two shades when
    // 384 * g + 255 * (2 * m + 1) reaches the next multiple of 32640.
    const DitherCase cases[] = {
        // 49152 + 255 * (2m + 1) reaches 65280 for m >= 32: row 0 of the
        // matrix is 0 32 8 40 2 34 10 42, and column 8 starts it again.
        {"mid gray along the top row, past the matrix's width",
         {{128, 128, 128, 128, 128, 128, 128, 128, 128}},
         {{85, 170, 85, 170, 85, 170, 85, 170, 85}}},
        // 24576 + 255 reaches 32640 only where m is not 0.
        {"a gray just at the first cut-off", {{64, 64}, {64, 64}}, {{0, 85}, {85, 85}}},
        // 76800 + 255 * (2m + 1) reaches 97920 for m >= 41: column 0 of the
        // matrix is 0 48 12 60 3 51 15 63.
        {"light gray down the left column",
         {{200}, {200}, {200}, {200}, {200}, {200}, {200}, {200}},
         {{170}, {255}, {170}, {255}, {170}, {255}, {170}, {255}}},
        // 384 + 255 * 65 stays below 32640; 97536 + 255 * 65 passes 97920.
        {"the darkest and lightest grays but one", {{1, 254}, {254, 1}}, {{0, 255}, {255, 0}}},
    };
    for (const DitherCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dithered(c.in, Dither::Ordered), c.out);
    }
}

TEST(Dither, DiffusionPicturesWorkedByHand)
{
    const DitherCase cases[] = {
        // 128 -> 170 (e -42, right gets -294 / 16 = -18); 110 -> 85 (e 25,
        // right 10); 138 -> 170 (e -32, right -14); 114 -> 85.
        {"mid gray along a row", {{128, 128, 128, 128}}, {{170, 85, 170, 85}}},
        // (0,0) 128 -> 170, e -42: right -18, below -13, below right -2.
        // (1,0) 110 -> 85, e 25: below left 4, below 7. (0,1) 128 - 13 + 4 =
        // 119 -> 85, e 34: right 14. (1,1) 128 - 2 + 7 + 14 = 147 -> 170.
        {"mid gray in a square, every share used", {{128, 128}, {128, 128}}, {{170, 85}, {85, 170}}},
        // 50 -> 85, e -35: right gets -245 / 16, which truncates to -15, so
        // 58 - 15 = 43 reaches dark gray; rounded down it would be 42, black.
        {"a negative share truncates toward zero", {{50, 58}}, {{85, 85}}},
        // 0 - 15 = -15 is black with the error -15 itself, not of the
        // clamped 0: right gets -6, and 48 - 6 = 42 stays black.
        {"the error of a value below black", {{50, 0, 48}}, {{85, 0, 0}}},
        // (1,0) 100 -> 85, e 15: below left 45 / 16 = 2 lifts (0,1) to 43,
        // dark gray, e -42; its right share -18 takes (1,1) 39 + 4 - 18 = 25 to black.
        {"the share below left", {{0, 100}, {41, 39}}, {{0, 85}, {85, 0}}},
        // (1,0) 40 -> 0, e 40: its right share leaves the picture and must
        // not reach (0,1), which gets only the 7 below left: 37, black.
        {"error off the right edge is dropped", {{0, 40}, {30, 0}}, {{0, 0}, {0, 0}}},
    };
    for (const DitherCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dithered(c.in, Dither::Diffusion), c.out);
    }
}

TEST(Dither, TheFourDisplayGraysStayAsTheyAre)
{
    // Pixel art drawn in the display's grays, in every neighbourhood.
    Rows art(16, std::vector<int>(19));
    for (std::size_t y = 0; y < art.size(); y++) {
        for (std::size_t x = 0; x < art[y].size(); x++)
            art[y][x] = SHADE_GRAYS[(x * 7 + y * y * 3 + x * y) % SHADES];
    }
    for (Dither d : {Dither::None, Dither::Ordered, Dither::Diffusion}) {
        SCOPED_TRACE(static_cast<int>(d));
        EXPECT_EQ(dithered(art, d), art);
        for (int gray : SHADE_GRAYS)
            EXPECT_EQ(dithered(flat(9, 9, gray), d), flat(9, 9, gray));
    }
}

TEST(Dither, OnlyTheFourDisplayGraysComeOut)
{
    Rows noise(24, std::vector<int>(30));
    unsigned seed = 7;
    for (auto &row : noise) {
        for (int &v : row) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<int>(seed >> 16) % 256;
        }
    }
    for (Dither d : {Dither::Ordered, Dither::Diffusion}) {
        for (const auto &row : dithered(noise, d)) {
            for (int v : row)
                EXPECT_TRUE(v == 0 || v == 85 || v == 170 || v == 255) << v;
        }
    }
}

TEST(Dither, KeepsAPicturesBrightness)
{
    // The ramp of a graphic 108 rows high: without dithering its mean falls
    // to 106 (the wide dark band); dithered it stays within a few levels.
    Rows ramp;
    for (int y = 0; y < 108; y++)
        ramp.push_back(std::vector<int>(144, y * 255 / 107));
    double want = mean(ramp);
    EXPECT_GT(std::abs(mean(dithered(ramp, Dither::None)) - want), 10);
    for (Dither d : {Dither::Ordered, Dither::Diffusion}) {
        SCOPED_TRACE(static_cast<int>(d));
        EXPECT_NEAR(mean(dithered(ramp, d)), want, 2);
        // Every flat gray too, on a patch of two matrix tiles each way.
        for (int gray = 0; gray < 256; gray++)
            EXPECT_NEAR(mean(dithered(flat(16, 16, gray), d)), gray, 4) << gray;
    }
}

TEST(Dither, OrderedKeepsEqualAreasEqual)
{
    // Two bands of the same flat gray, 8 rows apart: their pixels, and so
    // their chunks, are the same.
    Rows out = dithered(flat(20, 16, 100), Dither::Ordered);
    for (std::size_t y = 0; y < 8; y++)
        EXPECT_EQ(out[y], out[y + 8]);
}

TEST(Dither, OrderedTileAveragesItsGray)
{
    // The matrix's 64 thresholds split each step of 85 into 64 slices, one
    // in the middle of each: a tile of one flat gray is then as bright as
    // that gray to within half a slice, 85/128, and the four display grays
    // need no pixel of another shade.
    for (int gray = 0; gray < 256; gray++) {
        Rows tile = dithered(flat(BAYER_TILE, BAYER_TILE, gray), Dither::Ordered);
        int sum = 0;
        for (const auto &row : tile) {
            for (int v : row)
                sum += v;
        }
        int pixels = BAYER_TILE * BAYER_TILE;
        // |sum / pixels - gray| <= 85 / 128, in integers.
        EXPECT_LE(128 * std::abs(sum - pixels * gray), 85 * pixels) << gray;
    }
    for (int gray : SHADE_GRAYS)
        EXPECT_EQ(dithered(flat(BAYER_TILE, BAYER_TILE, gray), Dither::Ordered),
                  flat(BAYER_TILE, BAYER_TILE, gray));
}

// A record of another type shades as its pixels read: a colour picture of
// grays comes out as the gray picture of the same grays.
TEST(Dither, AColourPictureShadesAsItsGrays)
{
    Rows ramp = slope(21, 12, 13, 29);
    for (Dither d : {Dither::None, Dither::Ordered, Dither::Diffusion}) {
        SCOPED_TRACE(static_cast<int>(d));
        ImgOwner colour;
        ASSERT_TRUE(imgAlloc(&colour.img, IMG_COLOR, 21, 12));
        for (int y = 0; y < 12; y++) {
            for (int x = 0; x < 21; x++)
                psetc(colour.img, x, y,
                      0x010101u *
                          static_cast<pix>(ramp[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
        }
        shadePicture(colour.img, Shades{DEFAULT_CUTOFFS, d});
        Rows out(12);
        for (int y = 0; y < 12; y++) {
            for (int x = 0; x < 21; x++)
                out[static_cast<std::size_t>(y)].push_back(pointg(colour.img, x, y));
        }
        EXPECT_EQ(out, dithered(ramp, d));
    }
}

TEST(Dither, TheSamePictureGivesTheSameImage)
{
    Rows ramp = slope(37, 40, 7, 5);
    for (Dither d : {Dither::Ordered, Dither::Diffusion})
        EXPECT_EQ(dithered(ramp, d), dithered(ramp, d));
}

TEST(Dither, PicturesWithoutPixels)
{
    for (Dither d : {Dither::None, Dither::Ordered, Dither::Diffusion}) {
        EXPECT_EQ(dithered(Rows{}, d), Rows{});
        Picture p(Rows{});
        ASSERT_TRUE(imgAlloc(&p.owner.img, IMG_GRAY, 0, 3));
        shadePicture(p.owner.img, Shades{DEFAULT_CUTOFFS, d});
    }
}

TEST(Shades, CutoffsSortEveryGray)
{
    struct Case {
        Cutoffs cutoffs;
        std::vector<std::pair<int, int>> grayShade;
    };
    const Case cases[] = {
        {DEFAULT_CUTOFFS, {{0, 0}, {63, 0}, {64, 1}, {159, 1}, {160, 2}, {223, 2}, {224, 3}, {255, 3}}},
        {{1, 2, 255}, {{0, 0}, {1, 1}, {2, 2}, {254, 2}, {255, 3}}},
        {{58, 111, 151}, {{57, 0}, {58, 1}, {110, 1}, {111, 2}, {150, 2}, {151, 3}}},
    };
    for (const Case &c : cases) {
        for (auto [gray, shade] : c.grayShade) {
            EXPECT_EQ(shadeOf(gray, c.cutoffs), shade) << gray;
            EXPECT_EQ(shaded({{gray}}, Shades{c.cutoffs, Dither::None}),
                      Rows{{SHADE_GRAYS[static_cast<std::size_t>(shade)]}})
                << gray;
        }
    }
}

TEST(Shades, DefaultCutoffsKeepEveryPlane)
{
    // Bringing a picture to its shades first changes none of its plane bits,
    // so a build without options is the same as ever.
    for (int gray = 0; gray < 256; gray++) {
        int shadeGray = shaded({{gray}}, Shades{})[0][0];
        EXPECT_EQ(planeBit(shadeGray, 0), planeBit(gray, 0)) << gray;
        EXPECT_EQ(planeBit(shadeGray, 1), planeBit(gray, 1)) << gray;
    }
}

TEST(Shades, ColoursMapToTheirOwnShades)
{
    struct Case {
        const char *text;
        std::array<int, SHADES> luminances;
        Cutoffs cutoffs;
    };
    const Case cases[] = {
        // The handheld's four greens, darkest first.
        {"#0f380f,#306230,#8bac0f,#9bbc0f", {39, 77, 144, 158}, {58, 111, 151}},
        {"#000000,#555555,#AAAAAA,#ffffff", {0, 85, 170, 255}, {43, 128, 213}},
        // Neighbours one apart: each cut-off is the lighter one's luminance.
        {"#000000,#010101,#020202,#030303", {0, 1, 2, 3}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Cutoffs cutoffs{};
        std::array<int, SHADES> luminances{};
        ASSERT_EQ(readLevels(c.text, cutoffs, luminances), LevelsFault::None);
        EXPECT_EQ(luminances, c.luminances);
        EXPECT_EQ(cutoffs, c.cutoffs);
        for (int shade = 0; shade < SHADES; shade++) {
            int y = c.luminances[static_cast<std::size_t>(shade)];
            EXPECT_EQ(shadeOf(y, cutoffs), shade);
            // A gray halfway between two neighbours goes to the lighter one;
            // one step darker, to the darker one.
            if (shade > 0) {
                int below = c.luminances[static_cast<std::size_t>(shade - 1)];
                if ((below + y) % 2 == 0) {
                    EXPECT_EQ(shadeOf((below + y) / 2, cutoffs), shade);
                }
                EXPECT_EQ(shadeOf((below + y + 1) / 2 - 1, cutoffs), shade - 1);
            }
        }
    }
}

TEST(Shades, DitheringGoesWithTheDefaultCutoffsOnly)
{
    EXPECT_TRUE(shadesAgree(Shades{}));
    EXPECT_TRUE(shadesAgree(Shades{{10, 20, 30}, Dither::None}));
    EXPECT_TRUE(shadesAgree(Shades{DEFAULT_CUTOFFS, Dither::Ordered}));
    EXPECT_FALSE(shadesAgree(Shades{{10, 20, 30}, Dither::Ordered}));
    EXPECT_FALSE(shadesAgree(Shades{{64, 160, 223}, Dither::Diffusion}));
}

}  // namespace
