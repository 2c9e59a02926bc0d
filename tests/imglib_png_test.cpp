// The PNG reader and writer against files and readers of other makers: every
// colour type and bit depth ImageMagick writes, compared pixel for pixel with
// its own 8-bit dump flattened onto white (and with netpbm's); every file we
// write read back by both tools and by us; broken and hostile files failing
// cleanly, with the memory they cost measured in a child.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "imglib.h"
#include "testutil.h"
#include "twin_files.h"

namespace {

const char *const CONVERT = "/usr/bin/convert";

// Chunk-level access to a PNG file's bytes, to check what a tool wrote and to
// damage files on purpose.
uint32_t be32(const std::string &b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

void putBe32(std::string *b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; i++) {
        (*b)[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    }
}

uint32_t crc32(const std::string &bytes, size_t at, size_t length)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = at; i < at + length; i++) {
        c ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; k++) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
    }
    return c ^ 0xFFFFFFFFu;
}

struct Chunk {
    std::string type;
    size_t at;  // offset of the length field
    uint32_t length;
};

std::vector<Chunk> chunks(const std::string &png)
{
    std::vector<Chunk> list;
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = be32(png, at);
        list.push_back({png.substr(at + 4, 4), at, length});
        at += 12 + static_cast<size_t>(length);
    }
    return list;
}

// Recomputes a chunk's checksum after its type or data were changed.
void fixCrc(std::string *png, const Chunk &c)
{
    putBe32(png, c.at + 8 + c.length, crc32(*png, c.at + 4, 4 + static_cast<size_t>(c.length)));
}

// A chunk of the given type and data, checksum included.
std::string makeChunk(const std::string &type, const std::string &data)
{
    std::string c(4, '\0');
    putBe32(&c, 0, static_cast<uint32_t>(data.size()));
    c += type + data + std::string(4, '\0');
    putBe32(&c, c.size() - 4, crc32(c, 4, 4 + data.size()));
    return c;
}

std::string ihdrData(uint32_t width, uint32_t height, int depth, int colorType)
{
    std::string d(13, '\0');
    putBe32(&d, 0, width);
    putBe32(&d, 4, height);
    d[8] = static_cast<char>(depth);
    d[9] = static_cast<char>(colorType);
    return d;
}

const std::string SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// A zlib stream of fixed-Huffman blocks that inflates to `zeros` zero bytes
// (one literal, then copies of 258 bytes), never finished: the body of a
// decompression bomb, about 1/160 of what it inflates to.
std::string zeroStream(uint64_t zeros)
{
    std::string out("\x78\x01", 2);
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code, int n, bool reversed) {
        // Huffman codes go most significant bit first, everything else least.
        for (int i = 0; i < n; i++) {
            uint32_t bit = reversed ? (code >> (n - 1 - i)) & 1 : (code >> i) & 1;
            acc |= bit << bits;
            if (++bits == 8) {
                out += static_cast<char>(acc);
                acc = 0;
                bits = 0;
            }
        }
    };
    put(0, 1, false);    // not the final block
    put(1, 2, false);    // fixed Huffman codes
    put(0x30, 8, true);  // literal 0
    for (uint64_t n = 1; n + 258 <= zeros; n += 258) {
        put(0xC5, 8, true);  // length 258
        put(0, 5, true);     // distance 1
    }
    out += static_cast<char>(acc);
    return out;
}

// What a tool decoded from a file, from its binary netpbm output (P4, P5, P6
// or P7): every sample as stored, alpha as a channel of its own.
struct Samples {
    int width = 0;
    int height = 0;
    int channels = 0;  // 1 gray, 2 gray and alpha, 3 RGB, 4 RGB and alpha
    unsigned maxval = 0;
    std::vector<unsigned> values;
};

bool parseNetpbm(const std::string &bytes, Samples *s)
{
    std::istringstream in(bytes);
    std::string magic, word;
    in >> magic;
    if (magic == "P7") {
        while (in >> word && word != "ENDHDR") {
            if (word == "WIDTH") {
                in >> s->width;
            } else if (word == "HEIGHT") {
                in >> s->height;
            } else if (word == "DEPTH") {
                in >> s->channels;
            } else if (word == "MAXVAL") {
                in >> s->maxval;
            } else {
                std::getline(in, word);
            }
        }
    } else if (magic == "P4" || magic == "P5" || magic == "P6") {
        in >> s->width >> s->height;
        s->channels = magic == "P6" ? 3 : 1;
        s->maxval = 1;
        if (magic != "P4") {
            in >> s->maxval;
        }
    } else {
        return false;
    }
    in.get();  // the one white-space character before the raster
    if (!in || s->width <= 0 || s->height <= 0 || s->channels < 1 || s->channels > 4 || s->maxval == 0 ||
        s->maxval > 65535) {
        return false;
    }
    size_t at = static_cast<size_t>(in.tellg());
    size_t count =
        static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * static_cast<size_t>(s->channels);
    auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + i])); };
    if (magic == "P4") {
        size_t row = (static_cast<size_t>(s->width) + 7) / 8;
        if (bytes.size() < at + row * static_cast<size_t>(s->height)) {
            return false;
        }
        for (size_t y = 0; y < static_cast<size_t>(s->height); y++) {
            for (size_t x = 0; x < static_cast<size_t>(s->width); x++) {
                s->values.push_back(((byte(y * row + x / 8) >> (7 - x % 8)) & 1) ? 0 : 1);  // 1 is black
            }
        }
        return true;
    }
    size_t size = s->maxval > 255 ? 2 : 1;
    if (bytes.size() < at + count * size) {
        return false;
    }
    for (size_t i = 0; i < count; i++) {
        s->values.push_back(size == 2 ? byte(2 * i) << 8 | byte(2 * i + 1) : byte(i));
    }
    return true;
}

// The documented reading of a sample: 16 bits rounded to 8, fewer bits
// spread over 0 to 255; and a channel of alpha a put over white.
unsigned to8(unsigned v, unsigned maxval) { return maxval == 65535 ? (v + 128) / 257 : v * 255 / maxval; }

unsigned overWhite(unsigned c, unsigned a) { return (c * a + 255 * (255 - a) + 127) / 255; }

// Pixel i of a tool's samples as the loaded image must hold it.
pix expected(const Samples &s, size_t i)
{
    const size_t n = static_cast<size_t>(s.channels);
    bool alpha = s.channels == 2 || s.channels == 4;
    unsigned a = alpha ? to8(s.values[i * n + n - 1], s.maxval) : 255;
    unsigned r = overWhite(to8(s.values[i * n], s.maxval), a);
    if (s.channels < 3) {
        return r * 0x010101u;
    }
    unsigned g = overWhite(to8(s.values[i * n + 1], s.maxval), a);
    unsigned b = overWhite(to8(s.values[i * n + 2], s.maxval), a);
    return r << 16 | g << 8 | b;
}

// The two tools' decodings of a file, alpha kept apart. ImageMagick's own
// 8-bit output is not used: it truncates where the library rounds.
std::string imageMagick(const std::string &name)
{
    return std::string(CONVERT) + " " + name + " -depth 16 pam:-";
}

std::string netpbm(const std::string &name) { return "pngtopam -alphapam " + name; }

class ImglibPng : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgParam.exit_on_error = 0;
        imgParam.threshold = 128;
        imgParam.smooth = 0;
        imgSetError(IMG_NO_ERROR);
        dir = makeTempDir();
    }
    void TearDown() override
    {
        imgFree(&img);
        imgFreeTmp();
        imgParam.exit_on_error = 1;
    }
    static bool haveTools() { return fileExists(CONVERT) && haveCommand("pngtopam"); }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    // Runs a shell command in the scratch folder; fails the test on an error.
    std::string run(const std::string &command)
    {
        RunResult r = runCommand("cd " + shellQuote(dir) + " && " + command);
        EXPECT_EQ(0, r.status) << command << "\n" << r.err;
        return r.out;
    }
    Samples decode(const std::string &command)
    {
        Samples s;
        EXPECT_TRUE(parseNetpbm(run(command), &s)) << command;
        return s;
    }
    // Compares image with what command decoded from the same file.
    void expectSamples(const IMG &image, const std::string &command)
    {
        SCOPED_TRACE(command);
        Samples s = decode(command);
        ASSERT_EQ(s.width, image.width);
        ASSERT_EQ(s.height, image.height);
        int mismatches = 0;
        for (int y = 0; y < image.height; y++) {
            for (int x = 0; x < image.width; x++) {
                pix want = expected(s, static_cast<size_t>(y) * static_cast<size_t>(s.width) +
                                           static_cast<size_t>(x));
                pix got = image.type == IMG_COLOR ? pointc(image, x, y)
                                                  : static_cast<pix>(pointg(image, x, y)) * 0x010101u;
                if (want != got && mismatches++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): want " << std::hex << want << " got "
                                  << got;
                }
            }
        }
        EXPECT_EQ(0, mismatches);
    }
    // The file name holds source at the scale, each pixel a block, as
    // imgZoom by nearest pixel makes it, for this library (its type kept)
    // and for ImageMagick.
    void expectZoomed(const IMG &source, int scale, const std::string &name)
    {
        ImgOwner zoomed, read;
        imgZoom(&zoomed.img, source, source.width * scale, source.height * scale, 0);
        ASSERT_EQ(1, pngLoad(&read.img, path(name).c_str()));
        EXPECT_EQ(source.type, read.img.type);
        ASSERT_EQ(zoomed.img.width, read.img.width);
        ASSERT_EQ(zoomed.img.height, read.img.height);
        for (int y = 0; y < read.img.height; y++) {
            for (int x = 0; x < read.img.width; x++) {
                ASSERT_EQ(pointc(zoomed.img, x, y), pointc(read.img, x, y)) << x << ", " << y;
            }
        }
        if (haveTools()) {
            expectSamples(zoomed.img, imageMagick(name));
        }
    }
    std::string dir;
    IMG img = imgNull;
};

// The picture every case starts from, and two kinds of transparency to put
// on it: an alpha ramp of every level, and two levels (0 and 153).
constexpr const char *PICTURE = "-size 37x23 -seed 7 plasma:fractal";
constexpr const char *RAMP =
    "\\( -size 37x23 gradient:white-black \\) -alpha off -compose copy_opacity -composite";
constexpr const char *TWO_LEVELS =
    "\\( -size 37x23 gradient:white-black -threshold 50% \\) -alpha off "
    "-compose copy_opacity -composite -channel A -evaluate multiply 0.6 +channel";
// A transparent corner on opaque colours: the transparent entries come first
// in the palette and tRNS stops at the last of them, so the opaque rest has
// no tRNS entry at all.
constexpr const char *CLEAR_CORNER = "\\( -size 37x23 xc:white -fill black -draw 'rectangle 0,0 9,9' \\) "
                                     "-alpha off -compose copy_opacity -composite";

TEST_F(ImglibPng, EveryKindImageMagickWrites)
{
    if (!haveTools()) {
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    }
    const std::string gray = " -colorspace gray";
    const std::string keyGray =
        " -colorspace gray -fuzz 10% -transparent 'gray(50%)' -define png:color-type=0";
    const std::string keyRgb = " -fuzz 20% -transparent '#ff8040' -define png:color-type=2";
    const struct {
        const char *name;
        std::string options;  // after the picture, before the file name
        int depth;
        int colorType;
        bool trns;
        int type;
        // netpbm 11 leaves the pixels of an RGB file's tRNS colour opaque.
        bool netpbmReads = true;
        bool shortTrns = false;  // a palette's tRNS with fewer entries than PLTE
    } files[] = {
        {"g1", " -monochrome", 1, 0, false, IMG_MONO},
        {"g2", gray + " -depth 2 -define png:bit-depth=2 -define png:color-type=0", 2, 0, false, IMG_GRAY},
        {"g4", gray + " -depth 4 -define png:bit-depth=4 -define png:color-type=0", 4, 0, false, IMG_GRAY},
        {"g8", gray + " -depth 8", 8, 0, false, IMG_GRAY},
        {"g16", gray + " -depth 16 -define png:bit-depth=16 -define png:color-type=0", 16, 0, false,
         IMG_GRAY},
        {"ga8", gray + " " + RAMP + " -depth 8", 8, 4, false, IMG_GRAY},
        {"ga16", gray + " " + RAMP + " -depth 16", 16, 4, false, IMG_GRAY},
        {"rgb8", " -depth 8 PNG24", 8, 2, false, IMG_COLOR},
        {"rgb16", " -depth 16 PNG48", 16, 2, false, IMG_COLOR},
        {"rgba8", std::string(" ") + RAMP + " -depth 8 PNG32", 8, 6, false, IMG_COLOR},
        {"rgba16", std::string(" ") + RAMP + " -depth 16 PNG64", 16, 6, false, IMG_COLOR},
        {"p1", " -colors 2 -depth 8", 1, 3, false, IMG_COLOR},
        {"p2", " -colors 4 -depth 8", 2, 3, false, IMG_COLOR},
        {"p4", " -colors 16 -depth 8", 4, 3, false, IMG_COLOR},
        {"p8", " -colors 200 -depth 8 PNG8", 8, 3, false, IMG_COLOR},
        {"pt1", std::string(" -colors 1 -depth 8 ") + TWO_LEVELS + " -depth 8", 1, 3, true, IMG_COLOR},
        {"pt2", std::string(" -colors 2 -depth 8 ") + TWO_LEVELS + " -depth 8", 2, 3, true, IMG_COLOR},
        {"pt4", std::string(" -colors 8 -depth 8 ") + TWO_LEVELS + " -depth 8", 4, 3, true, IMG_COLOR},
        {"pt8", std::string(" -posterize 2 ") + RAMP + " -posterize 4 -depth 8", 8, 3, true, IMG_COLOR},
        {"pts4", std::string(" -colors 7 ") + CLEAR_CORNER + " -depth 8", 4, 3, true, IMG_COLOR, true, true},
        {"pts8", std::string(" -colors 15 ") + CLEAR_CORNER + " -depth 8", 8, 3, true, IMG_COLOR, true, true},
        {"gt1", " -monochrome -transparent black -define png:color-type=0 -define png:bit-depth=1", 1, 0,
         true, IMG_GRAY},
        {"gt8", keyGray + " -depth 8", 8, 0, true, IMG_GRAY},
        {"gt16", keyGray + " -depth 16", 16, 0, true, IMG_GRAY},
        {"rgbt8", keyRgb + " -depth 8", 8, 2, true, IMG_COLOR, false},
        {"rgbt16", keyRgb + " -depth 16", 16, 2, true, IMG_COLOR, false},
    };
    for (const auto &f : files) {
        for (bool interlaced : {false, true}) {
            std::string name = std::string(f.name) + (interlaced ? "-i" : "") + ".png";
            SCOPED_TRACE(name);
            std::string options = f.options;
            size_t colon = options.rfind(" PNG");
            std::string prefix = colon == std::string::npos ? "" : options.substr(colon + 1) + ":";
            if (colon != std::string::npos) {
                options.erase(colon);
            }
            // No background colour, which would take a palette entry.
            run(std::string(CONVERT) + " " + PICTURE + options +
                " -define png:exclude-chunks=bKGD,date,time" + (interlaced ? " -interlace PNG " : " ") +
                prefix + name);
            // The file must be of the kind this case is about.
            std::string bytes = readFile(path(name));
            ASSERT_GT(bytes.size(), 33u);
            EXPECT_EQ(f.depth, bytes[24]);
            EXPECT_EQ(f.colorType, bytes[25]);
            EXPECT_EQ(interlaced ? 1 : 0, bytes[28]);
            bool trns = false;
            uint32_t paletteEntries = 0, trnsEntries = 0;
            for (const Chunk &c : chunks(bytes)) {
                trns = trns || c.type == "tRNS";
                if (c.type == "PLTE") {
                    paletteEntries = c.length / 3;
                } else if (c.type == "tRNS") {
                    trnsEntries = c.length;
                }
            }
            EXPECT_EQ(f.trns, trns);
            if (f.shortTrns) {
                EXPECT_GT(trnsEntries, 0u);
                EXPECT_LT(trnsEntries, paletteEntries);
            }

            ASSERT_EQ(1, pngLoad(&img, path(name).c_str()));
            EXPECT_EQ(f.type, img.type);
            expectSamples(img, imageMagick(name));
            if (f.netpbmReads) {
                expectSamples(img, netpbm(name));
            }
        }
    }
}

// Colour-management chunks leave the stored values alone.
TEST_F(ImglibPng, ColourChunksDoNotChangeValues)
{
    if (!haveTools()) {
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    }
    run(std::string(CONVERT) + " " + PICTURE + " -depth 8 PNG24:plain.png");
    std::string bytes = readFile(path("plain.png"));
    std::vector<Chunk> list = chunks(bytes);
    ASSERT_GE(list.size(), 2u);
    // Drop what ImageMagick added and put strong colour chunks behind IHDR.
    std::string marked = bytes.substr(0, 33);
    marked += makeChunk("gAMA", std::string("\x00\x00\x27\x10", 4));  // gamma 0.1
    marked += makeChunk("sRGB", std::string("\x01", 1));
    std::string chrm(32, '\0');
    for (size_t i = 0; i < 8; i++) {
        putBe32(&chrm, 4 * i, 10000 * static_cast<uint32_t>(i + 1));
    }
    marked += makeChunk("cHRM", chrm);
    for (const Chunk &c : list) {
        if (c.type == "IDAT" || c.type == "IEND") {
            marked += bytes.substr(c.at, 12 + static_cast<size_t>(c.length));
        }
    }
    writeFile(path("marked.png"), marked);
    ASSERT_EQ(1, pngLoad(&img, path("marked.png").c_str()));
    expectSamples(img, imageMagick("plain.png"));
}

// The builder's calls on PNG files: a graphic scaled to 144 wide gray and a
// face of its own size.
TEST_F(ImglibPng, BuilderCalls)
{
    if (!haveTools()) {
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    }
    run(std::string(CONVERT) + " -size 288x96 -seed 3 plasma:fractal " + RAMP + " -depth 8 PNG32:pic.png");
    Samples colour = decode(imageMagick("pic.png"));
    ASSERT_EQ(colour.width, 288);
    ASSERT_EQ(1, imgLoadConv(&img, path("pic.png").c_str(), IMG_GRAY, 144, 0));
    EXPECT_EQ(IMG_GRAY, img.type);
    ASSERT_EQ(144, img.width);
    ASSERT_EQ(48, img.height);
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 144; x++) {
            pix c = expected(colour, static_cast<size_t>(2 * y * 288 + 2 * x));
            int luma =
                static_cast<int>((299 * (c >> 16) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF)) / 1000);
            ASSERT_EQ(luma, img.image[y * 144 + x]) << x << ", " << y;
        }
    }
    run(std::string(CONVERT) +
        " -size 30x20 gradient:black-white -depth 16 -define png:color-type=0 face.png");
    ASSERT_EQ(1, imgLoadConv(&img, path("face.png").c_str(), IMG_GRAY, 0, 0));
    EXPECT_EQ(30, img.width);
    expectSamples(img, imageMagick("face.png"));
}

// ---- writing ----

void fillPattern(IMG image)
{
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            if (image.type == IMG_MONO) {
                psetm(image, x, y, (x * 3 + y * 5 + x * y) % 7 < 3);
            } else {
                psetc(image, x, y,
                      static_cast<pix>(rgb2pix((x * 37 + y * 11) & 0xFF, (x * 5 + y * 53 + 17) & 0xFF,
                                               (x * 101 + y * 7 + 200) & 0xFF)));
            }
        }
    }
}

TEST_F(ImglibPng, WrittenFilesReadBackEverywhere)
{
    const struct {
        int type;
        int depth;
        int colorType;
    } kinds[] = {{IMG_MONO, 1, 0}, {IMG_GRAY, 8, 0}, {IMG_COLOR, 8, 2}};
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {9, 3}, {37, 23}, {300, 2}};
    for (const auto &k : kinds) {
        for (const auto &s : sizes) {
            std::string name = "w" + std::to_string(k.type) + "-" + std::to_string(s.width) + ".png";
            SCOPED_TRACE(name);
            ImgOwner source;
            ASSERT_EQ(1, imgAlloc(&source.img, k.type, s.width, s.height));
            fillPattern(source.img);
            ASSERT_EQ(1, pngSave(source.img, path(name).c_str()));
            std::string bytes = readFile(path(name));
            ASSERT_GT(bytes.size(), 33u);
            EXPECT_EQ(SIGNATURE, bytes.substr(0, 8));
            EXPECT_EQ(k.depth, bytes[24]);
            EXPECT_EQ(k.colorType, bytes[25]);

            ASSERT_EQ(1, pngLoad(&img, path(name).c_str()));
            EXPECT_EQ(k.type, img.type);
            ASSERT_EQ(s.width, img.width);
            ASSERT_EQ(s.height, img.height);
            for (int y = 0; y < s.height; y++) {
                for (int x = 0; x < s.width; x++) {
                    ASSERT_EQ(pointc(source.img, x, y), pointc(img, x, y)) << x << ", " << y;
                }
            }
            if (haveTools()) {
                expectSamples(source.img, imageMagick(name));
                expectSamples(source.img, netpbm(name));
            }
        }
    }
}

TEST_F(ImglibPng, SavingBySuffixAndType)
{
    ImgOwner a;
    ASSERT_EQ(1, imgAlloc(&a.img, IMG_GRAY, 5, 4));
    fillPattern(a.img);
    for (const char *name : {"s.png", "S.PNG", "s.Png"}) {
        ASSERT_EQ(1, imgSaveSuf(a.img, path(name).c_str(), IMG_SAVE_BMP)) << name;
        EXPECT_EQ(SIGNATURE, readFile(path(name)).substr(0, 8)) << name;
    }
    ASSERT_EQ(1, imgSave(a.img, path("t.bin").c_str(), IMG_SAVE_PNG));
    EXPECT_EQ(SIGNATURE, readFile(path("t.bin")).substr(0, 8));
    ASSERT_EQ(1, imgLoad(&img, path("t.bin").c_str()));
    EXPECT_EQ(IMG_GRAY, img.type);
    EXPECT_EQ(pointg(a.img, 4, 3), pointg(img, 4, 3));
}

TEST_F(ImglibPng, WriterRefusesWhatPngCannotHold)
{
    ImgOwner empty, wrong;
    ASSERT_EQ(1, imgAlloc(&empty.img, IMG_GRAY, 0, 5));
    EXPECT_EQ(0, pngSave(empty.img, path("e.png").c_str()));
    ASSERT_EQ(1, imgAlloc(&wrong.img, IMG_COLOR, 4, 4));
    IMG bad = wrong.img;
    bad.type = 4;
    EXPECT_EQ(0, pngSave(bad, path("b.png").c_str()));
    EXPECT_EQ(0, pngSave(imgNull, path("n.png").c_str()));
    EXPECT_FALSE(fileExists(path("e.png")));
    EXPECT_EQ(0, imgSave(empty.img, path("e.png").c_str(), IMG_SAVE_PNG));
    EXPECT_EQ(IMG_CANNOT_SAVE, imgGetError());
}

TEST_F(ImglibPng, FullDiskIsAFailure)
{
    if (!fileExists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (int type : {IMG_MONO, IMG_GRAY, IMG_COLOR}) {
        for (int size : {1, 300}) {
            ImgOwner a;
            ASSERT_EQ(1, imgAlloc(&a.img, type, size, size));
            fillPattern(a.img);
            EXPECT_EQ(0, pngSave(a.img, "/dev/full")) << type << " " << size;
            imgSetError(IMG_NO_ERROR);
            EXPECT_EQ(0, imgSave(a.img, "/dev/full", IMG_SAVE_PNG));
            EXPECT_EQ(IMG_CANNOT_SAVE, imgGetError());
        }
    }
}

// New files get 0664 less the umask, as the other writers make them.
TEST_F(ImglibPng, NewFilesFollowTheUmask)
{
    ImgOwner a;
    ASSERT_EQ(1, imgAlloc(&a.img, IMG_MONO, 3, 3));
    for (mode_t mask : {mode_t{0}, mode_t{027}}) {
        mode_t old = ::umask(mask);
        std::string name = path("m" + std::to_string(mask) + ".png");
        int saved = pngSave(a.img, name.c_str());
        ::umask(old);
        ASSERT_EQ(1, saved);
        struct stat st {};
        ASSERT_EQ(0, ::stat(name.c_str(), &st));
        EXPECT_EQ(0664 & ~mask, st.st_mode & 0777) << mask;
    }
}

// ---- broken and hostile files ----

// What pngLoad of one file costs, measured in a child.
twins::LoadCost loadCost(const std::string &file)
{
    return twins::loadCost([&file] {
        IMG child = imgNull;
        return pngLoad(&child, file.c_str());
    });
}

TEST_F(ImglibPng, BrokenFilesFailCleanly)
{
    // A real file to break: several image data chunks, when ImageMagick is
    // there; else one we write.
    std::string good;
    if (fileExists(CONVERT)) {
        run(std::string(CONVERT) + " -size 300x300 -seed 5 plasma:fractal -depth 8 PNG24:good.png");
    } else {
        ImgOwner a;
        ASSERT_EQ(1, imgAlloc(&a.img, IMG_COLOR, 300, 300));
        fillPattern(a.img);
        ASSERT_EQ(1, pngSave(a.img, path("good.png").c_str()));
    }
    good = readFile(path("good.png"));
    ASSERT_EQ(1, pngLoad(&img, path("good.png").c_str()));
    std::vector<Chunk> list = chunks(good);
    std::vector<Chunk> idat;
    for (const Chunk &c : list) {
        if (c.type == "IDAT") {
            idat.push_back(c);
        }
    }
    ASSERT_FALSE(idat.empty());
    const Chunk first = idat.front(), last = idat.back();

    auto flip = [](std::string b, size_t at, unsigned char mask) {
        b[at] = static_cast<char>(b[at] ^ mask);
        return b;
    };
    auto withIhdr = [&](uint32_t w, uint32_t h, int depth, int colorType) {
        std::string b = good;
        b.replace(16, 13, ihdrData(w, h, depth, colorType));
        fixCrc(&b, list[0]);
        return b;
    };
    auto small = [](const std::string &ihdr, const std::string &stream) {
        return SIGNATURE + makeChunk("IHDR", ihdr) + makeChunk("IDAT", stream) + makeChunk("IEND", "");
    };
    std::string zlibHeader = flip(good, first.at + 8, 0x01);
    fixCrc(&zlibHeader, first);
    std::string blockType = flip(good, first.at + 10, 0x06);
    fixCrc(&blockType, first);
    std::string adler = flip(good, last.at + 8 + last.length - 1, 0x01);
    fixCrc(&adler, last);

    // The zlib stream's Adler-32 in a last image data chunk of its own,
    // wrong or right: the decoder has every row before it reads that chunk.
    std::string stream;
    for (const Chunk &c : idat) {
        stream += good.substr(c.at + 8, c.length);
    }
    auto checksumApart = [&](unsigned char mask) {
        std::string body = stream.substr(0, stream.size() - 4), sum = stream.substr(stream.size() - 4);
        sum[3] = static_cast<char>(sum[3] ^ mask);
        return good.substr(0, first.at) + makeChunk("IDAT", body) + makeChunk("IDAT", sum) +
               good.substr(last.at + 12 + last.length);
    };
    {
        SCOPED_TRACE("a right zlib checksum in a chunk of its own");
        ImgOwner whole, apart;
        ASSERT_EQ(1, pngLoad(&whole.img, path("good.png").c_str()));
        writeFile(path("apart.png"), checksumApart(0));
        ASSERT_EQ(1, pngLoad(&apart.img, path("apart.png").c_str())) << imgGetReason();
        EXPECT_EQ(0, std::memcmp(whole.img.image, apart.img.image, static_cast<size_t>(whole.img.size)));
    }

    // Interlaced, so decoded whole: 9000 x 9000 gray is past the cap on that.
    std::string interlacedIhdr = ihdrData(9000, 9000, 8, 0);
    interlacedIhdr[12] = 1;

    const struct {
        const char *name;
        std::string bytes;
        // Why every loader says it failed (imgGetReason).
        const char *reason;
        // What imgLoadConv reports: a reader that runs out of memory says
        // so, and a picture past the decoding limit; imgLoad reports every
        // other failure as IMG_CANNOT_LOAD.
        int convError = IMG_CANNOT_LOAD;
        // What pngLoad may take: the result it allocates, when the header
        // is within every limit, and some work memory.
        long costKiB = 16 * 1024;
    } files[] = {
        {"IHDR checksum", flip(good, 29, 0x01), "bad CRC in a PNG chunk"},
        {"first IDAT checksum", flip(good, first.at + 8 + first.length, 0x01), "bad CRC in a PNG chunk"},
        {"last IDAT checksum", flip(good, last.at + 8 + last.length, 0x01), "bad CRC in a PNG chunk"},
        {"IDAT data (checksum fails)", flip(good, first.at + 8 + first.length / 2, 0x10),
         "invalid scanline filter"},
        {"truncated in IDAT", good.substr(0, first.at + 8 + first.length / 2), "cut short"},
        {"truncated before IEND", good.substr(0, last.at + 12 + last.length), "cut short"},
        {"zlib header", zlibHeader, "bad zlib stream"},
        {"reserved block type", blockType, "bad zlib stream"},
        {"zlib checksum", adler, "bad zlib checksum"},
        {"2^31 x 2^31", small(ihdrData(0x80000000u, 0x80000000u, 8, 0), ""), "invalid image width"},
        // A row past 4 GiB: the decoder refuses the header itself.
        {"2^31-1 x 2^31-1", small(ihdrData(0x7FFFFFFFu, 0x7FFFFFFFu, 16, 6), ""), "picture too large"},
        {"over the size limit", small(ihdrData(100000, 100000, 8, 2), ""),
         "100000 x 100000 pixels decode to 30000000000 bytes, past the limit of 268435456 bytes",
         IMG_TOO_LARGE},
        {"one row past the decoding limit", small(ihdrData(16384, 16385, 8, 0), ""),
         "16384 x 16385 pixels decode to 268451840 bytes, past the limit of 268435456 bytes", IMG_TOO_LARGE},
        {"zero width", withIhdr(0, 300, 8, 2), "invalid image width"},
        {"zero height", withIhdr(300, 0, 8, 2), "invalid image height"},
        {"RGB of 4 bits", withIhdr(300, 300, 4, 2), "invalid bit depth"},
        {"gray of 3 bits", withIhdr(300, 300, 3, 0), "invalid bit depth"},
        {"palette of 16 bits", withIhdr(300, 300, 16, 3), "invalid bit depth"},
        {"colour type 5", withIhdr(300, 300, 8, 5), "invalid color type"},
        {"interlace method 2",
         [&] {
             std::string b = good;
             b[28] = 2;
             fixCrc(&b, list[0]);
             return b;
         }(),
         "invalid interlace method"},
        {"palette without PLTE", withIhdr(300, 300, 8, 3), "missing PLTE for indexed image"},
        {"bomb over the size limit", small(ihdrData(60000, 60000, 8, 0), zeroStream(uint64_t{1} << 28)),
         "60000 x 60000 pixels decode to 3600000000 bytes, past the limit of 268435456 bytes", IMG_TOO_LARGE},
        {"zlib checksum alone in the last IDAT", checksumApart(0x01), "bad zlib checksum"},
        {"cut inside IEND's CRC", good.substr(0, good.size() - 1), "cut short"},
        {"cut after IEND's type", good.substr(0, good.size() - 4), "cut short"},
        {"IEND checksum", flip(good, good.size() - 1, 0x01), "bad CRC in a PNG chunk"},
        {"no signature", good.substr(8), "not a PNG file"},
        {"empty", "", "not a PNG file"},
        {"interlaced past the cap", small(interlacedIhdr, zeroStream(uint64_t{1} << 20)),
         "interlaced PNG too large", IMG_NO_MEMORY, 9000L * 9000 / 1024 + 16 * 1024},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        writeFile(path("bad.png"), f.bytes);
        // In this process, where the sanitizers watch, and img untouched.
        IMG before = img;
        // pngLoad reports as the other per-format loaders do: a refused file
        // sets no error code, running out of memory does.
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(0, pngLoad(&img, path("bad.png").c_str()));
        EXPECT_EQ(f.convError == IMG_NO_MEMORY ? IMG_NO_MEMORY : IMG_NO_ERROR, imgGetError());
        EXPECT_STREQ(f.reason, imgGetReason());
        EXPECT_EQ(before.image, img.image);
        EXPECT_EQ(before.width, img.width);
        EXPECT_EQ(before.type, img.type);
        imgSetError(IMG_NO_ERROR);
        // The loaders of every format name them all when none matches.
        const char *anyReason =
            std::string(f.reason) == "not a PNG file" ? "not a PNM, BMP, PNG, JPEG or GIF file" : f.reason;
        EXPECT_EQ(0, imgLoad(&img, path("bad.png").c_str()));
        EXPECT_EQ(f.convError == IMG_TOO_LARGE ? IMG_TOO_LARGE : IMG_CANNOT_LOAD, imgGetError());
        EXPECT_STREQ(anyReason, imgGetReason());
        // Converted, kept as it is, and scaled both ways: every way through
        // imgLoadConv reports the failure.
        const struct {
            int type, width, height, smooth;
        } conversions[] = {{IMG_GRAY, 0, 0, 0},   {0, 0, 0, 0},   {IMG_GRAY, 10, 10, 0},
                           {IMG_COLOR, 0, 10, 1}, {0, 600, 0, 1}, {0, 600, 10, 1}};
        for (const auto &c : conversions) {
            SCOPED_TRACE(testing::Message() << "imgLoadConv to type " << c.type << ", " << c.width << " x "
                                            << c.height << ", smooth " << c.smooth);
            imgParam.smooth = c.smooth;
            imgSetError(IMG_NO_ERROR);
            EXPECT_EQ(0, imgLoadConv(&img, path("bad.png").c_str(), c.type, c.width, c.height));
            EXPECT_EQ(f.convError, imgGetError());
            EXPECT_STREQ(anyReason, imgGetReason());
        }
        imgParam.smooth = 0;
        // And in a child, for the memory it took.
        twins::LoadCost cost = loadCost(path("bad.png"));
        EXPECT_EQ(0, cost.result);
        EXPECT_LT(cost.virtualKiB, f.costKiB);
        EXPECT_LT(cost.residentKiB, f.costKiB);
    }
}

// A file damaged past its header ends the process through imgLoadConv too,
// scaled or not, when the library is told to.
TEST_F(ImglibPng, DamagedRowsHonourExitOnError)
{
    ImgOwner a;
    ASSERT_EQ(1, imgAlloc(&a.img, IMG_COLOR, 300, 300));
    fillPattern(a.img);
    ASSERT_EQ(1, pngSave(a.img, path("good.png").c_str()));
    std::string bad = readFile(path("good.png"));
    std::vector<Chunk> list = chunks(bad);
    const Chunk *idat = nullptr;
    for (const Chunk &c : list) {
        if (c.type == "IDAT") {
            idat = &c;
        }
    }
    ASSERT_NE(nullptr, idat);
    bad[idat->at + 8 + idat->length] = static_cast<char>(bad[idat->at + 8 + idat->length] ^ 1);
    writeFile(path("bad.png"), bad);
    for (int width : {0, 300, 100}) {
        SCOPED_TRACE(width);
        EXPECT_EXIT(
            {
                imgParam.exit_on_error = 1;
                IMG victim = imgNull;
                (void)imgLoadConv(&victim, path("bad.png").c_str(), IMG_GRAY, width, 0);
                std::exit(0);
            },
            ::testing::ExitedWithCode(IMG_CANNOT_LOAD), "Cannot load image");
    }
}

// A non-PNG is declined after its first eight bytes. pngLoad follows the
// per-format loaders' one policy: a missing, foreign or damaged file gives 0
// with a reason and no error code, so it never ends the process, while
// imgLoad reports the same file and ends the process when told to.
TEST_F(ImglibPng, DeclinesOtherFilesAndHonoursExitOnError)
{
    writeFile(path("x.bmp"), "BM" + std::string(100, '\0'));
    EXPECT_EQ(0, pngLoad(&img, path("x.bmp").c_str()));
    EXPECT_EQ(IMG_NO_ERROR, imgGetError());
    EXPECT_STREQ("not a PNG file", imgGetReason());
    EXPECT_EQ(0, pngLoad(&img, path("missing.png").c_str()));
    EXPECT_EQ(IMG_NO_ERROR, imgGetError());
    EXPECT_STREQ("cannot open the file", imgGetReason());
    writeFile(path("cut.png"), SIGNATURE + makeChunk("IHDR", ihdrData(4, 4, 8, 0)));
    EXPECT_EXIT(
        {
            imgParam.exit_on_error = 1;
            IMG victim = imgNull;
            int loaded = pngLoad(&victim, path("cut.png").c_str());
            std::fprintf(stderr, "pngLoad %d, %s\n", loaded, imgGetReason());
            (void)imgLoad(&victim, path("cut.png").c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(IMG_CANNOT_LOAD), "pngLoad 0, cut short\nCannot load image");
}

// The compact writer stores a picture of few values in the fewest bits that
// hold them: what it writes is what pngSave's file holds, for this library
// (type and pixels) and for ImageMagick and netpbm alike.
TEST_F(ImglibPng, CompactFilesHoldTheSamePixels)
{
    constexpr int WIDTH = 61, HEIGHT = 22;
    // Values cycled through the picture, and what the file must be.
    const struct {
        const char *name;
        int type;
        std::vector<pix> values;  // grays for IMG_GRAY, colours otherwise
        int depth;
        int colorType;
    } kinds[] = {
        {"the four display grays", IMG_GRAY, {0, 85, 170, 255}, 2, 0},
        {"black and white in gray", IMG_GRAY, {0, 255}, 2, 0},
        {"sixteen grays", IMG_GRAY, {0, 17, 34, 51, 68, 102, 119, 136, 153, 187, 204, 221, 238, 255}, 4, 0},
        {"a gray between", IMG_GRAY, {0, 85, 171}, 8, 0},
        {"one colour", IMG_COLOR, {0xD6336C}, 1, 3},
        {"four colours", IMG_COLOR, {0, 0x555555, 0xAAAAAA, 0xD6336C}, 2, 3},
        {"five colours", IMG_COLOR, {0, 0x555555, 0xAAAAAA, 0xFFFFFF, 0xD6336C}, 4, 3},
        {"two hundred colours", IMG_COLOR, {}, 8, 3},
        {"more than a palette", IMG_COLOR, {}, 8, 2},
        {"black and white", IMG_MONO, {0, 0xFFFFFF}, 1, 0},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        std::vector<pix> values = k.values;
        if (values.empty()) {
            int n = k.colorType == 3 ? 200 : 257;
            for (int i = 0; i < n; i++) {
                values.push_back(static_cast<pix>(i * 0x010203 + (i % 7) * 0x300000) & 0xFFFFFFu);
            }
        }
        // Rows repeated in pairs, as a picture drawn at a scale has them,
        // each pair's first pixel the same as the others'; and a width that
        // leaves part of the last byte of a packed row.
        ImgOwner source;
        ASSERT_EQ(1, imgAlloc(&source.img, k.type, WIDTH, HEIGHT));
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                int i = x == 0 ? 0 : x + WIDTH * (y / 2);
                pix v = values[static_cast<size_t>(i) % values.size()];
                if (k.type == IMG_GRAY) {
                    psetg(source.img, x, y, static_cast<int>(v));
                } else {
                    psetc(source.img, x, y, v);
                }
            }
        }
        ASSERT_EQ(1, pngSaveCompact(source.img, path("c.png").c_str()));
        std::string bytes = readFile(path("c.png"));
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(k.depth, bytes[24]);
        EXPECT_EQ(k.colorType, bytes[25]);
        ASSERT_EQ(1, pngSave(source.img, path("p.png").c_str()));
        ImgOwner compact, plain;
        ASSERT_EQ(1, pngLoad(&compact.img, path("c.png").c_str()));
        ASSERT_EQ(1, pngLoad(&plain.img, path("p.png").c_str()));
        EXPECT_EQ(plain.img.type, compact.img.type);
        ASSERT_EQ(plain.img.width, compact.img.width);
        ASSERT_EQ(plain.img.height, compact.img.height);
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                ASSERT_EQ(pointc(plain.img, x, y), pointc(compact.img, x, y)) << x << ", " << y;
            }
        }
        if (haveTools()) {
            expectSamples(source.img, imageMagick("c.png"));
            expectSamples(source.img, netpbm("c.png"));
        }
    }
    ImgOwner empty;
    ASSERT_EQ(1, imgAlloc(&empty.img, IMG_GRAY, 0, 3));
    EXPECT_EQ(0, pngSaveCompact(empty.img, path("e.png").c_str()));
    EXPECT_EQ(0, pngSaveCompact(imgNull, path("n.png").c_str()));
}

// At a scale, each pixel is written as a block, the picture imgZoom makes
// by nearest pixel; a scale that makes no image is refused. The larger
// pictures are compressed in strips of rows at once, the last strip
// shorter than the others.
TEST_F(ImglibPng, CompactFilesAtAScaleHoldTheZoomedPicture)
{
    const struct {
        int type;
        int scale;
        int width, height;
    } cases[] = {{IMG_GRAY, 3, 13, 7},    {IMG_COLOR, 2, 13, 7},    {IMG_COLOR, 5, 13, 7}, {IMG_MONO, 3, 13, 7},
                 {IMG_GRAY, 1, 13, 7},    {IMG_COLOR, 3, 601, 207}, {IMG_GRAY, 3, 700, 203}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", scale " << c.scale << ", " << c.width << "x"
                                        << c.height);
        ImgOwner source;
        ASSERT_EQ(1, imgAlloc(&source.img, c.type, c.width, c.height));
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                int level = (x * 3 + y * 5 + x * y) % 4;
                if (c.type == IMG_COLOR) {
                    psetc(source.img, x, y, level == 3 ? 0xD6336Cu : 0x555555u * static_cast<pix>(level));
                } else {
                    psetg(source.img, x, y, 85 * level);
                }
            }
        }
        ASSERT_EQ(1, pngSaveCompact(source.img, path("s.png").c_str(), c.scale));
        expectZoomed(source.img, c.scale, "s.png");
    }
    ImgOwner wide;
    ASSERT_EQ(1, imgAlloc(&wide.img, IMG_GRAY, 70000, 1));
    EXPECT_EQ(0, pngSaveCompact(wide.img, path("w.png").c_str(), 40000));
    EXPECT_EQ(0, pngSaveCompact(wide.img, path("w.png").c_str(), 0));
    EXPECT_EQ(0, pngSaveCompact(wide.img, path("w.png").c_str(), -2));
    EXPECT_FALSE(fileExists(path("w.png")));
}

// Handed the colours a picture holds, the compact writer takes their
// palette (in their order) or the depth their grays need, and the file holds
// the zoomed picture, for this library and ImageMagick alike, whatever the
// width of a pixel's run of copies (past 56 bits it is packed a pixel at a
// time) and in strips for the larger; a pixel of another colour is refused
// before any file is made.
TEST_F(ImglibPng, CompactFilesOfGivenColours)
{
    const std::vector<pix> levels = {0xFFFFFF, 0xAAAAAA, 0x555555, 0};
    const std::vector<pix> framed = {0xFFFFFF, 0xAAAAAA, 0x555555, 0, 0xD6336C};
    std::vector<pix> sixteen, many;
    for (pix g = 0; g < 256; g += 17) {
        sixteen.push_back(g * 0x010101u);
    }
    for (pix i = 0; i < 200; i++) {
        many.push_back((i * 0x010203u + (i % 7) * 0x300000u) & 0xFFFFFFu);
    }
    const struct {
        const char *name;
        int type;
        const std::vector<pix> &colours;
        size_t used;  // the picture holds the first used of them
        int scale, width, height;
        int depth, colorType;
    } cases[] = {
        {"three of the four levels", IMG_GRAY, levels, 3, 3, 13, 7, 2, 0},
        {"sixteen grays", IMG_GRAY, sixteen, 16, 2, 13, 7, 4, 0},
        {"two of five colours", IMG_COLOR, framed, 2, 3, 13, 7, 4, 3},
        {"a run of 60 bits", IMG_COLOR, framed, 5, 15, 9, 3, 4, 3},
        {"a run of 15 bits", IMG_COLOR, levels, 4, 15, 9, 3, 2, 3},
        {"two hundred colours", IMG_COLOR, many, 200, 2, 31, 9, 8, 3},
        {"in strips", IMG_COLOR, framed, 5, 3, 601, 207, 4, 3},
        {"gray in strips", IMG_GRAY, levels, 4, 3, 700, 203, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImgOwner source;
        ASSERT_EQ(1, imgAlloc(&source.img, c.type, c.width, c.height));
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                // The last colour used at the top left, the rest cycled.
                size_t i =
                    x == 0 && y == 0 ? c.used - 1 : static_cast<size_t>(x * 3 + y * 5 + x * y) % c.used;
                pix v = c.colours[i];
                if (c.type == IMG_GRAY) {
                    psetg(source.img, x, y, static_cast<int>(v & 0xFF));
                } else {
                    psetc(source.img, x, y, v);
                }
            }
        }
        const int n = static_cast<int>(c.colours.size());
        ASSERT_EQ(1, pngSaveCompactColors(source.img, path("k.png").c_str(), c.colours.data(), n, c.scale));
        std::string bytes = readFile(path("k.png"));
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(c.depth, bytes[24]);
        EXPECT_EQ(c.colorType, bytes[25]);
        if (c.colorType == 3) {
            std::string palette;
            for (pix v : c.colours) {
                palette += {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
            }
            EXPECT_EQ(makeChunk("PLTE", palette), bytes.substr(33, 12 + palette.size()));
        }
        expectZoomed(source.img, c.scale, "k.png");

        // One pixel of a colour not given.
        const std::vector<pix> fewer(c.colours.begin(), c.colours.begin() + static_cast<long>(c.used) - 1);
        if (!fewer.empty()) {
            std::remove(path("x.png").c_str());
            EXPECT_EQ(0, pngSaveCompactColors(source.img, path("x.png").c_str(), fewer.data(),
                                              static_cast<int>(fewer.size()), c.scale));
            EXPECT_FALSE(fileExists(path("x.png")));
        }
    }
    ImgOwner gray;
    ASSERT_EQ(1, imgAlloc(&gray.img, IMG_GRAY, 5, 4));
    EXPECT_EQ(0, pngSaveCompactColors(gray.img, path("n.png").c_str(), levels.data(), 0));
    EXPECT_EQ(0, pngSaveCompactColors(gray.img, path("n.png").c_str(), nullptr, 4));
    std::vector<pix> tooMany(257, 0);
    EXPECT_EQ(0, pngSaveCompactColors(gray.img, path("n.png").c_str(), tooMany.data(), 257));
    EXPECT_FALSE(fileExists(path("n.png")));
    // A gray among colours that are no gray is none of them.
    const pix black[] = {0x000001, 0x000000};
    EXPECT_EQ(1, pngSaveCompactColors(gray.img, path("b.png").c_str(), black, 2));
    psetg(gray.img, 1, 1, 1);
    EXPECT_EQ(0, pngSaveCompactColors(gray.img, path("c.png").c_str(), black, 2));
}

// A complete zlib stream of raw, as an encoder writes it.
std::string deflated(const std::string &raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    EXPECT_EQ(Z_OK,
              compress2(reinterpret_cast<Bytef *>(&out[0]), &size,
                        reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()), 9));
    out.resize(size);
    return out;
}

// However its zlib stream is cut into image data chunks (its checksum alone
// or split, one byte a chunk, an empty chunk last), a picture loads the
// same; and damage to the stream, or image data chunks apart, fails the
// load wherever the cuts fall, with its reason.
TEST_F(ImglibPng, ImageDataCutAnywhere)
{
    constexpr uint32_t W = 13, H = 6;
    std::string raw;
    for (uint32_t y = 0; y < H; y++) {
        raw += '\0';
        for (uint32_t x = 0; x < W; x++) {
            raw += static_cast<char>((x * 19 + y * 41) & 0xFF);
        }
    }
    const std::string stream = deflated(raw);
    const std::string head = SIGNATURE + makeChunk("IHDR", ihdrData(W, H, 8, 0));
    const std::string tail = makeChunk("IEND", "");
    const std::string text = makeChunk("tEXt", std::string("k\0v", 3));
    // The stream in image data chunks of the sizes given, the rest in one
    // more; between, when given, stands after the first chunk.
    auto file = [&](const std::string &z, const std::vector<size_t> &sizes, const std::string &between = "") {
        std::string out = head;
        size_t at = 0;
        for (size_t k = 0; k < sizes.size(); k++) {
            out += makeChunk("IDAT", z.substr(at, sizes[k]));
            at += sizes[k];
            if (k == 0) {
                out += between;
            }
        }
        return out + makeChunk("IDAT", z.substr(at)) + tail;
    };
    auto ones = [](size_t n) { return std::vector<size_t>(n, 1); };
    const size_t n = stream.size();
    const std::vector<std::vector<size_t>> cuts = {{},         {1},        {2}, {n - 4},    {n - 1},
                                                   {n - 5, 1}, {n - 3, 2}, {n}, ones(n - 1)};

    for (const auto &c : cuts) {
        SCOPED_TRACE(testing::Message()
                     << c.size() + 1 << " chunks, the first of " << (c.empty() ? n : c[0]));
        writeFile(path("cut.png"), file(stream, c));
        ImgOwner whole, scaled;
        ASSERT_EQ(1, pngLoad(&whole.img, path("cut.png").c_str())) << imgGetReason();
        ASSERT_EQ(IMG_GRAY, whole.img.type);
        for (uint32_t y = 0; y < H; y++) {
            for (uint32_t x = 0; x < W; x++) {
                ASSERT_EQ(static_cast<unsigned char>(raw[y * (W + 1) + 1 + x]),
                          pointg(whole.img, static_cast<int>(x), static_cast<int>(y)));
            }
        }
        ASSERT_EQ(1, imgLoadConv(&scaled.img, path("cut.png").c_str(), IMG_GRAY, 3, 0)) << imgGetReason();
    }

    std::string badSum = stream;
    badSum.back() = static_cast<char>(badSum.back() ^ 0x01);
    const struct {
        const char *name;
        std::string z;
        std::string between;  // after the first chunk
        std::string after;    // after the image data
        const char *reason;
    } damaged[] = {
        {"a wrong Adler-32", badSum, "", "", "bad zlib checksum"},
        {"data after the stream", stream + std::string("\x03\x00", 2), "", "", "data after the zlib stream"},
        {"an image data chunk after the stream's end", stream, "", makeChunk("IDAT", std::string(1, '\0')),
         "data after the zlib stream"},
        {"the stream cut short", stream.substr(0, n - 2), "", "", "cut short"},
        {"more than the rows", deflated(raw + std::string(W + 1, '\0')), "", "",
         "more image data than the rows"},
        {"another chunk between the image data", stream, text, "",
         "image data chunks split by another chunk"},
        {"an empty image data chunk after another chunk", stream, "", text + makeChunk("IDAT", ""),
         "image data chunks split by another chunk"},
    };
    for (const auto &d : damaged) {
        for (const auto &c : cuts) {
            // A chunk between needs a first chunk to follow.
            std::vector<size_t> sizes = c.empty() && !d.between.empty() ? std::vector<size_t>{1} : c;
            size_t total = 0;
            for (size_t k : sizes) {
                total += k;
            }
            if (total > d.z.size() || (!sizes.empty() && sizes[0] >= d.z.size())) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << d.name << ", " << sizes.size() + 1 << " chunks");
            std::string bytes = file(d.z, sizes, d.between);
            bytes.insert(bytes.size() - tail.size(), d.after);
            writeFile(path("bad.png"), bytes);
            ImgOwner pic;
            EXPECT_EQ(0, pngLoad(&pic.img, path("bad.png").c_str()));
            EXPECT_STREQ(d.reason, imgGetReason());
            EXPECT_EQ(0, imgLoadConv(&pic.img, path("bad.png").c_str(), IMG_GRAY, 3, 0));
            EXPECT_STREQ(d.reason, imgGetReason());
        }
    }
}

}  // namespace
