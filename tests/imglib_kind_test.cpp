// What the library tells of a file it does not load: the format its first
// bytes name, for files made by ImageMagick in formats the library reads and
// in formats it does not, the layout a BMP's header names, and the size of a
// picture that the decoding limit refused.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

using namespace imglibtest;

const char *const CONVERT = "/usr/bin/convert";

class ImglibKind : public ImglibFileTest {
  protected:
    // The kind of the file at path by its first IMG_KIND_BYTES bytes.
    IMG_KIND kindOfFile(const std::string &path)
    {
        std::string bytes = readFile(path).substr(0, IMG_KIND_BYTES);
        return imgKindOf(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    }
    IMG_KIND kindOf(const std::string &bytes)
    {
        return imgKindOf(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    }
};

TEST_F(ImglibKind, NamesTheFormatsOfFilesImageMagickWrites)
{
    struct Made {
        const char *file;  // ImageMagick picks the format by the ending or prefix
        const char *format;
        int read;
        bool optional;  // a format whose ImageMagick delegate may be missing
    };
    const std::vector<Made> files = {
        {"a.png", "PNG", 1, false},       {"a.jpg", "JPEG", 1, false}, {"a.gif", "GIF", 1, false},
        {"a.bmp", "BMP", 1, false},       {"a.pgm", "PNM", 1, false},  {"a.ppm", "PNM", 1, false},
        {"a.pbm", "PNM", 1, false},       {"a.tif", "TIFF", 0, true},  {"a.webp", "WebP", 0, true},
        {"a.psd", "Photoshop", 0, false}, {"a.ico", "ICO", 0, false},  {"a.pam", "PAM", 0, false},
        {"a.jp2", "JPEG 2000", 0, true},
    };
    for (const Made &m : files) {
        std::string path = dir + "/" + m.file;
        RunResult made =
            runCommand(std::string(CONVERT) + " -size 16x8 gradient:black-white " + shellQuote(path));
        if (made.status != 0 && m.optional)
            continue;
        ASSERT_EQ(made.status, 0) << m.file << ": " << made.err;
        IMG_KIND kind = kindOfFile(path);
        ASSERT_NE(kind.format, nullptr) << m.file;
        EXPECT_STREQ(kind.format, m.format) << m.file;
        EXPECT_EQ(kind.read, m.read) << m.file;
    }
}

TEST_F(ImglibKind, NamesTheSignaturesOfFormatsItDoesNotRead)
{
    const std::vector<std::pair<std::string, const char *>> heads = {
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "WebP"},
        {std::string("II*\0", 4), "TIFF"},
        {std::string("MM\0*", 4), "TIFF"},
        {"qoif", "QOI"},
        {"8BPS", "Photoshop"},
        {std::string("\0\0\0\x1C"
                     "ftypavif",
                     12),
         "AVIF"},
        {std::string("\0\0\0\x18"
                     "ftypheic",
                     12),
         "HEIF"},
        {std::string("\xFF\x0A", 2), "JPEG XL"},
        {std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), "JPEG 2000"},
        {std::string("\0\0\1\0", 4), "ICO"},
        {"P7\nWIDTH 1\n", "PAM"},
        // WebP's mark stands behind RIFF's only.
        {std::string("RIFX\0\0\0\0WEBP", 12), nullptr},
        {"hello", nullptr},
        {"", nullptr},
        // Too short for the signature it starts.
        {std::string("\x89PNG", 4), nullptr},
        {"GIF8", nullptr},
    };
    for (const auto &[head, format] : heads) {
        IMG_KIND kind = kindOf(head);
        if (format == nullptr) {
            EXPECT_EQ(kind.format, nullptr) << head;
        } else {
            ASSERT_NE(kind.format, nullptr) << format;
            EXPECT_STREQ(kind.format, format);
            EXPECT_EQ(kind.read, 0) << format;
        }
    }
}

// A BMP's layout as the BMP reader reads its header: OS/2 1.x by its 12-byte
// header, OS/2 2.x by any other size from 16 to 64 bytes but Windows' 40, 52
// and 56, and the Windows layouts by their compression.
TEST_F(ImglibKind, TellsABmpsLayout)
{
    auto withHeaderSize = [](uint32_t size, uint16_t bits, uint32_t compression) {
        std::string s = bmpHeader(8, 8, bits, compression);
        s.replace(14, 4, std::string{static_cast<char>(size), 0, 0, 0});
        return s;
    };
    const struct {
        const char *what;
        std::string head;
        int layout;
        int bits;
    } cases[] = {
        {"24 bits", bmpHeader(8, 8, 24), IMG_BMP_PLAIN, 24},
        {"7 bits", bmpHeader(8, 8, 7), IMG_BMP_PLAIN, 7},
        {"bit fields", bmpHeader(8, 8, 16, 3), IMG_BMP_PLAIN, 16},
        {"RLE8", bmpHeader(8, 8, 8, 1), IMG_BMP_RLE8, 8},
        {"RLE4", bmpHeader(8, 8, 4, 2), IMG_BMP_RLE4, 4},
        {"a JPEG inside", bmpHeader(8, 8, 0, 4), IMG_BMP_HOLDS_JPEG, 0},
        {"a PNG inside", bmpHeader(8, 8, 0, 5), IMG_BMP_HOLDS_PNG, 0},
        {"CMYK", bmpHeader(8, 8, 32, 11), IMG_BMP_CMYK, 32},
        {"CMYK RLE4", bmpHeader(8, 8, 4, 13), IMG_BMP_CMYK, 4},
        {"OS/2 2.x of 16 bytes", withHeaderSize(16, 24, 0), IMG_BMP_OS2V2, 24},
        {"OS/2 2.x of 20 bytes, compression 4", withHeaderSize(20, 24, 4), IMG_BMP_OS2V2, 24},
        {"OS/2 2.x of 64 bytes", withHeaderSize(64, 1, 3), IMG_BMP_OS2V2, 1},
        {"V3 header of 56 bytes", withHeaderSize(56, 32, 3), IMG_BMP_PLAIN, 32},
        {"V5 header of 124 bytes, RLE8", withHeaderSize(124, 8, 1), IMG_BMP_RLE8, 8},
        {"cut short", bmpHeader(8, 8, 24).substr(0, 33), IMG_BMP_CUT_SHORT, 0},
    };
    for (const auto &c : cases) {
        IMG_KIND kind = kindOf(c.head);
        ASSERT_NE(kind.format, nullptr) << c.what;
        EXPECT_STREQ(kind.format, "BMP") << c.what;
        EXPECT_EQ(kind.read, 1) << c.what;
        EXPECT_EQ(kind.bmpLayout, c.layout) << c.what;
        EXPECT_EQ(kind.bmpBits, c.bits) << c.what;
    }
    // The OS/2 1.x header: 16-bit fields, the bit count at 24.
    std::string os2 = "BM";
    put32(&os2, 0);
    put32(&os2, 0);
    put32(&os2, 26);
    put32(&os2, 12);
    put16(&os2, 8);
    put16(&os2, 8);
    put16(&os2, 1);
    put16(&os2, 24);
    os2.append(16, '\0');
    IMG_KIND kind = kindOf(os2);
    EXPECT_EQ(kind.bmpLayout, IMG_BMP_OS2V1);
    EXPECT_EQ(kind.bmpBits, 24);

    // ImageMagick's OS/2 1.x BMP and its run-length one.
    std::string bmp2 = dir + "/os2.bmp", rle = dir + "/rle.bmp";
    ASSERT_EQ(runCommand(std::string(CONVERT) + " -size 16x8 gradient: BMP2:" + shellQuote(bmp2)).status, 0);
    EXPECT_EQ(kindOfFile(bmp2).bmpLayout, IMG_BMP_OS2V1);
    ASSERT_EQ(runCommand(std::string(CONVERT) +
                         " -size 16x8 xc:gray50 -type palette -compress RLE BMP3:" + shellQuote(rle))
                  .status,
              0);
    EXPECT_EQ(kindOfFile(rle).bmpLayout, IMG_BMP_RLE8);
}

// The size the decoding limit refused is kept for the caller's message, and
// replaced by the next refusal's.
TEST_F(ImglibKind, KeepsTheSizeThatTheDecodingLimitRefused)
{
    std::string rle = dir + "/rle.bmp", wide = dir + "/wide.bmp";
    writeFile(rle, bmpHeader(16385, 16385, 8, 1));
    writeFile(wide, bmpHeader(300000, 1000, 4, 2));
    int type = 0, width = -1, height = -1;
    EXPECT_EQ(imgLoadSize(rle.c_str(), &type, &width, &height), 0);
    EXPECT_EQ(imgGetError(), IMG_TOO_LARGE);
    EXPECT_EQ(width, -1) << "the sizes are left alone";
    IMG_OVERSIZE size = imgOversize();
    EXPECT_EQ(size.width, 16385u);
    EXPECT_EQ(size.height, 16385u);
    EXPECT_EQ(size.decodedBytes, 16385ull * 16385);

    imgSetError(IMG_NO_ERROR);
    EXPECT_EQ(imgLoadSize(wide.c_str(), &type, &width, &height), 0);
    EXPECT_EQ(imgGetError(), IMG_TOO_LARGE);
    size = imgOversize();
    EXPECT_EQ(size.width, 300000u);
    EXPECT_EQ(size.height, 1000u);
    EXPECT_EQ(size.decodedBytes, 300000ull * 1000);
}

}  // namespace
