// What the image library's tests share: a fixture that puts the library's
// process-wide state into one known setting and back, one with a scratch
// folder for files, an image owned for the length of a test, an image's
// pixels as lists that a failed comparison prints whole, and the
// little-endian fields of a file.
#ifndef GAMEPACK_TESTS_IMGLIB_FIXTURE_H
#define GAMEPACK_TESTS_IMGLIB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "testutil.h"

namespace imglibtest {

// The library's defaults, and whether a failure ends the process.
inline void resetLibrary(int exitOnError)
{
    imgParam.exit_on_error = exitOnError;
    imgParam.threshold = 128;
    imgParam.smooth = 0;
    imgSetError(IMG_NO_ERROR);
}

// Every test starts from the defaults, except that a failure returns its
// code instead of ending the test program; afterwards the scratch image is
// released and the defaults are back.
class ImglibTest : public ::testing::Test {
  protected:
    void SetUp() override { resetLibrary(0); }
    void TearDown() override
    {
        imgFreeTmp();
        resetLibrary(1);
    }
};

// An ImglibTest with a scratch folder of its own, removed after the test.
class ImglibFileTest : public ImglibTest {
  protected:
    void SetUp() override
    {
        ImglibTest::SetUp();
        dir = makeTempDir();
    }
    void TearDown() override
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        ImglibTest::TearDown();
    }
    std::string dir;
};

// An image owned for the length of a test; the sized one is allocated with
// imgAlloc, which must succeed.
struct Image : ImgOwner {
    Image() = default;
    Image(int type, int width, int height) { EXPECT_EQ(imgAlloc(&img, type, width, height), 1); }
};

using Colours = std::vector<pix>;
using Grays = std::vector<int>;

// Row y's colours, left to right.
inline Colours row(const IMG &img, int y)
{
    Colours r;
    for (int x = 0; x < img.width; x++)
        r.push_back(pointc(img, x, y));
    return r;
}

// All colours, rows top first.
inline Colours colours(const IMG &img)
{
    Colours all;
    for (int y = 0; y < img.height; y++) {
        Colours r = row(img, y);
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

// All gray levels, rows top first.
inline Grays grays(const IMG &img)
{
    Grays all;
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++)
            all.push_back(pointg(img, x, y));
    return all;
}

// The same type, size and colour at every pixel.
inline bool samePixels(const IMG &a, const IMG &b)
{
    return a.type == b.type && a.width == b.width && a.height == b.height && colours(a) == colours(b);
}

// Little-endian fields of a file's bytes, as BMP headers store them.
inline uint32_t byteAt(const std::string &bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]));
}

inline uint32_t le16(const std::string &bytes, size_t at)
{
    return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

inline uint32_t le32(const std::string &bytes, size_t at)
{
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

// Every pixel set to c.
inline void fillWith(const IMG &img, pix c)
{
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++)
            psetc(img, x, y, c);
}

}  // namespace imglibtest

#endif
