// Why a load failed: every loader keeps a short reason (imgGetReason) beside
// its error code, the public loaders report a refused file as
// IMG_CANNOT_LOAD, and the per-format loaders decline and refuse without a
// code, a missing file included.
#include <gtest/gtest.h>

#include <string>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

using namespace imglibtest;

class ImglibReason : public ImglibFileTest {
  protected:
    void TearDown() override
    {
        imgFree(&img);
        ImglibFileTest::TearDown();
    }
    IMG img = imgNull;
};

// An OS/2 2.x BMP of the full 64-byte header whose compression, 3, is
// OS/2's Huffman coding (Windows' bit fields): 2 x 1 pixels of 1 bit.
std::string os2HuffmanBmp()
{
    std::string s = "BM";
    put32(&s, 14 + 64 + 8 + 4);
    put32(&s, 0);
    put32(&s, 14 + 64 + 8);
    put32(&s, 64);
    put32(&s, 2);
    put32(&s, 1);
    put16(&s, 1);
    put16(&s, 1);
    put32(&s, 3);
    s.append(64 - 20, '\0');
    return s + std::string(8 + 4, '\x40');
}

TEST_F(ImglibReason, EveryRefusalSaysWhy)
{
    const struct {
        const char *name;
        std::string bytes;
        int (*load)(IMG *, const char *);  // the per-format loader that reads it
        const char *reason;
        const char *ownReason;  // what that loader says, when not the same
    } files[] = {
        {"TIFF", "II*" + std::string(20, '\0'), dibLoad, "not a PNM, BMP, PNG, JPEG or GIF file",
         "not a BMP file"},
        {"empty", "", ppmLoad, "not a PNM, BMP, PNG, JPEG or GIF file", "not a PNM file"},
        {"GIF without a frame", "GIF89a" + std::string(7, '\0') + ";", gifLoad, "GIF without a picture",
         nullptr},
        {"run-length 8 bits of 4-bit pixels", bmpHeader(2, 2, 4, 1) + std::string(64 + 16, '\0'), dibLoad,
         "run-length BMP of the wrong bit depth", nullptr},
        {"run-length 4 bits of 8-bit pixels", bmpHeader(2, 2, 8, 2) + std::string(1024 + 16, '\0'), dibLoad,
         "run-length BMP of the wrong bit depth", nullptr},
        {"OS/2 Huffman coding", os2HuffmanBmp(), dibLoad, "OS/2 BMP compression", nullptr},
        {"BMP of 7 bits", bmpHeader(2, 2, 7) + std::string(16, '\0'), dibLoad, "unknown BMP bit depth",
         nullptr},
        {"BMP compression RGB4", bmpHeader(2, 2, 24, 0x34424752u) + std::string(16, '\0'), dibLoad,
         "unknown BMP compression", nullptr},
        {"BMP of width 0", bmpHeader(0, 2, 24) + std::string(16, '\0'), dibLoad,
         "no width or height in the BMP header", nullptr},
        {"BMP row past the size limit", bmpHeader(0x40000000, 1, 24), dibLoad, "picture too large", nullptr},
        {"raw PPM cut short", "P6 4 4 255\n" + std::string(30, '\0'), ppmLoad, "cut short", nullptr},
        {"PGM of height 0", "P5 4 0 255\n", ppmLoad, "no width or height in the PNM header", nullptr},
        {"PPM past the size limit", "P6 1000000 1000 255\n", ppmLoad, "picture too large", nullptr},
    };
    std::string file = dir + "/bad";
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        writeFile(file, f.bytes);
        int type = 0, width = 0, height = 0;
        EXPECT_EQ(0, imgLoadSize(file.c_str(), &type, &width, &height));
        EXPECT_STREQ(f.reason, imgGetReason());
        EXPECT_EQ(0, imgLoad(&img, file.c_str()));
        EXPECT_EQ(IMG_CANNOT_LOAD, imgGetError());
        EXPECT_STREQ(f.reason, imgGetReason());
        EXPECT_EQ(0, imgLoadConv(&img, file.c_str(), IMG_GRAY, 144, 0));
        EXPECT_EQ(IMG_CANNOT_LOAD, imgGetError());
        EXPECT_STREQ(f.reason, imgGetReason());
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(0, f.load(&img, file.c_str()));
        EXPECT_EQ(IMG_NO_ERROR, imgGetError());
        EXPECT_STREQ(f.ownReason ? f.ownReason : f.reason, imgGetReason());
    }
}

// A missing file and a folder cannot be opened as pictures: every loader
// says so, and the per-format loaders set no code.
TEST_F(ImglibReason, WhatCannotBeOpened)
{
    for (const std::string &file : {dir + "/missing.bmp", dir}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(0, imgLoad(&img, file.c_str()));
        EXPECT_EQ(IMG_CANNOT_LOAD, imgGetError());
        EXPECT_STREQ("cannot open the file", imgGetReason());
        for (auto load : {ppmLoad, dibLoad, pngLoad, jpegLoad, gifLoad}) {
            imgSetError(IMG_NO_ERROR);
            EXPECT_EQ(0, load(&img, file.c_str()));
            EXPECT_EQ(IMG_NO_ERROR, imgGetError());
            EXPECT_STREQ("cannot open the file", imgGetReason());
        }
    }
}

// The reason belongs to the last load: a load that succeeds clears it, and so
// does an error set without one.
TEST_F(ImglibReason, ALoadThatSucceedsHasNoReason)
{
    EXPECT_STREQ("", imgGetReason());
    std::string bad = dir + "/bad.ppm", good = dir + "/good.pgm";
    writeFile(bad, "P6 4 4 255\n");
    writeFile(good, "P2 1 1 255 7\n");
    EXPECT_EQ(0, imgLoad(&img, bad.c_str()));
    EXPECT_STREQ("cut short", imgGetReason());
    EXPECT_EQ(1, imgLoad(&img, good.c_str()));
    EXPECT_STREQ("", imgGetReason());
    EXPECT_EQ(0, ppmLoad(&img, bad.c_str()));
    EXPECT_EQ(1, imgLoadConv(&img, good.c_str(), IMG_COLOR, 3, 0));
    EXPECT_STREQ("", imgGetReason());
    EXPECT_EQ(0, imgLoad(&img, bad.c_str()));
    imgSetError(IMG_NO_MEMORY);
    EXPECT_STREQ("", imgGetReason());
}

// With exit_on_error set, a public loader ends the process with the code's
// text alone; the per-format loaders return.
TEST_F(ImglibReason, ExitOnErrorKeepsTheCodesText)
{
    std::string bad = dir + "/bad.bmp";
    writeFile(bad, os2HuffmanBmp());
    EXPECT_EXIT(
        {
            imgParam.exit_on_error = 1;
            int loaded = dibLoad(&img, bad.c_str());
            std::fprintf(stderr, "dibLoad %d\n", loaded);
            (void)imgLoad(&img, bad.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(IMG_CANNOT_LOAD), "^dibLoad 0\nCannot load image\n$");
}

}  // namespace
