// Face patterns, the loading of face files, and packed graphic chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "builder_fixtures.h"
#include "driver/pictures.h"
#include "encode/graph.h"
#include "encode/pattern.h"
#include "imglib.h"

namespace {

// The builder reads failures as return values, as these tests do.
const bool quiet = (imgParam.exit_on_error = 0, true);

std::vector<int> patternOf(int width, int height, const std::function<int(int, int)> &gray)
{
    std::string path = makeTempDir() + "/face.pgm";
    writePgm(path, width, height, gray);
    std::vector<unsigned char> out(4096, 0xEE);
    ImgOwner face;
    EXPECT_EQ(loadFace(path, out.size(), face), PictureLoad::Loaded);
    std::size_t n = 0;
    EXPECT_EQ(makePat(out.data(), out.size(), face.img, n), PatResult::Written);
    return std::vector<int>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<int> repeat(std::size_t count, int value) { return std::vector<int>(count, value); }

std::vector<int> concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(FacePattern, BandsGroupsAndPlanes)
{
    EXPECT_EQ(patternOf(12, 8, [](int, int) { return WHITE; }), concat({{0x82}, repeat(12, 0)}));
    EXPECT_EQ(patternOf(6, 8, [](int, int) { return BLACK; }), concat({{0x81}, repeat(6, 0xFF)}));
    EXPECT_EQ(patternOf(6, 8, [](int, int y) { return y == 0 ? DARK : WHITE; }),
              concat({{0x01}, repeat(6, 0x01), repeat(6, 0x00)}));
    // Light gray sets plane 1 only.
    EXPECT_EQ(patternOf(6, 8, [](int, int y) { return y == 7 ? LIGHT : WHITE; }),
              concat({{0x01}, repeat(6, 0x00), repeat(6, 0x80)}));
    // The second band repeats row 9 below the image.
    EXPECT_EQ(patternOf(6, 10, [](int, int y) { return y == 9 ? BLACK : WHITE; }),
              concat({{0x81}, repeat(6, 0x00), {0x81}, repeat(6, 0xFE)}));
}

TEST(FacePattern, ThresholdsAreExclusive)
{
    struct Case {
        int gray;
        int plane0, plane1;
    };
    const Case cases[] = {{63, 0xFF, 0xFF},  {64, 0xFF, 0x00},  {159, 0xFF, 0x00},
                          {160, 0x00, 0xFF}, {223, 0x00, 0xFF}, {224, 0x00, 0x00}};
    for (const auto &c : cases) {
        std::vector<int> p = patternOf(6, 8, [&](int, int) { return c.gray; });
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p[1], c.plane0) << c.gray;
        if (c.plane0 == c.plane1)
            EXPECT_EQ(p.size(), 7u) << c.gray;
        else
            EXPECT_EQ(p[7], c.plane1) << c.gray;
    }
}

TEST(FacePattern, PartialGroupIsCountedAndFilledFromTheRightmostColumn)
{
    // 8 columns: two groups written and counted; columns 8 to 11 repeat column 7.
    EXPECT_EQ(patternOf(8, 8, [](int x, int) { return x == 7 ? BLACK : WHITE; }),
              concat({{0x82}, repeat(6, 0x00), {0x00}, repeat(5, 0xFF)}));
}

// A gray image of one value, made in memory.
struct FlatImage {
    ImgOwner owner;
    FlatImage(int width, int height, int gray)
    {
        EXPECT_EQ(imgAlloc(&owner.img, IMG_GRAY, width, height), 1);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++)
                psetg(owner.img, x, y, gray);
        }
    }
};

TEST(FacePattern, FailuresAreReported)
{
    std::vector<unsigned char> out(64, 0);
    std::size_t n = 0;
    EXPECT_EQ(makePat(out.data(), out.size(), FlatImage(6 * 128, 8, WHITE).owner.img, n), PatResult::BadSize);
    std::vector<unsigned char> big(1 + 6 * 127);
    EXPECT_EQ(makePat(big.data(), big.size(), FlatImage(6 * 127, 8, WHITE).owner.img, n), PatResult::Written);
    EXPECT_EQ(n, 1u + 6 * 127);
    EXPECT_EQ(big[0], 0x80 | 127);
    // Never more than the room given: two bands fit, the third does not.
    std::vector<unsigned char> small(20, 0xEE);
    EXPECT_EQ(makePat(small.data(), 14, FlatImage(6, 80, BLACK).owner.img, n), PatResult::NoRoom);
    EXPECT_EQ(small[13], 0xFF);
    EXPECT_EQ(small[14], 0xEE);
}

// The face file's header is judged before its pixels are read.
TEST(FaceLoad, FailuresAreReported)
{
    std::string dir = makeTempDir();
    ImgOwner face;
    EXPECT_EQ(loadFace(dir + "/missing.pgm", 64, face), PictureLoad::CannotLoad);
    writeFile(dir + "/junk.pgm", "not an image");
    EXPECT_EQ(loadFace(dir + "/junk.pgm", 64, face), PictureLoad::CannotLoad);
    writeFlatPgm(dir + "/wide.pgm", 6 * 128, 8, WHITE);
    EXPECT_EQ(loadFace(dir + "/wide.pgm", 1 << 20, face), PictureLoad::BadSize);
    writeFlatPgm(dir + "/widest.pgm", 6 * 127, 8, WHITE);
    ImgOwner widest;
    EXPECT_EQ(loadFace(dir + "/widest.pgm", 1 + 6 * 127, widest), PictureLoad::Loaded);
    EXPECT_EQ(widest.img.width, 6 * 127);
    // Ten bands of one plane need 70 bytes.
    writeFlatPgm(dir + "/tall.pgm", 6, 80, BLACK);
    ImgOwner tall;
    EXPECT_EQ(loadFace(dir + "/tall.pgm", 69, tall), PictureLoad::NoRoom);
    EXPECT_EQ(tall.img.image, nullptr);
    EXPECT_EQ(loadFace(dir + "/tall.pgm", 70, tall), PictureLoad::Loaded);
}

// A band of one plane whose column bytes are given: the pixel rows take
// black where the byte's bit is set and white where it is clear.
std::vector<int> chunkOf(const std::vector<int> &columns)
{
    IMG img = imgNull;
    int w = static_cast<int>(columns.size());
    EXPECT_EQ(imgAlloc(&img, IMG_GRAY, w, 8), 1);
    for (int x = 0; x < w; x++) {
        for (int k = 0; k < 8; k++)
            psetg(img, x, k, (columns[static_cast<std::size_t>(x)] >> k) & 1 ? BLACK : WHITE);
    }
    std::vector<unsigned char> out(maxChunkSize(w));
    int n = packLine(out.data(), img, 0, 0);
    EXPECT_EQ(n, w ? packLine(out.data(), img, 0, 1) : n);  // black and white: both planes alike
    imgFree(&img);
    return std::vector<int>(out.begin(), out.begin() + n);
}

TEST(PackLine, RunsLiteralsAndSlack)
{
    EXPECT_EQ(chunkOf(repeat(144, 0x00)), (std::vector<int>{0x19, 0x90, 0x00}));
    EXPECT_EQ(chunkOf(concat({repeat(3, 0xFF), repeat(141, 0x00)})),
              (std::vector<int>{0x18, 0x03, 0xFF, 0x8D, 0x00}));

    std::vector<int> alternating;
    for (int i = 0; i < 144; i++)
        alternating.push_back(i % 2 ? 0xFF : 0x00);
    std::vector<int> packed = chunkOf(alternating);
    ASSERT_EQ(packed.size(), 147u);
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x01);    // a literal of 113 bytes
    EXPECT_EQ(packed[115], 0xAF);  // then one of 31
    EXPECT_EQ(std::vector<int>(packed.begin() + 116, packed.end()),
              std::vector<int>(alternating.begin() + 113, alternating.end()));

    std::vector<int> threeAndOne;
    for (int i = 0; i < 36; i++)
        threeAndOne.insert(threeAndOne.end(), {0x11, 0x11, 0x11, 0x22});
    packed = chunkOf(threeAndOne);
    EXPECT_EQ(packed.size(), 145u);
    EXPECT_EQ(packed[0], 0x00);

    EXPECT_EQ(chunkOf({0x42}), (std::vector<int>{0x20, 0x91, 0x42}));
    EXPECT_EQ(chunkOf({0x42, 0x42}), (std::vector<int>{0x20, 0x92, 0x42, 0x42}));
    EXPECT_EQ(chunkOf({0x42, 0x42, 0x42}), (std::vector<int>{0x20, 0x03, 0x42}));
    // Two equal bytes stay in the literal; a run starts only at three.
    EXPECT_EQ(chunkOf({1, 1, 2, 3, 3, 3}), (std::vector<int>{0x20, 0x93, 1, 1, 2, 0x03, 3}));
}

TEST(PackLine, PlanesAndTheLastBandRepeatTheBottomRow)
{
    IMG img = imgNull;
    ASSERT_EQ(imgAlloc(&img, IMG_GRAY, 3, 9), 1);
    for (int x = 0; x < 3; x++) {
        for (int y = 0; y < 9; y++)
            psetg(img, x, y, y == 8 ? LIGHT : WHITE);
    }
    unsigned char out[8];
    ASSERT_EQ(packLine(out, img, 8, 0), 3);
    EXPECT_EQ(out[2], 0x00);
    ASSERT_EQ(packLine(out, img, 8, 1), 3);
    EXPECT_EQ(out[1], 0x03);
    EXPECT_EQ(out[2], 0xFF);  // row 8 repeated down the band
    imgFree(&img);
}

// A gray band is packed from its rows; a picture of any other depth must
// pack as the same picture in gray does, plane by plane and band by band,
// the bands below the picture's bottom included.
TEST(PackLine, EveryDepthPacksAsItsGrays)
{
    struct Case {
        int type, width, height;
    };
    for (const Case &c : {Case{IMG_COLOR, 144, 21}, Case{IMG_MONO, 37, 9}, Case{IMG_COLOR, 5, 3}}) {
        ImgOwner picture, gray;
        ASSERT_EQ(imgAlloc(&picture.img, c.type, c.width, c.height), 1);
        unsigned seed = 7;
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                seed = seed * 1103515245u + 12345u;
                // Runs of equal pixels and single ones, across every cut-off.
                pix v = (seed >> 16) % 3 == 0 ? 0x404040u : (seed >> 8) & 0xFFFFFFu;
                psetc(picture.img, x, y, v);
            }
        }
        imgConv(&gray.img, picture.img, IMG_GRAY, imgParam.threshold);
        ASSERT_EQ(gray.img.bpp, 8);
        for (int plane = 0; plane < 2; plane++) {
            for (int y = 0; y < c.height + 8; y += 8) {
                std::vector<unsigned char> a(maxChunkSize(c.width)), b(a.size());
                int n = packLine(a.data(), picture.img, y, plane);
                ASSERT_EQ(packLine(b.data(), gray.img, y, plane), n) << c.type << " band " << y / 8;
                EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, b.begin())) << c.type << " band " << y / 8;
            }
        }
    }
}

}  // namespace
