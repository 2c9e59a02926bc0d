// The row-wise readers against witnesses, and imgLoadConv against loading
// first and then converting and scaling in that order. Over random files of
// every layout (palettes, top-down rows, odd widths, short files, gaps,
// plain and raw PNM) the loaded pixels are what ImageMagick (BMP) and netpbm
// (PNM) read from the same file made whole; the YUV layouts, which neither
// reads, are checked against the samples a test's own writer put where each
// pixel's samples belong; what only this library reads (samples past 255,
// a maximum it ignores, the bits past a mono row's end) has small tables.
// The loaded, converted and scaled images are the same bytes as imgLoad's
// image through imgConv and imgZoom for every type, size, threshold and
// smoothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

using namespace imglibtest;

const char *const CONVERT = "/usr/bin/convert";

std::string randomBytes(std::mt19937 &rng, size_t n)
{
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

int pick(std::mt19937 &rng, int lo, int hi)
{
    return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
}

// A file as this library's reader gets it, and the same picture as a file
// every reader takes whole, for the witness.
struct TestFile {
    std::string file;
    std::string whole;
};

// The BMP headers for a picture of the given layout; infoSize 40 or longer,
// whose further fields are left to the caller.
std::string bmpHeaders(uint32_t fileSize, uint32_t offBits, uint32_t infoSize, int width, int height,
                       uint16_t bits, uint32_t compression, uint32_t sizeImage)
{
    std::string s = "BM";
    put32(&s, fileSize);
    put32(&s, 0);
    put32(&s, offBits);
    put32(&s, infoSize);
    put32(&s, static_cast<uint32_t>(width));
    put32(&s, static_cast<uint32_t>(height));
    put16(&s, 1);
    put16(&s, bits);
    put32(&s, compression);
    put32(&s, sizeImage);
    put32(&s, 2835);
    put32(&s, 2835);
    put32(&s, 0);
    put32(&s, 0);
    return s;
}

// A random uncompressed BMP (1, 4 and 8 bits with a palette, 16 and 24
// bits; "DIB " for 24 bits now and then): top-down now and then, a longer
// header or a gap before the pixels, a wrong image size, and often cut
// short. The whole file has the bytes a short one lacks as zeros, the
// right size, compression 0 and the longer header's further fields 0.
TestFile randomBmp(std::mt19937 &rng, uint16_t bits, int width, int height)
{
    bool topDown = rng() % 3 == 0;
    uint32_t infoSize = rng() % 4 == 0 ? 108 : 40;
    uint32_t gap = rng() % 3 == 0 ? static_cast<uint32_t>(pick(rng, 1, 9)) : 0;
    size_t paletteEntries = bits <= 8 ? size_t{1} << bits : 0;
    uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    uint64_t pixels = stride * static_cast<uint64_t>(height);
    uint64_t present = rng() % 3 == 0 ? rng() % (pixels + 1) : pixels;
    uint32_t sizeImage = static_cast<uint32_t>(rng() % 4 == 0 ? rng() % (pixels + 1) : pixels);
    uint32_t compression = bits == 24 && rng() % 3 == 0 ? IMG_FOURCC_DIB : 0;
    uint32_t off = 14 + infoSize + 4 * static_cast<uint32_t>(paletteEntries) + gap;
    int storedHeight = topDown ? -height : height;
    std::string extra = randomBytes(rng, infoSize - 40);
    std::string palette = randomBytes(rng, 4 * paletteEntries + gap);
    std::string data = randomBytes(rng, static_cast<size_t>(present));
    auto total = static_cast<uint32_t>(off + pixels);
    TestFile t;
    t.file = bmpHeaders(total, off, infoSize, width, storedHeight, bits, compression, sizeImage) + extra +
             palette + data;
    t.whole = bmpHeaders(total, off, infoSize, width, storedHeight, bits, 0, static_cast<uint32_t>(pixels)) +
              std::string(extra.size(), '\0') + palette + data +
              std::string(static_cast<size_t>(pixels - present), '\0');
    return t;
}

// A random PNM file of samples 0 to 255 (0 and 1 for PBM) with comments
// between them now and then; plain ones are often cut short, inside a
// sample too, raw ones sometimes carry extra bytes after the raster, which
// are never read. The whole file has the samples of the pixels read in full
// and zeros for the others, and no extra bytes.
TestFile randomPnm(std::mt19937 &rng, int digit, int width, int height)
{
    std::string header = "P" + std::to_string(digit) + "\n# made by a test\n" + std::to_string(width) + " " +
                         std::to_string(height) + "\n";
    if (digit != 1 && digit != 4)
        header += "255\n";
    size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    TestFile t;
    if (digit >= 4) {
        size_t bytes = digit == 4 ? h * ((w + 7) / 8) : (digit == 5 ? h * w : 3 * h * w);
        std::string raster = randomBytes(rng, bytes);
        t.file = header + raster + randomBytes(rng, rng() % 4);
        t.whole = header + raster;
        return t;
    }
    size_t channels = digit == 3 ? 3 : 1;
    size_t count = channels * w * h;
    std::vector<int> samples;
    std::string text = header;
    bool packed = digit == 1 && rng() % 3 == 0;  // plain PBM needs no blanks between its samples
    bool cut = rng() % 3 == 0;
    size_t cutAt = cut ? rng() % count : count;
    for (size_t i = 0; i < count; i++) {
        int v = pick(rng, 0, digit == 1 ? 1 : 255);
        std::string token = std::to_string(v);
        if (i == cutAt) {
            // A sample cut inside reads as the digits left of it.
            token = token.substr(0, rng() % token.size());
            if (!token.empty())
                samples.push_back(std::stoi(token));
            text += token;
            break;
        }
        samples.push_back(v);
        text += token;
        if (!packed)
            text += rng() % 7 == 0 ? "\n# a comment\n" : (rng() % 2 ? " " : "\n");
    }
    t.file = text;
    // A pixel whose samples ran out reads as black, as does every pixel
    // after it.
    samples.resize(samples.size() / channels * channels);
    samples.resize(count, digit == 1 ? 1 : 0);
    t.whole = header;
    for (int v : samples)
        t.whole += std::to_string(v) + " ";
    return t;
}

// The witness's reading of a file: a raw PPM from the command's standard
// output, as colours, rows top first; empty when it did not read the file.
Colours witness(const std::string &command, int *width, int *height)
{
    RunResult r = runCommand(command);
    *width = *height = 0;
    int maxValue = 0, at = 0;
    if (r.status != 0 || std::sscanf(r.out.c_str(), "P6 %d %d %d%n", width, height, &maxValue, &at) != 3 ||
        maxValue != 255)
        return Colours();
    size_t start = static_cast<size_t>(at) + 1;
    size_t n = static_cast<size_t>(*width) * static_cast<size_t>(*height);
    if (r.out.size() != start + 3 * n)
        return Colours();
    Colours c;
    for (size_t i = 0; i < n; i++) {
        auto sample = [&](size_t k) {
            return static_cast<int>(static_cast<unsigned char>(r.out[start + 3 * i + k]));
        };
        c.push_back(static_cast<pix>(rgb2pix(sample(0), sample(1), sample(2))));
    }
    return c;
}

// The loaded image shows the witness's pixels; a 16-bit BMP's five bits of a
// channel sit at the top of its byte, where the witness repeats them below.
::testing::AssertionResult sameAsWitness(const IMG &img, const Colours &want, int width, int height,
                                         bool fiveBits = false)
{
    if (want.empty())
        return ::testing::AssertionFailure() << "the witness did not read the file";
    if (img.width != width || img.height != height)
        return ::testing::AssertionFailure()
               << "loaded " << img.width << "x" << img.height << ", the witness " << width << "x" << height;
    Colours got = colours(img);
    for (size_t i = 0; i < got.size(); i++) {
        pix w = fiveBits ? static_cast<pix>(rgb2pix(pix2r(static_cast<int>(want[i])) & 0xF8,
                                                    pix2g(static_cast<int>(want[i])) & 0xF8,
                                                    pix2b(static_cast<int>(want[i])) & 0xF8))
                         : want[i];
        if (got[i] != w)
            return ::testing::AssertionFailure()
                   << "pixel " << i % static_cast<size_t>(width) << "," << i / static_cast<size_t>(width)
                   << " is " << std::hex << got[i] << ", the witness " << w;
    }
    return ::testing::AssertionSuccess();
}

// The record and every byte of the rows, the spare byte and a mono row's
// unused bits included.
::testing::AssertionResult sameBytes(const IMG &got, const IMG &want)
{
    if (got.type != want.type || got.bpp != want.bpp || got.width != want.width ||
        got.height != want.height || got.size != want.size || got.size_width != want.size_width)
        return ::testing::AssertionFailure()
               << "record " << got.type << " " << got.width << "x" << got.height << " size " << got.size
               << ", want " << want.type << " " << want.width << "x" << want.height << " size " << want.size;
    if ((got.image == nullptr) != (want.image == nullptr))
        return ::testing::AssertionFailure() << "buffer presence differs";
    for (int i = 0; got.image && i < got.size; i++) {
        if (got.image[i] != want.image[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << " is " << int{got.image[i]} << ", want " << int{want.image[i]};
    }
    return ::testing::AssertionSuccess();
}

// Load, convert, scale, in that order, through the whole-image operations;
// a size of 0 on one side follows the aspect ratio.
int loadThenConvert(IMG *img, const char *path, int type, int width, int height)
{
    if (!imgLoad(img, path))
        return 0;
    if (width > 0 && height <= 0)
        height =
            img->width == 0 ? 0 : static_cast<int>(static_cast<int64_t>(img->height) * width / img->width);
    else if (height > 0 && width <= 0)
        width =
            img->height == 0 ? 0 : static_cast<int>(static_cast<int64_t>(img->width) * height / img->height);
    if (type != 0)
        imgConv(img, *img, type, imgParam.threshold);
    if (width > 0 && height > 0)
        imgZoom(img, *img, width, height, imgParam.smooth);
    return img->image != nullptr ? 1 : 0;
}

// Who reads the whole files: ImageMagick or netpbm for BMP, netpbm for PNM.
enum class Witness { ImageMagick, NetpbmBmp, NetpbmPnm };

class ImglibRows : public ImglibFileTest {
  protected:
    static bool haveWitnesses()
    {
        return fileExists(CONVERT) && haveCommand("ppmtoppm") && haveCommand("bmptopnm");
    }

    // The file at path loads as the witness reads the whole one.
    void compareWithWitness(const std::string &path, const std::string &whole, Witness by, bool fiveBits,
                            const std::string &what)
    {
        std::string wholePath = dir + "/whole";
        writeFile(wholePath, whole);
        int width = 0, height = 0;
        std::string command;
        switch (by) {
        case Witness::ImageMagick:
            command = std::string(CONVERT) + " bmp:" + shellQuote(wholePath) + " -depth 8 ppm:-";
            break;
        case Witness::NetpbmBmp:
            command = "bmptopnm " + shellQuote(wholePath) + " 2>/dev/null | ppmtoppm";
            break;
        case Witness::NetpbmPnm: command = "ppmtoppm < " + shellQuote(wholePath); break;
        }
        Colours want = witness(command, &width, &height);
        ImgOwner got;
        ASSERT_EQ(imgLoad(&got.img, path.c_str()), 1) << what;
        // A BMP loads as colour, a PNM as the kind its magic number names.
        char kind = whole.compare(0, 2, "BM") == 0 ? '6' : whole[1];
        int type =
            kind == '1' || kind == '4' ? IMG_MONO : (kind == '2' || kind == '5' ? IMG_GRAY : IMG_COLOR);
        EXPECT_EQ(got.img.type, type) << what;
        EXPECT_TRUE(sameAsWitness(got.img, want, width, height, fiveBits)) << what;
    }

    // imgLoadSize tells imgLoad's type and size, and imgLoadConv gives the
    // bytes of loading first and converting and scaling after.
    void compareConversions(const std::string &path, const std::string &what)
    {
        ImgOwner loaded;
        int ok = imgLoad(&loaded.img, path.c_str());
        int type = 0, width = 0, height = 0;
        ASSERT_EQ(ok, imgLoadSize(path.c_str(), &type, &width, &height)) << what;
        if (!ok)
            return;
        EXPECT_EQ(loaded.img.type, type) << what;
        EXPECT_EQ(loaded.img.width, width) << what;
        EXPECT_EQ(loaded.img.height, height) << what;

        int w = loaded.img.width, h = loaded.img.height;
        const std::vector<std::pair<int, int>> sizes = {
            {144, 0},
            {0, 0},
            {w, h},
            {0, 2 * h + 1},
            {3, 2},
            {w / 2 + 1, h / 3 + 1},
            {2 * w + 3, h / 2 + 1},
            {w / 3 + 1, 2 * h + 1},
            {w + 1, h + 2},
            {1, 1},
        };
        for (int t : {0, IMG_MONO, IMG_GRAY, IMG_COLOR, 7}) {
            for (int threshold : {128, -1, 0, 100, 255}) {
                for (int smooth : {0, 1}) {
                    // The threshold plays no part where nothing is mono.
                    if (threshold != 128 && t != IMG_MONO && loaded.img.type != IMG_MONO)
                        continue;
                    imgParam.threshold = threshold;
                    imgParam.smooth = smooth;
                    for (const auto &size : sizes) {
                        ImgOwner a, b;
                        int okA = imgLoadConv(&a.img, path.c_str(), t, size.first, size.second);
                        int okB = loadThenConvert(&b.img, path.c_str(), t, size.first, size.second);
                        EXPECT_EQ(okB, okA);
                        EXPECT_TRUE(sameBytes(a.img, b.img))
                            << what << " as type " << t << " at " << size.first << "x" << size.second
                            << " threshold " << threshold << " smooth " << smooth;
                    }
                }
            }
        }
        imgParam.threshold = 128;
        imgParam.smooth = 0;
    }

    // A YUV file written sample by sample from the layout's description,
    // each pixel's luma and its block's chroma where the layout puts them,
    // loads as those samples' colours. The image size field and the file's
    // end both bound the samples; those past either read as 0.
    void compareYuv(std::mt19937 &rng, uint32_t code, uint16_t bits, int width, int height)
    {
        uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
        uint64_t plane = w * h;
        // Where pixel x,y's luma, U and V samples are, from the start of the pixels.
        auto where = [&](uint64_t x, uint64_t y, int which) -> uint64_t {
            switch (code) {
            case IMG_FOURCC_YUY2: {
                // Y0 U Y1 V for each pair of pixels; rows top first.
                uint64_t pair = y * 4 * ((w + 1) / 2) + 4 * (x / 2);
                return pair + (which == 0 ? 2 * (x % 2) : (which == 1 ? 1 : 3));
            }
            case IMG_FOURCC_Y41P: {
                // U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7 for each 8 pixels; rows bottom first.
                const uint64_t luma[8] = {1, 3, 5, 7, 8, 9, 10, 11};
                uint64_t group = (h - 1 - y) * 12 * ((w + 7) / 8) + 12 * (x / 8);
                uint64_t chroma = x % 8 < 4 ? 0 : 4;
                return group + (which == 0 ? luma[x % 8] : chroma + (which == 1 ? 0 : 2));
            }
            default: {
                // A luma plane, then one chroma sample per block of pixels, the
                // blocks row by row; I420 has U first, YV12 and YVU9 V.
                uint64_t b = code == IMG_FOURCC_YVU9 ? 4 : 2;
                uint64_t second = plane + plane / (b * b);
                uint64_t block = y / b * ((w + b - 1) / b) + x / b;
                bool uFirst = code == IMG_FOURCC_I420;
                if (which == 0)
                    return y * w + x;
                return ((which == 1) == uFirst ? plane : second) + block;
            }
            }
        };
        uint64_t size = 0;
        for (uint64_t y = 0; y < h; y++)
            for (uint64_t x = 0; x < w; x++)
                for (int which = 0; which < 3; which++)
                    size = std::max(size, where(x, y, which) + 1);
        std::string samples = randomBytes(rng, static_cast<size_t>(size));
        uint64_t sizeImage = rng() % 3 == 0 ? rng() % (size + 1) : size;
        uint64_t present = rng() % 3 == 0 ? rng() % (size + 1) : size;
        samples.resize(static_cast<size_t>(present));
        std::string file =
            bmpHeaders(0, 54, 40, width, height, bits, code, static_cast<uint32_t>(sizeImage)) + samples;
        std::string what = "code " + std::to_string(code) + ", " + std::to_string(width) + "x" +
                           std::to_string(height) + ", " + std::to_string(present) + " of " +
                           std::to_string(size) + " bytes, size field " + std::to_string(sizeImage);
        auto sample = [&](uint64_t at) {
            return at < present && at < sizeImage ? static_cast<int>(static_cast<unsigned char>(samples[at]))
                                                  : 0;
        };
        std::string path = dir + "/f";
        writeFile(path, file);
        ImgOwner got;
        ASSERT_EQ(imgLoad(&got.img, path.c_str()), 1) << what;
        ASSERT_EQ(got.img.width, width) << what;
        ASSERT_EQ(got.img.height, height) << what;
        Colours want;
        for (uint64_t y = 0; y < h; y++)
            for (uint64_t x = 0; x < w; x++)
                want.push_back(static_cast<pix>(yuv2pix(sample(where(x, y, 0)), sample(where(x, y, 1)) - 128,
                                                        sample(where(x, y, 2)) - 128)));
        EXPECT_EQ(colours(got.img), want) << what;
        compareConversions(path, what);
    }

    // Both comparisons for a file and its whole form.
    void compareAll(const TestFile &t, Witness by, bool fiveBits, const std::string &what)
    {
        std::string path = dir + "/f";
        writeFile(path, t.file);
        compareWithWitness(path, t.whole, by, fiveBits, what);
        compareConversions(path, what);
    }
};

TEST_F(ImglibRows, BmpLayoutsEqualImageMagickAndNetpbm)
{
    if (!haveWitnesses())
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    std::mt19937 rng(9);
    for (uint16_t bits : {uint16_t{1}, uint16_t{4}, uint16_t{8}, uint16_t{16}, uint16_t{24}}) {
        for (int i = 0; i < 8; i++) {
            int width = pick(rng, 1, 37), height = pick(rng, 1, 23);
            std::string what = "BMP " + std::to_string(bits) + " bits, " + std::to_string(width) + "x" +
                               std::to_string(height);
            compareAll(randomBmp(rng, bits, width, height), i % 2 ? Witness::NetpbmBmp : Witness::ImageMagick,
                       bits == 16, what);
        }
    }
}

// The YUV layouts, which neither witness reads, against a writer of their own.
TEST_F(ImglibRows, YuvLayoutsPlaceEverySample)
{
    struct Layout {
        uint32_t code;
        uint16_t bits;
    };
    const Layout layouts[] = {
        {IMG_FOURCC_YUY2, 16}, {IMG_FOURCC_Y41P, 12}, {IMG_FOURCC_I420, 12},
        {IMG_FOURCC_YV12, 12}, {IMG_FOURCC_YVU9, 9},
    };
    std::mt19937 rng(5);
    for (const Layout &l : layouts) {
        for (int i = 0; i < 8; i++)
            compareYuv(rng, l.code, l.bits, pick(rng, 1, 37), pick(rng, 1, 23));
    }
}

// Bit-field layouts: their rows through imgLoadConv equal imgLoad's image
// converted and then scaled.
TEST_F(ImglibRows, BitFieldsEqualLoadingThenScaling)
{
    std::mt19937 rng(17);
    for (int i = 0; i < 12; i++) {
        int width = pick(rng, 1, 31), height = pick(rng, 1, 17);
        uint16_t bits = i % 3 == 0 ? 16 : 32;
        uint32_t compression = i % 4 == 3 ? IMG_BI_ALPHABITFIELDS : (i % 5 == 4 ? 0 : IMG_BI_BITFIELDS);
        uint32_t infoSize = rng() % 4 == 0 ? 108 : 40;
        uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
        uint64_t pixels = stride * static_cast<uint64_t>(height);
        uint64_t present = rng() % 3 == 0 ? rng() % (pixels + 1) : pixels;
        uint32_t off = 14 + infoSize + 16;
        std::string file = bmpHeaders(0, off, infoSize, width, rng() % 3 == 0 ? -height : height, bits,
                                      compression, static_cast<uint32_t>(pixels));
        file += randomBytes(rng, off - file.size()) + randomBytes(rng, static_cast<size_t>(present));
        if (compression != 0) {
            std::string masks;
            for (uint32_t m : bits == 16 ? std::vector<uint32_t>{0x7C00, 0x03E0, 0x001F, 0x8000}
                                         : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000})
                put32(&masks, m);
            file.replace(54, 16, masks);
        }
        std::string path = dir + "/f";
        writeFile(path, file);
        compareConversions(path, "bit fields " + std::to_string(bits) + " bits, code " +
                                     std::to_string(compression));
    }
}

// PNG files, the fuzz target's seeds of every colour type (one interlaced),
// through imgLoadConv equal imgLoad's image converted and then scaled.
TEST_F(ImglibRows, PngEqualsLoadingThenScaling)
{
    int files = 0;
    for (const auto &entry :
         std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/fuzz/corpus/fuzz_image")) {
        if (entry.path().extension() != ".png")
            continue;
        compareConversions(entry.path().string(), entry.path().filename().string());
        files++;
    }
    EXPECT_GT(files, 0);
}

// A PNG whose damage shows only after its image data (a bad checksum on the
// last IDAT chunk) fails imgLoadConv as it fails imgLoad, though the rows a
// scaled load keeps are whole.
TEST_F(ImglibRows, DamagedPngEndFailsEveryLoad)
{
    std::string png = readFile(std::string(SOURCE_DIR) + "/fuzz/corpus/fuzz_image/rgb8.png");
    size_t at = 8, lastIdat = 0;
    while (at + 12 <= png.size()) {
        uint32_t length = le32(png, at) >> 24 | (le32(png, at) >> 8 & 0xFF00) |
                          (le32(png, at) << 8 & 0xFF0000) | le32(png, at) << 24;
        if (png.compare(at + 4, 4, "IDAT") == 0)
            lastIdat = at + 8 + length;  // its checksum
        at += 12 + length;
    }
    ASSERT_GT(lastIdat, 0u);
    png[lastIdat] = static_cast<char>(png[lastIdat] ^ 0x55);
    std::string path = dir + "/bad.png";
    writeFile(path, png);
    ImgOwner img;
    EXPECT_EQ(0, imgLoad(&img.img, path.c_str()));
    for (int smooth : {0, 1}) {
        imgParam.smooth = smooth;
        EXPECT_EQ(0, imgLoadConv(&img.img, path.c_str(), IMG_GRAY, 2, 1)) << smooth;
        EXPECT_EQ(0, imgLoadConv(&img.img, path.c_str(), 0, 0, 0)) << smooth;
    }
}

TEST_F(ImglibRows, PnmEqualsNetpbm)
{
    if (!haveWitnesses())
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    std::mt19937 rng(11);
    for (int digit = 1; digit <= 6; digit++) {
        for (int i = 0; i < 8; i++) {
            int width = pick(rng, 1, 29), height = pick(rng, 1, 19);
            compareAll(randomPnm(rng, digit, width, height), Witness::NetpbmPnm, false,
                       "P" + std::to_string(digit) + " " + std::to_string(width) + "x" +
                           std::to_string(height));
        }
    }
}

// Rows wider than one window of the row-wise scaler, and mono rows whose
// windows end inside a byte.
TEST_F(ImglibRows, WideRowsEqualTheWitnesses)
{
    if (!haveWitnesses())
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    std::mt19937 rng(13);
    compareAll(randomBmp(rng, 24, 8200, 3), Witness::ImageMagick, false, "24-bit BMP 8200 wide");
    // ImageMagick's policy refuses a picture so wide.
    compareAll(randomBmp(rng, 1, 16389, 2), Witness::NetpbmBmp, false, "1-bit BMP 16389 wide");
    compareYuv(rng, IMG_FOURCC_YUY2, 16, 8195, 2);
    compareAll(randomPnm(rng, 4, 8199, 3), Witness::NetpbmPnm, false, "P4 8199 wide");
    compareAll(randomPnm(rng, 1, 8203, 2), Witness::NetpbmPnm, false, "P1 8203 wide");
    compareAll(randomPnm(rng, 3, 8193, 2), Witness::NetpbmPnm, false, "P3 8193 wide");
}

// A mono row's bits past its last pixel, which the conversions carry along:
// a raw bitmap's are its file bits inverted with the rest of their byte, a
// plain one's are clear.
TEST_F(ImglibRows, MonoRowsEndAsTheFileDoes)
{
    struct Case {
        const char *name;
        std::string file;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {"raw PBM 9 x 2", std::string("P4 9 2\n\x0F\x7F\x80\x00", 11), {0xF0, 0x80, 0x7F, 0xFF}},
        {"plain PBM 9 x 1", "P1 9 1 1 0 1 0 1 0 1 0 0", {0x55, 0x80}},
        {"plain PBM cut short", "P1 9 1 0 0", {0xC0, 0x00}},
    };
    for (const Case &c : cases) {
        std::string path = dir + "/m.pbm";
        writeFile(path, c.file);
        ImgOwner img;
        ASSERT_EQ(1, imgLoad(&img.img, path.c_str())) << c.name;
        ASSERT_EQ(IMG_MONO, img.img.type) << c.name;
        ASSERT_EQ(2, img.img.size_width) << c.name;
        std::vector<int> bytes;
        for (int i = 0; i < 2 * img.img.height; i++)
            bytes.push_back(img.img.image[i]);
        EXPECT_EQ(c.bytes, bytes) << c.name;
    }
}

// Scaling a mono source first and converting after is not the same as the
// written order when the threshold is not 128: white stays 255 and black 0
// whatever the threshold once converted to gray.
TEST_F(ImglibRows, MonoSourceScaledAfterConversion)
{
    std::string path = dir + "/two.pbm";
    writeFile(path, "P1 2 1 0 1");
    for (int threshold : {-1, 0, 128, 254, 255}) {
        imgParam.threshold = threshold;
        ImgOwner img;
        ASSERT_EQ(1, imgLoadConv(&img.img, path.c_str(), IMG_GRAY, 4, 0));
        // 4 x 2: the height follows the aspect ratio.
        EXPECT_EQ((Grays{255, 255, 0, 0, 255, 255, 0, 0}), grays(img.img)) << threshold;
    }
}

// The size comes from the header alone: a header claiming a picture far
// beyond memory is sized without a pixel read, and files no reader takes
// fail with IMG_CANNOT_LOAD, leaving the outputs alone.
TEST_F(ImglibRows, SizeFromTheHeader)
{
    struct Case {
        const char *name;
        std::string file;
        int result, type, width, height;
    };
    std::string huge = "BM";
    for (uint32_t field : {54u, 0u, 54u, 40u, 16000u, 44000u})
        put32(&huge, field);
    put16(&huge, 1);
    put16(&huge, 24);
    huge.append(24, '\0');
    const std::vector<Case> cases = {
        {"PGM", "P5 3 2 255\n123456", 1, IMG_GRAY, 3, 2},
        {"plain PBM, no samples", "P1 5 7", 1, IMG_MONO, 5, 7},
        {"BMP of 16000 x 44000 in 54 bytes", huge, 1, IMG_COLOR, 16000, 44000},
        {"PGM of 46340 x 46340 in 19 bytes", "P2 46340 46340 255", 1, IMG_GRAY, 46340, 46340},
        {"raw PGM shorter than its raster", "P5 300 2 255\n12345", 0, -1, -1, -1},
        {"no known format", "GIF89a", 0, -1, -1, -1},
        {"empty", "", 0, -1, -1, -1},
    };
    for (const Case &c : cases) {
        writeFile(dir + "/s", c.file);
        int type = -1, width = -1, height = -1;
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(c.result, imgLoadSize((dir + "/s").c_str(), &type, &width, &height)) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
        EXPECT_EQ(c.width, width) << c.name;
        EXPECT_EQ(c.height, height) << c.name;
        EXPECT_EQ(c.result ? IMG_NO_ERROR : IMG_CANNOT_LOAD, imgGetError()) << c.name;
    }
}

}  // namespace
