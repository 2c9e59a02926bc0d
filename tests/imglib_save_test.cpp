// Tests of the BMP and PNM writers, saving by type and suffix, and imgInfo:
// exact bytes of small files, round trips through the library's readers and
// through ImageMagick and netpbm, and failed writes on a full disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

using namespace imglibtest;

// Fixture for the tests below. It adds only a way to name files inside dir, the directory it gets
// from ImglibFileTest.
class Save : public ImglibFileTest {
  protected:
    // Returns a new string, so path(...).c_str() is good only until the end of the full expression
    // it stands in. Tests that need the name longer keep the string in a variable first.
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

// A picture that shows row order, column order and channel order: every
// pixel differs from its neighbours, and mono pixels mix black and white.
pix patternColour(int x, int y)
{
    // The masks keep each channel in 0..255, because the products soon exceed a byte. Pixel (0, 0)
    // gives red 0, green 17, blue 200; pixel (1, 0) gives 37, 22 and 301 & 0xFF = 45.
    return static_cast<pix>(
        rgb2pix((x * 37 + y * 11) & 0xFF, (x * 5 + y * 53 + 17) & 0xFF, (x * 101 + y * 7 + 200) & 0xFF));
}

// Fills the image through its own type. A gray image is also set with psetc from a colour, so
// tests compare against what pointc reads back from the image and not against patternColour.
void fillPattern(IMG img)
{
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            // The mono pattern sets a white pixel when the remainder is 0, 1 or 2. In row 0 the
            // remainders for x = 0..3 are 0, 3, 6, 2, which gives white, black, black, white.
            if (img.type == IMG_MONO)
                psetm(img, x, y, (x * 3 + y * 5 + x * y) % 7 < 3);
            else
                psetc(img, x, y, patternColour(x, y));
        }
    }
}

// ---- exact bytes ----

TEST_F(Save, BmpOfOneColourPixel)
{
    // One 24-bit pixel takes 3 bytes, and the row is padded to 4. With 14 bytes of file header and
    // 40 of info header the file has 54 + 4 = 58 bytes.
    Image a(IMG_COLOR, 1, 1);
    psetc(a.img, 0, 0, 0x00123456);
    ASSERT_EQ(dibSave(a.img, path("a.bmp").c_str()), 1);
    std::string b = readFile(path("a.bmp"));
    ASSERT_EQ(b.size(), 58u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(le32(b, 2), 58u);  // bfSize
    EXPECT_EQ(le16(b, 6), 0u);
    EXPECT_EQ(le16(b, 8), 0u);
    EXPECT_EQ(le32(b, 10), 54u);  // bfOffBits
    EXPECT_EQ(le32(b, 14), 40u);  // biSize
    EXPECT_EQ(le32(b, 18), 1u);
    EXPECT_EQ(le32(b, 22), 1u);
    EXPECT_EQ(le16(b, 26), 1u);  // planes
    EXPECT_EQ(le16(b, 28), 24u);
    EXPECT_EQ(le32(b, 30), 0u);  // compression
    EXPECT_EQ(le32(b, 34), 4u);  // biSizeImage
    EXPECT_EQ(le32(b, 38), 3780u);
    EXPECT_EQ(le32(b, 42), 3780u);
    EXPECT_EQ(le32(b, 46), 0u);
    EXPECT_EQ(le32(b, 50), 0u);
    // The channels are stored blue first, so 0x123456 becomes 56 34 12, then one zero byte of
    // padding. The explicit length keeps that zero in the string.
    EXPECT_EQ(b.substr(54), std::string("\x56\x34\x12\x00", 4));
}

TEST_F(Save, BmpOfGrayImageHasRampAndBottomRowFirst)
{
    Image a(IMG_GRAY, 3, 2);
    const int rows[2][3] = {{0, 128, 255}, {1, 2, 3}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            psetg(a.img, x, y, rows[y][x]);
    ASSERT_EQ(dibSave(a.img, path("g.bmp").c_str()), 1);
    std::string b = readFile(path("g.bmp"));
    // The palette takes 256 * 4 = 1024 bytes, so the raster begins at 54 + 1024 = 1078. Two rows
    // of 3 pixels, each padded to 4 bytes, add 8.
    ASSERT_EQ(b.size(), 1086u);
    EXPECT_EQ(le32(b, 2), 1086u);
    EXPECT_EQ(le32(b, 10), 1078u);
    EXPECT_EQ(le16(b, 28), 8u);
    EXPECT_EQ(le32(b, 34), 8u);
    for (int i = 0; i < 256; i++) {
        std::string entry = b.substr(54 + 4 * static_cast<size_t>(i), 4);
        // Entry i must be the gray level i in all three colour bytes with a zero fourth byte, so
        // that the raster bytes can be the gray levels themselves.
        std::string want = {static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), '\0'};
        ASSERT_EQ(entry, want) << "palette entry " << i;
    }
    EXPECT_EQ(b.substr(1078), std::string("\x01\x02\x03\x00\x00\x80\xff\x00", 8));
}

TEST_F(Save, BmpOfMonoRowRepeatsLastPixel)
{
    Image a(IMG_MONO, 10, 1);
    // pixels 0..9: white except 1 and 9 black, so the padding bits are black
    for (int x = 0; x < 10; x++)
        psetm(a.img, x, 0, x != 1 && x != 9);
    ASSERT_EQ(dibSave(a.img, path("m.bmp").c_str()), 1);
    std::string b = readFile(path("m.bmp"));
    ASSERT_EQ(b.size(), 66u);
    EXPECT_EQ(le32(b, 10), 62u);
    EXPECT_EQ(le16(b, 28), 1u);
    // Two palette entries of 4 bytes, black and then white, so a set bit means white. They move
    // the raster from offset 54 to 62.
    EXPECT_EQ(b.substr(54, 8), std::string("\0\0\0\0\xff\xff\xff\0", 8));
    // The leftmost pixel is the highest bit. Pixels 0..7 are 1011 1111 = 0xBF; pixel 8 is 1 and
    // pixel 9 is 0, and the six spare bits repeat that 0, giving 0x80. Two zero bytes then fill
    // the row to 4.
    EXPECT_EQ(b.substr(62), std::string("\xbf\x80\x00\x00", 4));

    psetm(a.img, 9, 0, 1);  // now the padding bits repeat a white pixel
    ASSERT_EQ(dibSave(a.img, path("m.bmp").c_str()), 1);
    EXPECT_EQ(readFile(path("m.bmp")).substr(62), std::string("\xbf\xff\x00\x00", 4));
}

TEST_F(Save, PlainPnmText)
{
    Image g(IMG_GRAY, 3, 2);
    const int rows[2][3] = {{0, 128, 255}, {1, 2, 3}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            psetg(g.img, x, y, rows[y][x]);
    // Each value has a blank before it, the first of a line included, and each image row starts a
    // new line.
    ASSERT_EQ(ppmtxtSave(g.img, path("g.pgm").c_str()), 1);
    EXPECT_EQ(readFile(path("g.pgm")), "P2\n3 2\n255\n 0 128 255\n 1 2 3\n");

    Image m(IMG_MONO, 3, 1);
    psetm(m.img, 1, 0, 1);
    ASSERT_EQ(ppmtxtSave(m.img, path("m.pbm").c_str()), 1);
    // Plain PBM has no maximum value line, and 1 means black there. The stored pixels 0, 1, 0 are
    // therefore written as 1, 0, 1.
    EXPECT_EQ(readFile(path("m.pbm")), "P1\n3 1\n 1 0 1\n");

    Image c(IMG_COLOR, 2, 1);
    psetc(c.img, 0, 0, 0x00010203);
    psetc(c.img, 1, 0, 0x00FF8000);
    ASSERT_EQ(ppmtxtSave(c.img, path("c.ppm").c_str()), 1);
    EXPECT_EQ(readFile(path("c.ppm")), "P3\n2 1\n255\n 1 2 3 255 128 0\n");
}

// Splits the raster of a plain file into its lines' value counts.
std::vector<int> valuesPerLine(const std::string &text, int headerLines)
{
    std::istringstream in(text);
    std::string line;
    std::vector<int> counts;
    for (int i = 0; std::getline(in, line); i++) {
        if (i < headerLines)
            continue;
        // This is an EXPECT because the fatal ASSERT macros work only in functions returning void.
        // An empty line fails here too, since line[0] is then the terminating zero.
        EXPECT_EQ(line[0], ' ') << "every raster line begins with a blank";
        std::istringstream words(line);
        int v, n = 0;
        while (words >> v)
            n++;
        counts.push_back(n);
    }
    return counts;
}

TEST_F(Save, PlainPnmLineLengths)
{
    Image g(IMG_GRAY, 40, 2);
    ASSERT_EQ(ppmtxtSave(g.img, path("g.pgm").c_str()), 1);
    // A line holds at most 16 gray values and an image row never shares a line with the next. Each
    // row of 40 becomes 16 + 16 + 8, twice.
    EXPECT_EQ(valuesPerLine(readFile(path("g.pgm")), 3), (std::vector<int>{16, 16, 8, 16, 16, 8}));

    Image c(IMG_COLOR, 10, 1);
    fillPattern(c.img);
    ASSERT_EQ(ppmtxtSave(c.img, path("c.ppm").c_str()), 1);
    // Ten colour pixels are 30 values. The first line takes 18, which is six whole pixels, so no
    // pixel is split between lines.
    EXPECT_EQ(valuesPerLine(readFile(path("c.ppm")), 3), (std::vector<int>{18, 12}));

    Image m(IMG_MONO, 17, 1);
    ASSERT_EQ(ppmtxtSave(m.img, path("m.pbm").c_str()), 1);
    EXPECT_EQ(valuesPerLine(readFile(path("m.pbm")), 2), (std::vector<int>{16, 1}));
}

TEST_F(Save, RawPnmBytes)
{
    Image m(IMG_MONO, 10, 2);
    psetm(m.img, 0, 0, 1);
    psetm(m.img, 9, 1, 1);
    ASSERT_EQ(ppmbinSave(m.img, path("m.pbm").c_str()), 1);
    std::string b = readFile(path("m.pbm"));
    ASSERT_EQ(b.substr(0, 8), "P4\n10 2\n");
    // The header takes 8 bytes. Ten pixels need 2 bytes a row, with no further padding as BMP has,
    // so two rows add 4.
    ASSERT_EQ(b.size(), 12u);
    // 1 is black in PBM; bits beyond the width are written complemented too
    EXPECT_EQ(static_cast<unsigned char>(b[8]), 0x7F);
    // Row 0 has its only white pixel at x = 0, which clears the top bit of its first byte. Row 1
    // has it at x = 9, the second bit of its second byte: 1011 1111 = 0xBF.
    EXPECT_EQ(static_cast<unsigned char>(b[9]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(b[10]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(b[11]), 0xBF);

    Image c(IMG_COLOR, 2, 2);
    psetc(c.img, 0, 0, 0x00102030);
    psetc(c.img, 1, 1, 0x00AABBCC);
    ASSERT_EQ(ppmbinSave(c.img, path("c.ppm").c_str()), 1);
    std::string want = "P6\n2 2\n255\n";
    // The raster contains zero bytes, so the length must be given; without it the string would end
    // at the first zero. Raw PPM stores red first and the top row first, unlike the BMP files
    // above.
    want += std::string("\x10\x20\x30\0\0\0\0\0\0\xaa\xbb\xcc", 12);
    EXPECT_EQ(readFile(path("c.ppm")), want);

    Image g(IMG_GRAY, 3, 1);
    psetg(g.img, 0, 0, 9);
    psetg(g.img, 2, 0, 250);
    ASSERT_EQ(ppmbinSave(g.img, path("g.pgm").c_str()), 1);
    EXPECT_EQ(readFile(path("g.pgm")), std::string("P5\n3 1\n255\n\x09\x00\xfa", 14));
}

TEST_F(Save, EmptyImagesGetHeadersOnly)
{
    Image g(IMG_GRAY, 0, 2);
    ASSERT_EQ(ppmbinSave(g.img, path("g.pgm").c_str()), 1);
    EXPECT_EQ(readFile(path("g.pgm")), "P5\n0 2\n255\n");
    ASSERT_EQ(ppmtxtSave(g.img, path("g.txt").c_str()), 1);
    EXPECT_EQ(readFile(path("g.txt")), "P2\n0 2\n255\n");
    ASSERT_EQ(dibSave(g.img, path("g.bmp").c_str()), 1);
    std::string b = readFile(path("g.bmp"));
    // With no columns the headers and the gray palette are still written, 54 + 1024 bytes. The
    // image size field is 0, while the height field keeps its 2.
    EXPECT_EQ(b.size(), 1078u);
    EXPECT_EQ(le32(b, 34), 0u);
    EXPECT_EQ(le32(b, 22), 2u);

    Image c(IMG_COLOR, 5, 0);
    ASSERT_EQ(dibSave(c.img, path("c.bmp").c_str()), 1);
    EXPECT_EQ(readFile(path("c.bmp")).size(), 54u);
    ASSERT_EQ(ppmtxtSave(c.img, path("c.txt").c_str()), 1);
    EXPECT_EQ(readFile(path("c.txt")), "P3\n5 0\n255\n");
}

TEST_F(Save, WrongRecordsAreRefused)
{
    Image a(IMG_GRAY, 4, 4);
    // Each bad record is a copy of a.img with one field spoiled, so each refusal can be put down
    // to that field. The image a keeps its own record and buffer.
    IMG negative = a.img;
    negative.width = -4;
    IMG wrongType = a.img;
    wrongType.type = 4;
    IMG noBuffer = a.img;
    noBuffer.image = nullptr;
    for (const IMG &bad : {negative, wrongType, noBuffer}) {
        EXPECT_EQ(dibSave(bad, path("x.bmp").c_str()), 0);
        EXPECT_EQ(ppmtxtSave(bad, path("x.pgm").c_str()), 0);
        EXPECT_EQ(ppmbinSave(bad, path("x.pgm").c_str()), 0);
    }
    // A refused record must not leave a file behind, so the writer has to check the record before
    // it creates anything.
    EXPECT_FALSE(fileExists(path("x.bmp")));
    EXPECT_EQ(imgSave(negative, path("x.bmp").c_str(), IMG_SAVE_BMP), 0);
    EXPECT_EQ(imgGetError(), IMG_CANNOT_SAVE);
}

// ---- failed writes ----

TEST_F(Save, FullDiskIsAFailure)
{
    // On Linux /dev/full opens normally, but writes to it fail with "no space left on device".
    // This reaches the write errors without filling a real disk.
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (int type : {IMG_MONO, IMG_GRAY, IMG_COLOR}) {
        // Both sizes matter: if output is buffered, the few bytes of a 1 by 1 image may fail only
        // when the buffer is flushed or closed, while a 300 by 300 image can fail in the middle of
        // the raster.
        for (int size : {1, 300}) {
            Image a(type, size, size);
            EXPECT_EQ(dibSave(a.img, "/dev/full"), 0) << type << " " << size;
            EXPECT_EQ(ppmtxtSave(a.img, "/dev/full"), 0) << type << " " << size;
            EXPECT_EQ(ppmbinSave(a.img, "/dev/full"), 0) << type << " " << size;
            for (int saveType : {IMG_SAVE_PNM_RAW, IMG_SAVE_PNM_PLAIN, IMG_SAVE_BMP}) {
                // Clears the error first, so that the code checked below can come only from this
                // call.
                imgSetError(IMG_NO_ERROR);
                EXPECT_EQ(imgSave(a.img, "/dev/full", saveType), 0);
                EXPECT_EQ(imgGetError(), IMG_CANNOT_SAVE);
            }
        }
    }
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    Image a(IMG_COLOR, 4, 4);
    BITMAPINFOHEADER info{};
    info.biWidth = 4;
    info.biHeight = 4;
    info.biBitCount = 24;
    // Four rows of 4 * 3 = 12 bytes. The layout fits the image, as the size of 48 bytes is just
    // what the raster needs, so what must fail is the write itself.
    info.biSizeImage = 48;
    BITMAPFILEHEADER header{};
    header.bfType = IMG_BMP_TYPE;
    EXPECT_EQ(dibWriteHeader(fd, &header), 0);
    EXPECT_EQ(dibWriteInfo(fd, &info), 0);
    EXPECT_EQ(dibWriteImage(fd, &a.img, info), 0);
    ::close(fd);
}

TEST_F(Save, UnopenablePathFails)
{
    Image a(IMG_GRAY, 2, 2);
    // The directories in this path do not exist, so the file cannot be created.
    std::string missing = path("no/such/dir.bmp");
    EXPECT_EQ(dibSave(a.img, missing.c_str()), 0);
    EXPECT_EQ(ppmtxtSave(a.img, missing.c_str()), 0);
    EXPECT_EQ(ppmbinSave(a.img, missing.c_str()), 0);
    EXPECT_EQ(dibSave(a.img, nullptr), 0);
    EXPECT_EQ(imgSave(a.img, missing.c_str(), IMG_SAVE_BMP), 0);
    EXPECT_EQ(imgGetError(), IMG_CANNOT_SAVE);
}

// ---- round trips through the library's readers ----

struct Variant {
    const char *name;
    int (*save)(IMG, const char *);
    // Selects the expected type after loading, and the file suffix and command for the outside
    // tools.
    bool bmp;
};

const Variant VARIANTS[] = {
    {"plain PNM", ppmtxtSave, false},
    {"raw PNM", ppmbinSave, false},
    {"BMP", dibSave, true},
};

// Width and height pairs. Widths 1, 10, 17 and 33 leave spare bits in the last mono byte, while 8
// fills it exactly; 17 also passes the 16 values that fit on a line of plain gray or mono text.
const int SIZES[][2] = {{1, 1}, {10, 3}, {17, 5}, {33, 2}, {8, 8}};

TEST_F(Save, EveryWrittenFileReadsBack)
{
    for (const Variant &v : VARIANTS) {
        for (int type : {IMG_MONO, IMG_GRAY, IMG_COLOR}) {
            for (const auto &size : SIZES) {
                Image a(type, size[0], size[1]);
                fillPattern(a.img);
                // One name serves all rounds, so each save must replace the whole of the previous
                // file, even when that one was longer.
                std::string file = path("rt");
                ASSERT_EQ(v.save(a.img, file.c_str()), 1);
                Image back;
                ASSERT_EQ(imgLoad(&back.img, file.c_str()), 1) << v.name << " type " << type;
                // BMP always comes back as colour, gray and mono as equal channels
                EXPECT_EQ(back.img.type, v.bmp ? IMG_COLOR : type) << v.name;
                ASSERT_EQ(back.img.width, size[0]);
                ASSERT_EQ(back.img.height, size[1]);
                for (int y = 0; y < size[1]; y++)
                    for (int x = 0; x < size[0]; x++)
                        ASSERT_EQ(pointc(back.img, x, y), pointc(a.img, x, y))
                            << v.name << " type " << type << " at " << x << "," << y;
            }
        }
    }
}

// A BMP carrying a YUY2 or Y41P raster, written with the header writers and
// dibWriteImage, read back by dibLoad.
std::string writeYuvBmp(const std::string &file, IMG img, uint32_t fourcc, uint32_t sizeImage)
{
    // The raster follows the two headers directly, without a palette, so its offset is 54 and the
    // file size is 54 + sizeImage. The caller works out sizeImage for the layout.
    BITMAPFILEHEADER header{IMG_BMP_TYPE, 54 + sizeImage, 0, 0, 54};
    BITMAPINFOHEADER info{};
    info.biSize = 40;
    info.biWidth = img.width;
    info.biHeight = img.height;
    info.biPlanes = 1;
    info.biBitCount = 16;
    info.biCompression = fourcc;
    info.biSizeImage = sizeImage;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    // The checks are EXPECTs because this function returns a value. A failure is recorded, and the
    // caller still gets whatever the file holds.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(dibWriteHeader(fd, &header), 1);
    EXPECT_EQ(dibWriteInfo(fd, &info), 1);
    EXPECT_EQ(dibWriteImage(fd, &img, info), 1);
    ::close(fd);
    return readFile(file);
}

TEST_F(Save, YuvLayoutsReadBack)
{
    // Pixels of one chroma group share a colour, so the only loss is the
    // conversion to Y, U, V and back; a gray picture comes back exactly.
    struct Case {
        uint32_t fourcc;
        // Number of neighbouring pixels that share one U and one V value.
        int group;
        // Bytes of the smallest unit written. For YUY2 that is one pair of pixels, but for Y41P it
        // covers 8 pixels, two chroma groups.
        uint32_t bytesPerGroup;
    };
    const Case cases[] = {{IMG_FOURCC_YUY2, 2, 4}, {IMG_FOURCC_Y41P, 4, 12}};
    for (const Case &c : cases) {
        for (int type : {IMG_GRAY, IMG_COLOR}) {
            Image a(type, 16, 3);
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 16; x++)
                    psetc(a.img, x, y, patternColour(x / c.group, y));
            // Sixteen pixels are 8 units of YUY2 or 2 of Y41P. Three rows then take 3 * 8 * 4 = 96
            // or 3 * 2 * 12 = 72 bytes.
            uint32_t groups = c.group == 2 ? 8 : 2;
            uint32_t sizeImage = 3 * groups * c.bytesPerGroup;
            std::string bytes = writeYuvBmp(path("y.bmp"), a.img, c.fourcc, sizeImage);
            EXPECT_EQ(bytes.size(), 54u + sizeImage);
            Image back;
            ASSERT_EQ(dibLoad(&back.img, path("y.bmp").c_str()), 1);
            for (int y = 0; y < 3; y++) {
                for (int x = 0; x < 16; x++) {
                    int p = static_cast<int>(pointc(a.img, x, y));
                    // For colour the expected value goes through the library's own conversion
                    // there and back. The test thus checks where the bytes are placed and read,
                    // not how exact the conversion is.
                    pix want = type == IMG_GRAY ? static_cast<pix>(p)
                                                : static_cast<pix>(yuv2pix(pix2y(p), pix2u(p), pix2v(p)));
                    ASSERT_EQ(pointc(back.img, x, y), want) << c.fourcc << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(Save, YuvLayoutByteOrder)
{
    Image a(IMG_GRAY, 3, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            psetg(a.img, x, y, 10 * (y + 1) + x);
    // YUY2: top row first; the odd width's last pair repeats the last pixel.
    std::string b = writeYuvBmp(path("y.bmp"), a.img, IMG_FOURCC_YUY2, 16);
    EXPECT_EQ(b.substr(54), std::string("\x0a\x80\x0b\x80\x0c\x80\x0c\x80"
                                        "\x14\x80\x15\x80\x16\x80\x16\x80",
                                        16));
    // Y41P: bottom row first, 12 bytes per group of 8.
    b = writeYuvBmp(path("y.bmp"), a.img, IMG_FOURCC_Y41P, 24);
    // The order is U Y V Y U Y V Y and then four more Y. The row has only 3 pixels, so the luma of
    // the last one, 0x16, fills the remaining five places.
    EXPECT_EQ(b.substr(54, 12), std::string("\x80\x14\x80\x15\x80\x16\x80\x16\x16\x16\x16\x16", 12));
    EXPECT_EQ(b.substr(66, 12), std::string("\x80\x0a\x80\x0b\x80\x0c\x80\x0c\x0c\x0c\x0c\x0c", 12));
}

// Each step changes fields of the same info record and keeps the rest, so the order of the steps
// matters: a value altered for one case is put back before the next.
TEST_F(Save, WriteImageRefusesTooSmallLayouts)
{
    Image a(IMG_COLOR, 4, 4);
    int fd = ::open(path("x").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    ASSERT_GE(fd, 0);
    BITMAPINFOHEADER info{};
    info.biWidth = 4;
    info.biHeight = 4;
    info.biBitCount = 24;
    info.biSizeImage = 47;  // one byte short
    EXPECT_EQ(dibWriteImage(fd, &a.img, info), 0);
    info.biSizeImage = 48;
    // Three pixels take 9 bytes, padded to 12, which is also the row size for four pixels. A check
    // of padded row sizes alone would let this layout through.
    info.biWidth = 3;  // rows too short for the image
    EXPECT_EQ(dibWriteImage(fd, &a.img, info), 0);
    info.biWidth = 4;
    info.biBitCount = 32;
    EXPECT_EQ(dibWriteImage(fd, &a.img, info), 0);
    info.biBitCount = 24;
    info.biCompression = IMG_FOURCC_I420;
    EXPECT_EQ(dibWriteImage(fd, &a.img, info), 0);
    info.biCompression = IMG_FOURCC_YUY2;
    // Four pixels are two pairs of 4 bytes, so four rows need 32 bytes and 31 is one short.
    info.biSizeImage = 31;
    EXPECT_EQ(dibWriteImage(fd, &a.img, info), 0);
    ::close(fd);
    EXPECT_EQ(readFile(path("x")).size(), 0u) << "refused layouts write nothing";
}

// ---- third-party readers ----

// The pixels of a plain PNM text ("P1" to "P3") as colours, parsed here so
// that no code of the library takes part. Empty when the text is no plain PNM.
struct Pixels {
    int width = 0, height = 0;
    // Row by row from the top; pixel (x, y) is at y * width + x.
    std::vector<pix> values;
};

// Reads the format from the magic and not from the caller, because the outside tools may choose
// PBM, PGM or PPM as they see fit.
Pixels parsePlain(const std::string &text)
{
    Pixels p;
    std::istringstream in(text);
    std::string magic;
    in >> magic;
    if (magic != "P1" && magic != "P2" && magic != "P3")
        return p;
    int maxValue = 1;
    in >> p.width >> p.height;
    if (magic != "P1")
        in >> maxValue;
    for (int i = 0; i < p.width * p.height && in; i++) {
        int v[3] = {0, 0, 0};
        if (magic == "P1") {
            char bit = '0';
            in >> bit;  // plain PBM samples need no blanks between them
            // In PBM a 1 is black, so it becomes level 0 and a 0 becomes level 255.
            int level = bit == '1' ? 0 : 255;
            p.values.push_back(static_cast<pix>(rgb2pix(level, level, level)));
        } else if (magic == "P2") {
            in >> v[0];
            // Scales the sample to 0..255, so files with another maximum can be compared too. With
            // a maximum of 255 the value stays as it is; 8 out of 15 gives 2040 / 15 = 136.
            int level = v[0] * 255 / maxValue;
            p.values.push_back(static_cast<pix>(rgb2pix(level, level, level)));
        } else {
            in >> v[0] >> v[1] >> v[2];
            p.values.push_back(static_cast<pix>(
                rgb2pix(v[0] * 255 / maxValue, v[1] * 255 / maxValue, v[2] * 255 / maxValue)));
        }
    }
    if (p.values.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
        p.values.clear();
    return p;
}

// A failed ASSERT leaves only this function, so the calling test goes on with its next file. The
// text in what tells the failures apart.
void expectSamePixels(const Pixels &theirs, IMG ours, const std::string &what)
{
    ASSERT_EQ(theirs.width, ours.width) << what;
    ASSERT_EQ(theirs.height, ours.height) << what;
    const size_t width = static_cast<size_t>(ours.width);
    // Must come before the loop, which indexes values by the size of our image.
    ASSERT_EQ(theirs.values.size(), width * static_cast<size_t>(ours.height)) << what;
    for (int y = 0; y < ours.height; y++)
        for (int x = 0; x < ours.width; x++)
            ASSERT_EQ(theirs.values[static_cast<size_t>(y) * width + static_cast<size_t>(x)],
                      pointc(ours, x, y))
                << what << " at " << x << "," << y;
}

TEST_F(Save, NetpbmReadsEveryVariant)
{
    if (!haveCommand("pnmtoplainpnm") || !haveCommand("bmptopnm"))
        GTEST_SKIP() << "netpbm not installed";
    for (const Variant &v : VARIANTS) {
        for (int type : {IMG_MONO, IMG_GRAY, IMG_COLOR}) {
            for (const auto &size : SIZES) {
                Image a(type, size[0], size[1]);
                fillPattern(a.img);
                std::string file = path(v.bmp ? "n.bmp" : "n.pnm");
                ASSERT_EQ(v.save(a.img, file.c_str()), 1);
                // Both commands end in pnmtoplainpnm, so parsePlain gets plain text whether the
                // file was a BMP or a PNM.
                std::string command = v.bmp ? "bmptopnm " + shellQuote(file) + " | pnmtoplainpnm"
                                            : "pnmtoplainpnm " + shellQuote(file);
                RunResult run = runCommand(command);
                ASSERT_EQ(run.status, 0) << command << ": " << run.err;
                std::string what = std::string("netpbm, ") + v.name + ", type " + std::to_string(type) +
                                   ", " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
                expectSamePixels(parsePlain(run.out), a.img, what);
            }
        }
    }
}

TEST_F(Save, ImageMagickReadsEveryVariant)
{
    const std::string convert = "/usr/bin/convert";
    if (!fileExists(convert))
        GTEST_SKIP() << "ImageMagick not installed";
    for (const Variant &v : VARIANTS) {
        for (int type : {IMG_MONO, IMG_GRAY, IMG_COLOR}) {
            for (const auto &size : SIZES) {
                Image a(type, size[0], size[1]);
                fillPattern(a.img);
                std::string file = path(v.bmp ? "i.bmp" : "i.pnm");
                ASSERT_EQ(v.save(a.img, file.c_str()), 1);
                // With no compression the ppm: output is plain text, and a depth of 8 makes its
                // maximum 255. Gray and mono files therefore arrive as P3 with equal channels.
                std::string command = convert + " " + shellQuote(file) + " -depth 8 -compress none ppm:-";
                RunResult run = runCommand(command);
                ASSERT_EQ(run.status, 0) << command << ": " << run.err;
                std::string what = std::string("ImageMagick, ") + v.name + ", type " + std::to_string(type) +
                                   ", " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
                expectSamePixels(parsePlain(run.out), a.img, what);
            }
        }
    }
}

// ---- saving by type and suffix ----

TEST_F(Save, SuffixChoosesTheWriter)
{
    Image g(IMG_GRAY, 2, 2);
    struct Case {
        const char *name;
        // The save type passed along, used only when the suffix selects no writer.
        int type;
        const char *magic;  // null: nothing written, IMG_CANNOT_SAVE
    };
    // Suffixes match in either case and win over the type: a PNM suffix gives the raw format even
    // when plain was asked for. The image is gray, so raw is P5 and plain is P2. For a.bmpx the
    // last four characters are no known suffix, and -1 names no writer.
    const Case cases[] = {
        {"a.BMP", IMG_SAVE_PNM_RAW, "BM"},
        {"a.bmp", IMG_SAVE_PNM_PLAIN, "BM"},
        {"a.pbm", IMG_SAVE_BMP, "P5"},  // the suffix picks the writer, the type the magic
        {"a.PPM", IMG_SAVE_PNM_PLAIN, "P5"},
        {"a.pgm", IMG_SAVE_BMP, "P5"},
        {"a.txt", IMG_SAVE_PNM_PLAIN, "P2"},
        {"a.txt", IMG_SAVE_BMP, "BM"},
        {"a.jpg", 7, nullptr},
        {"a.bmpx", -1, nullptr},
    };
    for (const Case &c : cases) {
        std::string file = path(c.name);
        // a.txt occurs twice, so the old file goes first and the magic read below must come from
        // this call.
        std::remove(file.c_str());
        imgSetError(IMG_NO_ERROR);
        int result = imgSaveSuf(g.img, file.c_str(), c.type);
        if (!c.magic) {
            EXPECT_EQ(result, 0) << c.name;
            EXPECT_EQ(imgGetError(), IMG_CANNOT_SAVE) << c.name;
            EXPECT_FALSE(fileExists(file)) << c.name;
        } else {
            EXPECT_EQ(result, 1) << c.name;
            EXPECT_EQ(readFile(file).substr(0, 2), c.magic) << c.name;
        }
    }
    // Names shorter than four characters match no suffix, even a bare "bmp".
    char *cwd = getcwd(nullptr, 0);
    // The name has to be just three characters long, which path() cannot give, so the test moves
    // into dir and saves under a relative name.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(imgSaveSuf(g.img, "bmp", IMG_SAVE_PNM_PLAIN), 1);
    // Later code may use relative paths, so the old directory is restored. An EXPECT lets the free
    // below run even if this fails.
    EXPECT_EQ(chdir(cwd), 0);
    std::free(cwd);
    EXPECT_EQ(readFile(path("bmp")).substr(0, 2), "P2");
}

TEST_F(Save, ImageWithoutBufferIsNoError)
{
    // Any code other than IMG_CANNOT_SAVE would do here; it shows whether imgSave touches the
    // error.
    imgSetError(IMG_NO_MEMORY);
    EXPECT_EQ(imgSave(imgNull, path("n.pgm").c_str(), IMG_SAVE_PNM_RAW), 0);
    EXPECT_EQ(imgGetError(), IMG_NO_MEMORY) << "the last error stays as it was";
    EXPECT_FALSE(fileExists(path("n.pgm")));
}

TEST_F(Save, FailureEndsProcessWhenAsked)
{
    Image g(IMG_GRAY, 2, 2);
    std::string file = path("a.jpg");
    // The statement runs in a child process, so setting exit_on_error does not affect the other
    // tests. The text is matched against what the child writes to stderr.
    EXPECT_EXIT(
        {
            imgParam.exit_on_error = 1;
            (void)imgSave(g.img, file.c_str(), 7);
        },
        ::testing::ExitedWithCode(4), "Cannot save image");
}

// ---- imgInfo ----

std::string info(IMG img)
{
    char *text = nullptr;
    size_t length = 0;
    FILE *fp = open_memstream(&text, &length);
    imgInfo(fp, img);
    // The buffer and its length are valid only after a flush or close, so this must come before
    // they are read. The buffer then belongs to the caller and is freed below.
    std::fclose(fp);
    std::string s(text, length);
    std::free(text);
    return s;
}

TEST_F(Save, InfoListsTheFields)
{
    Image g(IMG_GRAY, 144, 48);
    char address[32];
    // The address changes from run to run, so the expected text is formatted here with the same
    // image pointer.
    std::snprintf(address, sizeof address, "%p", static_cast<void *>(g.img.image));
    EXPECT_EQ(info(g.img), std::string("      type = MG_GRAY(2)\n"
                                       "       bpp = 8\n"
                                       "     width = 144\n"
                                       "    height = 48\n"
                                       "      size = 6913\n"
                                       "size_width = 144\n"
                                       "     image = ") +
                               address + "\n");

    std::string null = info(imgNull);
    // The comparison stops before the image line, since the way %p prints a null pointer depends
    // on the C library.
    EXPECT_EQ(null.substr(0, null.find("     image")),
              "      type = null(0)\n       bpp = 0\n     width = 0\n    height = 0\n"
              "      size = 0\nsize_width = 0\n");

    IMG wrong = imgNull;
    wrong.type = 4;
    EXPECT_EQ(info(wrong).substr(0, 36), "Wrong image\n      type = unknown(4)\n");
    wrong.type = -1;
    // The unknown type is printed in hexadecimal, so -1 appears as ffffffff.
    EXPECT_EQ(info(wrong).substr(0, 43), "Wrong image\n      type = unknown(ffffffff)\n");

    Image c(IMG_COLOR, 1, 1);
    Image m(IMG_MONO, 1, 1);
    EXPECT_EQ(info(c.img).substr(0, 26), "      type = IMG_COLOR(3)\n");
    EXPECT_EQ(info(m.img).substr(0, 25), "      type = IMG_MONO(1)\n");
}

}  // namespace
