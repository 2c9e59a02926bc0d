// Hostile picture headers: files of a few bytes that claim pictures of
// gigabytes, sizes that wrap in 32 bits, files that are no regular files, and
// the image fuzz target's finds. Each is built by the gamepack program in a
// child process whose address space is limited to 256 MiB, so that a build
// that allocates what a header claims fails instead of passing: every case
// must give its own defined result, never a failed allocation turned into
// another message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "imglib.h"
#include "testutil.h"
#include "twin_files.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// The address space of a child build. AddressSanitizer reserves terabytes of
// shadow memory up front, so under it the limit is left off and the results
// alone are checked.
constexpr rlim_t CHILD_ADDRESS_SPACE = rlim_t{256} << 20;

// A PNG file of 8-bit gray, every sample 0, that claims width x height:
// one fixed-Huffman deflate block of copies of 258 bytes, about 1/160 of the
// bytes it inflates to, finished and checksummed so that the file is valid.
uint32_t pngCrc(const std::string &bytes, size_t at)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = at; i < bytes.size(); i++) {
        c ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void putBig32(std::string *s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *s += static_cast<char>((v >> shift) & 0xFF);
}

std::string pngChunk(const std::string &type, const std::string &data)
{
    std::string c;
    putBig32(&c, static_cast<uint32_t>(data.size()));
    c += type + data;
    putBig32(&c, pngCrc(c, 4));
    return c;
}

// The zlib stream of n zero bytes.
std::string zeros(uint64_t n)
{
    std::string out("\x78\x01", 2);
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code, int count, bool huffman) {
        // Huffman codes go most significant bit first, everything else least.
        for (int i = 0; i < count; i++) {
            uint32_t bit = huffman ? (code >> (count - 1 - i)) & 1 : (code >> i) & 1;
            acc |= bit << bits;
            if (++bits == 8) {
                out += static_cast<char>(acc);
                acc = 0;
                bits = 0;
            }
        }
    };
    put(1, 1, false);  // the final block
    put(1, 2, false);  // fixed Huffman codes
    uint64_t left = n;
    if (left > 0) {
        put(0x30, 8, true);  // literal 0
        left--;
    }
    // Eight copies take 104 bits, 13 whole bytes: once the stream is at a
    // byte's start, they are one block repeated, which makes bombs of
    // gigabytes quick to write.
    std::string eight;
    for (; left >= 258; left -= 258) {
        if (bits == 0 && left >= 8 * 258) {
            if (eight.empty()) {
                std::string before = out;
                for (int i = 0; i < 8; i++) {
                    put(0xC5, 8, true);
                    put(0, 5, true);
                }
                eight = out.substr(before.size());
                left -= 7 * 258;
                continue;
            }
            uint64_t blocks = left / (8 * 258);
            out.reserve(out.size() + blocks * eight.size());
            for (uint64_t b = 0; b < blocks; b++)
                out += eight;
            left -= blocks * 8 * 258;
            if (left < 258)
                break;
        }
        put(0xC5, 8, true);  // length 258
        put(0, 5, true);     // distance 1
    }
    for (; left > 0; left--)
        put(0x30, 8, true);
    put(0, 7, true);  // end of block
    if (bits > 0)
        out += static_cast<char>(acc);
    // Adler-32 of zeros: 1, and the count.
    putBig32(&out, static_cast<uint32_t>((n % 65521) << 16 | 1));
    return out;
}

// A PNG of the given bit depth and colour type, every sample 0, that claims
// width x height.
std::string zeroPng(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced);

std::string grayPng(uint32_t width, uint32_t height, bool interlaced)
{
    return zeroPng(width, height, 8, 0, interlaced);
}

std::string zeroPng(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced)
{
    const uint64_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    auto rowBytes = [&](uint64_t w) { return (w * channels * static_cast<uint64_t>(depth) + 7) / 8; };
    // Each row is its filter byte and its samples; an interlaced file holds
    // the seven passes' rows, of the pixels each pass takes.
    uint64_t rawBytes = 0;
    if (!interlaced) {
        rawBytes = uint64_t{height} * (rowBytes(width) + 1);
    } else {
        const uint32_t pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &p : pass) {
            uint64_t w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
            uint64_t h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
            if (w > 0)
                rawBytes += h * (rowBytes(w) + 1);
        }
    }
    std::string ihdr;
    putBig32(&ihdr, width);
    putBig32(&ihdr, height);
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colourType);
    ihdr += std::string("\x00\x00", 2);
    ihdr += static_cast<char>(interlaced ? 1 : 0);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zeros(rawBytes)) +
           pngChunk("IEND", "");
}

// A 144 x 64 gray PNG whose zlib stream's last four bytes, its Adler-32,
// stand in an image data chunk of their own, changed by mask; or, cut,
// the same picture cut off inside its IEND chunk.
std::string checksumApartPng(unsigned char mask)
{
    std::string stream = zeros(uint64_t{64} * 145);
    std::string sum = stream.substr(stream.size() - 4);
    sum[3] = static_cast<char>(sum[3] ^ mask);
    std::string ihdr;
    putBig32(&ihdr, 144);
    putBig32(&ihdr, 64);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", stream.substr(0, stream.size() - 4)) + pngChunk("IDAT", sum) +
           pngChunk("IEND", "");
}

// The same picture whole, cut off drop bytes before its end.
std::string cutPng(std::size_t drop)
{
    std::string png = grayPng(144, 64, false);
    return png.substr(0, png.size() - drop);
}

// A 144 x 64 gray PNG with count empty image data chunks ahead of its data:
// every chunk costs the decoder a few reads of a few bytes.
std::string manyChunkPng(int count)
{
    std::string png = grayPng(144, 64, false);
    std::string empty = pngChunk("IDAT", "");
    std::string many;
    many.reserve(empty.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++)
        many += empty;
    return png.insert(33, many);
}

struct Outcome {
    int status;
    std::string err;
};

// Builds game.txt in dir with the gamepack program in a child process under
// the address-space limit.
Outcome buildLimited(const std::string &dir)
{
    std::string errPath = dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = open("/dev/null", O_WRONLY);
        if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0)
            _exit(126);
        if (!SANITIZED) {
            rlimit limit = {CHILD_ADDRESS_SPACE, CHILD_ADDRESS_SPACE};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execl(GAMEPACK_EXE, GAMEPACK_EXE, "game.txt", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return {-2, ""};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errPath)};
}

// A build of one face and one graphic.
std::string script(const std::string &face, const std::string &graphic)
{
    return "0,0,0,,0,T\n" + scriptRecord(0, face, "T", graphic, 1) + face + ",T\n";
}

// Each case writes its picture (and anything else it needs) into the build's
// folder as pic; the picture is used as the graphic, or as the face.
struct Case {
    const char *name;
    std::function<void(const std::string &path)> make;
    bool asFace;
    std::string message;  // the one line the build ends with; empty for a build
};

void bytes(const std::string &path, const std::string &content) { writeFile(path, content); }

// A file of the given size whose bytes past content are a hole: a valid
// picture of hundreds of megabytes that costs no disk.
void sparse(const std::string &path, const std::string &content, off_t size)
{
    writeFile(path, content);
    ASSERT_EQ(0, truncate(path.c_str(), size));
}

std::string yuvHeader(uint32_t code, int32_t width, int32_t height, uint32_t sizeImage, size_t fill)
{
    std::string s = bmpHeader(width, height, 16, code, sizeImage);
    return s + std::string(fill, '\x80');
}

void runCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        std::string dir = makeTempDir();
        const std::string pic = "pic";
        c.make(dir + "/" + pic);
        writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
        writeFlatPgm(dir + "/graphic.pgm", 144, 8, WHITE);
        writeFile(dir + "/game.txt", c.asFace ? script(pic, "graphic.pgm") : script("face.pgm", pic));
        Outcome o = buildLimited(dir);
        if (c.message.empty()) {
            EXPECT_EQ(0, o.status) << c.name << ": " << o.err;
        } else {
            EXPECT_EQ(1, o.status) << c.name;
            EXPECT_EQ(c.message, withoutPlaces(o.err)) << c.name;
        }
        std::filesystem::remove_all(dir);
    }
}

TEST(Hostile, HeadersClaimingMoreThanTheFileHolds)
{
    const std::vector<Case> cases = {
        {"54-byte BMP of 16000 x 44000, graphic", [](auto p) { bytes(p, bmpHeader(16000, 44000, 24)); },
         false, "BAD SIZE (pic)\n"},
        {"54-byte BMP of 16000 x 44000, face", [](auto p) { bytes(p, bmpHeader(16000, 44000, 24)); }, true,
         "BAD SIZE (pic)\n"},
        {"54-byte BMP of 16000 x 2000, graphic", [](auto p) { bytes(p, bmpHeader(16000, 2000, 24)); }, false,
         ""},
        {"23-byte BMP of bit depth 0", [](auto p) { bytes(p, bmpHeader(40000, 40000, 0).substr(0, 23)); },
         false, "CANNOT OPEN (pic)\n"},
        {"23-byte BMP of bit depth 0, face",
         [](auto p) { bytes(p, bmpHeader(40000, 40000, 0).substr(0, 23)); }, true, "CANNOT OPEN (pic)\n"},
        {"P2 46340 46340 255, graphic", [](auto p) { bytes(p, "P2 46340 46340 255"); }, false, ""},
        {"P2 46340 46340 255, face", [](auto p) { bytes(p, "P2 46340 46340 255"); }, true,
         "BAD SIZE (pic)\n"},
        {"P5 46340 46340 255 with no raster", [](auto p) { bytes(p, "P5 46340 46340 255"); }, false,
         "CANNOT OPEN (pic)\n"},
        {"P2 1 100000 255, graphic", [](auto p) { bytes(p, "P2 1 100000 255"); }, false, "BAD SIZE (pic)\n"},
        {"P2 1 100000 255, face", [](auto p) { bytes(p, "P2 1 100000 255"); }, true,
         "IMAGE TOO LARGE (pic)\n"},
        {"P1 762 2000000, face", [](auto p) { bytes(p, "P1 762 2000000"); }, true, "IMAGE TOO LARGE (pic)\n"},
        {"P1 763 8, face", [](auto p) { bytes(p, "P1 763 8"); }, true, "BAD SIZE (pic)\n"},
        {"P1 762 8, face", [](auto p) { bytes(p, "P1 762 8"); }, true, ""},
        {"P3 2000000 1000000 255, graphic", [](auto p) { bytes(p, "P3 2000000 1000000 255"); }, false, ""},
        {"YUY2 of 20000 x 20000 in 70 bytes",
         [](auto p) { bytes(p, yuvHeader(0x32595559, 20000, 20000, ~0u, 16)); }, false, ""},
        {"Y41P of 30000 x 20000 in 197 bytes",
         [](auto p) { bytes(p, yuvHeader(0x50313459, 30000, 20000, ~0u, 143)); }, false, ""},
        {"I420 of 40000 x 30000 in 100 bytes",
         [](auto p) { bytes(p, yuvHeader(0x30323449, 40000, 30000, 1u << 31, 46)); }, false, ""},
        {"YVU9 of 20000 x 40000, graphic",
         [](auto p) { bytes(p, yuvHeader(0x39555659, 20000, 40000, 0, 0)); }, false, "BAD SIZE (pic)\n"},
        {"YUY2 of 20000 x 20000, face",
         [](auto p) { bytes(p, yuvHeader(0x32595559, 20000, 20000, ~0u, 16)); }, true, "BAD SIZE (pic)\n"},
        // A PNG is read row by row, but an interlaced one is decoded whole:
        // past the library's cap on that (64 MiB) it is refused, well below
        // what the child may allocate, while the same picture not interlaced
        // builds.
        {"gray PNG of 16000 x 16000, graphic", [](auto p) { bytes(p, grayPng(16000, 16000, false)); }, false,
         ""},
        {"interlaced gray PNG of 16000 x 16000, graphic",
         [](auto p) { bytes(p, grayPng(16000, 16000, true)); }, false, "CANNOT OPEN (pic)\n"},
        // 144 MB decoded: within the child's limit, past the cap.
        {"interlaced gray PNG of 12000 x 12000, graphic",
         [](auto p) { bytes(p, grayPng(12000, 12000, true)); }, false, "CANNOT OPEN (pic)\n"},
        {"interlaced gray PNG of 8000 x 8000, graphic", [](auto p) { bytes(p, grayPng(8000, 8000, true)); },
         false, ""},
        {"gray PNG of 16000 x 16000, face", [](auto p) { bytes(p, grayPng(16000, 16000, false)); }, true,
         "BAD SIZE (pic)\n"},
        {"interlaced gray PNG of 16000 x 16000, face", [](auto p) { bytes(p, grayPng(16000, 16000, true)); },
         true, "BAD SIZE (pic)\n"},
        // Within the decoding limit, but its smallest pattern passes the image.
        {"interlaced gray PNG of 762 x 300000, face", [](auto p) { bytes(p, grayPng(762, 300000, true)); },
         true, "IMAGE TOO LARGE (pic)\n"},
        {"interlaced gray PNG of 762 x 40, face", [](auto p) { bytes(p, grayPng(762, 40, true)); }, true, ""},
    };
    runCases(cases);
}

// Decompression bombs: small valid files that decode to gigabytes. Past the
// library's decoding limit they are refused from their headers, before a
// byte is inflated, as a size the build cannot take; and a file of many
// tiny chunks builds within the memory limit.
TEST(Hostile, BombsAndManyChunks)
{
    const std::vector<Case> cases = {
        // 2.12 GB of zeros in about 13 MB; scaled, a valid graphic of 144 x 190.
        {"gray PNG bomb of 40000 x 53000, graphic", [](auto p) { bytes(p, grayPng(40000, 53000, false)); },
         false, "BAD SIZE (pic)\n"},
        {"gray PNG bomb of 40000 x 53000, face", [](auto p) { bytes(p, grayPng(40000, 53000, false)); }, true,
         "BAD SIZE (pic)\n"},
        // 16-bit RGBA: 5.4 GB of samples.
        {"16-bit RGBA PNG bomb of 18000 x 37500, graphic",
         [](auto p) { bytes(p, zeroPng(18000, 37500, 16, 6, false)); }, false, "BAD SIZE (pic)\n"},
        {"interlaced gray PNG bomb of 40000 x 53000, graphic",
         [](auto p) { bytes(p, grayPng(40000, 53000, true)); }, false, "BAD SIZE (pic)\n"},
        // At the limit exactly: 2^28 bytes of rows decode; one row more does not.
        {"gray PNG of 16384 x 16384, graphic", [](auto p) { bytes(p, grayPng(16384, 16384, false)); }, false,
         ""},
        {"gray PNG of 16384 x 16385, graphic", [](auto p) { bytes(p, grayPng(16384, 16385, false)); }, false,
         "BAD SIZE (pic)\n"},
        {"PNG of 300000 empty image data chunks, graphic", [](auto p) { bytes(p, manyChunkPng(300000)); },
         false, ""},
        {"PNG of 300000 empty image data chunks, face", [](auto p) { bytes(p, manyChunkPng(300000)); }, true,
         ""},
    };
    runCases(cases);
}

// A PNG of 8-bit gray that claims width x height, with no rows behind its header.
std::string pngWithoutRows(uint32_t width, uint32_t height)
{
    std::string ihdr;
    putBig32(&ihdr, width);
    putBig32(&ihdr, height);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zeros(0)) +
           pngChunk("IEND", "");
}

// A GIF whose logical screen is width x height, holding one black pixel at
// its top left.
std::string gifScreen(uint16_t width, uint16_t height)
{
    std::string s = "GIF89a";
    put16(&s, width);
    put16(&s, height);
    s += std::string("\x80\0\0", 3);            // a global table of two colours
    s += std::string("\0\0\0\xFF\xFF\xFF", 6);  // black, white
    s += std::string(",\0\0\0\0\x01\0\x01\0\0", 10);
    // 2-bit LZW: clear, index 0, end, as 3-bit codes.
    s += std::string("\x02\x02\x44\x01\0", 5);
    return s + ";";
}

// Past the decoding limit, the line ahead of BAD SIZE gives the picture's
// size as its header claims it, the bytes its rows would decode to and the
// library's limit, for a face as for a graphic: the picture's own figures,
// never a size of 0 by 0 that no header holds.
TEST(Hostile, PicturesPastTheDecodingLimitTellTheirSize)
{
    struct Oversize {
        const char *name;
        std::string file;
        std::string bytes;
        uint64_t width, height, decoded;
    };
    const std::vector<Oversize> pictures = {
        {"gray PNG of 40000 x 53000", "pic.png", pngWithoutRows(40000, 53000), 40000, 53000,
         40000ull * 53000},
        {"gray PNG of 16384 x 16385", "pic.png", pngWithoutRows(16384, 16385), 16384, 16385,
         16384ull * 16385},
        {"GIF screen of 16384 x 16385", "pic.gif", gifScreen(16384, 16385), 16384, 16385, 16384ull * 16385},
        {"RLE8 BMP of 16385 x 16385", "pic.bmp", bmpHeader(16385, 16385, 8, 1), 16385, 16385,
         16385ull * 16385},
    };
    for (const Oversize &p : pictures) {
        for (bool asFace : {false, true}) {
            std::string dir = makeTempDir();
            writeFile(dir + "/" + p.file, p.bytes);
            writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
            writeFlatPgm(dir + "/graphic.pgm", 144, 8, WHITE);
            writeFile(dir + "/game.txt", asFace ? script(p.file, "graphic.pgm") : script("face.pgm", p.file));
            Outcome o = buildLimited(dir);
            std::string name = std::string(p.name) + (asFace ? ", face" : ", graphic");
            EXPECT_EQ(1, o.status) << name;
            std::string place = (asFace ? "face0: '" : "graphic: '") + p.file + "' is " +
                                std::to_string(p.width) + " by " + std::to_string(p.height) +
                                " pixels, whose rows would decode to " + std::to_string(p.decoded) +
                                " bytes, and the image library decodes at most 268435456 bytes of rows\n";
            EXPECT_TRUE(endsWith(o.err, place + "BAD SIZE (" + p.file + ")\n")) << name << ":\n" << o.err;
            std::filesystem::remove_all(dir);
        }
    }
}

// Damaged however the file is cut into chunks: a wrong zlib checksum in an
// image data chunk of its own, which the decoder has no need to inflate, and
// a file cut off inside its IEND chunk, are refused as a wrong CRC is.
TEST(Hostile, DamagedPngsAreRefusedHoweverTheyAreCut)
{
    const std::vector<Case> cases = {
        {"a right zlib checksum apart", [](auto p) { bytes(p, checksumApartPng(0)); }, false, ""},
        {"a right zlib checksum apart, face", [](auto p) { bytes(p, checksumApartPng(0)); }, true, ""},
        {"a wrong zlib checksum apart", [](auto p) { bytes(p, checksumApartPng(0x01)); }, false,
         "CANNOT OPEN (pic)\n"},
        {"a wrong zlib checksum apart, face", [](auto p) { bytes(p, checksumApartPng(0x01)); }, true,
         "CANNOT OPEN (pic)\n"},
        {"whole", [](auto p) { bytes(p, cutPng(0)); }, false, ""},
        {"cut inside IEND's CRC", [](auto p) { bytes(p, cutPng(1)); }, false, "CANNOT OPEN (pic)\n"},
        {"cut inside IEND's CRC, face", [](auto p) { bytes(p, cutPng(1)); }, true, "CANNOT OPEN (pic)\n"},
        {"cut after IEND's type", [](auto p) { bytes(p, cutPng(4)); }, false, "CANNOT OPEN (pic)\n"},
        {"cut after IEND's type, face", [](auto p) { bytes(p, cutPng(4)); }, true, "CANNOT OPEN (pic)\n"},
        {"cut inside IEND's type", [](auto p) { bytes(p, cutPng(6)); }, false, "CANNOT OPEN (pic)\n"},
    };
    runCases(cases);
}

// 29826162 x 144 is 2^32 + 32: in 32 bits the scaled height wraps to 32.
TEST(Hostile, SizesJudgedExactly)
{
    const std::vector<Case> cases = {
        {"BMP of 1 x 29826162", [](auto p) { bytes(p, bmpHeader(1, 29826162, 24)); }, false,
         "BAD SIZE (pic)\n"},
        {"PGM of 1 x 29826162", [](auto p) { bytes(p, "P2 1 29826162 255"); }, false, "BAD SIZE (pic)\n"},
        // 11000 x 8250 x 24 bits is 2^31 bits and more; the picture is valid.
        {"valid BMP of 11000 x 8250",
         [](auto p) { sparse(p, bmpHeader(11000, 8250, 24), 54 + off_t{33000} * 8250); }, false, ""},
        {"valid BMP of 16000 x 12000",
         [](auto p) { sparse(p, bmpHeader(16000, 12000, 24), 54 + off_t{48000} * 12000); }, false, ""},
        {"valid BMP of 16000 x 12000 as a face",
         [](auto p) { sparse(p, bmpHeader(16000, 12000, 24), 54 + off_t{48000} * 12000); }, true,
         "BAD SIZE (pic)\n"},
        // Scaled to 144 x 144: 20000000 x 144 wraps in 32 bits, so the height
        // must be derived exactly.
        {"BMP of 20000000 x 20000000 in 54 bytes",
         [](auto p) { bytes(p, bmpHeader(20000000, 20000000, 24)); }, false, ""},
    };
    runCases(cases);
}

// Anything but a regular file is refused at once: a FIFO with no writer
// would otherwise hold the build for ever, a device would be read without
// end.
TEST(Hostile, NoRegularFile)
{
    const std::vector<Case> cases = {
        {"FIFO", [](auto p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0644)); }, false, "CANNOT OPEN (pic)\n"},
        {"FIFO as a face", [](auto p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0644)); }, true,
         "CANNOT OPEN (pic)\n"},
        {"folder", [](auto p) { std::filesystem::create_directory(p); }, false, "CANNOT OPEN (pic)\n"},
        {"device", [](auto p) { std::filesystem::create_symlink("/dev/zero", p); }, false,
         "CANNOT OPEN (pic)\n"},
    };
    runCases(cases);
}

// 31 graphics of 19 bytes each that claim 46340 x 46340 pixels: all build,
// rows past the end of a file costing nothing.
TEST(Hostile, ManyTinyGraphicsClaimingHugePictures)
{
    std::string dir = makeTempDir();
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    std::string text = "0,0,0,g0.pgm,0,T\n";
    writeFile(dir + "/g0.pgm", "P2 46340 46340 255");
    for (int i = 1; i <= 30; i++) {
        std::string name = "g" + std::to_string(i) + ".pgm";
        writeFile(dir + "/" + name, "P2 46340 46340 255");
        text += scriptRecord(i == 30 ? 0 : i, "face.pgm", "T", name, i);
    }
    writeFile(dir + "/game.txt", text + "face.pgm,T\n");
    Outcome o = buildLimited(dir);
    EXPECT_EQ(0, o.status) << o.err;
    std::filesystem::remove_all(dir);
}

// The library alone, in a child under the same limit: loading a header that
// claims more than memory holds whole fails with IMG_NO_MEMORY, and one
// scaled down loads.
TEST(Hostile, LibraryUnderTheLimit)
{
    std::string dir = makeTempDir();
    struct LibCase {
        const char *name;
        std::string file;
        int width, height;  // for imgLoadConv to IMG_GRAY
        int result;
        int error;
    };
    const std::vector<LibCase> cases = {
        {"whole 16000 x 44000", bmpHeader(16000, 44000, 24), 0, 0, 0, IMG_NO_MEMORY},
        {"16000 x 44000 to 144 wide", bmpHeader(16000, 44000, 24), 144, 0, 1, IMG_NO_ERROR},
        {"whole P2 46340 x 46340", "P2 46340 46340 255", 0, 0, 0, IMG_NO_MEMORY},
        {"P2 46340 x 46340 to 144 wide", "P2 46340 46340 255", 144, 0, 1, IMG_NO_ERROR},
        {"P2 46340 x 46340 to 100 x 3000", "P2 46340 46340 255", 100, 3000, 1, IMG_NO_ERROR},
        {"PNG 16000 x 16000 to 144 wide", grayPng(16000, 16000, false), 144, 0, 1, IMG_NO_ERROR},
        {"interlaced PNG 16000 x 16000 to 144 wide", grayPng(16000, 16000, true), 144, 0, 0, IMG_NO_MEMORY},
    };
    for (const LibCase &c : cases) {
        // Without the limit a whole load would really take its 2 GB.
        if (SANITIZED && c.width == 0)
            continue;
        std::string path = dir + "/p";
        writeFile(path, c.file);
        pid_t pid = fork();
        if (pid == 0) {
            if (!SANITIZED) {
                rlimit limit = {CHILD_ADDRESS_SPACE, CHILD_ADDRESS_SPACE};
                if (setrlimit(RLIMIT_AS, &limit) != 0)
                    _exit(126);
            }
            imgParam.exit_on_error = 0;
            IMG img = imgNull;
            int ok = imgLoadConv(&img, path.c_str(), IMG_GRAY, c.width, c.height);
            _exit(ok == c.result && imgGetError() == c.error ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    }
    std::filesystem::remove_all(dir);
}

// The file of many chunks is read a block at a time, and opened once for
// its size and its rows together: strace counts the builder's system calls
// on it (each chunk would cost a few reads of a few bytes read directly).
TEST(Hostile, AFileOfManyChunksTakesFewReadsAndOneOpen)
{
    if (!canTrace())
        GTEST_SKIP() << "strace is missing or may not trace here";
    for (bool asFace : {false, true}) {
        SCOPED_TRACE(asFace ? "face" : "graphic");
        std::string dir = makeTempDir();
        writeFile(dir + "/pic.png", manyChunkPng(300000));
        writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
        writeFlatPgm(dir + "/graphic.pgm", 144, 8, WHITE);
        writeFile(dir + "/game.txt",
                  asFace ? script("pic.png", "graphic.pgm") : script("face.pgm", "pic.png"));
        std::string trace = dir + "/trace";
        RunResult r = runCommand("cd " + shellQuote(dir) + " && " + straceCommand() +
                                 " -f -o trace -e trace=openat,open,read,pread64 " +
                                 shellQuote(GAMEPACK_EXE) + " game.txt");
        EXPECT_EQ(0, r.status) << r.err;
        // The picture's descriptor, from its one open, and the reads of it.
        std::string log = readFile(trace);
        int opens = 0, reads = 0;
        std::string fd;
        for (std::size_t at = 0, end; at < log.size(); at = end + 1) {
            end = log.find('\n', at);
            end = end == std::string::npos ? log.size() : end;
            std::string line = log.substr(at, end - at);
            std::size_t eq = line.rfind("= ");
            if (line.find("\"pic.png\"") != std::string::npos && eq != std::string::npos) {
                opens++;
                fd = line.substr(eq + 2);
            } else if (!fd.empty() && (line.find(" read(" + fd + ",") != std::string::npos ||
                                       line.find(" pread64(" + fd + ",") != std::string::npos)) {
                reads++;
            }
        }
        EXPECT_EQ(1, opens);
        EXPECT_GT(reads, 0);
        EXPECT_LT(reads, 1000) << "reads of a 3.6 MB file";
        RecordProperty(asFace ? "reads_as_face" : "reads_as_graphic", reads);
        std::filesystem::remove_all(dir);
    }
}

// A PNG whose text chunks, 64 of 1 MiB each, stand before a small picture.
std::string textChunkPng()
{
    std::string png = grayPng(144, 64, false);
    std::string text = pngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string((1 << 20) - 8, 'x'));
    std::string all;
    for (int i = 0; i < 64; i++)
        all += text;
    return png.insert(33, all);
}

// What the library's reader allocates for one picture stays under 64 MiB in
// all, in a child loading it as the builder loads a graphic: the growth of
// its address space while it loads, and, outside the sanitizers, an address
// space limited to 64 MiB more than it starts with. An interlaced picture
// just under the limit decoded whole loads; one a little larger is refused
// before its buffers are made; text chunks are not kept.
TEST(Hostile, WorkMemoryStaysUnder64MiB)
{
    constexpr long LIMIT_KIB = 64 * 1024;
    const struct {
        const char *name;
        std::string file;
        int result;
        int error;
    } cases[] = {
        {"interlaced gray PNG of 8000 x 8000", grayPng(8000, 8000, true), 1, IMG_NO_ERROR},
        {"interlaced gray PNG of 8192 x 8191", grayPng(8192, 8191, true), 0, IMG_NO_MEMORY},
        {"64 text chunks of 1 MiB", textChunkPng(), 1, IMG_NO_ERROR},
        {"300000 empty image data chunks", manyChunkPng(300000), 1, IMG_NO_ERROR},
    };
    std::string dir = makeTempDir();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/p.png";
        writeFile(path, c.file);
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        pid_t pid = fork();
        if (pid == 0) {
            ::close(fds[0]);
            long start = twins::statusKiB("VmSize");
            if (!SANITIZED) {
                auto limit = static_cast<rlim_t>(start + LIMIT_KIB) * 1024;
                rlimit r = {limit, limit};
                if (setrlimit(RLIMIT_AS, &r) != 0)
                    _exit(126);
            }
            imgParam.exit_on_error = 0;
            IMG img = imgNull;
            long report[3] = {imgLoadConv(&img, path.c_str(), IMG_GRAY, 144, 0), imgGetError(),
                              twins::statusKiB("VmPeak") - start};
            _exit(::write(fds[1], report, sizeof report) == static_cast<ssize_t>(sizeof report) ? 0 : 1);
        }
        ::close(fds[1]);
        long report[3] = {-1, -1, -1};
        bool got = ::read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(c.result, report[0]);
        EXPECT_EQ(c.error, report[1]);
        EXPECT_LT(report[2], LIMIT_KIB) << "KiB the load added";
        RecordProperty(c.name, static_cast<int>(report[2]));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
